// Static texts (DefineText, DefineText2) read, and laid out again with new texts: a table of
// texts built by the test support, each replaced through the rebuild pass and read back by
// this file's own parser; the corpus's static texts read and written again byte for byte.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "support/GlyphOutlines.h"
#include "support/SwfBuilder.h"
#include "swf/format/ByteStream.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
#include "platform/FontOutlines.h"
#include "swf/text/StaticText.h"
#include "swf/document/SwfDocument.h"

namespace {

using namespace testsupport;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ---- this file's own reading of what was written ----

struct BitsIn {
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
        const uint32_t v = U(n);
        return n && (v & (1u << (n - 1))) ? static_cast<int32_t>(v) - static_cast<int32_t>(1u << n) : static_cast<int32_t>(v);
    }
};

struct ParsedRecord {
    uint8_t flags = 0;
    uint16_t font = 0;
    std::vector<uint8_t> color;
    int16_t x = 0, y = 0;
    uint16_t height = 0;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;
};

struct ParsedText {
    uint16_t id = 0;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::vector<ParsedRecord> records;
};

struct RecordBytes {
    uint16_t code;
    Bytes body;
};

std::vector<RecordBytes> TopRecords(const Bytes& movie)
{
    std::vector<RecordBytes> out;
    size_t p = 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4;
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

ParsedText ParseText(uint16_t code, const Bytes& b)
{
    ParsedText t;
    t.id = static_cast<uint16_t>(b.at(0) | (b.at(1) << 8));
    BitsIn bits{b, 16};
    const int n = static_cast<int>(bits.U(5));
    t.xmin = bits.S(n);
    t.xmax = bits.S(n);
    t.ymin = bits.S(n);
    t.ymax = bits.S(n);
    size_t p = (bits.bit + 7) / 8;
    // MATRIX: the test support and the layout write an empty one (a single 0 byte).
    EXPECT_EQ(b.at(p), 0) << "matrix kept";
    ++p;
    const int glyphBits = b.at(p++);
    const int advanceBits = b.at(p++);
    for (;;) {
        const uint8_t flags = b.at(p++);
        if (flags == 0) break;
        ParsedRecord r;
        r.flags = flags;
        auto u16 = [&] {
            const uint16_t v = static_cast<uint16_t>(b.at(p) | (b.at(p + 1) << 8));
            p += 2;
            return v;
        };
        if (flags & 0x08) r.font = u16();
        if (flags & 0x04) {
            for (int i = 0; i < (code == 33 ? 4 : 3); ++i) r.color.push_back(b.at(p++));
        }
        if (flags & 0x01) r.x = static_cast<int16_t>(u16());
        if (flags & 0x02) r.y = static_cast<int16_t>(u16());
        if (flags & 0x08) r.height = u16();
        const uint32_t count = b.at(p++);
        BitsIn entries{b, p * 8};
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t g = entries.U(glyphBits);
            const int32_t a = entries.S(advanceBits);
            r.glyphs.push_back({g, a});
        }
        p = (entries.bit + 7) / 8;
        t.records.push_back(std::move(r));
    }
    EXPECT_EQ(p, b.size()) << "nothing after the end flag";
    return t;
}

std::optional<ParsedText> FindText(const Bytes& movie, uint16_t id)
{
    for (const RecordBytes& r : TopRecords(movie)) {
        if ((r.code == 11 || r.code == 33) && r.body.size() >= 2 && (r.body[0] | (r.body[1] << 8)) == id) {
            return ParseText(r.code, r.body);
        }
    }
    return std::nullopt;
}

Bytes TextBody(const Bytes& movie, uint16_t id)
{
    for (const RecordBytes& r : TopRecords(movie)) {
        if ((r.code == 11 || r.code == 33) && (r.body[0] | (r.body[1] << 8)) == id) return r.body;
    }
    return {};
}

// ---- the movie ----

// Font 1 (DefineFont2 with layout, EM 1024): A advance 600, bounds (10, 510, -700, 0);
// B 700, (0, 700, -700, 0); C 500, (20, 420, -600, 0); kerning A B -50; ascent 900, descent 200.
Bytes FontRecord()
{
    Font2Fixture f;
    f.id = 1;
    f.flags = 0x80 | 0x04;  // layout, wide codes
    f.name = "Face";
    f.glyphs = {{'A', SquareGlyphShape(10, -700, 500), 600, EncodeRect(10, 510, -700, 0)},
                {'B', SquareGlyphShape(0, -700, 700), 700, EncodeRect(0, 700, -700, 0)},
                {'C', SquareGlyphShape(20, -600, 400), 500, EncodeRect(20, 420, -600, 0)}};
    f.ascent = 900;
    f.descent = 200;
    f.kerning = {{'A', 'B', -50}};
    return TagRecord(swftag::DefineFont2, DefineFont2Body(f));
}

