// The WAV conversion of apply: a 3-minute 48 kHz stereo WAV file (16-bit, music-like: chords
// with vibrato and a little noise) resampled to 44100 Hz and encoded as a 128 kbit/s MP3 by
// the conversion, against the same work done by SoX and LAME's own programs at the same
// settings (`sox IN -r 44100 TMP.wav`, its high-quality rate, then `lame -b 128 TMP.wav OUT`),
// in turns. Counters: each side's fastest and median turn in milliseconds and "ratio_min" /
// "ratio_median", the conversion's over sox + lame's (the target is at most 1.2).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Processes.h"

#include "conversion/SoundConversion.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;
using bench::RunProcess;

fs::path Folder()
{
    static const fs::path folder = bench::ScratchFolder("quorvant-bench-sound");
    return folder;
}

std::string TheWav()
{
    static const std::string path = [] {
        constexpr int kRate = 48000;
        constexpr int kSeconds = 180;
        const std::string p = (Folder() / "music.wav").string();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(p.c_str(), SFM_WRITE, &info);
        if (!file) std::abort();
        std::mt19937 noise(7);
        std::normal_distribution<float> grain(0.0f, 0.01f);
        std::vector<short> block(static_cast<size_t>(kRate) * 2);
        const double chord[] = {220.0, 277.18, 329.63, 440.0};
        for (int s = 0; s < kSeconds; ++s) {
            for (int i = 0; i < kRate; ++i) {
                const double t = s + static_cast<double>(i) / kRate;
                double l = 0, r = 0;
                for (int k = 0; k < 4; ++k) {
                    const double f = chord[k] * (1 + 0.003 * std::sin(2 * M_PI * 5 * t)) * (1 + (s / 8 % 3) * 0.25);
                    l += 0.18 * std::sin(2 * M_PI * f * t + k);
                    r += 0.18 * std::sin(2 * M_PI * f * 1.001 * t + 2 * k);
                }
                block[2 * i] = static_cast<short>(std::clamp(l + grain(noise), -1.0, 1.0) * 32000);
                block[2 * i + 1] = static_cast<short>(std::clamp(r + grain(noise), -1.0, 1.0) * 32000);
            }
            sf_writef_short(file, block.data(), kRate);
        }
        sf_close(file);
        return p;
    }();
    return path;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_WavToMp3(benchmark::State& state)
{
    const std::string wav = TheWav();
    const std::string ours = (Folder() / "ours.mp3").string();
    const std::string resampled = (Folder() / "sox.wav").string();
    const std::string theirs = (Folder() / "lame.mp3").string();
    std::vector<double> oursMs, theirsMs;
    for (auto _ : state) {
        std::remove(ours.c_str());
        auto t = Clock::now();
        if (ConvertSound(wav, ours).outcome != ConvertedFile::Converted) std::abort();
        oursMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        RunProcess({"sox", wav, "-r", "44100", resampled});
        RunProcess({"lame", "-b", "128", resampled, theirs});
        theirsMs.push_back(Ms(Clock::now() - t));
    }
    const double oursMin = *std::min_element(oursMs.begin(), oursMs.end());
    const double theirsMin = *std::min_element(theirsMs.begin(), theirsMs.end());
    state.counters["conversion_min_ms"] = oursMin;
    state.counters["conversion_median_ms"] = Median(oursMs);
    state.counters["sox_lame_min_ms"] = theirsMin;
    state.counters["sox_lame_median_ms"] = Median(theirsMs);
    state.counters["ratio_min"] = oursMin / theirsMin;
    state.counters["ratio_median"] = Median(oursMs) / Median(theirsMs);
}
BENCHMARK(BM_WavToMp3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
