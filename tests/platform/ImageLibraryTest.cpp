// The built-in image library against pictures made by libjpeg and libpng directly and
// .bmp files built byte by byte.
#include "platform/ImageLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <malloc.h>

#include <jpeglib.h>
#include <png.h>

#include "support/JpegDecode.h"
#include "support/TestSupport.h"

using testsupport::Bytes;

namespace {

// Channels in red, green, blue order. DIB rows hold blue, green, red, so DibPixel and Create24
// swap them on the way.
struct Rgb {
    uint8_t r, g, b;
};

// A picture in the test's own terms: top row first, width * height pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // Coordinates are not checked. The row is widened to size_t before the multiplication; in a
    // picture 32 wide, (24, 8) is entry 8 * 32 + 24 = 280.
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// 32 x 32 in four flat 16 x 16 quadrants: red, green (top), blue, white (bottom).
Picture Quadrants()
{
    Picture p;
    p.width = p.height = 32;
    // Pixels are appended row by row, the order At relies on. Edges at multiples of 16 fall on
    // JPEG block borders, so no block mixes two colours and the decoded areas stay flat.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            Rgb c = y < 16 ? (x < 16 ? Rgb{255, 0, 0} : Rgb{0, 255, 0}) : (x < 16 ? Rgb{0, 0, 255} : Rgb{255, 255, 255});
            p.pixels.push_back(c);
        }
    }
    return p;
}

// ---- an independent JPEG encoder: libjpeg used directly ----

struct TestJpegErrors {
    // Has to stay the first member: libjpeg hands back a pointer to this part, and the exit
    // handler casts it to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump goes back to the setjmp in EncodeJpegRaw and runs no destructors, so that function keeps
// only plain C data.
[[noreturn]] void TestJpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TestJpegErrors*>(cinfo->err)->jump, 1);
}

// Whole is one complete stream. TablesApart puts the quantisation and Huffman tables in a stream
// of their own, with an image stream that cannot be decoded without them.
enum class JpegLayout { Whole, TablesApart };

// Encodes into `out` (a malloc'd block). Returns false on a libjpeg error.
bool EncodeJpegRaw(const uint8_t* samples, int width, int height, int components, J_COLOR_SPACE space, JpegLayout layout,
                   unsigned char** tables, unsigned long* tablesSize, unsigned char** image, unsigned long* imageSize)
{
    jpeg_compress_struct cinfo;
    TestJpegErrors errors;
    // Set before the compressor is created, since creating it can already raise an error.
    // jpeg_std_error fills in all handlers, so our own exit handler is installed after it.
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = TestJpegErrorExit;
    // setjmp gives 0 when it is called directly and 1 when the error handler jumps back here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on the input colour space and so come after it. They would also reset
    // the quality, which is therefore set last.
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps the losses within the tolerance of Near; TRUE holds the table entries to
    // the range a baseline file allows.
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (layout == JpegLayout::TablesApart) {
        // An abbreviated table stream (SOI, DQT, DHT, EOI), then an image without tables.
        jpeg_mem_dest(&cinfo, tables, tablesSize);
        // Writing the tables also marks them as sent, which the start call below relies on.
        jpeg_write_tables(&cinfo);
        jpeg_mem_dest(&cinfo, image, imageSize);
        // FALSE leaves out tables already marked as sent. TRUE would write them again, and the
        // image would no longer depend on the separate stream.
        jpeg_start_compress(&cinfo, FALSE);
    } else {
        jpeg_mem_dest(&cinfo, image, imageSize);
        jpeg_start_compress(&cinfo, TRUE);
    }
    const size_t rowBytes = static_cast<size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but a compressor only reads the samples. next_scanline
        // is advanced by the write call, which also ends the loop.
        JSAMPROW row = const_cast<uint8_t*>(samples + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Takes over the block: the bytes are copied and the block is released with free, because
// jpeg_mem_dest allocates with malloc.
Bytes Take(unsigned char* block, unsigned long size)
{
    Bytes bytes(block, block + size);
    std::free(block);
    return bytes;
}

// Returns the tables stream (empty for a whole stream) and the image stream.
std::pair<Bytes, Bytes> EncodeJpeg(const std::vector<uint8_t>& samples, int width, int height, int components,
                                   J_COLOR_SPACE space, JpegLayout layout = JpegLayout::Whole)
{
    // Null pointers make jpeg_mem_dest allocate the blocks itself. For a whole stream `tables`
    // stays null and becomes an empty result.
    unsigned char* tables = nullptr;
    unsigned char* image = nullptr;
    unsigned long tablesSize = 0, imageSize = 0;
    const bool ok = EncodeJpegRaw(samples.data(), width, height, components, space, layout, &tables, &tablesSize, &image,
                                  &imageSize);
    // Not fatal, as this function returns a value; after a libjpeg error the caller gets whatever
    // was allocated.
    EXPECT_TRUE(ok);
    Bytes t = tables ? Take(tables, tablesSize) : Bytes{};
    Bytes i = image ? Take(image, imageSize) : Bytes{};
    return {t, i};
}

std::vector<uint8_t> RgbSamples(const Picture& p)
{
    std::vector<uint8_t> s;
    for (const Rgb& c : p.pixels) s.insert(s.end(), {c.r, c.g, c.b});
    return s;
}

Bytes EncodeRgbJpeg(const Picture& p)
{
    return EncodeJpeg(RgbSamples(p), p.width, p.height, 3, JCS_RGB).second;
}

// ---- an independent PNG encoder: libpng's simplified writer ----

Bytes EncodePngRgba(int width, int height, const std::vector<uint8_t>& rgba)
{
    png_image image;
    // libpng needs the struct zeroed, above all its opaque pointer, before the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, the call only works out the size. The row stride of 0 means rows
    // packed without gaps.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
    // The second call sets the size to the bytes actually written, so the vector is fitted to it.
    bytes.resize(size);
    return bytes;
}

// ---- looking at held pictures ----

// The pixel at (x, y), y counted from the top, of a held 24-bit DIB.
Rgb DibPixel(ImageLibrary& library, PreviewHandle handle, int x, int y)
{
    // The handle has to be live: an unknown one gives a null header, which the next line would
    // read through.
    DibAccess dib = library.DescribeDib(handle);
    const int32_t height = dib.header->height;
    // Rows are stored bottom first, so row y from the top is row height - 1 - y in memory. For (8,
    // 8) in a 32 x 32 picture with a stride of 96, that is row 23 and byte 23 * 96 + 3 * 8 = 2232.
    const uint8_t* p = dib.rows + static_cast<size_t>(height - 1 - y) * DibStride(dib.header->width, 24) + 3 * x;
    return Rgb{p[2], p[1], p[0]};
}

::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 4)
{
    // Each channel is compared by itself. The default tolerance of 4 allows for JPEG rounding;
    // tests without JPEG in between pass 0 to ask for exact values.
    auto off = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
    if (off(actual.r, expected.r) <= tolerance && off(actual.g, expected.g) <= tolerance &&
        off(actual.b, expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // The channels are widened to int because a stream would print a uint8_t as a character.
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                         << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                                         << int(expected.b) << ")";
}

// The fatal checks leave only this helper, so the calling test goes on after a failure here.
void ExpectQuadrants(ImageLibrary& library, PreviewHandle handle)
{
    ASSERT_NE(handle, 0u);
    BitmapInfoHeader header;
    ASSERT_TRUE(library.ReadDibHeader(handle, header));
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, 32);
    EXPECT_EQ(header.height, 32);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.compression, 0u);
    // The four points are the centres of the quadrants, 8 pixels from the nearest colour edge.
    // Finding red at the top and blue at the bottom also proves that the rows are not upside down.
    EXPECT_TRUE(Near(DibPixel(library, handle, 8, 8), {255, 0, 0}));
    EXPECT_TRUE(Near(DibPixel(library, handle, 24, 8), {0, 255, 0}));
    EXPECT_TRUE(Near(DibPixel(library, handle, 8, 24), {0, 0, 255}));
    EXPECT_TRUE(Near(DibPixel(library, handle, 24, 24), {255, 255, 255}));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An end-of-image marker followed by a start-of-image marker, which a strict decoder would take
// for the end of the data.
const Bytes kEoiSoi = {0xFF, 0xD9, 0xFF, 0xD8};

// A BITMAPINFO with a 40-byte header and `colours` RGBQUAD entries.
Bytes BitmapInfo(int32_t width, int32_t height, uint16_t bits, const std::vector<RgbQuad>& colours = {})
{
    // Only the fields that vary are set; the others, such as the header size, keep the defaults of
    // the type.
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = bits;
    Bytes info(sizeof header);
    std::memcpy(info.data(), &header, sizeof header);
    // Written byte by byte in the order blue, green, red, reserved, as the table lies in memory.
    for (const RgbQuad& c : colours) info.insert(info.end(), {c.blue, c.green, c.red, c.reserved});
    if (colours.empty()) info.insert(info.end(), 4, 0);  // the single zero entry of a BITMAPINFO
    return info;
}

// Appends the low n bytes of v, lowest first: 54 in 4 bytes gives 36 00 00 00.
void PutLE(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A .bmp file: BITMAPFILEHEADER (14 bytes), BITMAPINFOHEADER (40 bytes), then `rows`.
Bytes BmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& rows)
{
    Bytes f = {'B', 'M'};
    // The total size: 14 + 40 header bytes plus the rows, so 24 bytes of rows give 78.
    PutLE(f, static_cast<uint32_t>(54 + rows.size()), 4);
    PutLE(f, 0, 4);
    // The rows are said to start right behind the headers. A file with a colour table or masks
    // needs BmpWithTable, which changes this offset.
    PutLE(f, 54, 4);
    PutLE(f, 40, 4);
    PutLE(f, static_cast<uint32_t>(width), 4);
    // A negative height marks top-down rows. The cast keeps its bit pattern, so -2 is written as
    // FE FF FF FF.
    PutLE(f, static_cast<uint32_t>(height), 4);
    PutLE(f, 1, 2);
    PutLE(f, bits, 2);
    PutLE(f, compression, 4);
    f.insert(f.end(), 20, 0);  // image size, resolutions, colours used and important
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

class ImageLibraryTest : public ::testing::Test {
protected:
    // Declared before the reference that is bound to it. Each test gets a new fixture and so a
    // library without DIBs from earlier tests.
    std::unique_ptr<ImageLibrary> owned = CreateBuiltInImageLibrary();
    ImageLibrary& library = *owned;
    testsupport::TempDir dir;
};

// ---- DecodeJpeg ----

TEST_F(ImageLibraryTest, DecodesJpegLaidOutAsSwfStoresIt)
{
    const Picture picture = Quadrants();
    const Bytes whole = EncodeRgbJpeg(picture);
    const auto [tables, image] = EncodeJpeg(RgbSamples(picture), 32, 32, 3, JCS_RGB, JpegLayout::TablesApart);
    // The table stream has to end with D9 of its end marker, since the joined cases below depend
    // on that marker being in the middle of the data.
    ASSERT_EQ(tables.size() >= 4 && tables[tables.size() - 1] == 0xD9, true);

    // Joining the two streams puts FF D9 FF D8 at the seam, where the decoder has to read on and
    // keep the tables. The last case has the same four bytes both in front and at the seam.
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"plain stream", whole},
        {"FF D9 FF D8 in front", Concat({kEoiSoi, whole})},
        {"tables apart, joined", Concat({tables, image})},
        {"tables apart, joined, FF D9 FF D8 in front", Concat({kEoiSoi, tables, image})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewHandle handle = library.DecodeJpeg(c.data.data(), static_cast<uint32_t>(c.data.size()));
        ExpectQuadrants(library, handle);
        library.ReleaseDib(handle);
    }
}

// The joined stream is handed out in place exactly when it is a tail of the data: the offsets
// are worked out by hand, and for each the tail equals what the join copies.
TEST(JoinedJpegStart, FindsTheJoinedStreamInsideTheDataWhenNothingIsDropped)
{
    // A marker segment of 2 bytes of length and 1 byte of content, a scan header, scan data.
    const Bytes app = {0xFF, 0xE0, 0x00, 0x03, 0x41};
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x02};
    const Bytes scan = {0x12, 0x34, 0xFF, 0xD9};
    const Bytes soi = {0xFF, 0xD8};
    const Bytes eoi = {0xFF, 0xD9};
    const struct {
        const char* name;
        Bytes data;
        size_t start;
    } cases[] = {
        {"plain stream", Concat({soi, app, sos, scan}), 0},
        {"behind a stray end/start pair", Concat({eoi, soi, app, sos, scan}), 2},
        {"two start markers", Concat({soi, soi, app, sos, scan}), 2},
        {"end/start pair between segments", Concat({soi, app, eoi, soi, sos, scan}), kNotATail},
        {"no start marker", Concat({app, sos, scan}), kNotATail},
        {"fill byte inside", Concat({soi, app, {0xFF}, sos, scan}), kNotATail},
        {"segment running past the end", Concat({soi, {0xFF, 0xE0, 0x00, 0x09, 0x41}}), 0},
        {"end markers only", Concat({soi, eoi}), kNotATail},
        {"empty", {}, kNotATail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t start = JoinedJpegStart(c.data.data(), c.data.size());
        EXPECT_EQ(start, c.start);
        if (start != kNotATail) {
            EXPECT_EQ(Bytes(c.data.begin() + static_cast<std::ptrdiff_t>(start), c.data.end()),
                      JoinJpegSegments(c.data.data(), c.data.size()));
        }
    }
    // Every cut of a real JPEG file with a stray pair in front: in place or not, the bytes
    // handed out are the join's.
    const Bytes whole = Concat({eoi, soi, EncodeRgbJpeg(Quadrants())});
    for (size_t cut = 0; cut <= whole.size(); cut += (cut < 700 ? 1 : 97)) {
        const size_t start = JoinedJpegStart(whole.data(), cut);
        if (start == kNotATail) continue;
        ASSERT_EQ(Bytes(whole.begin() + static_cast<std::ptrdiff_t>(start), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                  JoinJpegSegments(whole.data(), cut))
            << "cut " << cut;
    }
}

TEST_F(ImageLibraryTest, DecodesGrayscaleAndCmykToBgr)
{
    // Gray: left half 40, right half 200.
    std::vector<uint8_t> gray;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) gray.push_back(x < 8 ? 40 : 200);
    const Bytes grayJpeg = EncodeJpeg(gray, 16, 16, 1, JCS_GRAYSCALE).second;
    PreviewHandle handle = library.DecodeJpeg(grayJpeg.data(), static_cast<uint32_t>(grayJpeg.size()));
    ASSERT_NE(handle, 0u);
    // A one-channel JPEG is still held as 24-bit, with the gray value repeated in blue, green and
    // red.
    EXPECT_TRUE(Near(DibPixel(library, handle, 2, 2), {40, 40, 40}));
    EXPECT_TRUE(Near(DibPixel(library, handle, 13, 13), {200, 200, 200}));
    library.ReleaseDib(handle);

    // CMYK as libjpeg writes it (with the Adobe marker, so in Adobe's inverted form where 255
    // is no ink): the top half has full magenta and yellow ink (red), the bottom half nothing
    // but full black.
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // In this form each output channel is ink times black divided by 255. The top gives
            // red 255 * 255 / 255 = 255 and green 0; the bottom has black 0, which makes all three
            // channels 0.
            if (y < 8) cmyk.insert(cmyk.end(), {255, 0, 0, 255});
            else cmyk.insert(cmyk.end(), {255, 255, 255, 0});
        }
    const Bytes cmykJpeg = EncodeJpeg(cmyk, 16, 16, 4, JCS_CMYK).second;
    handle = library.DecodeJpeg(cmykJpeg.data(), static_cast<uint32_t>(cmykJpeg.size()));
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(Near(DibPixel(library, handle, 4, 2), {255, 0, 0}));
    EXPECT_TRUE(Near(DibPixel(library, handle, 4, 13), {0, 0, 0}));
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, DecodeOfDataThatIsNoPictureGivesZero)
{
    const Bytes whole = EncodeRgbJpeg(Quadrants());
    // The SOF0 segment: its image height and width fields, to be made absurd.
    size_t sof = 0;
    while (sof + 1 < whole.size() && !(whole[sof] == 0xFF && whole[sof + 1] == 0xC0)) ++sof;
    // From the marker at sof, two bytes hold the length, one the precision, then come the height
    // at sof + 5 and the width at sof + 7. If no marker was found, sof has reached the last byte
    // and this check fails.
    ASSERT_LT(sof + 9, whole.size());
    Bytes huge = whole;
    huge[sof + 5] = huge[sof + 7] = 0xFF;  // 65xxx x 65xxx
    huge[sof + 6] = huge[sof + 8] = 0xF0;

    // The frame of 65520 x 65520 would need 12,878,611,200 bytes at 24 bits, more than 32 bits can
    // count, so it has to be refused by its size. The cut case ends after the first of the two
    // height bytes.
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'j', 'p', 'e', 'g'}},
        {"segment length 0", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00}},
        {"only SOI and EOI", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"cut inside the frame header", Bytes(whole.begin(), whole.begin() + static_cast<long>(sof + 6))},
        {"frame of 65520 x 65520", huge},
        {"only the tables", EncodeJpeg(RgbSamples(Quadrants()), 32, 32, 3, JCS_RGB, JpegLayout::TablesApart).first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library.DecodeJpeg(c.data.data(), static_cast<uint32_t>(c.data.size())), 0u);
    }
    // A null pointer is refused even when the length given is not 0.
    EXPECT_EQ(library.DecodeJpeg(nullptr, 100), 0u);
}

