// A PNG replacement written as a lossless bitmap record: the record's fields from the
// format, and its pixel data inflated with zlib and compared with premultiplied ARGB
// worked out by hand.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "support/PngFixtures.h"
#include "png/PngImage.h"
#include "png/Trace.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/format/ByteStream.h"
#include "swf/media/LosslessBitmap.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

using namespace pngtest;
using testsupport::SwfBuilder;
using testsupport::TempDir;
namespace swftag = testsupport::swftag;

namespace {

// One tag taken apart. headerSize is 2 or 6, and together with the body's size it gives the
// distance to the next tag.
struct Record {
    uint16_t code = 0;
    size_t headerSize = 0;
    Bytes body;
};

// The tag record at `at`, read by hand from the format.
Record ReadRecord(const Bytes& bytes, size_t at)
{
    Record r;
    // The code is in the upper ten bits and the length in the lower six. Reading through at()
    // makes a missing header throw and so fail the test.
    const uint32_t word = bytes.at(at) | bytes.at(at + 1) << 8;
    r.code = static_cast<uint16_t>(word >> 6);
    size_t length = word & 0x3F;
    r.headerSize = 2;
    // 63 is no length but the sign that a 32-bit little-endian length follows, which makes the
    // header 6 bytes. The top byte is widened before its shift, as 24 places could overflow an
    // int.
    if (length == 63) {
        length = bytes.at(at + 2) | bytes.at(at + 3) << 8 | bytes.at(at + 4) << 16 |
                 static_cast<size_t>(bytes.at(at + 5)) << 24;
        r.headerSize = 6;
    }
    r.body.assign(bytes.begin() + static_cast<long>(at + r.headerSize),
                  bytes.begin() + static_cast<long>(at + r.headerSize + length));
    return r;
}

uint16_t U16At(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// Skips the 7 bytes before the pixel data: id 2, format 1, width 2 and height 2. This fits format
// 5 alone; a colour-mapped record has another byte there for its table size.
Bytes Inflated(const Record& r)
{
    bool ok = false;
    Bytes out = ZlibInflate(Bytes(r.body.begin() + 7, r.body.end()), ok);
    EXPECT_TRUE(ok);
    return out;
}

// A movie with nothing in it to list; the emitters are driven directly.
Bytes EmptyMovie()
{
    return SwfBuilder().Tag(swftag::SetBackgroundColor, {255, 255, 255}).ShowFrame().End().Build();
}

// Samples are 16-bit values so that both depths fit; for 8 bits each holds 0 to 255. The count
// must be width * height * channels, with 3 channels for colour type 2 and 4 for type 6.
std::string WritePng(const TempDir& dir, const std::string& name, int colorType, int width, int height,
                     const std::vector<uint16_t>& samples, int bitDepth = 8)
{
    SampleImage img;
    img.width = width;
    img.height = height;
    img.colorType = colorType;
    img.bitDepth = bitDepth;
    img.samples = samples;
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteWithLibpng(path, img, PNG_ALL_FILTERS));
    return path;
}

// Tests here call the emitter directly or go through Rebuild. The recorder is in place for the
// whole test, so refusals at registration end up in messages.
class LosslessBitmap : public ::testing::Test {
protected:
    void SetUp() override { SilenceTrace(); }
    // The trace sink is shared by the whole process, so the silence set up before the test is
    // lifted again for whatever runs next.
    void TearDown() override { SetTraceSink({}); }

    // Runs the emitter for a bitmap record body `body` into a fresh writer.
    int32_t Emit(SwfDocument& doc, const Bytes& body, uint16_t code, Bytes& written)
    {
        StreamPtr out(CreateMemoryWriter());
        const int32_t size = doc.EmitLosslessBitmap(out.get(), body.data(), static_cast<uint32_t>(body.size()), code);
        // The cast holds because the stream was made by CreateMemoryWriter just above. Its bytes
        // are copied out before the stream is destroyed at the end of the function.
        auto* writer = static_cast<MemoryWriter*>(out.get());
        written.assign(writer->Data(), writer->Data() + writer->Size());
        return size;
    }

    TempDir dir;
    RecordingMessages messages;
    // Declared after messages, which it refers to: it is constructed later and destroyed sooner.
    ScopedMessages scope{messages};
};

}  // namespace

