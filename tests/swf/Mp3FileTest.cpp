// MPEG audio frame scan over frames laid out by hand from the MPEG-1/2/2.5 header tables.
#include "swf/media/Mp3File.h"

#include <gtest/gtest.h>

#include "support/RewriteFixtures.h"

namespace {

using rewritefixtures::Mp3FrameBytes;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::TempDir;

class Mp3FileTest : public ::testing::Test {
protected:
    // Writes the bytes to a file and opens it.
    void Open(const Bytes& bytes)
    {
        path_ = dir_.File("sound.mp3");
        testsupport::WriteFileBytes(path_, bytes);
        ASSERT_TRUE(file_.Open(path_));
    }

    TempDir dir_;
    std::string path_;
    Mp3File file_;
    Mp3Frame frame_;
};

TEST_F(Mp3FileTest, ReadsTheFieldsAndTheBytesOfAFrame)
{
    // FF FB 90 64: MPEG-1, Layer III, no CRC, 128 kbit/s, 44100 Hz, unpadded, joint stereo.
    const Bytes first = Mp3FrameBytes(0xFB, 0x90, 0x64, 417, 1);
    const Bytes second = Mp3FrameBytes(0xFB, 0x90, 0x64, 417, 2);
    Open(testsupport::Cat({first, second}));

    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(frame_.version, 3);
    EXPECT_EQ(frame_.layer, 1);
    EXPECT_EQ(frame_.protection, 1);
    EXPECT_EQ(frame_.bitRateIndex, 9);
    EXPECT_EQ(frame_.sampleRateIndex, 0);
    EXPECT_EQ(frame_.padding, 0);
    EXPECT_EQ(frame_.channelMode, 1);
    EXPECT_EQ(frame_.emphasis, 0);
    EXPECT_EQ(frame_.SampleRate(), 44100);
    EXPECT_EQ(frame_.BitRate(), 128000);
    EXPECT_EQ(frame_.Length(), 417);  // floor(144 * 128000 / 44100)
    EXPECT_EQ(frame_.SamplesPerFrame(), 1152);
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), first);

    // The position is right after the frame: the next one follows.
    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), second);
    EXPECT_FALSE(file_.NextFrame(frame_));
}

struct HeaderCase {
    const char* name;
    uint8_t b1, b2, b3;
    int32_t sampleRate;
    int32_t bitRate;
    int32_t length;  // worked out from the tables
    int32_t samples;
};

TEST_F(Mp3FileTest, FrameLengthsFollowTheTables)
{
    const HeaderCase cases[] = {
        {"MPEG-1 128k 44100 padded", 0xFB, 0x92, 0x64, 44100, 128000, 418, 1152},
        {"MPEG-2 64k 22050 mono", 0xF3, 0x80, 0xC4, 22050, 64000, 208, 576},  // 72*64000/22050 = 208.98
        {"MPEG-1 320k 32000 padded", 0xFB, 0xEA, 0x00, 32000, 320000, 1441, 1152},  // the longest frame
        {"MPEG-1 32k 48000", 0xFB, 0x14, 0x00, 48000, 32000, 96, 1152},
        {"MPEG-2 160k 16000", 0xF3, 0xE8, 0x00, 16000, 160000, 720, 576},
        {"MPEG-2.5 32k 11025", 0xE3, 0x40, 0x00, 11025, 32000, 208, 576},  // 72*32000/11025 = 208.98
        {"MPEG-2.5 8k 8000 with CRC", 0xE2, 0x18, 0x00, 8000, 8000, 72, 576},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Mp3FrameBytes(c.b1, c.b2, c.b3, static_cast<size_t>(c.length)));
        ASSERT_TRUE(file_.NextFrame(frame_));
        EXPECT_EQ(frame_.SampleRate(), c.sampleRate);
        EXPECT_EQ(frame_.BitRate(), c.bitRate);
        EXPECT_EQ(frame_.Length(), c.length);
        EXPECT_EQ(frame_.SamplesPerFrame(), c.samples);
        file_.Close();
    }
}

