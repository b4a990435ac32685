// The .bmp writer, the drawing of the symbol and the JPEG the picture writer leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "qr/QrEncoder.h"
#include "qr/QrImageWriter.h"
#include "support/JpegDecode.h"
#include "support/QrDecode.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// Reads a field in the little-endian order of .bmp headers, so the bytes 70, 0, 0, 0 give 70. The
// last byte is widened before its shift because a promoted int could reach its sign bit there. The
// vector must hold at least at + 4 bytes.
uint32_t U32At(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The picture of a 24-bit bottom-up .bmp as grey levels, top row first.
qrtest::GreyImage GreyFromBmp(const Bytes& file)
{
    qrtest::GreyImage image;
    image.width = static_cast<int>(U32At(file, 18));
    image.height = static_cast<int>(U32At(file, 22));
    // Stored rows are padded to a multiple of four bytes: 29 pixels take 87 bytes and are stored
    // as 88.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) / 4 * 4;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Row 0 of the picture is the last one stored. With a height of 29 and a stride of 88 it
        // starts at 54 + 28 * 88 = 2518.
        const size_t row = 54 + static_cast<size_t>(image.height - 1 - y) * stride;
        // One of the three colour bytes is enough, because in a black and white picture they are
        // equal.
        for (int x = 0; x < image.width; ++x) image.pixels[static_cast<size_t>(y) * image.width + x] = file[row + x * 3];
    }
    return image;
}

// ReadJpeg overwrites both flags, and a failed decode reports progressive as false. A test
// therefore has to check ok before it relies on the other fields.
struct JpegFile {
    bool ok = false;
    bool progressive = true;
    qrtest::GreyImage image;
};

// Decoded with libjpeg as grey levels.
JpegFile ReadJpeg(const std::string& path)
{
    const testsupport::DecodedJpeg decoded = testsupport::DecodeJpegFile(path, testsupport::JpegPixels::Grey);
    JpegFile result;
    result.ok = decoded.ok;
    result.progressive = decoded.progressive;
    result.image.width = decoded.width;
    result.image.height = decoded.height;
    result.image.pixels = decoded.pixels;
    return result;
}

TEST(QrBmp, TwoByTwoPictureByteForByte)
{
    TempDir dir;
    MonoBitmap bitmap(2, 2);
    bitmap.Fill(false);
    bitmap.SetWhite(1, 0, true);
    bitmap.SetWhite(0, 1, true);
    EXPECT_EQ(SaveBitmapAsBmp(bitmap, dir.File("p.bmp")), 1);
    // The file size of 70 is 54 header bytes plus two rows of 8, each with 6 bytes of pixels and 2
    // of padding. The two rows differ, so storing the top row first would fail the comparison.
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, width, height, planes, bits
        0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // BI_RGB, image size, resolution
        0, 0, 0, 0, 0, 0, 0, 0,                           // colours used, important
        255, 255, 255, 0, 0, 0, 0, 0,                     // bottom row: white, black, padding
        0, 0, 0, 255, 255, 255, 0, 0,                     // top row: black, white, padding
    };
    EXPECT_EQ(ReadFileBytes(dir.File("p.bmp")), expected);
}

// The result 1 says nothing about whether a file came into being; a caller that needs to know has
// to look for the file.
TEST(QrBmp, AnUnwritablePathStillReturnsOne)
{
    MonoBitmap bitmap(3, 3);
    EXPECT_EQ(SaveBitmapAsBmp(bitmap, "/nonexistent-folder/x.bmp"), 1);
}

TEST(QrBmp, Version1WithMargin4Is29RowsOf88Bytes)
{
    TempDir dir;
    const std::string text = "0123456789";
    ASSERT_TRUE(RenderQrBitmap(dir.File("q.bmp"), text, 4));
    const Bytes file = ReadFileBytes(dir.File("q.bmp"));
    // Version 1 has 21 modules a side, and a margin of 4 on both sides makes 29. The whole file is
    // 54 + 2552 = 2606 bytes.
    ASSERT_EQ(file.size(), 54u + 29u * 88u);
    EXPECT_EQ(U32At(file, 2), 54u + 29u * 88u);
    EXPECT_EQ(U32At(file, 18), 29u);
    EXPECT_EQ(U32At(file, 22), 29u);
    EXPECT_EQ(U32At(file, 34), 29u * 88u);

    const qrtest::GreyImage picture = GreyFromBmp(file);
    auto encoder = std::make_unique<QrEncoder>();
    // Encodes the same text separately as the reference. The comparison holds only while
    // RenderQrBitmap encodes with settings equivalent to these defaults.
    ASSERT_TRUE(encoder->Encode(QrEncodeOptions{}, text.c_str(), 0));
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 29; ++x) {
            // The symbol covers the pixels 4 to 24 in both directions, and everything around it
            // must be white. The encoder's modules are indexed by column first, then by row.
            const bool inside = x >= 4 && x < 25 && y >= 4 && y < 25;
            const bool dark = inside && encoder->modules[x - 4][y - 4] == 1;
            EXPECT_EQ(picture.pixels[y * 29 + x], dark ? 0 : 255) << x << "," << y;
        }
    }
    // The picture at one pixel per module, with its four-module quiet zone, scans.
    qrtest::GreyImage big;
    big.width = big.height = 29 * 4;
    big.pixels.resize(static_cast<size_t>(big.width) * big.height);
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) big.pixels[y * big.width + x] = picture.pixels[(y / 4) * 29 + x / 4];
    }
    const qrtest::Decoded decoded = qrtest::Decode(big);
    ASSERT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.bytes, text);
}

