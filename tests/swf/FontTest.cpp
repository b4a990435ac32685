// Fonts read from their records, and glyphs added for new texts: each kind of font record
// built by the test support, given new characters, written by the rebuild pass and read back
// by this file's own parser; the new glyphs compared with FreeType's outlines of the same
// characters.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "support/GlyphOutlines.h"
#include "support/SwfBuilder.h"
#include "swf/format/ByteStream.h"
#include "swf/text/Font.h"
#include "swf/format/MovieCompression.h"
#include "swf/text/FontGlyphs.h"
#include "swf/document/SwfDocument.h"

namespace {

using namespace testsupport;

const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// ---- this file's own reading of what was written ----

struct Reader {
    const Bytes& b;
    size_t p = 0;
    uint32_t U8() { return b.at(p++); }
    uint32_t U16()
    {
        const uint32_t v = b.at(p) | (b.at(p + 1) << 8);
        p += 2;
        return v;
    }
    uint32_t U32() { return U16() | (U16() << 16); }
};

struct Bits {
    const Bytes& b;
    size_t bit;
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((b.at(bit / 8) >> (7 - bit % 8)) & 1u);
        return v;
    }
    int32_t S(int n)
    {
        if (n == 0) return 0;
        const uint32_t v = U(n);
        return (v & (1u << (n - 1))) ? static_cast<int32_t>(v) - static_cast<int32_t>(1u << n) : static_cast<int32_t>(v);
    }
    void Align() { bit = (bit + 7) / 8 * 8; }
};

struct Rect {
    int32_t xmin, xmax, ymin, ymax;
    bool operator==(const Rect&) const = default;
};

Rect ReadRectAt(const Bytes& b, size_t& p)
{
    Bits bits{b, p * 8};
    const int n = static_cast<int>(bits.U(5));
    Rect r{bits.S(n), bits.S(n), bits.S(n), bits.S(n)};
    bits.Align();
    p = bits.bit / 8;
    return r;
}

struct ParsedFont {
    uint16_t code = 0;  // tag
    uint8_t flags = 0;
    std::vector<uint32_t> codes;
    std::vector<Bytes> shapes;
    std::vector<int16_t> advances;
    std::vector<Rect> bounds;
    size_t kerning = 0;
    std::vector<std::array<int32_t, 3>> kerningPairs;
    size_t zones = 0;
    Bytes nameRecord;
};

struct Record {
    uint16_t code;
    Bytes body;
};

std::vector<Record> Records(const Bytes& movie)
{
    std::vector<Record> out;
    const size_t rect = (5 + 4 * (movie[8] >> 3) + 7) / 8;
    size_t p = 8 + rect + 4;
    while (p + 2 <= movie.size()) {
        const uint32_t w = movie[p] | (movie[p + 1] << 8);
        uint32_t length = w & 0x3F;
        p += 2;
        if (length == 0x3F) {
            length = movie[p] | (movie[p + 1] << 8) | (movie[p + 2] << 16) | (uint32_t{movie[p + 3]} << 24);
            p += 4;
        }
        out.push_back({static_cast<uint16_t>(w >> 6), Bytes(movie.begin() + p, movie.begin() + p + length)});
        p += length;
    }
    return out;
}

