// The tag walk over fixture movies built byte by byte: what each handler lists, the
// links between bitmaps, shapes and placements, the warnings, and malformed records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SwfBuilder.h"
#include "support/PreviewProbe.h"

using namespace testsupport;
namespace tag = testsupport::swftag;

namespace {

// Whole message texts as the analysis reports them, line breaks included. The tests compare them
// exactly and in order, so a change of wording in the program has to be repeated here.
const std::string kNotSwf = "SWF形式ではありません。";
const std::string kOldButton = "古い形式のボタンには対応していません。";
const std::string kEmbeddedText =
    "埋め込みフォントで作成されたテキストは置き換えられません。\nデバイスフォントを使用して下さい。";
const std::string kStreamSound = "ストリーミングサウンドは置き換えられません。";
const std::string kShape2 = "DefineShape2が含まれています。\n異なる画像サイズへの変換は正しく行われません。";
const std::string kInflateFailed = "ZLIBの展開に失敗しました。";
const std::string kInflateOverflow = "展開バッファ書き込みエラー";

Bytes Slice(const Bytes& b, size_t from, size_t to)
{
    // Copies the half-open range from..to, so Slice(b, 0, b.size() - 2) drops the last two bytes.
    // Nothing is checked here: callers must keep from <= to <= b.size().
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// RGB pixels of one colour.
Bytes Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes out;
    for (int i = 0; i < width * height; ++i) Append(out, {r, g, b});
    return out;
}

// Every pixel of the preview equals the picture decoded by libjpeg itself.
void ExpectPreviewIsDecoded(PreviewHandle preview, const Bytes& jpeg)
{
    // The ASSERT macros below leave this helper only, not the calling test, which carries on with
    // its next statement.
    int width = 0;
    int height = 0;
    const Bytes rgb = DecodeJpegRgb(jpeg, width, height);
    ASSERT_FALSE(rgb.empty());
    ASSERT_NE(preview, 0u);
    // The size is compared before any pixel is read, because the loops index both pictures with
    // the width and height libjpeg returned.
    const BitmapInfoHeader header = HeaderOf(preview);
    ASSERT_EQ(header.width, width);
    ASSERT_EQ(header.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The decoded picture is top-down with three bytes per pixel and no row padding: in a
            // picture 16 wide, pixel (2, 1) starts at (1 * 16 + 2) * 3 = 54. Its bytes are R, G,
            // B, hence the reversed order in Bgr.
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            ASSERT_EQ(PixelAt(preview, x, y), (Bgr{p[2], p[1], p[0]})) << x << "," << y;
        }
    }
}

// ---- JPEG bitmaps ----