Bytes MovieWith(const Bytes& texts)
{
    Bytes records = FontRecord();
    Append(records, texts);
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    return Movie(8, 200, 100, 0x0C00, 1, records);
}

// The new texts laid out and the movie rebuilt, as apply does it.
Bytes Replaced(const Bytes& movie, const std::map<uint16_t, std::u32string>& texts, const std::string& fontFile = {},
               std::vector<std::string>* problemsOut = nullptr)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
    std::vector<std::string> problems;
    const std::vector<MissingGlyphs> missing =
        StaticTextMissingGlyphs(movie.data(), static_cast<uint32_t>(movie.size()), fonts, texts, problems);
    StaticTextShaping shaping;
    std::vector<MissingGlyphs> shapedMissing;
    ShapeStaticTexts(movie.data(), static_cast<uint32_t>(movie.size()), fonts, texts, fontFile, shaping, shapedMissing,
                     problems);
    auto plan = std::make_shared<GlyphPlan>(PlanGlyphs(fonts, missing, {fontFile}));
    AddShapedGlyphs(*plan, shaping);
    problems.insert(problems.end(), plan->problems.begin(), plan->problems.end());
    if (problems.empty()) {
        LayOutStaticTexts(*plan, movie.data(), static_cast<uint32_t>(movie.size()), texts, problems, &shaping);
    }
    if (problemsOut) {
        *problemsOut = problems;
        return {};
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
    document.glyphPlan = plan;
    StreamPtr out(CreateMemoryWriter());
    EXPECT_TRUE(document.RebuildInto(out.get()));
    auto* m = static_cast<MemoryWriter*>(out.get());
    return Bytes(m->Data(), m->Data() + m->Size());
}

// ---- the table ----

struct ExpectedLine {
    int16_t x;
    int16_t y;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance in twips
};

struct TextCase {
    const char* name;
    uint16_t code;
    Bytes bounds;
    std::vector<TextRecordFixture> records;
    std::u32string text;
    std::vector<ExpectedLine> lines;
    int32_t xmin, xmax, ymin, ymax;
};

// Height 512 on an EM of 1024: every advance and extent is half the font's.
const std::vector<TextCase>& Cases()
{
    static const std::vector<TextCase> cases = {
        // The pen starts 100 from the left edge and ends far from the right: left aligned.
        // "CAB": C 250, A 300 - 25 (kerning A B), B 350; C spans 110..310, A 355..605, B 625..975.
        {"LeftAlignedDefineText", 11, EncodeRect(0, 2000, -400, 100),
         {{1, 512, 0x000000FF, 100, 0, {{0, 300}, {2, 250}}}}, U"CAB",
         {{100, 0, {{2, 250}, {0, 275}, {1, 350}}}}, 110, 975, -350, 0},
        // 225 to either edge: centred. "B" (350) starts at 225 + (550 - 350) / 2 = 325.
        {"CentredDefineText2", 33, EncodeRect(0, 1000, -400, 100),
         {{1, 512, 0x11223380, 225, 0, {{0, 300}, {2, 250}}}}, U"B",
         {{325, 0, {{1, 350}}}}, 325, 675, -350, 0},
        // Ends 50 from the right edge, starts 400 from the left: right aligned; "AA" (600)
        // ends where the old line ended, at 950.
        {"RightAligned", 11, EncodeRect(0, 1000, -400, 100),
         {{1, 512, 0x000000FF, 400, 0, {{0, 300}, {2, 250}}}}, U"AA",
         {{350, 0, {{0, 300}, {0, 300}}}}, 355, 905, -350, 0},
        // Two lines 600 apart become three: the third 600 below the second, in its style.
        {"TwoLinesBecomeThree", 11, EncodeRect(0, 2000, -400, 800),
         {{1, 512, 0x000000FF, 0, 0, {{0, 300}}}, {std::nullopt, 0, std::nullopt, 0, 600, {{2, 250}}}}, U"A\nB\nC",
         {{0, 0, {{0, 300}}}, {0, 600, {{1, 350}}}, {0, 1200, {{2, 250}}}}, 0, 350, -350, 1200},
        // Fewer lines: the second is dropped.
        {"TwoLinesBecomeOne", 33, EncodeRect(0, 2000, -400, 800),
         {{1, 512, 0x000000FF, 0, 0, {{0, 300}}}, {std::nullopt, 0, std::nullopt, 0, 600, {{2, 250}}}}, U"BC",
         {{0, 0, {{1, 350}, {2, 250}}}}, 0, 560, -350, 0},
        // One line more than a single line had: the font's ascent + descent + leading below.
        // (900 + 200) / 2 = 550.
        {"OneLineBecomesTwo", 11, EncodeRect(0, 2000, -400, 100),
         {{1, 512, 0x000000FF, 40, 0, {{0, 300}}}}, U"A\nC",
         {{40, 0, {{0, 300}}}, {40, 550, {{2, 250}}}}, 45, 295, -350, 550},
    };
    return cases;
}

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class StaticTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(StaticTextCases, LaidOutInTheOldLinesPlaces)
{
    const TextCase& c = GetParam();
    // Text 5 is replaced; text 6 shares the font and must stay as it is.
    const Bytes other = DefineTextBody(11, 6, EncodeRect(0, 600, -400, 0), {{1, 512, 0x000000FF, 0, 0, {{1, 350}}}});
    const Bytes movie = MovieWith(Cat({TagRecord(c.code, DefineTextBody(c.code, 5, c.bounds, c.records)),
                                       TagRecord(swftag::DefineText, other)}));
    const Bytes out = Replaced(movie, {{5, c.text}});
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    std::vector<ExpectedLine> got;
    for (const ParsedRecord& r : t->records) {
        if (r.flags & 0x02) got.push_back({r.x, r.y, {}});
        ASSERT_FALSE(got.empty()) << "the first record places its line";
        EXPECT_EQ(r.font, 1);
        EXPECT_EQ(r.height, 512);
        // The line's colour as the old line had it: R, G, B, and alpha for DefineText2.
        const uint32_t rgba = *c.records.front().rgba;
        std::vector<uint8_t> colour{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                                    static_cast<uint8_t>(rgba >> 8)};
        if (c.code == 33) colour.push_back(static_cast<uint8_t>(rgba));
        if (r.flags & 0x08) {
            EXPECT_EQ(r.color, colour);
        }
        got.back().glyphs.insert(got.back().glyphs.end(), r.glyphs.begin(), r.glyphs.end());
    }
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, c.lines[i].x) << "line " << i;
        EXPECT_EQ(got[i].y, c.lines[i].y) << "line " << i;
        EXPECT_EQ(got[i].glyphs, c.lines[i].glyphs) << "line " << i;
    }
    EXPECT_EQ(t->xmin, c.xmin);
    EXPECT_EQ(t->xmax, c.xmax);
    EXPECT_EQ(t->ymin, c.ymin);
    EXPECT_EQ(t->ymax, c.ymax);
    EXPECT_EQ(TextBody(out, 6), other) << "the other text of the font is untouched";
}

