// Reads a record body front to back: little-endian integers, the RECT and NUL-terminated
// strings, never past the body's end. A read that runs off the end gives 0 (a string gives
// what is left) and sets the overrun flag, which stays set: a handler reads its fields and
// asks once whether they were all there.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

#include "swf/format/BitCodec.h"

class BodyReader {
public:
    BodyReader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {}

    const uint8_t* Bytes() const { return bytes_; }
    uint32_t Length() const { return length_; }
    uint32_t Position() const { return position_; }
    uint32_t Remaining() const { return length_ - position_; }
    const uint8_t* Here() const { return bytes_ + position_; }
    // True when some read, skip or seek ran past the end.
    bool Overrun() const { return overrun_; }
    // True when `count` more bytes lie before the end.
    bool Holds(uint64_t count) const { return count <= Remaining(); }

    // Moves to `offset` (from the body's start); past the end it stops at the end, overrun.
    void Seek(uint64_t offset);
    void Skip(uint64_t count) { Seek(uint64_t{position_} + count); }

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // The RECT at the position; zeros, with the reader overrun at the end, when it runs off.
    SwfRect Rect();
    // The string at the position and its terminating 0 byte, the text cut to `limit` bytes.
    // A string that runs to the end without its 0 byte is taken to the end, overrun.
    std::string String(size_t limit = SIZE_MAX);
    // Offset of the 0 byte that ends the string at the position, which stays where it is;
    // Length() when there is none before the end.
    uint32_t StringEnd() const;

    // A reader over the next `count` bytes (what is left of them), which this one passes.
    BodyReader Slice(uint64_t count);

private:
    // The next `count` bytes, passed over; null (overrun) when they run past the end.
    const uint8_t* Take(uint32_t count);

    const uint8_t* bytes_;
    uint32_t length_;
    uint32_t position_ = 0;
    bool overrun_ = false;
};