TEST(AnalysisJpegTest, DefineBitsJoinsTablesAndImageWithoutTheInnerMarkers)
{
    Bytes tables;
    Bytes image;
    // Splits one JPEG into a stream with just the tables and one with just the image, each with
    // its own start and end marker, which is how JPEGTables and DefineBits share it.
    EncodeJpegAbbreviated(16, 8, Solid(16, 8, 200, 40, 40), tables, image);
    // These two checks guard the slices below: the joined stream is right only if the two bytes
    // cut from each part really are the end and start markers.
    ASSERT_EQ(Slice(tables, tables.size() - 2, tables.size()), (Bytes{0xFF, 0xD9}));
    ASSERT_EQ(Slice(image, 0, 2), (Bytes{0xFF, 0xD8}));
    // One start-of-image at the head, one end-of-image at the tail: the sum minus 4 bytes.
    const Bytes joined = Cat({Slice(tables, 0, tables.size() - 2), Slice(image, 2, image.size())});

    struct Case {
        const char* name;
        Bytes tablesBody;
        Bytes bitsBody;
    };
    // All three cases must lead to the same tables and the same joined stream, wherever the stray
    // pair stands.
    const Case cases[] = {
        {"plain", tables, DefineBitsBody(1, image)},
        {"tables behind the stray pair", Cat({StrayMarkerPair(), tables}), DefineBitsBody(1, image)},
        {"image behind the stray pair", tables, DefineBitsBody(1, Cat({StrayMarkerPair(), image}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(SwfBuilder().Tag(tag::JpegTables, c.tablesBody).Tag(tag::DefineBits, c.bitsBody).End().Build());
        EXPECT_TRUE(a.messages.All().empty());
        // The kept tables have lost the stray pair but still end in their own end marker; that
        // marker goes when they are joined with an image.
        EXPECT_EQ(a->jpegTables, tables);
        EXPECT_EQ(a->jpegWork, joined);
        ASSERT_EQ(a->images.Count(), 1);
        const ImageEntry& e = *a->images.At(0);
        EXPECT_EQ(e.id, 1);
        EXPECT_EQ(e.kind, ImageKindDefineBits);
        EXPECT_EQ(e.tagCode, tag::DefineBits);
        EXPECT_EQ(e.width, 16);
        EXPECT_EQ(e.height, 8);
        // Zero stands for "not linked": no shape has claimed the bitmap and no placement has given
        // it a depth.
        EXPECT_EQ(e.shapeId, 0);
        EXPECT_EQ(e.depth, 0);
        ExpectPreviewIsDecoded(e.preview, joined);
    }
}

// With no tables stored there is nothing to join, so the work buffer is the image unchanged, its
// own start marker included. The size comes from the frame header alone: 33 x 17.
TEST(AnalysisJpegTest, DefineBitsWithoutTablesUsesTheImageAlone)
{
    const Bytes image = JpegFrameHeaderOnly(33, 17);
    Analysed a(SwfBuilder().Tag(tag::DefineBits, DefineBitsBody(4, image)).End().Build());
    EXPECT_EQ(a->jpegWork, image);
    ASSERT_EQ(a->images.Count(), 1);
    EXPECT_EQ(a->images.At(0)->width, 33);
    EXPECT_EQ(a->images.At(0)->height, 17);
}

TEST(AnalysisJpegTest, DefineBitsJpeg2KeepsItsDataAndDropsALeadingStrayPair)
{
    const Bytes jpeg = EncodeJpeg(20, 10, Solid(20, 10, 10, 120, 230));
    // Both rounds expect the same work buffer, so the pair in front is removed and the rest of the
    // data is left as it was.
    for (bool stray : {false, true}) {
        SCOPED_TRACE(stray ? "with stray pair" : "plain");
        const Bytes data = stray ? Cat({StrayMarkerPair(), jpeg}) : jpeg;
        Analysed a(SwfBuilder().Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(9, data)).End().Build());
        EXPECT_EQ(a->jpegWork, jpeg);
        ASSERT_EQ(a->images.Count(), 1);
        const ImageEntry& e = *a->images.At(0);
        EXPECT_EQ(e.id, 9);
        EXPECT_EQ(e.kind, ImageKindJpeg2);
        EXPECT_EQ(e.tagCode, tag::DefineBitsJpeg2);
        EXPECT_EQ(e.width, 20);
        EXPECT_EQ(e.height, 10);
        // No shape follows, so the bitmap is still waiting to be claimed. A DefineShape would set
        // this back to 0.
        EXPECT_EQ(a->lastBitmapId, 9);
        ExpectPreviewIsDecoded(e.preview, jpeg);
    }
}

// The first bytes of a PNG file of width x height: signature and IHDR (the CRC is not read).
Bytes PngHeaderBytes(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) Append(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    Append(out, {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return out;
}

TEST(AnalysisJpegTest, PngAndGifDataInJpegRecordsKeepTheScanSizeAndGiveTheirOwn)
{
    // A GIF89a of logical screen 300 x 2 (little-endian), then a few bytes.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
    const Bytes png = PngHeaderBytes(70000, 3);
    struct Case {
        const char* name;
        uint16_t code;
        Bytes body;
        uint8_t format;
        int32_t width, height;
    };
    const Case cases[] = {
        {"PNG in JPEG2", tag::DefineBitsJpeg2, DefineBitsJpeg2Body(4, png), 2, 70000, 3},
        {"PNG in JPEG2 after the stray pair", tag::DefineBitsJpeg2, DefineBitsJpeg2Body(4, Cat({StrayMarkerPair(), png})),
         2, 70000, 3},
        // AlphaDataOffset 13, the GIF, then an alpha plane that is not used.
        {"GIF in JPEG3", tag::DefineBitsJpeg3, Cat({{4, 0, 13, 0, 0, 0}, gif, {0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}}), 3,
         300, 2},
        {"JPEG in JPEG2", tag::DefineBitsJpeg2, DefineBitsJpeg2Body(4, JpegFrameHeaderOnly(64, 48)), 1, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(SwfBuilder().Tag(c.code, c.body).End().Build());
        ASSERT_EQ(a->images.Count(), 1);
        const ImageEntry& e = *a->images.At(0);
        EXPECT_EQ(e.dataFormat, c.format);
        EXPECT_EQ(e.dataWidth, c.width);
        EXPECT_EQ(e.dataHeight, c.height);
        // The JPEG scan measures only JPEG data, and the JPEG decoder makes no preview of the rest.
        EXPECT_EQ(e.width, c.format == 1 ? c.width : 0);
        EXPECT_EQ(e.preview, 0u);
    }
}

TEST(AnalysisJpegTest, DefineBitsJpeg4IsListedOnlyWhenAsked)
{
    const Bytes jpeg = EncodeJpeg(6, 4, Solid(6, 4, 200, 30, 30));
    // AlphaDataOffset, the deblocking parameter, the JPEG data, no alpha plane.
    Bytes body = {7, 0, uint8_t(jpeg.size()), uint8_t(jpeg.size() >> 8), 0, 0, 0x00, 0x01};
    body = Cat({body, jpeg});
    const Bytes movie = SwfBuilder().Tag(90, body).Tag(tag::DefineShape, {5, 0}).End().Build();
    {
        Analysed a(movie);
        EXPECT_EQ(a->images.Count(), 0);
        EXPECT_EQ(a->lastBitmapId, 0);
    }
    ListDefineBitsJpeg4(true);
    Analysed b(movie);
    ListDefineBitsJpeg4(false);
    ASSERT_EQ(b->images.Count(), 1);
    const ImageEntry& e = *b->images.At(0);
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(e.tagCode, 90);
    EXPECT_EQ(e.kind, ImageKindJpeg4);
    EXPECT_EQ(e.width, 6);
    EXPECT_EQ(e.height, 4);
    EXPECT_EQ(e.shapeId, 5);
    EXPECT_NE(e.preview, 0u);
}

// A bitmap keeps its place in the list even if nothing can be shown for it. A preview handle of 0
// means that there is no picture, so code using the list has to test for it.
TEST(AnalysisJpegTest, UndecodableJpegDataIsListedWithoutPreview)
{
    // A frame header and nothing to decode: the size is known, the picture is not.
    const Bytes data = JpegFrameHeaderOnly(64, 48);
    Analysed a(SwfBuilder().Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(2, data)).End().Build());
    ASSERT_EQ(a->images.Count(), 1);
    EXPECT_EQ(a->images.At(0)->width, 64);
    EXPECT_EQ(a->images.At(0)->height, 48);
    EXPECT_EQ(a->images.At(0)->preview, 0u);
    // Data whose header scan fails has size 0.
    Analysed b(SwfBuilder().Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(2, {0x12, 0x34})).End().Build());
    ASSERT_EQ(b->images.Count(), 1);
    EXPECT_EQ(b->images.At(0)->width, 0);
    EXPECT_EQ(b->images.At(0)->height, 0);
    EXPECT_EQ(b->images.At(0)->preview, 0u);
}

// The preview has no alpha channel: a pixel is either taken from the JPEG unchanged or made white.
// Half transparent pixels (0x80) become plain white as well; they are not blended.
TEST(AnalysisJpegTest, DefineBitsJpeg3WhitensEveryPixelThatIsNotOpaque)
{
    const int w = 16;
    const int h = 8;
    const Bytes jpeg = EncodeJpeg(w, h, Solid(w, h, 30, 160, 60));
    int dw = 0;
    int dh = 0;
    const Bytes decoded = DecodeJpegRgb(jpeg, dw, dh);
    // Columns 0-3 transparent, 4-7 half transparent, 8-15 opaque; the bottom row opaque too.
    Bytes alpha;
    for (int y = 0; y < h; ++y) {
        // With h = 8, row 7 is opaque over its full width while the rows above are opaque from
        // column 8. That makes top and bottom differ, so an alpha plane applied upside down would
        // fail.
        for (int x = 0; x < w; ++x) alpha.push_back(y == h - 1 || x >= 8 ? 0xFF : x >= 4 ? 0x80 : 0x00);
    }
    Analysed a(SwfBuilder().Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3Body(3, jpeg, alpha)).End().Build());
    EXPECT_TRUE(a.messages.All().empty());
    ASSERT_EQ(a->images.Count(), 1);
    const ImageEntry& e = *a->images.At(0);
    EXPECT_EQ(e.kind, ImageKindJpeg3);
    EXPECT_EQ(e.width, w);
    EXPECT_EQ(e.height, h);
    EXPECT_EQ(a->jpegWork, jpeg);
    ASSERT_NE(e.preview, 0u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &decoded[(static_cast<size_t>(y) * w + x) * 3];
            const Bgr expected = alpha[static_cast<size_t>(y) * w + x] == 0xFF ? Bgr{p[2], p[1], p[0]} : kWhite;
            ASSERT_EQ(PixelAt(e.preview, x, y), expected) << x << "," << y;
        }
    }
}

// The picture itself is black, so white can only come from the alpha plane. A plane of zeros is
// taken as fully transparent, not as missing.
TEST(AnalysisJpegTest, DefineBitsJpeg3WithAnAllZeroAlphaPlaneIsWhite)
{
    const Bytes jpeg = EncodeJpeg(8, 8, Solid(8, 8, 0, 0, 0));
    Analysed a(SwfBuilder().Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3Body(3, jpeg, Bytes(64, 0))).End().Build());
    ASSERT_EQ(a->images.Count(), 1);
    ASSERT_NE(a->images.At(0)->preview, 0u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(a->images.At(0)->preview, x, y), kWhite);
    }
}

