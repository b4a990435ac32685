// The shape regenerated for a replaced bitmap and the placements re-encoded at a listed
// bitmap's depth. Expected bits are packed by the fixture builder's packer from the format's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/format/FixedPoint.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

namespace {

using testsupport::BitPacker;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::EncodeRect;
using testsupport::SignedWidth;
using testsupport::TagRecord;
using testsupport::U16;

class ShapePlacementTest : public rewritefixtures::EmitterTest {
protected:

    void Replace(uint16_t id, int32_t width, int32_t height)
    {
        auto r = std::make_unique<ImageReplacement>();
        r->id = id;
        r->path = "unused.jpg";
        r->width = width;
        r->height = height;
        DocumentLists::ImageReplacements(document_).Add(std::move(r));
    }

    // Lists a bitmap placed at the depth, and registers a replacement for it: placements
    // are re-encoded only in a pass that replaces some bitmap.
    void ListBitmapAtDepth(uint16_t id, uint16_t depth)
    {
        auto e = std::make_unique<ImageEntry>();
        e->id = id;
        e->depth = depth;
        DocumentLists::Images(document_).Add(std::move(e));
        Replace(id, 10, 10);
    }

    Bytes Shape(const Bytes& body) { return EmitWith(&SwfDocument::EmitShape, body); }
    Bytes Place(const Bytes& body) { return EmitWith(&SwfDocument::EmitPlacement, body); }
};

// The whole regenerated body, field by field, for a picture of w x h pixels at (x, y), with
// the sides split into edges of at most 65535 twips.
Bytes ExpectedShape(uint16_t shapeId, uint16_t bitmapId, int32_t x, int32_t y, int64_t w, int64_t h)
{
    const int64_t s = 20 * 65536;
    BitPacker matrix;
    const int t = std::max(SignedWidth(x), SignedWidth(y));
    matrix.Put(1, 1).Put(22, 5).Put(s, 22).Put(s, 22).Put(0, 1).Put(t, 5).Put(x, t).Put(y, t);
    BitPacker records;
    const int move = SignedWidth(std::max(std::abs(int64_t{x}), std::abs(int64_t{y})));
    records.Put(0b000101, 6).Put(move, 5).Put(x, move).Put(y, move).Put(1, 1);
    auto side = [&records](int64_t delta, int vertical) {
        do {
            const int64_t step = std::clamp<int64_t>(delta, -65535, 65535);
            const int n = std::max(SignedWidth(step), 2);
            records.Put(0b11, 2).Put(n - 2, 4).Put(0, 1).Put(vertical, 1).Put(step, n);
            delta -= step;
        } while (delta != 0);
    };
    side(20 * w, 0);
    side(20 * h, 1);
    side(-20 * w, 0);
    side(-20 * h, 1);
    records.Put(0, 6);
    return Cat({U16(shapeId), EncodeRect(x, static_cast<int32_t>(x + 20 * w), y, static_cast<int32_t>(y + 20 * h)),
                {0x01, 0x41}, U16(bitmapId), matrix.Done(), {0x00, 0x10}, records.Done()});
}

TEST_F(ShapePlacementTest, ShapeForA100By50Picture)
{
    Replace(1, 100, 50);
    document_.lastBitmapId = 1;
    const Bytes input = testsupport::DefineShapeBody(2, EncodeRect(0, 4000, 0, 3000), 1);
    const Bytes expected = {0xa4, 0x00, 0x02, 0x00, 0x60, 0x00, 0x3e, 0x80, 0x00, 0x1f, 0x40, 0x01, 0x41,
                            0x01, 0x00, 0xd9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x14,
                            0x27, 0xa1, 0xf4, 0x39, 0x5f, 0x47, 0x44, 0x18, 0x72, 0xc1, 0x80, 0x00};
    EXPECT_EQ(Shape(input), expected);
    EXPECT_EQ(document_.lastBitmapId, 0);
    EXPECT_EQ(expected, TagRecord(2, ExpectedShape(2, 1, 0, 0, 100, 50)));  // the packer agrees
}

TEST_F(ShapePlacementTest, ShapeAnchoredAtANegativeCorner)
{
    Replace(1, 100, 50);
    document_.lastBitmapId = 1;
    const Bytes input = testsupport::DefineShapeBody(2, EncodeRect(-1000, 0, -500, 0), 1);
    const Bytes written = Shape(input);
    // NTranslateBits 11 (-1000 needs 11 bits, -500 needs 10) and MoveBits 11.
    EXPECT_EQ(written, TagRecord(2, ExpectedShape(2, 1, -1000, -500, 100, 50)));
}

TEST_F(ShapePlacementTest, LargePicturesGetSeveralEdgesPerSide)
{
    // 3276 pixels is 65520 twips, one edge with NumBits 15; 3277 and 4000 pixels need two
    // edges a side, 10000 pixels four.
    struct Case {
        int32_t w, h;
    } cases[] = {{3276, 3276}, {4000, 3277}, {10000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        DocumentLists::ImageReplacements(document_).Clear();
        Replace(1, c.w, c.h);
        document_.lastBitmapId = 1;
        const Bytes written = Shape(testsupport::DefineShapeBody(2, EncodeRect(0, 100, 0, 100), 1));
        EXPECT_EQ(written, TagRecord(2, ExpectedShape(2, 1, 0, 0, c.w, c.h)));
    }
}

TEST_F(ShapePlacementTest, ShapesWithoutAReplacedBitmapAreCopied)
{
    const Bytes input = testsupport::DefineShapeBody(2, EncodeRect(0, 4000, 0, 3000), 1);
    document_.lastBitmapId = 0;
    EXPECT_TRUE(Shape(input).empty());
    document_.lastBitmapId = 1;  // a bitmap without replacement
    EXPECT_TRUE(Shape(input).empty());

    Replace(1, 10, 10);
    EXPECT_FALSE(Shape(input).empty());
    EXPECT_TRUE(Shape(input).empty());  // the second shape after the bitmap

    document_.lastBitmapId = 1;
    EXPECT_TRUE(Shape({0x02, 0x00}).empty());               // no bounds
    EXPECT_TRUE(Shape({0x02, 0x00, 0xF8, 0x00}).empty());   // bounds running off
    EXPECT_EQ(document_.lastBitmapId, 1);
}

// A DefineShape filled with a solid red only: one fill style of type 0 and RGB, no line
// styles, NumFillBits 1, the end-of-shape record.
Bytes SolidShapeBody(uint16_t shapeId)
{
    return Cat({U16(shapeId), EncodeRect(0, 4000, 0, 3000), {0x01, 0x00, 0xFF, 0x00, 0x00}, {0x00, 0x10, 0x00}});
}

TEST_F(ShapePlacementTest, OnlyAShapeThatFillsWithTheBitmapIsRegenerated)
{
    Replace(1, 100, 50);
    document_.lastBitmapId = 1;
    EXPECT_TRUE(Shape(SolidShapeBody(2)).empty());
    EXPECT_TRUE(Shape(testsupport::DefineShapeBody(3, EncodeRect(0, 4000, 0, 3000), 2)).empty());
    // Neither shape showed bitmap 1: the next one that does is regenerated for it.
    EXPECT_EQ(document_.lastBitmapId, 1);
    EXPECT_EQ(Shape(testsupport::DefineShapeBody(4, EncodeRect(0, 4000, 0, 3000), 1)),
              TagRecord(2, ExpectedShape(4, 1, 0, 0, 100, 50)));
    EXPECT_EQ(document_.lastBitmapId, 0);
}

TEST(ShapeRegeneration, AnUnreplacedBitmapsShapeKeepsItsOwnBitmap)
{
    // Bitmap 1 (replaced) and bitmap 2 (not), then shape 3 filled with bitmap 2 and shape 4
    // filled with bitmap 1.
    const Bytes shape3 = testsupport::DefineShapeBody(3, EncodeRect(0, 4000, 0, 3000), 2);
    const Bytes shape4 = testsupport::DefineShapeBody(4, EncodeRect(0, 4000, 0, 3000), 1);
    testsupport::SwfBuilder builder;
    builder.Tag(testsupport::swftag::DefineBitsLossless, testsupport::LosslessBodyRaw(1, 5, 8, 8, {0x78, 0x9c}));
    builder.Tag(testsupport::swftag::DefineBitsLossless, testsupport::LosslessBodyRaw(2, 5, 8, 8, {0x78, 0x9c}));
    builder.Tag(testsupport::swftag::DefineShape, shape3).Tag(testsupport::swftag::DefineShape, shape4);
    const Bytes movie = builder.ShowFrame().End().Build();

    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    // The analysis still links bitmap 2 to the shape after it.
    ASSERT_EQ(document.images.Count(), 2);
    EXPECT_EQ(document.images.At(1)->shapeId, 3);
    auto r = std::make_unique<ImageReplacement>();
    r->id = 1;
    r->path = "missing.png";  // the bitmap record is copied; the shape still follows the picture
    r->width = 100;
    r->height = 50;
    r->sourceKind = SourcePngTruecolour;
    DocumentLists::ImageReplacements(document).Add(std::move(r));
    StreamPtr out(CreateMemoryWriter());
    ASSERT_TRUE(document.RebuildInto(out.get()));
    const auto records = rewritefixtures::SplitRecords(rewritefixtures::WriterBytes(out.get()));
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2].body, shape3);
    EXPECT_EQ(records[3].bytes, TagRecord(2, ExpectedShape(4, 1, 0, 0, 100, 50)));
}

