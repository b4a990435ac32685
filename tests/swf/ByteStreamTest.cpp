// The three kinds of byte stream and the integer functions over them.
#include "swf/format/ByteStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

// Each call hands back a new writer that the caller must end with DestroyStream. The cast is
// unchecked, so it holds only as long as CreateMemoryWriter really makes a MemoryWriter. It is
// needed to reach Data and Capacity.
MemoryWriter* NewWriter()
{
    return static_cast<MemoryWriter*>(CreateMemoryWriter());
}

// Takes everything up to Size, whatever the current position, and copies it, so the result stays
// valid after the writer is destroyed.
Bytes Written(MemoryWriter* w)
{
    return Bytes(w->Data(), w->Data() + w->Size());
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    // 31 is odd, so any 256 bytes in a row hold each value once: 7, 38, 69 and so on. Index 8
    // gives 8 * 31 + 7 = 255, a data byte that must not be taken for the -1 of a failed read.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

// ---- memory writer ----

TEST(MemoryWriter, StartsEmpty)
{
    MemoryWriter* w = NewWriter();
    EXPECT_EQ(w->Size(), 0);
    EXPECT_EQ(w->Tell(), 0);
    EXPECT_EQ(w->Capacity(), 1024);
    EXPECT_EQ(w->GetByte(), -1);
    // A writer gives 0 here even though GetByte has just failed, so only the -1 from GetByte tells
    // that there is nothing more to read. The memory reader differs and gives -1 at its end.
    EXPECT_EQ(w->AtEnd(), 0);
    DestroyStream(w);
}

TEST(MemoryWriter, GrowsInSteps)
{
    // After n PutByte calls the capacity is (n / 1024 + 1) * 1024.
    const struct {
        int puts;
        int capacity;
    } cases[] = {{1, 1024}, {1023, 1024}, {1024, 2048}, {2047, 2048}, {2048, 3072}, {5000, 5120}};
    // Growth comes as soon as the buffer is full, not at the put after that: 1023 puts leave 1024,
    // the 1024th already makes it 2048. So there is room for one more byte after each put.
    for (const auto& c : cases) {
        MemoryWriter* w = NewWriter();
        for (int i = 0; i < c.puts; ++i) w->PutByte(i);
        EXPECT_EQ(w->Capacity(), c.capacity) << c.puts;
        EXPECT_EQ(w->Size(), c.puts);
        EXPECT_EQ(w->Tell(), c.puts);
        DestroyStream(w);
    }
}

TEST(MemoryWriter, ReservedRoomKeepsTheStepsAndTheZeros)
{
    MemoryWriter* w = NewWriter();
    ASSERT_TRUE(w->Reserve(100000));
    EXPECT_EQ(w->Capacity(), 1024);
    for (int i = 0; i < 5000; ++i) w->PutByte(i);
    EXPECT_EQ(w->Capacity(), 5120);
    w->Seek(90000);  // the bytes skipped read as zero
    EXPECT_EQ(w->Capacity(), 90112);
    EXPECT_FALSE(w->Reserve(200000));  // only before anything is written
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(w->Data()[i], i & 0xFF) << i;
    for (int i = 5000; i < 90000; ++i) ASSERT_EQ(w->Data()[i], 0) << i;
    w->Seek(120000);  // past the room set aside: grows as before
    EXPECT_EQ(w->Capacity(), 120832);
    EXPECT_EQ(w->Data()[119999], 0);
    DestroyStream(w);
}

TEST(MemoryWriter, ReadsBackWhatWasPut)
{
    MemoryWriter* w = NewWriter();
    for (int i = 0; i < 1024; ++i) w->PutByte(i * 3 + 0x100);  // only the low 8 bits go in
    w->Seek(0);
    // At i = 85 the stored byte is 0xFF and must come back as 255, not -1. The 1024 puts also
    // filled the first step, so the bytes must have survived the growth to 2048.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(w->GetByte(), (i * 3) & 0xFF) << i;
    EXPECT_EQ(w->GetByte(), -1);
    EXPECT_EQ(w->AtEnd(), 0);
    DestroyStream(w);
}

TEST(MemoryWriter, SeekMovesTheHighWaterMark)
{
    const struct {
        int32_t seek;
        int capacity;
    } cases[] = {{5000, 5120}, {1023, 1024}, {1024, 2048}, {0, 1024}};
    // Seeking alone raises the size and the capacity, with no byte written. The capacity follows
    // the same rule as for puts: position 1023 still fits in 1024, position 1024 needs 2048.
    for (const auto& c : cases) {
        MemoryWriter* w = NewWriter();
        w->Seek(c.seek);
        EXPECT_EQ(w->Capacity(), c.capacity) << c.seek;
        EXPECT_EQ(w->Size(), c.seek);
        EXPECT_EQ(w->Tell(), c.seek);
        DestroyStream(w);
    }

    // The size never shrinks; Skip is a relative Seek and gives 0.
    MemoryWriter* w = NewWriter();
    for (int i = 0; i < 10; ++i) w->PutByte(i);
    // From here the position goes 3, 8, 0, 20. Only the last step passes the old size of 10, so
    // only that one changes the size.
    w->Seek(3);
    EXPECT_EQ(w->Size(), 10);
    EXPECT_EQ(w->Skip(5), 0);
    EXPECT_EQ(w->Tell(), 8);
    EXPECT_EQ(w->Skip(-8), 0);
    EXPECT_EQ(w->Tell(), 0);
    EXPECT_EQ(w->Skip(20), 0);
    EXPECT_EQ(w->Size(), 20);
    // A position before the start is not taken.
    w->Seek(-5);
    // The refused seek leaves the position where the last Skip put it, so the next PutByte stores
    // at index 20 and makes the size 21.
    EXPECT_EQ(w->Tell(), 20);
    w->PutByte(0xAB);  // patch a byte in the middle, as counts are patched after a seek
    w->Seek(4);
    w->PutByte(0xCD);
    // The put at index 4 overwrote a byte and added none; the size grows only when a put or seek
    // passes it.
    EXPECT_EQ(w->Size(), 21);
    EXPECT_EQ(w->Data()[4], 0xCD);
    EXPECT_EQ(w->Data()[20], 0xAB);
    DestroyStream(w);
}

// ---- memory reader ----

TEST(MemoryReader, ReadsItsBytesThenMinusOne)
{
    const uint8_t bytes[] = {0x10, 0x20, 0x30};
    ByteStream* r = OpenMemoryReader(bytes, 3);
    EXPECT_EQ(r->Size(), 3);
    EXPECT_EQ(r->AtEnd(), 0);
    EXPECT_EQ(r->GetByte(), 0x10);
    EXPECT_EQ(r->GetByte(), 0x20);
    EXPECT_EQ(r->GetByte(), 0x30);
    EXPECT_EQ(r->GetByte(), -1);
    // For the reader, reaching the size is enough to be at the end; the failed GetByte before this
    // line is not what sets it, as the Skip(3) below shows.
    EXPECT_EQ(r->AtEnd(), -1);
    EXPECT_EQ(r->Tell(), 3);
    // Skip returns whether the new position has reached the size: 0 for 3 - 1 = 2, which still has
    // a byte to read, and -1 for a move to 3.
    EXPECT_EQ(r->Skip(-1), 0);
    EXPECT_EQ(r->GetByte(), 0x30);
    r->Seek(0);
    EXPECT_EQ(r->Skip(3), -1);  // to exactly the size
    // From 3 to 1, then to 2, so the next byte is the third one.
    EXPECT_EQ(r->Skip(-2), 0);
    EXPECT_EQ(r->Skip(1), 0);
    EXPECT_EQ(r->GetByte(), 0x30);
    DestroyStream(r);
}

TEST(MemoryReader, NeverReadsOutsideItsBlock)
{
    // The block sits between guard bytes that must never come out.
    const uint8_t memory[] = {0xEE, 0xEE, 0x01, 0x02, 0x03, 0xEE, 0xEE};
    // Position -1 would be memory[1] and position 3 would be memory[5], both 0xEE, so a missing
    // check at either end shows up as 0xEE instead of -1.
    ByteStream* r = OpenMemoryReader(memory + 2, 3);
    const int32_t positions[] = {-1, -2, -100, INT_MIN, 3, 4, 1000, INT_MAX};
    for (int32_t p : positions) {
        SCOPED_TRACE(p);
        // The reader accepts a position outside its block, unlike the writer, which ignores a
        // negative one. Every read from there must then fail without touching memory.
        r->Seek(p);
        EXPECT_EQ(r->AtEnd(), -1);
        EXPECT_EQ(r->GetByte(), -1);
        uint8_t buf[8] = {};
        EXPECT_EQ(ReadBytes(r, buf, 8), 0);
        EXPECT_EQ(GetU16BE(r), -1);
    }
    // Skips that would pass the ends of the 32-bit range stop there.
    r->Seek(INT_MAX - 1);
    // INT_MAX - 1 + INT_MAX does not fit in 32 bits. A sum that wrapped round would be negative
    // and Skip would give 0 instead of -1.
    EXPECT_EQ(r->Skip(INT_MAX), -1);
    EXPECT_EQ(r->GetByte(), -1);
    r->Seek(INT_MIN + 1);
    // Skip gives 0 here because it reports only the upper end, while AtEnd above gives -1 for
    // negative positions too. Code that must know whether a read can succeed cannot rely on Skip
    // alone.
    EXPECT_EQ(r->Skip(INT_MIN), 0);
    EXPECT_EQ(r->GetByte(), -1);
    // And a position inside the block reads again.
    r->Seek(-1);
    // The position -1 was kept, so -1 + 2 = 1 lands on the second byte.
    EXPECT_EQ(r->Skip(2), 0);
    EXPECT_EQ(r->GetByte(), 0x02);
    r->PutByte(0x55);  // the reader has no PutByte: nothing changes
    EXPECT_EQ(memory[4], 0x03);
    DestroyStream(r);
}

// ---- file stream ----

TEST(FileStream, ReadsWritesAndLeavesTheFileOpen)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("stream.bin");
    // Reading and writing share one position in this mode, and the b keeps line ends from being
    // translated.
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ByteStream* s = OpenFileStream(file);
    PutU32LE(s, 0x04030201);
    EXPECT_EQ(s->Tell(), 4);
    EXPECT_EQ(s->Size(), 4);
    EXPECT_EQ(s->Tell(), 4);  // Size keeps the position
    // C requires a reposition between writing to a FILE and reading from it, so this seek is
    // needed as well as useful.
    s->Seek(1);
    EXPECT_EQ(s->GetByte(), 0x02);
    EXPECT_EQ(s->Skip(1), 0);
    EXPECT_EQ(s->GetByte(), 0x04);
    // The last byte has been read, yet the end is not reported: a file stream learns of it only
    // from a read that fails, as feof does. The memory reader reports it at once.
    EXPECT_EQ(s->AtEnd(), 0);
    EXPECT_EQ(s->GetByte(), -1);
    EXPECT_NE(s->AtEnd(), 0);
    // The last read met the end of the file, which is the case where C lets a write follow a read
    // with no seek between them, as happens next.
    DestroyStream(s);
    // The stream did not close the file.
    EXPECT_EQ(std::fputc(0x05, file), 0x05);
    // Closing flushes the fifth byte, so the file can be read back by its path only after this.
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFileBytes(path), (Bytes{1, 2, 3, 4, 5}));
}

