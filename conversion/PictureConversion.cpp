// Picture conversions on libjpeg-turbo (lossless transcoding to baseline, CMYK to RGB),
// libpng (PNG of every colour type and depth; the 8-bit PNGs written), giflib, libwebp and
// the image library's BMP reader.
#include "conversion/PictureConversion.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

#include "platform/FileAccess.h"
#include "platform/ImageLibrary.h"
#include "platform/JpegScanLimit.h"
#include "platform/PngWriter.h"
#include "conversion/JpegErrors.h"
#include "conversion/JpegTranscode.h"
#include "conversion/PngMemoryReader.h"
#include "conversion/PictureTriage.h"

namespace {

// Largest picture file read, and the most pixels a converted picture may have (the image
// library's own bound); a lossless bitmap states its sides in 16 bits.
constexpr long kMaxFileBytes = 256L * 1024 * 1024;
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr uint32_t kMaxSide = 65535;

using Bytes = std::vector<uint8_t>;

// The budget of the conversion under way on this thread (none when not given), and whether
// a picture was refused for it.
thread_local DecodeBudget* tBudget = nullptr;
thread_local bool tOverBudget = false;
// Whether this thread's conversion hands its lossless pixels back instead of writing a PNG.
thread_local bool tHandPixels = false;

// Counts the bytes against the budget; false, after noting it, when they do not fit.
bool Charge(uint64_t bytes)
{
    if (!tBudget || tBudget->Take(bytes)) return true;
    tOverBudget = true;
    return false;
}

ConvertedFile Fail(std::string why)
{
    return {ConvertedFile::Failed, {}, std::move(why), {}, false};
}

// Writes the bytes to a new file; a file that cannot be written completely is removed.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool SizeAcceptable(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// ---- the PNG written for every lossless conversion ----

// Pixels R, G, B, A, top row first. An opaque picture is written as truecolour, one with
// any transparent pixel as truecolour with alpha, 8 bits a sample.
struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    // The pixels live in the image handed on to the rebuild.
    struct View {
        uint8_t* bytes = nullptr;
        size_t count = 0;
        uint8_t* data() const { return bytes; }
        size_t size() const { return count; }
        uint8_t& operator[](size_t i) const { return bytes[i]; }
    } pixels;
    std::shared_ptr<PngImage> image;

    bool Allocate(uint64_t w, uint64_t h)
    {
        if (!SizeAcceptable(w, h) || !Charge(w * h * 4)) return false;
        try {
            image = std::make_shared<PngImage>();
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!image->AllocatePixels(static_cast<int32_t>(w), static_cast<int32_t>(h))) {
            image.reset();
            return false;
        }
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h);
        pixels = {image->Pixels(), image->PixelBytes()};
        return true;
    }
    bool Opaque() const
    {
        for (size_t i = 3; i < pixels.size(); i += 4) {
            if (pixels[i] != 255) return false;
        }
        return true;
    }
};

// Writes the picture as an 8-bit PNG; `alpha` tells which kind was written.
bool WritePng(const std::string& path, Rgba& picture, bool& alpha)
{
    alpha = !picture.Opaque();
    if (!alpha) {
        // Pack R, G, B in place.
        const size_t count = static_cast<size_t>(picture.width) * picture.height;
        for (size_t i = 0; i < count; ++i) std::memmove(&picture.pixels[i * 3], &picture.pixels[i * 4], 3);
    }
    Bytes out;
    std::string problem;
    if (!EncodePng(picture.pixels.data(), static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height),
                   alpha, out, problem))
        return false;
    return WriteWholeFile(path, out.data(), out.size());
}

ConvertedFile Lossless(const std::string& target, Rgba& picture, const std::string& what)
{
    ConvertedFile result;
    bool alpha = false;
    if (tHandPixels) {
        alpha = !picture.Opaque();
        result.pixels = picture.image;
        result.alpha = alpha;
    } else {
        if (!WritePng(target, picture, alpha)) return Fail("the converted picture could not be written");
        result.path = target;
    }
    result.outcome = ConvertedFile::Converted;
    result.note = what + ": converted to a lossless bitmap" + (alpha ? " with alpha" : "") + " (" +
                  std::to_string(picture.width) + " x " + std::to_string(picture.height) + ")";
    return result;
}

