/*
 * Builds PNG and zlib test data along two paths and works out the pixels that should come of it.
 * On the first path streams are composed by hand: BitPacker gathers deflate bits, the Huffman
 * helpers supply codes, ZlibWrap adds header and checksum, and the chunk helpers lay the result
 * out as a file. On the second, libpng writes a SampleImage to disk or reads a file back as one
 * value per sample, and ExpectedRgba turns such samples into RGBA. RecordingSink is the receiving
 * end for inflated bytes and can refuse one at a chosen index.
 */
#include "support/PngFixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "png/PngInflater.h"

namespace pngtest {

Bytes ZlibCompress(const Bytes& raw, int level, int strategy, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    // The buffer must take the whole stream at once, because deflate is called a single time with
    // Z_FINISH and any result but Z_STREAM_END throws.
    Bytes out(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates in 16 KiB pieces until zlib reports the end of the stream. On a damaged or cut-off
// stream `ok` stays false, yet the bytes decoded up to that point are still returned, so callers
// must look at `ok` and not at whether the result is empty.
Bytes ZlibInflate(const Bytes& stream, bool& ok)
{
    z_stream z{};
    ok = false;
    if (inflateInit(&z) != Z_OK) return {};
    Bytes out;
    uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int r = inflate(&z, Z_NO_FLUSH);
        // Appended before the result is examined, so the last, partly filled piece is kept both at
        // the end of the stream and on an error.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (r == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Input that runs out early ends here too: with nothing left to read zlib makes no
        // progress and returns Z_BUF_ERROR, which keeps the loop from spinning.
        if (r != Z_OK) break;
    }
    inflateEnd(&z);
    return out;
}

uint32_t Adler32(const Bytes& raw)
{
    // The inner call gives Adler-32's starting value, 1, which is therefore also the result for
    // empty data.
    return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size())));
}

// Fills each byte from its lowest bit up, opening a new zero byte whenever `used_` is 0. On an
// empty packer Bits(5, 3) writes 1, 0, 1 and leaves 0x05 with `used_` at 3; Code(6, 3) then writes
// 1, 1, 0 above them, giving 0x1D.
void BitPacker::Bits(uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << used_);
        used_ = (used_ + 1) & 7;
    }
}

void BitPacker::Code(uint32_t code, int length)
{
    // Sent one bit at a time from the top, since a single Bits call would put the code's lowest
    // bit first.
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1, 1);
}

void BitPacker::AlignToByte()
{
    // The unused high bits of the last byte are already 0, so forgetting the position is enough:
    // the next write opens a new byte. When already aligned this adds nothing.
    used_ = 0;
}

void BitPacker::Byte(uint8_t value)
{
    AlignToByte();
    bytes_.push_back(value);
}

Bytes BitPacker::Take()
{
    // Must go along with giving the bytes away: with a position left over, the next Bits call
    // would write into the last byte of an empty vector.
    used_ = 0;
    return std::move(bytes_);
}

// Writes the symbol's code alone; for length symbols (257 and up) the extra bits and the distance
// code are left to the caller. Symbol 65 becomes 0x30 + 65 = 0x71 in 8 bits, and 256, the end of a
// block, becomes seven zero bits.
void FixedLiteral(BitPacker& bits, int symbol)
{
    // 0-143: 8 bits from 00110000; 144-255: 9 bits from 110010000;
    // 256-279: 7 bits from 0000000; 280-287: 8 bits from 11000000.
    if (symbol < 144) {
        bits.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        bits.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        bits.Code(symbol - 256, 7);
    } else {
        bits.Code(0xC0 + symbol - 280, 8);
    }
}

// The checksum is taken from `raw` without inflating `deflate`, so the two must belong together
// for the stream to verify.
Bytes ZlibWrap(const Bytes& deflate, const Bytes& raw, int cinfo)
{
    const uint8_t cmf = static_cast<uint8_t>(cinfo << 4 | 8);
    // Counts up to the first value that makes the two header bytes a multiple of 31. For CMF 0x78,
    // 30720 leaves remainder 30, so FLG is 1. The result is at most 30, so the preset-dictionary
    // bit (32) and the level bits above it stay clear.
    uint8_t flg = 0;
    while ((cmf * 256 + flg) % 31 != 0) ++flg;
    Bytes out{cmf, flg};
    out.insert(out.end(), deflate.begin(), deflate.end());
    const uint32_t a = Adler32(raw);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(a >> shift));
    return out;
}

// Shorter codes come first, and codes of equal length follow symbol order. Lengths {2, 1, 3, 3}
// give first codes 0, 2 and 6 for lengths 1, 2 and 3, hence the codes 10, 0, 110 and 111 in
// binary. Lengths must lie within 0 to 15, the bounds of the count table.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths)
{
    int count[16] = {};
    for (int l : lengths) {
        // Unused symbols are left out of count[0]; counted there, they would shift the first code
        // of every length.
        if (l) ++count[l];
    }
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + static_cast<uint32_t>(count[bits - 1])) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    }
    return codes;
}