INSTANTIATE_TEST_SUITE_P(Texts, StaticTextCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// A character the font lacks is added from a font file; it sorts before the old ones, so the
// other text of the font is renumbered and still draws the same glyph.
TEST(StaticText, AddedGlyphRenumbersTheSharedFontsOtherTexts)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const Bytes other = DefineTextBody(11, 6, EncodeRect(0, 600, -400, 0), {{1, 512, 0x000000FF, 0, 0, {{1, 350}}}});
    const Bytes movie = MovieWith(Cat({TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 2000, -400, 100),
                                                                    {{1, 512, 0x000000FF, 0, 0, {{0, 300}}}})),
                                       TagRecord(swftag::DefineText, other)}));
    const Bytes out = Replaced(movie, {{5, U"0A"}}, kDejaVu);
    // FreeType's advance of '0' in DejaVu Sans, in the SWF font's EM of 1024, at height 512.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
    ASSERT_EQ(FT_Load_Char(face, '0', FT_LOAD_NO_SCALE), 0);
    const long emAdvance = std::lround(static_cast<double>(face->glyph->advance.x) * 1024 / face->units_per_EM);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    const int32_t advance = static_cast<int32_t>(std::lround(emAdvance * 512.0 / 1024.0));

    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->records.size(), 1u);
    // '0' sorts first: glyph 0; A becomes glyph 1.
    EXPECT_EQ(t->records[0].glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{0, advance}, {1, 300}}));
    const std::optional<ParsedText> o = FindText(out, 6);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->records[0].glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{2, 350}})) << "B is glyph 2 now";
    // The fonts of the output say the same.
    const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
    const auto texts = ReadMovieStaticTexts(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(5).text, fonts)), "0A");
    EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(6).text, fonts)), "B");
}