// ---- the integer functions ----

TEST(StreamFunctions, PutIntegers)
{
    const struct {
        const char* name;
        // All five functions take a 32-bit value and keep its low bits. PutU16LE of 0x12345 drops
        // the 1 and writes 0x2345 as 45 23.
        void (*put)(ByteStream*, uint32_t);
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {"PutU8", PutU8, 0x1FF, {0xFF}},
        {"PutU16LE", PutU16LE, 0x1234, {0x34, 0x12}},
        {"PutU16LE of more than 16 bits", PutU16LE, 0x12345, {0x45, 0x23}},
        {"PutU32LE", PutU32LE, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {"PutU16BE", PutU16BE, 0x1234, {0x12, 0x34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWriter* w = NewWriter();
        c.put(w, c.value);
        EXPECT_EQ(Written(w), c.bytes);
        DestroyStream(w);
    }
}

TEST(StreamFunctions, GetU16BE)
{
    const uint8_t soi[] = {0xFF, 0xD8};
    ByteStream* r = OpenMemoryReader(soi, 2);
    // 0xFFD8 must come back as 65496. A result narrowed to a signed 16-bit type would be negative
    // and fail here.
    EXPECT_EQ(GetU16BE(r), 0xFFD8);
    EXPECT_EQ(GetU16BE(r), -1);
    DestroyStream(r);

    // An odd byte at the end: -1, and the byte is consumed.
    const uint8_t three[] = {0x12, 0x34, 0x56};
    r = OpenMemoryReader(three, 3);
    EXPECT_EQ(GetU16BE(r), 0x1234);
    EXPECT_EQ(GetU16BE(r), -1);
    EXPECT_EQ(r->Tell(), 3);
    DestroyStream(r);
}

// ---- block transfers have the effect of the byte-at-a-time loop ----

struct StreamState {
    int32_t result;
    Bytes bytes;
    int32_t tell;
    int32_t atEnd;
    // Compares all four fields, so one EXPECT_EQ covers the count, the bytes, the position and the
    // end state.
    bool operator==(const StreamState&) const = default;
};

// The reference that ReadByBlock is measured against. It stops at the first -1 and does not call
// GetByte again. With n of 0 or less it makes no read at all, so a file's end flag stays
// untouched.
StreamState ReadByLoop(ByteStream* s, int32_t n)
{
    StreamState st{0, {}, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = s->GetByte();
        if (c == -1) break;
        st.bytes.push_back(static_cast<uint8_t>(c));
    }
    st.result = static_cast<int32_t>(st.bytes.size());
    st.tell = s->Tell();
    // Streams use different non-zero values for the end, so only zero or not zero is compared.
    st.atEnd = s->AtEnd() != 0;
    return st;
}

StreamState ReadByBlock(ByteStream* s, int32_t n)
{
    // One byte more than asked for, filled with a guard value. With n = -1 the buffer still has
    // that one byte, so the check below has something to look at.
    Bytes buf(static_cast<size_t>(n > 0 ? n : 0) + 1, 0xEE);
    StreamState st{ReadBytes(s, buf.data(), n), {}, 0, 0};
    EXPECT_EQ(buf[st.result > 0 ? st.result : 0], 0xEE);  // nothing stored beyond the count
    st.bytes.assign(buf.begin(), buf.begin() + (st.result > 0 ? st.result : 0));
    st.tell = s->Tell();
    st.atEnd = s->AtEnd() != 0;
    return st;
}

// Both sides get a new stream for each pair of start and count, because a read changes the
// position and, for files, the end flag.
TEST(BlockTransfer, ReadBytesIsTheGetByteLoop)
{
    const Bytes data = Pattern(5000);
    testsupport::TempDir dir;
    const std::string path = dir.File("data.bin");
    testsupport::WriteFileBytes(path, data);

    const int32_t starts[] = {0, 1, 4095, 4999, 5000, 6000, -3};
    const int32_t counts[] = {0, 1, 7, 4096, 5000, 10000, -1};
    for (int32_t start : starts) {
        for (int32_t n : counts) {
            SCOPED_TRACE(::testing::Message() << "start " << start << ", n " << n);
            // Memory reader.
            ByteStream* a = OpenMemoryReader(data.data(), static_cast<int32_t>(data.size()));
            ByteStream* b = OpenMemoryReader(data.data(), static_cast<int32_t>(data.size()));
            a->Seek(start);
            b->Seek(start);
            EXPECT_EQ(ReadByBlock(a, n), ReadByLoop(b, n));
            DestroyStream(a);
            DestroyStream(b);
            // Memory writer holding the same bytes.
            MemoryWriter* wa = NewWriter();
            MemoryWriter* wb = NewWriter();
            for (uint8_t v : data) {
                wa->PutByte(v);
                wb->PutByte(v);
            }
            // The puts left the position at 5000. A start of -3 is refused and leaves it there, so
            // nothing is read; a start of 6000 raises the size first.
            wa->Seek(start);
            wb->Seek(start);
            EXPECT_EQ(ReadByBlock(wa, n), ReadByLoop(wb, n));
            DestroyStream(wa);
            DestroyStream(wb);
            // File stream (positions past the end are fine for fseek; before the start are not).
            if (start < 0) continue;
            std::FILE* fa = std::fopen(path.c_str(), "rb");
            // A second FILE on the same path, so that the two streams do not share a position.
            std::FILE* fb = std::fopen(path.c_str(), "rb");
            ByteStream* sa = OpenFileStream(fa);
            ByteStream* sb = OpenFileStream(fb);
            sa->Seek(start);
            sb->Seek(start);
            EXPECT_EQ(ReadByBlock(sa, n), ReadByLoop(sb, n));
            DestroyStream(sa);
            DestroyStream(sb);
            std::fclose(fa);
            std::fclose(fb);
        }
    }
}

TEST(BlockTransfer, WriteBytesIsThePutByteLoop)
{
    const Bytes data = Pattern(3000);
    // Writers prepared to different positions and sizes, then n bytes written.
    const int32_t starts[] = {0, 1, 1000, 1023, 1024, 2047, 5000};
    // The counts fall on both sides of a growth step: from 1000, 23 bytes end at 1023 and keep
    // 1024, while 24 bytes end at 1024 and need 2048. A count of 0 must change nothing.
    const int32_t counts[] = {0, 1, 23, 24, 1024, 3000};
    for (int32_t start : starts) {
        for (int32_t n : counts) {
            SCOPED_TRACE(::testing::Message() << "start " << start << ", n " << n);
            MemoryWriter* a = NewWriter();
            MemoryWriter* b = NewWriter();
            // Gives both writers a size of 100 first, so the low starts overwrite old bytes and
            // the high ones leave a gap that nothing has written. The comparison below leaves that
            // gap out.
            for (int i = 0; i < 100; ++i) {
                a->PutByte(0x5A);
                b->PutByte(0x5A);
            }
            a->Seek(start);
            b->Seek(start);
            WriteBytes(a, data.data(), n);
            for (int32_t i = 0; i < n; ++i) b->PutByte(data[i]);
            EXPECT_EQ(a->Tell(), b->Tell());
            EXPECT_EQ(a->Size(), b->Size());
            EXPECT_EQ(a->Capacity(), b->Capacity());
            // Compare what was defined: the bytes put, and the first 100.
            EXPECT_EQ(Bytes(a->Data(), a->Data() + std::min(100, a->Size())),
                      Bytes(b->Data(), b->Data() + std::min(100, b->Size())));
            EXPECT_EQ(Bytes(a->Data() + start, a->Data() + start + n), Bytes(data.begin(), data.begin() + n));
            EXPECT_EQ(Bytes(b->Data() + start, b->Data() + start + n), Bytes(data.begin(), data.begin() + n));
            DestroyStream(a);
            DestroyStream(b);
        }
    }

    // File stream: the same file contents either way.
    testsupport::TempDir dir;
    Bytes files[2];
    // Way 0 writes the data as one block and way 1 byte by byte. The two bytes put first make the
    // block start away from offset 0, hence 2 + 3000 = 3002.
    for (int way = 0; way < 2; ++way) {
        const std::string path = dir.File("out" + std::to_string(way));
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ByteStream* s = OpenFileStream(f);
        PutU16LE(s, 0xBEEF);
        if (way == 0) WriteBytes(s, data.data(), static_cast<int32_t>(data.size()));
        else for (uint8_t v : data) s->PutByte(v);
        EXPECT_EQ(s->Tell(), 3002);
        DestroyStream(s);
        std::fclose(f);
        files[way] = testsupport::ReadFileBytes(path);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0].size(), 3002u);
}

TEST(StreamFunctions, CopyStreamCopiesFromTheStart)
{
    const Bytes data = Pattern(2500);
    ByteStream* r = OpenMemoryReader(data.data(), static_cast<int32_t>(data.size()));
    // The copy must contain all 2500 bytes, not the 1500 left after this position, so CopyStream
    // has to go back to the start by itself.
    r->Seek(1000);
    MemoryWriter* w = NewWriter();
    CopyStream(r, w);
    EXPECT_EQ(Written(w), data);
    DestroyStream(r);
    DestroyStream(w);
    // Destroying a null stream must be accepted and do nothing harmful.
    DestroyStream(nullptr);
}

}  // namespace

TEST(VectorWriter, LittleEndianIntegersLowByteFirst)
{
    std::vector<uint8_t> out;
    PutU16LE(out, 0xBEEF);
    PutU32LE(out, 0x01020304);
    PutLe(out, 0xABCDEF, 3);
    const uint8_t tail[] = {9, 8};
    PutBytes(out, tail, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01, 0xEF, 0xCD, 0xAB, 9, 8}));
    PatchLe(out.data() + 2, 0xA0B0C0D0, 4);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE, 0xD0, 0xC0, 0xB0, 0xA0, 0xEF, 0xCD, 0xAB, 9, 8}));
    EXPECT_EQ(GetLe(out.data() + 2, 4), 0xA0B0C0D0u);
    EXPECT_EQ(GetLe(out.data(), 2), 0xBEEFu);
}
