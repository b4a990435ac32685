// Compressed movie files against zlib and liblzma called directly: CWS files from zlib's
// compress(), ZWS files from liblzma's .lzma encoder (its 13-byte header cut down to the
// 5 property bytes), and the files this program writes read back the same two ways.
#include "swf/format/MovieCompression.h"

#include <gtest/gtest.h>

#include <lzma.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "support/SwfBuilder.h"

using namespace testsupport;

namespace {

// A movie with something in it, and a stretch of noise so that the streams span many blocks.
Bytes SampleMovie(uint8_t version = 10)
{
    std::mt19937 random(7);
    Bytes noise(150000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random() % 7);
    return SwfBuilder(version)
        .Tag(swftag::DefineSound, DefineSoundBody(1, 0x2A, 100, Repeat(0x55, 3000)))
        .LongTag(swftag::DefineBitsLossless, LosslessBody(2, 5, 2, 2, Repeat(0xFF, 16)))
        .LongTag(1023, noise)
        .End()
        .Build();
}

Bytes Header(const char* signature, uint8_t version, uint32_t length)
{
    return Cat({Str(signature), U8(version), U32(length)});
}

// "CWS": the header, then zlib's own stream of everything after the FWS header.
Bytes ZlibFile(const Bytes& movie, const Bytes& stream)
{
    return Cat({Header("CWS", movie[3], static_cast<uint32_t>(movie.size())), stream});
}

Bytes ZlibFile(const Bytes& movie)
{
    return ZlibFile(movie, Zlib(Bytes(movie.begin() + 8, movie.end())));
}

// liblzma's .lzma format: 5 property bytes, a 64-bit size (all ones: unknown, so an end
// marker follows the data), the data.
Bytes LzmaAlone(const Bytes& raw)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
    Bytes out(raw.size() + raw.size() / 2 + 1024);
    stream.next_in = raw.data();
    stream.avail_in = raw.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

// "ZWS": the header, the length of the LZMA data, the properties, the data with its end marker.
Bytes LzmaFile(const Bytes& movie)
{
    const Bytes alone = LzmaAlone(Bytes(movie.begin() + 8, movie.end()));
    // lc 3, lp 0, pb 2: (2 * 5 + 0) * 9 + 3 = 93; then the dictionary size, 65536.
    EXPECT_EQ(Bytes(alone.begin(), alone.begin() + 5), Bytes({0x5D, 0x00, 0x00, 0x01, 0x00}));
    const Bytes data(alone.begin() + 13, alone.end());
    return Cat({Header("ZWS", movie[3], static_cast<uint32_t>(movie.size())), U32(static_cast<uint32_t>(data.size())),
                Bytes(alone.begin(), alone.begin() + 5), data});
}

// The data of a ZWS file decoded by liblzma's .lzma decoder, told the size the header gives.
Bytes DecodeZwsWithLiblzma(const Bytes& file)
{
    const uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
    Bytes alone(file.begin() + 12, file.begin() + 17);
    Append(alone, U32(length - 8));
    Append(alone, U32(0));
    alone.insert(alone.end(), file.begin() + 17, file.end());
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_decoder(&stream, UINT64_MAX), LZMA_OK);
    Bytes out(length - 8);
    stream.next_in = alone.data();
    stream.avail_in = alone.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    EXPECT_EQ(stream.avail_out, 0u);
    EXPECT_EQ(stream.avail_in, 0u);
    lzma_end(&stream);
    return out;
}

Bytes Decompressed(const Bytes& file, uint32_t limit = kMaxLargeMovieBytes)
{
    Bytes movie;
    std::string problem;
    EXPECT_TRUE(DecompressMovie(file.data(), file.size(), limit, movie, problem)) << problem;
    EXPECT_EQ(problem, "");
    return movie;
}

Bytes Compressed(const Bytes& movie, MovieCompression compression)
{
    Bytes file;
    std::string problem;
    EXPECT_TRUE(CompressMovie(movie.data(), movie.size(), compression, file, problem)) << problem;
    return file;
}

TEST(MovieCompression, NamesAndSignatures)
{
    EXPECT_STREQ(CompressionName(MovieCompression::None), "none");
    EXPECT_STREQ(CompressionName(MovieCompression::Zlib), "zlib");
    EXPECT_STREQ(CompressionName(MovieCompression::Lzma), "lzma");
    EXPECT_EQ(CompressionFromName("lzma"), MovieCompression::Lzma);
    EXPECT_EQ(CompressionFromName("LZMA"), std::nullopt);
    EXPECT_EQ(CompressionFromName(""), std::nullopt);
    const Bytes cws = Str("CWS"), zws = Str("ZWS"), fws = Str("FWS"), png = Str("\x89PN");
    EXPECT_EQ(CompressionOfFile(cws.data(), 3), MovieCompression::Zlib);
    EXPECT_EQ(CompressionOfFile(zws.data(), 3), MovieCompression::Lzma);
    EXPECT_EQ(CompressionOfFile(fws.data(), 3), MovieCompression::None);
    EXPECT_EQ(CompressionOfFile(png.data(), 3), std::nullopt);
    EXPECT_EQ(CompressionOfFile(fws.data(), 2), std::nullopt);
}

