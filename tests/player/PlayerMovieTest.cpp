// The bytes the player hands to Ruffle: frame counts from the header, inflating "CWS",
// and the DoAction record placed before the first ShowFrame.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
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
