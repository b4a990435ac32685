// The bytes the player hands to Ruffle: frame counts from the header, inflating "CWS",
// and the DoAction record placed before the first ShowFrame.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/player/PlayerMovie.h"

namespace {

using player::Bytes;

// A stage RECT of 0..11000 x 0..8000 twips, worked out by hand: n = 15, 65 bits in 9 bytes.
const Bytes StageRect = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};

// "FWS", version 6, the length, the RECT, 12 fps, `frames`, then `records`.
Bytes Movie(uint16_t frames, const Bytes& records)
{
    Bytes m = {'F', 'W', 'S', 6, 0, 0, 0, 0};
    m.insert(m.end(), StageRect.begin(), StageRect.end());
    m.insert(m.end(), {0x00, 0x0C, static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8)});
    m.insert(m.end(), records.begin(), records.end());
    uint32_t n = static_cast<uint32_t>(m.size());
    m[4] = static_cast<uint8_t>(n);
    m[5] = static_cast<uint8_t>(n >> 8);
    m[6] = static_cast<uint8_t>(n >> 16);
    m[7] = static_cast<uint8_t>(n >> 24);
    return m;
}

// Records written out by hand: SetBackgroundColor (code 9, 3 bytes) = 43 02 ..;
// ShowFrame (code 1) = 40 00; End = 00 00.
const Bytes Background = {0x43, 0x02, 0xFF, 0xFF, 0xFF};
const Bytes ShowFrame = {0x40, 0x00};
const Bytes End = {0x00, 0x00};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

uint32_t LengthField(const Bytes& m) { return m[4] | m[5] << 8 | m[6] << 16 | static_cast<uint32_t>(m[7]) << 24; }

TEST(PlayerMovie, ReadsTheFrameCountAndFirstTagOfAnUncompressedMovie)
{
    Bytes file = Movie(300, Cat({Background, ShowFrame, End}));
    player::PlayerMovie m;
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));
    EXPECT_TRUE(m.uncompressed);
    EXPECT_EQ(m.frameCount, 300);
    EXPECT_EQ(m.firstTag, 8u + 9u + 4u);
    EXPECT_EQ(m.bytes, file);
}

TEST(PlayerMovie, InflatesACompressedMovieIntoAnUncompressedOne)
{
    Bytes fws = Movie(7, Cat({Background, ShowFrame, End}));
    Bytes cws(fws.begin(), fws.begin() + 8);
    cws[0] = 'C';
    uLongf size = compressBound(static_cast<uLong>(fws.size()));
    Bytes body(size);
    ASSERT_EQ(compress(body.data(), &size, fws.data() + 8, static_cast<uLong>(fws.size() - 8)), Z_OK);
    cws.insert(cws.end(), body.begin(), body.begin() + static_cast<long>(size));

    player::PlayerMovie m;
    ASSERT_TRUE(player::ParsePlayerMovie(cws, m));
    EXPECT_TRUE(m.uncompressed);
    EXPECT_EQ(m.frameCount, 7);
    EXPECT_EQ(m.bytes, fws);
}

TEST(PlayerMovie, RefusesWhatIsNotAMovie)
{
    player::PlayerMovie m;
    EXPECT_FALSE(player::ParsePlayerMovie({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, m));
    EXPECT_FALSE(player::ParsePlayerMovie({'F', 'W', 'S'}, m));
    // A compressed body that is not a zlib stream.
    EXPECT_FALSE(player::ParsePlayerMovie({'C', 'W', 'S', 6, 40, 0, 0, 0, 1, 2, 3, 4}, m));
    EXPECT_TRUE(m.bytes.empty());
    EXPECT_FALSE(player::LoadPlayerMovie("/nonexistent/folder/movie.swf", m));
}

TEST(PlayerMovie, KeepsAnLzmaMovieAsItIsWithoutAFrameCount)
{
    Bytes zws = {'Z', 'W', 'S', 13, 100, 0, 0, 0, 5, 0, 0, 0, 0x5D, 0, 0, 0x10, 0};
    player::PlayerMovie m;
    ASSERT_TRUE(player::ParsePlayerMovie(zws, m));
    EXPECT_FALSE(m.uncompressed);
    EXPECT_EQ(m.frameCount, 0);
    EXPECT_FALSE(player::AcceptsFirstFrameActions(m));
    EXPECT_EQ(player::WithFirstFrameActions(m, player::StopAtFrameActions(3)), zws);
}

TEST(PlayerMovie, PutsTheActionsRightBeforeTheFirstShowFrame)
{
    Bytes file = Movie(2, Cat({Background, ShowFrame, ShowFrame, End}));
    player::PlayerMovie m;
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));

    // Go to frame 3 (index 3) and stop: 81 02 00 03 00, 07, then the end byte: DoAction
    // (code 12) of 7 bytes = header 0x0307 -> 07 03.
    Bytes derived = player::WithFirstFrameActions(m, player::StopAtFrameActions(3));
    Bytes expected = Movie(2, Cat({Background, {0x07, 0x03, 0x81, 0x02, 0x00, 0x03, 0x00, 0x07, 0x00}, ShowFrame,
                                   ShowFrame, End}));
    EXPECT_EQ(derived, expected);
    EXPECT_EQ(LengthField(derived), derived.size());

    // Frame 0 only stops: 07 00 -> DoAction of 2 bytes = 02 03.
    Bytes stopped = player::WithFirstFrameActions(m, player::StopAtFrameActions(0));
    EXPECT_EQ(stopped, Movie(2, Cat({Background, {0x02, 0x03, 0x07, 0x00}, ShowFrame, ShowFrame, End})));

    // Go to frame 260 (04 01) and play (06).
    Bytes playing = player::WithFirstFrameActions(m, player::PlayFromFrameActions(260));
    EXPECT_EQ(playing, Movie(2, Cat({Background, {0x07, 0x03, 0x81, 0x02, 0x00, 0x04, 0x01, 0x06, 0x00}, ShowFrame,
                                     ShowFrame, End})));
}

