#include "app/controls/DibImage.h"

#include <cstdlib>

namespace {

// Dimensions beyond this are not drawn (a header that would make the rows absurdly large).
// It is the largest side a bitmap of a movie can have, so that every picture a bitmap can
// take is drawn; the image library already bounds the number of pixels it decodes.
constexpr int32_t kMaxSide = 65535;

QRgb TableColour(const DibAccess& dib, uint32_t index, uint32_t tableSize)
{
    // A pixel value beyond the colour table becomes black instead of reading past the table's end.
    if (!dib.colours || index >= tableSize) return qRgb(0, 0, 0);
    const RgbQuad& c = dib.colours[index];
    return qRgb(c.red, c.green, c.blue);
}

}  // namespace

QImage DibToImage(const DibAccess& dib)
{
    if (!dib.header || !dib.rows) return {};
    const BitmapInfoHeader& header = *dib.header;
    const int32_t width = header.width;
    const int32_t height = std::abs(header.height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
    if (header.compression != 0) return {};
    const int bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
    const uint32_t stride = DibStride(width, bits);
    const bool bottomUp = header.height > 0;
    uint32_t tableSize = 0;
    // A zero colour count stands for the full table, 256 entries at 8 bits.
    if (bits <= 8) tableSize = header.clrUsed != 0 ? header.clrUsed : (1u << bits);

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = dib.rows + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            switch (bits) {
            case 32:
            case 24: {
                const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
                break;
            }
            case 16: {
                const uint16_t v = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
                const int r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                // The top bits are repeated in the low ones so that five bits span the full range:
                // 31 gives 248 | 7 = 255, where a plain shift would stop at 248.
                out[x] = qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
                break;
            }
            case 8:
                out[x] = TableColour(dib, row[x], tableSize);
                break;
            case 4:
                // The high half of the byte is the left pixel: 0x3A gives index 3 at x = 0 and 10
                // at x = 1.
                out[x] = TableColour(dib, (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4), tableSize);
                break;
            case 1:
                // The leftmost pixel is the highest bit: x = 0 reads bit 7, x = 7 reads bit 0.
                out[x] = TableColour(dib, (row[x / 8] >> (7 - (x & 7))) & 1, tableSize);
                break;
            }
        }
    }
    return image;
}

QImage ImageOfHandle(PreviewHandle handle)
{
    if (handle == 0) return {};
    return DibToImage(CurrentImageLibrary().DescribeDib(handle));
}