TEST_F(Mp3FileTest, SearchPassesOverAtMost4097Bytes)
{
    const Bytes frame = Mp3FrameBytes(0xFB, 0x90, 0x64, 417);
    for (size_t junk : {size_t{10}, size_t{4097}}) {
        SCOPED_TRACE(junk);
        Open(testsupport::Cat({Bytes(junk, 0x00), frame}));
        ASSERT_TRUE(file_.NextFrame(frame_));
        EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), frame);
        file_.Close();
    }
    Open(testsupport::Cat({Bytes(4098, 0x00), frame}));
    EXPECT_FALSE(file_.NextFrame(frame_));
}

TEST_F(Mp3FileTest, FalseSyncResumesAtItsSecondByte)
{
    // FF E3 F0 00 has the sync bits but bit-rate index 15.
    const Bytes frame = Mp3FrameBytes(0xFB, 0x90, 0x64, 417);
    Open(testsupport::Cat({{0xFF, 0xE3, 0xF0, 0x00}, frame}));
    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), frame);

    // A false sync whose third byte starts the real header: FF FF FB 90 64 ... (FF FF is
    // Layer I of MPEG-1 and fails; the search goes on from the second FF).
    Open(testsupport::Cat({{0xFF}, frame}));
    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), frame);
}

TEST_F(Mp3FileTest, HeadersThatFailTheTest)
{
    Mp3Frame f;
    f.layer = 1;
    f.bitRateIndex = 9;
    f.sampleRateIndex = 0;
    EXPECT_TRUE(f.IsValid());
    Mp3Frame layer1 = f;
    layer1.layer = 3;
    EXPECT_FALSE(layer1.IsValid());
    Mp3Frame freeFormat = f;
    freeFormat.bitRateIndex = 0;
    EXPECT_FALSE(freeFormat.IsValid());
    Mp3Frame forbidden = f;
    forbidden.bitRateIndex = 15;
    EXPECT_FALSE(forbidden.IsValid());
    Mp3Frame reservedRate = f;
    reservedRate.sampleRateIndex = 3;
    EXPECT_FALSE(reservedRate.IsValid());
    Mp3Frame reservedEmphasis = f;
    reservedEmphasis.emphasis = 2;
    EXPECT_FALSE(reservedEmphasis.IsValid());
    // The reserved version and layer pass here; the scan refuses them.
    Mp3Frame reservedVersion = f;
    reservedVersion.version = 1;
    EXPECT_TRUE(reservedVersion.IsValid());
    Mp3Frame reservedLayer = f;
    reservedLayer.layer = 0;
    EXPECT_TRUE(reservedLayer.IsValid());
}

TEST_F(Mp3FileTest, ScanEndsAtOtherLayersAndTheReservedVersion)
{
    struct Case {
        const char* name;
        uint8_t b1;
    } cases[] = {
        {"Layer II", 0xFD},          // MPEG-1, layer 2
        {"reserved layer", 0xF9},    // MPEG-1, layer 0
        {"reserved version", 0xEB},  // version 1, Layer III
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(testsupport::Cat({Mp3FrameBytes(c.b1, 0x90, 0x64, 417), Mp3FrameBytes(0xFB, 0x90, 0x64, 417)}));
        EXPECT_FALSE(file_.NextFrame(frame_));
        file_.Close();
    }
}

TEST_F(Mp3FileTest, Id3v1TagAfterTheLastFrameEndsTheScan)
{
    Bytes tag = testsupport::Str("TAG");
    tag.resize(128, 0x20);
    Open(testsupport::Cat({rewritefixtures::Mpeg1File(2), tag}));
    EXPECT_TRUE(file_.NextFrame(frame_));
    EXPECT_TRUE(file_.NextFrame(frame_));
    EXPECT_FALSE(file_.NextFrame(frame_));
}

