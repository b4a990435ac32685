// A progressive 2000 x 2000 JPEG given to apply, which transcodes it losslessly to baseline,
// against `jpegtran -optimize` doing that transcode alone, both whole processes started the
// same way in turns. The apply side replaces the sample movie's JPEG bitmap with it, so it also
// reads and writes that movie (12 KB), crash-safe with its fsync, which jpegtran does not.
// Counters: each side's fastest and median turn in milliseconds and "ratio_min" /
// "ratio_median", apply's over jpegtran's (the target is at most 1.15).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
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
#include "Processes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 2000;

using bench::Median;
using bench::RunProcess;

fs::path Folder()
{
    static const fs::path folder = bench::ScratchFolder("quorvant-bench-jpeg-transcode");
    return folder;
}

// The photo as a progressive JPEG of quality 90, written by libjpeg.
std::string TheJpeg()
{
    static const std::string path = [] {
        const std::vector<uint8_t> rgb = bench::PhotoLike(kSide, kSide, 3);
        const std::string p = (Folder() / "progressive.jpg").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) std::abort();
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        cinfo.image_width = kSide;
        cinfo.image_height = kSide;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_simple_progression(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(cinfo.next_scanline) * kSide * 3);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ProgressiveJpeg(benchmark::State& state)
{
    const std::string jpeg = TheJpeg();
    const std::string movie = std::string(QUORVANT_SOURCE_DIR) + "/samples/sample.swf";
    const std::string applied = (Folder() / "applied.swf").string();
    const std::string baseline = (Folder() / "baseline.jpg").string();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(RunProcess({QUORVANT_CLI, "apply", movie, "-o", applied, "--image", "1=" + jpeg}));
        theirs.push_back(RunProcess({"jpegtran", "-optimize", "-outfile", baseline, jpeg}));
    }
    const double oursMin = *std::min_element(ours.begin(), ours.end());
    const double theirsMin = *std::min_element(theirs.begin(), theirs.end());
    state.counters["apply_min_ms"] = oursMin;
    state.counters["apply_median_ms"] = Median(ours);
    state.counters["jpegtran_min_ms"] = theirsMin;
    state.counters["jpegtran_median_ms"] = Median(theirs);
    state.counters["ratio_min"] = oursMin / theirsMin;
    state.counters["ratio_median"] = Median(ours) / Median(theirs);
}
BENCHMARK(BM_ProgressiveJpeg)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
