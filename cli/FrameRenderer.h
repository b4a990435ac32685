// Frames of a movie as pictures: the player program quorvant-render (the editor's Ruffle page
// without its window) started for one movie, in a process group of its own, with a time
// limit, and nothing of it left behind however it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the header says of a movie's stage: its size in whole pixels and its frame count.
struct MovieStage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    int32_t version = 0;
};

// Reads the movie file (any compression) and its header. False with the reason in `why`.
bool ReadMovieStage(const std::string& path, MovieStage& stage, std::string& why);

// The largest side of a rendered picture.
inline constexpr int32_t kMaxRenderSide = 8192;

struct RenderJob {
    std::string movie;
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    // Frames from 0, each with the PNG file it is written to.
    std::vector<std::pair<int32_t, std::string>> frames;
    int32_t timeoutSeconds = 60;
};

struct RenderOutcome {
    bool ok = false;
    std::string failure;             // why not, for the command's line on stderr
    std::vector<int32_t> written;    // the frames whose files were written, in order
};

// The player program: $QUORVANT_RENDER, or quorvant-render beside this program (installed) or
// in its app/ folder (the build tree). Empty when there is none.
std::string FindRenderProgram();

// Renders the job's frames. `progress` is told of each frame written.
RenderOutcome RenderFrames(const RenderJob& job, const std::function<void(int32_t frame)>& progress = {});
