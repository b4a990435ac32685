// The rebuild pass against plain stdio, side by side in one run:
//  - a 983040-byte movie rebuilt without replacements, against one fwrite of its bytes;
//  - a movie of 256 bitmaps rebuilt with a JPEG file for each, against reading those files
//    and writing a movie of the same size with plain stdio.
// The "ratio" counter of the SideBySide benchmarks is rebuild time / stdio time. The rebuild
// writes a temporary file and renames it over the output; on ext4 that rename starts the
// writeback of the new file at once (auto_da_alloc), which a plain fwrite over a truncated
// file pays only in part, so run it with TMPDIR on the file system that matters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "swf/format/ByteStream.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kBitmaps = 256;
constexpr size_t kJpegFileBytes = 3800;

void Record(Bytes& out, uint16_t code, const Bytes& body)
{
    PutTagHeader(out, code, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A JPEG that holds a frame header of 64 x 48 pixels, padded to `size` bytes.
Bytes JpegFile(size_t size, uint8_t fill)
{
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x30, 0x00, 0x40, 0x01, 0x01, 0x11, 0x00};
    jpeg.resize(size - 2, fill);
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
}

// Header of a version-8 movie with a 550 x 400 stage, 12 fps, one frame; length patched later.
Bytes MovieHeader()
{
    return {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C, 0x01, 0x00};
}

void PatchLength(Bytes& movie)
{
    const uint32_t n = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(n >> (8 * i));
}

// One bitmap with the shape that shows it and its placement, then a frame.
void BitmapGroup(Bytes& movie, uint16_t bitmapId, const Bytes& jpeg)
{
    Bytes bitmap;
    PutU16LE(bitmap, bitmapId);
    bitmap.insert(bitmap.end(), jpeg.begin(), jpeg.end());
    Record(movie, 21, bitmap);
    // DefineShape: id, bounds 0..1280 x 0..960, one clipped bitmap fill with an empty
    // matrix, no lines, a move and four edges.
    Bytes shape;
    PutU16LE(shape, static_cast<uint32_t>(bitmapId + 1000));
    const Bytes rest = {0x60, 0x00, 0x50, 0x00, 0x01, 0xE0, 0x00, 0x01, 0x41};
    shape.insert(shape.end(), rest.begin(), rest.end());
    PutU16LE(shape, bitmapId);
    const Bytes records = {0x00, 0x00, 0x10, 0x14, 0x27, 0xa1, 0xf4, 0x39, 0x5f, 0x47, 0x44, 0x18, 0x72, 0xc1, 0x80, 0x00};
    shape.insert(shape.end(), records.begin(), records.end());
    Record(movie, 2, shape);
    // PlaceObject2 of the shape at its own depth, moved by 200, 100 twips.
    Bytes place = {0x06};
    PutU16LE(place, bitmapId);
    PutU16LE(place, static_cast<uint32_t>(bitmapId + 1000));
    const Bytes matrix = {0x12, 0xc8, 0x32, 0x00};
    place.insert(place.end(), matrix.begin(), matrix.end());
    Record(movie, 26, place);
    Record(movie, 1, {});
}

// Exactly 983040 bytes of bitmaps, shapes, placements and frames, ending with End.
Bytes LargestMovie()
{
    Bytes movie = MovieHeader();
    for (uint16_t id = 1; movie.size() < MaxMovieBytes - 6000; ++id) BitmapGroup(movie, id, JpegFile(2000, 0x20));
    // A filler record takes the movie to its exact size, End included.
    const size_t fillerBody = MaxMovieBytes - movie.size() - 6 - 2;
    Record(movie, 77, Bytes(fillerBody, 0x55));
    Record(movie, 0, {});
    PatchLength(movie);
    return movie;
}

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvant-bench-rebuild-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

private:
    fs::path folder_;
};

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

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// ---- no replacement: rebuild against one fwrite ----

struct LargestFixture {
    Scratch scratch;
    Bytes movie = LargestMovie();
    RecordingMessages quiet;
    std::unique_ptr<SwfDocument> document;
    LargestFixture()
    {
        ScopedMessages scope(quiet);
        document = std::make_unique<SwfDocument>(movie.data(), static_cast<uint32_t>(movie.size()));
    }
};

LargestFixture& Largest()
{
    static LargestFixture fixture;
    return fixture;
}