// ---- JPEG ----

// False when libjpeg cannot read the whole picture or warns that its data is damaged or cut
// short (it would make up what is missing).
bool ReadsCleanly(const Bytes& input, JpegScanLimit& scans)
{
    jpeg_decompress_struct source;
    std::memset(&source, 0, sizeof source);
    JpegErrors errors;
    InstallJpegErrors(errors);
    source.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    LimitJpegScans(source, scans);
    jpeg_mem_src(&source, input.data(), static_cast<unsigned long>(input.size()));
    jpeg_read_header(&source, TRUE);
    // The coefficients, then the RGB picture decoded from them.
    if (!SizeAcceptable(source.image_width, source.image_height) ||
        !Charge(uint64_t{source.image_width} * source.image_height * (2 * 4 + 3))) {
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_read_coefficients(&source);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    return !errors.damaged;
}

ConvertedFile ConvertJpeg(const Bytes& data, const std::string& target)
{
    const JpegFrame frame = FindJpegFrame(data);
    if (frame.marker < 0) return {};  // the registration judges what it cannot read
    if (frame.components == 4) {
        // CMYK or YCCK: players show no four-component JPEG. Decoded to RGB and compressed again.
        JpegScanLimit scans;
        if (!ReadsCleanly(data, scans)) {
            if (scans.exceeded) return Fail(std::string("a CMYK JPEG: ") + JpegTooManyScansText());
            return Fail("a CMYK JPEG whose data is damaged or cut short");
        }
        ImageLibrary& images = CurrentImageLibrary();
        const PreviewHandle handle = images.DecodeJpeg(data.data(), static_cast<uint32_t>(data.size()));
        if (!handle) return Fail("the CMYK JPEG could not be decoded");
        BitmapInfoHeader header;
        images.ReadDibHeader(handle, header);
        const bool written = images.WriteJpegFile(target, handle, 95, 0);
        images.ReleaseDib(handle);
        if (!written) return Fail("the converted picture could not be written");
        return {ConvertedFile::Converted, target,
                "a CMYK JPEG, which players do not show: converted to RGB and written as a baseline JPEG of "
                "quality 95 (" + std::to_string(header.width) + " x " + std::to_string(header.height) + ")",
            {},
            false};
    }
    if (frame.marker == 0xC0) return {};
    const BaselineJpeg baseline = TranscodeToBaseline(data, tBudget);
    if (baseline.outcome == BaselineJpeg::Failed) return Fail(baseline.note);
    if (!WriteWholeFile(target, baseline.bytes.data(), baseline.bytes.size())) {
        return Fail("the converted picture could not be written");
    }
    return {ConvertedFile::Converted, target, baseline.note, {}, false};
}

// ---- PNG ----

struct PngRead {
    Rgba picture;
    int colourType = 0;
    int bitDepth = 0;
    bool unchanged = false;  // already what the registration takes
};

// Reads the PNG as 8-bit R, G, B, A: palettes and grey expanded, tRNS as alpha, 16-bit
// samples scaled. Sample values are taken as they are (no gamma correction), as the
// lossless writer takes those of the PNGs it reads itself.
bool ReadPng(const Bytes& data, PngRead& out)
{
    PngMemoryReader reader(data);
    if (!reader.Ready()) return false;
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    out.colourType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (PngTakenAsItIs(out.colourType, out.bitDepth, transparency)) {
        out.unchanged = true;
        return true;
    }
    if (!out.picture.Allocate(width, height)) return false;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, out.picture.pixels.data() + static_cast<size_t>(y) * width * 4, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

std::string PngKindName(int colourType, int bitDepth)
{
    const char* type = colourType == PNG_COLOR_TYPE_GRAY         ? "grey"
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey with alpha"
                       : colourType == PNG_COLOR_TYPE_PALETTE    ? "palette"
                       : colourType == PNG_COLOR_TYPE_RGB        ? "truecolour"
                                                                 : "truecolour with alpha";
    return std::string(bitDepth == 8 ? "an " : "a ") + std::to_string(bitDepth) + "-bit " + type + " PNG";
}

ConvertedFile ConvertPng(const Bytes& data, const std::string& target)
{
    PngRead read;
    if (!ReadPng(data, read)) return Fail("a PNG that cannot be read");
    if (read.unchanged) return {};
    return Lossless(target, read.picture, PngKindName(read.colourType, read.bitDepth));
}

// ---- GIF ----

struct GifSource {
    const Bytes* data;
    size_t pos;
};

int ReadGifBytes(GifFileType* gif, GifByteType* into, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t left = source->data->size() - source->pos;
    const size_t n = count < 0 ? 0 : std::min(left, static_cast<size_t>(count));
    std::memcpy(into, source->data->data() + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

// The first frame, read record by record: the frames after it are not decoded, and a frame
// cut short is refused instead of being shown with made-up rows.
ConvertedFile ConvertGif(const Bytes& data, const std::string& target)
{
    GifSource source{&data, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
    if (!gif) return Fail("a GIF that cannot be read");
    struct Closer {
        GifFileType* gif;
        ~Closer() { DGifCloseFile(gif, nullptr); }
    } closer{gif};
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) != GIF_OK || record == TERMINATE_RECORD_TYPE) {
            return Fail("a GIF without a readable frame");
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return Fail("a GIF without a readable frame");
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return Fail("a GIF without a readable frame");
            }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return Fail("a GIF without a readable frame");
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours || desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
        return Fail("a GIF whose first frame has no colours or no size");
    }
    // The picture is the frame's own rectangle clipped to the logical screen (a screen far
    // larger than its one small frame is not made into a large transparent picture). A frame
    // wholly off the screen, or a screen of no size, keeps the frame's own rectangle.
    uint64_t left = static_cast<uint64_t>(desc.Left);
    uint64_t top = static_cast<uint64_t>(desc.Top);
    uint64_t right = left + static_cast<uint64_t>(desc.Width);
    uint64_t bottom = top + static_cast<uint64_t>(desc.Height);
    const uint64_t screenWidth = gif->SWidth > 0 ? static_cast<uint64_t>(gif->SWidth) : 0;
    const uint64_t screenHeight = gif->SHeight > 0 ? static_cast<uint64_t>(gif->SHeight) : 0;
    if (left < screenWidth && top < screenHeight) {
        right = std::min(right, screenWidth);
        bottom = std::min(bottom, screenHeight);
    }
    const uint64_t width = right - left;
    const uint64_t height = bottom - top;
    Rgba picture;
    if (!picture.Allocate(width, height)) return Fail("a GIF too large to convert");
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // An interlaced frame comes in four passes: every 8th row from 0, every 8th from 4, every
    // 4th from 2, every 2nd from 1.
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int y = start; y < desc.Height; y += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return Fail("a GIF whose first frame is cut short");
            // Rows and columns clipped off by the screen are read and left out.
            if (static_cast<uint64_t>(y) >= height) continue;
            uint8_t* p = &picture.pixels[static_cast<size_t>(y) * width * 4];
            for (int x = 0; x < static_cast<int>(width); ++x, p += 4) {
                const int index = line[x];
                if (index == transparent) continue;
                if (index < colours->ColorCount) {
                    p[0] = colours->Colors[index].Red;
                    p[1] = colours->Colors[index].Green;
                    p[2] = colours->Colors[index].Blue;
                }
                p[3] = 255;
            }
        }
    }
    return Lossless(target, picture, "a GIF picture, its first frame");
}

