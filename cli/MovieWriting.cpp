#include "cli/MovieWriting.h"

#include "cli/CliMessages.h"

#include "cli/CliCommand.h"

#include <iostream>
#include <string>

bool PackMovie(const char* command, const uint8_t* movie, size_t size, MovieCompression compression,
               std::vector<uint8_t>& file)
{
    std::string problem;
    if (!CompressMovie(movie, size, compression, file, problem)) {
        CliContext(command).Say(Fill(Tr("%s; nothing was written"), problem));
        return false;
    }
    const int version = movie[3];
    if (compression == MovieCompression::Lzma && version < kFirstLzmaVersion) {
        CliContext(command).Say(Fill(Tr("warning: the movie is SWF version %s; players read LZMA-compressed movies "
                                        "from version %s on (it is written all the same)"),
                                     version, kFirstLzmaVersion));
    }
    return true;
}

bool MovieWithinLimit(const char* command, size_t size)
{
    if (size <= kMaxLargeMovieBytes) return true;
    CliContext(command).Say(Fill(Tr("the movie would be %s bytes uncompressed, more than the %s bytes (64 MiB) a "
                                    "movie may have: it is refused and not written"),
                                 size, kMaxLargeMovieBytes));
    return false;
}