int32_t RecordingSink::PutByte(uint8_t value)
{
    // A refused byte is not stored, so the size stays at `refuseAt` and later bytes are refused as
    // well.
    if (refuseAt >= 0 && static_cast<int64_t>(bytes.size()) == refuseAt) return 0;
    bytes.push_back(value);
    // Taken once per accepted byte, so with watching on from the start nodesSeen[i] belongs to
    // bytes[i].
    if (watchNodes) nodesSeen.push_back(HuffmanLeakTracker());
    return 1;
}

Bytes PngSignature()
{
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

// The length field counts the data alone, while the CRC covers type and data, which is why it
// starts 4 bytes into the output. A chunk without data is 12 bytes long. `type` must have four
// characters, as it is copied unchecked.
Bytes Chunk(const std::string& type, const Bytes& data)
{
    Bytes out;
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, out.data() + 4, static_cast<uInt>(out.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
    return out;
}

Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, uint8_t interlace)
{
    Bytes d;
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(width >> shift));
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(height >> shift));
    d.push_back(bitDepth);
    d.push_back(colorType);
    // The two zeros are the compression and filter methods, for which PNG defines no other value.
    d.push_back(0);
    d.push_back(0);
    d.push_back(interlace);
    return d;
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

int SampleImage::Channels() const
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

