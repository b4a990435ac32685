// Analysing a movie of the largest size the editor opens (983040 bytes), made of
// DefineBitsJPEG2 bitmaps that are all previewed, against decoding the same JPEG data with
// libjpeg-turbo alone. BM_AnalyseVsDecode times both in the same iterations and reports
// their ratio (the analysis should take at most 1.2 times the plain decoding).
//
// The previews bound: a movie of 256 lossless bitmaps that each declare 4096 x 4095 pixels
// and hold no data, and one of the largest full lossless bitmaps that fit the size limit,
// against inflating their data with zlib alone. Either must open in well under 2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "PhotoLike.h"
#include "SideBySide.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "platform/ErrorReport.h"
#include "swf/document/SwfDocument.h"

using namespace testsupport;

namespace {

struct Fixture {
    Bytes movie;
    std::vector<Bytes> jpegs;
    size_t pixels = 0;
};

const Fixture& MovieOfJpegBitmaps()
{
    static const Fixture fixture = [] {
        Fixture f;
        const int width = 320;
        const int height = 240;
        SwfBuilder builder(8);
        Bytes records;
        const size_t header = builder.FirstTagOffset();
        const size_t endTag = 2;
        uint16_t id = 1;
        for (;;) {
            const Bytes jpeg = EncodeJpeg(width, height, bench::NoisyGradient(width, height, id), 85);
            const Bytes record = LongTagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, jpeg));
            // Room for this record, the filler record (6-byte header) and the End tag.
            if (header + records.size() + record.size() + 6 + endTag > MaxMovieBytes) break;
            Append(records, record);
            f.jpegs.push_back(jpeg);
            f.pixels += static_cast<size_t>(width) * height;
            ++id;
        }
        // An unknown tag fills the movie to exactly 983040 bytes.
        const size_t filler = MaxMovieBytes - header - records.size() - endTag - 6;
        Append(records, LongTagRecord(1000, Bytes(filler, 0)));
        f.movie = builder.Raw(records).End().Build();
        if (f.movie.size() != MaxMovieBytes) std::abort();
        return f;
    }();
    return fixture;
}

struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

// Decodes one JPEG stream into BGR rows, as a viewer would.
bool DecodeAlone(const Bytes& jpeg, std::vector<uint8_t>& out)
{
    jpeg_decompress_struct cinfo;
    ErrorJump error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    out.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void Analyse(const Fixture& f)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    SwfDocument document(f.movie.data(), static_cast<uint32_t>(f.movie.size()));
    if (document.images.Count() != static_cast<int32_t>(f.jpegs.size())) std::abort();
    for (const auto& entry : document.images) {
        if (entry->preview == 0) std::abort();
    }
    benchmark::DoNotOptimize(document.images.Count());
}

// Every picture is decoded into a block of its own, and all are kept to the end, as the
// document keeps every preview.
void DecodeAll(const Fixture& f)
{
    std::vector<std::vector<uint8_t>> pictures(f.jpegs.size());
    for (size_t i = 0; i < f.jpegs.size(); ++i) {
        if (!DecodeAlone(f.jpegs[i], pictures[i])) std::abort();
        benchmark::DoNotOptimize(pictures[i].data());
    }
}

void BM_AnalyseMovie(benchmark::State& state)
{
    const Fixture& f = MovieOfJpegBitmaps();
    for (auto _ : state) Analyse(f);
    state.counters["bitmaps"] = static_cast<double>(f.jpegs.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.movie.size()));
}
BENCHMARK(BM_AnalyseMovie)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegAlone(benchmark::State& state)
{
    const Fixture& f = MovieOfJpegBitmaps();
    for (auto _ : state) DecodeAll(f);
    state.counters["bitmaps"] = static_cast<double>(f.jpegs.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.movie.size()));
}
BENCHMARK(BM_DecodeJpegAlone)->Unit(benchmark::kMillisecond);

// Both in every iteration, alternating, so that they share the machine's state; the
// ratio counter is the analysis time over the plain decoding time.
void BM_AnalyseVsDecode(benchmark::State& state)
{
    const Fixture& f = MovieOfJpegBitmaps();
    Phase analyse, decode;
    for (auto _ : state) {
        analyse.Time([&] { Analyse(f); });
        decode.Time([&] { DecodeAll(f); });
    }
    state.counters["ratio"] = analyse.WallMs(state) / decode.WallMs(state);
    state.counters["analyse_ms"] = analyse.WallMs(state);
    state.counters["decode_ms"] = decode.WallMs(state);
}
BENCHMARK(BM_AnalyseVsDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

const Bytes& MovieOfDeclaredBitmaps()
{
    static const Bytes movie = [] {
        SwfBuilder builder(8);
        for (uint16_t id = 1; id <= 256; ++id) builder.Tag(swftag::DefineBitsLossless, LosslessBodyRaw(id, 5, 4096, 4095, {}));
        return builder.End().Build();
    }();
    return movie;
}

struct LosslessFixture {
    Bytes movie;
    Bytes stream;  // the zlib data of one bitmap
    size_t count = 0;
    size_t inflated = 0;
};

const LosslessFixture& MovieOfFullLosslessBitmaps()
{
    static const LosslessFixture fixture = [] {
        LosslessFixture f;
        f.inflated = size_t{4096} * 4095 * 4;
        Bytes pixels(f.inflated, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0xFF;  // opaque black
        const Bytes body = LosslessBody(1, 5, 4096, 4095, pixels);
        f.stream.assign(body.begin() + 7, body.end());
        SwfBuilder builder(8);
        size_t size = builder.FirstTagOffset() + 2;
        for (uint16_t id = 1; size + body.size() + 6 <= MaxMovieBytes; ++id, ++f.count) {
            Bytes copy = body;
            copy[0] = static_cast<uint8_t>(id);
            builder.LongTag(swftag::DefineBitsLossless, copy);
            size += copy.size() + 6;
        }
        f.movie = builder.End().Build();
        return f;
    }();
    return fixture;
}

void AnalyseBytes(const Bytes& movie)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    benchmark::DoNotOptimize(document.images.Count());
}

void BM_AnalyseDeclaredWithoutData(benchmark::State& state)
{
    const Bytes& movie = MovieOfDeclaredBitmaps();
    for (auto _ : state) AnalyseBytes(movie);
    state.counters["bytes"] = static_cast<double>(movie.size());
}
BENCHMARK(BM_AnalyseDeclaredWithoutData)->Unit(benchmark::kMillisecond);

// Inflating every bitmap's data with zlib into a buffer of its own, kept to the end.
void InflateAll(const LosslessFixture& f)
{
    std::vector<std::vector<uint8_t>> out(f.count);
    for (auto& block : out) {
        block.resize(f.inflated);
        uLongf length = static_cast<uLongf>(block.size());
        if (uncompress(block.data(), &length, f.stream.data(), static_cast<uLong>(f.stream.size())) != Z_OK) std::abort();
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_AnalyseFullLosslessVsInflate(benchmark::State& state)
{
    const LosslessFixture& f = MovieOfFullLosslessBitmaps();
    Phase analyse, inflate;
    for (auto _ : state) {
        analyse.Time([&] { AnalyseBytes(f.movie); });
        inflate.Time([&] { InflateAll(f); });
    }
    state.counters["bitmaps"] = static_cast<double>(f.count);
    state.counters["analyse_ms"] = analyse.WallMs(state);
    state.counters["inflate_ms"] = inflate.WallMs(state);
}
BENCHMARK(BM_AnalyseFullLosslessVsInflate)->Unit(benchmark::kMillisecond);

}  // namespace
