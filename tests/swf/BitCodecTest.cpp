// SWF bit fields and the RECT record. Expected bytes are the fields packed by hand, most
// significant bit first.
#include "swf/format/BitCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Works only on streams from CreateMemoryWriter, because the cast is not checked. The bytes are
// copied, so the result stays valid after DestroyStream.
Bytes Written(ByteStream* s)
{
    auto* w = static_cast<MemoryWriter*>(s);
    return Bytes(w->Data(), w->Data() + w->Size());
}

// Even 0 takes one bit; the width then grows at each power of two, 255 needing 8 and 256 needing
// 9.
TEST(BitCodec, BitsForUnsigned)
{
    const struct {
        uint32_t v;
        int bits;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {0x7FFFFFFF, 31}, {0xFFFFFFFF, 32}};
    for (const auto& c : cases) EXPECT_EQ(BitsForUnsigned(c.v), c.bits) << c.v;
}

// One bit more than the magnitude for the sign: 11000 lies between 8192 and 16384, so 14 bits and
// the sign make 15. The range is lopsided, so -128 fits 8 bits where 128 needs 9.
TEST(BitCodec, BitsForSigned)
{
    const struct {
        int32_t v;
        int bits;
    } cases[] = {{0, 1},    {1, 2},    {-1, 2},    {-2, 2},     {2, 3},          {-3, 3},
                 {127, 8},  {-128, 8}, {128, 9},   {-129, 9},   {11000, 15},     {8000, 14},
                 {-20, 6},  {20, 6},   {INT_MAX, 32}, {INT_MIN, 32}};
    for (const auto& c : cases) EXPECT_EQ(BitsForSigned(c.v), c.bits) << c.v;
}

TEST(BitWriter, PacksBitsMostSignificantFirst)
{
    ByteStream* s = CreateMemoryWriter();
    BitWriter w(s);
    w.PutBit(1);
    w.PutBits(-2, 4);   // 1110
    w.PutBits(5, 0);    // nothing
    w.PutBits(5, -3);   // nothing
    w.PutBits(0x5, 3);  // 101
    // 1 1110 101 = F5; then 7 bits 0000011 and a flush pads one 0.
    w.PutBits(3, 7);
    w.Flush();
    w.Flush();  // on a byte boundary: nothing
    EXPECT_EQ(Written(s), (Bytes{0xF5, 0x06}));
    DestroyStream(s);
}

struct RectCase {
    const char* name;
    SwfRect rect;
    Bytes bytes;
};

