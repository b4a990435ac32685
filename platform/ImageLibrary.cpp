// The built-in image library: DIBs held in memory by handle, JPEG decoding and writing on
// libjpeg-turbo, PNG loading for display on libpng, and a small reader of uncompressed .bmp files.
#include "platform/ImageLibrary.h"
#include "platform/JpegScanLimit.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/FileAccess.h"
#include "platform/JpegMarkers.h"

namespace {

// No picture held or made here may have more pixels than this (about 8192 x 8192), so a
// header with absurd sizes is refused instead of exhausting memory.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
// Largest file the loader reads.
constexpr long kMaxFileBytes = 256L * 1024 * 1024;

// ---- held pictures ----

// An allocator whose value-less construction leaves bytes as they are: rows that a decoder
// writes in full are not cleared first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelRows = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct HeldDib {
    BitmapInfoHeader header;
    std::vector<RgbQuad> colours;  // 2^bitCount entries for 1, 4 and 8 bits; empty otherwise
    PixelRows rows;                // bottom row first, rows of DibStride bytes
};

uint32_t ReadU16LE(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t ReadU32LE(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool SupportedBitCount(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool SizeAcceptable(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

BitmapInfoHeader Header24(int32_t width, int32_t height)
{
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = 24;
    return header;
}

// A 24-bit picture whose pixels the caller writes, every one of them: only the padding at the
// end of each row is cleared here. Null when it cannot be had.
std::unique_ptr<HeldDib> NewDib24(int32_t width, int32_t height)
{
    if (!SizeAcceptable(width, height)) return nullptr;
    try {
        auto dib = std::make_unique<HeldDib>();
        dib->header = Header24(width, height);
        const size_t stride = DibStride(width, 24);
        const size_t used = static_cast<size_t>(width) * 3;
        dib->rows.resize(stride * static_cast<size_t>(height));
        if (stride != used) {
            for (int32_t y = 0; y < height; ++y) {
                std::memset(dib->rows.data() + static_cast<size_t>(y) * stride + used, 0, stride - used);
            }
        }
        return dib;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Row `row` of the DIB (counted from the bottom, as stored) as blue, green, red triples.
void RowToBgr(const HeldDib& dib, int32_t row, uint8_t* bgr)
{
    const int32_t width = dib.header.width;
    const unsigned bits = dib.header.bitCount;
    const uint8_t* src = dib.rows.data() + static_cast<size_t>(row) * DibStride(width, static_cast<int>(bits));
    const RgbQuad* colours = dib.colours.empty() ? nullptr : dib.colours.data();
    for (int32_t x = 0; x < width; ++x, bgr += 3) {
        const DibColour c = ReadDibPixel(src, x, static_cast<int>(bits), colours);
        bgr[0] = c.blue;
        bgr[1] = c.green;
        bgr[2] = c.red;
    }
}

}  // namespace

DibColour ReadDibPixel(const uint8_t* row, int32_t x, int bitCount, const RgbQuad* colours)
{
    DibColour c;
    const auto at = static_cast<size_t>(x);
    switch (bitCount) {
    case 24:
    case 32: {
        const uint8_t* p = row + at * static_cast<size_t>(bitCount / 8);
        c.blue = p[0];
        c.green = p[1];
        c.red = p[2];
        if (bitCount == 32) c.alpha = p[3];
        break;
    }
    case 16: {
        const uint32_t v = row[2 * at] | (static_cast<uint32_t>(row[2 * at + 1]) << 8);
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        c.red = static_cast<uint8_t>(r << 3 | r >> 2);
        c.green = static_cast<uint8_t>(g << 3 | g >> 2);
        c.blue = static_cast<uint8_t>(b << 3 | b >> 2);
        break;
    }
    default: {
        const auto bits = static_cast<unsigned>(bitCount);
        const unsigned perByte = 8 / bits;
        const unsigned shift = (perByte - 1 - static_cast<unsigned>(x) % perByte) * bits;
        const unsigned index = (row[static_cast<unsigned>(x) / perByte] >> shift) & ((1u << bits) - 1);
        if (colours) {
            c.red = colours[index].red;
            c.green = colours[index].green;
            c.blue = colours[index].blue;
        }
        break;
    }
    }
    return c;
}

void ReadDibRow(const DibAccess& dib, int32_t y, int channels, uint8_t* out)
{
    const BitmapInfoHeader& h = *dib.header;
    const int32_t width = h.width;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    const int32_t memoryRow = h.height > 0 ? height - 1 - y : y;
    const uint8_t* row = dib.rows + static_cast<size_t>(memoryRow) * DibStride(width, h.bitCount);
    if (h.bitCount == 24) {
        // The common case (every decoded JPEG) without a call a pixel.
        for (int32_t x = 0; x < width; ++x, row += 3, out += channels) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            if (channels == 4) out[3] = 255;
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, out += channels) {
        const DibColour c = ReadDibPixel(row, x, h.bitCount, dib.colours);
        out[0] = c.red;
        out[1] = c.green;
        out[2] = c.blue;
        if (channels == 4) out[3] = c.alpha;
    }
}

std::vector<uint8_t> EncodeBmp(const BitmapInfoHeader& h, const RgbQuad* colours, const uint8_t* rows)
{
    constexpr uint32_t kFileHeaderBytes = 14;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    const uint32_t stride = DibStride(h.width, h.bitCount);
    const uint32_t entries = h.bitCount <= 8 ? 1u << h.bitCount : 0;
    const uint32_t rowsBytes = stride * static_cast<uint32_t>(height);
    const uint32_t offset = kFileHeaderBytes + sizeof(BitmapInfoHeader) + entries * 4;

    std::vector<uint8_t> out;
    out.reserve(offset + rowsBytes);
    out.push_back('B');
    out.push_back('M');
    const uint32_t fileHeader[3] = {offset + rowsBytes, 0, offset};  // size, two reserved words, rows
    for (uint32_t v : fileHeader) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    BitmapInfoHeader header = h;
    header.size = sizeof(BitmapInfoHeader);
    header.sizeImage = rowsBytes;
    header.clrUsed = 0;
    const auto* raw = reinterpret_cast<const uint8_t*>(&header);
    out.insert(out.end(), raw, raw + sizeof header);
    for (uint32_t k = 0; k < entries; ++k) {
        const RgbQuad c = colours ? colours[k] : RgbQuad{0, 0, 0, 0};
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    out.insert(out.end(), rows, rows + rowsBytes);
    return out;
}

// ---- SWF JPEG data ----

// JPEG data as SWF stores it may hold extra end-of-image/start-of-image pairs: in front of
// the stream (FF D9 FF D8) and between the tables and the image, when the tables of a
// DefineBits were stored apart and joined to it. libjpeg accepts one SOI and no EOI before
// the image, so the marker segments up to the first scan are copied with every stand-alone
// SOI and EOI dropped, behind a single SOI; from the first scan on the data is copied as is.
namespace {

// Walks the marker segments up to the first scan and hands `keep` the byte ranges [from, to)
// of the joined stream, in order, after its single start-of-image.
template <typename Keep>
void WalkJpegSegments(const uint8_t* data, size_t length, Keep keep)
{
    size_t scanData = kNotATail;
    const size_t stop = WalkJpegMarkers(data, length, 0, [&](const JpegMarker& marker) {
        if (marker.StandsAlone()) {
            if (marker.code != 0xD8 && marker.code != 0xD9 && marker.code != 0x00) keep(marker.at, marker.Next());
            return true;
        }
        if (!marker.whole) return false;
        keep(marker.at, marker.Next());
        if (marker.code != 0xDA) return true;
        scanData = marker.Next();
        return false;
    });
    // The scan data and what follows it, or whatever could not be walked: libjpeg judges it.
    keep(scanData != kNotATail ? scanData : stop, length);
}

}  // namespace

std::vector<uint8_t> JoinJpegSegments(const uint8_t* data, size_t length)
{
    std::vector<uint8_t> out;
    out.reserve(length + 2);
    out.push_back(0xFF);
    out.push_back(0xD8);
    WalkJpegSegments(data, length, [&](size_t from, size_t to) { out.insert(out.end(), data + from, data + to); });
    return out;
}

size_t JoinedJpegStart(const uint8_t* data, size_t length)
{
    // The joined stream is a tail of the data when what it keeps is one run of bytes that a
    // start-of-image marker of the data's own comes right before.
    size_t first = kNotATail;
    size_t end = 0;
    bool oneRun = true;
    WalkJpegSegments(data, length, [&](size_t from, size_t to) {
        if (from == to) return;
        if (first == kNotATail) {
            first = from;
        } else if (from != end) {
            oneRun = false;
        }
        end = to;
    });
    if (first == kNotATail || !oneRun || end != length || first < 2 || data[first - 2] != 0xFF ||
        data[first - 1] != 0xD8)
        return kNotATail;
    return first - 2;
}

namespace {

// ---- libjpeg glue ----

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void OnJpegOutputMessage(j_common_ptr) {}

void InstallJpegErrors(JpegErrorManager& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = OnJpegOutputMessage;
}

struct DecodedJpeg {
    std::unique_ptr<HeldDib> dib;
};

// Decodes into out.dib. Only trivially destructible objects live in this frame, since a
// libjpeg error leaves it by longjmp; the picture is owned by the caller's `out`.
bool DecodeJpegInto(const uint8_t* data, size_t length, DecodedJpeg& out)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = &errors.base;
    InstallJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    JpegScanLimit scans;
    LimitJpegScans(cinfo, scans);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int32_t width = static_cast<int32_t>(cinfo.output_width);
    const int32_t height = static_cast<int32_t>(cinfo.output_height);
    const int components = cinfo.output_components;
    out.dib = NewDib24(width, height);
    if (!out.dib || components != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const uint32_t stride = DibStride(width, 24);
    // Adobe writes CMYK inverted (0 = full ink).
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    if (!cmyk) {
        // Decode straight into the DIB: row y of the picture is row height - 1 - y in memory.
        auto rowPointers = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * static_cast<size_t>(height)));
        for (int32_t y = 0; y < height; ++y) {
            rowPointers[y] = out.dib->rows.data() + static_cast<size_t>(height - 1 - y) * stride;
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION done = cinfo.output_scanline;
            if (jpeg_read_scanlines(&cinfo, rowPointers + done, cinfo.output_height - done) == 0) break;
        }
        // Rows the decoder did not reach stay black.
        for (auto y = static_cast<int32_t>(cinfo.output_scanline); y < height; ++y) {
            std::memset(rowPointers[y], 0, stride);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width) * static_cast<JDIMENSION>(components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const auto y = static_cast<int32_t>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, line, 1);
        uint8_t* dst = out.dib->rows.data() + static_cast<size_t>(height - 1 - y) * stride;
        const uint8_t* src = line[0];
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 3) {
            unsigned c = src[0], m = src[1], yy = src[2], k = src[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            // Now 255 means no ink: each channel is what its ink and the black leave of the light.
            dst[0] = static_cast<uint8_t>((yy * k + 127) / 255);
            dst[1] = static_cast<uint8_t>((m * k + 127) / 255);
            dst[2] = static_cast<uint8_t>((c * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Writes the DIB as a baseline JPEG. `bgr` is a caller-owned row buffer of width * 3 bytes
// (this frame may be left by longjmp, so it owns nothing).
bool WriteJpegTo(std::FILE* file, const HeldDib& dib, int quality, uint8_t* bgr)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = &errors.base;
    InstallJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(dib.header.width);
    cinfo.image_height = static_cast<JDIMENSION>(dib.header.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);  // sequential Huffman coding: a baseline (SOF0) frame
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (quality >= 90) {
        // No chroma subsampling at high quality, so one-pixel details keep their colour edges.
        for (int i = 0; i < cinfo.num_components; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW row[1] = {bgr};
    while (cinfo.next_scanline < cinfo.image_height) {
        RowToBgr(dib, dib.header.height - 1 - static_cast<int32_t>(cinfo.next_scanline), bgr);
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- PNG and BMP files ----

std::unique_ptr<HeldDib> LoadPng(const std::vector<uint8_t>& file)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return nullptr;
    image.format = PNG_FORMAT_BGR;
    auto dib = NewDib24(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    if (!dib || image.width > INT32_MAX || image.height > INT32_MAX) {
        png_image_free(&image);
        return nullptr;
    }
    // Transparent pixels are composited on white; a negative stride fills bottom row first.
    const png_color white{255, 255, 255};
    const auto stride = static_cast<png_int_32>(DibStride(dib->header.width, 24));
    if (!png_image_finish_read(&image, &white, dib->rows.data(), -stride, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return dib;
}

// One channel of a BI_BITFIELDS pixel, scaled to 8 bits; `fallback` when the mask is empty.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask, uint8_t fallback)
{
    if (mask == 0) return fallback;
    unsigned shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint64_t top = mask >> shift;
    return static_cast<uint8_t>((((pixel & mask) >> shift) * uint64_t{255} + top / 2) / top);
}

// An uncompressed .bmp: BITMAPFILEHEADER, an information header of at least 40 bytes, a
// colour table for 1, 4 and 8 bits, rows padded to 4 bytes, bottom-up (positive height) or
// top-down (negative height). 24-bit rows are held as they are; colour-mapped ones with
// their full table; 32-bit ones (BI_RGB, or BI_BITFIELDS with its masks) as blue, green,
// red, alpha, the alpha 255 throughout when the file states none (BI_RGB whose fourth bytes
// are all zero, or no alpha mask).
std::unique_ptr<HeldDib> LoadBmp(const std::vector<uint8_t>& file)
{
    constexpr size_t kFileHeader = 14;
    constexpr uint32_t kBitFields = 3;
    if (file.size() < kFileHeader + 40 || file[0] != 'B' || file[1] != 'M') return nullptr;
    const uint8_t* info = file.data() + kFileHeader;
    const uint32_t offBits = ReadU32LE(file.data() + 10);
    const uint32_t infoSize = ReadU32LE(info);
    const auto width = static_cast<int32_t>(ReadU32LE(info + 4));
    const auto height = static_cast<int32_t>(ReadU32LE(info + 8));
    const uint32_t planes = ReadU16LE(info + 12);
    const uint32_t bitCount = ReadU16LE(info + 14);
    const uint32_t compression = ReadU32LE(info + 16);
    const uint32_t clrUsed = ReadU32LE(info + 32);
    const bool mapped = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (infoSize < 40 || infoSize > file.size() - kFileHeader || planes != 1) return nullptr;
    if (!mapped && bitCount != 24 && bitCount != 32) return nullptr;
    if (compression != 0 && !(compression == kBitFields && bitCount == 32)) return nullptr;
    if (height == INT32_MIN) return nullptr;
    const int32_t rows = height < 0 ? -height : height;
    if (!SizeAcceptable(width, rows)) return nullptr;
    // The masks: in the header from version 2 on, after a 40-byte one otherwise.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (compression == kBitFields) {
        const size_t count = infoSize >= 56 ? 4 : 3;
        if (infoSize < 52 && kFileHeader + 40 + 12 > file.size()) return nullptr;
        for (size_t i = 0; i < count; ++i) masks[i] = ReadU32LE(info + 40 + 4 * i);
    }
    const size_t stride = DibStride(width, static_cast<int>(bitCount));
    // Every row must be there; the padding of the last one may be missing.
    const uint64_t lastRow = (static_cast<uint64_t>(width) * bitCount + 7) / 8;
    const uint64_t needed = uint64_t{offBits} + stride * static_cast<uint64_t>(rows - 1) + lastRow;
    if (offBits < kFileHeader + infoSize || needed > file.size()) return nullptr;
    std::unique_ptr<HeldDib> dib;
    try {
        dib = std::make_unique<HeldDib>();
        dib->header.width = width;
        dib->header.height = rows;
        dib->header.bitCount = static_cast<uint16_t>(bitCount);
        dib->header.xPelsPerMeter = static_cast<int32_t>(ReadU32LE(info + 24));
        dib->header.yPelsPerMeter = static_cast<int32_t>(ReadU32LE(info + 28));
        if (mapped) {
            // The table as the file gives it (clrUsed entries, or all when 0), padded with black.
            const uint32_t full = 1u << bitCount;
            const uint32_t used = clrUsed != 0 && clrUsed < full ? clrUsed : full;
            const size_t table = kFileHeader + infoSize;
            if (table + size_t{used} * 4 > offBits) return nullptr;
            dib->colours.assign(full, RgbQuad{0, 0, 0, 0});
            for (uint32_t i = 0; i < used; ++i) {
                const uint8_t* c = file.data() + table + 4 * i;
                dib->colours[i] = RgbQuad{c[0], c[1], c[2], 0};
            }
        }
        dib->rows.resize(stride * static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t r = 0; r < rows; ++r) {
        const size_t from = offBits + static_cast<size_t>(r) * stride;
        const size_t count = std::min(stride, file.size() - from);
        const int32_t to = height < 0 ? rows - 1 - r : r;
        uint8_t* row = dib->rows.data() + static_cast<size_t>(to) * stride;
        std::memcpy(row, file.data() + from, count);
        std::memset(row + count, 0, stride - count);  // the last row's padding may be missing
    }
    if (bitCount == 32) {
        bool anyAlpha = false;
        if (compression == 0) {
            for (size_t i = 3; i < dib->rows.size() && !anyAlpha; i += 4) anyAlpha = dib->rows[i] != 0;
        }
        for (size_t i = 0; i < dib->rows.size(); i += 4) {
            uint8_t* p = dib->rows.data() + i;
            if (compression == 0) {
                if (!anyAlpha) p[3] = 255;
                continue;
            }
            const uint32_t v = ReadU32LE(p);
            p[0] = MaskedChannel(v, masks[2], 0);
            p[1] = MaskedChannel(v, masks[1], 0);
            p[2] = MaskedChannel(v, masks[0], 0);
            p[3] = MaskedChannel(v, masks[3], 255);
        }
    }
    return dib;
}

// ---- scaling ----

// One source pixel's share of a destination pixel along one axis.
struct Tap {
    int32_t index;
    float weight;
};

// Shrinking averages the source pixels each destination pixel covers, weighted by how much
// of each it covers; enlarging (and equal size) takes the nearest source pixel, so the
// edges of QR modules stay sharp. Positions are measured in units of 1/(source * dest)
// so that the coverage is exact.
std::vector<std::vector<Tap>> AxisTaps(int32_t source, int32_t dest)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(dest));
    for (int32_t d = 0; d < dest; ++d) {
        if (dest >= source) {
            int64_t index = (2 * static_cast<int64_t>(d) + 1) * source / (2 * static_cast<int64_t>(dest));
            taps[d].push_back({static_cast<int32_t>(std::min<int64_t>(index, source - 1)), 1.0f});
            continue;
        }
        const int64_t start = static_cast<int64_t>(d) * source;  // in units of 1/dest source pixels
        const int64_t end = start + source;
        for (int64_t i = start / dest; i * dest < end; ++i) {
            const int64_t covered = std::min(end, (i + 1) * dest) - std::max(start, i * dest);
            if (covered > 0) taps[d].push_back({static_cast<int32_t>(i), static_cast<float>(covered) / static_cast<float>(source)});
        }
    }
    return taps;
}

class BuiltInImageLibrary final : public ImageLibrary {
public:
    PreviewHandle LoadImageFile(const std::string& path) override { return LoadPictureForDisplay(path); }

    PreviewHandle LoadPictureForDisplay(const std::string& path) override
    {
        std::vector<uint8_t> file;
        if (!ReadRegularFile(path, file, kMaxFileBytes)) return 0;
        static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (file.size() >= 2 && file[0] == 0xFF && (file[1] == 0xD8 || file[1] == 0xD9)) {
            return DecodeJpeg(file.data(), static_cast<uint32_t>(file.size()));
        }
        if (file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0) return Hold(LoadPng(file));
        if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return Hold(LoadBmp(file));
        return 0;
    }

    PreviewHandle DecodeJpeg(const uint8_t* data, uint32_t length) override
    {
        if (!data || length < 4) return 0;
        try {
            const std::vector<uint8_t> joined = JoinJpegSegments(data, length);
            DecodedJpeg decoded;
            if (!DecodeJpegInto(joined.data(), joined.size(), decoded)) return 0;
            return Hold(std::move(decoded.dib));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    PreviewHandle CreateDib(const uint8_t* bitmapInfo, const uint8_t* rows) override
    {
        if (!bitmapInfo || !rows) return 0;
        BitmapInfoHeader given;
        std::memcpy(&given, bitmapInfo, sizeof given);
        // Header sizes from BITMAPINFOHEADER (40) to BITMAPV5HEADER (124); the colour table follows it.
        if (given.size < 40 || given.size > 124 || given.planes != 1 || given.compression != 0 ||
            !SupportedBitCount(given.bitCount)) {
            return 0;
        }
        if (given.height == INT32_MIN) return 0;
        const int32_t height = given.height < 0 ? -given.height : given.height;
        if (!SizeAcceptable(given.width, height)) return 0;
        try {
            auto dib = std::make_unique<HeldDib>();
            dib->header = given;
            dib->header.size = 40;
            dib->header.height = height;
            if (given.bitCount <= 8) {
                // The table as given (clrUsed entries, or all of them when 0), padded with
                // black so that every index of the rows names an entry.
                const uint32_t full = 1u << given.bitCount;
                const uint32_t used = given.clrUsed != 0 && given.clrUsed < full ? given.clrUsed : full;
                dib->colours.assign(full, RgbQuad{0, 0, 0, 0});
                std::memcpy(dib->colours.data(), bitmapInfo + given.size, used * sizeof(RgbQuad));
            }
            const size_t stride = DibStride(given.width, given.bitCount);
            dib->rows.assign(rows, rows + stride * static_cast<size_t>(height));
            if (given.height < 0) {
                // Held bottom-up like every other picture.
                std::vector<uint8_t> line(stride);
                for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
                    uint8_t* a = dib->rows.data() + static_cast<size_t>(top) * stride;
                    uint8_t* b = dib->rows.data() + static_cast<size_t>(bottom) * stride;
                    std::memcpy(line.data(), a, stride);
                    std::memcpy(a, b, stride);
                    std::memcpy(b, line.data(), stride);
                }
            }
            return Hold(std::move(dib));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    DibAccess DescribeDib(PreviewHandle handle) override
    {
        HeldDib* dib = Find(handle);
        if (!dib) return {};
        DibAccess access;
        access.header = &dib->header;
        access.colours = dib->colours.empty() ? nullptr : dib->colours.data();
        access.rows = dib->rows.data();
        return access;
    }

    bool ReadDibHeader(PreviewHandle handle, BitmapInfoHeader& header) override
    {
        HeldDib* dib = Find(handle);
        if (!dib) return false;
        header = dib->header;
        return true;
    }

    // The scaled picture is always 24-bit; earlier DescribeDib addresses of it are void.
    bool ScaleDib(PreviewHandle handle, int32_t width, int32_t height) override
    {
        HeldDib* dib = Find(handle);
        if (!dib || !SizeAcceptable(width, height)) return false;
        try {
            const int32_t srcWidth = dib->header.width;
            const int32_t srcHeight = dib->header.height;
            const auto across = AxisTaps(srcWidth, width);
            const auto down = AxisTaps(srcHeight, height);
            // Across first: srcHeight rows of width pixels, in picture order (top row first).
            std::vector<float> wide(static_cast<size_t>(width) * 3 * static_cast<size_t>(srcHeight));
            std::vector<uint8_t> line(static_cast<size_t>(srcWidth) * 3);
            for (int32_t y = 0; y < srcHeight; ++y) {
                RowToBgr(*dib, srcHeight - 1 - y, line.data());
                float* out = wide.data() + static_cast<size_t>(y) * width * 3;
                for (int32_t x = 0; x < width; ++x) {
                    float sum[3] = {0, 0, 0};
                    for (const Tap& tap : across[x]) {
                        for (int c = 0; c < 3; ++c) sum[c] += tap.weight * line[static_cast<size_t>(tap.index) * 3 + c];
                    }
                    for (int c = 0; c < 3; ++c) out[x * 3 + c] = sum[c];
                }
            }
            auto scaled = NewDib24(width, height);
            if (!scaled) return false;
            scaled->header.xPelsPerMeter = dib->header.xPelsPerMeter;
            scaled->header.yPelsPerMeter = dib->header.yPelsPerMeter;
            const size_t stride = DibStride(width, 24);
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* out = scaled->rows.data() + static_cast<size_t>(height - 1 - y) * stride;
                for (int32_t i = 0; i < width * 3; ++i) {
                    float sum = 0;
                    for (const Tap& tap : down[y]) sum += tap.weight * wide[static_cast<size_t>(tap.index) * width * 3 + i];
                    const float rounded = sum + 0.5f;
                    out[i] = static_cast<uint8_t>(rounded >= 255.0f ? 255 : rounded <= 0.0f ? 0 : rounded);
                }
            }
            *dib = std::move(*scaled);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Options are not used. The file takes the name only once it is complete; a file that
    // cannot be written leaves what was there before.
    bool WriteJpegFile(const std::string& path, PreviewHandle handle, int quality, [[maybe_unused]] int options) override
    {
        HeldDib* dib = Find(handle);
        if (!dib) return false;
        const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
        std::vector<uint8_t> line(static_cast<size_t>(dib->header.width) * 3);
        AtomicFile file(path);
        return file.Open() && WriteJpegTo(file.File(), *dib, q, line.data()) && file.Commit();
    }

    void ReleaseDib(PreviewHandle handle) override { held_.erase(handle); }

private:
    HeldDib* Find(PreviewHandle handle)
    {
        auto found = held_.find(handle);
        return found == held_.end() ? nullptr : found->second.get();
    }

    PreviewHandle Hold(std::unique_ptr<HeldDib> dib)
    {
        if (!dib) return 0;
        // Handles count up; 0 and handles still held are passed over.
        do {
            ++next_;
        } while (next_ == 0 || held_.count(next_) != 0);
        held_[next_] = std::move(dib);
        return next_;
    }

    std::unordered_map<PreviewHandle, std::unique_ptr<HeldDib>> held_;
    PreviewHandle next_ = 0;
};

ImageLibrary* g_library = nullptr;

}  // namespace

std::unique_ptr<ImageLibrary> CreateBuiltInImageLibrary()
{
    return std::make_unique<BuiltInImageLibrary>();
}

ImageLibrary& CurrentImageLibrary()
{
    static BuiltInImageLibrary builtIn;
    return g_library ? *g_library : builtIn;
}

ImageLibrary* SetCurrentImageLibrary(ImageLibrary* library)
{
    ImageLibrary* previous = g_library;
    g_library = library;
    return previous;
}