// A font without layout has no advances: the movie's texts show what each glyph advances by,
// the outlines give the extents. B is drawn by text 6 with 350 at height 512, A by text 5
// with 300; C by none: its outline's right edge (420) and a tenth of the EM (102) = 522,
// 261 at height 512. Square outlines: A 10..510 x -700..-200, B 0..700 x -700..0,
// C 20..420 x -600..-200.
TEST(StaticText, AFontWithoutLayoutTakesTheAdvancesItsTextsDraw)
{
    Font2Fixture f;
    f.id = 1;
    f.flags = 0x04;  // wide codes, no layout
    f.name = "Face";
    f.glyphs = {{'A', SquareGlyphShape(10, -700, 500), 0, EncodeRect(0, 0, 0, 0)},
                {'B', SquareGlyphShape(0, -700, 700), 0, EncodeRect(0, 0, 0, 0)},
                {'C', SquareGlyphShape(20, -600, 400), 0, EncodeRect(0, 0, 0, 0)}};
    Bytes records = TagRecord(swftag::DefineFont2, DefineFont2Body(f));
    Append(records, TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 2000, -400, 100),
                                                 {{1, 512, 0x000000FF, 0, 0, {{0, 300}}}})));
    Append(records, TagRecord(11, DefineTextBody(11, 6, EncodeRect(0, 600, -400, 0),
                                                 {{1, 512, 0x000000FF, 0, 0, {{1, 350}}}})));
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    const Bytes movie = Movie(8, 200, 100, 0x0C00, 1, records);
    const Bytes out = Replaced(movie, {{5, U"BAC"}});
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->records.size(), 1u);
    EXPECT_EQ(t->records[0].glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{1, 350}, {0, 300}, {2, 261}}));
    // B 0..350 x -350..0; A at 350: 355..605 x -350..-100; C at 650: 660..860 x -300..-100.
    EXPECT_EQ(t->xmin, 0);
    EXPECT_EQ(t->xmax, 860);
    EXPECT_EQ(t->ymin, -350);
    EXPECT_EQ(t->ymax, 0);
    // Without ascent and descent a new line goes one height (512) below the last.
    const std::optional<ParsedText> two = FindText(Replaced(movie, {{5, U"B\nA"}}), 5);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->records.size(), 2u);
    EXPECT_EQ(two->records[1].y, 512);
}

// A glyph index outside the font: listed with a problem, refused for replacement.
TEST(StaticText, GlyphsThatMapToNothingAreRefused)
{
    const Bytes movie = MovieWith(TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 2000, -400, 100),
                                                               {{1, 512, 0x000000FF, 0, 0, {{0, 300}, {7, 300}}}})));
    const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
    const auto texts = ReadMovieStaticTexts(movie.data(), static_cast<uint32_t>(movie.size()));
    const std::vector<StaticTextLine> lines = StaticTextLines(texts.at(5).text, fonts);
    EXPECT_FALSE(StaticTextMaps(lines));
    EXPECT_EQ(StaticTextString(lines), "A");
    std::vector<std::string> problems;
    Replaced(movie, {{5, U"B"}}, {}, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("glyph 7 is outside font 1"), std::string::npos) << problems[0];
    // A text without a font record before its glyphs likewise.
    const Bytes noFont = MovieWith(TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 2000, -400, 100),
                                                                {{std::nullopt, 0, std::nullopt, 0, 0, {{0, 300}}}})));
    Replaced(noFont, {{5, U"B"}}, {}, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("without a font"), std::string::npos) << problems[0];
}

// A text placed inside a sprite is found with its place.
TEST(StaticText, PlacementsInSpritesAndFrames)
{
    const Bytes text = TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 2000, -400, 100),
                                                    {{1, 512, 0x000000FF, 0, 0, {{0, 300}}}}));
    const Bytes sprite = TagRecord(swftag::DefineSprite, Cat({U16(9), U16(2), ShowFrameRecord(),
                                                              PlaceObject2Record(1, 5, 0, 0), ShowFrameRecord(),
                                                              EndRecord()}));
    Bytes records = FontRecord();
    Append(records, text);
    Append(records, sprite);
    Append(records, ShowFrameRecord());
    Append(records, PlaceObject2Record(1, 5, 0, 0));
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    const Bytes movie = Movie(8, 200, 100, 0x0C00, 2, records);
    const auto texts = ReadMovieStaticTexts(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_EQ(texts.count(5), 1u);
    const auto& places = texts.at(5).placements;
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].frame, 2u);
    EXPECT_EQ(places[0].sprite, 9);
    EXPECT_EQ(places[1].frame, 2u);
    EXPECT_EQ(places[1].sprite, 0);
    // Replaced like any other.
    const Bytes out = Replaced(movie, {{5, U"C"}});
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->records.at(0).glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{2, 250}}));
}

// ---- lines shaped with the font file ----

