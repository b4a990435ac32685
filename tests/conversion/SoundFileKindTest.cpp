// What the messages call a picture or sound file, told by its first bytes written by hand; and
// the conversion's words for WAV files it cannot take.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/conversion/FileKind.h"
#include "platform/conversion/SoundConversion.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

// The bytes of a literal, the zero bytes in it included.
template <size_t N>
Bytes Text(const char (&text)[N])
{
    return Bytes(text, text + N - 1);
}

void Put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A PCM WAV file: RIFF header, a 16-byte fmt chunk and a data chunk of `frames` silent frames.
Bytes Wav(uint16_t channels, uint32_t rate, uint32_t frames)
{
    const uint32_t data = frames * channels * 2u;
    Bytes out = Text("RIFF");
    Put32(out, 36 + data);
    const Bytes wave = Text("WAVEfmt ");
    out.insert(out.end(), wave.begin(), wave.end());
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2u);
    Put16(out, static_cast<uint16_t>(channels * 2u));
    Put16(out, 16);
    const Bytes tag = Text("data");
    out.insert(out.end(), tag.begin(), tag.end());
    Put32(out, data);
    out.resize(out.size() + data, 0);
    return out;
}

TEST(FileKindTest, TheFirstBytesNameTheKind)
{
    testsupport::TempDir dir;
    Bytes ogg = Text("OggS");
    ogg.resize(26, 0);
    ogg.push_back(1);  // one segment
    ogg.push_back(30);
    Bytes vorbis = ogg, opus = ogg;
    const Bytes vorbisHead = Text("\x01vorbis"), opusHead = Text("OpusHead");
    vorbis.insert(vorbis.end(), vorbisHead.begin(), vorbisHead.end());
    opus.insert(opus.end(), opusHead.begin(), opusHead.end());
    const struct {
        const char* name;
        Bytes bytes;
        const char* sound;
        const char* picture;
    } cases[] = {
        {"a.wav", Wav(1, 8000, 4), "a WAV file", ""},
        {"a.aiff", Text("FORM\0\0\0\x10" "AIFFCOMM"), "an AIFF file", ""},
        {"a.flac", Text("fLaC\0\0\0\x22"), "a FLAC file", ""},
        {"a.ogg", vorbis, "an Ogg Vorbis file", ""},
        {"a.opus", opus, "an Opus file", ""},
        {"other.ogg", ogg, "an Ogg file", ""},
        {"tagged.mp3", Text("ID3\x04\0\0\0\0\0\0"), "an MP3 file", ""},
        {"bare.mp3", Bytes{0xFF, 0xFB, 0x90, 0x64}, "an MP3 file", ""},
        {"a.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "", "a JPEG file"},
        {"a.png", Text("\x89PNG\r\n\x1a\n"), "", "a PNG file"},
        {"a.gif", Text("GIF89a\x01\0\x01\0"), "", "a GIF file"},
        {"a.bmp", Text("BM\x3a\0\0\0"), "", "a BMP file"},
        {"a.webp", Text("RIFF\x1a\0\0\0WEBPVP8L"), "", "a WebP file"},
        {"text.txt", Text("hello"), "", ""},
        {"empty", Bytes{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(dir.File(c.name), c.bytes);
        EXPECT_EQ(SoundFileKind(dir.File(c.name)), c.sound);
        EXPECT_EQ(PictureFileKind(dir.File(c.name)), c.picture);
    }
    // What is not a regular file is not read.
    EXPECT_EQ(SoundFileKind(dir.File("")), "");
    EXPECT_EQ(SoundFileKind(dir.File("missing.wav")), "");
}

TEST(FileKindTest, AWavThatCannotBeDecodedIsSaidToBeOneNotAnMpegFile)
{
    testsupport::TempDir dir;
    // 65535 channels: libsndfile refuses the file when it is opened.
    testsupport::WriteFileBytes(dir.File("wide.wav"), Wav(65535, 44100, 1));
    const ConvertedFile converted = ConvertSound(dir.File("wide.wav"), dir.File("wide.mp3"));
    EXPECT_EQ(converted.outcome, ConvertedFile::Failed);
    EXPECT_EQ(converted.note.rfind("a WAV file that cannot be decoded (", 0), 0u) << converted.note;
}

TEST(FileKindTest, AWavThatCannotBeWrittenAsMp3IsNamedOnce)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("long.wav"), Wav(1, 44100, 88200));
    // The MP3 of 2 seconds is larger than the files this process may write now.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ConvertedFile converted = ConvertSound(dir.File("long.wav"), dir.File("long.mp3"));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(converted.outcome, ConvertedFile::Failed);
    EXPECT_EQ(converted.note, "a WAV sound of 44100 Hz, mono, which could not be decoded or encoded as MP3");
}

}  // namespace
