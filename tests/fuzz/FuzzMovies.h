// Movies the fuzz targets lay out around one record of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/format/ByteStream.h"
#include "swf/format/SwfContainer.h"

// A movie of the given version: header, a 1-byte empty frame RECT, rate, count, the record
// with a long header, End.
inline std::vector<uint8_t> WrapRecord(uint8_t version, uint16_t code, const uint8_t* body, size_t length)
{
    std::vector<uint8_t> movie = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    PutTagHeader(movie, code, static_cast<uint32_t>(length), true);
    movie.insert(movie.end(), body, body + length);
    PutTagHeader(movie, 0, 0);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    for (uint32_t i = 0; i < 4; ++i) movie[kSwfFileLengthOffset + i] = static_cast<uint8_t>(size >> (8 * i));
    return movie;
}

// The movie of a fuzz input's rest (all but its first byte): the rest itself when it begins
// with "FWS"; otherwise the record of kind `codes[rest[0] & 7]` with the body rest[1..], in a
// movie of version 5 when rest[0] has its top bit set and 8 when not. The rest holds at least
// one byte.
inline std::vector<uint8_t> MovieOfRest(const uint8_t* rest, size_t size, const uint16_t (&codes)[8])
{
    if (size >= 3 && rest[0] == 'F' && rest[1] == 'W' && rest[2] == 'S') return {rest, rest + size};
    const uint8_t kind = rest[0];
    return WrapRecord(kind & 0x80 ? 5 : 8, codes[kind & 7], rest + 1, size - 1);
}

// The file length that a movie's header states (bytes 4 to 7).
inline uint32_t StatedLength(const std::vector<uint8_t>& movie)
{
    const uint8_t* at = movie.data() + kSwfFileLengthOffset;
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}
