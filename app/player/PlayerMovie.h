// The movie bytes the player hands to Ruffle: read from the file, inflated when the movie is
// zlib-compressed, with its frame count from the header, and copies of it that start at a
// chosen frame, stopped there or playing on: an ActionScript 1/2 movie gets a few actions of
// ours in its first frame, an ActionScript 3 movie a document class of ours that derives
// from its own and goes to the frame once the original constructor has run.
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

// The class our ActionScript 3 copies name as the root's (package and name, as SymbolClass
// writes it).
inline constexpr const char* FrameStartClassName = "quorvant.player.FrameStart";

// An ABC block (version 46.16) of one script that defines the class FrameStartClassName,
// derived from `baseClass` ("package.Name", or "Name" in the unnamed package; the empty
// name means flash.display.MovieClip). Its constructor calls the base class's constructor,
// then, when the object is a MovieClip, gotoAndStop(frame + 1) or gotoAndPlay(frame + 1);
// frame 0 stopped is stop().
Bytes FrameStartAbc(const std::string& baseClass, int32_t frame, bool stopped);

// The ActionScript 3 movie with the root's class made ours: the SymbolClass entries of the
// first frame that name the root's class (character 0) are taken out, and before the first
// ShowFrame come a DoABC record with FrameStartAbc (derived from the root's class, or from
// MovieClip when the movie names none) and a SymbolClass record naming ours for the root.
// Unchanged for a movie that is not an uncompressed ActionScript 3 one, has no ShowFrame,
// or whose first frame holds a damaged SymbolClass record.
Bytes WithFrameStartClass(const PlayerMovie& movie, int32_t frame, bool stopped);

// The copy of the movie that goes to `frame` (0 is the first) at once and stops there or
// plays on, for movies of either ActionScript; the bytes unchanged where that cannot be done
// (a copy is always longer than the movie).
Bytes StartingAtFrame(const PlayerMovie& movie, int32_t frame, bool stopped);

}  // namespace player
