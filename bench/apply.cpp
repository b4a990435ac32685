// `quorvant-cli apply` of a 2000 x 2000 PNG with alpha against the same work done with
// libpng and zlib alone, side by side in one run. The apply side runs the real program
// (apply MOVIE -o OUT --image 5=PICTURE on the sample movie); the other side, in this process,
// reads the movie, decodes the PNG with libpng, premultiplies its pixels into ARGB,
// compresses them with zlib at its default level and writes the movie with the new
// DefineBitsLossless2 record in place of the old one. The counter "ratio" is apply's time
// over the other side's (the target is at most 1.10); "ratio_with_fsync" counts on the other
// side the fsync that apply makes before it renames the new movie into place, and
// "cpu_ratio" compares processor time alone.
//
// Two pictures: a photo-like one (gradients and fine grain, slow to compress) and a drawing
// (flat areas with soft edges, quick to compress, so the decoding weighs more).
#include <benchmark/benchmark.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "swf/format/ByteStream.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 2000;
constexpr uint16_t kBitmapId = 5;  // the sample movie's DefineBitsLossless2
constexpr uint16_t kDefineBitsLossless2 = 36;

// Flat regions of a few colours with soft edges and a translucent band, as a drawing has.
Bytes Drawing(int width, int height)
{
    Bytes out(static_cast<size_t>(width) * height * 4);
    const uint8_t palette[6][3] = {{250, 240, 220}, {40, 90, 160}, {200, 60, 50}, {30, 30, 30}, {90, 170, 80}, {240, 200, 40}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            const int ring = (dx * dx + dy * dy) / 40000;
            const int cell = ((x / 173) + (y / 229) * 3 + ring) % 6;
            uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
            // A soft edge: the pixels next to a cell border take the mean of two colours.
            const int next = (cell + 1) % 6;
            const bool edge = x % 173 == 0 || y % 229 == 0;
            for (int c = 0; c < 3; ++c) {
                p[c] = edge ? static_cast<uint8_t>((palette[cell][c] + palette[next][c]) / 2) : palette[cell][c];
            }
            p[3] = y > height / 3 && y < height / 2 ? static_cast<uint8_t>(128 + (x % 128)) : 255;
        }
    }
    return out;
}

void WritePng(const std::string& path, const Bytes& rgba)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * kSide * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Bytes ReadAll(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    Bytes bytes;
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
    std::fclose(file);
    return bytes;
}

// Where the record of the bitmap to replace starts and ends in the movie.
struct Span {
    size_t begin = 0, end = 0;
};

Span BitmapRecord(const Bytes& movie)
{
    const size_t rectBits = 5 + 4 * (movie[8] >> 3);
    size_t p = 8 + (rectBits + 7) / 8 + 4;
    while (p + 2 <= movie.size()) {
        const uint32_t word = movie[p] | movie[p + 1] << 8;
        uint32_t length = word & 0x3F;
        size_t header = 2;
        if (length == 0x3F) {
            length = movie[p + 2] | movie[p + 3] << 8 | movie[p + 4] << 16 | static_cast<uint32_t>(movie[p + 5]) << 24;
            header = 6;
        }
        if (word >> 6 == kDefineBitsLossless2 && (movie[p + header] | movie[p + header + 1] << 8) == kBitmapId) {
            return {p, p + header + length};
        }
        if (word >> 6 == 0) break;
        p += header + length;
    }
    std::abort();
}

struct Fixture {
    fs::path folder;
    std::string movie, photo, drawing;
    explicit Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvant-bench-apply-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        movie = QUORVANT_SOURCE_DIR "/samples/sample.swf";
        photo = (folder / "photo.png").string();
        drawing = (folder / "drawing.png").string();
        WritePng(photo, bench::PhotoLike(kSide, kSide, 4));
        WritePng(drawing, Drawing(kSide, kSide));
    }
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

