// How much the previews of one movie may take: a bitmap whose data cannot hold its declared
// pixels costs nothing, and the previews together stay within their budget. Peak memory is
// measured in a child process, whose resident high-water mark starts at the fork.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "support/SwfBuilder.h"
#include "support/PreviewProbe.h"

using namespace testsupport;
namespace tag = testsupport::swftag;

namespace {

constexpr long kMiB = 1024 * 1024;

// AddressSanitizer keeps freed blocks in quarantine and adds its shadow memory: resident
// figures then say nothing about the program's own use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

long MaxRssBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;  // kilobytes on Linux
}

// Runs `work` in a child process and returns how far its resident memory grew above what it
// had at the fork; -1 when the child failed (a failed expectation inside it counts).
long PeakGrowthInChild(const std::function<bool()>& work)
{
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = MaxRssBytes();
        const bool ok = work();
        const long growth = ok ? MaxRssBytes() - before : -1;
        const ssize_t written = write(channel[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(channel[1]);
    long growth = -1;
    if (child < 0 || read(channel[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(channel[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return growth;
}

}  // namespace

TEST(PreviewBoundTest, BitmapsDeclaringLargePicturesWithoutDataCostNoMemory)
{
    // 256 records, each 4096 x 4095 pixels of 32 bits with no zlib data at all.
    SwfBuilder builder;
    for (uint16_t id = 1; id <= 256; ++id) builder.Tag(tag::DefineBitsLossless, LosslessBodyRaw(id, 5, 4096, 4095, {}));
    const Bytes movie = builder.End().Build();
    ASSERT_LE(movie.size(), 983040u);

    const long growth = PeakGrowthInChild([&] {
        Analysed a(movie);
        if (a->images.Count() != 256) return false;
        for (const auto& entry : a->images) {
            if (entry->preview != 0 || entry->width != 4096 || entry->height != 4095) return false;
        }
        return true;
    });
    ASSERT_GE(growth, 0) << "the child's analysis did not list every bitmap without a preview";
    if (kMemoryMeasured) {
        EXPECT_LT(growth, 512 * kMiB);
    }
    RecordProperty("peakGrowthMiB", static_cast<int>(growth / kMiB));
}

TEST(PreviewBoundTest, PreviewsOfOneMovieStayWithinTheirBudget)
{
    // Fourteen 4096 x 4095 bitmaps whose data holds every pixel fill a movie of the largest
    // size. A 24-bit DIB of that size is 40 + 4 + 4096 * 3 * 4095 = 50319404 bytes; five take
    // 251597020 bytes, within 256 MiB (268435456), six would not. The small bitmap at the end
    // comes after the budget ran out and has no preview either.
    const Bytes body = LosslessBody(1, 5, 4096, 4095, Bytes(size_t{4096} * 4095 * 4, 0x00));
    SwfBuilder builder;
    for (uint16_t id = 1; id <= 14; ++id) {
        Bytes copy = body;
        copy[0] = static_cast<uint8_t>(id);
        builder.Tag(tag::DefineBitsLossless, copy);
    }
    builder.Tag(tag::DefineBitsLossless, LosslessBody(15, 5, 1, 1, Bytes(4, 0xFF)));
    const Bytes movie = builder.End().Build();
    ASSERT_LE(movie.size(), 983040u);

    const long growth = PeakGrowthInChild([&] {
        Analysed a(movie);
        if (a->images.Count() != 15) return false;
        for (int32_t i = 0; i < 15; ++i) {
            if ((a->images.At(i)->preview != 0) != (i < 5)) return false;
        }
        return a.messages.All().empty();
    });
    ASSERT_GE(growth, 0) << "the child did not find previews for exactly the first five bitmaps";
    if (kMemoryMeasured) {
        EXPECT_LT(growth, 512 * kMiB);
    }
    RecordProperty("peakGrowthMiB", static_cast<int>(growth / kMiB));
}