// Four bytes go from R, G, B, A to A, R, G, B, each colour becoming colour * alpha >> 8: 200 * 128
// >> 8 = 100. Alpha 255 must leave colours as they are, since the formula alone would turn 255
// into 254.
TEST(PremultipliedArgb, ConvertsOnePixelInPlace)
{
    struct Case {
        Bytes rgba;
        Bytes argb;
    };
    const Case cases[] = {
        {{200, 100, 0, 128}, {128, 100, 50, 0}},
        {{10, 20, 30, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 255}, {255, 10, 20, 30}},
        {{255, 255, 255, 1}, {1, 0, 0, 0}},
        // 255 * 254 >> 8 = 253, 128 * 254 >> 8 = 127, 1 * 254 >> 8 = 0.
        {{255, 128, 1, 254}, {254, 253, 127, 0}},
    };
    for (const Case& c : cases) {
        // The conversion overwrites its input, so it works on a copy and leaves the table as it
        // was.
        Bytes p = c.rgba;
        ToPremultipliedArgb(p.data());
        EXPECT_EQ(p, c.argb);
    }
}

TEST_F(LosslessBitmap, OpaqueTruecolourBecomesDefineBitsLossless)
{
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    const std::string png = WritePng(dir, "rb.png", 2, 2, 1, {255, 0, 0, 0, 0, 255});
    ASSERT_TRUE(doc.RegisterImage(7, png));
    ASSERT_EQ(doc.imageReplacements.At(0)->sourceKind, SourcePngTruecolour);
    Bytes written;
    // The first two bytes are the id 7, low byte first. The other three stand for the rest of the
    // old record and must not appear in the new one.
    const int32_t size = Emit(doc, {7, 0, 1, 2, 3}, 20, written);
    EXPECT_EQ(doc.lastBitmapId, 7);
    // The returned size covers the whole record with its header, not the body alone.
    ASSERT_EQ(size, static_cast<int32_t>(written.size()));
    const Record r = ReadRecord(written, 0);
    EXPECT_EQ(r.code, 20);
    // How well zlib packs the pixels decides the body size, so the header form is derived from it
    // and not fixed at 2 or 6.
    EXPECT_EQ(r.headerSize, r.body.size() < 63 ? 2u : 6u);
    EXPECT_EQ(r.headerSize + r.body.size(), written.size());
    EXPECT_EQ(U16At(r.body, 0), 7);
    EXPECT_EQ(r.body[2], 5);
    EXPECT_EQ(U16At(r.body, 3), 2);
    EXPECT_EQ(U16At(r.body, 5), 1);
    // Two pixels, red and blue, with alpha 0xFF put before each. Format 5 uses 4 bytes a pixel
    // even for an opaque picture.
    EXPECT_EQ(Inflated(r), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}));
}

TEST_F(LosslessBitmap, AlphaIsPremultipliedInDefineBitsLossless2)
{
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    const std::string png = WritePng(dir, "a.png", 6, 1, 1, {200, 100, 0, 128});
    ASSERT_TRUE(doc.RegisterImage(3, png));
    Bytes written;
    ASSERT_GT(Emit(doc, {3, 0}, 36, written), 0);
    const Record r = ReadRecord(written, 0);
    EXPECT_EQ(r.code, 36);
    EXPECT_EQ(U16At(r.body, 0), 3);
    EXPECT_EQ(r.body[2], 5);
    // Alpha 128 comes first as 0x80; then 200 becomes 100 (0x64), 100 becomes 50 (0x32) and 0
    // stays 0.
    EXPECT_EQ(Inflated(r), (Bytes{0x80, 0x64, 0x32, 0x00}));
}