TEST(AnalysisJpegTest, DefineBitsJpeg3CutsTheStrayPairsOutOfItsData)
{
    Bytes tables;
    Bytes image;
    EncodeJpegAbbreviated(8, 8, Solid(8, 8, 90, 90, 200), tables, image);
    // Tables and image stored one after the other: FF D9 FF D8 lies between them.
    const Bytes stored = Cat({tables, image});
    // Four bytes fewer than stored: the end marker of the tables and the start marker of the image
    // are gone, leaving one marker at either end.
    const Bytes expected = Cat({Slice(tables, 0, tables.size() - 2), Slice(image, 2, image.size())});
    // One alpha byte for each of the 8 x 8 pixels. Being opaque throughout, it lets the preview
    // equal the decoded JPEG exactly.
    const Bytes opaque(64, 0xFF);

    Analysed a(SwfBuilder().Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3Body(5, stored, opaque)).End().Build());
    EXPECT_EQ(a->jpegWork, expected);
    ASSERT_EQ(a->images.Count(), 1);
    EXPECT_EQ(a->images.At(0)->width, 8);
    ExpectPreviewIsDecoded(a->images.At(0)->preview, expected);

    // A leading pair is dropped as well; the alpha plane still starts after the declared length.
    const Bytes leading = Cat({StrayMarkerPair(), stored});
    Analysed b(SwfBuilder().Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3Body(5, leading, opaque)).End().Build());
    EXPECT_TRUE(b.messages.All().empty());
    EXPECT_EQ(b->jpegWork, expected);
    ExpectPreviewIsDecoded(b->images.At(0)->preview, expected);
}

// The length inside the body is bounded by the body, and the walk goes on by the record's own
// length. That is why the DefineSound behind the bitmap is still listed.
TEST(AnalysisJpegTest, DefineBitsJpeg3WhoseJpegLengthRunsPastTheBody)
{
    const Bytes jpeg = EncodeJpeg(8, 8);
    // AlphaDataOffset claims more than the body holds: the data is cut to the body and the
    // alpha plane is empty, so inflating it fails and the preview is white.
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3BodyRaw(5, 0x7FFFFFF0, jpeg, {}))
                   .Tag(tag::DefineSound, DefineSoundBody(1, 0x2A, 10))
                   .End()
                   .Build());
    // One message, from inflating the empty alpha plane. The JPEG part is complete, so the size is
    // known and a preview exists, but with no alpha data it is white.
    EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kInflateFailed});
    ASSERT_EQ(a->images.Count(), 1);
    EXPECT_EQ(a->jpegWork, jpeg);
    EXPECT_EQ(a->images.At(0)->width, 8);
    ASSERT_NE(a->images.At(0)->preview, 0u);
    EXPECT_EQ(PixelAt(a->images.At(0)->preview, 3, 3), kWhite);
    EXPECT_EQ(a->sounds.Count(), 1);
}

// ---- lossless bitmaps ----

TEST(AnalysisLosslessTest, HeaderFieldsAndKinds)
{
    struct Case {
        uint16_t code;
        uint8_t format;
        bool preview;
    };
    // 15-bit pixels exist only in DefineBitsLossless; format 7 is unknown.
    const Case cases[] = {
        {tag::DefineBitsLossless, 3, true},   {tag::DefineBitsLossless, 4, true},
        {tag::DefineBitsLossless, 5, true},   {tag::DefineBitsLossless2, 3, true},
        {tag::DefineBitsLossless2, 4, false}, {tag::DefineBitsLossless2, 5, true},
        {tag::DefineBitsLossless, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.format));
        // 5 x 3 pixels; enough data for every format (the surplus is never asked for).
        const int colours = c.format == 3 ? 2 : 0;
        // Colour table entries are R, G, B in DefineBitsLossless and carry a fourth byte, alpha,
        // in DefineBitsLossless2.
        const int entryBytes = c.code == tag::DefineBitsLossless2 ? 4 : 3;
        // Rows padded to 4 bytes: 8 indices, 12 bytes of 15-bit pixels, 20 bytes of 32-bit pixels.
        const size_t bytes = c.format == 3 ? colours * entryBytes + 8 * 3 : c.format == 4 ? 12 * 3 : 5 * 3 * 4;
        // For 5 x 3 pixels the data comes to 2 * 3 + 8 * 3 = 30 or 2 * 4 + 8 * 3 = 32 bytes for
        // format 3, 12 * 3 = 36 for format 4 and 5 * 3 * 4 = 60 for the others.
        const Bytes body = LosslessBody(0x1234, c.format, 5, 3, Bytes(bytes, 0), colours);
        Analysed a(SwfBuilder().Tag(c.code, body).End().Build());
        EXPECT_TRUE(a.messages.All().empty());
        ASSERT_EQ(a->images.Count(), 1);
        const ImageEntry& e = *a->images.At(0);
        EXPECT_EQ(e.id, 0x1234);
        // For lossless bitmaps the kind is the format byte itself, stored even when the format is
        // unknown, as with 7.
        EXPECT_EQ(e.kind, c.format);
        EXPECT_EQ(e.tagCode, c.code);
        EXPECT_EQ(e.width, 5);
        EXPECT_EQ(e.height, 3);
        // A format that can't be shown is passed over quietly: there is no message, and the entry
        // keeps its id and size.
        EXPECT_EQ(e.preview != 0, c.preview);
        EXPECT_EQ(a->lastBitmapId, 0x1234);
    }
}

// The first byte of a pixel is reserved in this tag. If it were read as alpha, as in
// DefineBitsLossless2, these zeros would turn the whole picture white.
TEST(AnalysisLosslessTest, OpaqueDefineBitsLosslessKeepsEveryPixel)
{
    // Reserved bytes 0, as every ordinary DefineBitsLossless stores them: the picture keeps
    // its colours (a pixel is X R G B, the DIB stores B G R).
    const Bytes pixels = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,   // red, green
                          0x00, 0x00, 0x00, 0xFF, 0x00, 0x10, 0x20, 0x30};  // blue, 10 20 30
    Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, LosslessBody(1, 5, 2, 2, pixels)).End().Build());
    ASSERT_EQ(a->images.Count(), 1);
    const PreviewHandle p = a->images.At(0)->preview;
    ASSERT_NE(p, 0u);
    EXPECT_EQ(HeaderOf(p).bitCount, 24);
    EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0x00, 0x00, 0xFF}));
    EXPECT_EQ(PixelAt(p, 1, 0), (Bgr{0x00, 0xFF, 0x00}));
    EXPECT_EQ(PixelAt(p, 0, 1), (Bgr{0xFF, 0x00, 0x00}));
    EXPECT_EQ(PixelAt(p, 1, 1), (Bgr{0x30, 0x20, 0x10}));
}

