// The movie of the whole-process benchmarks: 320 x 240 JPEG bitmaps and one frame, exactly
// 983040 bytes, the largest movie the editor opens.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PhotoLike.h"
#include "support/SwfBuilder.h"

namespace bench {

inline constexpr size_t kJpegMovieBytes = 983040;

// Writes the movie as folder/movie.swf and gives its path.
inline std::string WriteJpegMovie(const std::filesystem::path& folder)
{
    using namespace testsupport;
    SwfBuilder builder(8);
    size_t total = 0;
    for (uint16_t id = 1; total < kJpegMovieBytes - 40000; id += 2) {
        const Bytes jpeg = EncodeJpeg(320, 240, NoisyGradient(320, 240, id), 85);
        builder.Raw(LongTagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, jpeg)));
        total += jpeg.size() + 8;
    }
    builder.ShowFrame();
    // A record of an unknown code fills the movie to the size exactly.
    const size_t sofar = builder.Build().size() + 2;
    if (sofar + 6 > kJpegMovieBytes) std::abort();
    builder.Raw(LongTagRecord(250, Bytes(kJpegMovieBytes - sofar - 6, 0)));
    const Bytes movie = builder.End().Build();
    if (movie.size() != kJpegMovieBytes) std::abort();
    const std::string path = (folder / "movie.swf").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(movie.data(), 1, movie.size(), f) != movie.size()) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace bench
