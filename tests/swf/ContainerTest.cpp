// The movie's outer format and the zlib wrappers, against streams made and checked by zlib's
// own compress() and uncompress().
#include "swf/format/SwfContainer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Says that the data is not in SWF format. The three texts are compared byte for byte with what
// was recorded, so this file's encoding must agree with that of the program's sources.
const char* const kNotSwf = "SWF形式ではありません。";
// Says that the ZLIB inflation failed.
const char* const kInflateFailed = "ZLIBの展開に失敗しました。";
// Says that writing to the inflate buffer failed. It stands for output that does not fit, as
// opposed to a broken stream.
const char* const kBufferFull = "展開バッファ書き込みエラー";

// compress takes the buffer's room in size and gives back the bytes used, so the buffer starts at
// the worst case from compressBound and is cut afterwards.
Bytes Compress(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// Bytes that hardly compress, so that a cut stream has inflated some whole chunks.
Bytes Noise(size_t n, unsigned seed = 1)
{
    // The seed is fixed and the standard defines this generator's sequence, so each run gets the
    // same bytes and the same stream lengths.
    std::mt19937 random(seed);
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(random());
    return b;
}

// Repeats a phrase of 20 characters, which packs very tightly: a little input inflates to a lot of
// output, the opposite of Noise.
Bytes Text(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("the quick brown fox "[i % 20]);
    return b;
}

// ---- FindFirstTag ----

Bytes Movie(const char* signature, uint8_t rectFirstByte, size_t size)
{
    Bytes m(size, 0);
    // The size checks here and below allow a movie shorter than its own header, down to 0 bytes,
    // for the cases that are cut short.
    for (size_t i = 0; i < 3 && i < size; ++i) m[i] = static_cast<uint8_t>(signature[i]);
    if (size > 3) m[3] = 6;
    // The first byte of the frame RECT, right after the 8 bytes of signature, version and length.
    // Its top five bits are n, the bit width of the four numbers that follow.
    if (size > 8) m[8] = rectFirstByte;
    return m;
}

TEST(FindFirstTag, OffsetFollowsTheFrameRect)
{
    const struct {
        const char* name;
        Bytes movie;
        // The offset is 8 header bytes, the RECT, then 2 bytes of frame rate and 2 of frame count.
        // For n = 15 that is 8 + 9 + 4 = 21. It may equal the movie's size, so a caller must still
        // check that a tag is there.
        int32_t offset;
        // A result of -1 has two forms: silent for a compressed movie or one that has the FWS
        // signature but is too short, and with a message when the signature is not there at all.
        bool message;
    } cases[] = {
        {"n = 15 (0x78)", Movie("FWS", 0x78, 40), 21, false},
        {"n = 0", Movie("FWS", 0x00, 40), 13, false},
        {"n = 1", Movie("FWS", 0x08, 40), 14, false},
        {"n = 31", Movie("FWS", 0xF8, 40), 29, false},  // ceil(129 / 8) = 17
        {"header and no tag", Movie("FWS", 0x78, 21), 21, false},
        {"ends inside the header", Movie("FWS", 0x78, 20), -1, false},
        {"ends before the RECT", Movie("FWS", 0x78, 8), -1, false},
        {"compressed", Movie("CWS", 0x78, 40), -1, false},
        {"PNG file", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, -1, true},
        {"lower-case signature", Movie("fws", 0x78, 40), -1, true},
        {"two bytes", {'F', 'W'}, -1, true},
        {"empty", {}, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessages recorder;
        // Declared after the recorder, so it is destroyed first and the recorder outlives its use
        // as the receiver of messages.
        ScopedMessages scope(recorder);
        EXPECT_EQ(FindFirstTag(c.movie.data(), static_cast<uint32_t>(c.movie.size())), c.offset);
        if (c.message) {
            // An ASSERT, because the next lines index the first message.
            ASSERT_EQ(recorder.All().size(), 1u);
            EXPECT_EQ(recorder.All()[0].kind, MessageKind::Plain);
            EXPECT_EQ(recorder.All()[0].text, kNotSwf);
        } else {
            EXPECT_TRUE(recorder.All().empty());
        }
    }
}

// Only the top five bits count: 0x78 is 01111 000, so n = 15 and 5 + 4 * 15 = 65 bits take 9
// bytes. 0xF8 gives n = 31 and 129 bits, 17 bytes; n = 0 still takes one byte for its 5 bits.
TEST(FrameRectSize, IsCeilingOfFivePlusFourN)
{
    EXPECT_EQ(FrameRectSize(0x00), 1u);
    EXPECT_EQ(FrameRectSize(0x78), 9u);
    EXPECT_EQ(FrameRectSize(0xF8), 17u);
}

// ---- ReadSwfHeader ----

TEST(ReadSwfHeader, FieldsOfAHandWrittenHeader)
{
    // Version 8, length 0x01020304, a RECT of 15-bit fields (9 bytes), 12.5 fps, 300 frames.
    const Bytes movie = {'F', 'W', 'S', 8, 0x04, 0x03, 0x02, 0x01, 0x78, 0, 0, 0, 0, 0, 0, 0, 0,
                         0x80, 0x0C, 0x2C, 0x01, 0xAA};
    SwfHeader header;
    ASSERT_TRUE(ReadSwfHeader(movie.data(), movie.size(), header));
    EXPECT_EQ(std::string(header.signature, 3), "FWS");
    EXPECT_EQ(header.version, 8);
    EXPECT_EQ(header.fileLength, 0x01020304u);
    EXPECT_EQ(header.frameRectSize, 9u);
    EXPECT_EQ(header.frameRate, 0x0C80);
    EXPECT_EQ(header.frameCount, 300);
    EXPECT_EQ(header.firstTag, 21u);
    // Cut anywhere before the end of the frame count, it is no header.
    for (size_t size : {0u, 8u, 9u, 17u, 20u}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(ReadSwfHeader(movie.data(), size, header));
    }
    EXPECT_TRUE(ReadSwfHeader(movie.data(), 21, header));
}

// ---- ReadTagHeader ----

TEST(ReadTagHeader, ShortAndLongForms)
{
    const struct {
        const char* name;
        Bytes bytes;
        bool ok;
        // The first two bytes are a little-endian number with the code in the upper 10 bits and
        // the length in the lower 6. 0x0BC2 is 47 * 64 + 2, so code 47 and length 2.
        uint16_t code;
        // A short length of 63 means that the real length is in the next four bytes: 10 27 00 00
        // is 10000. The length is not checked against the data, as that case has no body and still
        // succeeds, so callers must check it before reading on.
        uint32_t length;
        uint32_t headerSize;
    } cases[] = {
        {"0x0BC2: code 47, length 2", {0xC2, 0x0B, 0xAA, 0xBB}, true, 47, 2, 2},
        {"0x0FFF: code 63, long form", {0xFF, 0x0F, 0x10, 0x27, 0x00, 0x00}, true, 63, 10000, 6},
        {"long form of length 0", {0x3F, 0x00, 0x00, 0x00, 0x00, 0x00}, true, 0, 0, 6},
        {"long form of length 62", {0xBF, 0x00, 0x3E, 0x00, 0x00, 0x00}, true, 2, 62, 6},
        {"length 62 short", {0xBE, 0x00}, true, 2, 62, 2},
        {"End tag", {0x00, 0x00}, true, 0, 0, 2},
        {"largest length", {0x3F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}, true, 20, 0xFFFFFFFF, 6},
        {"one byte", {0xC2}, false, 0, 0, 0},
        {"long form cut short", {0xFF, 0x0F, 0x10, 0x27, 0x00}, false, 0, 0, 0},
        {"nothing", {}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TagHeader header;
        ASSERT_EQ(ReadTagHeader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), header), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(header.code, c.code);
        EXPECT_EQ(header.length, c.length);
        EXPECT_EQ(header.headerSize, c.headerSize);
        // The form is told by the header's size and not by the length, since lengths 0 and 62 also
        // occur in the long form.
        EXPECT_EQ(header.longForm, c.headerSize == 6);
    }
}

TEST(PutTagHeader, ShortBelow63BytesLongFromThenOrWhenAsked)
{
    const struct {
        const char* name;
        uint16_t code;
        uint32_t length;
        bool longForm;
        Bytes bytes;
    } cases[] = {
        {"code 47, length 2", 47, 2, false, {0xC2, 0x0B}},
        {"length 62 short", 2, 62, false, {0xBE, 0x00}},
        {"length 63 long", 2, 63, false, {0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}},
        {"length 62 long when asked", 2, 62, true, {0xBF, 0x00, 0x3E, 0x00, 0x00, 0x00}},
        {"code 63, length 10000", 63, 10000, false, {0xFF, 0x0F, 0x10, 0x27, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = {0xEE};
        PutTagHeader(out, c.code, c.length, c.longForm);
        Bytes expected = {0xEE};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected);
        EXPECT_EQ(TagHeaderSize(c.length, c.longForm), c.bytes.size());
        StreamPtr stream(CreateMemoryWriter());
        PutTagHeader(stream.get(), c.code, c.length, c.longForm);
        auto* memory = static_cast<MemoryWriter*>(stream.get());
        EXPECT_EQ(Bytes(memory->Data(), memory->Data() + memory->Size()), c.bytes);
    }
}

// ---- OutputBuffer ----

TEST(OutputBuffer, TakesUpToItsCapacity)
{
    OutputBuffer buffer;
    EXPECT_EQ(buffer.Append(reinterpret_cast<const uint8_t*>("x"), 1), 0u);  // never allocated
    ASSERT_TRUE(buffer.Allocate(10));
    EXPECT_EQ(buffer.Capacity(), 10u);
    EXPECT_EQ(buffer.Position(), 0u);
    // The zeros matter beyond this test: when a stream inflates to less than the buffer, they are
    // what remains at its end.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(buffer.Data()[i], 0);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(buffer.Append(bytes, 7), 7u);
    // Append stores what fits and returns how much that was. A result below the count asked for is
    // the only sign that the buffer is full.
    EXPECT_EQ(buffer.Append(bytes, 7), 3u);  // only the room left
    EXPECT_EQ(buffer.Position(), 10u);
    EXPECT_EQ(buffer.Append(bytes, 7), 0u);
    EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 1, 2, 3}));
    // Allocating again starts afresh.
    ASSERT_TRUE(buffer.Allocate(0));
    // An allocation of 0 bytes succeeds, and the buffer then has room for nothing.
    EXPECT_EQ(buffer.Append(bytes, 1), 0u);
}

