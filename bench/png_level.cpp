// The PNG files export writes, at each zlib level of --png-level, against libpng writing the
// same 2000 x 2000 photo-like RGB pixels at the same level, row filters and strategy into memory
// (straight from the rows, nothing else done): "ratio_min" / "ratio_median" are the export
// writer's fastest and median times over libpng's (the target is at most 1.2).
// BM_DefaultLevelWriteVsDecode times, in turns, the writer at export's default level and libpng
// decoding the file it wrote, the yardstick of that default: writing it should take at most
// twice as long.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "platform/PngWriter.h"
#include "swf/media/AssetExport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 2000;

const std::vector<uint8_t>& Photo()
{
    static const std::vector<uint8_t> pixels = bench::PhotoLike(kSide, kSide, 3);
    return pixels;
}

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng alone at the level: the floor.
void LibpngWrite(const std::vector<uint8_t>& rgb, int level, std::vector<uint8_t>& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PngFiltersForLevel(level));
    png_set_compression_strategy(png, PngStrategyForLevel(level));
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * kSide * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_PngLevel(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& rgb = Photo();
    std::vector<uint8_t> ours, theirs;
    std::vector<double> oursMs, theirsMs;
    for (auto _ : state) {
        auto t = Clock::now();
        std::string problem;
        if (!EncodePng(rgb.data(), kSide, kSide, false, ours, problem, level)) std::abort();
        oursMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        LibpngWrite(rgb, level, theirs);
        theirsMs.push_back(Ms(Clock::now() - t));
    }
    std::sort(oursMs.begin(), oursMs.end());
    std::sort(theirsMs.begin(), theirsMs.end());
    state.counters["export_min_ms"] = oursMs.front();
    state.counters["export_median_ms"] = oursMs[oursMs.size() / 2];
    state.counters["libpng_min_ms"] = theirsMs.front();
    state.counters["libpng_median_ms"] = theirsMs[theirsMs.size() / 2];
    state.counters["ratio_min"] = oursMs.front() / theirsMs.front();
    state.counters["ratio_median"] = oursMs[oursMs.size() / 2] / theirsMs[theirsMs.size() / 2];
    state.counters["png_bytes"] = static_cast<double>(ours.size());
    state.counters["default"] = level == kDefaultExportPngLevel ? 1 : 0;
}
BENCHMARK(BM_PngLevel)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The default level's yardstick side by side in every iteration: the export's writer at that
// level against libpng decoding the file it wrote ("ratio_min" / "ratio_median": writing over
// decoding, the target is at most 2).
void BM_DefaultLevelWriteVsDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = Photo();
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
    std::vector<double> writeMs, decodeMs;
    for (auto _ : state) {
        auto t = Clock::now();
        std::string problem;
        if (!EncodePng(photo.data(), kSide, kSide, false, file, problem, kDefaultExportPngLevel)) std::abort();
        writeMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) std::abort();
        image.format = PNG_FORMAT_RGB;
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) std::abort();
        decodeMs.push_back(Ms(Clock::now() - t));
        if (rgb != photo) std::abort();
    }
    std::sort(writeMs.begin(), writeMs.end());
    std::sort(decodeMs.begin(), decodeMs.end());
    state.counters["write_min_ms"] = writeMs.front();
    state.counters["write_median_ms"] = writeMs[writeMs.size() / 2];
    state.counters["decode_min_ms"] = decodeMs.front();
    state.counters["decode_median_ms"] = decodeMs[decodeMs.size() / 2];
    state.counters["ratio_min"] = writeMs.front() / decodeMs.front();
    state.counters["ratio_median"] = writeMs[writeMs.size() / 2] / decodeMs[decodeMs.size() / 2];
    state.counters["level"] = kDefaultExportPngLevel;
}
BENCHMARK(BM_DefaultLevelWriteVsDecode)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace
