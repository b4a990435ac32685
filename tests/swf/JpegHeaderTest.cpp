// The JPEG header scan over marker segments written by hand and over files made by libjpeg.
#include "swf/media/JpegHeader.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

// Takes the parts as a braced list, so named segments and literal bytes can be mixed in one call.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kSoi = {0xFF, 0xD8};
// APP0 with a 16-byte segment (length field included).
const Bytes kApp0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
// A frame header of length 17: precision 8, 480 lines, 640 samples, 3 components.
Bytes Frame(uint8_t marker, uint16_t length = 17)
{
    // The length is a parameter apart from the bytes, so a test can state a false one while the
    // content stays the same. The true value counts its own field: 2 + 1 + 2 + 2 + 1 + 3 * 3 = 17.
    // 0x01E0 is 480 lines and 0x0280 is 640 samples.
    return {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 8, 0x01, 0xE0, 0x02, 0x80,
            3,    1,      0x22, 0,       2,    0x11, 1,    3,    0x11, 1};
}
// A start of scan (length 8, one component) followed by entropy-coded data.
Bytes Scan(const Bytes& data)
{
    // The length of 8 covers the scan header alone: 2 + 1 + 2 + 3. The data after it has no length
    // field, so the scan must search it for the next real marker.
    return Join({{0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0}, data});
}

struct Scanned {
    int32_t result;
    int32_t width;
    int32_t height;
    int32_t kind;
};

// Runs one scan over bytes in memory and returns the result with the three outputs.
Scanned ScanBytes(const Bytes& data)
{
    ByteStream* s = OpenMemoryReader(data.data(), static_cast<int32_t>(data.size()));
    s->Seek(static_cast<int32_t>(data.size() / 2));  // the scan starts from 0 wherever the stream is
    // -7 is neither a result code nor a possible size or kind, so an output that still holds it
    // was not written.
    Scanned out{0, -7, -7, -7};
    out.result = ScanJpegHeader(s, &out.width, &out.height, &out.kind);
    DestroyStream(s);
    return out;
}

TEST(ScanJpegHeader, FindsTheFrameHeader)
{
    // All cases use 640 x 480, so only the kind differs between them. In the first, APP0 starts at
    // offset 2 and its length field at 4; 4 + 16 = 20 is where the scan finds the frame marker.
    const struct {
        const char* name;
        Bytes data;
        int32_t kind;
    } cases[] = {
        {"baseline", Join({kSoi, kApp0, Frame(0xC0)}), JpegBaseline},
        {"progressive", Join({kSoi, kApp0, Frame(0xC2)}), JpegProgressive},
        {"FF D9 FF D8 in front", Join({{0xFF, 0xD9}, kSoi, kApp0, Frame(0xC0)}), JpegBaseline},
        {"tables, EOI and SOI between", Join({kSoi, kApp0, {0xFF, 0xD9}, kSoi, Frame(0xC0)}), JpegBaseline},
        {"restart and 00 markers stand alone", Join({kSoi, {0xFF, 0xD3, 0xFF, 0x00}, Frame(0xC0)}), JpegBaseline},
        {"stuffed zero and restart marker in scan data",
         Join({kSoi, Scan({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56}), Frame(0xC0)}), JpegBaseline},
        {"scan data ending at EOI", Join({kSoi, Scan({0x12, 0x34}), {0xFF, 0xD9}, Frame(0xC2)}), JpegProgressive},
        // Length 7: precision, lines and samples, no components.
        {"frame header of the least length (7)", Join({kSoi, {0xFF, 0xC0, 0x00, 0x07, 8, 0x01, 0xE0, 0x02, 0x80}}),
         JpegBaseline},
        {"segment of length 2", Join({kSoi, {0xFF, 0xFE, 0x00, 0x02}, Frame(0xC0)}), JpegBaseline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = ScanBytes(c.data);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.height, 480);
        EXPECT_EQ(s.kind, c.kind);
    }
}

