// Previews of the movie's bitmaps: device-independent bitmaps held by the image library,
// made from the pixel data of each SWF bitmap kind. Transparency shows as white.
#pragma once

#include <cstdint>

#include "platform/ImageLibrary.h"

// Bitmaps of more pixels than a player ever shows (16777215) get no preview; their
// entries are listed all the same.
inline constexpr uint64_t kMaxPreviewPixels = 16777215;

// The image library's JPEG decoder on a complete JPEG stream; 0 when nothing was decoded.
PreviewHandle DecodeJpegPreview(const uint8_t* jpeg, uint32_t length);

// A bottom-up DIB of `bits` 24, 16 or 8 from inflated lossless pixel data, top row first:
//  24: 4 bytes a pixel (alpha or reserved, red, green, blue), rows of width * 4 bytes;
//  16: 15-bit pixels stored high byte first, rows padded to 4 bytes;
//   8: a table of `colours` entries (red, green, blue[, alpha]) then indices in rows padded
//      to 4 bytes.
// `withAlpha` is set for DefineBitsLossless2: a 24-bit pixel, or a colour-table entry, is
// taken only when its alpha is FF and stays white otherwise. Without alpha (DefineBitsLossless)
// every pixel and every entry is taken; the first byte of a 24-bit pixel is then only padding.
// Bytes beyond `length` read as 0. Any other bit count, an empty picture or one above
// kMaxPreviewPixels gives 0.
PreviewHandle BuildLosslessPreview(const uint8_t* data, uint32_t length, int32_t width, int32_t height, int bits,
                                   int colours, bool withAlpha);

// Paints white every pixel of the preview whose alpha is not FF. The plane holds one byte a
// pixel, top row first, in rows of the DIB's width; bytes beyond `length` count as 0.
// Previews of fewer than 24 bits a pixel are left alone.
void WhitenTransparent(PreviewHandle preview, const uint8_t* alpha, uint32_t length);