TEST_F(ImageLibraryTest, DecodeSurvivesDamagedStreams)
{
    // Every byte position overwritten in turn, and every length cut: no crash, no exit, and
    // whatever comes back is a well-formed picture or 0.
    const Bytes whole = EncodeRgbJpeg(Quadrants());
    // A fatal check in the lambda ends only the current call. Handles are released at once, so the
    // many rounds do not pile up pictures.
    auto check = [&](const Bytes& data) {
        const PreviewHandle handle = library.DecodeJpeg(data.data(), static_cast<uint32_t>(data.size()));
        if (handle == 0) return;
        BitmapInfoHeader header;
        ASSERT_TRUE(library.ReadDibHeader(handle, header));
        EXPECT_GT(header.width, 0);
        EXPECT_GT(header.height, 0);
        library.ReleaseDib(handle);
    };
    for (size_t i = 0; i < whole.size(); ++i) {
        Bytes damaged = whole;
        // An XOR with a value other than 0 changes the byte for certain, so no round repeats the
        // intact stream.
        damaged[i] = static_cast<uint8_t>(damaged[i] ^ 0xA5);
        check(damaged);
        // The cut lengths run from 0, the empty stream, to one byte less than the whole.
        check(Bytes(whole.begin(), whole.begin() + static_cast<long>(i)));
    }
}