// ---- InflateStream ----

struct InflateResult {
    std::vector<std::string> messages;
    Bytes data;  // the whole buffer
    // How much was really inflated; data beyond it is still the zeros from the allocation.
    uint32_t position;
};

// Runs one stream through InflateStream into a buffer of the given capacity. Any message is
// recorded and must be of the plain kind, so callers compare only the texts.
InflateResult Inflate(const Bytes& stream, uint32_t capacity)
{
    RecordingMessages recorder;
    ScopedMessages scope(recorder);
    ByteStream* input = OpenMemoryReader(stream.data(), static_cast<int32_t>(stream.size()));
    OutputBuffer out;
    EXPECT_TRUE(out.Allocate(capacity));
    InflateStream(input, out);
    DestroyStream(input);
    for (const Message& m : recorder.All()) EXPECT_EQ(m.kind, MessageKind::Plain);
    // Copies the full capacity and not just the bytes up to Position, so that callers can also
    // check the part that was never written.
    return {recorder.Texts(), Bytes(out.Data(), out.Data() + capacity), out.Position()};
}

TEST(InflateStream, FillsTheBufferItIsGiven)
{
    const struct {
        const char* name;
        Bytes raw;
        // Equal to the raw size in each case, so filling the buffer to the last byte must not
        // count as an overflow. 8192 is twice 4096, where the output also ends exactly with a
        // chunk.
        uint32_t capacity;
    } cases[] = {
        {"output exactly the capacity", Text(10000), 10000},
        {"output of two whole chunks", Noise(8192), 8192},
        {"output under one chunk", Text(100), 100},
        {"one byte", {0x42}, 1},
        {"noise over many chunks", Noise(50000), 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InflateResult result = Inflate(Compress(c.raw), c.capacity);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_EQ(result.position, c.capacity);
        EXPECT_EQ(result.data, c.raw);
    }
}

TEST(InflateStream, LessOutputLeavesZerosAtTheEnd)
{
    const Bytes raw = Text(5000);
    const InflateResult result = Inflate(Compress(raw), 6000);
    // Too little output is not an error and gives no message; only the position of 5000 shows it.
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.position, 5000u);
    EXPECT_EQ(Bytes(result.data.begin(), result.data.begin() + 5000), raw);
    EXPECT_EQ(Bytes(result.data.begin() + 5000, result.data.end()), Bytes(1000, 0));
}