// ---- BMP, through the image library's reader ----

ConvertedFile ConvertBmp(const std::string& path, const std::string& target)
{
    ImageLibrary& images = CurrentImageLibrary();
    const PreviewHandle handle = images.LoadImageFile(path);
    if (!handle) return Fail("a BMP picture of a kind that cannot be read");
    const DibAccess dib = images.DescribeDib(handle);
    const int32_t width = dib.header->width;
    const int32_t height = dib.header->height;
    const unsigned bits = dib.header->bitCount;
    Rgba picture;
    if (!picture.Allocate(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        images.ReleaseDib(handle);
        return Fail("a BMP picture too large to convert");
    }
    if (width > 0 && height > 0 && bits != 24 && bits != 32 && !(bits <= 8 && dib.colours)) {
        images.ReleaseDib(handle);
        return Fail("a BMP picture of a kind that cannot be read");
    }
    for (int32_t y = 0; y < height; ++y) {
        ReadDibRow(dib, y, 4, &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) * 4]);
    }
    images.ReleaseDib(handle);
    return Lossless(target, picture, (bits == 8 ? "an " : "a ") + std::to_string(bits) + "-bit BMP picture");
}

// ---- WebP ----

ConvertedFile ConvertWebp(const Bytes& data, const std::string& target)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return Fail("a WebP picture that cannot be read");
    if (features.has_animation) return Fail("an animated WebP picture, which cannot be converted");
    Rgba picture;
    if (!picture.Allocate(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height))) {
        return Fail("a WebP picture too large to convert");
    }
    if (!WebPDecodeRGBAInto(data.data(), data.size(), picture.pixels.data(), picture.pixels.size(),
                            static_cast<int>(picture.width * 4))) {
        return Fail("a WebP picture that cannot be decoded");
    }
    return Lossless(target, picture, std::string("a ") + (features.format == 2 ? "lossless" : "lossy") + " WebP picture");
}