// Every case must end with -1, without an endless loop or a read past the end. A length below 2 is
// refused because the field doesn't even cover itself, and stepping by 0 would stay in the same
// place.
TEST(ScanJpegHeader, FailsOnDataWithoutAFrameHeader)
{
    // A complete, readable file. The one stray byte put in front of it below is then the sole
    // cause of the failure.
    const Bytes whole = Join({kSoi, kApp0, Frame(0xC0)});
    const struct {
        const char* name;
        Bytes data;
        // The kind is stored as soon as a C0 or C2 marker is recognised, before the frame's length
        // and size are checked. A frame that then proves too short has set the kind although the
        // scan fails. Its least length is 7: 2 + 1 + 2 + 2.
        int32_t kind;  // -7: not written
    } cases[] = {
        {"empty", {}, -7},
        {"does not begin with FF", Join({{0x00}, whole}), -7},
        {"only SOI", kSoi, -7},
        {"ends after a marker and one byte of its length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, -7},
        {"segment length 0 (would loop for ever)", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00}, -7},
        {"segment length 1", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, -7},
        {"segment running to exactly the end", Join({kSoi, kApp0}), -7},
        {"segment running past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0x00, 0, 0}, -7},
        {"extended sequential frame (C1) is walked past", Join({kSoi, Frame(0xC1)}), -7},
        {"frame length 6", Join({kSoi, Frame(0xC0, 6)}), JpegBaseline},
        {"frame cut in its length", Join({kSoi, {0xFF, 0xC2, 0x00}}), JpegProgressive},
        {"frame cut in the samples per line", Join({kSoi, {0xFF, 0xC0, 0x00, 0x11, 8, 0x01, 0xE0, 0x02}}),
         JpegBaseline},
        {"scan data running to the end", Join({kSoi, Scan({0x11, 0xFF, 0x00, 0x22})}), -7},
        {"scan data ending in FF", Join({kSoi, Scan({0x11, 0xFF})}), -7},
        {"byte after a marker is not FF", Join({kSoi, {0x12, 0x34}, Frame(0xC0)}), -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = ScanBytes(c.data);
        EXPECT_EQ(s.result, -1);
        // Width and height are stored together at the end of a good scan. The case cut within the
        // samples per line has a readable height, yet that must not be handed out.
        EXPECT_EQ(s.width, -7);  // left as it was
        EXPECT_EQ(s.height, -7);
        // A caller may therefore use the kind only after checking the result, as it can be set on
        // failure.
        EXPECT_EQ(s.kind, c.kind);
    }
}

TEST(ScanJpegHeader, OutputsAreOptional)
{
    const Bytes data = Join({kSoi, Frame(0xC2)});
    ByteStream* s = OpenMemoryReader(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(ScanJpegHeader(s, nullptr, nullptr, nullptr), 0);
    int32_t height = 0;
    // The same stream is scanned a second time without a seek, which works because each scan goes
    // back to the start. Any mix of null and real outputs is accepted.
    EXPECT_EQ(ScanJpegHeader(s, nullptr, &height, nullptr), 0);
    EXPECT_EQ(height, 480);
    DestroyStream(s);
}

// ---- over JPEG files written by libjpeg ----

struct Errors {
    // Must stay the first member: libjpeg hands back a pointer to it, and ErrorExit casts that
    // pointer to Errors.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg doesn't expect error_exit to return, and its default handler ends the process. Jumping
// back to WriteJpeg turns an error into a failed test instead.
[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// Writes a picture in which every line is the same row. The file stays open and belongs to the
// caller, on failure as well.
bool WriteJpeg(std::FILE* file, int width, int height, bool progressive, uint8_t* row)
{
    jpeg_compress_struct cinfo;
    Errors errors;
    // The error manager has to be set before jpeg_create_compress, since that call can already
    // report an error.
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    // Returns 0 when first called and 1 when ErrorExit jumps here, and then the compressor is
    // released before leaving.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Has to come after jpeg_set_defaults, which would reset the scan script, and before
    // jpeg_start_compress, which uses it.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, &row, 1);
    // Writes out what is still buffered, together with the end marker. Destroying the compressor
    // alone would leave the file cut short.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

TEST(ScanJpegHeader, ReadsFilesMadeByLibjpeg)
{
    testsupport::TempDir dir;
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string path = dir.File("picture.jpg");
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // One line of 37 RGB pixels, 111 bytes. The odd sizes 37 and 23 are no multiple of a JPEG
        // block and differ, so rounding or swapped sides would show.
        std::vector<uint8_t> row(37 * 3, 0x80);
        ASSERT_TRUE(WriteJpeg(out, 37, 23, progressive, row.data()));
        // Closed before it is opened for reading, because buffered bytes may not have reached the
        // file until then.
        std::fclose(out);

        // Through a file stream, as a replacement file is examined.
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ByteStream* s = OpenFileStream(in);
        int32_t width = 0, height = 0, kind = 0;
        EXPECT_EQ(ScanJpegHeader(s, &width, &height, &kind), 0);
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 23);
        EXPECT_EQ(kind, progressive ? JpegProgressive : JpegBaseline);
        // The stream is destroyed first and the FILE closed by the test afterwards: OpenFileStream
        // does not take over the handle.
        DestroyStream(s);
        std::fclose(in);

        // Through a memory reader, as a bitmap tag's data is examined.
        const Bytes bytes = testsupport::ReadFileBytes(path);
        const Scanned m = ScanBytes(bytes);
        EXPECT_EQ(m.result, 0);
        EXPECT_EQ(m.width, 37);
        EXPECT_EQ(m.height, 23);
    }
}

// The length 0x1000 claims 4096 bytes in a file of 9. The same failure is tested in memory above;
// a file stream differs in that seeking beyond its end can succeed, so the next read has to
// notice.
TEST(ScanJpegHeader, FileEndingInsideASegmentFails)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("cut.jpg");
    // An APP0 whose length runs past the end of the file: the skip leaves the file, the next
    // read finds nothing.
    testsupport::WriteFileBytes(path, {0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0x00, 1, 2, 3});
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ByteStream* s = OpenFileStream(in);
    EXPECT_EQ(ScanJpegHeader(s, nullptr, nullptr, nullptr), -1);
    DestroyStream(s);
    std::fclose(in);
}

}  // namespace

namespace {

Bytes PngStart(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    out.insert(out.end(), {8, 6, 0, 0, 0});
    return out;
}

}  // namespace

TEST(InspectBitmapData, TellsTheFormatWhereItStartsAndItsOwnSize)
{
    const Bytes stray = {0xFF, 0xD9, 0xFF, 0xD8};
    // Logical screen 513 x 2, little-endian.
    const Bytes gif89 = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x02, 0x02, 0x00, 0, 0, 0};
    const Bytes gif87 = {'G', 'I', 'F', '8', '7', 'a', 0x10, 0x00, 0x20, 0x00, 0, 0, 0};
    const Bytes png = PngStart(5, 5);
    struct Case {
        const char* name;
        Bytes data;
        BitmapDataFormat format;
        uint32_t start;
        int32_t width, height;
    };
    const Case cases[] = {
        {"PNG", PngStart(300, 70000), BitmapDataFormat::Png, 0, 300, 70000},
        {"PNG after the stray pair", Join({stray, PngStart(1, 2)}), BitmapDataFormat::Png, 4, 1, 2},
        {"PNG cut inside IHDR", Bytes(png.begin(), png.begin() + 20), BitmapDataFormat::Png, 0, 0, 0},
        {"GIF89a", gif89, BitmapDataFormat::Gif, 0, 513, 2},
        {"GIF87a after the stray pair", Join({stray, gif87}), BitmapDataFormat::Gif, 4, 16, 32},
        {"GIF signature alone", Bytes(gif89.begin(), gif89.begin() + 6), BitmapDataFormat::Gif, 0, 0, 0},
        // Frame() describes 640 x 480.
        {"baseline JPEG", Join({kSoi, kApp0, Frame(0xC0)}), BitmapDataFormat::Jpeg, 0, 640, 480},
        {"baseline JPEG after the stray pair", Join({stray, kApp0, Frame(0xC0)}), BitmapDataFormat::Jpeg, 0, 640, 480},
        // Extended sequential and arithmetic-coded frames, which the header scan does not take.
        {"extended JPEG", Join({kSoi, kApp0, Frame(0xC1)}), BitmapDataFormat::Jpeg, 0, 640, 480},
        {"arithmetic JPEG", Join({kSoi, Frame(0xC9)}), BitmapDataFormat::Jpeg, 0, 640, 480},
        {"JPEG scan before any frame", Join({kSoi, Scan({1, 2}), Frame(0xC1)}), BitmapDataFormat::Jpeg, 0, 0, 0},
        {"neither", {0x12, 0x34, 0x56}, BitmapDataFormat::Jpeg, 0, 0, 0},
        {"nothing", {}, BitmapDataFormat::Jpeg, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapDataInfo info = InspectBitmapData(c.data.data(), static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.start, c.start);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
    }
    EXPECT_STREQ(BitmapDataFormatName(BitmapDataFormat::Png), "png");
    EXPECT_STREQ(BitmapDataFormatName(BitmapDataFormat::Gif), "gif");
    EXPECT_STREQ(BitmapDataFormatName(BitmapDataFormat::Jpeg), "jpeg");
}