// ---- CreateDib, DescribeDib, ReadDibHeader, ReleaseDib ----

TEST_F(ImageLibraryTest, CreateDibKeepsItsOwnCopy)
{
    // 24-bit, width 3: a stride of 12 bytes (9 of pixels, 3 of padding).
    Bytes info = BitmapInfo(3, 2, 24);
    Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    const PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    ASSERT_NE(handle, 0u);
    // Saved before the buffers are overwritten. Filling both with 0xEE then shows that the library
    // holds its own copy of the header and the rows.
    const Bytes expected = rows;
    std::fill(rows.begin(), rows.end(), 0xEE);
    std::fill(info.begin(), info.end(), 0xEE);

    DibAccess dib = library.DescribeDib(handle);
    ASSERT_NE(dib.header, nullptr);
    EXPECT_EQ(dib.header->width, 3);
    EXPECT_EQ(dib.header->height, 2);
    EXPECT_EQ(dib.header->bitCount, 24);
    // A 24-bit DIB has no colour table, and callers see that as a null pointer.
    EXPECT_EQ(dib.colours, nullptr);
    EXPECT_EQ(Bytes(dib.rows, dib.rows + 24), expected);

    // Rows changed in place are what the library then holds.
    dib.rows[0] = 0xFF;
    // A second DescribeDib has to show the change, so the pointers lead to the held rows and not
    // to a copy made for the call.
    EXPECT_EQ(library.DescribeDib(handle).rows[0], 0xFF);
    library.ReleaseDib(handle);
    // After the release the handle is unknown and gives a null header.
    EXPECT_EQ(library.DescribeDib(handle).header, nullptr);
}

