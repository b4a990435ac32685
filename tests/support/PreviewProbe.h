// Reading the pixels of a preview held by the image library, for the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageLibrary.h"
#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

namespace testsupport {

struct Bgr {
    uint8_t blue = 0, green = 0, red = 0;
    bool operator==(const Bgr&) const = default;
};
inline const Bgr kWhite{0xFF, 0xFF, 0xFF};

inline std::string ToString(const Bgr& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", c.blue, c.green, c.red);
    return text;
}

// The bytes of picture row y (counted from the top) of the DIB; null when there is none.
inline const uint8_t* DibRow(PreviewHandle preview, int y)
{
    const DibAccess dib = CurrentImageLibrary().DescribeDib(preview);
    if (!dib.header || !dib.rows) return nullptr;
    const uint32_t stride = DibStride(dib.header->width, dib.header->bitCount);
    return dib.rows + static_cast<size_t>(dib.header->height - 1 - y) * stride;
}

// The colour at (x, y), y from the top, of a 24- or 8-bit DIB.
inline Bgr PixelAt(PreviewHandle preview, int x, int y)
{
    const DibAccess dib = CurrentImageLibrary().DescribeDib(preview);
    const uint8_t* row = DibRow(preview, y);
    if (!row) return {};
    if (dib.header->bitCount == 8) {
        const RgbQuad& c = dib.colours[row[x]];
        return {c.blue, c.green, c.red};
    }
    const uint8_t* p = row + x * (dib.header->bitCount / 8);
    return {p[0], p[1], p[2]};
}

inline BitmapInfoHeader HeaderOf(PreviewHandle preview)
{
    BitmapInfoHeader header;
    CurrentImageLibrary().ReadDibHeader(preview, header);
    return header;
}

// A document analysed from bytes with its messages recorded.
struct Analysed {
    RecordingMessages messages;
    std::unique_ptr<SwfDocument> document;

    explicit Analysed(const std::vector<uint8_t>& movie)
    {
        ScopedMessages scope(messages);
        document = std::make_unique<SwfDocument>(movie.data(), static_cast<uint32_t>(movie.size()));
    }
    SwfDocument& operator*() { return *document; }
    SwfDocument* operator->() { return document.get(); }
};

}  // namespace testsupport
