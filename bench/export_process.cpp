// `quorvant-cli export` as a whole process against a small C program writing the same files,
// both started the same way (fork, exec, wait) in turns in every iteration:
//   Export:      `export MOVIE -o DIR` of the 983040-byte movie of 68 DefineBitsJPEG2 bitmaps
//                of 320 x 240 (bench/ExportMovie.h; 69 files with the manifest) against
//                bench/probes/ExportFloor.c, which reads the movie, walks its records and
//                writes the same files under the same names with open, write and close: each
//                JPEG as stored and the manifest, whose bytes it takes from the export made
//                once before (it works out no digest). The two folders are checked to hold
//                the same bytes before the turns begin. The target is at most 1.5.
//   FolderJobs:  `export --in-dir MOVIES --out-dir EXPORTS` of a folder of 12 generated movies
//                (24 JPEG bitmaps and two 640 x 480 lossless bitmaps each, whose PNG files are
//                compressed) with -j 1 against -j 3; run pinned to three cores, "speedup_min"
//                and "speedup_median" are the -j 1 times over the -j 3 ones. Both runs are
//                checked to write the same files.
// Every turn writes into a new folder (the earlier one is removed just before, untimed).
// Counters: each side's fastest and median turn in milliseconds and the ratios of the fastest
// and of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ExportMovie.h"
#include "PhotoLike.h"
#include "Processes.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using bench::Median;
using bench::RunProcess;

fs::path Folder()
{
    static const fs::path folder = bench::ScratchFolder("quorvant-bench-export-process");
    return folder;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `folder` by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    }
    return files;
}

struct Sides {
    std::vector<double> ours, theirs;
};

void Report(benchmark::State& state, const Sides& s, const char* ours, const char* theirs, const char* ratio)
{
    const double oursMin = *std::min_element(s.ours.begin(), s.ours.end());
    const double theirsMin = *std::min_element(s.theirs.begin(), s.theirs.end());
    state.counters[std::string(ours) + "_min_ms"] = oursMin;
    state.counters[std::string(ours) + "_median_ms"] = Median(s.ours);
    state.counters[std::string(theirs) + "_min_ms"] = theirsMin;
    state.counters[std::string(theirs) + "_median_ms"] = Median(s.theirs);
    state.counters[std::string(ratio) + "_min"] = oursMin / theirsMin;
    state.counters[std::string(ratio) + "_median"] = Median(s.ours) / Median(s.theirs);
}

void BM_Export(benchmark::State& state)
{
    const fs::path folder = Folder() / "one";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string movie = bench::WriteExportMovie(folder);
    const fs::path ours = folder / "exported", theirs = folder / "floor";
    const std::vector<std::string> cli = {QUORVANT_CLI, "export", movie, "-o", ours.string()};
    // One export gives the manifest the floor writes; the floor's folder must then hold the
    // same files with the same bytes, or the comparison would mean nothing.
    RunProcess(cli);
    const std::string manifest = (folder / "manifest.json").string();
    fs::copy_file(ours / "manifest.json", manifest);
    const std::vector<std::string> floor = {EXPORT_FLOOR, movie, manifest, theirs.string()};
    RunProcess(floor);
    const std::map<std::string, std::string> exported = Tree(ours);
    if (Tree(theirs) != exported) {
        std::fprintf(stderr, "the floor's files differ from the export's\n");
        std::abort();
    }
    Sides s;
    for (auto _ : state) {
        fs::remove_all(ours);
        s.ours.push_back(RunProcess(cli));
        fs::remove_all(theirs);
        s.theirs.push_back(RunProcess(floor));
    }
    Report(state, s, "cli", "floor", "ratio");
    state.counters["files"] = static_cast<double>(exported.size());
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// A movie of the folder: 24 JPEG bitmaps and two lossless ones (32-bit, photo-like), each
// movie's pictures of its own.
void WriteFolderMovie(const fs::path& path, uint32_t seed)
{
    SwfBuilder builder(8);
    uint16_t id = 1;
    for (int i = 0; i < 24; ++i, ++id) {
        const Bytes jpeg = EncodeJpeg(320, 240, bench::NoisyGradient(320, 240, seed * 100 + id), 85);
        builder.Raw(LongTagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, jpeg)));
    }
    constexpr int kWidth = 640, kHeight = 480;
    const std::vector<uint8_t> rgb = bench::PhotoLike(kWidth, kHeight * 2, 3);
    for (int i = 0; i < 2; ++i, ++id) {
        Bytes argb;
        argb.reserve(static_cast<size_t>(kWidth) * kHeight * 4);
        const size_t first = (static_cast<size_t>(i) * kHeight + seed % 7) * kWidth * 3;
        for (size_t p = 0; p < static_cast<size_t>(kWidth) * kHeight; ++p) {
            argb.push_back(0xFF);
            for (int c = 0; c < 3; ++c) argb.push_back(rgb[(first + p * 3 + c) % rgb.size()]);
        }
        builder.Raw(LongTagRecord(swftag::DefineBitsLossless2, LosslessBody(id, 5, kWidth, kHeight, argb)));
    }
    builder.ShowFrame();
    const Bytes bytes = builder.End().Build();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

void BM_FolderJobs(benchmark::State& state)
{
    constexpr int kMovies = 12;
    const fs::path folder = Folder() / "folder";
    fs::remove_all(folder);
    fs::create_directories(folder / "movies");
    for (int i = 0; i < kMovies; ++i) {
        WriteFolderMovie(folder / "movies" / ("movie" + std::to_string(i) + ".swf"), static_cast<uint32_t>(i + 1));
    }
    const fs::path one = folder / "one-job", three = folder / "three-jobs";
    const auto command = [&](const fs::path& out, const char* jobs) {
        return std::vector<std::string>{QUORVANT_CLI, "export", "--in-dir", (folder / "movies").string(),
                                        "--out-dir",  out.string(), "-j", jobs};
    };
    Sides s;
    for (auto _ : state) {
        fs::remove_all(one);
        s.ours.push_back(RunProcess(command(one, "1")));
        fs::remove_all(three);
        s.theirs.push_back(RunProcess(command(three, "3")));
    }
    if (Tree(one) != Tree(three)) {
        std::fprintf(stderr, "-j 1 and -j 3 wrote different files\n");
        std::abort();
    }
    Report(state, s, "j1", "j3", "speedup");
    state.counters["movies"] = kMovies;
}
BENCHMARK(BM_FolderJobs)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
