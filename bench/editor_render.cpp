// quorvant-cli render of one frame of a 983040-byte movie against the editor's player loading
// the same movie, both as whole processes started the same way (fork, exec, wait), in turns in
// every iteration. "ratio" is render's wall time over the player load's (the target is at most
// 1.5): render starts the same player, shows the movie stopped at the frame and writes a PNG.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "JpegMovie.h"
#include "Processes.h"
#include "SideBySide.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using bench::RunProcess;

std::string TheMovie()
{
    static const std::string path = bench::WriteJpegMovie(bench::ScratchFolder("quorvant-bench-render"));
    return path;
}


void BM_RenderVsPlayerLoad(benchmark::State& state)
{
    const std::string movie = TheMovie();
    const std::string out = (fs::temp_directory_path() / "quorvant-bench-render" / "frame.png").string();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Phase render;
    Phase load;
    for (auto _ : state) {
        render.Time([&] { RunProcess({QUORVANT_CLI, "render", movie, "-o", out, "--frame", "1"}); });
        load.Time([&] { RunProcess({PLAYER_LOAD_PROBE, movie, "640", "480"}); });
    }
    state.counters["render_ms"] = render.WallMs(state);
    state.counters["player_load_ms"] = load.WallMs(state);
    state.counters["ratio"] = render.WallMs(state) / load.WallMs(state);
}
BENCHMARK(BM_RenderVsPlayerLoad)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->UseRealTime();

}  // namespace