// A face of a font file read by FreeType: glyphs by character or by name, their outlines
// scaled to `em` units, Y down, rounded (edges that round to nothing left out, curves whose
// control point rounds onto an end straight), and their advances in font units.
class Face {
public:
    explicit Face(const char* path)
    {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, path, 0, &face_), 0);
    }
    ~Face()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_UInt Of(char32_t c) const { return FT_Get_Char_Index(face_, c); }
    FT_UInt Named(const char* name) const { return FT_Get_Name_Index(face_, name); }
    long Upem() const { return face_->units_per_EM; }
    long Advance(FT_UInt glyph) const
    {
        EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        return face_->glyph->advance.x;
    }
    std::vector<Step> Steps(FT_UInt glyph, double em) const
    {
        EXPECT_NE(glyph, 0u);
        EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        return FreeTypeSteps(face_, em / face_->units_per_EM);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// The advances of glyphs drawn one after the other at height 512 (twips) from their advances
// in font units: whole twips between the pen's positions.
std::vector<int32_t> PenSteps(const Face& face, const std::vector<long>& advances)
{
    std::vector<int32_t> out;
    long pen = 0;
    long drawn = 0;
    for (long a : advances) {
        pen += a;
        const long at = std::lround(static_cast<double>(pen) * 512 / face.Upem());
        out.push_back(static_cast<int32_t>(at - drawn));
        drawn = at;
    }
    return out;
}

// Text 5 (left aligned, starting at 100) and text 6 sharing its font.
Bytes TwoTexts(uint16_t code = 11)
{
    return MovieWith(Cat({TagRecord(code, DefineTextBody(code, 5, EncodeRect(0, 4000, -400, 100),
                                                         {{1, 512, 0x000000FF, 100, 0, {{0, 300}}}})),
                          TagRecord(11, DefineTextBody(11, 6, EncodeRect(0, 600, -400, 0),
                                                       {{1, 512, 0x000000FF, 0, 0, {{1, 350}}}}))}));
}

std::vector<std::pair<uint32_t, int32_t>> EntriesOf(const ParsedText& t)
{
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (const ParsedRecord& r : t.records) out.insert(out.end(), r.glyphs.begin(), r.glyphs.end());
    return out;
}

// By HarfBuzz's script property: scripts whose letters join, reorder or run right to left are
// shaped; Latin, Greek, Cyrillic, CJK, kana, Hangul syllables and the common characters are not.
TEST(StaticTextShaping, WhichCharactersNeedShaping)
{
    for (char32_t c : {U'A', U'\u00e9', U'\u03a9', U'\u0416', U'\u4e16', U'\u3042', U'\u30ab', U'\ud55c', U'1', U' ',
                       U'.', U'\u0301', U'\u3002'}) {
        EXPECT_FALSE(StaticLineNeedsShaping(std::u32string(1, c))) << std::hex << static_cast<uint32_t>(c);
    }
    for (char32_t c : {U'\u0633', U'\u05e9', U'\u0710', U'\u0915', U'\u0e01', U'\u0e81', U'\u1780', U'\u1000',
                       U'\u0f40', U'\u1820', U'\u1100'}) {
        EXPECT_TRUE(StaticLineNeedsShaping(std::u32string(1, c))) << std::hex << static_cast<uint32_t>(c);
    }
    EXPECT_TRUE(StaticLineNeedsShaping(U"abc \u0633"));
}

// "سلام": SEEN joins the LAM after it, LAM and ALEF make the LAM WITH ALEF ligature (final:
// joined to the SEEN), MEEM after ALEF stands alone. Drawn from the left: MEEM isolated
// (U+FEE1), LAM WITH ALEF final (U+FEFC), SEEN initial (U+FEB3), each with the outline and
// advance the font file gives that presentation form.
TEST(StaticTextShaping, ArabicTakesItsJoiningFormsRightToLeft)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const Bytes movie = TwoTexts(33);
    const Bytes out = Replaced(movie, {{5, U"\u0633\u0644\u0627\u0645"}}, kDejaVu);
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->records.size(), 1u);
    EXPECT_EQ(t->records[0].x, 100) << "left aligned as the old line";
    const auto entries = EntriesOf(*t);
    const Face face(kDejaVu);
    const std::vector<char32_t> forms = {0xFEE1, 0xFEFC, 0xFEB3};
    ASSERT_EQ(entries.size(), forms.size());
    const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
    const SwfFont* font = fonts.Find(1);
    ASSERT_TRUE(font);
    std::vector<long> advances;
    for (size_t k = 0; k < forms.size(); ++k) {
        ASSERT_LT(entries[k].first, font->glyphs.size());
        EXPECT_EQ(DecodeShape(font->glyphs[entries[k].first].shape), face.Steps(face.Of(forms[k]), 1024))
            << "glyph " << k << ": U+" << std::hex << static_cast<uint32_t>(forms[k]);
        advances.push_back(face.Advance(face.Of(forms[k])));
    }
    const std::vector<int32_t> steps = PenSteps(face, advances);
    for (size_t k = 0; k < forms.size(); ++k) EXPECT_EQ(entries[k].second, steps[k]) << "advance " << k;
    // The code table sorted, the old glyphs where they were, the other text of the font untouched.
    for (size_t i = 1; i < font->glyphs.size(); ++i) EXPECT_LT(font->glyphs[i - 1].code, font->glyphs[i].code);
    EXPECT_EQ(font->glyphs[0].character, U'A');
    EXPECT_EQ(TextBody(out, 6), TextBody(movie, 6));
}