bool StartsWith(const Bytes& data, const char* prefix, size_t length, size_t at = 0)
{
    return data.size() >= at + length && std::memcmp(data.data() + at, prefix, length) == 0;
}

std::string PictureKindName(const Bytes& data)
{
    if (StartsWith(data, "\xFF\xD8", 2)) return "a JPEG";
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8)) return "a PNG";
    if (StartsWith(data, "GIF8", 4)) return "a GIF picture";
    if (StartsWith(data, "BM", 2)) return "a BMP picture";
    return "a WebP picture";
}

}  // namespace

ConvertedFile ConvertPicture(const std::string& path, const std::string& target, DecodeBudget* budget,
                             bool handPixels)
{
    // The budget of this call; the thread's conversions run one at a time.
    struct BudgetScope {
        BudgetScope(DecodeBudget* b, bool hand)
        {
            tBudget = b;
            tOverBudget = false;
            tHandPixels = hand;
        }
        ~BudgetScope()
        {
            tBudget = nullptr;
            tHandPixels = false;
        }
    } scope(budget, handPixels);
    Bytes data;
    // A file that cannot be read is left to the registration, which says so in its words.
    if (!ReadRegularFile(path, data, kMaxFileBytes)) return {ConvertedFile::Unchanged, path, {}, {}, false};
    ConvertedFile result;
    if (StartsWith(data, "\xFF\xD8", 2)) {
        result = ConvertJpeg(data, target);
    } else if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8)) {
        result = ConvertPng(data, target);
    } else if (StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6)) {
        result = ConvertGif(data, target);
    } else if (StartsWith(data, "BM", 2)) {
        result = ConvertBmp(path, target);
    } else if (StartsWith(data, "RIFF", 4) && StartsWith(data, "WEBP", 4, 8)) {
        result = ConvertWebp(data, target);
    }
    if (tOverBudget) {
        std::remove(target.c_str());
        return Fail(PictureKindName(data) + " whose pixels would take those decoded for this movie past the decode "
                    "budget of " + budget->LimitText() + " (--decode-budget MiB raises it)");
    }
    if (result.outcome == ConvertedFile::Unchanged) result.path = path;
    return result;
}