TEST_F(ImageLibraryTest, CreateDibTakesTheColourTableOfEightBits)
{
    std::vector<RgbQuad> colours(256, RgbQuad{0xFF, 0xFF, 0xFF, 0xFF});
    // The three values differ so that swapped channels would be noticed; the order is blue, green,
    // red, reserved.
    colours[1] = RgbQuad{0x10, 0x20, 0x30, 0xFF};
    const Bytes info = BitmapInfo(3, 1, 8, colours);
    const Bytes rows = {1, 0, 1, 9};  // width 3, stride 4
    const PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    ASSERT_NE(handle, 0u);
    DibAccess dib = library.DescribeDib(handle);
    ASSERT_NE(dib.colours, nullptr);
    EXPECT_EQ(dib.colours[1].blue, 0x10);
    EXPECT_EQ(dib.colours[1].green, 0x20);
    EXPECT_EQ(dib.colours[1].red, 0x30);
    EXPECT_EQ(dib.colours[255].red, 0xFF);
    // The comparison takes in the fourth byte, so padding is kept as it was given.
    EXPECT_EQ(Bytes(dib.rows, dib.rows + 4), rows);
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, CreateDibHoldsTopDownRowsBottomUp)
{
    // The negative height says that the first row given is the top one.
    const Bytes info = BitmapInfo(1, -3, 24);
    const Bytes rows = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};  // top row first
    const PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    ASSERT_NE(handle, 0u);
    DibAccess dib = library.DescribeDib(handle);
    // The held header gets a positive height to match the reversed rows, so code that reads a DIB
    // has only one row order to handle.
    EXPECT_EQ(dib.header->height, 3);
    EXPECT_EQ(Bytes(dib.rows, dib.rows + 12), (Bytes{3, 3, 3, 0, 2, 2, 2, 0, 1, 1, 1, 0}));
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, FifteenBitPixelsAreFiveFiveFive)
{
    // 0x7C00 (pure red) stored low byte first, then 0x03E0 (green) and 0x001F (blue).
    const Bytes info = BitmapInfo(3, 1, 16);
    // 0x7C00 sets the five bits 10 to 14, so red is 31 of 31 and must become exactly 255, not 248.
    // Six bytes of pixels are padded to a stride of 8.
    const Bytes rows = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0};
    const PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    ASSERT_NE(handle, 0u);
    // DibPixel reads 24-bit rows only, so the DIB is converted before it is looked at.
    ASSERT_TRUE(library.ScaleDib(handle, 3, 1));  // same size: the pixels as 24-bit
    EXPECT_TRUE(Near(DibPixel(library, handle, 0, 0), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(DibPixel(library, handle, 1, 0), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(DibPixel(library, handle, 2, 0), {0, 0, 255}, 0));
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, CreateDibRefusesWhatItCannotHold)
{
    // Far too short for the largest case, which would need about 30,000,000,000 bytes, so the size
    // has to be refused before any row is read.
    const Bytes rows(64, 0);
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        uint32_t compression;
    };
    const Case cases[] = {
        {"width 0", 0, 2, 24, 0},           {"height 0", 2, 0, 24, 0},
        {"negative width", -2, 2, 24, 0},   {"bit count 7", 2, 2, 7, 0},
        {"run-length coded", 2, 2, 8, 1},   {"100000 x 100000", 100000, 100000, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full table of 256 colours is given, so the run-length case is refused for its
        // compression and not for a missing table.
        Bytes info = BitmapInfo(c.width, c.height, c.bits, std::vector<RgbQuad>(256));
        // The compression field is at byte 16, after the size, width and height of 4 bytes each
        // and two fields of 2 bytes.
        std::memcpy(info.data() + 16, &c.compression, 4);
        EXPECT_EQ(library.CreateDib(info.data(), rows.data()), 0u);
    }
    for (uint32_t headerSize : {0u, 12u, 0xEEEEEEEEu}) {
        Bytes info = BitmapInfo(2, 2, 8, std::vector<RgbQuad>(256));
        // The size is the first field. The rest describes a valid 2 x 2 DIB with 8 bits, so only
        // the header size can be the cause of the refusal.
        std::memcpy(info.data(), &headerSize, 4);
        EXPECT_EQ(library.CreateDib(info.data(), rows.data()), 0u) << "header size " << headerSize;
    }
}

TEST_F(ImageLibraryTest, HandlesAreDistinctAndUnknownOnesAreRefused)
{
    const Bytes info = BitmapInfo(1, 1, 24);
    const Bytes rows(4, 0);
    std::vector<PreviewHandle> handles, live;
    for (int i = 0; i < 50; ++i) handles.push_back(library.CreateDib(info.data(), rows.data()));
    for (size_t i = 0; i < handles.size(); ++i) {
        // Releasing every second handle leaves gaps, and the 50 new DIBs that follow must not get
        // a handle still in use: 25 + 50 = 75 distinct values.
        if (i % 2 == 0) library.ReleaseDib(handles[i]);
        else live.push_back(handles[i]);
    }
    for (int i = 0; i < 50; ++i) live.push_back(library.CreateDib(info.data(), rows.data()));
    // adjacent_find sees only neighbours, so the handles are sorted to bring duplicates together.
    std::sort(live.begin(), live.end());
    EXPECT_EQ(std::adjacent_find(live.begin(), live.end()), live.end());
    EXPECT_EQ(std::count(live.begin(), live.end(), 0u), 0);

    BitmapInfoHeader header;
    // A marker value: a refused read has to leave the caller's header as it was.
    header.width = 77;
    EXPECT_FALSE(library.ReadDibHeader(0, header));
    // Fifty DIBs were created after this release, so the check also shows that none of them was
    // given the old number.
    EXPECT_FALSE(library.ReadDibHeader(handles[0], header));  // released
    EXPECT_EQ(header.width, 77);
    EXPECT_EQ(library.DescribeDib(12345678).rows, nullptr);
    EXPECT_FALSE(library.ScaleDib(0, 10, 10));
    EXPECT_FALSE(library.WriteJpegFile(dir.File("none.jpg"), 0, 100, 0));
    // Releasing 0 or a handle already released has no effect, so callers need not check first.
    library.ReleaseDib(0);
    library.ReleaseDib(handles[0]);
}

// ---- loading files ----

TEST_F(ImageLibraryTest, LoadsTwentyFourBitBmpBothWays)
{
    // 3 x 2 pixels, stride 12: bottom row blue, green, red; top row white, black, grey.
    const Bytes bottom = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    const Bytes top = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0};
    // Both files describe the same picture and differ only in the sign of the height and the order
    // of the rows, so both must be held the same way.
    const struct {
        const char* name;
        int32_t height;
        Bytes rows;
    } cases[] = {
        {"bottom-up", 2, Concat({bottom, top})},
        {"top-down", -2, Concat({top, bottom})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("picture.bmp");
        testsupport::WriteFileBytes(path, BmpFile(3, c.height, 24, 0, c.rows));
        // Both loads finish before the loop body starts, so two DIBs of the same file are held at
        // once for the first round.
        for (const PreviewHandle handle : {library.LoadImageFile(path), library.LoadPictureForDisplay(path)}) {
            ASSERT_NE(handle, 0u);
            DibAccess dib = library.DescribeDib(handle);
            EXPECT_EQ(dib.header->width, 3);
            EXPECT_EQ(dib.header->height, 2);
            EXPECT_EQ(dib.header->bitCount, 24);
            // Only the 9 pixel bytes of each row are compared. The next row starts at the stride
            // of 12, and the padding between is left open.
            EXPECT_EQ(Bytes(dib.rows, dib.rows + 9), Bytes(bottom.begin(), bottom.begin() + 9));
            EXPECT_EQ(Bytes(dib.rows + 12, dib.rows + 21), Bytes(top.begin(), top.begin() + 9));
            library.ReleaseDib(handle);
        }
    }
}

// A .bmp whose pixel rows start `table` bytes after its 40-byte information header.
Bytes BmpWithTable(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& table,
                   const Bytes& rows)
{
    Bytes f = BmpFile(width, height, bits, compression, Concat({table, rows}));
    // The offset to the rows grows by the table: with 16 bytes it is 70 instead of 54.
    const uint32_t offBits = 54 + static_cast<uint32_t>(table.size());
    // Overwrites the offset field at bytes 10 to 13, lowest byte first, because BmpFile has
    // written 54 there.
    for (int i = 0; i < 4; ++i) f[10 + i] = static_cast<uint8_t>(offBits >> (8 * i));
    return f;
}

TEST_F(ImageLibraryTest, LoadsColourMappedAndThirtyTwoBitBmp)
{
    // Colour table entries are blue, green, red, reserved: 0 red, 1 green, 2 blue, 3 white.
    const Bytes palette = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    Bytes palette8 = palette;
    // A full table of 256 entries of 4 bytes. The entries from 4 on are filled with 0x11, a colour
    // the first four do not have.
    palette8.resize(1024, 0x11);
    // 4 x 2 at 8 bits, bottom row first: 0 1 2 3, then 3 2 1 0.
    const Bytes rows8 = {0, 1, 2, 3, 3, 2, 1, 0};
    // 4 x 1 at 4 bits, 2 bytes padded to 4: 1 2 3 0; the file's table has 4 entries (clrUsed 4).
    Bytes bmp4 = BmpWithTable(4, 1, 4, 0, palette, {0x12, 0x30, 0, 0});
    // The count of colours used is at byte 14 + 32 = 46. Without it the reader would expect all 16
    // entries and run into the pixel rows.
    bmp4[46] = 4;
    // 2 x 1 at 32 bits: blue, green, red, alpha.
    const Bytes alphaRow = {10, 20, 30, 128, 40, 50, 60, 0};
    // Fourth bytes that are all zero are taken as unused, not as full transparency, and become
    // 255. The row above has one of 128, so there both are kept as they are, the 0 included.
    const Bytes zeroAlphaRow = {10, 20, 30, 0, 40, 50, 60, 0};
    // Bit fields after the 40-byte header: red in the low byte, green next, blue next, no alpha.
    const Bytes masks = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};
    // Red comes first here and blue third, so 30 20 10 is held as 10 20 30. The masks name no
    // alpha, so 0x99 is dropped and 255 takes its place.
    const Bytes fieldRow = {30, 20, 10, 0x99, 60, 50, 40, 0x99};
    const struct {
        const char* name;
        Bytes file;
        uint16_t bits;
        int32_t width;
        Bytes rows;  // the held rows, bottom first
        std::vector<RgbQuad> colours;  // the first entries of the held table
    } cases[] = {
        {"8 bits", BmpWithTable(4, 2, 8, 0, palette8, rows8), 8, 4, rows8,
         {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0x11, 0x11, 0x11, 0}}},
        {"4 bits, 4 colours used", bmp4, 4, 4, {0x12, 0x30, 0, 0},
         {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}}},
        {"32 bits with alpha", BmpFile(2, 1, 32, 0, alphaRow), 32, 2, alphaRow, {}},
        {"32 bits, fourth bytes all zero: opaque", BmpFile(2, 1, 32, 0, zeroAlphaRow), 32, 2,
         {10, 20, 30, 255, 40, 50, 60, 255}, {}},
        {"32 bits with bit fields", BmpWithTable(2, 1, 32, 3, masks, fieldRow), 32, 2,
         {10, 20, 30, 255, 40, 50, 60, 255}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("picture.bmp");
        testsupport::WriteFileBytes(path, c.file);
        const PreviewHandle handle = library.LoadImageFile(path);
        ASSERT_NE(handle, 0u);
        DibAccess dib = library.DescribeDib(handle);
        EXPECT_EQ(dib.header->width, c.width);
        EXPECT_EQ(dib.header->bitCount, c.bits);
        EXPECT_EQ(Bytes(dib.rows, dib.rows + c.rows.size()), c.rows);
        // The fifth expected entry of the 4-bit case checks that entries the file does not supply
        // are held as zero. The reserved byte is not compared.
        for (size_t i = 0; i < c.colours.size(); ++i) {
            ASSERT_NE(dib.colours, nullptr);
            EXPECT_EQ(dib.colours[i].blue, c.colours[i].blue) << i;
            EXPECT_EQ(dib.colours[i].green, c.colours[i].green) << i;
            EXPECT_EQ(dib.colours[i].red, c.colours[i].red) << i;
        }
        library.ReleaseDib(handle);
    }
}

