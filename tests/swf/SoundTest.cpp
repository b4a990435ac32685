// MP3 files replacing event sounds: registration from the first frame, and the DefineSound
// record written with every frame of the file.
#include <gtest/gtest.h>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

namespace {

using rewritefixtures::Mp3FrameBytes;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::U16;
using testsupport::U32;
using testsupport::U8;

// RegisterSound's messages are compared with these texts as whole strings, so a change of wording
// in the program has to be repeated here. A file that can't be opened and a file that opens but
// holds no usable frame give different texts.
const char kCannotOpen[] = "MP3ファイルが開けません。";
const char kUnsupportedFormat[] = "未対応のMPEGフォーマットです。";
const char kUnsupportedRate[] = "44100Hz, 22050Hz, 11025Hz以外のサンプルレートはサポートしていません。";

class SoundTest : public rewritefixtures::EmitterFileTest {
protected:
    // The base fixture is constructed before this body runs, so the clear drops what its setup may
    // have reported. From here messages_ holds just what the test's own calls raise.
    SoundTest() { messages_.Clear(); }

    // Runs the emitter over a DefineSound body; the record written, or empty when declined.
    Bytes Emit(const Bytes& body) { return EmitWith(&SwfDocument::EmitSound, body); }
};

// An ADPCM sound (format 1), 22050 Hz, 16-bit, mono: flags 0x1A.
Bytes AdpcmSound(uint16_t id)
{
    // The count of 1000 samples and the 20 data bytes differ from those of the replacement files,
    // so a record that kept the old count or data would fail the comparison.
    return testsupport::DefineSoundBody(id, 0x1A, 1000, Bytes(20, 0x11));
}

TEST_F(SoundTest, Mpeg1StereoReplacesAnAdpcmSound)
{
    const Bytes mp3 = rewritefixtures::Mpeg1File(100);
    ASSERT_TRUE(document_.RegisterSound(5, Write("a.mp3", mp3)));
    EXPECT_TRUE(messages_.All().empty());
    ASSERT_EQ(document_.soundReplacements.Count(), 1);
    const SoundReplacement& r = *DocumentLists::SoundReplacements(document_).At(0);
    EXPECT_EQ(r.id, 5);
    EXPECT_EQ(r.format, 2);
    EXPECT_EQ(r.rateCode, 3);
    EXPECT_EQ(r.stereo, 1);

    // Long header: code 14, then id, flags 0x2F, 100 * 1152 samples, SeekSamples 0, frames.
    const Bytes body = Cat({U16(5), U8(0x2F), U32(115200), U16(0), mp3});
    const Bytes expected = Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(body.size())), body});
    EXPECT_EQ(Emit(AdpcmSound(5)), expected);
}

TEST_F(SoundTest, TheNewSoundNeverInheritsTheReplacedOnesSeekSamples)
{
    const Bytes mp3 = rewritefixtures::Mpeg1File(3);
    ASSERT_TRUE(document_.RegisterSound(9, Write("a.mp3", mp3)));
    // A Flash-authored MP3 sound: format 2, SeekSamples 1661 at offset 7. The skip measured
    // another encoding's delay: kept, it would cut the start of the new sound.
    const Bytes old = testsupport::DefineSoundBody(9, 0x2E, 1152, Cat({U16(1661), Bytes(30, 0)}));
    const Bytes body = Cat({U16(9), U8(0x2F), U32(3 * 1152), U16(0), mp3});
    EXPECT_EQ(Emit(old), Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(body.size())), body}));

    // A file encoded by whoever registered it: its own count and skip.
    SoundReplacement& r = *DocumentLists::SoundReplacements(document_).At(0);
    r.sampleCount = 2000;
    r.seekSamples = 1105;
    const Bytes timed = Cat({U16(9), U8(0x2F), U32(2000), U16(1105), mp3});
    EXPECT_EQ(Emit(old), Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(timed.size())), timed}));
    // A count beyond what the frames hold is not believed.
    r.sampleCount = 5000;
    const Bytes capped = Cat({U16(9), U8(0x2F), U32(3 * 1152), U16(1105), mp3});
    EXPECT_EQ(Emit(AdpcmSound(9)), Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(capped.size())), capped}));
}

