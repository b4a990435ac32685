// quorvant-cli render: frames of a movie as PNG pictures, drawn by the player the editor plays

#include "cli/CliMessages.h"
// movies in, without a display.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/FrameRenderer.h"
#include "cli/RenderOptions.h"

namespace fs = std::filesystem;

namespace {

struct RenderCommandOptions {
    std::string movie;
    std::string output;
    RenderSelection selection;
};

const CliContext kCli("render");

int Fail(const std::string& why)
{
    return kCli.Fail(why);
}

int RunRender(const RenderCommandOptions& options)
{
    MovieStage stage;
    std::string why;
    if (!ReadMovieStage(options.movie, stage, why)) return Fail(why);

    std::vector<int32_t> frames;
    int32_t width = 0;
    int32_t height = 0;
    if (!ResolveRenderSelection(options.selection, stage, frames, width, height, why)) {
        return kCli.Fail(why, kExitUsage);
    }

    // One frame into a file named .png; several (or a folder named) into numbered files.
    std::error_code ec;
    const bool intoFolder = frames.size() > 1 || fs::is_directory(options.output, ec) ||
                            fs::path(options.output).extension() != ".png";
    RenderJob job;
    job.movie = options.movie;
    job.width = width;
    job.height = height;
    job.transparent = options.selection.background == "transparent";
    job.timeoutSeconds = options.selection.timeoutSeconds;
    if (intoFolder) {
        fs::create_directories(options.output, ec);
        if (!fs::is_directory(options.output, ec)) return Fail(Fill(Tr("cannot make the folder %s"), options.output));
        for (int32_t f : frames) job.frames.emplace_back(f, (fs::path(options.output) / FrameFileName(f, stage.frameCount)).string());
    } else {
        job.frames.emplace_back(frames.front(), options.output);
    }

    // A bar on a terminal when there are several frames to wait for.
    const bool bar = frames.size() > 1 && ::isatty(STDERR_FILENO);
    size_t done = 0;
    const RenderOutcome outcome = RenderFrames(job, [&](int32_t) {
        ++done;
        if (!bar) return;
        const int filled = static_cast<int>(30 * done / frames.size());
        const std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                                 std::string(static_cast<size_t>(30 - filled), ' ') + "] " +
                                 Fill(Tr("%s/%s frames"), done, frames.size());
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    });
    if (bar) std::fprintf(stderr, "\n");
    if (!outcome.ok) return Fail(outcome.failure);
    if (intoFolder) {
        std::cout << Fill(job.frames.size() == 1 ? Tr("wrote %s frame of %s (%s x %s) into %s")
                                                 : Tr("wrote %s frames of %s (%s x %s) into %s"),
                          job.frames.size(), options.movie, width, height, options.output)
                  << "\n";
    } else {
        std::cout << Fill(Tr("wrote %s (frame %s of %s, %s x %s)"), options.output, frames.front() + 1, options.movie,
                          width, height)
                  << "\n";
    }
    return kExitOk;
}

const CliCommandEntry kRenderCommand(
    "render",
    "Draws frames of MOVIE as PNG pictures with the player the editor plays movies in (Ruffle),\n"
    "each after the movie's own code for that frame has run. Needs no display. One frame goes\n"
    "to OUT.png; several frames (or OUT naming a folder) go to OUT/frame-NNNN.png, numbered\n"
    "from 1. Compressed movies (CWS, ZWS) render as they are.\n"
    "Exit status: 0 when every frame was written; 1 when the movie cannot be read, the player\n"
    "cannot show it or it does not finish in time (--timeout); 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<RenderCommandOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to draw")->required();
        sub.add_option("-o,--output", options->output, "OUT.png for one frame, or a folder")->required();
        AddRenderSelectionOptions(sub, options->selection, true);
        return [options] { return RunRender(*options); };
    });

}  // namespace

const CliCommandEntry& RenderCommand()
{
    return kRenderCommand;
}
