// Bitmap fills of the six shape records found and their matrices scaled for a replacement
// picture of another size. Fixture bodies are laid out here field by field from the format,
// expected matrices are worked out by hand, and what the code writes is read back by this
// file's own bit reader.
#include <gtest/gtest.h>

#include <memory>

#include "support/RewriteFixtures.h"
#include "swf/media/ShapeFills.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

namespace {

using testsupport::BitPacker;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::EncodeRect;
using testsupport::U16;
using testsupport::U32;

constexpr uint16_t kShape1 = 2, kShape2 = 22, kShape3 = 32, kShape4 = 83, kMorph1 = 46, kMorph2 = 84;

// A MATRIX in the fields given, widths included.
struct Mx {
    bool hasScale = false;
    int scaleBits = 0;
    int64_t sx = 0x10000, sy = 0x10000;
    bool hasRotate = false;
    int rotateBits = 0;
    int64_t r0 = 0, r1 = 0;
    int translateBits = 0;
    int64_t tx = 0, ty = 0;
};

Bytes Encode(const Mx& m)
{
    BitPacker p;
    p.Put(m.hasScale, 1);
    if (m.hasScale) p.Put(m.scaleBits, 5).Put(m.sx, m.scaleBits).Put(m.sy, m.scaleBits);
    p.Put(m.hasRotate, 1);
    if (m.hasRotate) p.Put(m.rotateBits, 5).Put(m.r0, m.rotateBits).Put(m.r1, m.rotateBits);
    p.Put(m.translateBits, 5);
    if (m.translateBits > 0) p.Put(m.tx, m.translateBits).Put(m.ty, m.translateBits);
    return p.Done();
}

// This file's own reader of bit fields, most significant bit first.
class Bits {
public:
    Bits(const Bytes& bytes, size_t byte) : bytes_(bytes), bit_(byte * 8) {}
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit_) {
            const uint32_t b = bit_ / 8 < bytes_.size() ? (bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u : 0u;
            if (bit_ / 8 >= bytes_.size()) past_ = true;
            v = v << 1 | b;
        }
        return v;
    }
    int64_t S(int n)
    {
        if (n == 0) return 0;
        const uint32_t v = U(n);
        return (v >> (n - 1)) & 1u ? static_cast<int64_t>(v) - (int64_t{1} << n) : v;
    }
    size_t NextByte() const { return (bit_ + 7) / 8; }
    bool Past() const { return past_; }

private:
    const Bytes& bytes_;
    size_t bit_;
    bool past_ = false;
};

// The MATRIX at `at`, read back; `end` gets the byte after it.
Mx ReadBack(const Bytes& bytes, size_t at, size_t& end)
{
    Bits b(bytes, at);
    Mx m;
    m.hasScale = b.U(1);
    if (m.hasScale) {
        m.scaleBits = static_cast<int>(b.U(5));
        m.sx = b.S(m.scaleBits);
        m.sy = b.S(m.scaleBits);
    }
    m.hasRotate = b.U(1);
    if (m.hasRotate) {
        m.rotateBits = static_cast<int>(b.U(5));
        m.r0 = b.S(m.rotateBits);
        m.r1 = b.S(m.rotateBits);
    }
    m.translateBits = static_cast<int>(b.U(5));
    m.tx = b.S(m.translateBits);
    m.ty = b.S(m.translateBits);
    EXPECT_FALSE(b.Past());
    end = b.NextByte();
    return m;
}

void ExpectMatrix(const Mx& got, const Mx& want)
{
    EXPECT_EQ(got.hasScale, want.hasScale);
    EXPECT_EQ(got.scaleBits, want.scaleBits);
    EXPECT_EQ(got.sx, want.sx);
    EXPECT_EQ(got.sy, want.sy);
    EXPECT_EQ(got.hasRotate, want.hasRotate);
    EXPECT_EQ(got.rotateBits, want.rotateBits);
    EXPECT_EQ(got.r0, want.r0);
    EXPECT_EQ(got.r1, want.r1);
    EXPECT_EQ(got.translateBits, want.translateBits);
    EXPECT_EQ(got.tx, want.tx);
    EXPECT_EQ(got.ty, want.ty);
}

// ---- a DefineShape3 with a bitmap fill in its styles and one in a new-style record ----

