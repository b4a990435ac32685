// Every symbol read back by ZXing-cpp must give the encoded bytes again: the independent
// check of the tables, the error correction, the placement and the masks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/QrDecode.h"
#include "qr/QrEncoder.h"

namespace {

const char* const kLevelNames[4] = {"L", "M", "Q", "H"};

struct Text {
    const char* name;
    std::string bytes;
};

// Numeric, alphanumeric, byte, Shift_JIS Kanji and mixed texts.
const Text kTexts[] = {
    {"Numeric", "0123456789"},
    {"Alphanumeric", "HELLO WORLD $%*+-./:"},
    {"Byte", "Hello, world!"},
    {"HighBytes", "\x80\xA0\xC0\xDF\xFD\xFE\xFF"},
    {"Kanji", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"},  // 日本語のテキスト
    {"KanjiOpenBounds", "\x81\x7F\x81\xFF\xEB\x40\xEB\xBF"},
    {"MixedTies", "ABC1234567DEF"},
    {"MixedMerge", "1234A5678"},
    {"KatakanaDigits", "\x83\x41\x83\x43\x83\x45" "123"},
    {"Url", "https://example.com/path?query=1234567890&x=ABCDEF"},
    {"Everything", "\x93\xFA\x96\x7B 2024-01-01 ABC abc 0123456789012345 \x83\x65\x83\x4C"},
};

QrEncoder* Encoded(const std::string& bytes, int level, int version, int mask)
{
    static std::unique_ptr<QrEncoder> encoder;
    encoder = std::make_unique<QrEncoder>();
    QrEncodeOptions options;
    options.level = level;
    options.version = version;
    options.mask = mask;
    if (!encoder->Encode(options, bytes.data(), static_cast<int32_t>(bytes.size()))) return nullptr;
    return encoder.get();
}

void ExpectDecodes(const QrEncoder& encoder, const std::string& bytes, int level, bool pure = true)
{
    const qrtest::Decoded decoded = qrtest::Decode(qrtest::Render(encoder), pure);
    ASSERT_TRUE(decoded.valid) << "version " << encoder.version << " mask " << encoder.maskPattern;
    EXPECT_EQ(decoded.bytes, bytes) << "version " << encoder.version << " mask " << encoder.maskPattern;
    EXPECT_EQ(decoded.ecLevel, kLevelNames[level]);
}

TEST(QrDecode, EveryLevelAndEveryMask)
{
    for (const Text& text : kTexts) {
        for (int level = 0; level < 4; ++level) {
            for (int mask = -1; mask < 8; ++mask) {
                SCOPED_TRACE(testing::Message() << text.name << " level " << kLevelNames[level] << " mask " << mask);
                const QrEncoder* encoder = Encoded(text.bytes, level, 0, mask);
                ASSERT_NE(encoder, nullptr);
                if (mask >= 0) {
                    EXPECT_EQ(encoder->maskPattern, mask);
                }
                ExpectDecodes(*encoder, text.bytes, level);
            }
        }
    }
}

// A byte text that fills the data capacity of the version at the level, so that version is chosen.
std::string FillingText(int version, int level)
{
    const int countBits = version < 10 ? 8 : 16;
    const int bytes = (QrVersionTable[version].dataCodewords[level] * 8 - 4 - countBits) / 8;
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>(0x20 + (i * 37) % 95);
    return text;
}

TEST(QrDecode, EveryVersionAtEveryLevel)
{
    for (int level = 0; level < 4; ++level) {
        for (int version = 1; version <= 40; ++version) {
            SCOPED_TRACE(testing::Message() << "version " << version << " level " << kLevelNames[level]);
            const std::string text = FillingText(version, level);
            const QrEncoder* encoder = Encoded(text, level, 0, -1);
            ASSERT_NE(encoder, nullptr);
            EXPECT_EQ(encoder->version, version);
            EXPECT_EQ(encoder->symbolSize, 4 * version + 17);
            ExpectDecodes(*encoder, text, level);
        }
    }
}

TEST(QrDecode, DetectedInAPictureWithAlignmentPatterns)
{
    // Read by the decoder's detector rather than as a pure symbol.
    for (int version : {2, 7, 14, 22, 32, 40}) {
        SCOPED_TRACE(version);
        const std::string text = FillingText(version, QrLevelM);
        const QrEncoder* encoder = Encoded(text, QrLevelM, 0, -1);
        ASSERT_NE(encoder, nullptr);
        ExpectDecodes(*encoder, text, QrLevelM, false);
    }
}

TEST(QrDecode, RequestedVersionsKeepTheirOwnCountLengths)
{
    for (int version : {9, 10, 26, 27, 40}) {
        SCOPED_TRACE(version);
        const std::string text = "0123456789ABC";
        const QrEncoder* encoder = Encoded(text, QrLevelQ, version, 5);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->version, version);
        ExpectDecodes(*encoder, text, QrLevelQ);
    }
}

// Texts of one class from one character up to what version 40 holds (or the 2956-byte
// limit), and one character more, which must fail.
struct CapacityCase {
    const char* name;
    std::string unit;    // one character
    int capacity[4];     // characters at version 40, L M Q H; 0 when the byte limit comes first
};

const CapacityCase kCapacityCases[] = {
    {"Numeric", "7", {0, 0, 0, 0}},                // 7089, 5596, 3993, 3057 digits
    {"Alphanumeric", "Q", {0, 0, 2420, 1852}},     // 4296, 3391 do not fit 2956 bytes
    {"Byte", "q", {2953, 2331, 1663, 1273}},
    {"Kanji", "\x88\x9F", {0, 1435, 1024, 784}},  // 1817 characters are 3634 bytes
};

TEST(QrDecode, LengthsUpToTheCapacityOfVersion40)
{
    for (const CapacityCase& c : kCapacityCases) {
        for (int level = 0; level < 4; ++level) {
            const int unitBytes = static_cast<int>(c.unit.size());
            const int longest = c.capacity[level] ? c.capacity[level] : QrEncoder::kMaxTextBytes / unitBytes;
            for (int count : {1, 2, 3, 17, 100, longest / 2, longest}) {
                SCOPED_TRACE(testing::Message() << c.name << " level " << kLevelNames[level] << " count " << count);
                std::string text;
                for (int i = 0; i < count; ++i) text += c.unit;
                const QrEncoder* encoder = Encoded(text, level, 0, -1);
                ASSERT_NE(encoder, nullptr);
                if (count == longest && c.capacity[level]) {
                    EXPECT_EQ(encoder->version, 40);
                }
                ExpectDecodes(*encoder, text, level);
            }
            std::string over;
            for (int i = 0; i <= longest; ++i) over += c.unit;
            EXPECT_EQ(Encoded(over, level, 0, -1), nullptr) << c.name << " level " << kLevelNames[level];
        }
    }
}

TEST(QrDecode, ManyShortMixedTexts)
{
    // Every class next to every other, so that the merging passes take all their branches.
    const std::string pieces[] = {"1", "12", "123", "1234567", "A", "AB", "ABCDEFG", "a", "ab",
                                  "abcdefg", "\x83\x41", "\x83\x41\x83\x42\x83\x43", " ", "\xFF"};
    int count = 0;
    for (const std::string& a : pieces) {
        for (const std::string& b : pieces) {
            for (const std::string& c : pieces) {
                const std::string text = a + b + c + a;
                SCOPED_TRACE(text);
                const QrEncoder* encoder = Encoded(text, count % 4, 0, -1);
                ASSERT_NE(encoder, nullptr);
                ExpectDecodes(*encoder, text, count % 4);
                ++count;
            }
        }
    }
}

}  // namespace
