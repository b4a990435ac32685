// Listing a compressed movie against listing its uncompressed form plus the decompression
// alone. The movie (about 3 MiB: JPEG bitmaps that are all previewed, and a run of
// compressible records) is written as FWS, CWS and ZWS files; BM_ListCompressedVsParts
// times, in the same iterations, the command line's loading of each file (read, decompress,
// analyse) and zlib's uncompress and liblzma's decoder on the same compressed bytes. The
// ratios are the compressed listing over the FWS listing plus the decoder alone (the target
// is at most 1.10).
#include <benchmark/benchmark.h>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "SideBySide.h"
#include "cli/MovieLoading.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "swf/format/MovieCompression.h"

using namespace testsupport;

namespace {

struct Files {
    Bytes movie, cws, zws;
    std::string fwsPath, cwsPath, zwsPath;
    size_t bitmaps = 0;
};

const Files& MovieFiles()
{
    static const Files files = [] {
        Files f;
        SwfBuilder builder(10);
        for (uint16_t id = 1; id <= 60; ++id) {
            builder.LongTag(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, EncodeJpeg(320, 240, bench::NoisyGradient(320, 240, id), 85)));
            ++f.bitmaps;
        }
        // Action-like records: words that repeat, as scripts and texts do.
        std::mt19937 random(3);
        static const char* const kWords[] = {"gotoAndPlay", "_root", "stop", "this", "onRelease", "frame", "clip"};
        for (int r = 0; r < 64; ++r) {
            std::string text;
            while (text.size() < 16384) text += std::string(kWords[random() % 7]) + " ";
            builder.LongTag(12, Str(text));
        }
        f.movie = builder.End().Build();
        std::string problem;
        if (!CompressMovie(f.movie.data(), f.movie.size(), MovieCompression::Zlib, f.cws, problem) ||
            !CompressMovie(f.movie.data(), f.movie.size(), MovieCompression::Lzma, f.zws, problem)) {
            std::abort();
        }
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvant-bench-compressed";
        std::filesystem::create_directories(folder);
        f.fwsPath = (folder / "movie.swf").string();
        f.cwsPath = (folder / "movie-zlib.swf").string();
        f.zwsPath = (folder / "movie-lzma.swf").string();
        for (const auto& [path, bytes] : {std::pair{f.fwsPath, &f.movie}, {f.cwsPath, &f.cws}, {f.zwsPath, &f.zws}}) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file || std::fwrite(bytes->data(), 1, bytes->size(), file) != bytes->size()) std::abort();
            std::fclose(file);
        }
        return f;
    }();
    return files;
}

void List(const std::string& path, size_t bitmaps)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    const LoadedMovie loaded = LoadMovie(path);
    if (!loaded.failure.empty() || loaded.document->images.Count() != static_cast<int32_t>(bitmaps)) std::abort();
    benchmark::DoNotOptimize(loaded.document->images.Count());
}

// zlib alone: the stream after the 8-byte header into a buffer of the movie's size.
void InflateAlone(const Files& f, Bytes& out)
{
    out.resize(f.movie.size() - 8);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, f.cws.data() + 8, static_cast<uLong>(f.cws.size() - 8)) != Z_OK ||
        size != out.size()) {
        std::abort();
    }
    benchmark::DoNotOptimize(out.data());
}

// liblzma alone: the same LZMA data as a .lzma stream of known size (its 13-byte header made
// from the movie's properties and length).
void LzmaAlone(const Files& f, const Bytes& alone, Bytes& out)
{
    out.resize(f.movie.size() - 8);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) std::abort();
    stream.next_in = alone.data();
    stream.avail_in = alone.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END || stream.avail_out != 0) std::abort();
    lzma_end(&stream);
    benchmark::DoNotOptimize(out.data());
}

Bytes AloneStream(const Files& f)
{
    Bytes alone(f.zws.begin() + 12, f.zws.begin() + 17);
    Append(alone, U32(static_cast<uint32_t>(f.movie.size() - 8)));
    Append(alone, U32(0));
    alone.insert(alone.end(), f.zws.begin() + 17, f.zws.end());
    return alone;
}

void BM_ListUncompressed(benchmark::State& state)
{
    const Files& f = MovieFiles();
    for (auto _ : state) List(f.fwsPath, f.bitmaps);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.movie.size()));
}
BENCHMARK(BM_ListUncompressed)->Unit(benchmark::kMillisecond);

void BM_ListZlib(benchmark::State& state)
{
    const Files& f = MovieFiles();
    for (auto _ : state) List(f.cwsPath, f.bitmaps);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.movie.size()));
}
BENCHMARK(BM_ListZlib)->Unit(benchmark::kMillisecond);

void BM_ListLzma(benchmark::State& state)
{
    const Files& f = MovieFiles();
    for (auto _ : state) List(f.zwsPath, f.bitmaps);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.movie.size()));
}
BENCHMARK(BM_ListLzma)->Unit(benchmark::kMillisecond);

// All five in every iteration, so that they share the machine's state.
void BM_ListCompressedVsParts(benchmark::State& state)
{
    const Files& f = MovieFiles();
    const Bytes alone = AloneStream(f);
    Bytes scratch;
    Phase fws, cws, zws, zlibAlone, lzmaAlone;
    for (auto _ : state) {
        fws.Time([&] { List(f.fwsPath, f.bitmaps); });
        cws.Time([&] { List(f.cwsPath, f.bitmaps); });
        zws.Time([&] { List(f.zwsPath, f.bitmaps); });
        zlibAlone.Time([&] { InflateAlone(f, scratch); });
        lzmaAlone.Time([&] { LzmaAlone(f, alone, scratch); });
    }
    const auto ms = [&state](const Phase& phase) { return phase.WallMs(state); };
    state.counters["fws_ms"] = ms(fws);
    state.counters["cws_ms"] = ms(cws);
    state.counters["zws_ms"] = ms(zws);
    state.counters["zlib_alone_ms"] = ms(zlibAlone);
    state.counters["lzma_alone_ms"] = ms(lzmaAlone);
    state.counters["zlib_ratio"] = ms(cws) / (ms(fws) + ms(zlibAlone));
    state.counters["lzma_ratio"] = ms(zws) / (ms(fws) + ms(lzmaAlone));
    state.counters["movie_bytes"] = static_cast<double>(f.movie.size());
    state.counters["cws_bytes"] = static_cast<double>(f.cws.size());
    state.counters["zws_bytes"] = static_cast<double>(f.zws.size());
}
BENCHMARK(BM_ListCompressedVsParts)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