// Hebrew has no joining forms: the letters' own glyphs, last letter first; a right-aligned
// line keeps its right edge with the shaped width.
TEST(StaticTextShaping, HebrewRunsRightToLeftAndKeepsTheRightEdge)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    // Ends at 400 + 550 = 950, 50 from the right edge.
    const Bytes movie = MovieWith(TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 1000, -400, 100),
                                                               {{1, 512, 0x000000FF, 400, 0, {{0, 300}, {2, 250}}}})));
    const Bytes out = Replaced(movie, {{5, U"\u05e9\u05dc\u05d5\u05dd"}}, kDejaVu);
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    const auto entries = EntriesOf(*t);
    const std::u32string drawn = U"\u05dd\u05d5\u05dc\u05e9";
    ASSERT_EQ(entries.size(), drawn.size());
    const Face face(kDejaVu);
    const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
    std::vector<long> advances;
    int64_t width = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(fonts.Find(1)->glyphs.at(entries[k].first).character, drawn[k]) << k;
        advances.push_back(face.Advance(face.Of(drawn[k])));
        width += entries[k].second;
    }
    std::vector<int32_t> got;
    for (const auto& e : entries) got.push_back(e.second);
    EXPECT_EQ(got, PenSteps(face, advances));
    EXPECT_EQ(t->records[0].x + width, 950);
    const auto texts = ReadMovieStaticTexts(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(5).text, fonts)), Utf8OfCharacters(drawn));
}

// The order drawn, worked out by the bidirectional rules: a paragraph runs the way its first
// strong letter does; numbers, and separators inside them, run left to right; spaces between
// letters of one direction take it, others the paragraph's; brackets in right-to-left text
// are mirrored, once (a bracket drawn twice mirrored would read back as itself).
TEST(StaticTextShaping, RunsAreOrderedAsTheBidirectionalRulesSay)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const std::vector<std::pair<std::u32string, std::u32string>> cases = {
        {U"\u05e9\u05dc\u05d5\u05dd 12", U"12 \u05dd\u05d5\u05dc\u05e9"},
        {U"\u05e9\u05dc 1,000.5 34", U"34 1,000.5 \u05dc\u05e9"},
        {U"abc \u05e9\u05dc 12 def", U"abc 12 \u05dc\u05e9 def"},
        {U"abc 1 2 \u05e9", U"abc 1 2 \u05e9"},
        {U"\u05e9 (abc) \u05dc", U"\u05dc (abc) \u05e9"},
        // Brackets around a Hebrew letter: all at level 1, each mirrored.
        {U"\u05d0 (\u05d1) \u05d2", U"\u05d2 (\u05d1) \u05d0"},
        // A minus between European numbers joins them (W4): "1-2" at level 2.
        {U"\u05d0 1-2 \u05d1", U"\u05d1 1-2 \u05d0"},
        // After an Arabic letter the digits are Arabic numbers (W2), which a minus does not join:
        // "1", "-" and "2" each one run, the minus at level 1 between the two at level 2.
        {U"\u0633 1-2 \u0634", U"\u0634 2-1 \u0633"},
        // A currency sign or percent sign next to European digits is part of the number (W5).
        {U"\u05d0 $12 \u05d1", U"\u05d1 $12 \u05d0"},
        {U"\u05d0 12% \u05d1", U"\u05d1 12% \u05d0"},
        // A line opening with a neutral then Arabic: right to left (P2); "$12" is a European
        // number at level 2 (sos is R, not AL), the space between it and the letter at level 1.
        {U"$12 \u0633", U"\u0633 $12"},
        // Brackets after English in a Hebrew paragraph hold only English and follow it: the
        // pair takes the direction of the English before it (N0), level 2, not mirrored.
        {U"\u05d0 abc(def) \u05d2", U"\u05d2 abc(def) \u05d0"},
        // Arabic-Indic digits are Arabic numbers: a space between two of them is right to left
        // (N1), so after English the second number is drawn left of the first (levels 0 0 0 0 2 2 1 2).
        {U"abc \u0661\u0662 \u0663", U"abc \u0663 \u0661\u0662"},
    };
    for (const auto& [text, drawn] : cases) {
        const Bytes out = Replaced(TwoTexts(), {{5, text}}, kDejaVu);
        const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
        const auto texts = ReadMovieStaticTexts(out.data(), static_cast<uint32_t>(out.size()));
        EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(5).text, fonts)), Utf8OfCharacters(drawn))
            << Utf8OfCharacters(text);
    }
}

