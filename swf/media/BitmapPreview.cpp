#include "swf/media/BitmapPreview.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "swf/media/LosslessBitmap.h"

namespace {

constexpr uint32_t kHeaderBytes = sizeof(BitmapInfoHeader);

// Rows of width * bytesPerPixel rounded up to a multiple of 4.
uint32_t Stride(int32_t width, uint32_t bytesPerPixel)
{
    return (static_cast<uint32_t>(width) * bytesPerPixel + 3u) & ~3u;
}

// The BITMAPINFO: the header, then `entries` colour-table entries (filled in by the caller).
std::vector<uint8_t> BitmapInfo(int32_t width, int32_t height, int bits, uint32_t entries)
{
    std::vector<uint8_t> info(kHeaderBytes + entries * sizeof(RgbQuad), 0);
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<uint16_t>(bits);
    std::memcpy(info.data(), &header, kHeaderBytes);
    return info;
}

}  // namespace

PreviewHandle DecodeJpegPreview(const uint8_t* jpeg, uint32_t length)
{
    return CurrentImageLibrary().DecodeJpeg(jpeg, length);
}

PreviewHandle BuildLosslessPreview(const uint8_t* data, uint32_t length, int32_t width, int32_t height, int bits,
                                   int colours, bool withAlpha)
{
    if (bits != 24 && bits != 16 && bits != 8) return 0;
    if (width <= 0 || height <= 0) return 0;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPreviewPixels) return 0;
    if (colours < 0) colours = 0;
    if (colours > 256) colours = 256;

    const uint32_t bytesPerPixel = static_cast<uint32_t>(bits) / 8;
    const uint32_t stride = Stride(width, bytesPerPixel);
    const auto rows = static_cast<uint32_t>(height);
    const uint32_t tableBytes = bits == 8 ? static_cast<uint32_t>(colours) * (withAlpha ? 4u : 3u) : 0;
    const uint64_t needed = bits == 24 ? uint64_t{static_cast<uint32_t>(width)} * rows * 4
                                       : tableBytes + uint64_t{stride} * rows;

    // Data that was not fully inflated: zero bytes stand in for what is missing.
    std::vector<uint8_t> padded;
    if (length < needed) {
        padded.assign(static_cast<size_t>(needed), 0);
        if (length > 0) std::memcpy(padded.data(), data, length);
        data = padded.data();
    }

    // Every byte of the rows is written below (pixels left out by their alpha and the padding
    // of 24-bit rows white), so the buffer is not cleared first.
    std::unique_ptr<uint8_t[]> pixels;
    try {
        pixels.reset(new uint8_t[static_cast<size_t>(stride) * rows]);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::vector<uint8_t> info = BitmapInfo(width, height, bits, bits == 8 ? 256 : 1);

    if (bits == 24) {
        const uint32_t sourceStride = static_cast<uint32_t>(width) * 4;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* source = data + static_cast<size_t>(rows - 1 - r) * sourceStride;
            uint8_t* target = pixels.get() + static_cast<size_t>(r) * stride;
            for (int32_t x = 0; x < width; ++x, source += 4, target += 3) {
                const LosslessColour c = Lossless32BitPixel(source, withAlpha);
                if (c.alpha != 0xFF) {
                    target[0] = target[1] = target[2] = 0xFF;
                    continue;
                }
                target[0] = c.blue;
                target[1] = c.green;
                target[2] = c.red;
            }
            std::memset(target, 0xFF, stride - static_cast<uint32_t>(width) * 3);
        }
    } else if (bits == 16) {
        // 5-5-5 pixels stored high byte first become the DIB's low-byte-first layout; the
        // whole padded row is swapped.
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* source = data + static_cast<size_t>(rows - 1 - r) * stride;
            uint8_t* target = pixels.get() + static_cast<size_t>(r) * stride;
            for (uint32_t i = 0; i + 1 < stride; i += 2) {
                target[i] = source[i + 1];
                target[i + 1] = source[i];
            }
        }
    } else {
        auto* table = reinterpret_cast<RgbQuad*>(info.data() + kHeaderBytes);
        for (int k = 0; k < 256; ++k) table[k] = RgbQuad{0xFF, 0xFF, 0xFF, 0xFF};
        for (int k = 0; k < colours; ++k) {
            const LosslessColour c = LosslessTableEntry(data, static_cast<uint32_t>(k), withAlpha);
            if (c.alpha != 0xFF) continue;
            table[k].blue = c.blue;
            table[k].green = c.green;
            table[k].red = c.red;
        }
        const uint8_t* indices = data + tableBytes;
        for (uint32_t r = 0; r < rows; ++r) {
            std::memcpy(pixels.get() + static_cast<size_t>(r) * stride,
                        indices + static_cast<size_t>(rows - 1 - r) * stride, stride);
        }
    }
    return CurrentImageLibrary().CreateDib(info.data(), pixels.get());
}

void WhitenTransparent(PreviewHandle preview, const uint8_t* alpha, uint32_t length)
{
    if (preview == 0) return;
    const DibAccess dib = CurrentImageLibrary().DescribeDib(preview);
    if (!dib.header || !dib.rows) return;
    const int32_t width = dib.header->width;
    const int32_t height = dib.header->height < 0 ? -dib.header->height : dib.header->height;
    const uint32_t bytesPerPixel = dib.header->bitCount / 8u;
    if (width <= 0 || height <= 0 || bytesPerPixel < 3) return;
    const uint32_t stride = Stride(width, bytesPerPixel);
    const auto rows = static_cast<uint32_t>(height);
    const bool bottomUp = dib.header->height > 0;

    for (uint32_t r = 0; r < rows; ++r) {
        // Row r of memory shows picture row height - 1 - r in a bottom-up DIB.
        const uint64_t pictureRow = bottomUp ? rows - 1 - r : r;
        uint8_t* target = dib.rows + static_cast<size_t>(r) * stride;
        for (int32_t x = 0; x < width; ++x, target += bytesPerPixel) {
            const uint64_t at = pictureRow * static_cast<uint32_t>(width) + static_cast<uint32_t>(x);
            const uint8_t a = at < length ? alpha[at] : 0;
            if (a != 0xFF) {
                target[0] = 0xFF;
                target[1] = 0xFF;
                target[2] = 0xFF;
            }
        }
    }
}