TEST_F(LosslessBitmap, LargePictureTakesTheLongHeader)
{
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    std::vector<uint16_t> samples;
    Bytes expected;
    // A fixed seed gives the same picture in each run. The scattered red and blue values keep zlib
    // from packing the 4800 bytes into fewer than 63, which would bring back the short header.
    Lcg lcg(4);
    for (int i = 0; i < 40 * 30; ++i) {
        // Every third pixel takes its alpha from i & 255 and the others are opaque. Pixel 3 has
        // alpha 3, while pixel 255 gets 255 and counts as opaque.
        const uint16_t r = static_cast<uint16_t>(lcg.Next() & 255), g = static_cast<uint16_t>(i & 255),
                       b = static_cast<uint16_t>(lcg.Next() & 255), a = static_cast<uint16_t>(i % 3 ? 255 : i & 255);
        samples.insert(samples.end(), {r, g, b, a});
        // Opaque pixels are expected unchanged: 255 * 255 / 256 would give 254. For these values
        // dividing by 256 equals the shift by 8 used in the conversion.
        if (a == 255) {
            expected.insert(expected.end(), {255, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
        } else {
            expected.insert(expected.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(r * a / 256),
                                             static_cast<uint8_t>(g * a / 256), static_cast<uint8_t>(b * a / 256)});
        }
    }
    ASSERT_TRUE(doc.RegisterImage(9, WritePng(dir, "big.png", 6, 40, 30, samples)));
    Bytes written;
    ASSERT_GT(Emit(doc, {9, 0}, 36, written), 0);
    const Record r = ReadRecord(written, 0);
    EXPECT_EQ(r.headerSize, 6u);
    EXPECT_EQ(U16At(r.body, 3), 40);
    EXPECT_EQ(U16At(r.body, 5), 30);
    EXPECT_EQ(Inflated(r), expected);
}

TEST_F(LosslessBitmap, DeclinesWhatItCannotUse)
{
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    Bytes written;
    // No replacement for the id: declined, but the id is remembered for the shape.
    EXPECT_EQ(Emit(doc, {5, 0}, 20, written), 0);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(doc.lastBitmapId, 5);
    // A body too short to hold an id.
    EXPECT_EQ(Emit(doc, {5}, 20, written), 0);
    EXPECT_TRUE(written.empty());

    // The file went away after registration, or is no PNG.
    const std::string png = WritePng(dir, "gone.png", 2, 1, 1, {1, 2, 3});
    ASSERT_TRUE(doc.RegisterImage(5, png));
    std::remove(png.c_str());
    EXPECT_EQ(Emit(doc, {5, 0}, 20, written), 0);
    EXPECT_TRUE(written.empty());
    const std::string text = dir.File("text.png");
    testsupport::WriteFileBytes(text, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    DocumentLists::ImageReplacements(doc).At(doc.FindImageReplacement(5))->path = text;
    EXPECT_EQ(Emit(doc, {5, 0}, 20, written), 0);
    EXPECT_TRUE(written.empty());
}

TEST_F(LosslessBitmap, UnreconstructedPngIsRefusedAndNeverWrittenEmpty)
{
    // 16-bit samples with alpha are read but not reconstructed: refused at registration, and
    // declined by the emitter should the file change after an accepted registration.
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    const std::string deep = WritePng(dir, "deep.png", 6, 2, 2, std::vector<uint16_t>(16, 40000), 16);
    EXPECT_FALSE(doc.RegisterImage(2, deep));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"未対応のPNGフォーマットです。"});
    EXPECT_EQ(doc.imageReplacements.Count(), 0);

    ASSERT_TRUE(doc.RegisterImage(2, WritePng(dir, "fine.png", 6, 2, 2, std::vector<uint16_t>(16, 200))));
    DocumentLists::ImageReplacements(doc).At(0)->path = deep;
    Bytes written;
    EXPECT_EQ(Emit(doc, {2, 0}, 36, written), 0);
    EXPECT_TRUE(written.empty());
}

