// Bitmaps and sounds taken out of fixture movies, read back with libpng's and libjpeg's own
// decoders: lossless pixels and JPEG3 colours come out as the record holds them, not
// premultiplied; JPEG data comes out as the JPEG file it was made from; sounds as their data.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "swf/media/AssetExport.h"
#include "swf/document/SwfDocument.h"

using namespace testsupport;

namespace {

// A movie of the given records, analysed.
struct Movie {
    // Declared before the document, which is built on a pointer into this buffer, so the buffer is
    // destroyed after it.
    Bytes bytes;
    std::unique_ptr<SwfDocument> document;
    RecordingMessages messages;

    explicit Movie(const std::vector<std::pair<uint16_t, Bytes>>& records, uint8_t version = 8)
    {
        ScopedMessages scope(messages);
        SwfBuilder builder(version);
        for (const auto& [code, body] : records) builder.LongTag(code, body);
        bytes = builder.End().Build();
        document = std::make_unique<SwfDocument>(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    // The files handed over, each with its content copied into `bytes`, whether it was made
    // or is a view into the movie; `viewed` says which.
    std::vector<AssetFile> Files(std::vector<bool>* viewed = nullptr) const
    {
        std::vector<AssetFile> files;
        ExtractAssets(*document, [&](AssetFile& file) {
            const std::span<const uint8_t> content = file.Content();
            if (viewed) viewed->push_back(!file.view.empty());
            if (!file.view.empty()) {
                // A view lies inside the movie's bytes.
                EXPECT_GE(file.view.data(), document->Data());
                EXPECT_LE(file.view.data() + file.view.size(), document->Data() + document->Size());
            }
            file.bytes.assign(content.begin(), content.end());
            file.view = {};
            files.push_back(std::move(file));
        });
        return files;
    }
};

// libpng's simplified reader: the picture as 8-bit RGBA, and whether the file has alpha.
struct DecodedPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    Bytes rgba;
};

DecodedPng ReadPng(const Bytes& file)
{
    DecodedPng out;
    png_image image;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
    // Taken before the next line replaces the file's own format with the requested one, after
    // which every file would seem to have alpha.
    out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    // The size macro works from the format and dimensions, so it comes after RGBA is chosen: 3 x 2
    // pixels need 24 bytes.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, so the buffer compares directly
    // with a list of pixels.
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    return out;
}

Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Wraps each case in a movie of one record, extracts it and compares the decoded PNG with the
// expected pixels. Comparing pixels rather than file bytes leaves the PNG's compression and
// filters free to change.
TEST(AssetExport, LosslessBitmapsOfEveryFormatComeOutAsPngPixels)
{
    // 3 x 2 pictures: rows of format 3 and 4 are padded to 4 bytes.
    struct Case {
        const char* name;
        uint16_t code;
        uint8_t format;
        Bytes data;
        int colours;
        bool alpha;
        Bytes rgba;  // what the PNG holds, worked out by hand
    };
    // Filler bytes such as 0xAA, 0xBB and 0xEE are not zero, so a reader that took row padding for
    // pixels would give different colours. In the 15-bit case 16 becomes 16 << 3 | 16 >> 2 = 132,
    // and 31 becomes 255.
    const Case cases[] = {
        {"24-bit, no alpha (the first byte is padding)", swftag::DefineBitsLossless, 5,
         {0x00, 10, 20, 30, 0x12, 40, 50, 60, 0xFF, 70, 80, 90,  //
          0x00, 1, 2, 3, 0x00, 255, 255, 255, 0x00, 0, 0, 0},
         0, false,
         {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        {"32-bit premultiplied alpha", swftag::DefineBitsLossless2, 5,
         // A R G B: opaque; half (64 premultiplied by 128 is 128); clear; 0x40 of 0x20 gives
         // 0x20 * 255 / 0x40 = 127.5, rounded 128; 3 of 0x33 gives 3 * 255 / 51 = 15
         {0xFF, 10, 20, 30, 0x80, 64, 32, 0, 0x00, 0, 0, 0,  //
          0x40, 0x20, 0x40, 0x10, 0x33, 3, 0, 51, 0xFF, 255, 255, 255},
         0, true,
         {10, 20, 30, 255, 128, 64, 0, 128, 0, 0, 0, 0, 128, 255, 64, 64, 15, 0, 255, 51, 255, 255, 255, 255}},
        {"colour-mapped, RGB table", swftag::DefineBitsLossless, 3,
         // 2 colours, then rows of 3 indices padded to 4; index 7 is past the table (black)
         {200, 100, 50, 1, 2, 3, 0, 1, 0, 0xAA, 1, 7, 1, 0xBB}, 2, false,
         {200, 100, 50, 255, 1, 2, 3, 255, 200, 100, 50, 255, 1, 2, 3, 255, 0, 0, 0, 255, 1, 2, 3, 255}},
        {"colour-mapped, RGBA table premultiplied", swftag::DefineBitsLossless2, 3,
         {100, 50, 0, 128, 9, 8, 7, 255, 0, 1, 1, 0, 1, 0, 9, 0}, 2, true,
         // 100 * 255 / 128 = 199.2 -> 199; 50 * 255 / 128 = 99.6 -> 100; index 9 past the table: clear
         {199, 100, 0, 128, 9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255, 199, 100, 0, 128, 0, 0, 0, 0}},
        {"15-bit", swftag::DefineBitsLossless, 4,
         // 0RRRRRGG GGGBBBBB high byte first: 7C00 red, 03E0 green, 001F blue, 4210 (16,16,16)
         // 7FFF white, 0000 black; 5-bit v becomes v << 3 | v >> 2
         {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0xEE, 0xEE, 0x42, 0x10, 0x7F, 0xFF, 0x00, 0x00, 0xEE, 0xEE}, 0, false,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 132, 132, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie({{c.code, LosslessBody(9, c.format, 3, 2, c.data, c.colours)}});
        const std::vector<AssetFile> files = movie.Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].list, ItemList::Images);
        EXPECT_EQ(files[0].id, 9);
        ASSERT_EQ(files[0].kind, AssetFileKind::Png) << files[0].reason;
        const DecodedPng png = ReadPng(files[0].bytes);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 3u);
        EXPECT_EQ(png.height, 2u);
        EXPECT_EQ(png.alpha, c.alpha);
        EXPECT_EQ(png.rgba, c.rgba);
    }
}

// A bitmap that cannot be turned into a picture still yields one entry, with no bytes and a
// reason, so the caller can report it and the count matches the records.
TEST(AssetExport, DamagedOrUnknownLosslessDataGivesNoFile)
{
    Bytes full;
    // 24 bytes, one 3 x 2 picture at 4 bytes a pixel. They all differ, since 97 is odd, which
    // leaves zlib no repeats to shorten and keeps the stream longer than the 12 bytes kept in the
    // cut case.
    for (uint32_t i = 0; i < 3 * 2 * 4; ++i) full.push_back(static_cast<uint8_t>(i * 97 + 13));
    const Bytes stream = Zlib(full);
    struct Case {
        const char* name;
        Bytes body;
    };
    // The second body holds 23 of the 24 bytes needed, so one missing byte is enough to refuse the
    // whole picture. The last one ends inside the width field, after id 4 and format 5.
    const Case cases[] = {
        {"cut zlib stream", LosslessBodyRaw(4, 5, 3, 2, Bytes(stream.begin(), stream.begin() + 12))},
        {"too few pixels", LosslessBody(4, 5, 3, 2, Bytes(3 * 2 * 4 - 1, 0x11))},
        {"no zlib at all", LosslessBodyRaw(4, 5, 3, 2, Bytes(20, 0x55))},
        {"format 6", LosslessBody(4, 6, 3, 2, full)},
        {"no pixels", LosslessBody(4, 5, 0, 2, full)},
        {"fields cut", Bytes{4, 0, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie({{swftag::DefineBitsLossless2, c.body}});
        const std::vector<AssetFile> files = movie.Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].kind, AssetFileKind::None);
        EXPECT_TRUE(files[0].bytes.empty());
        EXPECT_FALSE(files[0].reason.empty());
    }
}

TEST(AssetExport, JpegDataComesOutAsTheJpegFileItWasMadeFrom)
{
    Bytes rgb;
    for (int i = 0; i < 16 * 8; ++i) {
        rgb.push_back(static_cast<uint8_t>(i * 2));
        rgb.push_back(static_cast<uint8_t>(255 - i));
        rgb.push_back(90);
    }
    const Bytes jpeg = EncodeJpeg(16, 8, rgb);
    Bytes tables;
    Bytes image;
    EncodeJpegAbbreviated(16, 8, rgb, tables, image);
    // The tables' stream without its end marker and the image's without its start marker
    // make one stream: what a viewer opens.
    Bytes joined(tables.begin(), tables.end() - 2);
    joined.insert(joined.end(), image.begin() + 2, image.end());

    // `inPlace`: the file is the record's own bytes, handed over without a copy.
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, Bytes>> records;
        Bytes expected;
        bool inPlace;
    };
    const Case cases[] = {
        {"DefineBitsJPEG2", {{swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(3, jpeg)}}, jpeg, true},
        {"DefineBitsJPEG2 behind a stray pair",
         {{swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(3, Concat(StrayMarkerPair(), jpeg))}}, jpeg, true},
        {"DefineBitsJPEG2 holding tables and image as two streams",
         {{swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(3, Concat(tables, image))}}, joined, false},
        {"DefineBits with JPEGTables",
         {{swftag::JpegTables, tables}, {swftag::DefineBits, DefineBitsBody(3, image)}}, joined, false},
        {"DefineBits with JPEGTables behind stray pairs",
         {{swftag::JpegTables, Concat(StrayMarkerPair(), tables)},
          {swftag::DefineBits, DefineBitsBody(3, Concat(StrayMarkerPair(), image))}},
         joined, false},
        {"DefineBitsJPEG3 without alpha data", {{swftag::DefineBitsJpeg3, DefineBitsJpeg3BodyRaw(3, jpeg.size(), jpeg, {})}},
         jpeg, true},
    };
    int width = 0;
    int height = 0;
    const Bytes pixels = DecodeJpegRgb(jpeg, width, height);
    ASSERT_FALSE(pixels.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie(c.records);
        std::vector<bool> viewed;
        const std::vector<AssetFile> files = movie.Files(&viewed);
        ASSERT_EQ(files.size(), 1u);
        ASSERT_EQ(files[0].kind, AssetFileKind::Jpeg) << files[0].reason;
        EXPECT_EQ(files[0].bytes, c.expected);
        EXPECT_EQ(viewed[0], c.inPlace);
        // libjpeg decodes it to the picture of the complete file.
        int w = 0;
        int h = 0;
        EXPECT_EQ(DecodeJpegRgb(files[0].bytes, w, h), pixels);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
    }
}

TEST(AssetExport, Jpeg3WithAlphaComesOutAsPngOfUnpremultipliedColours)
{
    // A flat picture: its decoded colour is the same in every pixel.
    Bytes rgb;
    for (int i = 0; i < 4 * 2; ++i) {
        rgb.push_back(64);
        rgb.push_back(32);
        rgb.push_back(16);
    }
    const Bytes jpeg = EncodeJpeg(4, 2, rgb, 100);
    int width = 0;
    int height = 0;
    // JPEG is lossy, so the expected colours start from what the decoder returns for this stream,
    // not from 64, 32 and 16.
    const Bytes decoded = DecodeJpegRgb(jpeg, width, height);
    ASSERT_EQ(decoded.size(), 4u * 2 * 3);
    const Bytes alpha = {255, 128, 0, 64, 200, 1, 32, 255};
    const Movie movie({{swftag::DefineBitsJpeg3, DefineBitsJpeg3Body(5, Concat(StrayMarkerPair(), jpeg), alpha)}});
    const std::vector<AssetFile> files = movie.Files();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].kind, AssetFileKind::Png) << files[0].reason;
    const DecodedPng png = ReadPng(files[0].bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 4u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_TRUE(png.alpha);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const uint32_t a = alpha[i];
        EXPECT_EQ(png.rgba[i * 4 + 3], a);
        for (int k = 0; k < 3; ++k) {
            // Adding a before dividing by 2a rounds to nearest. A c of 64 with a 128 gives (64 *
            // 510 + 128) / 256 = 128; with a 32 it gives 510, cut to 255.
            const uint32_t c = decoded[i * 3 + k];
            // c stored premultiplied by a: c * 255 / a rounded, at most 255; nothing where a is 0.
            const uint32_t want = a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 * 2 + a) / (2 * a));
            EXPECT_EQ(png.rgba[i * 4 + k], want) << "channel " << k;
        }
    }

    // Alpha data that does not hold every pixel gives no file.
    const Movie shortAlpha({{swftag::DefineBitsJpeg3, DefineBitsJpeg3Body(5, jpeg, Bytes(7, 255))}});
    // Seven alpha bytes for eight pixels: the whole picture is refused, not just its last pixel.
    const std::vector<AssetFile> none = shortAlpha.Files();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind, AssetFileKind::None);
}

