// Small fixtures of the rewriting tests: MP3 frames laid out from the MPEG audio header,
// PNG file heads, and a document that lists nothing on its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/format/ByteStream.h"
#include "swf/document/SwfDocument.h"

namespace rewritefixtures {

using testsupport::Bytes;

// One frame: the four header bytes FF b1 b2 b3, then `length - 4` payload bytes. The
// payload counts 0, 1, 2... below 0x80, so it never holds a sync pattern and a frame's
// bytes can be told apart from another's by `seed`.
inline Bytes Mp3FrameBytes(uint8_t b1, uint8_t b2, uint8_t b3, size_t length, uint8_t seed = 0)
{
    Bytes frame{0xFF, b1, b2, b3};
    for (size_t i = 4; i < length; ++i) frame.push_back(static_cast<uint8_t>((seed + i) & 0x7F));
    return frame;
}

// MPEG-1 Layer III, no CRC, 128 kbit/s, 44100 Hz, joint stereo: 144 * 128000 / 44100
// = 417.96, so 417 bytes unpadded.
inline constexpr uint8_t kMpeg1B1 = 0xFB;
inline constexpr uint8_t kMpeg1B2 = 0x90;
inline constexpr uint8_t kMpeg1JointStereo = 0x64;
inline constexpr size_t kMpeg1Length = 417;

// MPEG-2 Layer III, no CRC, 64 kbit/s, 22050 Hz, single channel: 72 * 64000 / 22050
// = 208.98, so 208 bytes.
inline constexpr uint8_t kMpeg2B1 = 0xF3;
inline constexpr uint8_t kMpeg2B2 = 0x80;
inline constexpr uint8_t kMpeg2Mono = 0xC4;
inline constexpr size_t kMpeg2Length = 208;

// `count` frames of the 44100 Hz stereo kind above.
inline Bytes Mpeg1File(int count)
{
    Bytes file;
    for (int i = 0; i < count; ++i) {
        testsupport::Append(file, Mp3FrameBytes(kMpeg1B1, kMpeg1B2, kMpeg1JointStereo, kMpeg1Length,
                                                static_cast<uint8_t>(i)));
    }
    return file;
}

// An ID3v2.3 tag of `size` bytes after its 10-byte header (the size in four 7-bit bytes).
inline Bytes Id3v2Tag(uint32_t size, uint8_t flags = 0)
{
    Bytes tag{'I', 'D', '3', 0x03, 0x00, flags, static_cast<uint8_t>(size >> 21 & 0x7F),
              static_cast<uint8_t>(size >> 14 & 0x7F), static_cast<uint8_t>(size >> 7 & 0x7F),
              static_cast<uint8_t>(size & 0x7F)};
    // Cover-art-like contents full of sync patterns.
    for (uint32_t i = 0; i < size; ++i) tag.push_back(i % 3 == 0 ? 0xFF : 0xFB);
    return tag;
}

// An MPEG-1 frame of the kind above whose body holds an encoder's header ("Xing", "Info" or
// "VBRI") after the 32 bytes of stereo side information.
inline Bytes Mpeg1InfoFrame(const char* tag)
{
    Bytes frame = Mp3FrameBytes(kMpeg1B1, kMpeg1B2, kMpeg1JointStereo, kMpeg1Length, 0x55);
    for (size_t i = 0; i < 32; ++i) frame[4 + i] = 0;
    for (size_t i = 0; i < 4; ++i) frame[36 + i] = static_cast<uint8_t>(tag[i]);
    return frame;
}

// `count` frames of the 22050 Hz single-channel kind above.
inline Bytes Mpeg2MonoFile(int count)
{
    Bytes file;
    for (int i = 0; i < count; ++i) {
        testsupport::Append(file, Mp3FrameBytes(kMpeg2B1, kMpeg2B2, kMpeg2Mono, kMpeg2Length,
                                                static_cast<uint8_t>(i)));
    }
    return file;
}

// The head of a PNG file: signature, then an IHDR chunk (length 13, type, width, height,
// bit depth, colour type, compression, filter, interlace) and a dummy CRC.
inline Bytes PngHead(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType)
{
    auto be32 = [](uint32_t v) {
        return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v)};
    };
    return testsupport::Cat({{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
                             be32(13),
                             testsupport::Str("IHDR"),
                             be32(width),
                             be32(height),
                             {bitDepth, colourType, 0, 0, 0},
                             be32(0)});
}

