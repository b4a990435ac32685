// Small inputs that describe a great deal of decoding, each of which must finish within 30 s
// on one core or be refused: "seconds" is the wall time of one run, "target_seconds" 30.
//  - BM_ExportAtTheBudget: a 51 MB movie of four 4096 x 4095 lossless bitmaps of noisy pixels
//    (the pixels that are slowest to take out as PNG that fit a movie), which decode to just
//    under the default budget and are exported;
//  - BM_ExportPastTheBudget: a movie of 256 such bitmaps of one colour, refused before
//    anything is decoded;
//  - BM_ConvertTinyGif: the 35-byte GIF of an 8192 x 8192 screen holding a 1 x 1 frame;
//  - BM_ConvertRepeatedScans: a progressive JPEG whose smallest scan is repeated 20000 times.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/MovieExport.h"
#include "platform/Messages.h"
#include "conversion/PictureConversion.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / "quorvant-bench-decode-bounds";
        fs::remove_all(f);
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

std::string WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = (Folder() / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
    return path;
}

// A movie of `count` DefineBitsLossless2 records of 4096 x 4095 32-bit pixels, all holding
// the same zlib data.
std::string LosslessMovie(const std::string& name, int count, const Bytes& pixels)
{
    const Bytes packed = Zlib(pixels, 6);
    SwfBuilder builder(10);
    for (int id = 1; id <= count; ++id) {
        builder.LongTag(swftag::DefineBitsLossless2, LosslessBodyRaw(static_cast<uint16_t>(id), 5, 4096, 4095, packed));
    }
    return WriteFile(name, builder.End().Build());
}

// Opaque pixels whose colours vary in their low bits: deflate finds only short matches.
Bytes NoisyPixels()
{
    Bytes pixels(size_t{4096} * 4095 * 4);
    uint32_t state = 12345;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        state = state * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(i / 4 * 7);
        pixels[i] = 255;
        pixels[i + 1] = v;
        pixels[i + 2] = static_cast<uint8_t>(v * 3);
        pixels[i + 3] = static_cast<uint8_t>(state >> 30);
    }
    return pixels;
}

void Report(benchmark::State& state, double seconds)
{
    state.counters["seconds"] = seconds;
    state.counters["target_seconds"] = 30;
}

template <typename Work>
void TimeRuns(benchmark::State& state, Work&& work)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, total / static_cast<double>(state.iterations()));
}

void BM_ExportAtTheBudget(benchmark::State& state)
{
    static const std::string movie = LosslessMovie("noisy.swf", 4, NoisyPixels());
    TimeRuns(state, [&] {
        RecordingMessages quiet;
        ScopedMessages scope(quiet);
        fs::remove_all(Folder() / "noisy");
        if (ExportMovie(movie, Folder() / "noisy", "", false, true) != 0) std::abort();
    });
}
BENCHMARK(BM_ExportAtTheBudget)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ExportPastTheBudget(benchmark::State& state)
{
    static const std::string movie = LosslessMovie("flat.swf", 256, Bytes(size_t{4096} * 4095 * 4, 0));
    TimeRuns(state, [&] {
        RecordingMessages quiet;
        ScopedMessages scope(quiet);
        // The refusal is said on stderr, once a run.
        if (ExportMovie(movie, Folder() / "flat", "", false, true) == 0) std::abort();
    });
}
BENCHMARK(BM_ExportPastTheBudget)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertTinyGif(benchmark::State& state)
{
    // GIF89a, screen 8192 x 8192 with a two-colour table, a 1 x 1 frame: clear, index 1, end.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 0xFF,
                       0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};
    const std::string path = WriteFile("tiny.gif", gif);
    TimeRuns(state, [&] {
        const std::string target = (Folder() / "tiny.png").string();
        fs::remove(target);
        DecodeBudget budget;
        if (ConvertPicture(path, target, &budget).outcome != ConvertedFile::Converted) std::abort();
    });
}
BENCHMARK(BM_ConvertTinyGif)->Unit(benchmark::kMillisecond);

// A progressive JPEG of 512 x 512 from libjpeg, one of its scans then repeated.
Bytes RepeatedScans(int repeats)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 512;
    cinfo.image_height = 512;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(512 * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<JSAMPLE>(x * 5 + cinfo.next_scanline * 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(out, out + size);
    std::free(out);
    // Each scan runs from its start-of-scan marker to the next marker (FF followed by neither
    // 00 nor a restart code); the smallest is repeated right after itself.
    size_t from = 0;
    size_t to = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA) continue;
        size_t end = i + 2;
        while (end + 1 < jpeg.size() &&
               !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) {
            ++end;
        }
        if (to == 0 || end - i < to - from) {
            from = i;
            to = end;
        }
        i = end - 1;
    }
    Bytes result(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(to));
    for (int i = 0; i < repeats; ++i) result.insert(result.end(), jpeg.begin() + from, jpeg.begin() + to);
    result.insert(result.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(to), jpeg.end());
    return result;
}

void BM_ConvertRepeatedScans(benchmark::State& state)
{
    const std::string path = WriteFile("scans.jpg", RepeatedScans(20000));
    TimeRuns(state, [&] {
        const std::string target = (Folder() / "scans-baseline.jpg").string();
        fs::remove(target);
        DecodeBudget budget;
        if (ConvertPicture(path, target, &budget).outcome != ConvertedFile::Failed) std::abort();
    });
}
BENCHMARK(BM_ConvertRepeatedScans)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
