// The embedded movie player, reached only through its five operations.
#pragma once

#include <cstdint>
#include <string>

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    // Loads the movie file at the full path (read anew at every call); a missing file shows nothing.
    virtual void Movie(const std::string& path) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Frame count of the movie shown; 0 without one.
    virtual int32_t TotalFrames() = 0;
    // Shows the frame with that number; 0 is the first.
    virtual void GotoFrame(int32_t frame) = 0;
};
