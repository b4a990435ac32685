// Picture and sound conversions checked with the libraries' own encoders and decoders:
// JPEGs written by libjpeg in other codings keep every DCT coefficient; sounds written by
// LAME and libsndfile at other rates come out as MP3 frames of a movie's rates, with as many
// samples as the sound lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <lame/lame.h>
#include <sndfile.h>

#include "conversion/PictureConversion.h"
#include "conversion/SoundConversion.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/format/ByteStream.h"
#include "swf/media/Mp3File.h"
#include "swf/document/SwfDocument.h"

namespace {

using testsupport::Bytes;
using testsupport::Cat;
using testsupport::EncodeCodedJpeg;
using testsupport::JpegCoding;

// ---- JPEG ----

// A 37 x 21 YCbCr JPEG (2 x 2 subsampled chroma) of a colour ramp, written by libjpeg.
Bytes EncodeJpeg(JpegCoding coding)
{
    constexpr int kWidth = 37, kHeight = 21;
    Bytes rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rgb.push_back(static_cast<uint8_t>(x * 7));
            rgb.push_back(static_cast<uint8_t>(y * 12));
            rgb.push_back(static_cast<uint8_t>((x * y) & 0xFF));
        }
    }
    return EncodeCodedJpeg(kWidth, kHeight, rgb, 80, coding);
}

// Every quantisation table and DCT coefficient of a JPEG, component by component, as libjpeg reads them.
struct Coefficients {
    int width = 0, height = 0;
    bool progressive = false, arithmetic = false;
    std::vector<std::vector<uint16_t>> quantisation;
    std::vector<std::vector<JCOEF>> blocks;
};

// Stops before dequantisation and the inverse DCT, so two files can be compared exactly, without
// rounding from decoding to pixels. The result is a plain copy that outlives the decompressor.
Coefficients ReadCoefficients(const Bytes& jpeg)
{
    Coefficients c;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Reads the whole file, merging the scans of a progressive one into complete blocks. The
    // arrays belong to cinfo and are gone after jpeg_destroy_decompress, hence the copying below.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    c.width = static_cast<int>(cinfo.image_width);
    c.height = static_cast<int>(cinfo.image_height);
    c.progressive = cinfo.progressive_mode;
    c.arithmetic = cinfo.arith_code;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& component = cinfo.comp_info[i];
        c.quantisation.emplace_back(component.quant_table->quantval, component.quant_table->quantval + DCTSIZE2);
        std::vector<JCOEF>& all = c.blocks.emplace_back();
        // The height and width in blocks leave out the dummy blocks that pad the last MCUs. Those
        // carry no picture content and may differ between two codings of the same picture.
        for (JDIMENSION y = 0; y < component.height_in_blocks; ++y) {
            // Asks for one block row at a time, for reading only (FALSE), so row[0] is block row
            // y.
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[i], y, 1, FALSE);
            // Appends the 64 coefficients of each block, left to right. For the 37 x 21 picture,
            // luma gives 15 * 64 = 960 values and each chroma component 6 * 64 = 384.
            for (JDIMENSION x = 0; x < component.width_in_blocks; ++x) all.insert(all.end(), row[0][x], row[0][x] + DCTSIZE2);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return c;
}

