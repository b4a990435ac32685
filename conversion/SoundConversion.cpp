// Sound conversions on libsndfile (decoding), libsoxr (resampling, at its high quality) and LAME (MP3
// encoding); MP3 files are judged by the frame scan the sound registration uses.
#include "conversion/SoundConversion.h"

#include "conversion/FileKind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <lame/lame.h>
#include <soxr.h>
#include <sndfile.h>

#include "platform/FileAccess.h"
#include "swf/format/MovieCompression.h"
#include "swf/media/Mp3File.h"

namespace {

// The delay of an MPEG audio decoder's synthesis filter bank, in samples.
constexpr int kDecoderDelay = 528 + 1;

ConvertedSound Fail(std::string why)
{
    ConvertedSound failed;
    failed.outcome = ConvertedFile::Failed;
    failed.note = std::move(why);
    return failed;
}

ConvertedSound Unchanged(const std::string& path)
{
    ConvertedSound unchanged;
    unchanged.path = path;
    return unchanged;
}

bool RateTaken(int32_t rate)
{
    return rate == 11025 || rate == 22050 || rate == 44100;
}

// The sample rate of the file's first MP3 frame as the registration finds it; 0 when it finds none.
int32_t FirstFrameRate(const std::string& path)
{
    Mp3File file;
    if (!file.Open(path)) return 0;
    auto frame = std::make_unique<Mp3Frame>();
    return file.NextFrame(*frame) ? frame->SampleRate() : 0;
}

// The nearest rate an MP3 sound of a movie can have that is not above the source's.
int TargetRate(int source)
{
    return source >= 44100 ? 44100 : source >= 22050 ? 22050 : 11025;
}

std::string KindName(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return "WAV";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
    case SF_FORMAT_MPEG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III ? "MP3" : "MPEG audio";
    default: {
        SF_FORMAT_INFO info{};
        info.format = format & SF_FORMAT_TYPEMASK;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
        return "sound";
    }
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct ResamplerDeleter {
    void operator()(soxr_t s) const { soxr_delete(s); }
};
struct LameDeleter {
    void operator()(lame_global_flags* l) const { lame_close(l); }
};

// A sample within full scale; a value that is not a number becomes silence (the samples
// read are refused before that could happen, this is the encoder's last guard).
float FullScale(float v)
{
    if (v >= -1.0f && v <= 1.0f) return v;
    return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : 0.0f;
}

// Feeds interleaved frames of one or two channels to LAME and writes what it gives.
class Mp3Writer {
public:
    Mp3Writer(lame_global_flags* lame, std::FILE* out, int channels) : lame_(lame), out_(out), channels_(channels) {}

    bool Encode(const float* frames, size_t count)
    {
        left_.resize(count);
        right_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            left_[i] = FullScale(frames[i * channels_]);
            right_[i] = channels_ == 2 ? FullScale(frames[i * channels_ + 1]) : left_[i];
        }
        mp3_.resize(count + count / 4 + 7200);
        const int n = lame_encode_buffer_ieee_float(lame_, left_.data(), right_.data(), static_cast<int>(count),
                                                    mp3_.data(), static_cast<int>(mp3_.size()));
        samples_ += count;
        return Write(n);
    }

    bool Finish()
    {
        mp3_.resize(7200);
        return Write(lame_encode_flush(lame_, mp3_.data(), static_cast<int>(mp3_.size())));
    }

    // The samples of each channel given to the encoder.
    uint64_t Samples() const { return samples_; }
    // True once the file has grown beyond what a movie may hold.
    bool TooLarge() const { return bytes_ > kMaxLargeMovieBytes; }

private:
    bool Write(int n)
    {
        if (n < 0 || std::fwrite(mp3_.data(), 1, static_cast<size_t>(n), out_) != static_cast<size_t>(n)) return false;
        bytes_ += static_cast<uint64_t>(n);
        return !TooLarge();
    }

    lame_global_flags* lame_;
    std::FILE* out_;
    int channels_;
    uint64_t samples_ = 0;
    uint64_t bytes_ = 0;
    std::vector<float> left_, right_;
    std::vector<unsigned char> mp3_;
};

// What the transcoding made of the sound; `problem` is empty when every step worked.
struct Transcoded {
    std::string problem;
    uint64_t samples = 0;  // per channel, at the target rate
    int delay = 0;         // the encoder's delay, in samples
};

// The samples of `count` frames that are not numbers or are infinite: the index of the
// first such frame, or -1. The psychoacoustic model of the encoder aborts on them.
sf_count_t FirstUnplayableFrame(const float* samples, sf_count_t count, int channels)
{
    for (sf_count_t i = 0; i < count * channels; ++i) {
        if (!std::isfinite(samples[i])) return i / channels;
    }
    return -1;
}

// Decodes, resamples and encodes (the target is removed by the caller when this fails).
Transcoded Transcode(SNDFILE* in, const SF_INFO& info, int rate, int channels, std::FILE* out)
{
    Transcoded result;
    const std::string failed = "which could not be decoded or encoded as MP3";
    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame) return {failed};
    lame_set_num_channels(lame.get(), channels);
    lame_set_in_samplerate(lame.get(), rate);
    lame_set_out_samplerate(lame.get(), rate);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), channels == 1 ? 64 : 128);
    lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
    // No Xing/Info frame and no ID3 tag: every frame of the file is sound.
    lame_set_bWriteVbrTag(lame.get(), 0);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) return {failed};
    result.delay = lame_get_encoder_delay(lame.get());

    // SoX's resampler at its high quality (20-bit precision, linear phase) with the pass band
    // of SoX's rate effect (95% of the lower Nyquist frequency).
    std::unique_ptr<soxr, ResamplerDeleter> resampler;
    if (rate != info.samplerate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
        quality.passband_end = 0.95;
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler.reset(soxr_create(info.samplerate, rate, static_cast<unsigned>(channels), &error, &io, &quality,
                                    &runtime));
        if (error || !resampler) return {failed};
    }
    constexpr sf_count_t kChunk = 4096;
    const double ratio = static_cast<double>(rate) / info.samplerate;
    std::vector<float> read, kept, resampled;
    try {
        read.resize(static_cast<size_t>(kChunk) * static_cast<size_t>(info.channels));
        kept.resize(static_cast<size_t>(kChunk) * static_cast<size_t>(channels));
        resampled.resize((static_cast<size_t>(kChunk * ratio) + 64) * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        return {failed};
    }
    Mp3Writer writer(lame.get(), out, channels);
    const auto written = [&writer, &failed]() -> std::string {
        return writer.TooLarge() ? "which would be larger as MP3 than a movie may be (" +
                                       std::to_string(kMaxLargeMovieBytes) + " bytes)"
                                 : failed;
    };
    sf_count_t position = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(in, read.data(), kChunk);
        if (n < 0) return {failed};
        if (const sf_count_t bad = FirstUnplayableFrame(read.data(), n, info.channels); bad >= 0) {
            char at[64];
            std::snprintf(at, sizeof at, "%.3f", static_cast<double>(position + bad) / info.samplerate);
            return {std::string("holding samples that are not numbers (NaN or infinite), the first at ") + at +
                    " s; such a file cannot be encoded"};
        }
        position += n;
        // Full scale before the resampler, whose sums of values far beyond it could overflow.
        for (sf_count_t i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) kept[i * channels + c] = FullScale(read[i * info.channels + c]);
        }
        if (!resampler) {
            if (n > 0 && !writer.Encode(kept.data(), static_cast<size_t>(n))) return {written()};
        } else {
            // Until this chunk is taken in, and at the end (no input) until nothing more comes out.
            const float* from = n > 0 ? kept.data() : nullptr;
            size_t left = static_cast<size_t>(n);
            for (;;) {
                size_t used = 0, made = 0;
                if (soxr_process(resampler.get(), from, left, &used, resampled.data(), resampled.size() / channels,
                                 &made) != nullptr) {
                    return {failed};
                }
                if (made > 0 && !writer.Encode(resampled.data(), made)) return {written()};
                if (from) {
                    from += used * static_cast<size_t>(channels);
                    left -= used;
                    if (left == 0) break;
                } else if (made == 0) {
                    break;
                }
            }
        }
        if (n == 0) break;
    }
    if (!writer.Finish()) return {written()};
    // The resampler may give a sample more than the sound lasts at the new rate; the count
    // is the sound's length, of the samples that were encoded.
    const auto lasts = static_cast<uint64_t>(std::llround(static_cast<double>(position) * ratio));
    result.samples = std::min(writer.Samples(), lasts);
    return result;
}

}  // namespace