TEST(PlayerMovie, StepsOverLongRecordsToFindTheShowFrame)
{
    // A long-form SetBackgroundColor: 7F 02, length 3.
    Bytes longBackground = {0x7F, 0x02, 0x03, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30};
    Bytes file = Movie(1, Cat({longBackground, ShowFrame, End}));
    player::PlayerMovie m;
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));
    Bytes derived = player::WithFirstFrameActions(m, player::StopAtFrameActions(0));
    EXPECT_EQ(derived, Movie(1, Cat({longBackground, {0x02, 0x03, 0x07, 0x00}, ShowFrame, End})));
}

TEST(PlayerMovie, LeavesMoviesAloneWhereTheActionsCannotGo)
{
    player::PlayerMovie m;
    // No ShowFrame before the End.
    Bytes noFrame = Movie(1, Cat({Background, End, ShowFrame}));
    ASSERT_TRUE(player::ParsePlayerMovie(noFrame, m));
    EXPECT_EQ(player::WithFirstFrameActions(m, player::StopAtFrameActions(1)), noFrame);

    // A record that runs past the end of the data.
    Bytes cut = Movie(1, Cat({{0x7F, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x01}}));
    ASSERT_TRUE(player::ParsePlayerMovie(cut, m));
    EXPECT_EQ(player::WithFirstFrameActions(m, player::StopAtFrameActions(1)), cut);

    // ActionScript 3 movies do not run DoAction: FileAttributes (code 69, 4 bytes) = 44 11,
    // flags 0x08.
    Bytes as3 = Movie(1, Cat({{0x44, 0x11, 0x08, 0x00, 0x00, 0x00}, ShowFrame, End}));
    ASSERT_TRUE(player::ParsePlayerMovie(as3, m));
    EXPECT_TRUE(m.actionScript3);
    EXPECT_FALSE(player::AcceptsFirstFrameActions(m));
    EXPECT_EQ(player::WithFirstFrameActions(m, player::StopAtFrameActions(1)), as3);
}

// ---- ActionScript 3: a root class of ours ----