TEST_F(SoundTest, Mpeg2MonoAnd11025StereoFlags)
{
    const Bytes mono = rewritefixtures::Mpeg2MonoFile(50);
    ASSERT_TRUE(document_.RegisterSound(1, Write("mono.mp3", mono)));
    EXPECT_EQ(document_.soundReplacements.At(0)->rateCode, 2);
    EXPECT_EQ(document_.soundReplacements.At(0)->stereo, 0);
    Bytes written = Emit(AdpcmSound(1));
    // The fixed offsets below count the 6-byte long header first: id at 6, flags at 8, sample
    // count at 9 to 12. The size is asserted because a declined record comes back empty and can't
    // be indexed.
    ASSERT_GT(written.size(), 13u);
    // MP3 at 22050 Hz, 16-bit, mono: 2 << 4 | 2 << 2 | 1 << 1 | 0 = 0x2A.
    EXPECT_EQ(written[8], 0x2A);
    EXPECT_EQ(Bytes(written.begin() + 9, written.begin() + 13), U32(28800));  // 50 * 576

    // MPEG-2.5 at 11025 Hz, joint stereo: 72 * 32000 / 11025 = 208 bytes.
    const Bytes low = Cat({Mp3FrameBytes(0xE3, 0x40, 0x40, 208), Mp3FrameBytes(0xE3, 0x40, 0x40, 208)});
    ASSERT_TRUE(document_.RegisterSound(2, Write("low.mp3", low)));
    written = Emit(AdpcmSound(2));
    ASSERT_GT(written.size(), 13u);
    // Rate code 1 with joint stereo counted as stereo: 2 << 4 | 1 << 2 | 1 << 1 | 1 = 0x27. Two
    // frames of 576 samples give the 1152 checked below.
    EXPECT_EQ(written[8], 0x27);
    EXPECT_EQ(Bytes(written.begin() + 9, written.begin() + 13), U32(1152));
}

TEST_F(SoundTest, RefusedFilesAndTheirMessages)
{
    // The Ogg and FLAC cases hold a valid MP3 frame 64 bytes in, within reach of the frame search,
    // so they are refused only if the file's signature is checked before searching. The WAV case
    // expects the format message; the rate message would show that the false frame had been read.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"48000 Hz MPEG-1", Mp3FrameBytes(0xFB, 0x94, 0x64, 384), kUnsupportedRate},  // 144*128000/48000
        {"32000 Hz MPEG-1", Mp3FrameBytes(0xFB, 0x98, 0x64, 576), kUnsupportedRate},  // 144*128000/32000
        {"24000 Hz MPEG-2", Mp3FrameBytes(0xF3, 0x84, 0xC4, 192), kUnsupportedRate},  // 72*64000/24000
        {"Layer II", Mp3FrameBytes(0xFD, 0x90, 0x64, 417), kUnsupportedFormat},
        {"10000 zero bytes first", Cat({Bytes(10000, 0), rewritefixtures::Mpeg1File(1)}), kUnsupportedFormat},
        {"empty file", {}, kUnsupportedFormat},
        // A WAV file whose audio holds what looks like a 48000 Hz frame.
        {"WAV with a false sync", Cat({testsupport::Str("RIFF"), U32(36 + 384), testsupport::Str("WAVEfmt "),
                                        Bytes(20, 0x01), testsupport::Str("data"), U32(384),
                                        Mp3FrameBytes(0xFB, 0x94, 0x64, 384)}),
         kUnsupportedFormat},
        {"Ogg", Cat({testsupport::Str("OggS"), Bytes(60, 0), rewritefixtures::Mpeg1File(1)}), kUnsupportedFormat},
        {"FLAC", Cat({testsupport::Str("fLaC"), Bytes(60, 0), rewritefixtures::Mpeg1File(1)}), kUnsupportedFormat},
        {"only an encoder header frame", rewritefixtures::Mpeg1InfoFrame("Xing"), kUnsupportedFormat},
    };
    // The refused files are registered under this same id 4. If the old entry were removed before
    // the new file had been accepted, the count or the path checked in the loop would show it.
    const std::string earlier = Write("earlier.mp3", rewritefixtures::Mpeg1File(1));
    ASSERT_TRUE(document_.RegisterSound(4, earlier));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        EXPECT_FALSE(document_.RegisterSound(4, Write("refused.mp3", c.bytes)));
        EXPECT_EQ(messages_.Texts(), std::vector<std::string>{c.message});
        // The earlier registration stays.
        ASSERT_EQ(document_.soundReplacements.Count(), 1);
        EXPECT_EQ(document_.soundReplacements.At(0)->path, earlier);
    }
    messages_.Clear();
    EXPECT_FALSE(document_.RegisterSound(4, dir_.File("missing.mp3")));
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kCannotOpen});
}

