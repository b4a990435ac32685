// SHA-256 against the published test vectors (FIPS 180-4 examples and the NIST byte-oriented
// vectors), and the same digest whatever the pieces the bytes come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Sha256.h"

namespace {

std::string HexOf(const std::string& text)
{
    // The length comes from the string, so a zero byte inside a message would be hashed like any
    // other.
    return Sha256Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The processor's SHA instructions, where it has them, and the portable rounds.
class Sha256Ways : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the switch below stays untouched and the test body
        // does not run; TearDown still does.
        if (GetParam() && !Sha256::HardwareAvailable()) GTEST_SKIP() << "this processor has no SHA instructions";
        Sha256::UseHardware(GetParam());
    }
    // Sets the switch to true whichever value ran, so the portable choice does not carry over into
    // later tests.
    void TearDown() override { Sha256::UseHardware(true); }
};

INSTANTIATE_TEST_SUITE_P(Ways, Sha256Ways, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Hardware" : "Portable"; });

TEST_P(Sha256Ways, PublishedVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    // The 64-byte message fills one block exactly, so its padding takes a second; the million
    // bytes make 15,625 full blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"\xbd", "68325720aabd7c82f30f554b313d0570c95accbb7dc4b5aae11204c08ffe732b"},
        {std::string("\xc9\x8c\x8e\x55", 4), "7abc22c0ae5af26ce93dbb94433a0e0b2e119d014f8e7f65bd56c61ccccd9504"},
        // 55 and 56 bytes: the length fits the last block, or needs one more.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) EXPECT_EQ(HexOf(c.message), c.digest) << c.message.size() << " bytes";
}

TEST_P(Sha256Ways, PiecesOfAnySizeGiveTheSameDigest)
{
    std::vector<uint8_t> bytes(1000);
    // 7 is odd, so the pattern repeats only every 256 bytes: i = 37 gives 262, stored as 6.
    // Neighbouring blocks therefore differ.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string whole = Sha256Hex(bytes.data(), bytes.size());
    // SHA-256 works on 64-byte blocks, and these sizes lie below, at and above one. With 63 the
    // last piece has 55 bytes; with 200 there are five equal pieces.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        Sha256 hash;
        // The last piece is cut to what is left; at is below the size here, so the subtraction
        // cannot wrap.
        for (size_t at = 0; at < bytes.size(); at += piece) hash.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        const auto digest = hash.Finish();
        std::string hex;
        for (uint8_t b : digest) {
            static const char kDigits[] = "0123456789abcdef";
            // High four bits first, in lower case as in the published digests: 0xBA becomes "ba".
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        EXPECT_EQ(hex, whole) << piece;
    }
}

}  // namespace