TEST(MovieCompression, FilesOfZlibAndLiblzmaDecompressToTheMovie)
{
    const Bytes movie = SampleMovie();
    EXPECT_EQ(Decompressed(ZlibFile(movie)), movie);
    EXPECT_EQ(Decompressed(LzmaFile(movie)), movie);
    EXPECT_EQ(Decompressed(movie), movie);
    // The header's signature becomes FWS; version and length stay.
    const Bytes small = SwfBuilder(6).End().Build();
    EXPECT_EQ(Decompressed(ZlibFile(small)), small);
    EXPECT_EQ(Decompressed(LzmaFile(small)), small);
}

TEST(MovieCompression, WrittenFilesHaveThePublishedHeaders)
{
    const Bytes movie = SampleMovie(9);
    const Bytes cws = Compressed(movie, MovieCompression::Zlib);
    ASSERT_GT(cws.size(), 8u);
    EXPECT_EQ(Bytes(cws.begin(), cws.begin() + 8), Header("CWS", 9, static_cast<uint32_t>(movie.size())));
    // zlib's uncompress gives the movie after its header back; level 9 says so in the stream's
    // second byte (FLEVEL 3: 0xDA for a 32 KiB window).
    EXPECT_EQ(cws[8], 0x78);
    EXPECT_EQ(cws[9], 0xDA);
    Bytes body(movie.size() - 8);
    uLongf bodySize = body.size();
    EXPECT_EQ(uncompress(body.data(), &bodySize, cws.data() + 8, static_cast<uLong>(cws.size() - 8)), Z_OK);
    EXPECT_EQ(bodySize, body.size());
    EXPECT_EQ(body, Bytes(movie.begin() + 8, movie.end()));

    const Bytes zws = Compressed(movie, MovieCompression::Lzma);
    ASSERT_GT(zws.size(), 17u);
    EXPECT_EQ(Bytes(zws.begin(), zws.begin() + 8), Header("ZWS", 9, static_cast<uint32_t>(movie.size())));
    EXPECT_EQ(Bytes(zws.begin() + 8, zws.begin() + 12), U32(static_cast<uint32_t>(zws.size() - 17)));
    EXPECT_EQ(zws[12], 0x5D);  // lc 3, lp 0, pb 2
    EXPECT_EQ(DecodeZwsWithLiblzma(zws), Bytes(movie.begin() + 8, movie.end()));

    EXPECT_EQ(Compressed(movie, MovieCompression::None), movie);
}

TEST(MovieCompression, RoundTripsByteForByte)
{
    const Bytes movie = SampleMovie();
    const Bytes cws = Compressed(movie, MovieCompression::Zlib);
    const Bytes zws = Compressed(Decompressed(cws), MovieCompression::Lzma);
    EXPECT_EQ(Compressed(Decompressed(zws), MovieCompression::None), movie);
}

// The length written is the movie's own, whatever its header said.
TEST(MovieCompression, TheWrittenLengthIsTheMoviesSize)
{
    Bytes movie = SampleMovie();
    movie[4] = 0x01;
    const Bytes cws = Compressed(movie, MovieCompression::Zlib);
    EXPECT_EQ(Bytes(cws.begin() + 4, cws.begin() + 8), U32(static_cast<uint32_t>(movie.size())));
}

struct BadFile {
    const char* name;
    Bytes file;
    const char* problem;  // a part of the problem told
    uint32_t limit = kMaxLargeMovieBytes;
};