// The real program, its output thrown away; the time from start to exit.
double TimeApply(const std::string& movie, const std::string& picture, const std::string& out)
{
    const std::string image = std::to_string(kBitmapId) + "=" + picture;
    const char* argv[] = {QUORVANT_CLI, "apply", movie.c_str(), "-o", out.c_str(), "--image", image.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, QUORVANT_CLI, &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

// The same work with libpng and zlib: read the movie, decode, premultiply, compress, write.
double TimeLibraries(const std::string& movie, const std::string& picture, const std::string& out)
{
    const auto start = Clock::now();
    const Bytes original = ReadAll(movie);
    const Span old = BitmapRecord(original);

    std::FILE* in = std::fopen(picture.c_str(), "rb");
    if (!in) std::abort();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels.data() + static_cast<size_t>(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);

    // RGBA into premultiplied ARGB.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint32_t a = pixels[i + 3];
        const uint8_t r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        pixels[i] = static_cast<uint8_t>(a);
        pixels[i + 1] = static_cast<uint8_t>(r * a / 255);
        pixels[i + 2] = static_cast<uint8_t>(g * a / 255);
        pixels[i + 3] = static_cast<uint8_t>(b * a / 255);
    }
    uLongf packed = compressBound(static_cast<uLong>(pixels.size()));
    Bytes compressed(packed);
    if (compress2(compressed.data(), &packed, pixels.data(), static_cast<uLong>(pixels.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        std::abort();
    }

    Bytes record;
    PutU16LE(record, kDefineBitsLossless2 << 6 | 0x3F);
    PutU32LE(record, static_cast<uint32_t>(7 + packed));
    PutU16LE(record, kBitmapId);
    record.push_back(5);
    PutU16LE(record, width);
    PutU16LE(record, height);
    Bytes header(original.begin(), original.begin() + static_cast<long>(old.begin));
    const uint32_t total = static_cast<uint32_t>(original.size() - (old.end - old.begin) + record.size() + packed);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(total >> (8 * i));

    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(record.data(), 1, record.size(), file);
    std::fwrite(compressed.data(), 1, packed, file);
    std::fwrite(original.data() + old.end, 1, original.size() - old.end, file);
    if (std::fclose(file) != 0) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// apply puts a movie on disk (fsync) before it takes the old file's place; the plain side
// does not. This is what that costs for the file the plain side just wrote.
double TimeFsync(const std::string& path)
{
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time (user and system) of this thread, or of the children waited for.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both in turn in every iteration; the time shown is apply's.
void SideBySide(benchmark::State& state, const std::string& picture)
{
    Fixture& f = Files();
    const std::string applied = f.File("applied.swf");
    const std::string written = f.File("written.swf");
    double applyTotal = 0;
    double librariesTotal = 0;
    double applyCpu = 0;
    double librariesCpu = 0;
    double fsyncTotal = 0;
    for (auto _ : state) {
        const double children = CpuSeconds(RUSAGE_CHILDREN);
        const double a = TimeApply(f.movie, picture, applied);
        applyCpu += CpuSeconds(RUSAGE_CHILDREN) - children;
        const double self = CpuSeconds(RUSAGE_THREAD);
        librariesTotal += TimeLibraries(f.movie, picture, written);
        librariesCpu += CpuSeconds(RUSAGE_THREAD) - self;
        fsyncTotal += TimeFsync(written);
        applyTotal += a;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["apply_ms"] = applyTotal * 1000 / n;
    state.counters["libraries_ms"] = librariesTotal * 1000 / n;
    state.counters["ratio"] = applyTotal / librariesTotal;
    state.counters["fsync_ms"] = fsyncTotal * 1000 / n;
    state.counters["ratio_with_fsync"] = applyTotal / (librariesTotal + fsyncTotal);
    // The same in processor time, which the machine's other work disturbs less.
    state.counters["apply_cpu_ms"] = applyCpu * 1000 / n;
    state.counters["libraries_cpu_ms"] = librariesCpu * 1000 / n;
    state.counters["cpu_ratio"] = applyCpu / librariesCpu;
    std::error_code ec;
    state.counters["apply_bytes"] = static_cast<double>(fs::file_size(applied, ec));
    state.counters["libraries_bytes"] = static_cast<double>(fs::file_size(written, ec));
}

void BM_ApplyPhotoVsLibraries(benchmark::State& state)
{
    SideBySide(state, Files().photo);
}
BENCHMARK(BM_ApplyPhotoVsLibraries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ApplyDrawingVsLibraries(benchmark::State& state)
{
    SideBySide(state, Files().drawing);
}
BENCHMARK(BM_ApplyDrawingVsLibraries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
