// SWF bit fields, most significant bit first, and the RECT record on both sides.
#pragma once

#include <cstdint>

#include "swf/format/ByteStream.h"

// The widest signed field a 5-bit field count can announce (RECT, MATRIX) is 31 bits: the
// largest coordinate it holds either way.
inline constexpr int64_t kMaxCoordinate = (int64_t{1} << 30) - 1;

// A SWF RECT in twips, in the record's own field order.
struct SwfRect {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;
};

class BitWriter {
public:
    explicit BitWriter(ByteStream* stream) : stream_(stream) {}

    void PutBit(uint32_t b);
    // The low n bits of the two's-complement value, most significant first; n <= 0 writes nothing.
    void PutBits(int32_t value, int n);
    // Writes the byte being filled (its free low bits are 0); nothing on a byte boundary.
    void Flush();
    void WriteRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);

private:
    ByteStream* stream_;
    int32_t bitsLeft_ = 0;
    uint8_t accumulator_ = 0;
};

int BitsForUnsigned(uint32_t v);
int BitsForSigned(int32_t v);

void WriteRectTo(ByteStream* stream, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);

// Reads bit fields from `size` bytes at `data`. Bits past the end read as 0 and mark the
// reader as overrun, so a field running off its record never reads the bytes after it.
class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t size, int32_t bitPosition = 0)
        : data_(data), size_(size), bitPosition_(bitPosition)
    {
    }
    virtual ~BitReader() = default;

    uint32_t PeekBit(int32_t i) const;
    uint32_t GetUnsigned(int n);
    int32_t GetSigned(int n);
    void AlignToByte();
    int32_t BytePosition() const { return bitPosition_ / 8; }
    int32_t BitPosition() const { return bitPosition_; }
    // True when some bit was asked for beyond the last byte.
    bool Overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    int32_t bitPosition_;
    mutable bool overrun_ = false;
};

// Reads the RECT at `bytes` (at most `available` bytes). Returns the number of bytes it
// uses, or -1 when the RECT runs past `available` (rect is then left as zeros).
int32_t ReadRect(const uint8_t* bytes, uint32_t available, SwfRect& rect);