// A record with a short header (code << 6 | length) below 63 bytes, a long one otherwise.
Bytes Record(uint16_t code, const Bytes& body)
{
    Bytes out;
    if (body.size() < 63) {
        const uint16_t h = static_cast<uint16_t>(code << 6 | body.size());
        out = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
    } else {
        const uint16_t h = static_cast<uint16_t>(code << 6 | 0x3F);
        const uint32_t n = static_cast<uint32_t>(body.size());
        out = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(n),
               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The ABC block of our root class as the format lays it out, with the parts that change
// from case to case: the int pool's entry, strings 4 and 5 (the base class's package and
// name, each with its length byte), string 8 (the method) and the constructor's code.
Bytes ExpectedAbc(const Bytes& frameNumber, const Bytes& basePackage, const Bytes& baseName, const Bytes& method,
                  const Bytes& ctor)
{
    return Cat({
        {0x10, 0x00, 0x2E, 0x00},  // minor 16, major 46
        {0x02}, frameNumber,       // one int
        {0x00, 0x00},              // no uints, no doubles
        {0x09, 0x00},              // nine strings: 1 ""
        {0x0D}, Text("flash.display"), {0x09}, Text("MovieClip"), basePackage, baseName,
        {0x0F}, Text("quorvant.player"), {0x0A}, Text("FrameStart"), method,
        // namespaces 1..4, all package namespaces (0x16): "", flash.display, the base's, ours
        {0x05, 0x16, 0x01, 0x16, 0x02, 0x16, 0x04, 0x16, 0x06},
        {0x00},  // no namespace sets
        // multinames 1..4, all QNames (0x07): MovieClip, the base, ours, the method
        {0x05, 0x07, 0x02, 0x03, 0x07, 0x03, 0x05, 0x07, 0x04, 0x07, 0x07, 0x01, 0x08},
        {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // three bare methods
        {0x00},                                      // no metadata
        {0x01, 0x03, 0x02, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00},  // the class: ours : base, ctor 2, cinit 1
        {0x01, 0x00, 0x01, 0x03, 0x04, 0x00, 0x00},              // the script: init 0, class trait
        {0x03},
        {0x00, 0x02, 0x01, 0x00, 0x01, 0x0A, 0xD0, 0x30, 0xD0, 0x60, 0x02, 0x58, 0x00, 0x68, 0x03, 0x47, 0x00, 0x00},
        {0x01, 0x01, 0x01, 0x00, 0x00, 0x01, 0x47, 0x00, 0x00},
        {0x02, 0x02, 0x01, 0x00, 0x00, static_cast<uint8_t>(ctor.size())}, ctor, {0x00, 0x00},
    });
}

TEST(PlayerMovie, WritesTheAbcOfARootClassThatGoesToTheFrame)
{
    struct Case {
        const char* baseClass;
        int32_t frame;
        bool stopped;
        Bytes expected;
    };
    // Constructor: getlocal0 (D0), constructsuper 0 (49 00); getlocal0, getlex MovieClip
    // (60 01), istypelate (B3), iffalse (12, s24 offset); getlocal0, pushint #1 (2D 01),
    // callpropvoid method (4F 04, 1 argument); returnvoid (47).
    const Case cases[] = {
        {"a.Main", 3, true,
         ExpectedAbc({0x04}, {0x01, 'a'}, Cat({{0x04}, Text("Main")}), Cat({{0x0B}, Text("gotoAndStop")}),
                     {0xD0, 0x49, 0x00, 0xD0, 0x60, 0x01, 0xB3, 0x12, 0x06, 0x00, 0x00, 0xD0, 0x2D, 0x01, 0x4F,
                      0x04, 0x01, 0x47})},
        // The unnamed package; frame 261 is the u30 85 02.
        {"Main", 260, false,
         ExpectedAbc({0x85, 0x02}, {0x00}, Cat({{0x04}, Text("Main")}), Cat({{0x0B}, Text("gotoAndPlay")}),
                     {0xD0, 0x49, 0x00, 0xD0, 0x60, 0x01, 0xB3, 0x12, 0x06, 0x00, 0x00, 0xD0, 0x2D, 0x01, 0x4F,
                      0x04, 0x01, 0x47})},
        // No class of the movie's own: MovieClip; the first frame stopped is stop(), no argument.
        {"", 0, true,
         ExpectedAbc({0x01}, Cat({{0x0D}, Text("flash.display")}), Cat({{0x09}, Text("MovieClip")}),
                     Cat({{0x04}, Text("stop")}),
                     {0xD0, 0x49, 0x00, 0xD0, 0x60, 0x01, 0xB3, 0x12, 0x04, 0x00, 0x00, 0xD0, 0x4F, 0x04, 0x00, 0x47})},
        // A name written with "::" between package and class.
        {"b.c::Doc", 1, true,
         ExpectedAbc({0x02}, Cat({{0x03}, Text("b.c")}), Cat({{0x03}, Text("Doc")}), Cat({{0x0B}, Text("gotoAndStop")}),
                     {0xD0, 0x49, 0x00, 0xD0, 0x60, 0x01, 0xB3, 0x12, 0x06, 0x00, 0x00, 0xD0, 0x2D, 0x01, 0x4F,
                      0x04, 0x01, 0x47})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player::FrameStartAbc(c.baseClass, c.frame, c.stopped), c.expected) << c.baseClass << " " << c.frame;
}

// FileAttributes with the ActionScript 3 flag: 44 11, 08 00 00 00.
const Bytes As3Attributes = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};

// A SymbolClass record (code 76) of (id, name) entries.
Bytes SymbolClass(std::initializer_list<std::pair<uint16_t, const char*>> entries)
{
    Bytes body = {static_cast<uint8_t>(entries.size()), 0x00};
    for (const auto& [id, name] : entries) {
        body.insert(body.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)});
        const Bytes text = Text(name);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
    }
    return Record(76, body);
}

// The records our copy puts before the first ShowFrame: DoABC (code 82: flags 1, lazy, the
// name, the block) and SymbolClass naming our class for character 0.
Bytes OurRecords(const Bytes& abc)
{
    Bytes doAbc = Cat({{0x01, 0x00, 0x00, 0x00}, Text("quorvant.player.FrameStart"), {0x00}, abc});
    return Cat({Record(82, doAbc), SymbolClass({{0, "quorvant.player.FrameStart"}})});
}

TEST(PlayerMovie, GivesAnActionScript3MovieARootClassOfOurs)
{
    player::PlayerMovie m;
    // The root's entry leaves the movie's SymbolClass; the other entries stay.
    Bytes file = Movie(3, Cat({As3Attributes, SymbolClass({{5, "Clip"}, {0, "a.Main"}}), ShowFrame, ShowFrame, End}));
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));
    Bytes derived = player::StartingAtFrame(m, 2, true);
    EXPECT_EQ(derived, Movie(3, Cat({As3Attributes, SymbolClass({{5, "Clip"}}),
                                     OurRecords(player::FrameStartAbc("a.Main", 2, true)), ShowFrame, ShowFrame, End})));
    EXPECT_EQ(LengthField(derived), derived.size());
    EXPECT_EQ(player::WithFrameStartClass(m, 2, true), derived);

    // A SymbolClass holding the root's entry alone goes; one of a later frame stays as it is.
    file = Movie(2, Cat({As3Attributes, SymbolClass({{0, "Main"}}), ShowFrame, SymbolClass({{0, "Other"}}), ShowFrame,
                         End}));
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));
    EXPECT_EQ(player::StartingAtFrame(m, 1, false),
              Movie(2, Cat({As3Attributes, OurRecords(player::FrameStartAbc("Main", 1, false)), ShowFrame,
                            SymbolClass({{0, "Other"}}), ShowFrame, End})));

    // No class named for the root: ours derives from MovieClip.
    file = Movie(2, Cat({As3Attributes, Background, ShowFrame, ShowFrame, End}));
    ASSERT_TRUE(player::ParsePlayerMovie(file, m));
    EXPECT_EQ(player::StartingAtFrame(m, 0, true),
              Movie(2, Cat({As3Attributes, Background, OurRecords(player::FrameStartAbc("", 0, true)), ShowFrame,
                            ShowFrame, End})));
}