// Here the first byte of a pixel is its alpha. The same colour is stored three times with alpha
// 0xFF, 0x80 and 0x00, so any difference in the preview comes from alpha alone.
TEST(AnalysisLosslessTest, DefineBitsLossless2ShowsOnlyOpaquePixels)
{
    const Bytes pixels = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30};
    Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless2, LosslessBody(1, 5, 3, 1, pixels)).End().Build());
    const PreviewHandle p = a->images.At(0)->preview;
    ASSERT_NE(p, 0u);
    EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0x30, 0x20, 0x10}));
    EXPECT_EQ(PixelAt(p, 1, 0), kWhite);  // half transparent
    EXPECT_EQ(PixelAt(p, 2, 0), kWhite);
}

TEST(AnalysisLosslessTest, FifteenBitPixelsAreSwappedIntoTheDib)
{
    // Width 1: rows of 2 bytes padded to 4. Pure red 7C 00 on top, pure blue 00 1F below.
    const Bytes pixels = {0x7C, 0x00, 0xAA, 0xBB, 0x00, 0x1F, 0xCC, 0xDD};
    Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, LosslessBody(1, 4, 1, 2, pixels)).End().Build());
    const PreviewHandle p = a->images.At(0)->preview;
    ASSERT_NE(p, 0u);
    EXPECT_EQ(HeaderOf(p).bitCount, 16);
    // 15-bit pixels are stored high byte first and the DIB wants them low byte first, so 7C 00
    // becomes 00 7C. The swap runs over the full row, which is why the padding AA BB comes out as
    // BB AA.
    EXPECT_EQ(Bytes(DibRow(p, 0), DibRow(p, 0) + 4), (Bytes{0x00, 0x7C, 0xBB, 0xAA}));
    EXPECT_EQ(Bytes(DibRow(p, 1), DibRow(p, 1) + 4), (Bytes{0x1F, 0x00, 0xDD, 0xCC}));
}

TEST(AnalysisLosslessTest, ColourMappedIndicesFollowTheColourTable)
{
    // Width 3, stride 4 (the fourth byte of each row is padding, here index 1).
    const Bytes indices = {0, 1, 0, 1, /* row 2 */ 1, 1, 0, 1};
    {
        SCOPED_TRACE("DefineBitsLossless: 3-byte entries, indices from byte 6");
        // Two entries of three bytes, red and blue, fill bytes 0 to 5, and the index rows follow
        // at once without padding in between.
        const Bytes data = Cat({{0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}, indices});
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, LosslessBody(1, 3, 3, 2, data, 2)).End().Build());
        const PreviewHandle p = a->images.At(0)->preview;
        ASSERT_NE(p, 0u);
        EXPECT_EQ(HeaderOf(p).bitCount, 8);
        const Bgr red{0, 0, 0xFF};
        const Bgr blue{0xFF, 0, 0};
        EXPECT_EQ(PixelAt(p, 0, 0), red);
        EXPECT_EQ(PixelAt(p, 1, 0), blue);
        EXPECT_EQ(PixelAt(p, 2, 0), red);
        // The second row starts at index byte 4, after the padding. If rows were read with a
        // stride of 3, this pixel would get the padding byte at 3, and the pixels after it would
        // be shifted too.
        EXPECT_EQ(PixelAt(p, 0, 1), blue);
        EXPECT_EQ(PixelAt(p, 1, 1), blue);
        EXPECT_EQ(PixelAt(p, 2, 1), red);
        // The padding index is copied along with its row, as the DIB rows have the same 4-byte
        // stride.
        EXPECT_EQ(Bytes(DibRow(p, 0), DibRow(p, 0) + 4), (Bytes{0, 1, 0, 1}));
    }
    {
        SCOPED_TRACE("DefineBitsLossless2: 4-byte entries, indices from byte 8");
        // The entries are R, G, B and alpha: an opaque red and a blue with alpha 0x80.
        // Transparency belongs to the table entry here, so each pixel using index 1 turns white.
        const Bytes data = Cat({{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}, indices});
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless2, LosslessBody(1, 3, 3, 2, data, 2)).End().Build());
        const PreviewHandle p = a->images.At(0)->preview;
        ASSERT_NE(p, 0u);
        EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0, 0, 0xFF}));
        EXPECT_EQ(PixelAt(p, 1, 0), kWhite);  // entry 1 is half transparent
        EXPECT_EQ(PixelAt(p, 1, 1), kWhite);
    }
}

// Three outcomes are kept apart: a stream that breaks off gives a message and no preview, a
// complete stream with too few bytes gives neither, and one with too many gives a message but
// keeps the preview.
TEST(AnalysisLosslessTest, DataThatIsShortGetsNoPreviewAndLongDataIsReported)
{
    const Bytes pixels(4 * 4 * 4, 0x00);  // 4 x 4 black, opaque for code 20
    const Bytes stream = Zlib(pixels);
    {
        SCOPED_TRACE("truncated stream");
        // Half of the compressed bytes can't reach the end of the stream, so inflating fails. The
        // size is still listed because it stands in front of the compressed data.
        const Bytes body = LosslessBodyRaw(1, 5, 4, 4, Slice(stream, 0, stream.size() / 2));
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, body).End().Build());
        EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kInflateFailed});
        ASSERT_EQ(a->images.Count(), 1);
        EXPECT_EQ(a->images.At(0)->width, 4);
        EXPECT_EQ(a->images.At(0)->preview, 0u);
    }
    {
        SCOPED_TRACE("a complete stream of fewer pixels than declared");
        // 48 bytes for a picture that needs 4 * 4 * 4 = 64. The stream itself ends properly, so
        // inflating reports nothing and the missing row is found by comparing sizes.
        const Bytes body = LosslessBody(1, 5, 4, 4, Bytes(4 * 3 * 4, 0x00));
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, body).End().Build());
        EXPECT_TRUE(a.messages.All().empty());
        ASSERT_EQ(a->images.Count(), 1);
        EXPECT_EQ(a->images.At(0)->preview, 0u);
    }
    {
        SCOPED_TRACE("colour-mapped stream holding the table but not every row");
        // 2 colours of 3 bytes, then rows of 4 bytes: 6 + 4 * 2 bytes are needed, 6 + 4 given.
        const Bytes body = LosslessBody(1, 3, 3, 2, Bytes(6 + 4, 0x00), 2);
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, body).End().Build());
        EXPECT_TRUE(a.messages.All().empty());
        EXPECT_EQ(a->images.At(0)->preview, 0u);
    }
    {
        SCOPED_TRACE("more data than the picture holds");
        // The picture needs 4 * 2 * 4 = 32 bytes and the stream holds 64. The first 32 fill it,
        // which is why pixel (3, 1), the last one, can be checked below.
        const Bytes body = LosslessBody(1, 5, 4, 2, pixels);
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, body).End().Build());
        EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kInflateOverflow});
        ASSERT_EQ(a->images.Count(), 1);
        EXPECT_NE(a->images.At(0)->preview, 0u);
        EXPECT_EQ(PixelAt(a->images.At(0)->preview, 3, 1), (Bgr{0, 0, 0}));
    }
    {
        SCOPED_TRACE("header cut short: listed by its id");
        // The body ends after the id (7), the format (5) and one byte of the width. The fields
        // read whole are kept and the size stays 0.
        Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, {0x07, 0x00, 0x05, 0x04}).End().Build());
        ASSERT_EQ(a->images.Count(), 1);
        EXPECT_EQ(a->images.At(0)->id, 7);
        EXPECT_EQ(a->images.At(0)->kind, 5);
        EXPECT_EQ(a->images.At(0)->width, 0);
        EXPECT_EQ(a->images.At(0)->preview, 0u);
    }
}

