#include "swf/format/BitCodec.h"

#include <algorithm>

void BitWriter::PutBit(uint32_t b)
{
    if (bitsLeft_ == 0) bitsLeft_ = 8;
    --bitsLeft_;
    accumulator_ = static_cast<uint8_t>(accumulator_ | ((b & 1u) << bitsLeft_));
    if (bitsLeft_ == 0) {
        stream_->PutByte(accumulator_);
        accumulator_ = 0;
    }
}

void BitWriter::PutBits(int32_t value, int n)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = n; i >= 1; --i) PutBit(i > 32 ? 0u : (bits >> (i - 1)) & 1u);
}

void BitWriter::Flush()
{
    if (bitsLeft_ > 0) {
        stream_->PutByte(accumulator_);
        bitsLeft_ = 0;
        accumulator_ = 0;
    }
}

void BitWriter::WriteRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    int n = -1;
    for (int32_t v : {xmin, xmax, ymin, ymax}) n = std::max(n, BitsForSigned(v));
    PutBits(n, 5);
    PutBits(xmin, n);
    PutBits(xmax, n);
    PutBits(ymin, n);
    PutBits(ymax, n);
    Flush();
}

int BitsForUnsigned(uint32_t v)
{
    int bits = 1;
    for (uint32_t rest = v >> 1; rest != 0; rest >>= 1) ++bits;
    return bits;
}

int BitsForSigned(int32_t v)
{
    if (v == 0) return 1;
    if (v > 0) return BitsForUnsigned(static_cast<uint32_t>(v)) + 1;
    return BitsForUnsigned(static_cast<uint32_t>(-1 - static_cast<int64_t>(v))) + 1;
}

void WriteRectTo(ByteStream* stream, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    BitWriter writer(stream);
    writer.WriteRect(xmin, xmax, ymin, ymax);
}

uint32_t BitReader::PeekBit(int32_t i) const
{
    int64_t p = static_cast<int64_t>(bitPosition_) + i;
    if (p < 0 || static_cast<uint64_t>(p / 8) >= size_) {
        overrun_ = true;
        return 0;
    }
    return (data_[p / 8] >> (7 - p % 8)) & 1u;
}

uint32_t BitReader::GetUnsigned(int n)
{
    if (n <= 0) return 0;
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 1) | PeekBit(i);
    bitPosition_ += n;
    return value;
}

int32_t BitReader::GetSigned(int n)
{
    if (n <= 0) return 0;
    const bool negative = PeekBit(0) != 0;
    uint32_t value = GetUnsigned(n);
    if (negative && n < 32) value |= ~0u << n;
    return static_cast<int32_t>(value);
}

void BitReader::AlignToByte()
{
    bitPosition_ = (bitPosition_ + 7) / 8 * 8;
}

int32_t ReadRect(const uint8_t* bytes, uint32_t available, SwfRect& rect)
{
    rect = {};
    if (available == 0) return -1;
    const int n = bytes[0] >> 3;
    BitReader reader(bytes, available, 5);
    SwfRect read;
    read.xmin = reader.GetSigned(n);
    read.xmax = reader.GetSigned(n);
    read.ymin = reader.GetSigned(n);
    read.ymax = reader.GetSigned(n);
    reader.AlignToByte();
    if (reader.Overrun()) return -1;
    rect = read;
    return reader.BytePosition();
}