// The first start-of-frame marker of a JPEG stream, walked segment by segment.
int FrameMarker(const Bytes& jpeg)
{
    // Skips the two-byte SOI marker, which has no length field.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const int code = jpeg[pos + 1];
        // C0 to CF are the frame markers except for C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning), which share the range.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) return code;
        // The big-endian length counts its own two bytes but not the marker. A segment starting FF
        // E0 00 10 at 2 is therefore followed by the next marker at 2 + 2 + 16 = 20.
        pos += 2 + (static_cast<size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    // Reached when the data runs out or a segment does not start with FF. It matches no expected
    // marker, so the comparisons in the test fail.
    return -1;
}

TEST(PictureConversionTest, NonBaselineJpegsAreTranscodedWithTheirCoefficients)
{
    testsupport::TempDir dir;
    const struct {
        const char* name;
        JpegCoding coding;
        int marker;
    } cases[] = {
        {"progressive", JpegCoding::Progressive, 0xC2},
        {"arithmetic-coded", JpegCoding::Arithmetic, 0xC9},
        {"progressive arithmetic-coded", JpegCoding::ProgressiveArithmetic, 0xCA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = EncodeJpeg(c.coding);
        ASSERT_EQ(FrameMarker(original), c.marker);
        const std::string path = dir.File(std::string(c.name) + ".jpg");
        const std::string target = dir.File(std::string(c.name) + ".out");
        testsupport::WriteFileBytes(path, original);
        const ConvertedFile converted = ConvertPicture(path, target);
        ASSERT_EQ(converted.outcome, ConvertedFile::Converted) << converted.note;
        EXPECT_EQ(converted.path, target);
        EXPECT_NE(converted.note.find("transcoded losslessly to a baseline JPEG"), std::string::npos) << converted.note;
        const Bytes written = testsupport::ReadFileBytes(target);
        EXPECT_EQ(FrameMarker(written), 0xC0);
        const Coefficients before = ReadCoefficients(original);
        const Coefficients after = ReadCoefficients(written);
        EXPECT_FALSE(after.progressive);
        EXPECT_FALSE(after.arithmetic);
        EXPECT_EQ(after.width, 37);
        EXPECT_EQ(after.height, 21);
        EXPECT_EQ(after.quantisation, before.quantisation);
        ASSERT_EQ(after.blocks.size(), 3u);
        EXPECT_EQ(after.blocks, before.blocks);
    }
}

TEST(PictureConversionTest, BaselineJpegsAndUnknownFilesAreLeftToTheRegistration)
{
    testsupport::TempDir dir;
    // The helper from testsupport, not the function of the same name above, which has no baseline
    // coding.
    const Bytes baseline = testsupport::EncodeJpeg(8, 8);
    for (const auto& [name, bytes] : {std::pair<const char*, Bytes>{"baseline.jpg", baseline},
                                      {"notes.txt", {'h', 'i'}},
                                      {"empty", {}}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        testsupport::WriteFileBytes(path, bytes);
        const ConvertedFile converted = ConvertPicture(path, dir.File("out"));
        EXPECT_EQ(converted.outcome, ConvertedFile::Unchanged);
        // An unchanged outcome hands back the source path, so a caller can go on with
        // converted.path whatever the outcome.
        EXPECT_EQ(converted.path, path);
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
    // A file that cannot be found is reported like an unknown one, not as a failed conversion.
    const ConvertedFile missing = ConvertPicture(dir.File("missing.png"), dir.File("out"));
    EXPECT_EQ(missing.outcome, ConvertedFile::Unchanged);
}

// ---- sounds ----

constexpr double kTone = 440.0;

// Interleaved 16-bit samples of a sine of kTone Hz on every channel.
std::vector<short> Sine(int rate, int channels, double seconds)
{
    const auto frames = static_cast<size_t>(rate * seconds);
    std::vector<short> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The peak of 12000 is about 0.37 of full scale: clear of clipping, yet far beyond the
        // -0.1 that Decode needs to arm a crossing.
        const auto v = static_cast<short>(12000 * std::sin(2 * M_PI * kTone * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = v;
    }
    return samples;
}

// An MP3 file written by LAME at `rate`, with its Xing frame as LAME writes it by default.
Bytes EncodeMp3(int rate, int channels, double seconds)
{
    std::vector<short> pcm = Sine(rate, channels, seconds);
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_brate(lame, 128);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return one.
    EXPECT_GE(lame_init_params(lame), 0);
    const int frames = static_cast<int>(pcm.size() / channels);
    // Leaves room well above the coded size: one second at 48000 Hz gets 103200 bytes, while 128
    // kbit/s needs about 16000. The fixed part covers the flush of very short sounds.
    std::vector<unsigned char> out(static_cast<size_t>(frames) * 2 + 7200);
    int n = channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()))
                          : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), static_cast<int>(out.size()));
    // LAME holds back samples until a frame is full; the flush pads and writes them behind the n
    // bytes already there. Without it the end of the sound would be missing.
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    return Bytes(out.begin(), out.begin() + n);
}

// A file written by libsndfile in `format`.
void WriteSound(const std::string& path, int format, int rate, int channels, double seconds)
{
    std::vector<short> pcm = Sine(rate, channels, seconds);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal failure leaves this function but not the calling test, which then goes on without
    // the file. With a null handle, sf_strerror describes the failed open.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, one sample per channel, so the interleaved size is divided by the
    // channels.
    sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size() / channels));
    sf_close(file);
}