TEST(AnalysisLosslessTest, HugePicturesAreListedWithoutPreview)
{
    // 65535 x 65535 claimed by a few bytes: nothing is allocated for it.
    Analysed a(SwfBuilder().Tag(tag::DefineBitsLossless, LosslessBody(1, 5, 0xFFFF, 0xFFFF, Bytes(16, 0))).End().Build());
    EXPECT_TRUE(a.messages.All().empty());
    ASSERT_EQ(a->images.Count(), 1);
    // At four bytes a pixel this picture would take 65535 * 65535 * 4 = 17179344900 bytes, more
    // than 32 bits can hold. The size is still listed as the header gives it.
    EXPECT_EQ(a->images.At(0)->width, 0xFFFF);
    EXPECT_EQ(a->images.At(0)->preview, 0u);
}

// ---- shapes and placements ----

TEST(AnalysisLinkTest, BitmapShapeAndPlacement)
{
    const Bytes jpeg = JpegFrameHeaderOnly(4, 4);
    // Bounds are in twips, 20 to a pixel: 80 x 80 twips for the 4 x 4 picture.
    const Bytes bounds = EncodeRect(0, 80, 0, 80);
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, jpeg))
                   .Tag(tag::DefineShape, DefineShapeBody(5, bounds, 1))
                   .Tag(tag::PlaceObject2, PlaceObject2Body(0x04, 3, 5, {0x00}))
                   .Tag(tag::PlaceObject2, PlaceObject2Body(0x01, 9, std::nullopt, {0x00}))  // a move
                   .Tag(tag::DefineShape, DefineShapeBody(6, bounds, 1))                    // already claimed
                   .ShowFrame()
                   .End()
                   .Build());
    ASSERT_EQ(a->images.Count(), 1);
    // The link goes through lastBitmapId: the bitmap sets it to 1, shape 5 takes it and resets it
    // to 0, so shape 6 finds nothing to claim and doesn't overwrite the 5.
    EXPECT_EQ(a->images.At(0)->shapeId, 5);
    // Depth 3 comes from the placement whose character is shape 5. The move at depth 9 names no
    // character, so it can't be tied to a shape and changes nothing.
    EXPECT_EQ(a->images.At(0)->depth, 3);
    EXPECT_EQ(a->lastBitmapId, 0);
    EXPECT_TRUE(a.messages.All().empty());
}

// One slot remembers the latest bitmap, so bitmap 2 pushes bitmap 1 out before any shape comes.
// The DefineShape2 and DefineShape3 records leave the slot alone, and shape 11 can still claim
// bitmap 2.
TEST(AnalysisLinkTest, OnlyDefineShapeClaimsTheLatestBitmap)
{
    const Bytes jpeg = JpegFrameHeaderOnly(4, 4);
    const Bytes bounds = EncodeRect(0, 80, 0, 80);
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, jpeg))
                   .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(2, jpeg))
                   .Tag(tag::DefineShape2, DefineShapeBody(7, bounds, 2))
                   .Tag(tag::DefineShape3, DefineShapeBody(8, bounds, 2))
                   .Tag(tag::DefineShape2, DefineShapeBody(9, bounds, 2))
                   .Tag(tag::DefineShape2, DefineShapeBody(10, bounds, 2))
                   .Tag(tag::DefineShape, DefineShapeBody(11, bounds, 2))
                   .Tag(tag::PlaceObject2, PlaceObject2Body(0x00, 4, 11))
                   .End()
                   .Build());
    ASSERT_EQ(a->images.Count(), 2);
    EXPECT_EQ(a->images.At(0)->shapeId, 0);  // the shape came after a later bitmap
    EXPECT_EQ(a->images.At(1)->shapeId, 11);
    EXPECT_EQ(a->images.At(1)->depth, 4);
    // One DefineShape2 warning however many follow.
    EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kShape2});
}

TEST(AnalysisWarningTest, EachDocumentGivesTheDefineShape2WarningOnce)
{
    const Bytes movie = SwfBuilder()
                            .Tag(tag::DefineShape2, {0x05, 0x00})
                            .Tag(tag::DefineShape2, {0x06, 0x00})
                            .End()
                            .Build();
    Analysed first(movie);
    Analysed second(movie);
    EXPECT_EQ(first.messages.Texts(), std::vector<std::string>{kShape2});
    EXPECT_EQ(second.messages.Texts(), std::vector<std::string>{kShape2});
}

// The one-byte shape has no whole id and must leave the bitmap unclaimed; otherwise the next
// shape, which has an id and nothing else, could not link as 5.
TEST(AnalysisLinkTest, CutShortShapesAndPlacementsLinkNothing)
{
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, JpegFrameHeaderOnly(4, 4)))
                   .Tag(tag::DefineShape, {0x05})
                   .Tag(tag::DefineShape, {0x05, 0x00})
                   .Tag(tag::PlaceObject2, {0x02, 0x03, 0x00, 0x05})  // character id cut off
                   .End()
                   .Build());
    EXPECT_EQ(a->images.At(0)->shapeId, 5);
    // The placement names depth 3 and the low byte of character 5. Had the half-read id been used,
    // it would match the shape and the depth would be 3.
    EXPECT_EQ(a->images.At(0)->depth, 0);
}

// ---- warnings ----

TEST(AnalysisWarningTest, ShownInTagOrderAtTheirOwnFrequency)
{
    // Buttons warn each time, three times here. Stream blocks warn once per document, and so do
    // embedded texts, with DefineText and DefineText2 sharing one flag. DefineShape2 warns once
    // for its two records.
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineButton, {0x01, 0x00, 0x00, 0x00})
                   .Tag(tag::SoundStreamBlock, {0x00, 0x00})
                   .Tag(tag::DefineText, {0x02, 0x00})
                   .Tag(tag::DefineButton, {0x03, 0x00, 0x00, 0x00})
                   .Tag(tag::SoundStreamBlock, {0x00, 0x00})
                   .Tag(tag::DefineText2, {0x04, 0x00})
                   .Tag(tag::DefineShape2, {0x05, 0x00})
                   .Tag(tag::DefineButton, {0x06, 0x00, 0x00, 0x00})
                   .Tag(tag::DefineShape2, {0x07, 0x00})
                   .End()
                   .Build());
    EXPECT_EQ(a.messages.Texts(),
              (std::vector<std::string>{kOldButton, kStreamSound, kEmbeddedText, kOldButton, kShape2, kOldButton}));
    for (const Message& m : a.messages.All()) EXPECT_EQ(m.kind, MessageKind::Plain);
    // These two flags belong to the document, so another document warns afresh. The DefineShape2
    // flag is a global that ShowWarning handles.
    EXPECT_TRUE(a->streamSoundWarned);
    EXPECT_TRUE(a->embeddedTextWarned);
}

