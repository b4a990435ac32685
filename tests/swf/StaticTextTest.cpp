// Static texts (DefineText, DefineText2) read, and laid out again with new texts: a table of
// texts built by the test support, each replaced through the rebuild pass and read back by
// this file's own parser; the corpus's static texts read and written again byte for byte.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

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
#include "support/SwfBuilder.h"
#include "swf/format/ByteStream.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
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