TEST_F(LosslessBitmap, ColourKeyedTruecolourBecomesDefineBitsLossless2)
{
    // RGB with a tRNS colour key of 10, 20, 30: that pixel is transparent.
    SampleImage img;
    img.width = 2;
    img.height = 1;
    img.colorType = 2;
    // The first pixel equals the key and the second differs from it in each channel.
    img.samples = {10, 20, 30, 40, 80, 120};
    img.hasTrns = true;
    // tRNS holds one big-endian 16-bit value for each of R, G and B, also when the samples have 8
    // bits. That is why each value has a zero before it.
    img.trnsBytes = {0, 10, 0, 20, 0, 30};
    const std::string path = dir.File("keyed.png");
    ASSERT_TRUE(WriteWithLibpng(path, img, PNG_ALL_FILTERS));

    const Bytes movie = SwfBuilder()
                            .Tag(swftag::DefineBitsLossless, testsupport::LosslessBody(1, 5, 1, 1, Bytes(4, 0xFF)))
                            .ShowFrame()
                            .End()
                            .Build();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_TRUE(doc.RegisterImage(1, path));
    // The colour type is still 2, but the key makes the picture one with alpha. Going by the
    // colour type alone would lose the transparency.
    EXPECT_EQ(doc.imageReplacements.At(0)->sourceKind, SourcePngTruecolourAlpha);
    const std::string out = dir.File("out.swf");
    ASSERT_TRUE(doc.Rebuild(out));
    const Bytes rebuilt = testsupport::ReadFileBytes(out);
    // The bitmap is the movie's first tag, so it starts where a fresh builder puts its first tag.
    // Its code has changed from DefineBitsLossless to 36, the kind that can carry alpha.
    const Record bitmap = ReadRecord(rebuilt, SwfBuilder().FirstTagOffset());
    ASSERT_EQ(bitmap.code, 36);
    EXPECT_EQ(U16At(bitmap.body, 3), 2);
    EXPECT_EQ(U16At(bitmap.body, 5), 1);
    // A, R, G, B premultiplied: the keyed pixel is all 0, the other opaque.
    EXPECT_EQ(Inflated(bitmap), (Bytes{0, 0, 0, 0, 255, 40, 80, 120}));
}

TEST_F(LosslessBitmap, JpegBitmapReplacedByAPngWithAlphaInTheRebuild)
{
    const Bytes jpeg = testsupport::EncodeJpeg(8, 8);
    const Bytes movie = SwfBuilder()
                            .Tag(swftag::SetBackgroundColor, {0, 0, 0})
                            .Tag(swftag::DefineBitsJpeg2, testsupport::DefineBitsJpeg2Body(1, jpeg))
                            .ShowFrame()
                            .End()
                            .Build();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_TRUE(doc.RegisterImage(1, WritePng(dir, "alpha.png", 6, 2, 1, {10, 20, 30, 255, 40, 80, 120, 64})));
    const std::string out = dir.File("out.swf");
    doc.Rebuild(out);
    const Bytes rebuilt = testsupport::ReadFileBytes(out);
    // Serves only to tell where the tags begin.
    SwfBuilder reference;
    size_t at = reference.FirstTagOffset();
    std::vector<uint16_t> codes;
    Record bitmap;
    // Walks the tags one after another, each step being header plus body. At least 2 bytes must
    // remain for another header. A wrong length in the new record would throw the walk off and
    // spoil the list of codes.
    while (at + 2 <= rebuilt.size()) {
        const Record r = ReadRecord(rebuilt, at);
        codes.push_back(r.code);
        if (r.code == 36) bitmap = r;
        at += r.headerSize + r.body.size();
    }
    // The replacement stands in the old bitmap's place, and the tags around it keep their order.
    EXPECT_EQ(codes, (std::vector<uint16_t>{swftag::SetBackgroundColor, swftag::DefineBitsLossless2,
                                            swftag::ShowFrame, swftag::End}));
    ASSERT_EQ(bitmap.code, 36);
    EXPECT_EQ(U16At(bitmap.body, 0), 1);
    EXPECT_EQ(U16At(bitmap.body, 3), 2);
    EXPECT_EQ(U16At(bitmap.body, 5), 1);
    // 40 * 64 >> 8 = 10, 80 * 64 >> 8 = 20, 120 * 64 >> 8 = 30.
    EXPECT_EQ(Inflated(bitmap), (Bytes{255, 10, 20, 30, 64, 10, 20, 30}));
}

TEST_F(LosslessBitmap, PictureWiderThanTheRecordHoldsIsRefusedAndDeclined)
{
    // 70000 pixels do not fit the 16-bit width field: refused at registration, and should the
    // file change after registration the movie keeps its own bitmap.
    const uint32_t width = 70000;
    Bytes ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(width >> shift));
    ihdr.insert(ihdr.end(), {0, 0, 0, 1, 8, 2, 0, 0, 0});
    const Bytes scanline(1 + 3 * width, 0);
    const Bytes file = Concat({PngSignature(), Chunk("IHDR", ihdr), Chunk("IDAT", ZlibCompress(scanline, 9, 0)),
                               Chunk("IEND", {})});
    const std::string path = dir.File("wide.png");
    testsupport::WriteFileBytes(path, file);
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    EXPECT_FALSE(doc.RegisterImage(4, path));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"画像が大きすぎて変換できません。"});

    ASSERT_TRUE(doc.RegisterImage(4, WritePng(dir, "small.png", 2, 1, 1, {1, 2, 3})));
    DocumentLists::ImageReplacements(doc).At(0)->path = path;
    Bytes written;
    EXPECT_EQ(Emit(doc, {4, 0}, 20, written), 0);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(doc.lastBitmapId, 4);
}

