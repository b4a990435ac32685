#include "swf/format/BodyReader.h"

#include <algorithm>
#include <cstring>

void BodyReader::Seek(uint64_t offset)
{
    if (offset > length_) {
        position_ = length_;
        overrun_ = true;
        return;
    }
    position_ = static_cast<uint32_t>(offset);
}

const uint8_t* BodyReader::Take(uint32_t count)
{
    if (!Holds(count)) {
        Seek(uint64_t{length_} + 1);
        return nullptr;
    }
    const uint8_t* p = Here();
    position_ += count;
    return p;
}

uint8_t BodyReader::U8()
{
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint16_t BodyReader::U16()
{
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

uint32_t BodyReader::U32()
{
    const uint8_t* p = Take(4);
    if (!p) return 0;
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

SwfRect BodyReader::Rect()
{
    SwfRect rect;
    const int32_t used = ReadRect(Here(), Remaining(), rect);
    if (used < 0) {
        Seek(uint64_t{length_} + 1);
        return SwfRect{};
    }
    position_ += static_cast<uint32_t>(used);
    return rect;
}

uint32_t BodyReader::StringEnd() const
{
    if (Remaining() == 0) return length_;
    const void* nul = std::memchr(Here(), 0, Remaining());
    return nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - bytes_) : length_;
}

std::string BodyReader::String(size_t limit)
{
    const uint32_t end = StringEnd();
    std::string text(reinterpret_cast<const char*>(Here()), std::min<size_t>(end - position_, limit));
    Seek(uint64_t{end} + 1);
    return text;
}

BodyReader BodyReader::Slice(uint64_t count)
{
    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(count, Remaining()));
    BodyReader slice(Here(), taken);
    Skip(count);
    return slice;
}