// MATRIX fields as a bit string.
Bytes Matrix(bool hasScale, int scaleBits, int64_t sx, int64_t sy, int translateBits, int64_t tx, int64_t ty)
{
    BitPacker m;
    m.Put(hasScale, 1);
    if (hasScale) m.Put(scaleBits, 5).Put(sx, scaleBits).Put(sy, scaleBits);
    m.Put(0, 1).Put(translateBits, 5);
    if (translateBits > 0) m.Put(tx, translateBits).Put(ty, translateBits);
    return m.Done();
}

TEST_F(ShapePlacementTest, PlacementGetsExplicitScales)
{
    ListBitmapAtDepth(1, 1);
    const Bytes input = {0x06, 0x01, 0x00, 0x02, 0x00, 0x12, 0xc8, 0x32, 0x00};
    const Bytes expected = {0x06, 0x01, 0x00, 0x02, 0x00, 0xc9, 0x00, 0x00, 0x40, 0x00, 0x09, 0x64, 0x19, 0x00};
    EXPECT_EQ(Place(input), TagRecord(26, expected));
    EXPECT_EQ(expected, Cat({{0x06, 0x01, 0x00, 0x02, 0x00}, Matrix(true, 18, 0x10000, 0x10000, 9, 200, 100)}));
}

TEST_F(ShapePlacementTest, ScalesPassThroughAFloat)
{
    ListBitmapAtDepth(1, 4);
    struct Case {
        const char* name;
        int inBits;
        int64_t sx, sy;
        int outBits;
        int64_t outX, outY;
    } cases[] = {
        {"mirrored", 18, -0x10000, 0x10000, 18, -0x10000, 0x10000},
        // 256 + 1/65536 needs 25 significant bits and rounds to 256.0; 0.5 stays.
        {"rounded", 27, 0x01000001, 0x8000, 26, 0x01000000, 0x8000},
        {"small", 10, 0x100, -0x100, 18, 0x100, -0x100},  // -1/256 >> 16 is -1: 2 + 16 bits
        {"zero bits", 0, 0, 0, 17, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = Cat({{0x04}, U16(4), Matrix(true, c.inBits, c.sx, c.sy, 3, -2, 1)});
        const Bytes expected = Cat({{0x04}, U16(4), Matrix(true, c.outBits, c.outX, c.outY, 3, -2, 1)});
        EXPECT_EQ(Place(input), TagRecord(26, expected));
    }
}

TEST_F(ShapePlacementTest, RotationAndTheRestAreKept)
{
    ListBitmapAtDepth(1, 2);
    // Matrix with rotation, colour transform with both term sets, ratio, name, clip depth.
    BitPacker m;
    m.Put(0, 1).Put(1, 1).Put(7, 5).Put(-30, 7).Put(45, 7).Put(5, 5).Put(10, 5).Put(-9, 5);
    BitPacker cx;
    cx.Put(1, 1).Put(1, 1).Put(9, 4);
    for (int v : {200, 128, -1, 255, -256, 10, -20, 30}) cx.Put(v, 9);
    const Bytes tail = Cat({U16(7), testsupport::CStr("inst"), U16(12)});
    const Bytes input = Cat({{0x7E}, U16(2), U16(5), m.Done(), cx.Done(), tail});

    BitPacker out;
    out.Put(1, 1).Put(18, 5).Put(0x10000, 18).Put(0x10000, 18).Put(1, 1).Put(7, 5).Put(-30, 7).Put(45, 7);
    out.Put(5, 5).Put(10, 5).Put(-9, 5);
    const Bytes expected = Cat({{0x7E}, U16(2), U16(5), out.Done(), cx.Done(), tail});
    EXPECT_EQ(Place(input), TagRecord(26, expected));
}

TEST_F(ShapePlacementTest, MoveWithoutMatrixIsRewrittenAsItWas)
{
    ListBitmapAtDepth(1, 3);
    const Bytes input = Cat({{0x01}, U16(3)});
    EXPECT_EQ(Place(input), TagRecord(26, input));
    // A long header of a short body comes out short.
    EXPECT_EQ(Place(input).size(), 5u);
}

TEST_F(ShapePlacementTest, PlacementsStayWhenNoBitmapIsReplaced)
{
    ListBitmapAtDepth(1, 1);
    DocumentLists::ImageReplacements(document_).Clear();
    EXPECT_TRUE(Place({0x06, 0x01, 0x00, 0x02, 0x00, 0x12, 0xc8, 0x32, 0x00}).empty());
}

TEST_F(ShapePlacementTest, PlacementsAreDeclined)
{
    ListBitmapAtDepth(1, 1);
    EXPECT_TRUE(Place({0x06, 0x02, 0x00, 0x02, 0x00, 0x12, 0xc8, 0x32, 0x00}).empty());  // depth 2 lists nothing
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"no depth", {0x06, 0x01}},
        {"character cut short", {0x06, 0x01, 0x00, 0x02}},
        {"matrix cut short", {0x06, 0x01, 0x00, 0x02, 0x00, 0x12, 0xc8}},
        {"matrix missing", {0x04, 0x01, 0x00}},
        {"colour transform cut short", {0x08, 0x01, 0x00, 0xE4, 0x00}},
        {"ratio missing", {0x10, 0x01, 0x00, 0x05}},
        // A scale of almost 16384 rounds to 16384.0 in a float, which needs 32 bits.
        {"scale too large once rounded",
         Cat({{0x04}, U16(1), Matrix(true, 31, (int64_t{1} << 30) - 1, 0x10000, 0, 0, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Place(c.body).empty());
    }
}

TEST_F(ShapePlacementTest, FixedPointConversions)
{
    EXPECT_DOUBLE_EQ(FixedToReal(0x10000), 1.0);
    EXPECT_DOUBLE_EQ(FixedToReal(-0x8000), -0.5);
    EXPECT_DOUBLE_EQ(FixedToReal(20 * 65536), 20.0);
    EXPECT_EQ(RealToFixed(1.5), 0x18000);
    EXPECT_EQ(RealToFixed(-1.0), -0x10000);
    EXPECT_EQ(RealToFixed(-0.00001), -1);  // floor, not truncation
    EXPECT_EQ(RealToFixed(0.99999), 0xFFFF);
    EXPECT_EQ(RealToFixed(1e12), INT32_MAX);
    EXPECT_EQ(RealToFixed(-1e12), INT32_MIN);
}

}  // namespace
