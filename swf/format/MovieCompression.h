// The compressed forms of a movie file. After the 8-byte header (signature, version, the
// length of the uncompressed movie):
//   "CWS": one zlib stream;
//   "ZWS": the 32-bit length of the LZMA data, 5 bytes of LZMA properties, raw LZMA data.
// Decompressed, either is exactly the "FWS" movie of that length, header included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MovieCompression : uint8_t { None, Zlib, Lzma };

// "none", "zlib", "lzma".
const char* CompressionName(MovieCompression compression);
std::optional<MovieCompression> CompressionFromName(std::string_view name);
// "FWS", "CWS", "ZWS".
const char* SignatureOf(MovieCompression compression);
// The compression the file's signature names; nothing when it is no movie signature.
std::optional<MovieCompression> CompressionOfFile(const uint8_t* file, size_t size);

// The largest uncompressed movie the command line reads (64 MiB).
inline constexpr uint32_t kMaxLargeMovieBytes = 64u << 20;

// Turns a movie file into the uncompressed movie, checking the header against the data: the
// decompressed length must be the header's, at most `limit` bytes, and the compressed data
// must end where the file ends. Memory grows with the output actually decoded, never past
// `limit`. An "FWS" file is copied as it is (at most `limit` bytes). False with the problem
// in words when the file cannot be decompressed.
bool DecompressMovie(const uint8_t* file, size_t size, uint32_t limit, std::vector<uint8_t>& movie,
                     std::string& problem);

// Writes an uncompressed movie in the given compression: the version byte is kept, the
// header's length is the movie's size; zlib at level 9, LZMA without end marker. None copies
// the movie as it is. False with the problem in words.
bool CompressMovie(const uint8_t* movie, size_t size, MovieCompression compression, std::vector<uint8_t>& file,
                   std::string& problem);