TEST(MovieCompression, BadFilesAreRefusedWithTheirProblem)
{
    const Bytes movie = SampleMovie();
    const Bytes body(movie.begin() + 8, movie.end());
    const Bytes cws = ZlibFile(movie);
    const Bytes zws = LzmaFile(movie);
    const uint32_t size = static_cast<uint32_t>(movie.size());

    Bytes corrupt = cws;
    corrupt[8 + 20] ^= 0xFF;
    Bytes zwsCorrupt = zws;
    zwsCorrupt[17 + 20] ^= 0xFF;
    Bytes longer = cws;  // the header gives one byte less than the data holds
    longer[4] = static_cast<uint8_t>(size - 1);
    longer[5] = static_cast<uint8_t>((size - 1) >> 8);
    longer[6] = static_cast<uint8_t>((size - 1) >> 16);
    Bytes shorter = cws;  // the header gives one byte more
    shorter[4] = static_cast<uint8_t>(size + 1);
    shorter[5] = static_cast<uint8_t>((size + 1) >> 8);
    shorter[6] = static_cast<uint8_t>((size + 1) >> 16);
    Bytes zwsLonger = zws;
    zwsLonger[4] = longer[4];
    zwsLonger[5] = longer[5];
    zwsLonger[6] = longer[6];
    Bytes zwsShorter = zws;
    zwsShorter[4] = shorter[4];
    zwsShorter[5] = shorter[5];
    zwsShorter[6] = shorter[6];
    Bytes dataLength = zws;  // the LZMA data's length field one too large
    dataLength[8] = static_cast<uint8_t>(dataLength[8] + 1);
    Bytes properties = zws;
    properties[12] = 225;  // beyond lc 8, lp 4, pb 4
    Bytes wideLiterals = zws;
    wideLiterals[12] = (0 * 5 + 4) * 9 + 3;  // lc 3, lp 4: lc + lp above 4

    // A million zero bytes in a few kilobytes, under a header that gives a small movie.
    const Bytes bomb = ZlibFile(movie, Zlib(Cat({body, Repeat(0, 1 << 20)})));
    Bytes lzmaBomb = LzmaFile(Cat({movie, Repeat(0, 1 << 20)}));
    for (int i = 0; i < 4; ++i) lzmaBomb[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    // The data cut short with its length field made to match.
    Bytes lzmaCut(zws.begin(), zws.end() - 300);
    const uint32_t cutLength = static_cast<uint32_t>(lzmaCut.size() - 17);
    for (int i = 0; i < 4; ++i) lzmaCut[8 + i] = static_cast<uint8_t>(cutLength >> (8 * i));

    const BadFile cases[] = {
        {"not a movie", Str("GIF89a and more"), "not a SWF movie"},
        {"empty", {}, "not a SWF movie"},
        {"cut inside the header", Bytes(cws.begin(), cws.begin() + 6), "ends inside its header"},
        {"ZWS cut inside its header", Bytes(zws.begin(), zws.begin() + 15), "ends inside its header"},
        {"a length shorter than a header", Cat({Header("CWS", 10, 8), Zlib({})}), "too short for a movie"},
        {"truncated zlib", Bytes(cws.begin(), cws.end() - 300), "cut short"},
        {"zlib without its checksum", Bytes(cws.begin(), cws.end() - 4), "its end is missing"},
        {"corrupt zlib", corrupt, "zlib data is corrupt"},
        {"header gives less than the zlib data", longer, "holds more than"},
        {"header gives more than the zlib data", shorter, "ends after"},
        {"bytes after the zlib stream", Cat({cws, Str("junk")}), "4 bytes follow the end of the zlib data"},
        {"LZMA data shorter than its length field", Bytes(zws.begin(), zws.end() - 300),
         "of LZMA data, but the file holds"},
        {"truncated LZMA", lzmaCut, "LZMA data is cut short"},
        {"corrupt LZMA", zwsCorrupt, "LZMA data is corrupt"},
        {"header gives less than the LZMA data", zwsLonger, "LZMA data is corrupt"},
        {"header gives more than the LZMA data", zwsShorter, "LZMA data is corrupt"},
        {"wrong LZMA data length", dataLength, "of LZMA data, but the file holds"},
        {"unknown LZMA properties", properties, "LZMA properties are not known (lc/lp/pb byte 0xE1"},
        {"lc + lp above 4", wideLiterals, "LZMA properties are not known"},
        {"header over the limit", ZlibFile(movie), "at most 100000 bytes are read", 100000},
        {"FWS over the limit", movie, "at most 100000 bytes are read", 100000},
        {"zlib bomb", bomb, "holds more than"},
        {"LZMA bomb", lzmaBomb, "LZMA data is corrupt"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = {1, 2, 3};
        std::string problem;
        EXPECT_FALSE(DecompressMovie(c.file.data(), c.file.size(), c.limit, out, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_TRUE(out.empty());
    }
}

// The LZMA data may end with or without the end marker; liblzma's .lzma decoder, told the
// size, reads the data this program writes, which has none.
TEST(MovieCompression, LzmaWithAndWithoutEndMarker)
{
    const Bytes movie = SampleMovie();
    const Bytes withMarker = LzmaFile(movie);
    const Bytes without = Compressed(movie, MovieCompression::Lzma);
    EXPECT_EQ(Decompressed(withMarker), movie);
    EXPECT_EQ(Decompressed(without), movie);
    // The end marker takes a few bytes.
    EXPECT_GT(withMarker.size(), 17u);
}

TEST(MovieCompression, TooShortMoviesAreNotWritten)
{
    const Bytes header = Header("FWS", 10, 8);
    Bytes file;
    std::string problem;
    EXPECT_FALSE(CompressMovie(header.data(), header.size(), MovieCompression::Zlib, file, problem));
    EXPECT_NE(problem, "");
}

}  // namespace