ParsedFont ParseFont(const Bytes& movie, uint16_t id)
{
    ParsedFont f;
    for (const Record& r : Records(movie)) {
        Reader in{r.body};
        if (r.body.size() < 2 || in.U16() != id) continue;
        if (r.code == swftag::DefineFont) {
            f.code = r.code;
            const uint32_t first = in.U16();
            std::vector<uint32_t> offsets{first};
            for (uint32_t i = 1; i < first / 2; ++i) offsets.push_back(in.U16());
            for (size_t i = 0; i < offsets.size(); ++i) {
                const size_t end = i + 1 < offsets.size() ? offsets[i + 1] + 2 : r.body.size();
                f.shapes.emplace_back(r.body.begin() + 2 + offsets[i], r.body.begin() + end);
            }
        } else if (r.code == swftag::DefineFontInfo || r.code == swftag::DefineFontInfo2) {
            in.p += in.U8();
            f.flags = static_cast<uint8_t>(in.U8());
            if (r.code == swftag::DefineFontInfo2) in.U8();
            for (size_t i = 0; i < f.shapes.size(); ++i) f.codes.push_back((f.flags & 0x01) ? in.U16() : in.U8());
            EXPECT_EQ(in.p, r.body.size()) << "DefineFontInfo ends with its code table";
        } else if (r.code == swftag::DefineFont2 || r.code == 75) {
            f.code = r.code;
            f.flags = static_cast<uint8_t>(in.U8());
            in.U8();
            in.p += in.U8();
            const uint32_t count = in.U16();
            const bool wide = (f.flags & 0x08) != 0;
            const size_t base = in.p;
            std::vector<uint32_t> offsets;
            for (uint32_t i = 0; i < count; ++i) offsets.push_back(wide ? in.U32() : in.U16());
            const uint32_t codeTable = wide ? in.U32() : in.U16();
            for (size_t i = 0; i < count; ++i) {
                const size_t end = i + 1 < count ? offsets[i + 1] : codeTable;
                f.shapes.emplace_back(r.body.begin() + base + offsets[i], r.body.begin() + base + end);
            }
            in.p = base + codeTable;
            for (uint32_t i = 0; i < count; ++i) f.codes.push_back((f.flags & 0x04) ? in.U16() : in.U8());
            if (f.flags & 0x80) {
                in.p += 6;
                for (uint32_t i = 0; i < count; ++i) f.advances.push_back(static_cast<int16_t>(in.U16()));
                for (uint32_t i = 0; i < count; ++i) f.bounds.push_back(ReadRectAt(r.body, in.p));
                f.kerning = in.U16();
                for (size_t i = 0; i < f.kerning; ++i) {
                    const int32_t l = static_cast<int32_t>((f.flags & 0x04) ? in.U16() : in.U8());
                    const int32_t rr = static_cast<int32_t>((f.flags & 0x04) ? in.U16() : in.U8());
                    f.kerningPairs.push_back({l, rr, static_cast<int16_t>(in.U16())});
                }
                EXPECT_EQ(in.p, r.body.size()) << "the font ends with its kerning table";
            }
        } else if (r.code == swftag::DefineFontAlignZones) {
            in.U8();
            while (in.p < r.body.size()) {
                const uint32_t n = in.U8();
                in.p += n * 4 + 1;
                ++f.zones;
            }
            EXPECT_EQ(in.p, r.body.size());
        } else if (r.code == swftag::DefineFontName) {
            f.nameRecord = r.body;
        }
    }
    return f;
}

// FreeType's own outline of the character, scaled to `em` units, Y down, rounded to whole
// units; edges that round to nothing are left out, curves whose control point rounds onto
// an end are straight.
struct FreeTypeGlyph {
    std::vector<Step> steps;
    int64_t advance;
    Rect bounds;
};

FreeTypeGlyph FreeTypeOutline(const char* file, char32_t c, double em)
{
    FT_Library lib;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, file, 0, &face), 0);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const double s = em / face->units_per_EM;
    const std::vector<Step> steps = FreeTypeSteps(face, s);
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    FreeTypeGlyph g{steps, std::llround(m.horiAdvance * s),
                    Rect{static_cast<int32_t>(std::llround(m.horiBearingX * s)),
                         static_cast<int32_t>(std::llround((m.horiBearingX + m.width) * s)),
                         static_cast<int32_t>(std::llround(-m.horiBearingY * s)),
                         static_cast<int32_t>(std::llround((m.height - m.horiBearingY) * s))}};
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return g;
}

// A field with the font's outlines (HasFont, UseOutlines) and `text`.
Bytes OutlineField(uint16_t id, uint16_t fontId, const std::string& text, bool html = false)
{
    EditTextField field;
    field.id = id;
    field.bounds = EncodeRect(0, 4000, 0, 400);
    field.fontId = fontId;
    field.fontHeight = 240;
    field.initialText = text;
    field.extraFlags2 = html ? 0x03 : 0x01;  // UseOutlines, HTML
    return TagRecord(swftag::DefineEditText, DefineEditTextBody(field));
}

Bytes Rebuilt(const Bytes& movie, const std::map<uint16_t, std::string>& texts, const std::string& fontFile)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
    document.fontSource = fontFile;
    for (const auto& [field, text] : texts) document.RegisterText(field, text);
    StreamPtr out(CreateMemoryWriter());
    EXPECT_TRUE(document.RebuildInto(out.get()));
    auto* m = static_cast<MemoryWriter*>(out.get());
    return Bytes(m->Data(), m->Data() + m->Size());
}

Bytes Rebuilt(const Bytes& movie, uint16_t field, const std::string& text, const std::string& fontFile)
{
    return Rebuilt(movie, std::map<uint16_t, std::string>{{field, text}}, fontFile);
}

// The movie with more records before its ShowFrame and End (2 bytes each), its length
// field brought up to date.
Bytes WithRecords(Bytes movie, const Bytes& records)
{
    movie.insert(movie.end() - 4, records.begin(), records.end());
    const uint32_t n = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    return movie;
}

