// libFuzzer target: the decompression of movie files. The input is a movie file of any
// signature; the decoder must refuse it with a reason or give exactly the FWS movie its
// header promises, within the size limit, and never read past the file. What it decodes is
// compressed again in the same way and must decode to the same movie; an input of the
// uncompressed kind goes through both compressions and back.
//
// Seeds: tests/fuzz/seeds/movie_compression (small FWS, CWS and ZWS files, one with an LZMA
// end marker, one cut short, a zlib stream that expands far beyond its header).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "swf/format/MovieCompression.h"

namespace {

// A limit of its own keeps every run small: the decoder takes memory as the output arrives,
// so a stream that would expand beyond it must stop at it.
constexpr uint32_t kLimit = 4u << 20;
// Movies re-encoded with both compressions stay small: the LZMA encoder is slow.
constexpr size_t kMaxReencoded = 64u << 10;

uint32_t Length(const uint8_t* p)
{
    return p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
}

void RoundTrip(const std::vector<uint8_t>& movie, MovieCompression compression)
{
    std::vector<uint8_t> file;
    std::string problem;
    if (!CompressMovie(movie.data(), movie.size(), compression, file, problem)) __builtin_trap();
    if (std::memcmp(file.data(), SignatureOf(compression), 3) != 0 || file[3] != movie[3]) __builtin_trap();
    std::vector<uint8_t> again;
    if (!DecompressMovie(file.data(), file.size(), kLimit, again, problem)) __builtin_trap();
    // The header's length is the movie's own size after compression.
    std::vector<uint8_t> expected = movie;
    const uint32_t size = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) expected[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (again != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is copied into a block of its own size, so that a read past it is caught.
    const std::vector<uint8_t> file(data, data + size);
    std::vector<uint8_t> movie;
    std::string problem;
    const bool decoded = DecompressMovie(file.data(), file.size(), kLimit, movie, problem);
    if (!decoded) {
        if (problem.empty() || !movie.empty()) __builtin_trap();
        return 0;
    }
    if (!problem.empty() || movie.size() > kLimit || movie.size() < 3) __builtin_trap();
    if (std::memcmp(movie.data(), "FWS", 3) != 0) __builtin_trap();
    const MovieCompression compression = *CompressionOfFile(file.data(), file.size());
    if (compression == MovieCompression::None) {
        if (movie != file) __builtin_trap();
    } else if (movie.size() != Length(file.data()) || movie[3] != file[3] ||
               std::memcmp(movie.data() + 4, file.data() + 4, 4) != 0) {
        __builtin_trap();
    }
    if (movie.size() <= 8 || movie.size() > kMaxReencoded) return 0;
    if (compression != MovieCompression::None) {
        RoundTrip(movie, compression);
    } else {
        RoundTrip(movie, MovieCompression::Zlib);
        RoundTrip(movie, MovieCompression::Lzma);
    }
    return 0;
}