TEST(PlayerMovie, LeavesActionScript3MoviesAloneWhereTheClassCannotGo)
{
    player::PlayerMovie m;
    const Bytes cases[] = {
        // A SymbolClass whose second entry has no end byte.
        Movie(1, Cat({As3Attributes, Record(76, {0x02, 0x00, 0x01, 0x00, 'A', 0x00, 0x00, 0x00, 'B'}), ShowFrame, End})),
        // A SymbolClass with bytes after its entries.
        Movie(1, Cat({As3Attributes, Record(76, {0x01, 0x00, 0x00, 0x00, 'A', 0x00, 0x07}), ShowFrame, End})),
        // No ShowFrame before the End.
        Movie(1, Cat({As3Attributes, End, ShowFrame})),
        // A record that runs past the end.
        Movie(1, Cat({As3Attributes, {0x7F, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x01}})),
    };
    for (const Bytes& file : cases) {
        ASSERT_TRUE(player::ParsePlayerMovie(file, m));
        EXPECT_EQ(player::StartingAtFrame(m, 1, true), file);
    }
    // An ActionScript 1/2 movie gets the actions, not the class.
    Bytes as2 = Movie(2, Cat({Background, ShowFrame, ShowFrame, End}));
    ASSERT_TRUE(player::ParsePlayerMovie(as2, m));
    EXPECT_EQ(player::StartingAtFrame(m, 1, true), player::WithFirstFrameActions(m, player::StopAtFrameActions(1)));
    EXPECT_EQ(player::StartingAtFrame(m, 1, false), player::WithFirstFrameActions(m, player::PlayFromFrameActions(1)));
    EXPECT_EQ(player::WithFrameStartClass(m, 1, true), as2);
}

TEST(PlayerMovie, ReadsTheFileAnewAtEveryLoad)
{
    auto path = std::filesystem::temp_directory_path() / "quorvant_player_movie_test.swf";
    auto write = [&path](const Bytes& b) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    player::PlayerMovie m;
    write(Movie(3, Cat({ShowFrame, End})));
    ASSERT_TRUE(player::LoadPlayerMovie(path.string(), m));
    EXPECT_EQ(m.frameCount, 3);
    write(Movie(9, Cat({ShowFrame, End})));
    ASSERT_TRUE(player::LoadPlayerMovie(path.string(), m));
    EXPECT_EQ(m.frameCount, 9);
    std::filesystem::remove(path);
}

}  // namespace