// A Latin line keeps the per-character layout with the SWF font's own advances and kerning
// (CAB: 250, 300 - 25, 350) when a font file is named and when another line is shaped; the
// whole text with the font file named is byte for byte the text without it.
TEST(StaticTextShaping, LatinLinesKeepThePerCharacterLayout)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const Bytes movie = TwoTexts();
    EXPECT_EQ(Replaced(movie, {{5, U"CAB"}}, kDejaVu), Replaced(movie, {{5, U"CAB"}}));
    const Bytes out = Replaced(movie, {{5, U"CAB\n\u05e9\u05dc"}}, kDejaVu);
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->records.size(), 2u);
    EXPECT_EQ(t->records[0].x, 100);
    EXPECT_EQ(t->records[0].glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{2, 250}, {0, 275}, {1, 350}}));
    EXPECT_EQ(t->records[1].glyphs.size(), 2u);
}

// Glyphs added by character for one line and by shaping for another both move a glyph of the
// shared font that sorts after them: the other text follows it through both. '€' (U+20AC,
// glyph 3) goes after '0' and after the two Hebrew letters: glyph 6.
TEST(StaticTextShaping, AnotherTextFollowsItsGlyphThroughBothAdditions)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    Font2Fixture f;
    f.id = 1;
    f.flags = 0x80 | 0x04;
    f.name = "Face";
    f.glyphs = {{'A', SquareGlyphShape(10, -700, 500), 600, EncodeRect(10, 510, -700, 0)},
                {'B', SquareGlyphShape(0, -700, 700), 700, EncodeRect(0, 700, -700, 0)},
                {'C', SquareGlyphShape(20, -600, 400), 500, EncodeRect(20, 420, -600, 0)},
                {0x20AC, SquareGlyphShape(0, -650, 600), 640, EncodeRect(0, 600, -650, 0)}};
    Bytes records = TagRecord(swftag::DefineFont2, DefineFont2Body(f));
    Append(records, TagRecord(11, DefineTextBody(11, 5, EncodeRect(0, 4000, -400, 100),
                                                 {{1, 512, 0x000000FF, 100, 0, {{0, 300}}}})));
    Append(records, TagRecord(11, DefineTextBody(11, 6, EncodeRect(0, 600, -400, 0),
                                                 {{1, 512, 0x000000FF, 0, 0, {{3, 320}}}})));
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    const Bytes movie = Movie(8, 200, 100, 0x0C00, 1, records);
    const Bytes out = Replaced(movie, {{5, U"0A\n\u05e9\u05dc"}}, kDejaVu);
    const std::optional<ParsedText> other = FindText(out, 6);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->records.at(0).glyphs, (std::vector<std::pair<uint32_t, int32_t>>{{6, 320}}));
    const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
    const auto texts = ReadMovieStaticTexts(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(6).text, fonts)), "\u20ac");
    EXPECT_EQ(StaticTextString(StaticTextLines(texts.at(5).text, fonts)), "0A\n\u05dc\u05e9");
}

// Forms no character of the font file has (DOTLESS BEH's and DOTLESS QAF's joining forms in
// DejaVu Sans, named uniXXXX.init / .medi / .fina) get codes of the Private Use Area from
// U+E000 up, in the order they are drawn; a form added before is drawn again, not added twice.
TEST(StaticTextShaping, FormsWithoutACharacterGetPrivateUseCodes)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const Face face(kDejaVu);
    const Bytes once = Replaced(TwoTexts(), {{5, U"\u066e\u066e\u066e"}}, kDejaVu);
    const auto check = [&](const Bytes& movie, uint16_t id, const std::vector<std::pair<char32_t, const char*>>& want) {
        const std::optional<ParsedText> t = FindText(movie, id);
        ASSERT_TRUE(t);
        const auto entries = EntriesOf(*t);
        const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
        ASSERT_EQ(entries.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            const FontGlyph& g = fonts.Find(1)->glyphs.at(entries[k].first);
            EXPECT_EQ(g.character, want[k].first) << k;
            EXPECT_EQ(DecodeShape(g.shape), face.Steps(face.Named(want[k].second), 1024)) << want[k].second;
        }
    };
    check(once, 5, {{0xE000, "uni066E.fina"}, {0xE001, "uni066E.medi"}, {0xE002, "uni066E.init"}});
    const size_t glyphs = ReadMovieFonts(once.data(), static_cast<uint32_t>(once.size())).Find(1)->glyphs.size();
    EXPECT_EQ(glyphs, 6u);
    // Again on the movie written: text 6 draws two of the forms there; text 5 gets new codes after them.
    const Bytes twice = Replaced(once, {{5, U"\u066f\u066f"}, {6, U"\u066e\u066e"}}, kDejaVu);
    check(twice, 6, {{0xE000, "uni066E.fina"}, {0xE002, "uni066E.init"}});
    check(twice, 5, {{0xE003, "uni066F.fina"}, {0xE004, "uni066F.init"}});
    EXPECT_EQ(ReadMovieFonts(twice.data(), static_cast<uint32_t>(twice.size())).Find(1)->glyphs.size(), glyphs + 2);
}