// Bitmap 5 drawn at 20 twips a pixel from (100, 50), translation fields 12 bits wide.
const Mx kFirst = {true, 22, 20 * 65536, 20 * 65536, false, 0, 0, 0, 12, 100, 50};
// A mirrored, sheared fill of bitmap 5: ScaleX -6.0, ScaleY 3.0, RotateSkew0 0.5,
// RotateSkew1 -1.25, translated to (-300, 200).
const Mx kSecond = {true, 20, -6 * 65536, 3 * 65536, true, 18, 0x8000, -0x14000, 10, -300, 200};

// The pieces of the body, so that a test knows where each matrix stands.
struct Shape3Parts {
    Bytes head;        // id, bounds, fill count, a solid fill, the bitmap fill's type and id
    Bytes afterFirst;  // a gradient fill, the line styles, the index widths, records up to a new-style record
    Bytes beforeSecond;  // the new fill array's count, type and bitmap id
    Bytes tail;        // the rest of the new arrays and the records after them
};

Shape3Parts Shape3()
{
    Shape3Parts s;
    s.head = Cat({U16(7), EncodeRect(0, 2000, 0, 1000), {0x03, 0x00, 10, 20, 30, 255, 0x41}, U16(5)});
    // A linear gradient: its matrix (scale 1.5, no rotation, translation 4 bits), two
    // records of ratio and RGBA. One line style: width 20 and RGBA. NumFillBits 2, NumLineBits 1.
    const Bytes gradient = Cat({{0x10}, Encode({true, 18, 0x18000, 0x18000, false, 0, 0, 0, 4, 3, -2}),
                                {0x02, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}});
    BitPacker records;
    // Move to (1000, 500) with fill style 1 = 2.
    records.Put(0, 1).Put(0b00101, 5).Put(12, 5).Put(1000, 12).Put(500, 12).Put(2, 2);
    // A horizontal straight edge of 900 twips (NumBits 12 - 2).
    records.Put(0b11, 2).Put(10, 4).Put(0, 1).Put(0, 1).Put(900, 12);
    // New styles, fill style 1 = 1; the arrays follow on the next byte.
    records.Put(0, 1).Put(0b10100, 5).Put(1, 2);
    s.afterFirst = Cat({gradient, {0x01}, U16(20), {1, 2, 3, 255}, {0x21}, records.Done()});
    s.beforeSecond = Cat({{0x01, 0x40}, U16(5)});
    BitPacker more;
    // A curved edge, NumBits 8 - 2: control (10, -20), anchor (-30, 40); then end of shape.
    more.Put(0b10, 2).Put(6, 4).Put(10, 8).Put(-20, 8).Put(-30, 8).Put(40, 8);
    more.Put(0, 6);
    // No line styles; NumFillBits 1, NumLineBits 0; then the records.
    s.tail = Cat({{0x00, 0x10}, more.Done()});
    return s;
}

Bytes Shape3Body(const Mx& first, const Mx& second)
{
    const Shape3Parts s = Shape3();
    return Cat({s.head, Encode(first), s.afterFirst, s.beforeSecond, Encode(second), s.tail});
}

// The replaced bitmap's sizes: 100 x 50 in the movie, 40 x 200 new, so x scales by 100/40
// = 5/2 and y by 50/200 = 1/4.
bool Scale(uint16_t id, SwfMatrix& m)
{
    return id != 5 || ScaleBitmapMatrix(m, 100, 40, 50, 200);
}