bool Have(const char* file) { return std::filesystem::exists(file); }

// ---- the table of fonts ----

struct FontCase {
    const char* name;
    uint16_t tag;           // 10, 48 or 75
    uint8_t flags;          // DefineFont2/3 flags, or DefineFontInfo flags for a DefineFont
    uint16_t infoCode;      // DefineFontInfo(2) for a DefineFont
    bool zones;             // DefineFontAlignZones
    bool fontName;          // DefineFontName
    std::u32string added;   // the characters the new text brings
    const char* source;
    bool becomesWide;       // a narrow table that has to hold a character past its bytes
};

void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

// Old glyphs: 'A' and 'C' (squares of different sizes, so that each is told apart).
Bytes FontMovie(const FontCase& c)
{
    const Bytes glyphA = SquareGlyphShape(10, -700, 500);
    const Bytes glyphC = SquareGlyphShape(20, -600, 400);
    const int32_t em = c.tag == 75 ? 20 : 1;
    Bytes records;
    if (c.tag == swftag::DefineFont) {
        Append(records, TagRecord(swftag::DefineFont, DefineFontBody(1, {glyphA, glyphC})));
        Append(records, TagRecord(c.infoCode, DefineFontInfoBody(c.infoCode, 1, "Old Face", c.flags, {'A', 'C'})));
    } else {
        Font2Fixture f;
        f.id = 1;
        f.flags = c.flags;
        f.name = "Old Face";
        f.glyphs = {{'A', glyphA, static_cast<int16_t>(600 * em), EncodeRect(10, 510, -700, -200)},
                    {'C', glyphC, static_cast<int16_t>(500 * em), EncodeRect(20, 420, -600, -200)}};
        f.ascent = static_cast<int16_t>(900 * em);
        f.descent = static_cast<int16_t>(200 * em);
        f.leading = 0;
        if (c.flags & 0x80) f.kerning = {{'A', 'C', -30}};
        Append(records, TagRecord(c.tag, DefineFont2Body(f)));
        if (c.zones) {
            Append(records, TagRecord(swftag::DefineFontAlignZones,
                                      DefineFontAlignZonesBody(1, 0x40, {AlignZoneRecord(0x1000, 0x2000, 0x3000, 0x4000, 3),
                                                                         AlignZoneRecord(0x1100, 0x2100, 0x3100, 0x4100, 3)})));
        }
        if (c.fontName) Append(records, TagRecord(swftag::DefineFontName, DefineFontNameBody(1, "Old Face", "(c) nobody")));
    }
    Append(records, OutlineField(2, 1, "AC"));
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    return Movie(8, 200, 100, 0x0C00, 1, records);
}

class FontCases : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontCases, NewCharactersGetFreeTypeGlyphsAndOldOnesStay)
{
    const FontCase& c = GetParam();
    if (!Have(c.source)) GTEST_SKIP() << c.source << " is not installed";
    const Bytes movie = FontMovie(c);
    const ParsedFont before = ParseFont(movie, 1);
    std::u32string text = U"AC" + c.added;
    const Bytes out = Rebuilt(movie, 2, Utf8OfCharacters(text), c.source);
    const ParsedFont after = ParseFont(out, 1);

    ASSERT_EQ(after.shapes.size(), 2 + c.added.size());
    ASSERT_EQ(after.codes.size(), after.shapes.size());
    EXPECT_TRUE(std::is_sorted(after.codes.begin(), after.codes.end()));
    EXPECT_EQ(std::adjacent_find(after.codes.begin(), after.codes.end()), after.codes.end()) << "each code once";
    const bool wide = c.tag == swftag::DefineFont ? (after.flags & 0x01) != 0 : (after.flags & 0x04) != 0;
    EXPECT_EQ(wide, c.becomesWide || (c.tag == swftag::DefineFont ? (c.flags & 0x01) : (c.flags & 0x04)));

