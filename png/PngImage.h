// The byte sink of the PNG decoder: undoes the scanline filters, follows the Adam7 passes
// and writes every pixel as 8-bit RGBA into a buffer of the full image size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "png/PngReader.h"

// Images whose RGBA buffer would exceed this are refused rather than allocated.
inline constexpr uint64_t kMaxPngPixelBytes = uint64_t{256} << 20;

class PngImage : public PngReader {
public:
    PngImage() = default;
    ~PngImage() override = default;

    int32_t BeginImage() override;
    int32_t PutByte(uint8_t value) override;
    int32_t EndImage() override;
    size_t PutBytes(const uint8_t* bytes, size_t count) override;

    // After ReadFile gave 1: outputWidth x outputHeight pixels of 4 bytes (R, G, B, A),
    // rows top to bottom, no padding; pixels never decoded are 0. Null and 0 x 0 when
    // BeginImage refused the image. The caller may rewrite the pixels in place.
    uint8_t* Pixels() { return pixels_.get(); }
    const uint8_t* Pixels() const { return pixels_.get(); }
    size_t PixelBytes() const { return pixelBytes_; }
    // Makes room for width x height pixels (zero-filled) that the caller writes itself, as
    // though an image of that size had been decoded in full; false, leaving no pixels, when
    // they do not fit the pixel buffer.
    bool AllocatePixels(int32_t width, int32_t height);
    // After ReadFile gave 1: every scanline of the image (of every pass) arrived.
    bool Complete() const;

    // Whether images of this colour type and bit depth are reconstructed at all, and whether
    // one of that size fits the pixel buffer.
    static bool KnowsLayout(int32_t colorType, int32_t bitDepth);
    static bool FitsBuffer(int32_t width, int32_t height);

    int32_t outputWidth = 0;
    int32_t outputHeight = 0;

    // The Adam7 pass being read (1 to 7; 8 once the last one is complete).
    int32_t Pass() const { return pass_; }

    enum class Format { Grey1, Grey8, Rgb8, Rgb16, Palette4, Palette8, GreyAlpha8, Rgba8 };
    // A pixel format the decoder reconstructs: the header's colour type and bit depth, the
    // filter unit (bytes a pixel, 1 below 8 bits) and, for packed samples, pixels a byte.
    struct Layout {
        int32_t colorType;
        int32_t bitDepth;
        Format format;
        uint8_t unit;
        uint8_t pixelsPerByte;  // 0 unless samples are packed
    };
    // The layout of the header's colour type and bit depth; null when it is not reconstructed.
    static const Layout* FindLayout(int32_t colorType, int32_t bitDepth);

private:
    bool Interlaced() const { return interlaceMethod == 1; }
    // No picture held: no size, no pixels, no scanlines.
    void DropPicture();
    // Bytes of a scanline of `columns` pixels.
    uint64_t LineBytes(uint64_t columns) const;
    void StartPass();
    void EndScanline();
    void Reconstruct(size_t from, size_t to);
    void EmitPixels(size_t from, size_t to);
    void ConvertPixels(int32_t first, int32_t last, uint8_t* dst, size_t step);
    void ConvertPackedBytes(size_t from, size_t to, uint8_t* rowStart, size_t step);
    uint8_t* PixelAddress(int32_t pixel);

    // The reconstruction state.
    int32_t filterType_ = 0;
    int32_t column_ = -1;  // pixel index in the scanline (of the pass); -1 before a filter byte
    int32_t row_ = 0;      // scanline index (within the pass)
    int32_t byteOffset_ = 0;
    int32_t pass_ = 1;

    Format format_ = Format::Rgba8;
    size_t unit_ = 1;            // bytes per pixel for filtering (1 below 8 bits)
    int32_t pixelsPerByte_ = 0;  // 8 or 2 for the packed formats, 0 otherwise
    // The current pass (the whole image when not interlaced).
    int32_t passColumns_ = 0;
    int32_t passRows_ = 0;
    size_t lineBytes_ = 0;

    // Zero-filled blocks from calloc: large ones are fresh pages, never written twice.
    struct FreeBlock {
        void operator()(uint8_t* block) const;
    };
    using Block = std::unique_ptr<uint8_t[], FreeBlock>;
    Block pixels_;
    size_t pixelBytes_ = 0;
    Block scanlines_;
    uint8_t* current_ = nullptr;
    uint8_t* previous_ = nullptr;
};