// The audio starts behind 20000 bytes of tag, while 10000 zero bytes are already too many for the
// search, so the tag has to be stepped over by its own size. The count is 3 * 1152 = 3456;
// counting the Xing frame would give 4608.
TEST_F(SoundTest, Id3v2TagAndEncoderHeaderAreNeitherCopiedNorCounted)
{
    // A tag larger than the frame search passes over, then a Xing frame, then 3 frames.
    const Bytes audio = rewritefixtures::Mpeg1File(3);
    const Bytes mp3 = Cat({rewritefixtures::Id3v2Tag(20000), rewritefixtures::Mpeg1InfoFrame("Xing"), audio});
    ASSERT_TRUE(document_.RegisterSound(5, Write("tagged.mp3", mp3)));
    EXPECT_TRUE(messages_.All().empty());
    const Bytes body = Cat({U16(5), U8(0x2F), U32(3 * 1152), U16(0), audio});
    EXPECT_EQ(Emit(AdpcmSound(5)), Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(body.size())), body}));
}

// Together with the refused case of 10000 zeros this brackets how far the search for the first
// frame goes: at least 4000 bytes, but less than 10000.
TEST_F(SoundTest, FourThousandLeadingZerosAreAccepted)
{
    EXPECT_TRUE(document_.RegisterSound(3, Write("a.mp3", Cat({Bytes(4000, 0), rewritefixtures::Mpeg1File(1)}))));
    EXPECT_TRUE(messages_.All().empty());
}

// The older entry with the same id is removed and the new one appended, so id 2 moves up to index
// 0 and id 1 ends at index 1. An overwrite in place would leave the order 1, 2.
TEST_F(SoundTest, ASecondRegistrationReplacesTheFirst)
{
    const std::string a = Write("a.mp3", rewritefixtures::Mpeg1File(1));
    const std::string b = Write("b.mp3", rewritefixtures::Mpeg2MonoFile(1));
    ASSERT_TRUE(document_.RegisterSound(1, a));
    ASSERT_TRUE(document_.RegisterSound(2, a));
    ASSERT_TRUE(document_.RegisterSound(1, b));
    ASSERT_EQ(document_.soundReplacements.Count(), 2);
    EXPECT_EQ(document_.soundReplacements.At(0)->id, 2);
    EXPECT_EQ(document_.soundReplacements.At(1)->id, 1);
    EXPECT_EQ(document_.soundReplacements.At(1)->path, b);
}

TEST_F(SoundTest, DeclinesWithoutReplacementOrFile)
{
    EXPECT_TRUE(Emit(AdpcmSound(1)).empty());
    const std::string path = Write("a.mp3", rewritefixtures::Mpeg1File(1));
    ASSERT_TRUE(document_.RegisterSound(1, path));
    std::remove(path.c_str());
    EXPECT_TRUE(Emit(AdpcmSound(1)).empty());
    // A body too short for its own sample count.
    ASSERT_TRUE(document_.RegisterSound(1, Write("a.mp3", rewritefixtures::Mpeg1File(1))));
    EXPECT_TRUE(Emit({0x01, 0x00, 0x1A, 0x00}).empty());
    // An MP3 sound too short for its SeekSamples is replaced all the same: nothing of it is kept.
    EXPECT_FALSE(Emit(testsupport::DefineSoundBody(1, 0x2E, 0, {0x40})).empty());
}

TEST_F(SoundTest, FileWithoutFramesAtWriteTime)
{
    const std::string path = Write("a.mp3", rewritefixtures::Mpeg1File(1));
    ASSERT_TRUE(document_.RegisterSound(6, path));
    // The file changes between registration and writing. The flags below are still 0x2F, taken
    // from the stored registration, while the sample count comes from the frames found now, which
    // are none.
    testsupport::WriteFileBytes(path, Bytes(100, 0));
    // id, flags, sample count 0 and SeekSamples only: a 9-byte body with a short header.
    EXPECT_EQ(Emit(AdpcmSound(6)), Cat({U16(14 << 6 | 9), U16(6), U8(0x2F), U32(0), U16(0)}));
}

TEST_F(SoundTest, CutShortLastFrameIsNotWritten)
{
    Bytes mp3 = rewritefixtures::Mpeg1File(3);
    // A frame here has 144 * 128000 / 44100 = 417 bytes, rounded down. The file keeps two whole
    // frames and 100 bytes of the third, so 834 bytes and 2 * 1152 = 2304 samples are expected.
    mp3.resize(2 * 417 + 100);
    ASSERT_TRUE(document_.RegisterSound(7, Write("a.mp3", mp3)));
    const Bytes whole(mp3.begin(), mp3.begin() + 2 * 417);
    const Bytes body = Cat({U16(7), U8(0x2F), U32(2 * 1152), U16(0), whole});
    EXPECT_EQ(Emit(AdpcmSound(7)), Cat({U16(14 << 6 | 0x3F), U32(static_cast<uint32_t>(body.size())), body}));
}

}  // namespace
