#include "cli/MovieWriting.h"

#include "cli/CliCommand.h"

#include <iostream>
#include <string>

bool PackMovie(const char* command, const uint8_t* movie, size_t size, MovieCompression compression,
               std::vector<uint8_t>& file)
{
    std::string problem;
    if (!CompressMovie(movie, size, compression, file, problem)) {
        CliContext(command).Say(problem + "; nothing was written");
        return false;
    }
    const int version = movie[3];
    if (compression == MovieCompression::Lzma && version < kFirstLzmaVersion) {
        CliContext(command).Say("warning: the movie is SWF version " + std::to_string(version) +
                                "; players read LZMA-compressed movies from version " +
                                std::to_string(kFirstLzmaVersion) + " on (it is written all the same)");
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
