// GIF, WebP (lossy and lossless), BMP and 16-bit PNG pictures of 2000 x 2000 as the
// replacement of a lossless bitmap, against the floor of that work, side by side in one run.
// The program's side converts the picture (ConvertPicture handing its pixels on), registers
// the pixels, rebuilds the sample movie into memory and writes it with one fwrite; the floor
// decodes the picture with giflib / libwebp / libpng (a BMP: its rows read as they are),
// premultiplies the pixels into ARGB, compresses them with zlib at its default level and
// fwrites them. "ratio_min" / "ratio_median" are the program's fastest and median times
// over the floor's (the target is at most 1.2). Both sides run in this process.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "PhotoLike.h"
#include "conversion/PictureConversion.h"
#include "png/PngImage.h"
#include "swf/format/ByteStream.h"
#include "swf/media/LosslessBitmap.h"
#include "swf/document/SwfDocument.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 2000;
enum Kind { Gif, WebpLossy, WebpLossless, Bmp, Png16 };

const Bytes& Rgb()
{
    static const Bytes pixels = bench::PhotoLike(kSide, kSide, 3);
    return pixels;
}

// The run's fixtures and outputs, removed when the program ends.
fs::path Folder()
{
    struct Made {
        fs::path path;
        Made() : path(fs::temp_directory_path() / ("quorvant_bench_lossless_" + std::to_string(getpid())))
        {
            fs::create_directories(path);
        }
        ~Made()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Made folder;
    return folder.path;
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

Bytes ReadFile(const fs::path& path)
{
    Bytes bytes(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return bytes;
}

// A GIF of the photo in a 6 x 6 x 6 colour cube.
void MakeGif(const fs::path& path)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) std::abort();
    GifColorType colours[256] = {};
    for (int i = 0; i < 216; ++i) {
        colours[i] = {static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                      static_cast<GifByteType>(i % 6 * 51)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_ERROR) std::abort();
    if (EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr) == GIF_ERROR) std::abort();
    std::vector<GifPixelType> row(kSide);
    const Bytes& rgb = Rgb();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
            row[x] = static_cast<GifPixelType>((p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 + (p[2] + 25) / 51);
        }
        if (EGifPutLine(gif, row.data(), kSide) == GIF_ERROR) std::abort();
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) std::abort();
}

void MakeWebp(const fs::path& path, bool lossless)
{
    uint8_t* out = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGB(Rgb().data(), kSide, kSide, kSide * 3, &out)
                                 : WebPEncodeRGB(Rgb().data(), kSide, kSide, kSide * 3, 85, &out);
    if (size == 0) std::abort();
    WriteFile(path, Bytes(out, out + size));
    WebPFree(out);
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP (the rows of 6000 bytes need no padding).
void MakeBmp(const fs::path& path)
{
    Bytes b = {'B', 'M'};
    const uint32_t pixelBytes = uint32_t{kSide} * kSide * 3;
    Put32(b, 54 + pixelBytes);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, kSide);
    Put32(b, kSide);
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    const Bytes& rgb = Rgb();
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
            b.insert(b.end(), {p[2], p[1], p[0]});
        }
    }
    WriteFile(path, b);
}

void MakePng16(const fs::path& path)
{
    std::vector<uint16_t> samples(Rgb().size());
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(Rgb()[i] * 257);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_LINEAR_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr)) std::abort();
}

const fs::path& Picture(Kind kind)
{
    static fs::path paths[5];
    fs::path& path = paths[kind];
    if (path.empty()) {
        static const char* const names[] = {"photo.gif", "lossy.webp", "lossless.webp", "photo.bmp", "photo16.png"};
        path = Folder() / names[kind];
        switch (kind) {
        case Gif: MakeGif(path); break;
        case WebpLossy: MakeWebp(path, false); break;
        case WebpLossless: MakeWebp(path, true); break;
        case Bmp: MakeBmp(path); break;
        case Png16: MakePng16(path); break;
        }
    }
    return path;
}

// ---- the floor ----

