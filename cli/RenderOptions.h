// The frames, size and background asked of a rendering, as render and diff take them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FrameRenderer.h"

namespace CLI {
class App;
}

struct RenderSelection {
    int32_t frame = 0;         // --frame N, from 1; 0 when not given
    std::string frames;        // --frames A-B or A,B,...
    bool all = false;          // --all
    double scale = 0;          // --scale S; 0 when not given
    std::string size;          // --size WxH
    std::string background = "keep";
    int32_t timeoutSeconds = 60;
};

// Declares --frame, --frames, --all, --scale, --size, --background and --timeout on `sub`.
// `single` says whether --frame and --all are offered (render) or only --frames (diff).
void AddRenderSelectionOptions(CLI::App& sub, RenderSelection& selection, bool single);

// The frames (from 0, in the order asked, each once) and the picture's size in pixels. With no
// frame asked for: `fallback` (render: the first frame; diff: the first and the last). False
// with the reason for a selection the movie cannot give.
bool ResolveRenderSelection(const RenderSelection& selection, const MovieStage& stage, std::vector<int32_t>& frames,
                            int32_t& width, int32_t& height, std::string& why,
                            const std::vector<int32_t>& fallback = {0});

// "frame-0001.png": the frame from 0 written from 1, with as many digits as the movie's last
// frame needs, four at least.
std::string FrameFileName(int32_t frame, int32_t frameCount);
