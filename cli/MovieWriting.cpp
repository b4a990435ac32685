#include "cli/MovieWriting.h"

#include <iostream>
#include <string>

bool PackMovie(const char* command, const uint8_t* movie, size_t size, MovieCompression compression,
               std::vector<uint8_t>& file)
{
    std::string problem;
    if (!CompressMovie(movie, size, compression, file, problem)) {
        std::cerr << "quorvant-cli " << command << ": " << problem << "; nothing was written\n";
        return false;
    }
    const int version = movie[3];
    if (compression == MovieCompression::Lzma && version < kFirstLzmaVersion) {
        std::cerr << "quorvant-cli " << command << ": warning: the movie is SWF version " << version
                  << "; players read LZMA-compressed movies from version " << kFirstLzmaVersion
                  << " on (it is written all the same)\n";
    }
    return true;
}

bool MovieWithinLimit(const char* command, size_t size)
{
    if (size <= kMaxLargeMovieBytes) return true;
    std::cerr << "quorvant-cli " << command << ": the movie would be " << size << " bytes uncompressed, more than the "
              << kMaxLargeMovieBytes << " bytes (64 MiB) a movie may have: it is refused and not written\n";
    return false;
}
