#include "cli/RenderOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

bool ParseInt(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::stoll(text);
    return true;
}

}  // namespace

void AddRenderSelectionOptions(CLI::App& sub, RenderSelection& selection, bool single)
{
    CLI::Option* frame = nullptr;
    CLI::Option* all = nullptr;
    if (single) {
        frame = sub.add_option("--frame", selection.frame, "The frame to draw, from 1 (default: 1)")
                    ->check(CLI::Range(1, 65535));
    }
    CLI::Option* frames = sub.add_option("--frames", selection.frames,
                                         "Frames A-B (both included) or A,B,... from 1" +
                                             std::string(single ? "" : " (default: the first and the last)"));
    if (single) {
        all = sub.add_flag("--all", selection.all, "Every frame of the movie");
        frame->excludes(frames)->excludes(all);
        frames->excludes(all);
    }
    CLI::Option* scale = sub.add_option("--scale", selection.scale, "The stage's size times S (default: 1)")
                             ->check(CLI::Range(0.01, 64.0));
    CLI::Option* size = sub.add_option("--size", selection.size, "The picture's size WxH in pixels (up to 8192 a side)");
    scale->excludes(size);
    sub.add_option("--background", selection.background,
                   "keep: the movie's background colour; transparent: the stage's background left out (alpha)")
        ->check(CLI::IsMember({"keep", "transparent"}));
    sub.add_option("--timeout", selection.timeoutSeconds,
                   "Seconds the player may take for a movie before it is stopped (default: 60)")
        ->check(CLI::Range(1, 86400));
}

bool ResolveRenderSelection(const RenderSelection& selection, const MovieStage& stage, std::vector<int32_t>& frames,
                            int32_t& width, int32_t& height, std::string& why, const std::vector<int32_t>& fallback)
{
    // An LZMA movie's header is read like the others, so the frame count is known.
    const int32_t count = std::max<int32_t>(stage.frameCount, 1);
    frames.clear();
    auto add = [&](int64_t oneBased) {
        if (oneBased < 1 || oneBased > count) {
            why = "frame " + std::to_string(oneBased) + " is not in the movie: it has " + std::to_string(count) +
                  (count == 1 ? " frame" : " frames");
            return false;
        }
        const int32_t f = static_cast<int32_t>(oneBased - 1);
        if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
        return true;
    };
    if (selection.all) {
        for (int32_t f = 1; f <= count; ++f) add(f);
    } else if (!selection.frames.empty()) {
        const std::string& text = selection.frames;
        const size_t dash = text.find('-');
        int64_t a = 0;
        int64_t b = 0;
        if (dash != std::string::npos) {
            if (!ParseInt(text.substr(0, dash), a) || !ParseInt(text.substr(dash + 1), b) || a > b) {
                why = "--frames expects A-B with A <= B, or A,B,..., not \"" + text + "\"";
                return false;
            }
            for (int64_t f = a; f <= b; ++f) {
                if (!add(f)) return false;
            }
        } else {
            size_t start = 0;
            while (start <= text.size()) {
                size_t comma = text.find(',', start);
                if (comma == std::string::npos) comma = text.size();
                if (!ParseInt(text.substr(start, comma - start), a)) {
                    why = "--frames expects A-B with A <= B, or A,B,..., not \"" + text + "\"";
                    return false;
                }
                if (!add(a)) return false;
                start = comma + 1;
            }
        }
    } else if (selection.frame > 0) {
        if (!add(selection.frame)) return false;
    } else {
        for (int32_t f : fallback) add(std::min(f + 1, count));
    }

    width = stage.width;
    height = stage.height;
    if (!selection.size.empty()) {
        const size_t x = selection.size.find('x');
        int64_t w = 0;
        int64_t h = 0;
        if (x == std::string::npos || !ParseInt(selection.size.substr(0, x), w) ||
            !ParseInt(selection.size.substr(x + 1), h) || w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) {
            why = "--size expects WxH, each from 1 to " + std::to_string(kMaxRenderSide) + ", not \"" + selection.size + "\"";
            return false;
        }
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
    } else if (selection.scale > 0) {
        width = static_cast<int32_t>(std::lround(stage.width * selection.scale));
        height = static_cast<int32_t>(std::lround(stage.height * selection.scale));
    }
    width = std::max<int32_t>(width, 1);
    height = std::max<int32_t>(height, 1);
    if (width > kMaxRenderSide || height > kMaxRenderSide) {
        why = "the picture would be " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels; at most " + std::to_string(kMaxRenderSide) + " a side (use --scale or --size)";
        return false;
    }
    return true;
}

std::string FrameFileName(int32_t frame, int32_t frameCount)
{
    const int digits = std::max(4, static_cast<int>(std::to_string(std::max(frameCount, 1)).size()));
    std::string number = std::to_string(frame + 1);
    if (number.size() < static_cast<size_t>(digits)) number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    return "frame-" + number + ".png";
}