TEST_F(Mp3FileTest, Id3v2TagsArePassedOverByTheirSize)
{
    const Bytes frames = rewritefixtures::Mpeg1File(2);
    struct Case {
        const char* name;
        Bytes head;
    } cases[] = {
        {"tag larger than the search passes over", rewritefixtures::Id3v2Tag(10000)},
        {"tag with a footer", Cat({rewritefixtures::Id3v2Tag(20, 0x10), Bytes(10, 0x33)})},
        {"two tags, then padding", Cat({rewritefixtures::Id3v2Tag(5000), rewritefixtures::Id3v2Tag(30), Bytes(100, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Cat({c.head, frames}));
        ASSERT_TRUE(file_.NextFrame(frame_));
        EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), Bytes(frames.begin(), frames.begin() + 417));
        EXPECT_TRUE(file_.NextFrame(frame_));
        EXPECT_FALSE(file_.NextFrame(frame_));
        file_.Close();
    }
    // A tag that claims more than the file holds leaves no frame to find.
    Bytes cut = rewritefixtures::Id3v2Tag(100000);
    cut.resize(600);
    Open(Cat({cut, frames}));
    EXPECT_FALSE(file_.NextFrame(frame_));
}

TEST_F(Mp3FileTest, AnEncoderHeaderFrameFirstIsPassedOver)
{
    const Bytes frames = rewritefixtures::Mpeg1File(2);
    for (const char* tag : {"Xing", "Info", "VBRI"}) {
        SCOPED_TRACE(tag);
        Open(Cat({rewritefixtures::Mpeg1InfoFrame(tag), frames}));
        ASSERT_TRUE(file_.NextFrame(frame_));
        EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), Bytes(frames.begin(), frames.begin() + 417));
        EXPECT_TRUE(file_.NextFrame(frame_));
        EXPECT_FALSE(file_.NextFrame(frame_));
        file_.Close();
    }
    // Mono MPEG-2: 9 bytes of side information, so "Xing" at byte 13.
    Bytes mono = Mp3FrameBytes(0xF3, 0x80, 0xC4, 208, 0x55);
    for (size_t i = 0; i < 4; ++i) mono[13 + i] = static_cast<uint8_t>("Xing"[i]);
    Open(Cat({mono, rewritefixtures::Mpeg2MonoFile(1)}));
    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 208), rewritefixtures::Mpeg2MonoFile(1));
    EXPECT_FALSE(file_.NextFrame(frame_));
    // Later in the file the same bytes are audio.
    Open(Cat({frames, rewritefixtures::Mpeg1InfoFrame("Info")}));
    EXPECT_TRUE(file_.NextFrame(frame_));
    EXPECT_TRUE(file_.NextFrame(frame_));
    ASSERT_TRUE(file_.NextFrame(frame_));
    EXPECT_EQ(Bytes(frame_.data, frame_.data + 417), rewritefixtures::Mpeg1InfoFrame("Info"));
}

TEST_F(Mp3FileTest, OtherSoundContainersHaveNoFrames)
{
    // Each is followed by bytes that the search would take for a frame.
    const Bytes frames = rewritefixtures::Mpeg1File(2);
    for (const char* signature : {"RIFF", "OggS", "fLaC"}) {
        SCOPED_TRACE(signature);
        Open(Cat({testsupport::Str(signature), Bytes(40, 0x01), frames}));
        EXPECT_FALSE(file_.NextFrame(frame_));
        file_.Close();
    }
    // Behind an ID3v2 tag, too.
    Open(Cat({rewritefixtures::Id3v2Tag(12), testsupport::Str("fLaC"), frames}));
    EXPECT_FALSE(file_.NextFrame(frame_));
}

TEST_F(Mp3FileTest, LastFrameCutShortIsDropped)
{
    Bytes bytes = rewritefixtures::Mpeg1File(2);
    bytes.resize(417 + 300);  // the second frame loses its last 117 bytes
    Open(bytes);
    EXPECT_TRUE(file_.NextFrame(frame_));
    EXPECT_FALSE(file_.NextFrame(frame_));

    // A header alone at the end, too.
    Open(testsupport::Cat({rewritefixtures::Mpeg1File(1), {0xFF, 0xFB, 0x90}}));
    EXPECT_TRUE(file_.NextFrame(frame_));
    EXPECT_FALSE(file_.NextFrame(frame_));
}

TEST_F(Mp3FileTest, EmptyAndMissingFiles)
{
    Open({});
    EXPECT_FALSE(file_.NextFrame(frame_));
    Open({0xFF});
    EXPECT_FALSE(file_.NextFrame(frame_));
    Mp3File missing;
    EXPECT_FALSE(missing.Open(dir_.File("none.mp3")));
    EXPECT_FALSE(missing.NextFrame(frame_));
}

}  // namespace
