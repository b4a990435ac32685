// The pixels of lossless bitmaps: how the inflated data of DefineBitsLossless and
// DefineBitsLossless2 holds its colours, read here for the previews and for export alike, and
// the pixel layout the rebuild pass writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "swf/format/RecordLayout.h"

// One colour as the record holds it: red, green and blue premultiplied by alpha where the
// record has alpha; alpha FF where it has none.
struct LosslessColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

// Entry `index` of a format 3 colour table: red, green, blue, and alpha `withAlpha`
// (DefineBitsLossless2).
inline LosslessColour LosslessTableEntry(const uint8_t* table, uint32_t index, bool withAlpha)
{
    const uint8_t* entry = table + static_cast<size_t>(index) * (withAlpha ? 4 : 3);
    return LosslessColour{entry[0], entry[1], entry[2], withAlpha ? entry[3] : uint8_t{0xFF}};
}
// A format 5 pixel: alpha (only padding without alpha), red, green, blue.
inline LosslessColour Lossless32BitPixel(const uint8_t* pixel, bool withAlpha)
{
    return LosslessColour{pixel[1], pixel[2], pixel[3], withAlpha ? pixel[0] : uint8_t{0xFF}};
}
// A format 4 pixel, stored high byte first: a padding bit, then 5 bits each of red, green and
// blue, each widened to 8 bits by repeating its top bits. It never has alpha.
inline LosslessColour Lossless15BitPixel(const uint8_t* pixel)
{
    const uint32_t v = static_cast<uint32_t>(pixel[0]) << 8 | pixel[1];
    const auto widen = [](uint32_t five) { return static_cast<uint8_t>(five << 3 | five >> 2); };
    return LosslessColour{widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31), 0xFF};
}

// The straight colour of a premultiplied one (rounded, at most 255); transparent black for
// alpha 0.
inline uint8_t Unpremultiply(uint32_t colour, uint32_t alpha)
{
    if (alpha == 0) return 0;
    if (alpha == 255) return static_cast<uint8_t>(colour);
    return static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}
inline LosslessColour Unpremultiplied(LosslessColour colour)
{
    return LosslessColour{Unpremultiply(colour.red, colour.alpha), Unpremultiply(colour.green, colour.alpha),
                          Unpremultiply(colour.blue, colour.alpha), colour.alpha};
}

// The inflated data of a lossless bitmap, read through its layout (ReadLosslessLayout, read
// Whole). `data` holds layout.InflatedSize() bytes and outlives the view.
class LosslessPixels {
public:
    LosslessPixels(const LosslessLayout& layout, const uint8_t* data) : layout_(layout), data_(data) {}

    // DefineBitsLossless2 of formats 3 and 5 carries alpha; 15-bit pixels have none.
    bool HasAlpha() const { return layout_.lossless2 && layout_.format != Lossless15Bit; }
    // The colour of pixel (x, y), the top row first. An index past the colour table is
    // transparent black (black with alpha 0, or without alpha only black).
    LosslessColour At(uint32_t x, uint32_t y) const
    {
        const uint8_t* row = data_ + layout_.tableBytes + static_cast<size_t>(y) * layout_.stride;
        switch (layout_.format) {
        case LosslessColourMapped: {
            const uint32_t index = row[x];
            if (index >= layout_.colours) return LosslessColour{0, 0, 0, HasAlpha() ? uint8_t{0} : uint8_t{0xFF}};
            return LosslessTableEntry(data_, index, HasAlpha());
        }
        case Lossless15Bit: return Lossless15BitPixel(row + 2 * static_cast<size_t>(x));
        default: return Lossless32BitPixel(row + 4 * static_cast<size_t>(x), HasAlpha());
        }
    }

    // Hands `take` the colour of every pixel, row by row from the top, each row from the left:
    // At's colours, with the format looked at once a row.
    template <typename Take>
    void EachPixel(Take take) const
    {
        const bool alpha = HasAlpha();
        for (uint32_t y = 0; y < layout_.height; ++y) {
            const uint8_t* row = data_ + layout_.tableBytes + static_cast<size_t>(y) * layout_.stride;
            switch (layout_.format) {
            case LosslessColourMapped:
                for (uint32_t x = 0; x < layout_.width; ++x) {
                    const uint32_t index = row[x];
                    take(index < layout_.colours ? LosslessTableEntry(data_, index, alpha)
                                                 : LosslessColour{0, 0, 0, alpha ? uint8_t{0} : uint8_t{0xFF}});
                }
                break;
            case Lossless15Bit:
                for (uint32_t x = 0; x < layout_.width; ++x) take(Lossless15BitPixel(row + 2 * static_cast<size_t>(x)));
                break;
            default:
                for (uint32_t x = 0; x < layout_.width; ++x) take(Lossless32BitPixel(row + 4 * static_cast<size_t>(x), alpha));
                break;
            }
        }
    }

private:
    LosslessLayout layout_;
    const uint8_t* data_;
};

// Turns one R, G, B, A pixel in place into A, R, G, B with the colour bytes premultiplied
// by alpha ((c * a) >> 8) unless the pixel is opaque.
void ToPremultipliedArgb(uint8_t* pixel);
