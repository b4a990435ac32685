// The movie bytes the player hands to Ruffle: read from the file, inflated when the movie is
// zlib-compressed, with its frame count from the header, and copies of it that start with
// a few actions of ours in the first frame (to show a chosen frame, or to start stopped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

using Bytes = std::vector<uint8_t>;

// Files above this size are not shown.
inline constexpr size_t MaxPlayerMovieBytes = 64u << 20;

struct PlayerMovie {
    // The whole movie, uncompressed ("FWS") when the file was "FWS" or "CWS"; an LZMA movie
    // ("ZWS") is kept as it is.
    Bytes bytes;
    bool uncompressed = false;
    // Frame count of the header; 0 when unknown (an LZMA movie).
    int32_t frameCount = 0;
    // Offset of the first tag record in `bytes` (uncompressed movies only).
    size_t firstTag = 0;
    // The movie declares ActionScript 3 (FileAttributes): first-frame actions are not run.
    bool actionScript3 = false;
};

// Reads the movie file at path. False (and an empty movie) for a missing or unreadable
// file, a file that is not a movie, or a damaged compressed body.
bool LoadPlayerMovie(const std::string& path, PlayerMovie& movie);
// The same from bytes in memory.
bool ParsePlayerMovie(const Bytes& file, PlayerMovie& movie);

// Whether first-frame actions of ours take effect in this movie.
bool AcceptsFirstFrameActions(const PlayerMovie& movie);

// The movie with a DoAction record holding `actions` (without the end byte) inserted
// right before the first ShowFrame record, and the header's file length updated. Without
// a ShowFrame at the top level, or for a movie that does not accept them, the bytes are
// returned unchanged.
Bytes WithFirstFrameActions(const PlayerMovie& movie, const Bytes& actions);

// Actions that stop the root timeline at frame `frame` (0 is the first), or go there and
// play on.
Bytes StopAtFrameActions(int32_t frame);
Bytes PlayFromFrameActions(int32_t frame);

}  // namespace player
