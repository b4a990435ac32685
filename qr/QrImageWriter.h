// QR pictures: the symbol drawn one pixel per module into a monochrome bitmap, written as
// an uncompressed 24-bit .bmp, then scaled and written as a JPEG through the image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 1-bit picture, rows top to bottom, each row packed most significant bit first into
// (width + 7) / 8 bytes. A set bit is white, a clear bit black.
struct MonoBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;

    MonoBitmap() = default;
    MonoBitmap(int32_t w, int32_t h);  // all black, like a freshly created monochrome bitmap

    int32_t RowBytes() const { return (width + 7) / 8; }
    bool IsWhite(int32_t x, int32_t y) const;
    void SetWhite(int32_t x, int32_t y, bool white);
    void Fill(bool white);
};

// The limits of a QR picture, the same for the editor's QR dialog and the command line: the
// bytes of text the dialog holds, the side of the picture in pixels, the margin in modules.
inline constexpr int32_t kQrMaxTextBytes = 1023;
inline constexpr int32_t kQrMinImageSize = 1;
inline constexpr int32_t kQrMaxImageSize = 4096;
inline constexpr int32_t kQrMaxMargin = 255;
constexpr bool QrImageSizeFits(int64_t side) { return side >= kQrMinImageSize && side <= kQrMaxImageSize; }
constexpr bool QrMarginFits(int64_t margin) { return margin >= 0 && margin <= kQrMaxMargin; }

// The largest side of the intermediate bitmap (symbol plus margins) that is drawn.
inline constexpr int32_t kMaxQrBitmapSide = 8192;

// Writes the bitmap as a 24-bit bottom-up .bmp (file header, 40-byte information header,
// rows of blue, green, red padded to 4 bytes) through a temporary file renamed into place.
// A file that cannot be written goes unreported; the result is always 1.
int SaveBitmapAsBmp(const MonoBitmap& bitmap, const std::string& path);

// Encodes the text (level M, automatic version and mask) and writes the symbol with
// `margin` white modules on every side as a .bmp at one pixel per module. Nothing is
// written when the text cannot be encoded or the picture would be empty or larger than
// kMaxQrBitmapSide; the result says whether the file was written.
bool RenderQrBitmap(const std::string& bmpPath, const std::string& textBytes, int32_t margin);

class QrImageWriter {
public:
    // The .bmp goes to bmpPath, or without one beside the output (the output path with
    // ".bmp" for its extension).
    QrImageWriter(int32_t imageSize, const std::string& outputPath, const std::string& bmpPath = {});
    // Leaves the JPEG of the text's symbol at the output path, scaled to imageSize x imageSize,
    // and its .bmp predecessor at its own path. Earlier files at both paths are removed first.
    void Generate(const std::string& textBytes, int32_t margin);

private:
    std::string outputPath_;
    std::string bmpPath_;
    int32_t imageSize_;
};
