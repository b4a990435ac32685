// Movies the fuzz targets lay out around one record of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/format/ByteStream.h"

// A movie of the given version: header, a 1-byte empty frame RECT, rate, count, the record
// with a long header, End.
inline std::vector<uint8_t> WrapRecord(uint8_t version, uint16_t code, const uint8_t* body, size_t length)
{
    std::vector<uint8_t> movie = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    PutU16LE(movie, static_cast<uint32_t>(code) << 6 | 0x3F);
    PutU32LE(movie, static_cast<uint32_t>(length));
    movie.insert(movie.end(), body, body + length);
    PutU16LE(movie, 0);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return movie;
}