TEST_F(ImageLibraryTest, RefusesFilesItCannotRead)
{
    const Bytes rows24(24, 0);
    Bytes truncated = BmpFile(3, 2, 24, 0, rows24);
    // 18 of the 24 row bytes remain. The last row starts at 12 and needs 9 pixel bytes up to 21,
    // so real pixels are missing and not just padding.
    truncated.resize(truncated.size() - 6);  // into the pixels of the last row
    Bytes smallHeader = BmpFile(3, 2, 24, 0, rows24);
    // Changes the low byte of the header size field, which starts right behind the 14-byte file
    // header.
    smallHeader[14] = 12;  // an OS/2 core header size
    // BmpFile puts the rows at byte 54, where the 1024-byte colour table of an 8-bit file would
    // also have to start; that is the overlap in the first case.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"8-bit bmp whose colour table overlaps its rows", BmpFile(4, 2, 8, 0, Bytes(8 + 1024, 0))},
        {"run-length bmp", BmpFile(4, 2, 8, 1, Bytes(8 + 1024, 0))},
        {"16-bit bmp", BmpFile(2, 2, 16, 0, Bytes(8, 0))},
        {"24-bit bmp with bit fields", BmpFile(2, 2, 24, 3, Bytes(16 + 12, 0))},
        {"bmp cut short", truncated},
        {"12-byte info header", smallHeader},
        {"bmp of 0 x 2", BmpFile(0, 2, 24, 0, rows24)},
        {"just BM", {'B', 'M'}},
        {"text", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
        {"empty", {}},
        {"PNG signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.bin");
        testsupport::WriteFileBytes(path, c.file);
        EXPECT_EQ(library.LoadPictureForDisplay(path), 0u);
    }
    EXPECT_EQ(library.LoadImageFile(dir.File("missing.bmp")), 0u);
    EXPECT_EQ(library.LoadImageFile(dir.Path().string()), 0u);  // a folder
}

TEST_F(ImageLibraryTest, LoadsJpegAndPngFiles)
{
    const std::string jpegPath = dir.File("picture.jpg");
    testsupport::WriteFileBytes(jpegPath, EncodeRgbJpeg(Quadrants()));
    PreviewHandle handle = library.LoadPictureForDisplay(jpegPath);
    // The check through the shared helper also covers the handle being 0, so no separate test is
    // needed here.
    ExpectQuadrants(library, handle);
    library.ReleaseDib(handle);

    // PNG, 2 x 2 RGBA: top row opaque red and fully transparent black; bottom row opaque
    // blue and opaque green. Transparency shows white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 255, 0, 255};
    const std::string pngPath = dir.File("picture.png");
    testsupport::WriteFileBytes(pngPath, EncodePngRgba(2, 2, rgba));
    handle = library.LoadImageFile(pngPath);
    ASSERT_NE(handle, 0u);
    BitmapInfoHeader header;
    ASSERT_TRUE(library.ReadDibHeader(handle, header));
    EXPECT_EQ(header.width, 2);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_TRUE(Near(DibPixel(library, handle, 0, 0), {255, 0, 0}, 0));
    // The transparent pixel is black in the file, so white can only come from blending it onto a
    // white background.
    EXPECT_TRUE(Near(DibPixel(library, handle, 1, 0), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(DibPixel(library, handle, 0, 1), {0, 0, 255}, 0));
    EXPECT_TRUE(Near(DibPixel(library, handle, 1, 1), {0, 255, 0}, 0));
    library.ReleaseDib(handle);
}

// ---- ScaleDib ----

PreviewHandle Create24(ImageLibrary& library, const Picture& p)
{
    const Bytes info = BitmapInfo(p.width, p.height, 24);
    const uint32_t stride = DibStride(p.width, 24);
    // Starts as zeros so that the padding after each row has a fixed value.
    Bytes rows(static_cast<size_t>(stride) * p.height, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The reverse of the lookup in DibPixel: the top row of the picture goes to the last
            // row in memory.
            uint8_t* d = rows.data() + static_cast<size_t>(p.height - 1 - y) * stride + 3 * x;
            const Rgb c = p.At(x, y);
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
        }
    }
    // CreateDib copies both buffers, so these local ones may go. The caller has to release the
    // handle.
    return library.CreateDib(info.data(), rows.data());
}

// Values run from left to right and from the top row down. There have to be width * height of
// them; the count is not checked, and Picture::At relies on it.
Picture Gray(int width, int height, std::initializer_list<uint8_t> values)
{
    Picture p;
    p.width = width;
    p.height = height;
    for (uint8_t v : values) p.pixels.push_back({v, v, v});
    return p;
}

