// The program's PNG decoder against libpng on the same files in the same run: a 2000 x 2000
// photo-like picture with alpha, the same without alpha, and an interlaced one, all written
// by libpng at zlib level 6 with its default adaptive filtering.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "png/PngImage.h"
#include "png/Trace.h"

namespace {

// Each benchmark names a picture, and Picture turns the name into the path of a PNG that WritePng
// leaves in the temporary folder. Ours and Libpng then decode that same file, so both sides read
// identical bytes. Making the pixels and writing the file happen before the loops and are not
// timed; opening, decoding and releasing are. The side length here is also the width Ours checks
// for and the number of rows Libpng reads.
constexpr int kSide = 2000;

std::string WritePng(const std::string& name, int colorType, bool interlaced)
{
    const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    const std::vector<uint8_t> pixels = bench::PhotoLike(kSide, kSide, channels);
    const std::string path = (std::filesystem::temp_directory_path() / ("quorvant-bench-" + name + ".png")).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The rows lie end to end without padding: with 4 channels, row 1 starts at byte 8000, with 3
    // at byte 6000. The pointers refer into pixels, which must outlive png_write_image.
    for (int y = 0; y < kSide; ++y) {
        rows.push_back(const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * kSide * channels));
    }
    if (interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

// Writes a picture at the first request for its name and reuses the path afterwards, also when the
// library calls a benchmark function again to settle its iteration count. The returned reference
// stays valid as other names are added, because std::map does not move its elements.
const std::string& Picture(const std::string& name)
{
    static std::map<std::string, std::string> paths;
    auto found = paths.find(name);
    if (found != paths.end()) return found->second;
    std::string path;
    if (name == "rgba") path = WritePng(name, PNG_COLOR_TYPE_RGBA, false);
    if (name == "rgb") path = WritePng(name, PNG_COLOR_TYPE_RGB, false);
    if (name == "interlaced") path = WritePng(name, PNG_COLOR_TYPE_RGBA, true);
    return paths[name] = path;
}

void Ours(benchmark::State& state, const std::string& name)
{
    const std::string& path = Picture(name);
    SilenceTrace();
    for (auto _ : state) {
        // A new image in each iteration puts its construction and destruction inside the measured
        // time.
        PngImage image;
        if (image.ReadFile(path) != 1 || image.outputWidth != kSide) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.Pixels());
    }
    SetTraceSink({});
}

void Libpng(benchmark::State& state, const std::string& name)
{
    const std::string& path = Picture(name);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        // Has to come before png_read_update_info, which settles the row layout. png_read_image
        // then makes every Adam7 pass over the same rows, or a single pass for a plain file.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        // Allocated and zeroed inside the timed loop: 8000 x 2000 = 16,000,000 bytes for RGBA,
        // 12,000,000 for RGB.
        std::vector<uint8_t> pixels(rowBytes * kSide);
        std::vector<png_bytep> rows;
        for (int y = 0; y < kSide; ++y) rows.push_back(pixels.data() + static_cast<size_t>(y) * rowBytes);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

// The second argument only labels the result; the string selects the file.
BENCHMARK_CAPTURE(Ours, rgba_2000, std::string("rgba"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libpng, rgba_2000, std::string("rgba"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, rgb_2000, std::string("rgb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libpng, rgb_2000, std::string("rgb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, interlaced_rgba_2000, std::string("interlaced"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libpng, interlaced_rgba_2000, std::string("interlaced"))->Unit(benchmark::kMillisecond);