ConvertedSound ConvertSound(const std::string& path, const std::string& target)
{
    // Only a regular file is read (a FIFO would keep the reader waiting); anything else is
    // left to the registration, which refuses it.
    std::FILE* probe = OpenRegularFile(path);
    if (!probe) return Unchanged(path);
    std::fclose(probe);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> in(sf_open(path.c_str(), SFM_READ, &info));
    const bool mpeg = !in || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (mpeg && RateTaken(FirstFrameRate(path))) return Unchanged(path);
    // A file of a kind libsndfile knows that it still cannot read (65535 channels, a broken
    // header) is refused in its own terms; anything else is left to the registration.
    if (!in) {
        const std::string kind = SoundFileKind(path);
        if (!kind.empty() && kind != "an MP3 file") return Fail(kind + " that cannot be decoded (" + sf_strerror(nullptr) + ")");
        return Unchanged(path);
    }
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames == 0) return Fail("a sound file without samples");
    const std::string kind = KindName(info.format);
    const char* article = std::string_view("AEIOUM").find(kind[0]) != std::string_view::npos ? "an " : "a ";
    const std::string source = article + kind + " sound of " + std::to_string(info.samplerate) + " Hz, " +
                               (info.channels == 1 ? "mono" : info.channels == 2 ? "stereo"
                                                                                 : std::to_string(info.channels) + " channels");
    const int rate = TargetRate(info.samplerate);
    const int channels = std::min(info.channels, 2);
    std::FILE* out = std::fopen(target.c_str(), "wbx");
    if (!out) return Fail("the converted sound could not be written");
    Transcoded done = Transcode(in.get(), info, rate, channels, out);
    if (std::fclose(out) != 0 && done.problem.empty()) done.problem = "which could not be written as MP3";
    if (done.problem.empty() && done.samples > UINT32_MAX) done.problem = "which is too long for a movie's sound";
    if (!done.problem.empty()) {
        std::remove(target.c_str());
        return Fail(source + ", " + done.problem);
    }
    std::string what = rate == info.samplerate ? "" : "resampled to " + std::to_string(rate) + " Hz and ";
    if (info.channels > 2) what = "kept its first two channels, " + what;
    ConvertedSound converted;
    converted.outcome = ConvertedFile::Converted;
    converted.path = target;
    converted.note = source + ": " + what + "encoded as MP3 at " + (channels == 1 ? "64" : "128") + " kbit/s";
    converted.sampleCount = static_cast<uint32_t>(done.samples);
    // A player decodes the frames from the first and skips the encoder's delay and the
    // decoder's own: the synthesis filter bank puts 528 + 1 samples in front of what it
    // was given.
    converted.seekSamples = static_cast<uint16_t>(done.delay + kDecoderDelay);
    return converted;
}
