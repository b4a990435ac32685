// quorvant-cli as whole processes against small C programs doing the least the same work
// needs, both started the same way (fork, exec, wait) in turns in every iteration:
//   Version:  `quorvant-cli --version` against a C program printing one line (the target is
//             at most 2x);
//   List:     `list` of a 983040-byte movie of 320 x 240 DefineBitsJPEG2 bitmaps against a C
//             program decoding the same JPEGs with libjpeg-turbo into fresh memory (at most 1.2);
//   ApplyNone: `apply` of that movie with nothing replaced against a C program reading it
//             with stdio and writing the same bytes crash-safe: temporary file, fsync,
//             rename (at most 1.2).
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
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMovieBytes = 983040;

fs::path Folder()
{
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / "quorvant-bench-cli-process";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The movie: 320 x 240 JPEG bitmaps and one frame, exactly 983040 bytes.
std::string TheMovie()
{
    static const std::string path = [] {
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
        const std::string p = (Folder() / "movie.swf").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(movie.data(), 1, movie.size(), f) != movie.size()) std::abort();
        std::fclose(f);
        return p;
    }();
    return path;
}

// Wall time of one run of the program, in milliseconds; its output goes nowhere.
double RunProcess(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::abort();
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

}  // namespace