TEST(InflateStream, BufferOneByteTooSmall)
{
    // With 4097 bytes the room is 4096: the first chunk fills it exactly and the overflow is a
    // single byte in the next one. With 100 the overflow falls inside the only chunk.
    for (size_t size : {size_t{100}, size_t{4097}, size_t{10000}}) {
        SCOPED_TRACE(size);
        const Bytes raw = Noise(size);
        const auto capacity = static_cast<uint32_t>(size - 1);
        const InflateResult result = Inflate(Compress(raw), capacity);
        EXPECT_EQ(result.messages, std::vector<std::string>{kBufferFull});
        // The part of the last chunk that fits is kept, so the buffer is full and lacks only the
        // final byte.
        EXPECT_EQ(result.position, capacity);
        EXPECT_EQ(result.data, Bytes(raw.begin(), raw.end() - 1));
    }
}

TEST(InflateStream, BrokenStreamsReportOnceAndKeepWhatWasInflated)
{
    const Bytes raw = Noise(20000);
    const Bytes whole = Compress(raw);
    // Three quarters of a stream that hardly shrank, so well over two chunks of 4096 bytes can be
    // inflated before the input ends.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 3 / 4));
    const InflateResult truncated = Inflate(cut, 20000);
    EXPECT_EQ(truncated.messages, std::vector<std::string>{kInflateFailed});
    // The whole chunks inflated before the data ran out stay in the buffer.
    EXPECT_GE(truncated.position, 8192u);
    // A chunk is handed over only when it is full; what was inflated into an unfinished one when
    // the input ran out is dropped.
    EXPECT_EQ(truncated.position % 4096, 0u);
    EXPECT_EQ(Bytes(truncated.data.begin(), truncated.data.begin() + truncated.position),
              Bytes(raw.begin(), raw.begin() + truncated.position));

    // A stream that asks for a preset dictionary.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    const Bytes dictionary = Text(64);
    // zlib takes the dictionary only after deflateInit and before data is compressed. It marks the
    // stream as needing one, and inflating then stops until the same dictionary is supplied.
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())), Z_OK);
    Bytes withDictionary(256);
    const Bytes text = Text(40);
    z.next_in = const_cast<uint8_t*>(text.data());
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = withDictionary.data();
    z.avail_out = static_cast<uInt>(withDictionary.size());
    // 40 bytes of text fit easily in 256, so one call with Z_FINISH ends the stream.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out must be read before deflateEnd gives up the state.
    withDictionary.resize(z.total_out);
    deflateEnd(&z);

    Bytes badChecksum = Compress(Text(300));
    // A zlib stream ends with its checksum, so the data itself still inflates and only the final
    // check fails.
    badChecksum.back() ^= 0xFF;

    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"empty input", {}},
        {"not a zlib stream", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"needs a dictionary", withDictionary},
        {"wrong checksum", badChecksum},
        {"header only", {0x78, 0x9C}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the messages are compared: each broken stream must report exactly once, whatever it
        // left in the buffer.
        EXPECT_EQ(Inflate(c.stream, 1000).messages, std::vector<std::string>{kInflateFailed});
    }
}