// n = 15: 01111, 0 (15 bits), 11000 = 010101011111000, 0, 8000 = 001111101000000, 7 pad bits.
const RectCase kRects[] = {
    {"frame of 550 x 400 pixels", {0, 11000, 0, 8000}, {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
    // n = 1 and four one-bit zeros: 00001 0000, padded.
    {"all zero", {0, 0, 0, 0}, {0x08, 0x00}},
    // n = 6: 00110 111111 000001 101100 010100, 3 pad bits.
    {"negative values", {-1, 1, -20, 20}, {0x37, 0xE0, 0xD8, 0xA0}},
};

TEST(BitWriter, WriteRect)
{
    for (const RectCase& c : kRects) {
        SCOPED_TRACE(c.name);
        ByteStream* s = CreateMemoryWriter();
        // All four values share one width, that of the widest: -20 and 20 need 6 bits, so -1 and 1
        // get 6 too.
        WriteRectTo(s, c.rect.xmin, c.rect.xmax, c.rect.ymin, c.rect.ymax);
        EXPECT_EQ(Written(s), c.bytes);
        DestroyStream(s);
    }
}

TEST(BitReader, ReadRect)
{
    for (const RectCase& c : kRects) {
        SCOPED_TRACE(c.name);
        SwfRect rect;
        // The result is the bytes used, padding included: 5 + 4 * 15 = 65 bits make 9 bytes for
        // the frame.
        EXPECT_EQ(ReadRect(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), rect),
                  static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(rect.xmin, c.rect.xmin);
        EXPECT_EQ(rect.xmax, c.rect.xmax);
        EXPECT_EQ(rect.ymin, c.rect.ymin);
        EXPECT_EQ(rect.ymax, c.rect.ymax);
    }
    // A first byte of 0: n = 0, four zeros, one byte.
    const uint8_t zero[] = {0x00, 0xFF};
    SwfRect rect{1, 2, 3, 4};
    EXPECT_EQ(ReadRect(zero, 2, rect), 1);
    EXPECT_EQ(rect.xmin, 0);
    EXPECT_EQ(rect.ymax, 0);
}

TEST(BitReader, RectRunningPastItsBytesIsRefused)
{
    const Bytes& frame = kRects[0].bytes;  // needs 9 bytes
    // Eight bytes are 64 bits, one short of the 65 the record needs, so even a single missing bit
    // is refused.
    for (uint32_t available : {0u, 1u, 8u}) {
        SwfRect rect{1, 2, 3, 4};
        EXPECT_EQ(ReadRect(frame.data(), available, rect), -1) << available;
        // A refused record leaves zeros, not the 2 set above or a half-read value.
        EXPECT_EQ(rect.xmax, 0);
    }
}

TEST(BitReader, SignedAndUnsignedFields)
{
    const struct {
        const char* name;
        Bytes bytes;
        int n;
        int32_t value;
    } signedCases[] = {
        {"1110", {0xE0}, 4, -2},
        {"0110", {0x60}, 4, 6},
        {"1000", {0x80}, 4, -8},
        {"1", {0x80}, 1, -1},
        {"n = 0", {0xFF}, 0, 0},
        {"32 ones", {0xFF, 0xFF, 0xFF, 0xFF}, 32, -1},
        {"15 bits across bytes", {0x80, 0x02}, 15, -16383},  // 100000000000001
    };
    for (const auto& c : signedCases) {
        SCOPED_TRACE(c.name);
        BitReader r(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // The top bit of the field carries the sign: 1110 is 14 - 16 = -2, and the 15-bit case is
        // 16385 - 32768 = -16383.
        EXPECT_EQ(r.GetSigned(c.n), c.value);
        EXPECT_EQ(r.BitPosition(), c.n);
    }

    const uint8_t bytes[] = {0x80, 0x00, 0x00, 0x01, 0xA5};
    BitReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.GetUnsigned(0), 0u);
    EXPECT_EQ(r.BitPosition(), 0);
    EXPECT_EQ(r.GetUnsigned(32), 0x80000001u);
    EXPECT_EQ(r.PeekBit(0), 1u);  // 0xA5 = 10100101
    EXPECT_EQ(r.PeekBit(1), 0u);
    EXPECT_EQ(r.PeekBit(7), 1u);
    EXPECT_EQ(r.BitPosition(), 32);  // peeking does not advance
    EXPECT_EQ(r.GetUnsigned(3), 5u);
    EXPECT_EQ(r.BytePosition(), 4);
    // Moves from bit 35 to 40; a second call stays there. Bit 40 is the very end of the five
    // bytes, and reaching it is not yet an overrun.
    r.AlignToByte();
    EXPECT_EQ(r.BitPosition(), 40);
    r.AlignToByte();
    EXPECT_EQ(r.BitPosition(), 40);
    EXPECT_FALSE(r.Overrun());
    // Past the last byte: zeros, and the reader says so.
    EXPECT_EQ(r.GetUnsigned(4), 0u);
    EXPECT_TRUE(r.Overrun());
}

TEST(BitReader, StartsAtAGivenBit)
{
    const uint8_t bytes[] = {0x07, 0x80};  // 00000111 1...
    // Skips five bits, then joins the last three ones of 0x07 with the first of 0x80. The position
    // counts from the start of the buffer, so bit 9 is in byte 1.
    BitReader r(bytes, 2, 5);
    EXPECT_EQ(r.GetUnsigned(4), 0xFu);
    EXPECT_EQ(r.BytePosition(), 1);
}

}  // namespace