TEST_F(LosslessBitmap, PixelsDecodedAtRegistrationAreTakenOnceInsteadOfTheFile)
{
    // The file holds one picture, the pixels handed over another of the same size: the first
    // emit writes the pixels handed over, drops them, and the next one reads the file again.
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_TRUE(doc.RegisterImage(6, WritePng(dir, "file.png", 6, 2, 1, {10, 20, 30, 255, 40, 80, 120, 64})));
    auto decoded = std::make_shared<PngImage>();
    ASSERT_EQ(decoded->ReadFile(WritePng(dir, "other.png", 6, 2, 1, {1, 2, 3, 255, 200, 100, 0, 128})), 1);
    ASSERT_TRUE(doc.KeepDecodedPicture(6, decoded));
    decoded.reset();

    Bytes written;
    ASSERT_GT(Emit(doc, {6, 0}, 36, written), 0);
    // 200 * 128 >> 8 = 100, 100 * 128 >> 8 = 50.
    EXPECT_EQ(Inflated(ReadRecord(written, 0)), (Bytes{255, 1, 2, 3, 128, 100, 50, 0}));
    EXPECT_EQ(doc.imageReplacements.At(0)->decoded, nullptr);

    ASSERT_GT(Emit(doc, {6, 0}, 36, written), 0);
    EXPECT_EQ(Inflated(ReadRecord(written, 0)), (Bytes{255, 10, 20, 30, 64, 10, 20, 30}));
}

TEST_F(LosslessBitmap, PixelsRegisteredWithoutAFileAreWrittenByEveryRebuild)
{
    // Two pixels R, G, B, A; the second half transparent. Each emit premultiplies a copy, so
    // the second one writes the same record as the first.
    const Bytes movie = EmptyMovie();
    SwfDocument doc(movie.data(), static_cast<uint32_t>(movie.size()));
    auto pixels = std::make_shared<PngImage>();
    ASSERT_TRUE(pixels->AllocatePixels(2, 1));
    const uint8_t rgba[] = {1, 2, 3, 255, 200, 100, 0, 128};
    std::copy(std::begin(rgba), std::end(rgba), pixels->Pixels());
    ASSERT_TRUE(doc.RegisterImagePixels(4, pixels, true));
    ASSERT_EQ(doc.imageReplacements.At(0)->sourceKind, SourcePngTruecolourAlpha);
    EXPECT_EQ(doc.imageReplacements.At(0)->width, 2);
    EXPECT_EQ(doc.imageReplacements.At(0)->height, 1);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Bytes written;
        ASSERT_GT(Emit(doc, {4, 0}, 36, written), 0);
        const Record r = ReadRecord(written, 0);
        EXPECT_EQ(r.code, 36);
        EXPECT_EQ(U16At(r.body, 3), 2);
        EXPECT_EQ(U16At(r.body, 5), 1);
        // 200 * 128 >> 8 = 100, 100 * 128 >> 8 = 50.
        EXPECT_EQ(Inflated(r), (Bytes{255, 1, 2, 3, 128, 100, 50, 0}));
    }
    EXPECT_EQ(std::vector<uint8_t>(pixels->Pixels(), pixels->Pixels() + 8), std::vector<uint8_t>(rgba, rgba + 8));

    // Opaque pixels without alpha go to DefineBitsLossless; no pixels at all are refused.
    ASSERT_TRUE(doc.RegisterImagePixels(4, pixels, false));
    EXPECT_EQ(doc.imageReplacements.At(0)->sourceKind, SourcePngTruecolour);
    EXPECT_FALSE(doc.RegisterImagePixels(5, nullptr, false));
    EXPECT_FALSE(doc.RegisterImagePixels(5, std::make_shared<PngImage>(), false));
    EXPECT_EQ(doc.FindImageReplacement(5), -1);
}