Bytes Mp3Frame()
{
    // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no padding: 417 bytes.
    Bytes frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x64;
    // The rest is filler that counts up and wraps. Its one 0xFF is followed by 0x00, so it cannot
    // be mistaken for the start of another frame.
    for (size_t i = 4; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
    return frame;
}

TEST(AssetExport, SoundsComeOutAsMp3FramesWavOrNoFile)
{
    const Bytes frames = Concat(Mp3Frame(), Mp3Frame());
    const Bytes pcm16 = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x7F, 0x00, 0x80, 0x55};  // one byte past the last frame
    const Bytes pcm8 = {0x80, 0x00, 0xFF};
    // format << 4 | rate << 2 | 16-bit << 1 | stereo
    const Movie movie({
        {swftag::DefineSound, DefineSoundBody(1, 2 << 4 | 3 << 2 | 2 | 1, 2304, Concat(U16(0x1234), frames))},
        {swftag::DefineSound, DefineSoundBody(2, 3 << 4 | 2 << 2 | 2 | 1, 2, pcm16)},
        {swftag::DefineSound, DefineSoundBody(3, 0 << 4 | 0 << 2 | 0 | 0, 3, pcm8)},
        {swftag::DefineSound, DefineSoundBody(4, 1 << 4 | 3 << 2 | 2, 100, Bytes(20, 1))},
        {swftag::DefineSound, DefineSoundBody(5, 6 << 4 | 1 << 2 | 2, 100, Bytes(20, 1))},
        {swftag::DefineSound, DefineSoundBody(6, 2 << 4 | 3 << 2 | 2, 0, U16(0))},  // SeekSamples, no frame
    });
    const std::vector<AssetFile> files = movie.Files();
    ASSERT_EQ(files.size(), 6u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].list, ItemList::Sounds);
        EXPECT_EQ(files[i].index, static_cast<int32_t>(i));
        EXPECT_EQ(files[i].id, i + 1);
    }
    ASSERT_EQ(files[0].kind, AssetFileKind::Mp3);
    EXPECT_EQ(files[0].bytes, frames);  // without the SeekSamples field

    // RIFF header by hand: 44 bytes, then the whole sample frames.
    const Bytes wav16 = Cat({Str("RIFF"), U32(36 + 8), Str("WAVEfmt "), U32(16), U16(1), U16(2), U32(22050),
                             U32(22050 * 4), U16(4), U16(16), Str("data"), U32(8),
                             Bytes(pcm16.begin(), pcm16.begin() + 8)});
    // Flags 3 << 4 | 2 << 2 | 2 | 1 mean format 3, rate code 2, 16-bit and stereo: 22050 Hz at 2 *
    // 2 = 4 bytes a sample frame, or 88200 bytes a second. Of the nine data bytes only eight make
    // whole frames, so the stray 0x55 is left out.
    ASSERT_EQ(files[1].kind, AssetFileKind::Wav);
    EXPECT_EQ(files[1].bytes, wav16);
    const Bytes wav8 = Cat({Str("RIFF"), U32(36 + 3), Str("WAVEfmt "), U32(16), U16(1), U16(1), U32(5512),
                            U32(5512), U16(1), U16(8), Str("data"), U32(3), pcm8});
    // Rate code 0 comes out as 5512 Hz. In 8-bit mono a sample frame is one byte, so the byte rate
    // equals the sample rate.
    ASSERT_EQ(files[2].kind, AssetFileKind::Wav);
    EXPECT_EQ(files[2].bytes, wav8);
    EXPECT_EQ(files[3].kind, AssetFileKind::None);  // ADPCM
    EXPECT_EQ(files[4].kind, AssetFileKind::None);  // Nellymoser
    EXPECT_FALSE(files[4].reason.empty());
    // A sound holding just the SeekSamples field has nothing to play, so no empty MP3 file is
    // made.
    EXPECT_EQ(files[5].kind, AssetFileKind::None);
    EXPECT_TRUE(files[5].bytes.empty());
}