// A mark the shaping moves up or down is added moved (a record cannot move one glyph): KASRA
// under an isolated BEH is FreeType's KASRA shifted straight down by one amount, and the line
// is as wide as the BEH.
TEST(StaticTextShaping, MarksAreAddedWhereTheShapingPutsThem)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << kDejaVu << " is not installed";
    const Face face(kDejaVu);
    const Bytes out = Replaced(TwoTexts(), {{5, U"\u0628\u0650"}}, kDejaVu);
    const std::optional<ParsedText> t = FindText(out, 5);
    ASSERT_TRUE(t);
    const auto entries = EntriesOf(*t);
    ASSERT_EQ(entries.size(), 2u);
    const FontTable fonts = ReadMovieFonts(out.data(), static_cast<uint32_t>(out.size()));
    const FontGlyph& mark = fonts.Find(1)->glyphs.at(entries[0].first);
    const FontGlyph& beh = fonts.Find(1)->glyphs.at(entries[1].first);
    EXPECT_EQ(beh.character, U'\u0628');
    EXPECT_GE(mark.character, 0xE000u);
    const std::vector<Step> moved = DecodeShape(mark.shape);
    const std::vector<Step> kasra = face.Steps(face.Of(0x0650), 1024);
    ASSERT_EQ(moved.size(), kasra.size());
    ASSERT_FALSE(moved.empty());
    const int64_t dy = moved[0].y - kasra[0].y;
    EXPECT_GT(dy, 0) << "under the letter";
    for (size_t k = 0; k < moved.size(); ++k) {
        EXPECT_EQ(moved[k].x, kasra[k].x) << k;
        EXPECT_EQ(moved[k].y, kasra[k].y + dy) << k;
    }
    EXPECT_EQ(t->records[0].x + entries[0].second + entries[1].second,
              100 + std::lround(face.Advance(face.Of(0x0628)) * 512.0 / face.Upem()));
}

// A line that needs shaping and a font file that lacks some of its characters: refused,
// naming the text and the characters.
TEST(StaticTextShaping, NoFontFileForTheLineIsRefused)
{
    const char* const ipa = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::filesystem::exists(ipa)) GTEST_SKIP() << ipa << " is not installed";
    std::vector<std::string> problems;
    Replaced(TwoTexts(), {{5, U"CAB\n\u0633\u0644\u0627\u0645"}}, ipa, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("static text 5: line 2 needs shaping"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("has no glyph for " + CharacterRanges(U"\u0627\u0633\u0644\u0645")), std::string::npos)
        << problems[0];
    // No font of the system has Phoenician (right to left) here: refused naming the characters.
    const std::u32string phoenician = U"\U00010900\U00010901";
    for (const FontChoice& choice : ChooseSystemFonts("Face", false, false, phoenician)) {
        std::string why;
        const auto file = FontFile::Open(choice.path, choice.index, why);
        if (file && file->Covers(0x10900) && file->Covers(0x10901)) GTEST_SKIP() << choice.path << " has Phoenician";
    }
    Replaced(TwoTexts(), {{5, phoenician}}, {}, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("static text 5: line 1 needs shaping"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("no font on this system has glyphs for "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(CharacterRanges(phoenician)), std::string::npos) << problems[0];
}

// Every static text of the corpus reads and writes back byte for byte.
TEST(StaticTextCorpus, RecordsWrittenBackByteForByte)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QUORVANT_CORPUS_DIR) / "movies";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) GTEST_SKIP() << dir << " is not there";
    int texts = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (movie.size() < 9 || movie[0] != 'F') continue;
        for (const RecordBytes& r : TopRecords(movie)) {
            if (r.code != 11 && r.code != 33) continue;
            const StaticText text = ReadStaticText(r.code, r.body.data(), static_cast<uint32_t>(r.body.size()));
            if (!text.whole) continue;
            ++texts;
            EXPECT_EQ(WriteStaticText(text), r.body) << entry.path() << " text " << text.id;
        }
    }
    if (texts == 0) GTEST_SKIP() << "no uncompressed corpus movie has a static text";
}

}  // namespace