    // The old glyphs, found by their characters, keep their shapes, advances and bounds.
    const auto indexOf = [&](uint32_t code) {
        return static_cast<size_t>(std::find(after.codes.begin(), after.codes.end(), code) - after.codes.begin());
    };
    for (size_t i = 0; i < before.shapes.size(); ++i) {
        const size_t j = indexOf(before.codes[i]);
        ASSERT_LT(j, after.codes.size());
        EXPECT_EQ(after.shapes[j], before.shapes[i]) << "glyph " << before.codes[i];
        if (!before.advances.empty()) {
            EXPECT_EQ(after.advances[j], before.advances[i]);
            EXPECT_EQ(after.bounds[j], before.bounds[i]);
        }
    }
    const double em = c.tag == 75 ? 20480 : 1024;
    for (char32_t ch : c.added) {
        const size_t j = indexOf(static_cast<uint32_t>(ch));
        ASSERT_LT(j, after.codes.size()) << "a glyph for U+" << std::hex << static_cast<uint32_t>(ch);
        const FreeTypeGlyph expected = FreeTypeOutline(c.source, ch, em);
        EXPECT_EQ(DecodeShape(after.shapes[j]), expected.steps) << "outline of U+" << std::hex << static_cast<uint32_t>(ch);
        if (after.flags & 0x80 && c.tag != swftag::DefineFont) {
            EXPECT_EQ(after.advances[j], expected.advance);
            EXPECT_EQ(after.bounds[j], expected.bounds);
        }
    }
    if (c.flags & 0x80 && c.tag != swftag::DefineFont) {
        // The old pair, now between the codes the table holds.
        ASSERT_GE(after.kerningPairs.size(), 1u);
        EXPECT_EQ(after.kerningPairs[0], (std::array<int32_t, 3>{'A', 'C', -30}));
    }
    if (c.zones) {
        EXPECT_EQ(after.zones, after.shapes.size()) << "a zone record for every glyph";
    }
    if (c.fontName) {
        EXPECT_EQ(after.nameRecord, before.nameRecord);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontCases,
    ::testing::Values(
        FontCase{"DefineFontInfoAnsi", swftag::DefineFont, 0x08, swftag::DefineFontInfo, false, false, U"B\u00e9",
                 kDejaVu, false},
        FontCase{"DefineFontInfoToWide", swftag::DefineFont, 0x08, swftag::DefineFontInfo, false, false, U"B\u3042",
                 kIpaGothic, true},
        FontCase{"DefineFontInfo2Wide", swftag::DefineFont, 0x01, swftag::DefineFontInfo2, false, false,
                 U"\u3042\u65e5", kIpaGothic, false},
        FontCase{"DefineFont2NarrowLayout", swftag::DefineFont2, 0x80 | 0x10, 0, false, false, U"Bb", kDejaVu, false},
        FontCase{"DefineFont2NarrowToWide", swftag::DefineFont2, 0x80 | 0x10, 0, false, false, U"B\u3042", kIpaGothic,
                 true},
        FontCase{"DefineFont2Wide", swftag::DefineFont2, 0x80 | 0x04, 0, false, false, U"\u65e5\u672c", kIpaGothic,
                 false},
        FontCase{"DefineFont3ZonesName", 75, 0x80 | 0x04, 0, true, true, U"B\u3042\u65e5", kIpaGothic, false}),
    [](const ::testing::TestParamInfo<FontCase>& p) { return std::string(p.param.name); });

// Many new glyphs push the glyph data past 16-bit offsets: the font switches to WideOffsets.
TEST(FontGlyphs, WideOffsetsWhenTheGlyphDataOutgrows16Bits)
{
    if (!Have(kIpaGothic)) GTEST_SKIP() << kIpaGothic << " is not installed";
    FontCase c{"", 75, 0x80 | 0x04, 0, true, false, U"", kIpaGothic, false};
    // Eight fields of 84 kanji each that the font has (a registration keeps 255 bytes of a
    // text): 672 new glyphs, well past 64 KiB of glyph data.
    FT_Library lib;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, kIpaGothic, 0, &face), 0);
    std::map<uint16_t, std::string> texts;
    Bytes fields;
    char32_t k = 0x4E00;
    for (uint16_t field = 3; field < 11; ++field) {
        std::u32string text;
        for (; text.size() < 84; ++k) {
            if (FT_Get_Char_Index(face, k) != 0) text.push_back(k);
        }
        texts[field] = Utf8OfCharacters(text);
        Append(fields, OutlineField(field, 1, "A"));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    const Bytes movie = WithRecords(FontMovie(c), fields);
    const Bytes out = Rebuilt(movie, texts, kIpaGothic);
    const ParsedFont after = ParseFont(out, 1);
    ASSERT_EQ(after.shapes.size(), 2u + 8u * 84u);
    size_t total = 0;
    for (const Bytes& s : after.shapes) total += s.size();
    ASSERT_GT(total, 0xFFFFu) << "the fixture must outgrow 16-bit offsets";
    EXPECT_NE(after.flags & 0x08, 0) << "WideOffsets";
    EXPECT_EQ(after.zones, after.shapes.size());
}