// Rows the decoders fill are not cleared beforehand; the padding at the end of each row must
// still be zero (glibc is told to hand out memory that is not, so a missed byte shows).
TEST_F(ImageLibraryTest, PaddingOfDecodedRowsIsZero)
{
    mallopt(M_PERTURB, 0x5A);
    Picture odd = Gray(5, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    const Bytes jpeg = EncodeRgbJpeg(odd);
    const std::string pngPath = dir.File("odd.png");
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 15; ++i) rgba.insert(rgba.end(), {9, 8, 7, 255});
    testsupport::WriteFileBytes(pngPath, EncodePngRgba(5, 3, rgba));
    const struct {
        const char* what;
        PreviewHandle handle;
    } cases[] = {
        {"JPEG", library.DecodeJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size()))},
        {"PNG", library.LoadImageFile(pngPath)},
    };
    mallopt(M_PERTURB, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.handle, 0u);
        const DibAccess dib = library.DescribeDib(c.handle);
        ASSERT_NE(dib.rows, nullptr);
        ASSERT_EQ(dib.header->bitCount, 24);
        for (int row = 0; row < 3; ++row) {
            const uint8_t* pad = dib.rows + static_cast<size_t>(row) * 16 + 15;
            EXPECT_EQ(pad[0], 0) << "row " << row;
        }
        library.ReleaseDib(c.handle);
    }
}

TEST_F(ImageLibraryTest, ScaleAveragesWhenShrinking)
{
    // 4 x 2 to 2 x 1: each output pixel is the mean of a 2 x 2 block.
    PreviewHandle handle = Create24(library, Gray(4, 2, {10, 20, 100, 100, 30, 40, 200, 0}));
    // Scaling works in place: the handle stays the same and its DIB gets the new size.
    ASSERT_TRUE(library.ScaleDib(handle, 2, 1));
    BitmapInfoHeader header;
    ASSERT_TRUE(library.ReadDibHeader(handle, header));
    EXPECT_EQ(header.width, 2);
    EXPECT_EQ(header.height, 1);
    EXPECT_EQ(header.bitCount, 24);
    // (10 + 20 + 30 + 40) / 4 = 25, a value none of the four source pixels has, so picking the
    // nearest pixel would fail.
    EXPECT_TRUE(Near(DibPixel(library, handle, 0, 0), {25, 25, 25}, 0));
    // (100 + 100 + 200 + 0) / 4 = 100; the block takes pixels from both rows, so averaging along
    // one row only would give 150 or 50 here.
    EXPECT_TRUE(Near(DibPixel(library, handle, 1, 0), {100, 100, 100}, 0));
    library.ReleaseDib(handle);

    // 3 to 2 across: output 0 covers pixel 0 and half of pixel 1: (2 * 0 + 90) / 3 = 30;
    // output 1 covers the other half of pixel 1 and pixel 2: (90 + 2 * 180) / 3 = 150.
    handle = Create24(library, Gray(3, 1, {0, 90, 180}));
    ASSERT_TRUE(library.ScaleDib(handle, 2, 1));
    EXPECT_TRUE(Near(DibPixel(library, handle, 0, 0), {30, 30, 30}, 0));
    EXPECT_TRUE(Near(DibPixel(library, handle, 1, 0), {150, 150, 150}, 0));
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, ScaleKeepsModuleEdgesSharpWhenEnlarging)
{
    // A 2 x 2 checkerboard to 6 x 6: four flat 3 x 3 blocks, nothing in between.
    PreviewHandle handle = Create24(library, Gray(2, 2, {0, 255, 255, 0}));
    ASSERT_TRUE(library.ScaleDib(handle, 6, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The divisions give the block number, 0 or 1, and the XOR is 1 where the two differ.
            // For (4, 1) that is 1 and 0, so white, like the top right source pixel.
            const uint8_t v = ((x / 3) ^ (y / 3)) ? 255 : 0;
            EXPECT_TRUE(Near(DibPixel(library, handle, x, y), {v, v, v}, 0)) << x << "," << y;
        }
    }
    // And to a non-multiple (29 modules to 100 pixels is the QR case): only 0 and 255 appear.
    ASSERT_TRUE(library.ScaleDib(handle, 100, 70));
    DibAccess dib = library.DescribeDib(handle);
    EXPECT_EQ(dib.header->width, 100);
    EXPECT_EQ(dib.header->height, 70);
    for (int y = 0; y < 70; ++y) {
        // 300 is 100 pixels of 3 bytes. It is a multiple of 4, so the rows have no padding and
        // every byte looked at is a channel.
        for (int x = 0; x < 300; ++x) {
            const uint8_t v = dib.rows[static_cast<size_t>(y) * DibStride(100, 24) + x];
            ASSERT_TRUE(v == 0 || v == 255);
        }
    }
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, ScaleOfAColourMappedDibGivesItsColours)
{
    std::vector<RgbQuad> colours(256, RgbQuad{0, 0, 0, 0});
    colours[7] = RgbQuad{0x30, 0x20, 0x10, 0};  // red 10, green 20, blue 30
    const Bytes info = BitmapInfo(1, 1, 8, colours);
    const Bytes rows = {7, 0, 0, 0};
    PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    ASSERT_TRUE(library.ScaleDib(handle, 3, 2));
    // The index 7 is looked up in the colour table, and the result is held as 24-bit, which
    // DibPixel needs.
    EXPECT_TRUE(Near(DibPixel(library, handle, 2, 1), {0x10, 0x20, 0x30}, 0));
    // A width or height below 1 is refused, and the header read afterwards shows that the DIB
    // keeps its 3 x 2 size.
    EXPECT_FALSE(library.ScaleDib(handle, 0, 5));
    EXPECT_FALSE(library.ScaleDib(handle, 5, -1));
    BitmapInfoHeader header;
    ASSERT_TRUE(library.ReadDibHeader(handle, header));
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2);
    library.ReleaseDib(handle);
}

// ---- WriteJpegFile ----