TEST(AnalysisWarningTest, ShowWarningModes)
{
    RecordingMessages messages;
    ScopedMessages scope(messages);
    bool shape2Warned = true;
    ShowWarning(shape2Warned, 0);
    EXPECT_FALSE(shape2Warned);
    ShowWarning(shape2Warned, 1);
    ShowWarning(shape2Warned, 1);
    EXPECT_TRUE(shape2Warned);
    ShowWarning(shape2Warned, 0);
    EXPECT_FALSE(shape2Warned);
    ShowWarning(shape2Warned, 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kShape2, kShape2}));
}

// ---- sounds ----

TEST(AnalysisSoundTest, FlagsGiveFormatRateAndChannels)
{
    // An example: 0x15 is 0001 01 0 1, that is format 1 (ADPCM), rate code 1 (11025 Hz), 8-bit,
    // stereo. Formats 4, 5 and 15 have no name in the list and are kept with an empty one, their
    // rate and channels still read.
    struct Case {
        uint8_t flags;
        const char* name;
        uint16_t rate;
        uint8_t stereo;
    };
    // format << 4 | rate << 2 | 16-bit << 1 | stereo
    const Case cases[] = {
        {0x2A, "MP3", 22050, 0},  {0x3F, "WAV(little endian)", 44100, 1},
        {0x00, "WAV", 5512, 0},   {0x15, "ADPCM", 11025, 1},
        {0x4E, "", 44100, 0},     {0x5E, "", 44100, 0},
        {0x62, "Nellymoser", 5512, 0}, {0xF1, "", 5512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Analysed a(SwfBuilder().Tag(tag::DefineSound, DefineSoundBody(12, c.flags, 0x01020304, {1, 2, 3})).End().Build());
        ASSERT_EQ(a->sounds.Count(), 1);
        const SoundEntry& s = *a->sounds.At(0);
        EXPECT_EQ(s.id, 12);
        EXPECT_EQ(s.formatName, c.name);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.stereo, c.stereo);
        // The four bytes of the count all differ, so a wrong byte order or a count read from the
        // wrong offset can't pass.
        EXPECT_EQ(s.sampleCount, 0x01020304u);
    }
}

// The first 256 sounds are kept and later ones dropped: the last entry has id 256, and 257 is
// nowhere in the list.
TEST(AnalysisSoundTest, TheListHoldsAtMost256)
{
    SwfBuilder movie;
    for (int i = 1; i <= 257; ++i) movie.Tag(tag::DefineSound, DefineSoundBody(static_cast<uint16_t>(i), 0x2A, 100));
    Analysed a(movie.End().Build());
    ASSERT_EQ(a->sounds.Count(), 256);
    EXPECT_EQ(a->sounds.At(255)->id, 256);
}

// ---- buttons ----

std::vector<std::pair<std::string, std::string>> UrlsOf(SwfDocument& d, uint16_t buttonId)
{
    // Gathers the URL and target pairs in list order, so comparing the result also checks the
    // order and the count. The owner is checked on the way, because the pairs no longer carry the
    // button id.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& u : d.urls) {
        EXPECT_EQ(u->buttonId, buttonId);
        out.emplace_back(u->url, u->target);
    }
    return out;
}

using UrlList = std::vector<std::pair<std::string, std::string>>;