// A DefineFont's offsets are 16-bit: glyphs that would outgrow them are refused as a
// problem, and the font stays as it was.
TEST(FontGlyphs, DefineFontThatCannotHoldTheGlyphsIsAProblem)
{
    if (!Have(kIpaGothic)) GTEST_SKIP() << kIpaGothic << " is not installed";
    FontCase c{"", swftag::DefineFont, 0x01, swftag::DefineFontInfo2, false, false, U"", kIpaGothic, false};
    const Bytes movie = FontMovie(c);
    const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
    FT_Library lib;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, kIpaGothic, 0, &face), 0);
    std::u32string kanji;
    for (char32_t k = 0x4E00; kanji.size() < 1000; ++k) {
        if (FT_Get_Char_Index(face, k) != 0) kanji.push_back(k);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    const GlyphPlan plan = PlanGlyphs(fonts, {{2, 1, "Old Face", kanji}}, {kIpaGothic});
    ASSERT_EQ(plan.problems.size(), 1u);
    EXPECT_NE(plan.problems[0].find("cannot hold 1002 glyphs"), std::string::npos) << plan.problems[0];
    EXPECT_TRUE(plan.changed.empty());
    EXPECT_EQ(plan.fonts.Find(1)->glyphs.size(), 2u);
}

// Cubic outlines come as quadratic pieces that stay within 1/20 of a pixel at EM size (one
// unit of DefineFont3) of the cubic, with the rounding of the points to whole units.
TEST(FontGlyphs, CubicOutlinesApproximatedWithinTolerance)
{
    if (!Have(kNimbusCff)) GTEST_SKIP() << kNimbusCff << " is not installed";
    std::string problem;
    auto file = FontFile::Open(kNimbusCff, 0, problem);
    ASSERT_TRUE(file) << problem;
    const std::optional<SourceGlyph> glyph = file->Glyph(U'S', 20480);
    ASSERT_TRUE(glyph);
    const std::vector<Step> swf = DecodeShape(GlyphShape(glyph->outline));
    // The cubic outline straight from FreeType, sampled densely.
    FT_Library lib;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, kNimbusCff, 0, &face), 0);
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'S'), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    struct Ctx {
        double s = 0;
        double x = 0, y = 0;
        double startX = 0, startY = 0;
        std::vector<std::pair<double, double>> points;
        // A contour is closed: a line back to its start when it ends elsewhere.
        void Close()
        {
            if (points.empty() || breaks.count(points.size())) return;
            for (int i = 0; i <= 16; ++i) points.push_back({x + (startX - x) * i / 16, y + (startY - y) * i / 16});
        }
        std::set<size_t> breaks;  // indices that start a new contour
        int cubics = 0;
    } ctx;
    ctx.s = 20480.0 / face->units_per_EM;
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        k->Close();
        k->x = k->startX = to->x * k->s;
        k->y = k->startY = -to->y * k->s;
        k->breaks.insert(k->points.size());
        return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        const double x = to->x * k->s, y = -to->y * k->s;
        for (int i = 0; i <= 16; ++i) k->points.push_back({k->x + (x - k->x) * i / 256, k->y + (y - k->y) * i / 256});
        k->x = x;
        k->y = y;
        return 0;
    };
    f.conic_to = [](const FT_Vector*, const FT_Vector*, void*) { return 1; };
    f.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        const double x1 = a->x * k->s, y1 = -a->y * k->s, x2 = b->x * k->s, y2 = -b->y * k->s;
        const double x3 = to->x * k->s, y3 = -to->y * k->s;
        for (int i = 0; i <= 1024; ++i) {
            const double t = i / 1024.0, m = 1 - t;
            k->points.push_back({m * m * m * k->x + 3 * m * m * t * x1 + 3 * m * t * t * x2 + t * t * t * x3,
                                 m * m * m * k->y + 3 * m * m * t * y1 + 3 * m * t * t * y2 + t * t * t * y3});
        }
        k->x = x3;
        k->y = y3;
        ++k->cubics;
        return 0;
    };
    ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &f, &ctx), 0);
    ctx.Close();
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    ASSERT_GT(ctx.cubics, 0) << "the fixture must have cubic curves";
    // Every point of the SWF outline lies near the cubic outline: the tolerance (1 unit) and
    // the rounding of the points to whole units (at most 0.71 units, which a quadratic piece
    // averages between its three points).
    double worst = 0;
    int64_t x = 0, y = 0;
    for (const Step& s : swf) {
        for (int i = 1; i <= 16 && s.kind != 'M'; ++i) {
            const double t = i / 16.0, m = 1 - t;
            double px, py;
            if (s.kind == 'Q') {
                px = m * m * x + 2 * m * t * s.cx + t * t * s.x;
                py = m * m * y + 2 * m * t * s.cy + t * t * s.y;
            } else {
                px = x + (s.x - x) * t;
                py = y + (s.y - y) * t;
            }
            double best = 1e18;
            // The distance to the polyline through the samples, contour by contour.
            for (size_t k = 1; k < ctx.points.size(); ++k) {
                if (ctx.breaks.count(k)) continue;
                const auto [ax, ay] = ctx.points[k - 1];
                const auto [bx, by] = ctx.points[k];
                const double vx = bx - ax, vy = by - ay;
                const double len = vx * vx + vy * vy;
                const double u = len == 0 ? 0 : std::clamp(((px - ax) * vx + (py - ay) * vy) / len, 0.0, 1.0);
                best = std::min(best, std::hypot(px - (ax + u * vx), py - (ay + u * vy)));
            }
            worst = std::max(worst, best);
        }
        x = s.x;
        y = s.y;
    }
    EXPECT_LE(worst, 1.0 + 0.71);
}

