// The one walk over JPEG marker segments, on marker runs written byte by byte.
#include "platform/JpegMarkers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each marker met as "code@at+segment" (segment 0 for one that stands alone, "!" after a
// segment that runs past the data), then "|" and where the walk stopped.
std::string Walk(const Bytes& data, size_t from = 0, int stopAfter = 100)
{
    std::string seen;
    int count = 0;
    const size_t stop = WalkJpegMarkers(data.data(), data.size(), from, [&](const JpegMarker& m) {
        char text[32];
        std::snprintf(text, sizeof text, "%02X@%zu+%zu%s ", m.code, m.at, m.segment, m.whole ? "" : "!");
        seen += text;
        return ++count < stopAfter;
    });
    return seen + "|" + std::to_string(stop);
}

TEST(WalkJpegMarkers, MarkersSegmentsAndWhereTheWalkStops)
{
    const struct {
        const char* name;
        Bytes data;
        std::string walked;
    } cases[] = {
        // SOI, an APP0 of 4 bytes (length 4 counts itself), EOI; the walk ends at the data's end.
        {"segments", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xD9}, "D8@0+0 E0@2+4 D9@8+0 |10"},
        // Fill bytes before a marker are passed over; 00, TEM and RST stand alone.
        {"fill and lone markers", {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x01, 0xFF, 0xD3}, "00@2+0 01@4+0 D3@6+0 |8"},
        // A segment that runs past the data is handed over, and the walk stops at it.
        {"cut segment", {0xFF, 0xC0, 0x00, 0x11, 0x08}, "C0@0+17! |0"},
        // No length field, or one below 2: the walk stops at the marker without handing it over.
        {"no length", {0xFF, 0xD8, 0xFF, 0xC4, 0x00}, "D8@0+0 |2"},
        {"length below 2", {0xFF, 0xDB, 0x00, 0x01, 0x00}, "|0"},
        // A byte that is no marker ends the walk there.
        {"no marker", {0xFF, 0xD8, 0x12, 0xFF, 0xD9}, "D8@0+0 |2"},
        // One byte left is no marker.
        {"last byte", {0xFF, 0xD8, 0xFF}, "D8@0+0 |2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(c.data), c.walked);
    }
}

TEST(WalkJpegMarkers, StartsWhereAskedAndStopsWhereTheVisitSays)
{
    const Bytes data = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};
    EXPECT_EQ(Walk(data, 2), "DA@2+2 |6");  // 11 is no marker
    // The visit stops at the scan header: the walk stops at that marker.
    EXPECT_EQ(Walk(data, 0, 2), "D8@0+0 DA@2+2 |2");
}

TEST(JpegMarker, FrameMarkers)
{
    for (int code = 0xC0; code <= 0xCF; ++code) {
        JpegMarker m;
        m.code = static_cast<uint8_t>(code);
        m.segment = 2;
        EXPECT_EQ(m.StartsFrame(), code != 0xC4 && code != 0xC8 && code != 0xCC) << code;
    }
    JpegMarker scan;
    scan.code = 0xDA;
    EXPECT_FALSE(scan.StartsFrame());
}

}  // namespace