struct Frames {
    int count = 0;
    // Counted per channel, as durations are: a stereo frame adds no more than a mono one of the
    // same rate.
    int64_t samples = 0;
    std::vector<int32_t> rates;
};

// Walks the file with the frame scan the sound registration and the writer use.
Frames ScanFrames(const std::string& path)
{
    Frames frames;
    Mp3File file;
    // An unreadable file gives a count of 0, which the test rejects before looking at the rates.
    if (!file.Open(path)) return frames;
    auto frame = std::make_unique<Mp3Frame>();
    while (file.NextFrame(*frame)) {
        ++frames.count;
        frames.samples += frame->SamplesPerFrame();
        frames.rates.push_back(frame->SampleRate());
    }
    return frames;
}

// The tone's frequency in the decoded file, from its upward zero crossings, and its length in frames.
void Decode(const std::string& path, double& frequency, int64_t& length, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // Takes the number of frames actually decoded, which bounds the loop below, rather than the
    // number announced by the header.
    length = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    // A crossing counts once the wave has been well below zero, so the encoder's quiet
    // start and end add none.
    int64_t crossings = 0, first = -1, last = -1;
    bool below = false;
    for (int64_t i = 0; i < length; ++i) {
        // Looks at the first channel alone; Sine puts the same wave on every channel.
        const float v = samples[i * info.channels];
        if (v < -0.1f) below = true;
        if (below && v >= 0) {
            below = false;
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. 440 crossings spread over 44000 samples at 44100 Hz give
    // 439 * 44100 / 44000, about 440 Hz. Measuring between crossings makes the encoder's delay
    // irrelevant. With fewer than two there is no period, and 0 fails the test.
    frequency = crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0;
}

// The body of the first record of the rebuilt movie, a DefineSound with a long header.
Bytes RebuiltSound(SwfDocument& document)
{
    StreamPtr out(CreateMemoryWriter());
    if (!document.RebuildInto(out.get())) return {};
    auto* memory = static_cast<MemoryWriter*>(out.get());
    const Bytes written(memory->Data(), memory->Data() + memory->Size());
    // The first record behind the 1-byte RECT of the builder's stage and the rate and count.
    const size_t first = 8 + testsupport::StageRect().size() + 4;
    if (written.size() < first + 6 || (written[first] | written[first + 1] << 8) >> 6 != 14) return {};
    const uint32_t length = written[first + 2] | written[first + 3] << 8 | written[first + 4] << 16 |
                            static_cast<uint32_t>(written[first + 5]) << 24;
    if (written.size() < first + 6 + length) return {};
    return Bytes(written.begin() + static_cast<long>(first) + 6, written.begin() + static_cast<long>(first + 6 + length));
}

// The DefineSound record written for the converted file in place of an ADPCM sound.
Bytes WrittenRecord(const std::string& mp3)
{
    const Bytes movie = testsupport::SwfBuilder(6)
                            .LongTag(testsupport::swftag::DefineSound, testsupport::DefineSoundBody(2, 0x1A, 4, Bytes(4, 0)))
                            .ShowFrame()
                            .End()
                            .Build();
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    if (!document.RegisterSound(2, mp3)) return {};
    return RebuiltSound(document);
}

TEST(SoundConversionTest, SoundsOfOtherRatesAndKindsBecomeMp3OfAMoviesRate)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("48k.mp3"), EncodeMp3(48000, 2, 1.0));
    WriteSound(dir.File("48k.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 1.0);
    WriteSound(dir.File("32k.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 1, 0.5);
    WriteSound(dir.File("24k.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 24000, 2, 0.5);
    WriteSound(dir.File("48k.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 0.5);
    const struct {
        const char* file;
        double seconds;
        int rate;
        // The DefineSound flags: format in the high four bits (2 is MP3), two bits of rate (3 is
        // 44100 Hz, 2 is 22050 Hz), then 16-bit and stereo. 0x2A is thus MP3, 22050 Hz, 16-bit,
        // mono.
        uint8_t flags;
        const char* said;
    } cases[] = {
        {"48k.mp3", 1.0, 44100, 0x2F, "an MP3 sound of 48000 Hz, stereo: resampled to 44100 Hz and encoded as MP3 at 128 kbit/s"},
        {"48k.wav", 1.0, 44100, 0x2F, "a WAV sound of 48000 Hz, stereo: resampled to 44100 Hz"},
        {"32k.flac", 0.5, 22050, 0x2A, "a FLAC sound of 32000 Hz, mono: resampled to 22050 Hz and encoded as MP3 at 64 kbit/s"},
        {"24k.ogg", 0.5, 22050, 0x2B, "an Ogg Vorbis sound of 24000 Hz, stereo"},
        {"48k.opus", 0.5, 44100, 0x2E, "an Opus sound of 48000 Hz, mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = dir.File(std::string(c.file) + ".out.mp3");
        const ConvertedFile converted = ConvertSound(dir.File(c.file), target);
        ASSERT_EQ(converted.outcome, ConvertedFile::Converted) << converted.note;
        EXPECT_NE(converted.note.find(c.said), std::string::npos) << converted.note;
        // Samples per Layer III frame: 1152 in MPEG-1, which covers 44100 Hz, and 576 in MPEG-2,
        // which covers 22050 Hz.
        const int spf = c.rate == 44100 ? 1152 : 576;
        const auto duration = static_cast<int64_t>(c.seconds * c.rate);

        const Frames frames = ScanFrames(target);
        ASSERT_GT(frames.count, 0);
        for (const int32_t rate : frames.rates) ASSERT_EQ(rate, c.rate);
        // Every sample is there; the encoder adds its delay and fills the last frame.
        EXPECT_GE(frames.samples, duration);
        // Four frames of slack: one second at 44100 Hz may hold 44100 to 48708 samples, half a
        // second at 22050 Hz 11025 to 13329.
        EXPECT_LE(frames.samples, duration + 4 * spf);

        double frequency = 0;
        int64_t length = 0;
        int rate = 0;
        Decode(target, frequency, length, rate);
        EXPECT_EQ(rate, c.rate);
        // Two percent is 8.8 Hz. Samples of 48000 Hz merely labelled 44100 Hz would play at about
        // 404 Hz and fail here, although the frame rates would look right.
        EXPECT_NEAR(frequency, kTone, kTone * 0.02);

        const Bytes record = WrittenRecord(target);
        // The fixed fields before the MP3 frames: a 2-byte id, the flags, a 4-byte sample count
        // and the 2-byte seek count.
        ASSERT_GE(record.size(), 9u);
        EXPECT_EQ(record[2], c.flags);
        const uint32_t count = record[3] | record[4] << 8 | record[5] << 16 | static_cast<uint32_t>(record[6]) << 24;
        // The record counts whole frames, encoder delay and padding included, so it equals the
        // scan and not the duration of the source.
        EXPECT_EQ(count, frames.samples);
    }
}

// A sweep from 100 Hz to 4 kHz over `seconds`, as a function of time: the same sound at any
// sample rate. Its autocorrelation has one sharp peak, so it shows the alignment of two copies.
double Sweep(double t, double seconds)
{
    constexpr double kFrom = 100, kTo = 4000;
    return 0.5 * std::sin(2 * M_PI * (kFrom * t + (kTo - kFrom) * t * t / (2 * seconds)));
}

// A 32-bit float file of the sweep (the right channel inverted).
void WriteSweep(const std::string& path, int rate, int channels, double seconds)
{
    const auto frames = static_cast<size_t>(rate * seconds);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(Sweep(static_cast<double>(i) / rate, seconds));
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = c == 0 ? v : -v;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// The left channel of an MP3 file as libsndfile's decoder gives it: every sample of every
// frame, nothing skipped (the file has no Xing or LAME frame to say what to skip).
std::vector<float> DecodeLeft(const std::string& path, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file) return {};
    std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t n = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    std::vector<float> left(static_cast<size_t>(n));
    for (sf_count_t i = 0; i < n; ++i) left[i] = samples[i * info.channels];
    return left;
}

TEST(SoundConversionTest, TheRecordCountsTheSoundsSamplesAndSkipsToItsFirst)
{
    testsupport::TempDir dir;
    const struct {
        int rate;
        int channels;
        int written;
        uint32_t count;  // seconds x written rate
    } cases[] = {
        {48000, 2, 44100, 88200},
        {44100, 1, 44100, 88200},
        {32000, 1, 22050, 44100},
        {8000, 2, 11025, 22050},
    };
    constexpr double kSeconds = 2.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string source = dir.File(std::to_string(c.rate) + "-" + std::to_string(c.channels) + ".wav");
        WriteSweep(source, c.rate, c.channels, kSeconds);
        const std::string target = source + ".mp3";
        const ConvertedSound converted = ConvertSound(source, target);
        ASSERT_EQ(converted.outcome, ConvertedFile::Converted) << converted.note;
        EXPECT_EQ(converted.sampleCount, c.count);

        // The record as the command line writes it for a converted file.
        const Bytes movie = testsupport::SwfBuilder(6)
                                .LongTag(testsupport::swftag::DefineSound,
                                         testsupport::DefineSoundBody(2, 0x2E, 1152, Cat({testsupport::U16(1661), Bytes(4, 0)})))
                                .ShowFrame()
                                .End()
                                .Build();
        SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
        ASSERT_TRUE(document.RegisterSound(2, target));
        ASSERT_TRUE(document.SetSoundTiming(2, converted.sampleCount, converted.seekSamples));
        const Bytes record = RebuiltSound(document);
        ASSERT_GE(record.size(), 9u);
        const uint32_t count = record[3] | record[4] << 8 | record[5] << 16 | static_cast<uint32_t>(record[6]) << 24;
        const uint16_t seek = static_cast<uint16_t>(record[7] | record[8] << 8);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(seek, converted.seekSamples);

        // The frames decoded from the first: after `seek` samples the sweep starts, and every
        // one of its samples is there.
        const std::string frames = dir.File("frames.mp3");
        testsupport::WriteFileBytes(frames, Bytes(record.begin() + 9, record.end()));
        int rate = 0;
        const std::vector<float> decoded = DecodeLeft(frames, rate);
        ASSERT_EQ(rate, c.written);
        EXPECT_GE(decoded.size(), size_t{seek} + count);
        std::vector<double> sweep(count);
        for (uint32_t i = 0; i < count; ++i) sweep[i] = Sweep(static_cast<double>(i) / rate, kSeconds);
        // The lag of the best correlation, looked for over a frame each way.
        const int spf = rate == 44100 ? 1152 : 576;
        int best = 0;
        double bestSum = -1;
        for (int lag = -spf; lag <= spf; ++lag) {
            double sum = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t at = int64_t{seek} + lag + i;
                if (at >= 0 && at < static_cast<int64_t>(decoded.size())) sum += decoded[at] * sweep[i];
            }
            if (sum > bestSum) {
                bestSum = sum;
                best = lag;
            }
        }
        EXPECT_LE(std::abs(best), 1) << "the sweep starts " << best << " samples after the skip of " << seek;
    }
}

// The resampler against SoX's own at the same setting (`sox IN -r 44100 OUT`, its high
// quality): a 48 kHz stereo sweep reaching 15 kHz, where a resampler's pass band shows,
// converted and decoded from the first sample after the skip, correlates with what sox makes
// of the same file.
TEST(SoundConversionTest, ResampledSoundCorrelatesWithSoxs)
{
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    testsupport::TempDir dir;
    constexpr int kRate = 48000;
    constexpr double kSeconds = 2.0;
    const auto frames = static_cast<size_t>(kRate * kSeconds);
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double phase = 2 * M_PI * (200 * t + (15000.0 - 200) * t * t / (2 * kSeconds));
        samples[2 * i] = static_cast<float>(0.5 * std::sin(phase));
        samples[2 * i + 1] = static_cast<float>(0.4 * std::cos(phase));
    }
    const std::string source = dir.File("sweep.wav");
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(source.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);

    const std::string theirs = dir.File("sox.wav");
    ASSERT_EQ(std::system(("sox '" + source + "' -e floating-point '" + theirs + "' rate -h 44100").c_str()), 0);
    int soxRate = 0;
    const std::vector<float> reference = DecodeLeft(theirs, soxRate);
    ASSERT_EQ(soxRate, 44100);

    const std::string target = dir.File("sweep.mp3");
    const ConvertedSound converted = ConvertSound(source, target);
    ASSERT_EQ(converted.outcome, ConvertedFile::Converted) << converted.note;
    int rate = 0;
    const std::vector<float> decoded = DecodeLeft(target, rate);
    ASSERT_EQ(rate, 44100);
    const size_t count = std::min<size_t>(converted.sampleCount, reference.size());
    ASSERT_GT(count, 80000u);
    ASSERT_GE(decoded.size(), converted.seekSamples + count);
    // Normalised correlation at the best lag within a few samples of the skip.
    double best = -1;
    for (int lag = -4; lag <= 4; ++lag) {
        double sum = 0, a2 = 0, b2 = 0;
        for (size_t i = 2000; i + 2000 < count; ++i) {
            const int64_t at = int64_t{converted.seekSamples} + lag + static_cast<int64_t>(i);
            if (at < 0 || at >= static_cast<int64_t>(decoded.size())) continue;
            sum += double{decoded[at]} * reference[i];
            a2 += double{decoded[at]} * decoded[at];
            b2 += double{reference[i]} * reference[i];
        }
        best = std::max(best, sum / std::sqrt(a2 * b2));
    }
    EXPECT_GE(best, 0.99);
}

TEST(SoundConversionTest, SamplesThatAreNotNumbersAreRefusedNamingWhereTheyAre)
{
    testsupport::TempDir dir;
    const float nan = std::nanf(""), inf = HUGE_VALF;
    const struct {
        const char* name;
        int rate;
        std::vector<float> samples;  // interleaved stereo
        const char* said;
    } cases[] = {
        {"nan.wav", 44100, {0.1f, 0.2f, nan, 0.0f}, "a WAV sound of 44100 Hz, stereo, holding samples that are not numbers (NaN or infinite), the first at 0.000 s"},
        {"inf.wav", 48000, std::vector<float>(48000 * 2, 0.25f), "the first at 0.500 s"},
        {"minus-inf.wav", 8000, {0.0f, -inf}, "not numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = c.samples;
        if (std::string(c.name) == "inf.wav") samples[24000 * 2 + 1] = inf;
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(dir.File(c.name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
        sf_close(file);
        const ConvertedSound converted = ConvertSound(dir.File(c.name), dir.File("out.mp3"));
        EXPECT_EQ(converted.outcome, ConvertedFile::Failed);
        EXPECT_NE(converted.note.find(c.said), std::string::npos) << converted.note;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3")));
    }
    // Values far beyond full scale are numbers: clipped, resampled and encoded.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> loud(4800);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? 3e38f : -3e38f;
    SNDFILE* file = sf_open(dir.File("loud.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, loud.data(), static_cast<sf_count_t>(loud.size()));
    sf_close(file);
    const ConvertedSound converted = ConvertSound(dir.File("loud.wav"), dir.File("loud.mp3"));
    EXPECT_EQ(converted.outcome, ConvertedFile::Converted) << converted.note;
    EXPECT_EQ(converted.sampleCount, 4410u);
}

TEST(SoundConversionTest, Mp3FilesTheRegistrationTakesAndUnknownFilesAreLeftAsTheyAre)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("44k.mp3"), EncodeMp3(44100, 2, 0.2));
    testsupport::WriteFileBytes(dir.File("22k.mp3"), EncodeMp3(22050, 1, 0.2));
    testsupport::WriteFileBytes(dir.File("notes.txt"), Bytes{'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'});
    for (const char* name : {"44k.mp3", "22k.mp3", "notes.txt", "missing.wav"}) {
        SCOPED_TRACE(name);
        // One target name serves each case, since none of them may create it; a file left by one
        // would also fail those after it.
        const ConvertedFile converted = ConvertSound(dir.File(name), dir.File("out.mp3"));
        EXPECT_EQ(converted.outcome, ConvertedFile::Unchanged) << converted.note;
        EXPECT_EQ(converted.path, dir.File(name));
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3")));
    }
}

}  // namespace