// A font with a kerning table gets the pairs of its new glyphs from the font file's own
// kerning (FreeType's, scaled to the EM square and rounded).
TEST(FontGlyphs, KerningPairsOfNewGlyphsFromTheFontFile)
{
    if (!Have(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    FT_Library lib;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, kDejaVu, 0, &face), 0);
    const bool kerns = FT_HAS_KERNING(face);
    FT_Vector av{0, 0};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_UNSCALED, &av);
    const double scale = 1024.0 / face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!kerns || av.x == 0) GTEST_SKIP() << "the font file has no kerning table FreeType reads";
    FontCase c{"", swftag::DefineFont2, 0x80 | 0x04, 0, false, false, U"", kDejaVu, false};
    const Bytes out = Rebuilt(FontMovie(c), 2, "ACV", kDejaVu);
    const ParsedFont after = ParseFont(out, 1);
    const int32_t expected = static_cast<int32_t>(std::llround(av.x * scale));
    bool found = false;
    for (const auto& k : after.kerningPairs) {
        if (k[0] == 'A' && k[1] == 'V') {
            EXPECT_EQ(k[2], expected);
            found = true;
        }
    }
    EXPECT_TRUE(found) << "a pair A V";
    EXPECT_EQ(after.kerningPairs[0], (std::array<int32_t, 3>{'A', 'C', -30})) << "the old pair first";
}

// ---- coverage ----

FontTable LatinFont()
{
    FontCase c{"", swftag::DefineFont2, 0x80 | 0x04, 0, false, false, U"", kDejaVu, false};
    const Bytes movie = FontMovie(c);
    return ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
}

TEST(FontCoverage, ReadsTheCodeTableAndLayout)
{
    const FontTable fonts = LatinFont();
    const SwfFont* font = fonts.Find(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name, "Old Face");
    EXPECT_EQ(font->Covered(), U"AC");
    EXPECT_EQ(font->em, 1024u);
    EXPECT_EQ(font->glyphs[0].advance, 600);
    EXPECT_EQ(font->ascent, 900);
    ASSERT_EQ(font->kerning.size(), 1u);
    EXPECT_EQ(font->kerning[0].adjustment, -30);
}

// Every reading of every kind of font sees the same code table: 'A' and 'C'. The listing
// reading keeps no glyph records and still answers for them.
TEST(FontCoverage, EveryReadingSeesTheCodeTable)
{
    const FontCase kinds[] = {
        {"DefineFontInfo", swftag::DefineFont, 0x08, swftag::DefineFontInfo, false, false, U"", kDejaVu, false},
        {"DefineFontInfo2Wide", swftag::DefineFont, 0x01, swftag::DefineFontInfo2, false, false, U"", kDejaVu, false},
        {"DefineFont2Narrow", swftag::DefineFont2, 0x80 | 0x10, 0, false, false, U"", kDejaVu, false},
        {"DefineFont2Wide", swftag::DefineFont2, 0x80 | 0x04, 0, false, false, U"", kDejaVu, false},
        {"DefineFont3ZonesName", 75, 0x80 | 0x04, 0, true, true, U"", kDejaVu, false},
    };
    for (const FontCase& c : kinds) {
        const Bytes movie = FontMovie(c);
        for (FontReading reading : {FontReading::Whole, FontReading::Codes, FontReading::Listing}) {
            const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()), reading);
            const SwfFont* font = fonts.Find(1);
            const std::string label = std::string(c.name) + " reading " + std::to_string(static_cast<int>(reading));
            ASSERT_TRUE(font) << label;
            EXPECT_TRUE(font->whole) << label;
            EXPECT_TRUE(font->Embedded()) << label;
            EXPECT_EQ(font->GlyphCount(), 2u) << label;
            EXPECT_EQ(font->CharacterOf(0), U'A') << label;
            EXPECT_EQ(font->CharacterOf(1), U'C') << label;
            EXPECT_EQ(font->GlyphFor(U'C'), 1) << label;
            EXPECT_EQ(font->GlyphFor(U'B'), -1) << label;
            EXPECT_EQ(font->Covered(), U"AC") << label;
            EXPECT_EQ(font->Missing(U"CBA\n"), U"B") << label;
            EXPECT_EQ(font->hasAlignZones, c.zones) << label;
            EXPECT_EQ(font->kerning.size(), c.tag != swftag::DefineFont && (c.flags & 0x80) ? 1u : 0u) << label;
            EXPECT_EQ(font->glyphs.empty(), reading == FontReading::Listing) << label;
        }
    }
}

