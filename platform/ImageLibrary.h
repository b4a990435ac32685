// The image library: decoding, holding, scaling and writing raster pictures.
//
// Pictures are device-independent bitmaps (DIBs) held by the library and named by
// opaque 32-bit handles; 0 means none. A DIB is a 40-byte BITMAPINFOHEADER, its
// colour table and bottom-up pixel rows padded to 4 bytes, as on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using PreviewHandle = uint32_t;

// BITMAPINFOHEADER, field for field (all little-endian in a file).
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // positive: bottom-up rows
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;  // BI_RGB
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

// One colour-table entry (RGBQUAD).
struct RgbQuad {
    uint8_t blue, green, red, reserved;
};

// Row length in bytes of a DIB row: width * bits rounded up to a multiple of 4 bytes.
inline uint32_t DibStride(int32_t width, int bitCount)
{
    return ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bitCount) + 31u) / 32u) * 4u;
}

// One pixel of a DIB in red, green, blue and alpha.
struct DibColour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Pixel `x` of a DIB row of `bitCount` bits a pixel: 24 (blue, green, red), 32 (blue, green,
// red, alpha), 16 (5-5-5 with a free top bit, low byte first) or 1, 4, 8 (indices into
// `colours`, the leftmost pixel in the high bits; black when there is no table). Alpha is 255
// but for 32 bits.
DibColour ReadDibPixel(const uint8_t* row, int32_t x, int bitCount, const RgbQuad* colours);

// Direct access to a held DIB; the rows may be changed in place.
struct DibAccess {
    BitmapInfoHeader* header = nullptr;
    RgbQuad* colours = nullptr;  // the colour table (256 entries for 8 bits), null when none
    uint8_t* rows = nullptr;     // bottom row first
};

// Row `y` of the DIB's picture, the top row first whether the DIB is stored bottom-up or
// top-down, as header->width pixels of red, green, blue and, with `channels` 4, alpha
// (ReadDibPixel's), into `out`.
void ReadDibRow(const DibAccess& dib, int32_t y, int channels, uint8_t* out);

class ImageLibrary {
public:
    virtual ~ImageLibrary() = default;

    // Loads an image file (JPEG, PNG, uncompressed .bmp of 1, 4, 8, 24 or 32 bits; a 32-bit
    // one is held as blue, green, red, alpha). 0 when it cannot be loaded.
    virtual PreviewHandle LoadImageFile(const std::string& path) = 0;
    // Loads a picture file for display; the same loader serves both roles.
    virtual PreviewHandle LoadPictureForDisplay(const std::string& path) = 0;
    // Decodes a complete JPEG stream held in memory. 0 when nothing could be decoded.
    virtual PreviewHandle DecodeJpeg(const uint8_t* data, uint32_t length) = 0;
    // Creates a DIB from a BITMAPINFO (header, then colour table) and its rows; the
    // library keeps its own copy, so the caller may free both blocks at once.
    virtual PreviewHandle CreateDib(const uint8_t* bitmapInfo, const uint8_t* rows) = 0;
    // Gives access to the DIB's header and rows; all null for an unknown handle.
    virtual DibAccess DescribeDib(PreviewHandle handle) = 0;
    // Fills the header of the DIB; false for an unknown handle (the header then stays as it was).
    virtual bool ReadDibHeader(PreviewHandle handle, BitmapInfoHeader& header) = 0;
    // Scales the picture held by the handle to width x height. Shrinking averages the source
    // pixels each new pixel covers; enlarging repeats the nearest one, so one-pixel QR modules
    // become sharp blocks. The result is 24-bit; earlier DescribeDib addresses become void.
    virtual bool ScaleDib(PreviewHandle handle, int32_t width, int32_t height) = 0;
    // Writes the DIB as a baseline JPEG file.
    virtual bool WriteJpegFile(const std::string& path, PreviewHandle handle, int quality, int options) = 0;
    // Releases the DIB; unknown handles and 0 are ignored.
    virtual void ReleaseDib(PreviewHandle handle) = 0;
};

// JPEG data as SWF stores it, made into one stream a JPEG reader takes: the marker segments up
// to the first scan behind a single start-of-image, every stand-alone start/end-of-image pair
// SWF leaves before the scan dropped; from the first scan on the data as it is.
std::vector<uint8_t> JoinJpegSegments(const uint8_t* data, size_t length);
// Where in the data the joined stream starts when it is a tail of the data, the same bytes
// (the common case: nothing stray to drop), so that it needs no copy; kNotATail otherwise.
inline constexpr size_t kNotATail = static_cast<size_t>(-1);
size_t JoinedJpegStart(const uint8_t* data, size_t length);

// A Windows .bmp file of the DIB: the file header, the DIB's own header (its size fields set
// for the file, no colour count), a full colour table for 8 bits and fewer (black entries when
// `colours` is null) and the rows as held.
std::vector<uint8_t> EncodeBmp(const BitmapInfoHeader& header, const RgbQuad* colours, const uint8_t* rows);

// The library the program uses: the built-in one on libjpeg-turbo, libpng and our BMP reader,
// unless another was installed (tests may install a counting wrapper).
ImageLibrary& CurrentImageLibrary();
ImageLibrary* SetCurrentImageLibrary(ImageLibrary* library);
// A new, empty instance of the built-in library (its handles are its own).
std::unique_ptr<ImageLibrary> CreateBuiltInImageLibrary();