// Files follow the records, images and sounds interleaved, while index counts within each list on
// its own: images get 0, 1, 2 and the sound 0.
TEST(AssetExport, ItemsComeInTheOrderOfTheirLists)
{
    const Bytes jpeg = EncodeJpeg(2, 2);
    const Movie movie({
        {swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(7, jpeg)},
        {swftag::DefineSound, DefineSoundBody(8, 2 << 4 | 3 << 2 | 2, 0, Concat(U16(0), Mp3Frame()))},
        {swftag::DefineBitsLossless, LosslessBody(2, 5, 1, 1, {0, 1, 2, 3})},
        {swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(7, jpeg)},  // the same id again
    });
    const std::vector<AssetFile> files = movie.Files();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].list, ItemList::Images);
    EXPECT_EQ(files[0].index, 0);
    EXPECT_EQ(files[1].list, ItemList::Sounds);
    EXPECT_EQ(files[1].index, 0);
    EXPECT_EQ(files[2].index, 1);
    EXPECT_EQ(files[2].id, 2);
    EXPECT_EQ(files[2].kind, AssetFileKind::Png);
    EXPECT_EQ(files[3].index, 2);
    // The repeated id 7 is neither merged nor dropped, so index, not id, tells the two images
    // apart.
    EXPECT_EQ(files[3].id, 7);
}

TEST(AssetExport, ExtensionsOfTheKinds)
{
    EXPECT_STREQ(AssetFileExtension(AssetFileKind::Jpeg), "jpg");
    EXPECT_STREQ(AssetFileExtension(AssetFileKind::Png), "png");
    EXPECT_STREQ(AssetFileExtension(AssetFileKind::Mp3), "mp3");
    EXPECT_STREQ(AssetFileExtension(AssetFileKind::Wav), "wav");
    // No extension exists for this kind, so a caller building a file name has to check for null
    // first.
    EXPECT_EQ(AssetFileExtension(AssetFileKind::None), nullptr);
}

}  // namespace
