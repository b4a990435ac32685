// The one walk over the marker segments of JPEG data in memory: the image library's join of
// SWF JPEG data, the frame size of a record's picture data and the conversion's look at a
// replacement JPEG all go through it.
#pragma once

#include <cstddef>
#include <cstdint>

// A marker as the walk meets it.
struct JpegMarker {
    size_t at = 0;        // where its FF stands
    uint8_t code = 0;     // the byte after FF
    size_t segment = 0;   // the segment's length field, which counts its own two bytes; 0 for a
                          // marker that stands alone
    bool whole = true;    // the segment lies within the data

    bool StandsAlone() const { return segment == 0; }
    // Where the next marker would stand.
    size_t Next() const { return at + 2 + segment; }
    // A start-of-frame marker of any kind: C0 to CF but the table and arithmetic-conditioning
    // markers C4, C8 and CC.
    bool StartsFrame() const { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }
};

// The markers without a length: 00 (which a writer may leave in place of a marker), TEM (01),
// the restart markers (D0 to D7), start and end of image (D8, D9).
constexpr bool JpegMarkerStandsAlone(uint8_t code)
{
    return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9);
}

// Walks the markers from data[from]: fill bytes (FF before a marker's FF) are passed over,
// each marker is handed to `visit`, which returns false to stop there. A segment is handed
// over whole or not; the walk stops after one that is not. It stops too at a byte that is no
// marker, at a segment length that is missing or below 2, and one byte before the end.
// Returns where it stopped: the marker `visit` stopped at, or the byte it could not go on from.
template <typename Visit>
size_t WalkJpegMarkers(const uint8_t* data, size_t length, size_t from, Visit visit)
{
    size_t pos = from;
    while (pos + 1 < length && data[pos] == 0xFF) {
        const uint8_t code = data[pos + 1];
        if (code == 0xFF) {
            ++pos;
            continue;
        }
        JpegMarker marker;
        marker.at = pos;
        marker.code = code;
        if (!JpegMarkerStandsAlone(code)) {
            if (pos + 4 > length) return pos;
            marker.segment = static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
            if (marker.segment < 2) return pos;
            marker.whole = marker.Next() <= length;
        }
        if (!visit(marker) || !marker.whole) return pos;
        pos = marker.Next();
    }
    return pos;
}
