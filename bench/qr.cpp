// Encoding a 1023-byte text at level M with automatic version and mask: our encoder
// against libqrencode in the same run.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "qr/QrEncoder.h"

namespace {

// The longest text the QR command takes: 1023 bytes of mixed text (version 26-M).
std::string BenchText()
{
    const std::string piece = "Quorvant QR benchmark: https://example.com/item?id=0123456789&lang=ja ABCDEF 42; ";
    std::string text;
    while (text.size() < 1023) text += piece;
    text.resize(1023);
    return text;
}

void BM_QuorvantEncode(benchmark::State& state)
{
    const std::string text = BenchText();
    int version = 0;
    for (auto _ : state) {
        // As the picture writer does: a fresh encoder on the heap for every symbol.
        auto encoder = std::make_unique<QrEncoder>();
        const bool ok = encoder->Encode(QrEncodeOptions{}, text.c_str(), 0);
        if (!ok) state.SkipWithError("encoding failed");
        version = encoder->version;
        benchmark::DoNotOptimize(encoder->modules);
    }
    state.counters["version"] = version;
}
BENCHMARK(BM_QuorvantEncode)->Unit(benchmark::kMicrosecond);

void BM_QuorvantEncodeReused(benchmark::State& state)
{
    const std::string text = BenchText();
    auto encoder = std::make_unique<QrEncoder>();
    for (auto _ : state) {
        const bool ok = encoder->Encode(QrEncodeOptions{}, text.c_str(), 0);
        if (!ok) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(encoder->modules);
    }
    state.counters["version"] = encoder->version;
}
BENCHMARK(BM_QuorvantEncodeReused)->Unit(benchmark::kMicrosecond);

// One libqrencode symbol of the text per iteration, made by `encode`.
template <typename Encode>
void RunLibqrencode(benchmark::State& state, Encode encode)
{
    const std::string text = BenchText();
    int version = 0;
    for (auto _ : state) {
        QRcode* code = encode(text.c_str());
        if (!code) {
            state.SkipWithError("libqrencode failed");
            break;
        }
        version = code->version;
        benchmark::DoNotOptimize(code->data);
        QRcode_free(code);
    }
    state.counters["version"] = version;
}

void BM_LibqrencodeEncode8bit(benchmark::State& state)
{
    RunLibqrencode(state, [](const char* text) { return QRcode_encodeString8bit(text, 0, QR_ECLEVEL_M); });
}
BENCHMARK(BM_LibqrencodeEncode8bit)->Unit(benchmark::kMicrosecond);

void BM_LibqrencodeEncodeModes(benchmark::State& state)
{
    RunLibqrencode(state, [](const char* text) { return QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1); });
}
BENCHMARK(BM_LibqrencodeEncodeModes)->Unit(benchmark::kMicrosecond);

}  // namespace
