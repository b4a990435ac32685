// quorvant-cli as whole processes against small C programs doing the least the same work
// needs, both started the same way (fork, exec, wait) in turns in every iteration:
//   Version:  `quorvant-cli --version` against a C program printing one line (the target is
//             at most 2x);
//   List:     `list` of a 983040-byte movie of 320 x 240 DefineBitsJPEG2 bitmaps against a C
//             program decoding the same JPEGs with libjpeg-turbo into fresh memory (at most 1.2);
//   ApplyNone: `apply` of that movie with nothing replaced against a C program reading it
//             with stdio and writing the same bytes crash-safe: temporary file, fsync,
//             rename (at most 1.2);
//   ApplyReplaced/SIDE: `apply` of a movie of 256 DefineBitsJPEG2 bitmaps of SIDE x SIDE
//             replacing each by a JPEG file of that size against a C program reading the movie
//             and the 256 files with stdio and writing the new movie (the same bytes)
//             crash-safe (at most 1.2).
// Counters: each side's fastest and median turn in milliseconds, and "ratio_min" /
// "ratio_median", quorvant-cli's over the floor's.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "JpegMovie.h"
#include "Processes.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using bench::Median;
using bench::RunProcess;

fs::path Folder()
{
    static const fs::path folder = bench::ScratchFolder("quorvant-bench-cli-process");
    return folder;
}

std::string TheMovie()
{
    static const std::string path = bench::WriteJpegMovie(Folder());
    return path;
}

constexpr size_t kMovieBytes = 983040;

void SideBySide(benchmark::State& state, const std::vector<std::string>& cli, const std::vector<std::string>& floor)
{
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(RunProcess(cli));
        theirs.push_back(RunProcess(floor));
    }
    const double oursMin = *std::min_element(ours.begin(), ours.end());
    const double theirsMin = *std::min_element(theirs.begin(), theirs.end());
    state.counters["cli_min_ms"] = oursMin;
    state.counters["cli_median_ms"] = Median(ours);
    state.counters["floor_min_ms"] = theirsMin;
    state.counters["floor_median_ms"] = Median(theirs);
    state.counters["ratio_min"] = oursMin / theirsMin;
    state.counters["ratio_median"] = Median(ours) / Median(theirs);
}

void BM_Version(benchmark::State& state)
{
    SideBySide(state, {QUORVANT_CLI, "--version"}, {C_START});
}
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void BM_List(benchmark::State& state)
{
    const std::string movie = TheMovie();
    SideBySide(state, {QUORVANT_CLI, "list", movie}, {JPEG_FLOOR, movie});
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

void BM_ApplyNone(benchmark::State& state)
{
    const std::string movie = TheMovie();
    const std::string ours = (Folder() / "applied.swf").string();
    const std::string theirs = (Folder() / "copied.swf").string();
    SideBySide(state, {QUORVANT_CLI, "apply", movie, "-o", ours}, {CRASH_SAFE_COPY, movie, theirs});
}
BENCHMARK(BM_ApplyNone)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

// The movie of 256 bitmaps of side x side and a JPEG file for each, of other pictures of
// that size; the apply command line and the floor's.
struct ReplacedCase {
    std::vector<std::string> cli;
    std::vector<std::string> floor;
};

ReplacedCase MakeReplacedCase(int side)
{
    constexpr int kBitmaps = 256;
    const fs::path folder = Folder() / ("replaced" + std::to_string(side));
    fs::create_directories(folder);
    SwfBuilder builder(8);
    ReplacedCase c;
    const std::string movie = (folder / "movie.swf").string();
    c.cli = {QUORVANT_CLI, "apply", movie, "-o", (folder / "applied.swf").string()};
    c.floor = {CRASH_SAFE_REPLACE, movie, (folder / "copied.swf").string()};
    for (int i = 0; i < kBitmaps; ++i) {
        const uint16_t id = static_cast<uint16_t>(i + 1);
        builder.Raw(LongTagRecord(swftag::DefineBitsJpeg2,
                                  DefineBitsJpeg2Body(id, EncodeJpeg(side, side, bench::NoisyGradient(side, side, id), 85))));
        const Bytes jpeg = EncodeJpeg(side, side, bench::NoisyGradient(side, side, id + 1000), 85);
        const std::string path = (folder / ("picture" + std::to_string(id) + ".jpg")).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size()) std::abort();
        std::fclose(f);
        c.cli.push_back("--image");
        c.cli.push_back(std::to_string(id) + "=" + path);
        c.floor.push_back(path);
    }
    const Bytes bytes = builder.ShowFrame().End().Build();
    std::FILE* f = std::fopen(movie.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    // Both sides make the same movie, or the comparison means nothing.
    RunProcess(c.cli);
    RunProcess(c.floor);
    std::ifstream a(c.cli[4], std::ios::binary), b(c.floor[2], std::ios::binary);
    const std::string ours((std::istreambuf_iterator<char>(a)), {}), theirs((std::istreambuf_iterator<char>(b)), {});
    if (ours != theirs) {
        std::fprintf(stderr, "apply and the floor wrote different movies\n");
        std::abort();
    }
    return c;
}

// The pictures' side is the argument: 16 (the files' opening and reading weigh most) and 64
// (their check, a read of every JPEG's coefficients, weighs most).
void BM_ApplyReplaced(benchmark::State& state)
{
    const ReplacedCase c = MakeReplacedCase(static_cast<int>(state.range(0)));
    SideBySide(state, c.cli, c.floor);
}
BENCHMARK(BM_ApplyReplaced)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
