// The compression of the movies apply and convert write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/format/MovieCompression.h"

// The first SWF version whose players read LZMA-compressed movies.
inline constexpr int kFirstLzmaVersion = 13;

// The uncompressed movie as the file to write in the given compression. An LZMA movie of a
// version below 13 is made all the same, after `command`'s warning on stderr. False after a
// line on stderr when it cannot be made.
bool PackMovie(const char* command, const uint8_t* movie, size_t size, MovieCompression compression,
               std::vector<uint8_t>& file);

// False, after `command`'s line on stderr, when a movie of `size` bytes uncompressed is
// larger than the command line reads (64 MiB): such a movie is never written, as no command
// could open it again.
bool MovieWithinLimit(const char* command, size_t size);