double TimeOneFwrite(const std::string& path, const Bytes& bytes)
{
    const auto start = Clock::now();
    WriteAll(path, bytes);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimeRebuild(SwfDocument& document, const std::string& path)
{
    const auto start = Clock::now();
    if (!document.Rebuild(path)) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The rebuild and the other side in turn in every iteration; the time shown is the
// rebuild's, the counter "ratio" the rebuild's total over the other side's.
template <typename Other>
void RebuildSideBySide(benchmark::State& state, SwfDocument& document, const std::string& rebuilt, Other other)
{
    double rebuildTotal = 0;
    double otherTotal = 0;
    for (auto _ : state) {
        const double r = TimeRebuild(document, rebuilt);
        otherTotal += other();
        rebuildTotal += r;
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = rebuildTotal / otherTotal;
}

void BM_UnchangedRebuild(benchmark::State& state)
{
    LargestFixture& f = Largest();
    const std::string out = f.scratch.File("rebuilt.swf");
    for (auto _ : state) state.SetIterationTime(TimeRebuild(*f.document, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.movie.size()));
}
BENCHMARK(BM_UnchangedRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UnchangedOneFwrite(benchmark::State& state)
{
    LargestFixture& f = Largest();
    const std::string out = f.scratch.File("written.swf");
    for (auto _ : state) state.SetIterationTime(TimeOneFwrite(out, f.movie));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.movie.size()));
}
BENCHMARK(BM_UnchangedOneFwrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Both in turn in every iteration; the time shown is the rebuild's.
void BM_UnchangedSideBySide(benchmark::State& state)
{
    LargestFixture& f = Largest();
    const std::string rebuilt = f.scratch.File("side-rebuilt.swf");
    const std::string written = f.scratch.File("side-written.swf");
    RebuildSideBySide(state, *f.document, rebuilt, [&] { return TimeOneFwrite(written, f.movie); });
}
BENCHMARK(BM_UnchangedSideBySide)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- 256 bitmaps replaced by JPEG files: rebuild against stdio reads and writes ----

struct BitmapsFixture {
    Scratch scratch;
    Bytes movie;
    std::vector<std::string> jpegs;
    RecordingMessages quiet;
    std::unique_ptr<SwfDocument> document;
    // The output the plain-stdio side writes: the movie with every bitmap's data exchanged.
    Bytes header;
    std::vector<Bytes> prefixes;  // record header, id and marker pair of each bitmap
    std::vector<Bytes> between;   // the records after each bitmap, up to the next one

    void SplitAroundPictures(const Bytes& rebuilt)
    {
        size_t p = MovieHeader().size();
        header.assign(rebuilt.begin(), rebuilt.begin() + static_cast<long>(p));
        while (p + 2 <= rebuilt.size()) {
            const uint32_t word = rebuilt[p] | rebuilt[p + 1] << 8;
            uint32_t length = word & 0x3F;
            size_t headerSize = 2;
            if (length == 0x3F) {
                length = rebuilt[p + 2] | rebuilt[p + 3] << 8 | rebuilt[p + 4] << 16 |
                         static_cast<uint32_t>(rebuilt[p + 5]) << 24;
                headerSize = 6;
            }
            const auto at = rebuilt.begin() + static_cast<long>(p);
            if (word >> 6 == 21) {
                prefixes.emplace_back(at, at + static_cast<long>(headerSize + 6));
                between.emplace_back();
            } else if (!between.empty()) {
                between.back().insert(between.back().end(), at, at + static_cast<long>(headerSize + length));
            }
            p += headerSize + length;
        }
        if (prefixes.size() != kBitmaps) std::abort();
    }

    BitmapsFixture()
    {
        movie = MovieHeader();
        for (int i = 0; i < kBitmaps; ++i) BitmapGroup(movie, static_cast<uint16_t>(i + 1), JpegFile(1000, 0x30));
        Record(movie, 0, {});
        PatchLength(movie);
        for (int i = 0; i < kBitmaps; ++i) {
            jpegs.push_back(scratch.File("picture" + std::to_string(i) + ".jpg"));
            WriteAll(jpegs.back(), JpegFile(kJpegFileBytes, static_cast<uint8_t>(i)));
        }
        ScopedMessages scope(quiet);
        document = std::make_unique<SwfDocument>(movie.data(), static_cast<uint32_t>(movie.size()));
        for (int i = 0; i < kBitmaps; ++i) {
            if (!document->RegisterImage(static_cast<uint16_t>(i + 1), jpegs[static_cast<size_t>(i)])) std::abort();
        }
        // The records around the pictures as the rebuild writes them, for the plain-stdio side.
        const std::string probe = scratch.File("probe.swf");
        if (!document->Rebuild(probe)) std::abort();
        SplitAroundPictures(ReadAll(probe));
    }
};

BitmapsFixture& Bitmaps()
{
    static BitmapsFixture fixture;
    return fixture;
}

// Reads every picture file and writes a movie of the same layout with plain stdio.
double TimeStdioPictures(BitmapsFixture& f, const std::string& path)
{
    static std::vector<uint8_t> buffer(1 << 20);
    const auto start = Clock::now();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(f.header.data(), 1, f.header.size(), out);
    for (int i = 0; i < kBitmaps; ++i) {
        std::FILE* in = std::fopen(f.jpegs[static_cast<size_t>(i)].c_str(), "rb");
        if (!in) std::abort();
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        const Bytes& prefix = f.prefixes[static_cast<size_t>(i)];
        std::fwrite(prefix.data(), 1, prefix.size(), out);
        std::fwrite(buffer.data(), 1, n, out);
        const Bytes& rest = f.between[static_cast<size_t>(i)];
        std::fwrite(rest.data(), 1, rest.size(), out);
    }
    std::fclose(out);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PicturesRebuild(benchmark::State& state)
{
    BitmapsFixture& f = Bitmaps();
    const std::string out = f.scratch.File("rebuilt.swf");
    for (auto _ : state) state.SetIterationTime(TimeRebuild(*f.document, out));
}
BENCHMARK(BM_PicturesRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PicturesStdio(benchmark::State& state)
{
    BitmapsFixture& f = Bitmaps();
    const std::string out = f.scratch.File("written.swf");
    for (auto _ : state) state.SetIterationTime(TimeStdioPictures(f, out));
}
BENCHMARK(BM_PicturesStdio)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PicturesSideBySide(benchmark::State& state)
{
    BitmapsFixture& f = Bitmaps();
    const std::string rebuilt = f.scratch.File("side-rebuilt.swf");
    const std::string written = f.scratch.File("side-written.swf");
    RebuildSideBySide(state, *f.document, rebuilt, [&] { return TimeStdioPictures(f, written); });
    // Both sides write the same number of bytes.
    std::error_code ec;
    state.counters["sameSize"] = fs::file_size(rebuilt, ec) == fs::file_size(written, ec) ? 1 : 0;
}
BENCHMARK(BM_PicturesSideBySide)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