// ---- DeflateStream ----

TEST(DeflateStream, OutputIsAZlibStreamOfTheInput)
{
    const struct {
        const char* name;
        // The sizes lie just below, on and beyond multiples of the 4096-byte chunk. An input that
        // ends exactly with a chunk must still get its stream finished, and so must an empty one.
        Bytes raw;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x7F}},
        {"4095 bytes", Noise(4095)},
        {"exactly one chunk", Noise(4096)},
        {"exactly two chunks", Text(8192)},
        {"noise of many chunks", Noise(30001)},
        {"text of many chunks", Text(100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessages recorder;
        ScopedMessages scope(recorder);
        ByteStream* input = OpenMemoryReader(c.raw.data(), static_cast<int32_t>(c.raw.size()));
        auto* output = static_cast<MemoryWriter*>(CreateMemoryWriter());
        DeflateStream(input, output);
        EXPECT_TRUE(recorder.All().empty());
        ASSERT_GE(output->Size(), 2);
        EXPECT_EQ(output->Data()[0], 0x78);  // deflate, 32 KiB window
        // One byte of spare room, so output that is too long shows as a wrong size. It also keeps
        // the buffer from being empty for the empty input.
        Bytes back(c.raw.size() + 1);
        uLongf backSize = static_cast<uLongf>(back.size());
        // uncompress gives Z_OK only for a complete stream with a matching checksum, so this
        // proves more than the bytes being equal.
        EXPECT_EQ(uncompress(back.data(), &backSize, output->Data(), static_cast<uLong>(output->Size())), Z_OK);
        back.resize(backSize);
        EXPECT_EQ(back, c.raw);
        DestroyStream(input);
        DestroyStream(output);
    }
}

// Joins the two wrappers without zlib's own functions between them. 12345 is 3 * 4096 + 57, so the
// last input chunk is a partial one.
TEST(DeflateStream, RoundTripThroughInflateStream)
{
    const Bytes raw = Text(12345);
    ByteStream* input = OpenMemoryReader(raw.data(), static_cast<int32_t>(raw.size()));
    auto* packed = static_cast<MemoryWriter*>(CreateMemoryWriter());
    DeflateStream(input, packed);
    const Bytes stream(packed->Data(), packed->Data() + packed->Size());
    const InflateResult result = Inflate(stream, static_cast<uint32_t>(raw.size()));
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.data, raw);
    DestroyStream(input);
    DestroyStream(packed);
}

}  // namespace
