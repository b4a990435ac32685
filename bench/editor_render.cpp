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

#include "PhotoLike.h"
#include "SideBySide.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMovieBytes = 983040;

// The movie: 320 x 240 JPEG bitmaps and one frame, exactly 983040 bytes.
std::string TheMovie()
{
    static const std::string path = [] {
        const fs::path folder = fs::temp_directory_path() / "quorvant-bench-render";
        fs::create_directories(folder);
        SwfBuilder builder(8);
        size_t total = 0;
        for (uint16_t id = 1; total < kMovieBytes - 40000; id += 2) {
            const Bytes jpeg = EncodeJpeg(320, 240, bench::NoisyGradient(320, 240, id), 85);
            builder.Raw(LongTagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, jpeg)));
            total += jpeg.size() + 8;
        }
        builder.ShowFrame();
        // A record of an unknown code fills the movie to the size exactly.
        const size_t sofar = builder.Build().size() + 2;
        if (sofar + 6 > kMovieBytes) std::abort();
        builder.Raw(LongTagRecord(250, Bytes(kMovieBytes - sofar - 6, 0)));
        Bytes movie = builder.End().Build();
        if (movie.size() != kMovieBytes) std::abort();
        const std::string p = (folder / "movie.swf").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(movie.data(), 1, movie.size(), f) != movie.size()) std::abort();
        std::fclose(f);
        return p;
    }();
    return path;
}

void RunProcess(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::abort();
    }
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