TEST(FontCoverage, MissingCharactersOfPlainAndHtmlTexts)
{
    FontTable fonts = LatinFont();
    EditTextFacts field;
    field.id = 2;
    field.hasFont = true;
    field.fontId = 1;
    field.useOutlines = true;
    struct Case {
        bool html;
        std::string text;
        std::u32string missing;
    };
    const Case cases[] = {
        {false, "ACB", U"B"},
        {false, "A\nC\r", U""},                      // line breaks draw nothing
        {true, "<p><b>A&amp;C</b></p>", U"&"},       // markup left out, entities resolved
        {true, "<font face=\"Elsewhere\">ZZ</font>A", U""},  // a face the movie lacks is not checked
        {true, "<font face='Old Face'>AX</font>", U"X"},
        {true, "A&#x3042;&lt;", U"<\u3042"},
    };
    for (const Case& c : cases) {
        field.html = c.html;
        CharacterSet missing;
        for (const MissingGlyphs& m : FindMissingGlyphs(field, c.text, 8, fonts)) missing += m.characters;
        EXPECT_EQ(SortedSet(missing), SortedSet(c.missing)) << c.text;
    }
    // A field drawn with device fonts is never checked.
    field.useOutlines = false;
    field.html = false;
    EXPECT_TRUE(FindMissingGlyphs(field, "XYZ", 8, fonts).empty());
}