TEST(ShapeFills, Shape3FillsInStylesAndNewStylesScaleByTheRatio)
{
    const Bytes body = Shape3Body(kFirst, kSecond);
    std::vector<uint8_t> out;
    ASSERT_EQ(RewriteBitmapFills(kShape3, body.data(), static_cast<uint32_t>(body.size()), Scale, out),
              FillRewrite::Rewritten);

    // 20.0 * 5/2 = 50.0 = 3276800, which needs 23 bits; 20.0 / 4 = 5.0 = 327680.
    const Mx first = {true, 23, 3276800, 327680, false, 0, 0, 0, 12, 100, 50};
    // -6.0 * 5/2 = -15.0 = -983040 (21 bits), 3.0 / 4 = 0.75 = 49152 (17 bits); 0.5 * 5/2 =
    // 1.25 = 81920 (18 bits), -1.25 / 4 = -0.3125 = -20480 (16 bits).
    const Mx second = {true, 21, -983040, 49152, true, 18, 81920, -20480, 10, -300, 200};
    const Shape3Parts s = Shape3();
    size_t end = 0;
    ExpectMatrix(ReadBack(out, s.head.size(), end), first);
    const size_t secondAt = end + s.afterFirst.size() + s.beforeSecond.size();
    ExpectMatrix(ReadBack(out, secondAt, end), second);
    // Everything else as it was, the records after the new styles included.
    EXPECT_EQ(out, Shape3Body(first, second));
    // The first matrix grew from 1+5+44+1+5+24 = 80 bits to 82, one byte more; the second
    // went from 1+5+40+1+5+36+5+20 = 113 bits to 115, still 15 bytes.
    EXPECT_EQ(out.size(), body.size() + 1);

    const ShapeBitmapFills fills = FindBitmapFills(kShape3, body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_TRUE(fills.whole);
    EXPECT_EQ(fills.bitmapIds, (std::vector<uint16_t>{5, 5}));
}

TEST(ShapeFills, OtherBitmapsAndEqualSizesLeaveTheShapeAsItIs)
{
    const Bytes body = Shape3Body(kFirst, kSecond);
    std::vector<uint8_t> out;
    auto other = [](uint16_t id, SwfMatrix& m) { return id != 6 || ScaleBitmapMatrix(m, 1, 2, 1, 2); };
    EXPECT_EQ(RewriteBitmapFills(kShape3, body.data(), static_cast<uint32_t>(body.size()), other, out),
              FillRewrite::Unchanged);
    auto same = [](uint16_t, SwfMatrix& m) { return ScaleBitmapMatrix(m, 64, 64, 30, 30); };
    EXPECT_EQ(RewriteBitmapFills(kShape3, body.data(), static_cast<uint32_t>(body.size()), same, out),
              FillRewrite::Unchanged);
    auto refuse = [](uint16_t, SwfMatrix&) { return false; };
    EXPECT_EQ(RewriteBitmapFills(kShape3, body.data(), static_cast<uint32_t>(body.size()), refuse, out),
              FillRewrite::Refused);
}

// ---- a DefineMorphShape ----

// Start: 20 twips a pixel at (0, 0), scale fields 22 bits; end: 10 twips a pixel at (200, 0),
// scale fields 21 bits and translation 9.
const Mx kMorphStart = {true, 22, 20 * 65536, 20 * 65536, false, 0, 0, 0, 0, 0, 0};
const Mx kMorphEnd = {true, 21, 10 * 65536, 10 * 65536, false, 0, 0, 0, 9, 200, 0};

struct MorphParts {
    Bytes head;         // id and both bounds (the offset follows)
    Bytes fillsHead;    // fill count, a solid morph fill, the bitmap fill's type and id
    Bytes rest;         // line styles, start edges
    Bytes endEdges;
};

MorphParts Morph()
{
    MorphParts m;
    m.head = Cat({U16(9), EncodeRect(0, 2000, 0, 1000), EncodeRect(0, 4000, 0, 1000)});
    m.fillsHead = Cat({{0x02, 0x00, 1, 2, 3, 255, 4, 5, 6, 128, 0x41}, U16(5)});
    BitPacker start;
    // NumFillBits 1, NumLineBits 1 (one byte), move to (0, 0) with fill style 0 = 1, a
    // vertical edge of 1000 twips (NumBits 12 - 2), end of shape.
    start.Put(1, 4).Put(1, 4).Put(0, 1).Put(0b00011, 5).Put(1, 5).Put(0, 1).Put(0, 1).Put(1, 1);
    start.Put(0b11, 2).Put(10, 4).Put(0, 1).Put(1, 1).Put(1000, 12).Put(0, 6);
    // One morph line style: widths 20 and 40, RGBA start and end.
    m.rest = Cat({{0x01}, U16(20), U16(40), {0, 0, 0, 255, 9, 9, 9, 255}, start.Done()});
    BitPacker end;
    end.Put(0, 4).Put(0, 4).Put(0, 1).Put(0b00001, 5).Put(1, 5).Put(0, 1).Put(0, 1);
    end.Put(0b11, 2).Put(10, 4).Put(0, 1).Put(1, 1).Put(1000, 12).Put(0, 6);
    m.endEdges = end.Done();
    return m;
}

Bytes MorphBody(const Mx& start, const Mx& finish)
{
    const MorphParts m = Morph();
    const Bytes styles = Cat({m.fillsHead, Encode(start), Encode(finish), m.rest});
    return Cat({m.head, U32(static_cast<uint32_t>(styles.size())), styles, m.endEdges});
}

TEST(ShapeFills, MorphFillsScaleBothMatricesAndMoveTheEndEdges)
{
    const Bytes body = MorphBody(kMorphStart, kMorphEnd);
    // 100 x 50 in the movie, 30 x 70 new: x by 10/3, y by 5/7.
    auto scale = [](uint16_t id, SwfMatrix& m) { return id != 5 || ScaleBitmapMatrix(m, 100, 30, 50, 70); };
    std::vector<uint8_t> out;
    ASSERT_EQ(RewriteBitmapFills(kMorph1, body.data(), static_cast<uint32_t>(body.size()), scale, out),
              FillRewrite::Rewritten);

    // 1310720 * 10/3 = 4369066.67 -> 4369067 (24 bits); 1310720 * 5/7 = 936228.57 -> 936229.
    const Mx start = {true, 24, 4369067, 936229, false, 0, 0, 0, 0, 0, 0};
    // 655360 * 10/3 = 2184533.33 -> 2184533 (23 bits); 655360 * 5/7 = 468114.29 -> 468114.
    const Mx finish = {true, 23, 2184533, 468114, false, 0, 0, 0, 9, 200, 0};
    const MorphParts m = Morph();
    size_t end = 0;
    const size_t startAt = m.head.size() + 4 + m.fillsHead.size();
    ExpectMatrix(ReadBack(out, startAt, end), start);
    ExpectMatrix(ReadBack(out, end, end), finish);

    // The start matrix went from 56 bits (7 bytes) to 60 (8), the end one from 72 (9) to 76
    // (10): the offset to the end edges grows by 2.
    const size_t offsetAt = m.head.size();
    auto offsetOf = [offsetAt](const Bytes& b) {
        return b[offsetAt] | b[offsetAt + 1] << 8 | b[offsetAt + 2] << 16 | static_cast<uint32_t>(b[offsetAt + 3]) << 24;
    };
    EXPECT_EQ(offsetOf(out), offsetOf(body) + 2);
    EXPECT_EQ(out, MorphBody(start, finish));
    // The end edges stand where the new offset says.
    const Bytes tail(out.begin() + static_cast<long>(offsetAt + 4 + offsetOf(out)), out.end());
    EXPECT_EQ(tail, m.endEdges);

    const ShapeBitmapFills fills = FindBitmapFills(kMorph1, body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_TRUE(fills.whole);
    EXPECT_EQ(fills.bitmapIds, (std::vector<uint16_t>{5}));
}

TEST(ShapeFills, MorphWithAnOffsetIntoItsStylesIsRefused)
{
    Bytes body = MorphBody(kMorphStart, kMorphEnd);
    const size_t offsetAt = Morph().head.size();
    body[offsetAt] = 3;
    body[offsetAt + 1] = body[offsetAt + 2] = body[offsetAt + 3] = 0;
    std::vector<uint8_t> out;
    EXPECT_EQ(RewriteBitmapFills(kMorph1, body.data(), static_cast<uint32_t>(body.size()), Scale, out),
              FillRewrite::Refused);
}

// ---- the styles of every layout ----

TEST(ShapeFills, FindsBitmapFillsInEveryLayout)
{
    const Bytes plain = Encode({});
    const Bytes rgba = {1, 2, 3, 4};
    // DefineShape4: edge bounds and a flags byte after the bounds; a focal gradient (its
    // records in RGBA, then the FIXED8 focal point); a LINESTYLE2 with a miter limit and a
    // bitmap fill of its own.
    const Bytes shape4 = Cat({U16(1), EncodeRect(0, 20, 0, 20), EncodeRect(0, 20, 0, 20), {0x00},
                              {0x01, 0x13}, plain, {0x01, 0, 1, 2, 3, 4}, U16(0x0100),
                              {0x01}, U16(40), {0x20 | 0x08, 0x00}, U16(0x0300), {0x42}, U16(8), plain,
                              {0x00}, {0x00}});
    // DefineShape2 with an extended fill count (0xFF, then 2 in 16 bits) and RGB colours.
    const Bytes shape2 = Cat({U16(1), EncodeRect(0, 20, 0, 20), {0xFF}, U16(2), {0x00, 1, 2, 3, 0x43}, U16(11),
                              plain, {0x00, 0x00}, {0x00}});
    // DefineShape: a radial gradient in RGB and a bitmap fill.
    const Bytes shape1 = Cat({U16(1), EncodeRect(0, 20, 0, 20), {0x02, 0x12}, plain, {0x01, 0, 1, 2, 3}, {0x40},
                              U16(12), plain, {0x00, 0x20}, {0x00}});
    // DefineMorphShape2: four bounds, a flags byte, the offset; a morph focal gradient (two
    // matrices, records of start and end, two focal points); a MORPHLINESTYLE2 with a fill.
    const Bytes morph2Styles = Cat({{0x01, 0x13}, plain, plain, {0x01, 0, 1, 2, 3, 4, 255, 5, 6, 7, 8}, U16(1),
                                    U16(2), {0x01}, U16(20), U16(30), {0x08, 0x00}, {0x41}, U16(13), plain, plain});
    const Bytes morph2Edges = {0x00, 0x00, 0x00, 0x00};
    const Bytes morph2 = Cat({U16(1), EncodeRect(0, 20, 0, 20), EncodeRect(0, 20, 0, 20), EncodeRect(0, 20, 0, 20),
                              EncodeRect(0, 20, 0, 20), {0x00}, U32(static_cast<uint32_t>(morph2Styles.size() + 2)),
                              morph2Styles, morph2Edges});
    struct Case {
        const char* name;
        uint16_t code;
        Bytes body;
        std::vector<uint16_t> ids;
        bool whole;
    } cases[] = {
        {"DefineShape4", kShape4, shape4, {8}, true},
        {"DefineShape2", kShape2, shape2, {11}, true},
        {"DefineShape", kShape1, shape1, {12}, true},
        {"DefineMorphShape2", kMorph2, morph2, {13}, true},
        {"unknown fill type", kShape3, Cat({U16(1), EncodeRect(0, 20, 0, 20), {0x02, 0x41}, U16(4), plain, {0x20}}),
         {4}, false},
        {"cut in a matrix", kShape3, Cat({U16(1), EncodeRect(0, 20, 0, 20), {0x01, 0x41}, U16(4), {0xFF}}), {}, false},
        {"records cut short", kShape3, Cat({U16(1), EncodeRect(0, 20, 0, 20), {0x01, 0x41}, U16(4), plain, {0x00, 0x10},
                                            {0xC0}}),
         {4}, false},
        {"not a shape", 26, shape1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapeBitmapFills fills = FindBitmapFills(c.code, c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_EQ(fills.bitmapIds, c.ids);
        EXPECT_EQ(fills.whole, c.whole);
    }
    // A fill inside a LINESTYLE2 is scaled too.
    std::vector<uint8_t> out;
    auto halve = [](uint16_t, SwfMatrix& m) { return ScaleBitmapMatrix(m, 1, 2, 1, 2); };
    ASSERT_EQ(RewriteBitmapFills(kShape4, shape4.data(), static_cast<uint32_t>(shape4.size()), halve, out),
              FillRewrite::Rewritten);
    size_t end = 0;
    const size_t at = shape4.size() - 2 - plain.size();
    // 1.0 / 2 = 0.5 = 32768, 17 bits.
    ExpectMatrix(ReadBack(out, at, end), {true, 17, 32768, 32768, false, 0, 0, 0, 0, 0, 0});
}

TEST(ShapeFills, ScaleRoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit)
{
    struct Case {
        const char* name;
        SwfMatrix in;
        int64_t xn, xd, yn, yd;
        bool ok;
        int32_t sx, sy, r0, r1;
        int scaleBits;
    } cases[] = {
        // 1.0 * 3/2 = 98304; 1.0 * 1/3 = 21845.33 -> 21845; a matrix without scale gets one.
        {"no scale", {}, 3, 2, 1, 3, true, 98304, 21845, 0, 0, 18},
        // 3 * 1/2 = 1.5 -> 2 and -3 * 1/2 = -1.5 -> -2.
        {"halves", {true, 3, 3, -3}, 1, 2, 1, 2, true, 2, -2, 0, 0, 3},
        // A skew scales with the direction it belongs to: RotateSkew0 with x, RotateSkew1 with y.
        {"skews", {false, 0, 0x10000, 0x10000, true, 18, 0x10000, 0x10000}, 2, 1, 3, 1, true, 0x20000, 0x30000, 0x20000,
         0x30000, 19},
        {"too large", {true, 31, 0x3FFFFFFF, 1}, 2, 1, 1, 1, false, 0, 0, 0, 0, 0},
        {"zero denominator", {}, 1, 0, 1, 1, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfMatrix m = c.in;
        ASSERT_EQ(ScaleBitmapMatrix(m, c.xn, c.xd, c.yn, c.yd), c.ok);
        if (!c.ok) continue;
        EXPECT_TRUE(m.hasScale);
        EXPECT_EQ(m.scaleX, c.sx);
        EXPECT_EQ(m.scaleY, c.sy);
        EXPECT_EQ(m.skew0, c.r0);
        EXPECT_EQ(m.skew1, c.r1);
        EXPECT_EQ(m.scaleBits, c.scaleBits);
    }
}

// ---- the rebuild pass with each fit ----

// A movie of a lossless bitmap 5 of 100 x 50 pixels (its data need not decode), the shapes
// given, and a placement of shape 7.
Bytes MovieWithShapes(const std::vector<std::pair<uint16_t, Bytes>>& shapes)
{
    testsupport::SwfBuilder movie;
    movie.Tag(testsupport::swftag::DefineBitsLossless, testsupport::LosslessBodyRaw(5, 5, 100, 50, {0x78, 0x9c}));
    for (const auto& [code, body] : shapes) movie.Tag(code, body);
    movie.Tag(testsupport::swftag::PlaceObject2, testsupport::PlaceObject2Body(0x02, 1, 7));
    return movie.ShowFrame().End().Build();
}

// The movie's records after the pass, with bitmap 5 replaced by a picture of w x h.
std::vector<rewritefixtures::Record> RebuildWith(const Bytes& movie, PictureFit fit, int32_t w, int32_t h)
{
    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    auto r = std::make_unique<ImageReplacement>();
    r->id = 5;
    r->path = "missing.png";  // the bitmap record is then copied; the shapes still change
    r->width = w;
    r->height = h;
    r->sourceKind = SourcePngTruecolour;
    DocumentLists::ImageReplacements(document).Add(std::move(r));
    document.pictureFit = fit;
    StreamPtr out(CreateMemoryWriter());
    EXPECT_TRUE(document.RebuildInto(out.get()));
    return rewritefixtures::SplitRecords(rewritefixtures::WriterBytes(out.get()));
}

TEST(ShapeFills, EachFitChangesItsShapes)
{
    // Bitmap 5 shown through a DefineShape, a DefineShape2, a DefineShape3 and a morph shape.
    const Bytes shape1 = testsupport::DefineShapeBody(7, EncodeRect(0, 2000, 0, 1000), 5);
    const Bytes shape2 = Cat({U16(8), EncodeRect(0, 2000, 0, 1000), {0x01, 0x41}, U16(5), Encode(kFirst),
                              {0x00, 0x10, 0x00}});
    const Bytes shape3 = Shape3Body(kFirst, kSecond);
    const Bytes morph = MorphBody(kMorphStart, kMorphEnd);
    const Bytes movie = MovieWithShapes({{kShape1, shape1}, {kShape2, shape2}, {kShape3, shape3}, {kMorph1, morph}});
    // Records: bitmap, the four shapes, placement, ShowFrame, End.
    auto bodyOf = [](const std::vector<rewritefixtures::Record>& records, size_t i) { return records.at(i).body; };

    // The editor's pass: the DefineShape is rebuilt at 40 x 200 pixels, the others stay.
    const auto editor = RebuildWith(movie, PictureFit::Regenerate, 40, 200);
    ASSERT_EQ(editor.size(), 8u);
    const Bytes newBounds = EncodeRect(0, 40 * 20, 0, 200 * 20);
    const Bytes rebuilt = bodyOf(editor, 1);
    ASSERT_GT(rebuilt.size(), 2 + newBounds.size());
    EXPECT_EQ(Bytes(rebuilt.begin() + 2, rebuilt.begin() + 2 + static_cast<long>(newBounds.size())), newBounds);
    EXPECT_EQ(bodyOf(editor, 2), shape2);
    EXPECT_EQ(bodyOf(editor, 3), shape3);
    EXPECT_EQ(bodyOf(editor, 4), morph);

    // adopt: the same DefineShape; DefineShape2 and DefineShape3 show the whole 40 x 200
    // picture over the old 100 x 50: 20.0 * 100/40 = 50.0 across, 20.0 * 50/200 = 5.0 down,
    // so the new picture's 40 pixels span 40 * 50.0 = 2000 twips, its 200 pixels 1000 twips.
    const Mx fitted = {true, 23, 3276800, 327680, false, 0, 0, 0, 12, 100, 50};
    const auto adopt = RebuildWith(movie, PictureFit::Adopt, 40, 200);
    ASSERT_EQ(adopt.size(), 8u);
    EXPECT_EQ(bodyOf(adopt, 1), bodyOf(editor, 1));
    size_t end = 0;
    const Bytes adopted2 = bodyOf(adopt, 2);
    ExpectMatrix(ReadBack(adopted2, 2 + EncodeRect(0, 2000, 0, 1000).size() + 4, end), fitted);
    EXPECT_EQ(adopted2, Cat({U16(8), EncodeRect(0, 2000, 0, 1000), {0x01, 0x41}, U16(5), Encode(fitted),
                             {0x00, 0x10, 0x00}}));
    EXPECT_EQ(bodyOf(adopt, 3), Shape3Body(fitted, {true, 21, -983040, 49152, true, 18, 81920, -20480, 10, -300, 200}));
    EXPECT_EQ(bodyOf(adopt, 4), morph);

    // keep: no shape is rebuilt; every fill of bitmap 5 is scaled, the morph shape's too.
    const auto keep = RebuildWith(movie, PictureFit::Keep, 40, 200);
    ASSERT_EQ(keep.size(), 8u);
    // The DefineShape's empty matrix (scale 1.0) becomes 2.5 across, 0.25 down: 163840 and
    // 16384 in 19-bit fields.
    EXPECT_EQ(bodyOf(keep, 1), Cat({U16(7), EncodeRect(0, 2000, 0, 1000), {0x01, 0x41}, U16(5),
                                    Encode({true, 19, 163840, 16384, false, 0, 0, 0, 0, 0, 0}), {0x00, 0x10, 0x00}}));
    EXPECT_EQ(bodyOf(keep, 2), adopted2);
    EXPECT_EQ(bodyOf(keep, 3), bodyOf(adopt, 3));
    EXPECT_EQ(bodyOf(keep, 4), MorphBody({true, 23, 3276800, 327680, false, 0, 0, 0, 0, 0, 0},
                                         {true, 22, 1638400, 163840, false, 0, 0, 0, 9, 200, 0}));
    // Tag codes and the records around the shapes are as they were.
    const auto input = rewritefixtures::SplitRecords(movie);
    for (size_t i : {0u, 5u, 6u, 7u}) EXPECT_EQ(keep[i].code, input[i].code);
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(keep[i].code, input[i].code);
    EXPECT_EQ(keep[0].bytes, input[0].bytes);
}

TEST(ShapeFills, AShapeOfAnotherBitmapOrOfUnknownSizeStays)
{
    const Bytes shape3 = Shape3Body(kFirst, kSecond);
    // The fills name bitmap 5; bitmap 6 is the one listed and replaced.
    testsupport::SwfBuilder movie;
    movie.Tag(testsupport::swftag::DefineBitsLossless, testsupport::LosslessBodyRaw(6, 5, 100, 50, {0x78, 0x9c}));
    movie.Tag(kShape3, shape3).ShowFrame().End();
    const Bytes bytes = movie.Build();
    RecordingMessages messages;
    ScopedMessages scope(messages);
    for (uint16_t replaced : {6, 5}) {
        SCOPED_TRACE(replaced);
        SwfDocument document(bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto r = std::make_unique<ImageReplacement>();
        r->id = replaced;  // 5 is not listed: its size in the movie is unknown
        r->width = 10;
        r->height = 10;
        DocumentLists::ImageReplacements(document).Add(std::move(r));
        document.pictureFit = PictureFit::Keep;
        StreamPtr out(CreateMemoryWriter());
        ASSERT_TRUE(document.RebuildInto(out.get()));
        EXPECT_EQ(rewritefixtures::SplitRecords(rewritefixtures::WriterBytes(out.get())).at(1).body, shape3);
    }
}

}  // namespace
