// Exporting a movie of JPEG bitmaps against its peer: reading the movie and writing the same
// number of bytes with stdio. The movie is 983040 bytes: 68 DefineBitsJPEG2 records of 320 x
// 240 pictures, the last one padded so that the file has that size exactly
// (bench/ExportMovie.h). BM_ExportVsStdio times, in the same iterations, the export and two
// peers: the movie read with fread and
//  - the same files (as many, of the same sizes, in the same folders) written with fopen, fwrite
//    and fclose: "ratio" is the export over this peer (the target is at most 1.5);
//  - the same number of bytes written into one file: "ratio_one_file" (file creation included in
//    the export but not in this peer).
// "cpu_ratio" compares processor time instead, the export's second thread (the digests, where
// the process has a second processor) included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportMovie.h"
#include "SideBySide.h"
#include "cli/MovieExport.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMovieBytes = bench::kExportMovieBytes;

struct Setup {
    fs::path folder;
    std::string movie;
    size_t bitmaps = 0;
    std::vector<std::pair<std::string, size_t>> files;  // what an export writes: path, bytes
    size_t fileBytes = 0;
};

void Export(const Setup& s);
void Clear(const Setup& s);

const Setup& TheSetup()
{
    static const Setup setup = [] {
        Setup s;
        s.folder = fs::temp_directory_path() / "quorvant-bench-export";
        fs::remove_all(s.folder);
        fs::create_directories(s.folder);
        s.movie = bench::WriteExportMovie(s.folder, &s.bitmaps);
        // One export shows which files the peer writes.
        Export(s);
        for (const auto& entry : fs::recursive_directory_iterator(s.folder / "out")) {
            if (!entry.is_regular_file()) continue;
            s.files.emplace_back(fs::relative(entry.path(), s.folder / "out").string(), entry.file_size());
            s.fileBytes += entry.file_size();
        }
        Clear(s);
        return s;
    }();
    return setup;
}

// Each export goes to a new folder, as one does (an earlier export is refused without
// --force); the peer likewise writes a new file. Removing the old ones is not timed.
void Clear(const Setup& s)
{
    fs::remove_all(s.folder / "out");
    fs::remove_all(s.folder / "copy");
    fs::remove(s.folder / "copy.bin");
}

void Export(const Setup& s)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    if (ExportMovie(s.movie, s.folder / "out", "", false, true) != 0) std::abort();
}

// The peer: the movie read with fread, and as many bytes written with fwrite into a new file.
void ReadAndWrite(const Setup& s, std::vector<uint8_t>& buffer)
{
    std::FILE* in = std::fopen(s.movie.c_str(), "rb");
    if (!in) std::abort();
    buffer.resize(kMovieBytes);
    if (std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size()) std::abort();
    std::fclose(in);
    const std::string path = (s.folder / "copy.bin").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) std::abort();
    if (std::fclose(out) != 0) std::abort();
    benchmark::DoNotOptimize(buffer.data());
}

// The peer of the same files: each written with fopen, fwrite and fclose from the bytes read.
void ReadAndWriteFiles(const Setup& s, std::vector<uint8_t>& buffer)
{
    std::FILE* in = std::fopen(s.movie.c_str(), "rb");
    if (!in) std::abort();
    buffer.resize(std::max(kMovieBytes, s.fileBytes));
    if (std::fread(buffer.data(), 1, kMovieBytes, in) != kMovieBytes) std::abort();
    std::fclose(in);
    const fs::path copy = s.folder / "copy";
    fs::create_directories(copy / "images");
    fs::create_directories(copy / "sounds");
    size_t at = 0;
    for (const auto& [name, size] : s.files) {
        std::FILE* out = std::fopen((copy / name).c_str(), "wb");
        if (!out || std::fwrite(buffer.data() + at, 1, size, out) != size) std::abort();
        if (std::fclose(out) != 0) std::abort();
        at += size;
    }
    benchmark::DoNotOptimize(buffer.data());
}

// One turn each of `work` per iteration, each into new folders (removing the old ones is not
// timed); `bytes` the bytes an iteration processes.
template <typename Work>
void EachIntoNewFolders(benchmark::State& state, const Setup& s, size_t bytes, Work&& work)
{
    for (auto _ : state) {
        state.PauseTiming();
        Clear(s);
        state.ResumeTiming();
        work();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Export(benchmark::State& state)
{
    const Setup& s = TheSetup();
    EachIntoNewFolders(state, s, kMovieBytes, [&] { Export(s); });
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteStdio(benchmark::State& state)
{
    const Setup& s = TheSetup();
    std::vector<uint8_t> buffer;
    EachIntoNewFolders(state, s, kMovieBytes, [&] { ReadAndWrite(s, buffer); });
}
BENCHMARK(BM_ReadAndWriteStdio)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteSameFilesStdio(benchmark::State& state)
{
    const Setup& s = TheSetup();
    std::vector<uint8_t> buffer;
    EachIntoNewFolders(state, s, s.fileBytes, [&] { ReadAndWriteFiles(s, buffer); });
}
BENCHMARK(BM_ReadAndWriteSameFilesStdio)->Unit(benchmark::kMillisecond);

// All three in every iteration, so that they share the machine's state.
void BM_ExportVsStdio(benchmark::State& state)
{
    const Setup& s = TheSetup();
    std::vector<uint8_t> buffer;
    Phase exported, peer, oneFile;
    for (auto _ : state) {
        Clear(s);
        exported.Time([&] { Export(s); });
        peer.Time([&] { ReadAndWriteFiles(s, buffer); });
        oneFile.Time([&] { ReadAndWrite(s, buffer); });
    }
    state.counters["export_ms"] = exported.WallMs(state);
    state.counters["stdio_files_ms"] = peer.WallMs(state);
    state.counters["stdio_one_file_ms"] = oneFile.WallMs(state);
    state.counters["ratio"] = exported.WallMs(state) / peer.WallMs(state);
    // Processor time of the whole process, both threads of the export (the digests are worked
    // out on a second one while the files are written, where a second processor is there).
    state.counters["export_cpu_ms"] = exported.CpuMs(state);
    state.counters["stdio_files_cpu_ms"] = peer.CpuMs(state);
    state.counters["cpu_ratio"] = exported.CpuMs(state) / peer.CpuMs(state);
    state.counters["ratio_one_file"] = exported.WallMs(state) / oneFile.WallMs(state);
    state.counters["files"] = static_cast<double>(s.files.size());
    state.counters["file_bytes"] = static_cast<double>(s.fileBytes);
    state.counters["bitmaps"] = static_cast<double>(s.bitmaps);
    state.counters["movie_bytes"] = static_cast<double>(kMovieBytes);
}
BENCHMARK(BM_ExportVsStdio)->Unit(benchmark::kMillisecond);

}  // namespace
