// SHA-256 digests against sha256sum's and Python hashlib's: the padding boundaries of the
// 64-byte block, and a batch worked out beside the caller that gives each run its own digest
// in the order given.
#include "cli/FileHash.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <span>
#include <string>
#include <vector>

namespace {

// Bytes (i * 7 + 3) mod 256, as the expected digests were made.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
    return out;
}

struct Known {
    size_t size;
    const char* digest;
};
const Known kKnown[] = {
    {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {1, "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
    {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
    {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
    {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
    {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
    {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
    {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    {1 << 20, "172c15dc2e12b50e523d8e657cbe7fbb11c1053252bbf1e1431077d57d8128fd"},
};

TEST(FileHash, DigestsOfKnownBytes)
{
    EXPECT_EQ(Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const Known& k : kKnown) {
        SCOPED_TRACE(k.size);
        const std::vector<uint8_t> bytes = Pattern(k.size);
        EXPECT_EQ(Sha256Hex(bytes.data(), bytes.size()), k.digest);
    }
}

// The batch's digests in order, worked out on a thread of its own or, bound to one processor,
// in Wait().
TEST(FileHash, ABatchGivesEachRunItsDigestInOrder)
{
    // Every known run three times over, in a shuffled order of sizes.
    std::vector<std::vector<uint8_t>> store;
    std::vector<const char*> expected;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(kKnown); ++i) {
            const Known& k = kKnown[(i * 5 + static_cast<size_t>(round)) % std::size(kKnown)];
            store.push_back(Pattern(k.size));
            expected.push_back(k.digest);
        }
    }
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    for (const cpu_set_t* processors : {&all, &one}) {
        SCOPED_TRACE(processors == &one ? "one processor" : "every processor");
        ASSERT_EQ(sched_setaffinity(0, sizeof *processors, processors), 0);
        std::vector<std::span<const uint8_t>> runs(store.begin(), store.end());
        Sha256Batch batch(std::move(runs));
        const std::vector<std::string> digests = batch.Wait();
        ASSERT_EQ(digests.size(), expected.size());
        for (size_t i = 0; i < digests.size(); ++i) EXPECT_EQ(digests[i], expected[i]) << "run " << i;
        // An empty batch gives nothing, and a batch left without waiting is cleaned up.
        EXPECT_TRUE(Sha256Batch({}).Wait().empty());
        { Sha256Batch unwaited({std::span<const uint8_t>(store[0])}); }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
