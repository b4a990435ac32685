// The inflater against streams made by zlib itself.
#include "platform/ZlibInflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "support/PngFixtures.h"

namespace {

using pngtest::Bytes;

TEST(InflateInto, FillsTheBufferAndSaysHowTheStreamEnded)
{
    Bytes raw(1000);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + i / 13);
    const Bytes packed = pngtest::ZlibCompress(raw, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY);
    Bytes cutShort(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    Bytes damaged = packed;
    damaged[0] = 0x00;  // no zlib header
    const struct {
        const char* name;
        const Bytes& data;
        size_t size;
        size_t produced;
        bool ended, isDamaged;
    } cases[] = {
        {"exact size", packed, 1000, 1000, true, false},
        {"room to spare", packed, 1200, 1000, true, false},
        {"smaller buffer: the rest is not looked at", packed, 600, 600, false, false},
        {"empty buffer", packed, 0, 0, false, false},
        {"damaged header", damaged, 1000, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.size, 0xEE);
        const InflateResult result = InflateInto(c.data.data(), c.data.size(), out.data(), out.size());
        EXPECT_EQ(result.produced, c.produced);
        EXPECT_EQ(result.ended, c.ended);
        EXPECT_EQ(result.damaged, c.isDamaged);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(result.produced), raw.begin()));
    }
    // Cut short: less than the whole, neither ended nor damaged.
    Bytes out(1000);
    const InflateResult result = InflateInto(cutShort.data(), cutShort.size(), out.data(), out.size());
    EXPECT_LT(result.produced, 1000u);
    EXPECT_FALSE(result.ended);
    EXPECT_FALSE(result.damaged);
}

}  // namespace