TEST_F(ImageLibraryTest, WritesBaselineJpegReadableByLibjpeg)
{
    const PreviewHandle handle = Create24(library, Quadrants());
    const std::string path = dir.File("out.jpg");
    ASSERT_TRUE(library.WriteJpegFile(path, handle, 100, 0));
    const Bytes file = testsupport::ReadFileBytes(path);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);

    // The frame header is SOF0; walk the marker segments up to the first scan.
    bool sof0 = false, otherFrame = false;
    // A segment is a marker of 2 bytes and a length that counts itself but not the marker. A
    // length of 00 10 therefore moves pos from 2 to 2 + 2 + 16 = 20.
    for (size_t pos = 2; pos + 4 <= file.size() && file[pos] == 0xFF;) {
        const uint8_t code = file[pos + 1];
        if (code == 0xC0) sof0 = true;
        // C1 to CF are the other frame types, apart from C4, C8 and CC, which mark Huffman tables,
        // a reserved code and arithmetic coding conditions.
        if (code >= 0xC1 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) otherFrame = true;
        // The coded picture data follows this segment and has no length to step over, so the walk
        // ends here.
        if (code == 0xDA) break;
        pos += 2 + ((static_cast<size_t>(file[pos + 2]) << 8) | file[pos + 3]);
    }
    EXPECT_TRUE(sof0);
    EXPECT_FALSE(otherFrame);

    const testsupport::DecodedJpeg back = testsupport::DecodeJpeg(file);
    ASSERT_TRUE(back.ok);
    EXPECT_FALSE(back.progressive);
    EXPECT_EQ(back.width, 32);
    EXPECT_EQ(back.height, 32);
    EXPECT_EQ(back.hSamp, 1);  // no chroma subsampling at quality 100
    EXPECT_EQ(back.vSamp, 1);
    const Picture expected = Quadrants();
    // The points are centres of 8 x 8 blocks, four in each quadrant, so every colour is checked at
    // several places.
    for (int y : {4, 12, 20, 28}) {
        for (int x : {4, 12, 20, 28}) {
            // The decoded pixels are packed red, green, blue from the top row down, so no flip or
            // padding comes in, unlike in a DIB.
            const uint8_t* p = back.pixels.data() + (static_cast<size_t>(y) * 32 + x) * 3;
            EXPECT_TRUE(Near({p[0], p[1], p[2]}, expected.At(x, y))) << x << "," << y;
        }
    }
    library.ReleaseDib(handle);
}

TEST_F(ImageLibraryTest, WriteJpegFileFailsOnAPathThatCannotBeCreated)
{
    const PreviewHandle handle = Create24(library, Gray(1, 1, {9}));
    // Missing folders on the way are not created; the call just returns false, and the DIB stays
    // valid and still has to be released.
    EXPECT_FALSE(library.WriteJpegFile(dir.File("no/such/folder/out.jpg"), handle, 100, 0));
    library.ReleaseDib(handle);
}

TEST(CurrentImageLibrary, IsTheBuiltInOneUnlessReplaced)
{
    const Bytes info = BitmapInfo(1, 1, 24);
    const Bytes rows(4, 0);
    // The reference is kept to compare addresses at the end, when the first library has to be the
    // current one again.
    ImageLibrary& library = CurrentImageLibrary();
    const PreviewHandle handle = library.CreateDib(info.data(), rows.data());
    EXPECT_NE(handle, 0u);
    library.ReleaseDib(handle);

    auto other = CreateBuiltInImageLibrary();
    // The setter stores the pointer without taking over the object, which stays with `other`, and
    // returns the one used before.
    ImageLibrary* previous = SetCurrentImageLibrary(other.get());
    EXPECT_EQ(&CurrentImageLibrary(), other.get());
    // Put back before `other` is destroyed at the end of the test; otherwise later calls would use
    // a library that no longer exists.
    SetCurrentImageLibrary(previous);
    EXPECT_EQ(&CurrentImageLibrary(), &library);
}

// ---- DIB pixels and .bmp files ----

TEST(ReadDibPixel, EveryBitCount)
{
    const RgbQuad table[4] = {{1, 2, 3, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    const struct {
        const char* name;
        std::vector<uint8_t> row;
        int32_t x;
        int bits;
        bool withTable;
        uint8_t red, green, blue, alpha;
    } cases[] = {
        {"24: blue, green, red", {9, 9, 9, 0x11, 0x22, 0x33}, 1, 24, false, 0x33, 0x22, 0x11, 255},
        {"32: blue, green, red, alpha", {0x11, 0x22, 0x33, 0x44}, 0, 32, false, 0x33, 0x22, 0x11, 0x44},
        // 0x7C00 is full red; 0x03E0 full green; 0x0001 the least blue (8 after scaling: 1 << 3).
        {"16: red", {0x00, 0x7C}, 0, 16, false, 255, 0, 0, 255},
        {"16: green", {0, 0, 0xE0, 0x03}, 1, 16, false, 0, 255, 0, 255},
        {"16: least blue", {0x01, 0x00}, 0, 16, false, 0, 0, 8, 255},
        {"8: index 2", {0, 2}, 1, 8, true, 60, 50, 40, 255},
        {"4: low nibble of the first byte", {0x13}, 1, 4, true, 90, 80, 70, 255},
        {"1: seventh pixel", {0x02}, 6, 1, true, 30, 20, 10, 255},
        {"8 without a table is black", {3}, 0, 8, false, 0, 0, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DibColour colour = ReadDibPixel(c.row.data(), c.x, c.bits, c.withTable ? table : nullptr);
        EXPECT_EQ(colour.red, c.red);
        EXPECT_EQ(colour.green, c.green);
        EXPECT_EQ(colour.blue, c.blue);
        EXPECT_EQ(colour.alpha, c.alpha);
    }
}

TEST(EncodeBmp, HeadersTableAndRowsOfA1BitPicture)
{
    BitmapInfoHeader header;
    header.width = 3;
    header.height = 2;
    header.bitCount = 1;
    header.clrUsed = 2;  // not written: the table is always whole
    header.xPelsPerMeter = 0x0B13;
    const RgbQuad colours[2] = {{1, 2, 3, 9}, {4, 5, 6, 9}};
    const uint8_t rows[8] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    const std::vector<uint8_t> bmp = EncodeBmp(header, colours, rows);
    const std::vector<uint8_t> expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                    // file: 14 + 40 + 8 + 8, rows at 62
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0,  // size, 3 x 2, planes, bits
        0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // resolution, no colour count
        1, 2, 3, 0, 4, 5, 6, 0,                                            // table, reserved bytes 0
        0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    EXPECT_EQ(bmp, expected);
}

}  // namespace