TEST(QrBmp, WithoutMarginTheSymbolTouchesTheEdges)
{
    TempDir dir;
    ASSERT_TRUE(RenderQrBitmap(dir.File("q.bmp"), "EDGE", 0));
    const Bytes file = ReadFileBytes(dir.File("q.bmp"));
    // Each row has 21 * 3 = 63 bytes of pixels and one byte of padding.
    ASSERT_EQ(file.size(), 54u + 21u * 64u);
    const qrtest::GreyImage picture = GreyFromBmp(file);
    // Index 20 is the top right pixel and 20 * 21 = 420 the bottom left one. The bottom right
    // corner of a QR symbol has no finder pattern, so it is left out.
    EXPECT_EQ(picture.pixels[0], 0);              // finder corners
    EXPECT_EQ(picture.pixels[20], 0);
    EXPECT_EQ(picture.pixels[20 * 21], 0);
}

TEST(QrBmp, NothingIsWrittenForTextsThatCannotBeDrawn)
{
    TempDir dir;
    EXPECT_FALSE(RenderQrBitmap(dir.File("a.bmp"), "", 0));
    EXPECT_FALSE(RenderQrBitmap(dir.File("b.bmp"), "X", -11));  // 21 - 22 modules across
    // The margin counts twice, so the side would be 21 modules more than double the limit.
    EXPECT_FALSE(RenderQrBitmap(dir.File("c.bmp"), "X", kMaxQrBitmapSide));
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.bmp")));
    // A negative margin that leaves a picture crops the symbol instead of writing outside it.
    ASSERT_TRUE(RenderQrBitmap(dir.File("d.bmp"), "X", -3));
    // 21 modules less 3 on each side leave 15.
    EXPECT_EQ(U32At(ReadFileBytes(dir.File("d.bmp")), 18), 15u);
}

TEST(QrImageWriter, WritesABaselineJpegThatScans)
{
    TempDir dir;
    // The text holds bytes outside ASCII, so the final comparison also shows that they come
    // through the picture unchanged.
    const std::string text = "Quorvant \x93\xFA\x96\x7B 0123456789";
    QrImageWriter writer(200, dir.File("temp_qr.jpg"));
    writer.Generate(text, 4);
    ASSERT_TRUE(std::filesystem::exists(dir.File("temp_qr.bmp")));
    const JpegFile jpeg = ReadJpeg(dir.File("temp_qr.jpg"));
    ASSERT_TRUE(jpeg.ok);
    EXPECT_FALSE(jpeg.progressive);
    EXPECT_EQ(jpeg.image.width, 200);
    EXPECT_EQ(jpeg.image.height, 200);
    const qrtest::Decoded decoded = qrtest::Decode(jpeg.image, false);
    ASSERT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.bytes, text);
}

TEST(QrImageWriter, ScalesToTheRequestedSquare)
{
    TempDir dir;
    // The sizes cover shrinking (1 and 37), one pixel per module (121) and enlarging by a fraction
    // (600).
    for (int size : {1, 37, 121, 600}) {
        SCOPED_TRACE(size);
        QrImageWriter writer(size, dir.File("s.jpg"));
        writer.Generate(std::string(1023, 'a'), 0);  // version 26: 121 modules
        const JpegFile jpeg = ReadJpeg(dir.File("s.jpg"));
        ASSERT_TRUE(jpeg.ok);
        EXPECT_EQ(jpeg.image.width, size);
        EXPECT_EQ(jpeg.image.height, size);
        const Bytes bmp = ReadFileBytes(dir.File("s.bmp"));
        // The .bmp keeps one pixel per module whatever size was asked for; only the JPEG is
        // scaled.
        EXPECT_EQ(U32At(bmp, 18), 121u);
    }
    // Enlarged five times, the 1023-byte symbol scans (a quiet zone of 4 modules added).
    QrImageWriter writer(129 * 5, dir.File("big.jpg"));
    // The margin makes 121 + 2 * 4 = 129 modules, so a side of 645 gives each module exactly five
    // pixels.
    writer.Generate(std::string(1023, 'a'), 4);
    const JpegFile jpeg = ReadJpeg(dir.File("big.jpg"));
    ASSERT_TRUE(jpeg.ok);
    const qrtest::Decoded decoded = qrtest::Decode(jpeg.image, false);
    ASSERT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.bytes, std::string(1023, 'a'));
}

TEST(QrImageWriter, AFailedEncodingLeavesNoEarlierPictureBehind)
{
    TempDir dir;
    QrImageWriter writer(100, dir.File("temp_qr.jpg"));
    writer.Generate("FIRST", 0);
    // Both files must exist at this point, or the checks after the second call would pass without
    // anything having been removed. A leftover picture of the first text could be mistaken for the
    // result of the failed call.
    ASSERT_TRUE(std::filesystem::exists(dir.File("temp_qr.jpg")));
    ASSERT_TRUE(std::filesystem::exists(dir.File("temp_qr.bmp")));
    writer.Generate("", 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("temp_qr.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("temp_qr.bmp")));
}

TEST(QrImageWriter, TheBmpNameReplacesOnlyTheFileExtension)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "a.folder");
    QrImageWriter plain(50, (dir.Path() / "a.folder" / "picture").string());
    // The only dot in this path below the temporary folder is in a folder name. Cutting at the
    // last dot of the whole path would lose the file name, so the extension has to be looked for
    // in the last component.
    plain.Generate("NAME", 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "a.folder" / "picture.bmp"));
    QrImageWriter dotted(50, dir.File("x.y.jpg"));
    dotted.Generate("NAME", 0);
    // Only the last extension is exchanged: x.y.jpg gives x.y.bmp, not x.bmp.
    EXPECT_TRUE(std::filesystem::exists(dir.File("x.y.bmp")));
    EXPECT_TRUE(ReadJpeg(dir.File("x.y.jpg")).ok);
}

}  // namespace