namespace {

// libpng requires that an error handler never return, so this jumps back to the setjmp of the read
// or write in progress, which cleans up and returns false.
void Fail(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

void Quiet(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Packs the samples into PNG row layout first, then hands the finished rows to libpng. The image
// must hold width * height * channels samples, each within its bit depth.
bool WriteWithLibpng(const std::string& path, const SampleImage& image, int filters, int level)
{
    const int channels = image.Channels();
    // Rounded up to whole bytes: 5 grey pixels of 1 bit need (5 + 7) / 8 = 1 byte.
    const size_t rowBytes = (static_cast<size_t>(image.width) * channels * image.bitDepth + 7) / 8;
    std::vector<Bytes> rows(static_cast<size_t>(image.height), Bytes(rowBytes, 0));
    for (int y = 0; y < image.height; ++y) {
        Bytes& row = rows[static_cast<size_t>(y)];
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t s = (static_cast<size_t>(y) * image.width + x) * channels + c;
                const uint32_t v = image.samples[s];
                const size_t bit = (static_cast<size_t>(x) * channels + c) * image.bitDepth;
                if (image.bitDepth == 16) {
                    row[bit / 8] = static_cast<uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<uint8_t>(v);
                } else if (image.bitDepth == 8) {
                    row[bit / 8] = static_cast<uint8_t>(v);
                } else {
                    // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by
                    // 4 and pixel 1 by 0. The value is not masked, so one too large for the depth
                    // would spill into its neighbour.
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - image.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    std::vector<png_color> palette;
    // The bound drops an incomplete triplet at the end.
    for (size_t i = 0; i + 2 < image.palette.size(); i += 3) {
        palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    png_infop info = png_create_info_struct(png);
    // The vectors above are built before this point so that an error jumping back here skips no
    // destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Indices beyond the palette are written on purpose.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 image.bitDepth, image.colorType, image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (image.hasTrns) {
        const Bytes& t = image.trnsBytes;
        // Palette images store one alpha byte per entry. Otherwise the chunk is a single key
        // colour in big-endian 16-bit values, so `trnsBytes` must hold 2 bytes for grey and 6 for
        // the other case.
        if (image.colorType == 3) {
            png_set_tRNS(png, info, t.data(), static_cast<int>(t.size()), nullptr);
        } else {
            png_color_16 colour{};
            if (image.colorType == 0) {
                colour.gray = static_cast<png_uint_16>(t[0] << 8 | t[1]);
            } else {
                colour.red = static_cast<png_uint_16>(t[0] << 8 | t[1]);
                colour.green = static_cast<png_uint_16>(t[2] << 8 | t[3]);
                colour.blue = static_cast<png_uint_16>(t[4] << 8 | t[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    if (image.interlace) png_set_interlace_handling(png);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// Fills the image's header fields, palette and transparency before the pixels are decoded, so
// after a false result it may be partly overwritten.
bool ReadWithLibpng(const std::string& path, SampleImage& image)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    png_infop info = png_create_info_struct(png);
    // Declared ahead of setjmp, though filled later, so that a jump back on an error does not pass
    // over their construction.
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.bitDepth = depth;
    image.colorType = colour;
    image.interlace = interlace == PNG_INTERLACE_ADAM7 ? 1 : 0;
    image.palette.clear();
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
        for (int i = 0; i < entries; ++i) {
            image.palette.push_back(plte[i].red);
            image.palette.push_back(plte[i].green);
            image.palette.push_back(plte[i].blue);
        }
    }
    image.hasTrns = false;
    image.trnsBytes.clear();
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &count, &key) & PNG_INFO_tRNS) {
        image.hasTrns = true;
        if (colour == 3) {
            image.trnsBytes.assign(alpha, alpha + count);
        } else if (colour == 0) {
            // Split back into big-endian bytes, the form WriteWithLibpng expects, so an image that
            // was read can be written again.
            image.trnsBytes = {static_cast<uint8_t>(key->gray >> 8), static_cast<uint8_t>(key->gray)};
        } else if (colour == 2) {
            image.trnsBytes = {static_cast<uint8_t>(key->red >> 8),   static_cast<uint8_t>(key->red),
                               static_cast<uint8_t>(key->green >> 8), static_cast<uint8_t>(key->green),
                               static_cast<uint8_t>(key->blue >> 8),  static_cast<uint8_t>(key->blue)};
        }
    }
    // One byte per sample below 8 bits, values unscaled; 16-bit samples as stored.
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked only after the update, because unpacking changes the row size: 10 one-bit pixels take
    // 2 bytes in the file but 10 here.
    const size_t rowBytes = png_get_rowbytes(png, info);
    rows.assign(h, Bytes(rowBytes));
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    const int channels = image.Channels();
    image.samples.assign(static_cast<size_t>(w) * h * channels, 0);
    for (size_t y = 0; y < h; ++y) {
        for (size_t i = 0; i < static_cast<size_t>(w) * channels; ++i) {
            const uint8_t* r = rows[y].data();
            image.samples[y * w * channels + i] = depth == 16 ? static_cast<uint16_t>(r[2 * i] << 8 | r[2 * i + 1]) : r[i];
        }
    }
    return true;
}

// Narrower than what PNG itself allows: 4-bit grey, for instance, is a legal file but gives false.
bool Accepted(int colorType, int bitDepth)
{
    switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 8;
    case 2: return bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 4 || bitDepth == 8;
    case 4:
    case 6: return bitDepth == 8;
    default: return false;
    }
}

Bytes ExpectedRgba(const SampleImage& image)
{
    // No 16-bit sample can equal this value, so a key that is not set matches nothing.
    int32_t keys[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    if (image.hasTrns) {
        const Bytes& t = image.trnsBytes;
        if (image.colorType == 0 && t.size() >= 2) {
            keys[0] = t[0] << 8 | t[1];
        } else if (image.colorType == 2 && t.size() >= 6) {
            keys[0] = t[0] << 8 | t[1];
            keys[1] = t[2] << 8 | t[3];
            keys[2] = t[4] << 8 | t[5];
        } else if (image.colorType == 3) {
            // The first three tRNS bytes are used as palette indices to hide, not as alpha values:
            // {5, 0, 9} makes pixels with index 5, 0 or 9 transparent.
            for (size_t i = 0; i < t.size() && i < 3; ++i) keys[i] = t[i];
        }
    }
    auto keyed = [&](int32_t v) { return v == keys[0] || v == keys[1] || v == keys[2]; };
    const int channels = image.Channels();
    const size_t n = static_cast<size_t>(image.width) * image.height;
    Bytes out(n * 4, 0);
    for (size_t p = 0; p < n; ++p) {
        const uint16_t* s = image.samples.data() + p * channels;
        uint8_t* o = out.data() + p * 4;
        switch (image.colorType) {
        case 0:
            // One-bit grey comes out opaque even when a key is present.
            if (image.bitDepth == 1) {
                o[0] = o[1] = o[2] = s[0] ? 255 : 0;
                o[3] = 255;
            } else {
                o[0] = o[1] = o[2] = static_cast<uint8_t>(s[0]);
                o[3] = keyed(s[0]) ? 0 : 255;
            }
            break;
        case 2:
            if (image.bitDepth == 16) {
                o[0] = static_cast<uint8_t>(s[0] >> 8);
                o[1] = static_cast<uint8_t>(s[1] >> 8);
                o[2] = static_cast<uint8_t>(s[2] >> 8);
            } else {
                o[0] = static_cast<uint8_t>(s[0]);
                o[1] = static_cast<uint8_t>(s[1]);
                o[2] = static_cast<uint8_t>(s[2]);
            }
            // The key is compared with the full samples, not the reduced bytes: at 16 bits, 0x1234
            // and a key of 0x1235 both reduce to 0x12, yet the pixel stays opaque. All three
            // channels must match.
            o[3] = s[0] == keys[0] && s[1] == keys[1] && s[2] == keys[2] ? 0 : 255;
            break;
        case 3:
            // An index past the palette leaves the pixel as the zero fill made it, alpha included.
            if (s[0] < image.palette.size() / 3) {
                o[0] = image.palette[s[0] * 3u];
                o[1] = image.palette[s[0] * 3u + 1];
                o[2] = image.palette[s[0] * 3u + 2];
                o[3] = keyed(s[0]) ? 0 : 255;
            }
            break;
        case 4:
            o[0] = o[1] = o[2] = static_cast<uint8_t>(s[0]);
            o[3] = static_cast<uint8_t>(s[1]);
            break;
        case 6:
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>(s[c]);
            break;
        default: break;
        }
    }
    return out;
}

}  // namespace pngtest
