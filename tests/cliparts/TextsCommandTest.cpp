// quorvant-cli texts on a fixture movie: static and edit texts, those defined and placed in a
// sprite, with their colours; apply --static-text with lines that need shaping, and its refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "support/SwfBuilder.h"
#include "support/TestSupport.h"

using namespace testsupport;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadText(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[8192];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
        std::fclose(f);
    }
    return text;
}

// quorvant-cli with the arguments; stdout and stderr apart.
Result Cli(const TempDir& dir, const std::string& arguments)
{
    const std::string out = dir.File("stdout");
    const std::string err = dir.File("stderr");
    const int status = std::system((Quote(QUORVANT_CLI) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

// Font 1 "Face" (A, B, C); static text 5 (DefineText2, colour #11223380) placed at the top
// level and in sprite 9; edit text 6 (colour #336699CC, with a maximum length and a layout
// after the colour) at the top level; edit text 7 (colour #FF000080) defined and placed in
// sprite 9; edit text 8 without a colour, not placed.
Bytes FixtureMovie()
{
    Font2Fixture f;
    f.id = 1;
    f.flags = 0x80 | 0x04;
    f.name = "Face";
    f.glyphs = {{'A', SquareGlyphShape(10, -700, 500), 600, EncodeRect(10, 510, -700, 0)},
                {'B', SquareGlyphShape(0, -700, 700), 700, EncodeRect(0, 700, -700, 0)},
                {'C', SquareGlyphShape(20, -600, 400), 500, EncodeRect(20, 420, -600, 0)}};
    f.ascent = 900;
    f.descent = 200;
    EditTextField top;
    top.id = 6;
    top.fontId = 1;
    top.fontHeight = 240;
    top.textColor = 0x336699CC;
    top.maxLength = 10;
    top.layout = true;
    top.variableName = "v";
    top.initialText = "AB";
    EditTextField inSprite;
    inSprite.id = 7;
    inSprite.fontId = 1;
    inSprite.fontHeight = 300;
    inSprite.textColor = 0xFF000080;
    inSprite.variableName = "w";
    inSprite.initialText = "CA";
    EditTextField plain;
    plain.id = 8;
    plain.fontId = 1;
    plain.fontHeight = 200;
    plain.variableName = "x";
    const Bytes sprite = Cat({U16(9), U16(1), TagRecord(swftag::DefineEditText, DefineEditTextBody(inSprite)),
                              PlaceObject2Record(1, 7, 0, 0), PlaceObject2Record(2, 5, 0, 0), ShowFrameRecord(),
                              EndRecord()});
    Bytes records = TagRecord(swftag::DefineFont2, DefineFont2Body(f));
    Append(records, TagRecord(33, DefineTextBody(33, 5, EncodeRect(0, 4000, -400, 100),
                                                 {{1, 512, 0x11223380, 100, 0, {{0, 300}, {1, 350}}}})));
    Append(records, TagRecord(swftag::DefineEditText, DefineEditTextBody(top)));
    Append(records, TagRecord(swftag::DefineEditText, DefineEditTextBody(plain)));
    Append(records, TagRecord(swftag::DefineSprite, sprite));
    Append(records, PlaceObject2Record(1, 5, 0, 0));
    Append(records, PlaceObject2Record(2, 6, 0, 0));
    Append(records, PlaceObject2Record(3, 9, 0, 0));
    Append(records, ShowFrameRecord());
    Append(records, EndRecord());
    return Movie(8, 200, 100, 0x0C00, 1, records);
}

std::set<std::pair<int, Json>> Places(const Json& placements)
{
    std::set<std::pair<int, Json>> out;
    for (const Json& p : placements) out.insert({p["frame"].get<int>(), p["sprite"]});
    return out;
}

TEST(TextsCommand, StaticAndEditTextsWithTheirColoursAndSprites)
{
    TempDir dir;
    const std::string movie = dir.File("texts.swf");
    WriteFileBytes(movie, FixtureMovie());
    Result r = Cli(dir, "texts --json " + Quote(movie));
    ASSERT_EQ(r.status, 0) << r.err;
    const Json texts = Json::parse(r.out)["texts"];
    ASSERT_EQ(texts.size(), 4u) << r.out;
    const Json bounds = {{"xmin", 0}, {"ymin", 0}, {"xmax", 2000}, {"ymax", 400}};
    struct Want {
        const char* kind;
        int id;
        const char* text;
        int height;
        Json color;
        std::set<std::pair<int, Json>> placements;
        Json definedIn;
    };
    const Want want[] = {
        {"static", 5, "AB", 512, "#11223380", {{1, Json()}, {1, 9}}, Json()},
        {"edit", 6, "AB", 240, "#336699CC", {{1, Json()}}, Json()},
        {"edit", 7, "CA", 300, "#FF000080", {{1, 9}}, 9},
        {"edit", 8, "", 200, Json(), {}, Json()},
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const Json& t = texts[i];
        const Want& w = want[i];
        EXPECT_EQ(t["kind"], w.kind) << i;
        EXPECT_EQ(t["id"], w.id) << i;
        EXPECT_EQ(t["text"], w.text) << i;
        EXPECT_EQ(t["font"], (Json{{"id", 1}, {"name", "Face"}})) << i;
        EXPECT_EQ(t["height"], w.height) << i;
        EXPECT_EQ(t["color"], w.color) << i;
        EXPECT_EQ(Places(t["placements"]), w.placements) << i;
        if (t["kind"] == "edit") {
            EXPECT_EQ(t["bounds"], bounds) << i;
            EXPECT_EQ(t["definedIn"], w.definedIn) << i;
        }
    }
    r = Cli(dir, "texts " + Quote(movie));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("edit text 7 (frame 1 of sprite 9): \"CA\"\n"
                         "  font 1 (Face), height 300 twips, colour #FF000080, bounds (0, 0)-(2000, 400) twips\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("edit text 8 (not placed): \"\"\n  font 1 (Face), height 200 twips, colour none, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("font 1 (Face), height 512 twips, colour #11223380, "), std::string::npos) << r.out;
}

// Hebrew into the static text: shaped with the font file named, the letters' glyphs added and
// drawn right to left (the text reads back last letter first). Refused, with nothing written,
// when the font file lacks the line's characters or glyphs may not be added.
TEST(TextsCommand, ApplyShapesRightToLeftLinesAndRefusesWhatCannotBeShaped)
{
    if (!fs::exists(kDejaVu) || !fs::exists(kIpaGothic)) GTEST_SKIP() << "DejaVu Sans or IPAGothic is not installed";
    TempDir dir;
    const std::string movie = dir.File("texts.swf");
    WriteFileBytes(movie, FixtureMovie());
    const std::string out = dir.File("out.swf");
    Result r = Cli(dir, "apply " + Quote(movie) + " -o " + Quote(out) + " --static-text '5=\u05e9\u05dc\u05d5\u05dd' --font-source " +
                            Quote(kDejaVu));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("added to font 1 (Face) from ") + kDejaVu), std::string::npos) << r.err;
    r = Cli(dir, "texts --json " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["texts"][0]["text"], "\u05dd\u05d5\u05dc\u05e9");
    // A Hebrew line with a number and its currency sign (one European number, level 2) and
    // English with brackets that take its direction: "ב abc(d) $12 א" drawn from the left.
    const std::string mixed = dir.File("mixed.swf");
    r = Cli(dir, "apply " + Quote(movie) + " -o " + Quote(mixed) +
                     " --static-text '5=\u05d0 $12 abc(d) \u05d1' --font-source " + Quote(kDejaVu));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli(dir, "texts --json " + Quote(mixed));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["texts"][0]["text"], "\u05d1 abc(d) $12 \u05d0");

    const std::string refused = dir.File("refused.swf");
    r = Cli(dir, "apply " + Quote(movie) + " -o " + Quote(refused) + " --static-text '5=\u0633\u0644\u0627\u0645' --font-source " +
                     Quote(kIpaGothic));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("static text 5: line 1 needs shaping with one font file, and the font file " +
                         std::string(kIpaGothic) + " has no glyph for"),
              std::string::npos)
        << r.err;
    r = Cli(dir, "apply " + Quote(movie) + " -o " + Quote(refused) + " --static-text '5=\u05e9\u05dc' --no-add-glyphs");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("static text 5: font 1 (Face) has no glyph for"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(refused)) << "nothing written";
}

}  // namespace