TEST(FontCoverage, NamedFontFileLackingTheCharactersIsAProblem)
{
    if (!Have(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const FontTable fonts = LatinFont();
    const GlyphPlan plan = PlanGlyphs(fonts, {{2, 1, "Old Face", U"\u3042"}}, {kDejaVu});
    ASSERT_EQ(plan.problems.size(), 1u);
    EXPECT_NE(plan.problems[0].find("\u3042"), std::string::npos) << plan.problems[0];
    EXPECT_TRUE(plan.changed.empty());
}

TEST(FontCoverage, SystemFontsCoverJapaneseForALatinFont)
{
    const FontTable fonts = LatinFont();
    const GlyphPlan plan = PlanGlyphs(fonts, {{2, 1, "Old Face", U"\u3053\u3093\u4e16\u754c"}}, {});
    ASSERT_TRUE(plan.problems.empty()) << plan.problems[0];
    EXPECT_EQ(plan.fonts.Find(1)->Missing(U"\u3053\u3093\u4e16\u754cAC"), U"");
    ASSERT_FALSE(plan.sources.empty());
}

// A static text drawn with a font whose glyphs were reordered keeps drawing the same glyphs.
TEST(FontGlyphs, StaticTextIndicesFollowTheReorderedTable)
{
    if (!Have(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    FontCase c{"", swftag::DefineFont2, 0x80 | 0x04, 0, false, false, U"", kDejaVu, false};
    Bytes movie = FontMovie(c);
    // DefineText 5: bounds, an empty matrix, GlyphBits 1, AdvanceBits 8, one record with font
    // 1 at height 240 and the glyphs 0 ('A') and 1 ('C').
    BitPacker entries;
    entries.Put(0, 1).Put(12, 8).Put(1, 1).Put(10, 8);
    const Bytes text = Cat({U16(5), EncodeRect(0, 400, 0, 400), U8(0), U8(1), U8(8), U8(0x88), U16(1), U16(240), U8(2),
                            entries.Done(), U8(0)});
    movie = WithRecords(movie, TagRecord(swftag::DefineText, text));
    const Bytes out = Rebuilt(movie, 2, "ACB", kDejaVu);
    const ParsedFont after = ParseFont(out, 1);
    ASSERT_EQ(after.codes, (std::vector<uint32_t>{'A', 'B', 'C'}));
    for (const Record& r : Records(out)) {
        if (r.code != swftag::DefineText) continue;
        // Header: id 2, RECT 2 bytes... read it the format's way.
        size_t p = 2;
        ReadRectAt(r.body, p);
        p += 1;  // empty MATRIX
        const int glyphBits = r.body[p];
        const int advanceBits = r.body[p + 1];
        p += 2 + 1 + 2 + 2 + 1;  // flags, font, height, count
        Bits bits{r.body, p * 8};
        EXPECT_EQ(bits.U(glyphBits), 0u);
        EXPECT_EQ(bits.U(advanceBits), 12u);
        EXPECT_EQ(bits.U(glyphBits), 2u) << "'C' is glyph 2 now";
        EXPECT_EQ(bits.U(advanceBits), 10u);
    }
}

}  // namespace

// ---- the corpus ----

namespace corpus {

namespace fs = std::filesystem;

std::vector<fs::path> Movies()
{
    std::vector<fs::path> movies;
    const fs::path dir = fs::path(QUORVANT_CORPUS_DIR) / "movies";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return movies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

Bytes ReadAll(const fs::path& path)
{
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    Bytes out;
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

std::map<std::string, int> Counted(const std::vector<std::string>& texts)
{
    std::map<std::string, int> counts;
    for (const std::string& t : texts) ++counts[t];
    return counts;
}

}  // namespace corpus

// Every field of the corpus drawn with an embedded font gets a mixed Latin and Japanese text:
// the movie analyses again without new messages, its records add up, its changed fonts read
// whole with their code tables sorted, and they cover the new texts.
TEST(CorpusFonts, MixedTextsIntoEmbeddedFontFieldsAreDrawable)
{
    const auto movies = corpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    const std::string mixed = "Quorvant \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E Zq";
    int fields = 0;
    for (const std::filesystem::path& path : movies) {
        const Bytes file = corpus::ReadAll(path);
        // Compressed movies as the command line reads them.
        Bytes movie;
        std::string problem;
        if (!DecompressMovie(file.data(), file.size(), kMaxLargeMovieBytes, movie, problem)) continue;
        SCOPED_TRACE(path.filename().string());
        RecordingMessages messages;
        ScopedMessages scope(messages);
        SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
        const auto own = corpus::Counted(messages.Texts());
        messages.Clear();
        const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
        const auto facts = ReadMovieEditTexts(movie.data(), static_cast<uint32_t>(movie.size()));
        const std::string text = document.Version() >= 6 ? mixed : *DisplayToBytes(mixed, CodePage::Cp932);
        std::vector<uint16_t> replaced;
        for (const auto& [id, field] : facts) {
            if (!field.useOutlines || !field.hasFont || !fonts.Find(field.fontId)) continue;
            if (document.FindEditTextById(id) < 0) continue;
            document.RegisterText(id, text);
            replaced.push_back(id);
        }
        if (replaced.empty()) continue;
        fields += static_cast<int>(replaced.size());
        StreamPtr out(CreateMemoryWriter());
        ASSERT_TRUE(document.RebuildInto(out.get()));
        auto* m = static_cast<MemoryWriter*>(out.get());
        const Bytes written(m->Data(), m->Data() + m->Size());

        SwfDocument again(written.data(), static_cast<uint32_t>(written.size()), SwfDocument::Previews::Skipped);
        for (const auto& [message, count] : corpus::Counted(messages.Texts())) {
            const auto it = own.find(message);
            EXPECT_TRUE(it != own.end() && it->second >= count) << "new message: " << message;
        }
        // The records add up to the file, each header and body inside it.
        size_t total = 8 + (5 + 4 * (written[8] >> 3) + 7) / 8 + 4;
        for (const Record& r : Records(written)) total += (r.body.size() >= 63 ? 6 : 2) + r.body.size();
        EXPECT_LE(total, written.size());
        const FontTable after = ReadMovieFonts(written.data(), static_cast<uint32_t>(written.size()));
        for (uint16_t id : replaced) {
            const EditTextFacts& field = facts.at(id);
            const ParsedFont parsed = ParseFont(written, field.fontId);
            EXPECT_EQ(parsed.codes.size(), parsed.shapes.size());
            EXPECT_TRUE(std::is_sorted(parsed.codes.begin(), parsed.codes.end())) << "font " << field.fontId;
            if (parsed.zones != 0) {
                EXPECT_EQ(parsed.zones, parsed.shapes.size());
            }
            EXPECT_TRUE(after.Find(field.fontId)->whole);
            EXPECT_TRUE(FindMissingGlyphs(field, text, document.Version(), after).empty()) << "field " << id;
            const int32_t e = again.FindEditTextById(id);
            ASSERT_GE(e, 0);
            EXPECT_EQ(again.editTexts.At(e)->initialText, text);
        }
    }
    RecordProperty("fields", fields);
    std::printf("%d fields drawn with embedded fonts given new texts\n", fields);
}