TEST(AnalysisButtonTest, GetUrlActionsOfEveryConditionRecord)
{
    // Character records stand between the header and the conditions, so the conditions can only be
    // found through the ActionOffset field, not at a fixed place.
    const Bytes records = Cat({ButtonRecord(2, 1), ButtonRecord(3, 2)});
    struct Case {
        const char* name;
        std::vector<ButtonCondition> conditions;
        UrlList expected;
    };
    // In the case with other actions, codes below 0x80 are a single byte while 0x96 and 0x9A bring
    // a length and data. Mixing up the two forms would lose the GetURL between them.
    const Case cases[] = {
        {"no actions", {}, {}},
        {"one", {{0x0008, ActionGetUrl("http://example.com/", "_blank")}}, {{"http://example.com/", "_blank"}}},
        {"two records",
         {{0x0008, ActionGetUrl("a.html", "")}, {0x0004, ActionGetUrl("b.html", "_top")}},
         {{"a.html", ""}, {"b.html", "_top"}}},
        {"other actions stepped over",
         {{0x0008, Cat({Action(0x07), Action(0x9A, {0x01}), Action(0x96, CStr("x")), ActionGetUrl("c", "d"),
                        Action(0x06)})}},
         {{"c", "d"}}},
        {"two in one record", {{0x0008, Cat({ActionGetUrl("e", "f"), ActionGetUrl("g", "h")})}}, {{"e", "f"}, {"g", "h"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(SwfBuilder().Tag(tag::DefineButton2, DefineButton2Body(21, c.conditions, records)).End().Build());
        EXPECT_EQ(UrlsOf(*a, 21), c.expected);
        EXPECT_TRUE(a.messages.All().empty());
    }
}

// The strings are cut to 255 and 31 bytes. The target still starts with its own first letter, so
// reading goes on behind the URL's real end at 300, not at the cut.
TEST(AnalysisButtonTest, LongStringsAreCutToTheirFields)
{
    const std::string url(300, 'u');
    const std::string target(40, 't');
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineButton2, DefineButton2Body(1, {{0x0008, ActionGetUrl(url, target)}}))
                   .End()
                   .Build());
    ASSERT_EQ(a->urls.Count(), 1);
    EXPECT_EQ(a->urls.At(0)->url, std::string(255, 'u'));
    EXPECT_EQ(a->urls.At(0)->target, std::string(31, 't'));
}

TEST(AnalysisButtonTest, MalformedRecordsEndCleanly)
{
    // Two records, so that each broken case shows which of them is still read. The URLs "one" and
    // "two" tell them apart.
    const std::vector<ButtonCondition> two = {{0x0008, ActionGetUrl("one", "")}, {0x0008, ActionGetUrl("two", "")}};
    const Bytes good = DefineButton2Body(1, two);
    // Offsets in the body: ActionOffset at 3 is 3 (no character records), so the first
    // record starts at 6 and the second at 6 + its CondActionSize.
    const uint32_t firstSize = good[6] | good[7] << 8;
    const uint32_t second = 6 + firstSize;

    struct Case {
        const char* name;
        Bytes body;
        UrlList expected;
    };
    // Works on a copy of the good body and overwrites one 16-bit field, low byte first. The
    // original stays intact for the other cases, which are built from the same bytes.
    auto patched = [&](size_t at, uint16_t value) {
        Bytes b = good;
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
        return b;
    };
    // In the loop case the second record's size is 0x10000 - firstSize; added to its offset 6 +
    // firstSize in 16 bits, that gives 6 again. The cut at second + 3 leaves three of the four
    // header bytes, the cut at second + 4 + 3 + 2 two letters of the URL.
    const Case cases[] = {
        {"well formed", good, {{"one", ""}, {"two", ""}}},
        // The second record points back at the first (16-bit wrap): each is read once.
        {"loop back", patched(second, static_cast<uint16_t>(0x10000 - firstSize)), {{"one", ""}, {"two", ""}}},
        {"points outside", patched(6, 0x4000), {{"one", ""}}},
        {"action offset outside", patched(3, 0x7000), {}},
        // The first record's action claims more than its record: that record yields nothing.
        {"action length runs off", patched(6 + 4 + 1, 0xFFFF), {{"two", ""}}},
        {"cut inside the second record", Slice(good, 0, second + 3), {{"one", ""}}},
        // An action running past the body is not read.
        {"cut inside a URL", Slice(good, 0, second + 4 + 3 + 2), {{"one", ""}}},
        {"too short for the header", {0x01, 0x00, 0x00, 0x03}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound after the button shows that a broken body affects only its own record, because
        // the walk moves on by the record length.
        Analysed a(SwfBuilder().Tag(tag::DefineButton2, c.body).Tag(tag::DefineSound, DefineSoundBody(9, 0, 1)).End().Build());
        EXPECT_EQ(UrlsOf(*a, 1), c.expected);
        EXPECT_EQ(a->sounds.Count(), 1);  // the walk went on
    }
}

TEST(AnalysisButtonTest, UnterminatedUrlEndsWithItsAction)
{
    Analysed a(SwfBuilder()
                   .Tag(tag::DefineButton2, DefineButton2Body(1, {{0x0008, Action(0x83, Str("http://x"))}}))
                   .End()
                   .Build());
    EXPECT_EQ(UrlsOf(*a, 1), (UrlList{{"http://x", ""}}));
}

// ---- edit texts ----

TEST(AnalysisEditTextTest, FieldsReadAfterTheFlags)
{
    struct Case {
        const char* name;
        EditTextField field;
        uint16_t fontHeight;
        std::string text;
    };
    // Builds a field from common values and lets each case change what it needs. The four bounds
    // all differ and one is negative, so swapped sides or a lost sign would show. The variable
    // name stands before the text and has to be skipped to reach it.
    auto makeField = [](auto&& change) {
        EditTextField s;
        s.id = 14;
        s.bounds = EncodeRect(-40, 2000, 20, 400);
        s.variableName = "var";
        change(s);
        return s;
    };
    // The optional fields follow the flags without gaps, so each one present moves the text
    // further back. A flag overlooked by the reader would give a wrong height or text. The bits in
    // extraFlags1 and extraFlags2 add no field and must not move anything.
    const Case cases[] = {
        {"no text", makeField([](EditTextField&) {}), 0, ""},
        {"font and text", makeField([](EditTextField& s) { s.fontId = 2; s.fontHeight = 240; s.initialText = "abc"; }), 240, "abc"},
        {"every optional field",
         makeField([](EditTextField& s) {
             s.fontId = 2;
             s.fontHeight = 360;
             s.textColor = 0x112233FF;
             s.maxLength = 40;
             s.layout = true;
             s.initialText = "long field";
             s.extraFlags1 = 0x40 | 0x20 | 0x08;  // word wrap, multiline, read-only
             s.extraFlags2 = 0x08 | 0x02;         // border, HTML
         }),
         360, "long field"},
        {"colour and text without font",
         makeField([](EditTextField& s) { s.textColor = 0; s.initialText = "c"; }), 0, "c"},
        {"font class", makeField([](EditTextField& s) { s.fontClass = "MyFont"; s.fontHeight = 300; s.initialText = "xyz"; }),
         300, "xyz"},
        {"font and font class",
         makeField([](EditTextField& s) { s.fontId = 3; s.fontClass = "F"; s.fontHeight = 200; s.initialText = "q"; }), 200, "q"},
        {"empty text", makeField([](EditTextField& s) { s.initialText = ""; }), 0, ""},
        {"text cut to 255 bytes", makeField([](EditTextField& s) { s.initialText = std::string(300, 'x'); }), 0,
         std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(SwfBuilder().Tag(tag::DefineEditText, DefineEditTextBody(c.field)).End().Build());
        ASSERT_EQ(a->editTexts.Count(), 1);
        const EditTextEntry& e = *a->editTexts.At(0);
        EXPECT_EQ(e.id, 14);
        EXPECT_EQ(e.left, -40);
        EXPECT_EQ(e.right, 2000);
        EXPECT_EQ(e.top, 20);
        EXPECT_EQ(e.bottom, 400);
        EXPECT_EQ(e.fontHeight, c.fontHeight);
        EXPECT_EQ(e.initialText, c.text);
        // The result is a position in the list, not an id: the single entry is at index 0.
        EXPECT_EQ(a->FindEditTextById(14), 0);
    }
}

TEST(AnalysisEditTextTest, MissingFieldsLeaveWhatWasRead)
{
    EditTextField full;
    full.id = 5;
    full.bounds = EncodeRect(0, 100, 0, 50);
    full.fontId = 1;
    full.fontHeight = 240;
    full.variableName = "v";
    full.initialText = "hello";
    const Bytes body = DefineEditTextBody(full);
    const size_t rect = full.bounds.size();
    // The offset of the first optional field: two bytes of id, the bounds, two bytes of flags. The
    // cuts below are counted from here: the font id takes +0 and +1, the height +2 and +3, and the
    // variable name starts at +4.
    const size_t afterFlags = 2 + rect + 2;

    struct Case {
        const char* name;
        Bytes body;
        bool bounds;
        uint16_t fontHeight;
        std::string text;
    };
    // An entry is listed in each case with the fields read before the cut, the rest staying 0 or
    // empty. A height cut in half counts as not read, while a cut text keeps its letters: three
    // bytes off the end take the NUL, "o" and "l" and leave "hel".
    const Case cases[] = {
        {"whole", body, true, 240, "hello"},
        {"no final NUL", Slice(body, 0, body.size() - 1), true, 240, "hello"},
        {"cut in the text", Slice(body, 0, body.size() - 3), true, 240, "hel"},
        {"cut in the variable name", Slice(body, 0, afterFlags + 4 + 1), true, 240, ""},
        {"cut in the font height", Slice(body, 0, afterFlags + 3), true, 0, ""},
        {"cut after the flags", Slice(body, 0, afterFlags), true, 0, ""},
        {"cut before the flags", Slice(body, 0, 2 + rect + 1), true, 0, ""},
        {"RECT runs off", Cat({U16(5), {0xF8, 0x00}}), false, 0, ""},
        {"font class never ends",
         Cat({U16(5), full.bounds, {0x81, 0x80}, Str("Class")}), true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(SwfBuilder().Tag(tag::DefineEditText, c.body).End().Build());
        ASSERT_EQ(a->editTexts.Count(), 1);
        const EditTextEntry& e = *a->editTexts.At(0);
        EXPECT_EQ(e.id, 5);
        // In the RECT case the first five bits of 0xF8 ask for 31 bits a side, 5 + 4 * 31 = 129
        // bits in all, with two bytes there. The bounds then stay 0 as a whole.
        EXPECT_EQ(e.right, c.bounds ? 100 : 0);
        EXPECT_EQ(e.bottom, c.bounds ? 50 : 0);
        EXPECT_EQ(e.fontHeight, c.fontHeight);
        EXPECT_EQ(e.initialText, c.text);
    }
}

// ---- the walk ----

TEST(AnalysisWalkTest, CompressedAndForeignFiles)
{
    {
        SCOPED_TRACE("CWS");
        // The CWS signature is accepted, so there is no warning, but the tags are not walked: the
        // sound in the movie is not listed.
        Bytes movie = SwfBuilder(8, "CWS").Tag(tag::DefineSound, DefineSoundBody(1, 0x2A, 1)).End().Build();
        Analysed a(movie);
        EXPECT_TRUE(a.messages.All().empty());
        EXPECT_EQ(a->sounds.Count(), 0);
    }
    {
        SCOPED_TRACE("PNG");
        Analysed a(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'});
        EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kNotSwf});
    }
    {
        SCOPED_TRACE("two bytes");
        // Too short even for the three signature letters, this is reported in the same way as a
        // foreign file.
        Analysed a(Bytes{'F', 'W'});
        EXPECT_EQ(a.messages.Texts(), std::vector<std::string>{kNotSwf});
    }
}

TEST(AnalysisWalkTest, FirstTagFollowsTheFrameRect)
{
    // A one-byte RECT (n = 0): the first tag at offset 13.
    const Bytes movie = SwfBuilder().FrameRect({0x00}).Tag(tag::DefineSound, DefineSoundBody(3, 0x2A, 1)).End().Build();
    // 13 is the 8-byte file header, one byte of RECT, two of frame rate and two of frame count.
    // The check makes sure the fixture has this layout before the walk is tested on it.
    ASSERT_EQ(movie[13], 0x87);  // 14 << 6 | 7 = 0x0387, low byte first
    ASSERT_EQ(movie[14], 0x03);
    Analysed a(movie);
    ASSERT_EQ(a->sounds.Count(), 1);
    EXPECT_EQ(a->sounds.At(0)->id, 3);
}

TEST(AnalysisWalkTest, TruncatedMoviesListWhatCameBefore)
{
    // The body has 7 bytes and the short header 2, so a record here takes 9. The case cut 5 bytes
    // into the second record leaves its header and three bytes of body.
    const Bytes sound = TagRecord(tag::DefineSound, DefineSoundBody(1, 0x2A, 1));
    const Bytes movie = SwfBuilder().Raw(sound).Raw(TagRecord(tag::DefineSound, DefineSoundBody(2, 0x2A, 1))).End().Build();
    const size_t first = SwfBuilder().FirstTagOffset();
    struct Case {
        const char* name;
        Bytes movie;
        int sounds;
    };
    // A record counts only if its declared body fits in the movie. 0xFFFFFFF0 added to an offset
    // would wrap around in 32 bits and seem to fit. FF 03 announces a 32-bit length of which one
    // byte is there.
    const Case cases[] = {
        {"whole", movie, 2},
        {"no End tag", Slice(movie, 0, movie.size() - 2), 2},
        {"half an End tag", Slice(movie, 0, movie.size() - 1), 2},
        {"second record cut", Slice(movie, 0, first + sound.size() + 5), 1},
        {"long header cut", SwfBuilder().Raw(sound).Raw({0xFF, 0x03, 0x10}).Build(), 1},
        {"body length past the end",
         SwfBuilder().Raw(sound).Raw(TagRecordDeclaring(tag::DefineSound, 0xFFFFFFF0, DefineSoundBody(2, 0x2A, 1))).Build(), 1},
        {"short header past the end",
         SwfBuilder().Raw(sound).Raw(TagRecordDeclaring(tag::DefineSound, 40, DefineSoundBody(2, 0x2A, 1), false)).Build(), 1},
        {"cut inside the frame RECT", Slice(movie, 0, 12), 0},
        {"header only", Slice(movie, 0, first), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed a(c.movie);
        EXPECT_EQ(a->sounds.Count(), c.sounds);
        // A movie that breaks off ends the walk without a message; what was listed before the
        // break stays.
        EXPECT_TRUE(a.messages.All().empty());
    }
}

TEST(AnalysisWalkTest, TagsInsideSpritesAreNotLookedAt)
{
    // DefineSprite: id, frame count, then its own records (here a DefineSound).
    const Bytes inner = Cat({U16(7), U16(1), TagRecord(tag::DefineSound, DefineSoundBody(8, 0x2A, 1)), U16(0)});
    // The walk steps over the sprite as one record by its length. The sound inside it is a
    // complete, valid record, so it is missing from the list only because the body isn't entered.
    Analysed a(SwfBuilder().Tag(tag::DefineSprite, inner).End().Build());
    EXPECT_EQ(a->sounds.Count(), 0);
}

TEST(AnalysisWalkTest, ListsKeepTagOrderAcrossKinds)
{
    EditTextField text;
    text.id = 30;
    text.initialText = "t";
    // Records of different kinds are mixed so that each list has to gather its own entries in
    // movie order, whatever lies between them.
    Analysed a(SwfBuilder(5)
                   .Tag(tag::DefineSound, DefineSoundBody(10, 0x2A, 1))
                   .Tag(tag::DefineBitsLossless, LosslessBody(11, 5, 1, 1, Bytes(4, 0)))
                   .Tag(tag::DefineEditText, DefineEditTextBody(text))
                   .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(12, JpegFrameHeaderOnly(2, 2)))
                   .Tag(tag::DefineButton2, DefineButton2Body(13, {{0x0008, ActionGetUrl("u", "")}}))
                   .Tag(tag::DefineSound, DefineSoundBody(14, 0x3F, 1))
                   .End()
                   .Build());
    ASSERT_EQ(a->images.Count(), 2);
    EXPECT_EQ(a->images.At(0)->id, 11);
    EXPECT_EQ(a->images.At(1)->id, 12);
    ASSERT_EQ(a->sounds.Count(), 2);
    EXPECT_EQ(a->sounds.At(1)->id, 14);
    EXPECT_EQ(a->urls.Count(), 1);
    EXPECT_EQ(a->editTexts.Count(), 1);
    // The lookup returns the position within the image list, where bitmap 12 is second, not its
    // position among the tags.
    EXPECT_EQ(a->FindImageById(12), 1);
}

}  // namespace