// A movie of just a ShowFrame and an End: the analysis lists nothing, so a test can put
// the entries it needs into the lists itself.
inline Bytes EmptyMovie()
{
    return testsupport::SwfBuilder().ShowFrame().End().Build();
}

// What a memory writer holds.
inline Bytes WriterBytes(ByteStream* writer)
{
    auto* memory = static_cast<MemoryWriter*>(writer);
    return Bytes(memory->Data(), memory->Data() + memory->Size());
}

// A document over the empty movie with its messages recorded; a test lists and registers
// what it needs, then runs one emitter over a record body.
class EmitterTest : public ::testing::Test {
protected:
    EmitterTest() : scope_(messages_), document_(Movie().data(), static_cast<uint32_t>(Movie().size())) {}

    static const Bytes& Movie()
    {
        static const Bytes movie = EmptyMovie();
        return movie;
    }

    // The record the emitter writes for the body, or empty when it declines.
    template <typename Emitter>
    Bytes EmitWith(Emitter emitter, const Bytes& body)
    {
        StreamPtr out(CreateMemoryWriter());
        const int32_t size = (document_.*emitter)(out.get(), body.data(), static_cast<uint32_t>(body.size()));
        Bytes written = WriterBytes(out.get());
        if (size < 1) {
            EXPECT_TRUE(written.empty());
            return {};
        }
        EXPECT_EQ(static_cast<size_t>(size), written.size());
        return written;
    }

    RecordingMessages messages_;
    ScopedMessages scope_;
    SwfDocument document_;
};

// The same, with a scratch folder for the files to register.
class EmitterFileTest : public EmitterTest {
protected:
    // Writes the bytes to a file of that name in the scratch folder; its path.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir_.File(name);
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }

    testsupport::TempDir dir_;
};

// Tag records of a movie from its first record on: code and the record's bytes.
struct Record {
    uint16_t code = 0;
    uint32_t headerSize = 0;
    Bytes body;
    Bytes bytes;  // header and body
};

inline std::vector<Record> SplitRecords(const Bytes& movie)
{
    std::vector<Record> records;
    if (movie.size() < 9) return records;
    const size_t n = movie[8] >> 3;
    size_t p = 12 + (5 + 4 * n + 7) / 8;
    while (p + 2 <= movie.size()) {
        Record r;
        const uint32_t word = movie[p] | movie[p + 1] << 8;
        r.code = static_cast<uint16_t>(word >> 6);
        uint32_t length = word & 0x3F;
        r.headerSize = 2;
        if (length == 0x3F) {
            if (p + 6 > movie.size()) break;
            length = movie[p + 2] | movie[p + 3] << 8 | movie[p + 4] << 16 | static_cast<uint32_t>(movie[p + 5]) << 24;
            r.headerSize = 6;
        }
        if (p + r.headerSize + length > movie.size()) break;
        r.body.assign(movie.begin() + static_cast<long>(p + r.headerSize),
                      movie.begin() + static_cast<long>(p + r.headerSize + length));
        r.bytes.assign(movie.begin() + static_cast<long>(p), movie.begin() + static_cast<long>(p + r.headerSize + length));
        records.push_back(r);
        p += r.headerSize + length;
    }
    return records;
}

inline uint32_t FileLengthField(const Bytes& movie)
{
    return movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<uint32_t>(movie[7]) << 24;
}

}  // namespace rewritefixtures