// R, G, B, A of the picture, decoded by its library.
Bytes DecodeWithLibrary(Kind kind, const Bytes& file)
{
    Bytes rgba(static_cast<size_t>(kSide) * kSide * 4);
    if (kind == Gif) {
        struct Source {
            const Bytes* data;
            size_t at;
        } source{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, [](GifFileType* g, GifByteType* into, int count) {
            auto* s = static_cast<Source*>(g->UserData);
            const size_t n = std::min(static_cast<size_t>(count), s->data->size() - s->at);
            std::memcpy(into, s->data->data() + s->at, n);
            s->at += n;
            return static_cast<int>(n);
        }, &error);
        if (!gif || DGifSlurp(gif) == GIF_ERROR) std::abort();
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        for (size_t i = 0; i < static_cast<size_t>(kSide) * kSide; ++i) {
            const GifColorType& c = map->Colors[frame.RasterBits[i]];
            rgba[i * 4] = c.Red;
            rgba[i * 4 + 1] = c.Green;
            rgba[i * 4 + 2] = c.Blue;
            rgba[i * 4 + 3] = 255;
        }
        DGifCloseFile(gif, &error);
    } else if (kind == WebpLossy || kind == WebpLossless) {
        if (!WebPDecodeRGBAInto(file.data(), file.size(), rgba.data(), rgba.size(), kSide * 4)) std::abort();
    } else if (kind == Bmp) {
        for (int y = 0; y < kSide; ++y) {
            const uint8_t* in = &file[54 + static_cast<size_t>(kSide - 1 - y) * kSide * 3];
            uint8_t* out = &rgba[static_cast<size_t>(y) * kSide * 4];
            for (int x = 0; x < kSide; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
        }
    } else {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) std::abort();
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) std::abort();
    }
    return rgba;
}

void Floor(Kind kind, const fs::path& picture, const fs::path& out)
{
    Bytes rgba = DecodeWithLibrary(kind, ReadFile(picture));
    for (size_t i = 0; i < rgba.size(); i += 4) ToPremultipliedArgb(&rgba[i]);
    uLongf size = compressBound(rgba.size());
    Bytes packed(size);
    if (compress2(packed.data(), &size, rgba.data(), rgba.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(packed.data(), 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

// ---- the program ----

void Program(const Bytes& movie, const fs::path& picture, const fs::path& out)
{
    const fs::path target = Folder() / "converted";
    fs::remove(target);
    ConvertedFile converted = ConvertPicture(picture.string(), target.string(), nullptr, true);
    if (converted.outcome != ConvertedFile::Converted || !converted.pixels) std::abort();
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    if (!document.RegisterImagePixels(5, std::move(converted.pixels), converted.alpha)) std::abort();
    StreamPtr memory(CreateMemoryWriter());
    if (!document.RebuildInto(memory.get())) std::abort();
    auto* writer = static_cast<MemoryWriter*>(memory.get());
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(writer->Data(), 1, writer->Size(), f) != static_cast<size_t>(writer->Size()) || std::fclose(f) != 0) {
        std::abort();
    }
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_LosslessReplacement(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    static const char* const labels[] = {"GIF", "WebP lossy", "WebP lossless", "BMP 24-bit", "PNG 16-bit"};
    state.SetLabel(labels[kind]);
    const fs::path& picture = Picture(kind);
    const Bytes movie = ReadFile(QUORVANT_SOURCE_DIR "/samples/sample.swf");
    const fs::path out = Folder() / "out";
    std::vector<double> oursMs, floorMs;
    for (auto _ : state) {
        auto t = Clock::now();
        Program(movie, picture, out);
        oursMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        Floor(kind, picture, out);
        floorMs.push_back(Ms(Clock::now() - t));
    }
    std::sort(oursMs.begin(), oursMs.end());
    std::sort(floorMs.begin(), floorMs.end());
    state.counters["program_min_ms"] = oursMs.front();
    state.counters["program_median_ms"] = oursMs[oursMs.size() / 2];
    state.counters["floor_min_ms"] = floorMs.front();
    state.counters["floor_median_ms"] = floorMs[floorMs.size() / 2];
    state.counters["ratio_min"] = oursMs.front() / floorMs.front();
    state.counters["ratio_median"] = oursMs[oursMs.size() / 2] / floorMs[floorMs.size() / 2];
}
BENCHMARK(BM_LosslessReplacement)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace
