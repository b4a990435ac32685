// Opening a movie for the sub-commands (list, preview, apply, convert): the command line's
// size limit, the decompression of CWS and ZWS files, the document's own messages, and the
// judgement whether the file is a movie at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteBlock.h"
#include "swf/format/MovieCompression.h"
#include "swf/document/SwfDocument.h"

struct LoadedMovie {
    std::unique_ptr<SwfDocument> document;  // over the uncompressed movie; null when refused
    std::string signature;                  // "FWS", "CWS", "ZWS", or the first bytes shown as text
    MovieCompression compression = MovieCompression::None;  // the file's
    uint64_t fileBytes = 0;                 // the size of the file itself
    // Empty when the movie was read and analysed; otherwise why not (for the command's own
    // line on stderr). The program's messages have been shown already.
    std::string failure;
    std::string failureEnglish;  // the same in English, for the JSON outputs
};

// The largest file read: an uncompressed movie of the limit, or a compressed one of a little
// more (data that does not compress grows a little).
inline constexpr uint64_t kMaxMovieFileBytes = kMaxLargeMovieBytes + (kMaxLargeMovieBytes >> 6);

// Reads the file and decompresses it: `movie` is then the uncompressed movie. False with the
// failure told as for LoadMovie. Nothing is analysed.
bool ReadMovie(const std::string& path, ByteBlock& movie, LoadedMovie& loaded);

// Reads, decompresses and analyses the movie. Movies of up to 64 MiB uncompressed are read.
LoadedMovie LoadMovie(const std::string& path, SwfDocument::Previews previews = SwfDocument::Previews::Made);

// The line the sub-commands' --help give about sizes and compression.
extern const char* const kMovieFilesHelp;
// What the bitmaps' "kind" values mean, for the --help of the commands that show them.
extern const char* const kBitmapKindsHelp;
