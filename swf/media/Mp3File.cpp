#include "swf/media/Mp3File.h"

#include <cstring>

#include "platform/FileAccess.h"

namespace {

// Bytes that one search for a frame header may pass over before it gives up.
constexpr int32_t kSearchBudget = 4097;

// Layer III bit rates in kbit/s for bit-rate index 0 to 15 (0: free format, 15: forbidden).
constexpr int32_t kMpeg1BitRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int32_t kMpeg2BitRates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Sample rates in Hz by version (MPEG-2.5, reserved, MPEG-2, MPEG-1) and sample-rate index.
constexpr int32_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

constexpr uint16_t kVersionMpeg1 = 3;
constexpr uint16_t kVersionReserved = 1;
constexpr uint16_t kLayer3 = 1;
constexpr uint16_t kLayer1 = 3;
constexpr uint16_t kChannelSingle = 3;

// An ID3v2 tag: "ID3", major version, revision, flags, then the size of what follows the
// ten header bytes in four 7-bit bytes; a footer of ten more bytes when flag 0x10 is set.
constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;

// Signatures of sound containers that are not MPEG audio.
constexpr const char* kForeignSignatures[] = {"RIFF", "OggS", "fLaC"};

}  // namespace

bool Mp3Frame::IsValid() const
{
    return layer != kLayer1 && bitRateIndex >= 1 && bitRateIndex <= 14 && sampleRateIndex <= 2 && emphasis != 2;
}

int32_t Mp3Frame::SampleRate() const
{
    return kSampleRates[version & 3][sampleRateIndex & 3];
}

int32_t Mp3Frame::BitRate() const
{
    if (layer != kLayer3 || version == kVersionReserved) return 0;
    const int32_t* table = version == kVersionMpeg1 ? kMpeg1BitRates : kMpeg2BitRates;
    return table[bitRateIndex & 15] * 1000;
}

int32_t Mp3Frame::SamplesPerFrame() const
{
    return version == kVersionMpeg1 ? 1152 : 576;
}

bool Mp3Frame::IsInfoFrame() const
{
    const int32_t length = Length();
    // The side information: 32 or 17 bytes for MPEG-1, 17 or 9 for the lower sample rates.
    const bool mono = channelMode == kChannelSingle;
    const int32_t sideInfo = version == kVersionMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int32_t xingAt = 4 + (protection == 0 ? 2 : 0) + sideInfo;
    const auto tagAt = [&](int32_t at, const char* tag) {
        return at + 4 <= length && std::memcmp(data + at, tag, 4) == 0;
    };
    return tagAt(xingAt, "Xing") || tagAt(xingAt, "Info") || tagAt(4 + 32, "VBRI");
}

int32_t Mp3Frame::Length() const
{
    const int32_t rate = SampleRate();
    const int32_t bitRate = BitRate();
    if (rate == 0 || bitRate == 0) return 0;
    // samples per frame / 8 bits per byte: 144 for MPEG-1, 72 for the lower sample rates.
    const int64_t bytesPerFrame = static_cast<int64_t>(SamplesPerFrame() / 8) * bitRate / rate;
    return static_cast<int32_t>(bytesPerFrame) + padding;
}

bool Mp3File::Open(const std::string& path)
{
    Close();
    file_ = OpenRegularFile(path);
    if (!file_) return false;
    SkipId3Tags();
    uint8_t head[4] = {};
    const long at = std::ftell(file_);
    if (std::fread(head, 1, sizeof head, file_) == sizeof head) {
        for (const char* signature : kForeignSignatures) foreign_ = foreign_ || std::memcmp(head, signature, 4) == 0;
    }
    std::fseek(file_, at, SEEK_SET);
    return true;
}

void Mp3File::SkipId3Tags()
{
    for (;;) {
        const long at = std::ftell(file_);
        uint8_t header[kId3HeaderBytes];
        const bool read = std::fread(header, 1, sizeof header, file_) == sizeof header;
        const bool tag = read && std::memcmp(header, "ID3", 3) == 0 && header[3] != 0xFF && header[4] != 0xFF &&
                         (header[6] | header[7] | header[8] | header[9]) < 0x80;
        if (!tag) {
            std::fseek(file_, at, SEEK_SET);
            return;
        }
        long size = static_cast<long>(header[6]) << 21 | static_cast<long>(header[7]) << 14 |
                    static_cast<long>(header[8]) << 7 | header[9];
        if (header[5] & kId3FooterFlag) size += static_cast<long>(kId3HeaderBytes);
        // A tag running past the end leaves the position there: the file then has no frames.
        if (std::fseek(file_, size, SEEK_CUR) != 0) return;
    }
}

void Mp3File::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    foreign_ = false;
    framesFound_ = false;
}

bool Mp3File::NextFrame(Mp3Frame& frame)
{
    if (!file_ || foreign_) return false;
    if (!ReadFrame(frame)) return false;
    const bool first = !framesFound_;
    framesFound_ = true;
    // The encoder's header frame holds no audio.
    if (first && frame.IsInfoFrame()) return ReadFrame(frame);
    return true;
}

bool Mp3File::ReadFrame(Mp3Frame& frame)
{
    int c0 = std::getc(file_);
    int c1 = c0 == EOF ? EOF : std::getc(file_);
    if (c1 == EOF) return false;
    for (;;) {
        // Slide a two-byte window until it holds the 11 sync bits.
        int32_t passed = 0;
        while (((c0 << 8 | c1) & 0xFFE0) != 0xFFE0) {
            if (passed == kSearchBudget) return false;
            const int c = std::getc(file_);
            if (c == EOF) return false;
            ++passed;
            c0 = c1;
            c1 = c;
        }
        const int c2 = std::getc(file_);
        const int c3 = c2 == EOF ? EOF : std::getc(file_);
        if (c3 == EOF) return false;

        frame.version = static_cast<uint16_t>((c1 >> 3) & 3);
        frame.layer = static_cast<uint16_t>((c1 >> 1) & 3);
        frame.protection = static_cast<uint16_t>(c1 & 1);
        frame.bitRateIndex = static_cast<uint16_t>(c2 >> 4);
        frame.sampleRateIndex = static_cast<uint16_t>((c2 >> 2) & 3);
        frame.padding = static_cast<uint16_t>((c2 >> 1) & 1);
        frame.channelMode = static_cast<uint16_t>(c3 >> 6);
        frame.emphasis = static_cast<uint16_t>(c3 & 3);

        if (!frame.IsValid()) {
            // A false sync: the search starts again at the header's second byte, with a new
            // budget; its fourth byte is read again next.
            c0 = c1;
            c1 = c2;
            if (std::ungetc(c3, file_) == EOF) return false;
            continue;
        }
        if (frame.version == kVersionReserved || frame.layer != kLayer3) return false;

        const int32_t length = frame.Length();
        if (length < 4 || length > Mp3Frame::kMaxFrameBytes) return false;
        frame.data[0] = static_cast<uint8_t>(c0);
        frame.data[1] = static_cast<uint8_t>(c1);
        frame.data[2] = static_cast<uint8_t>(c2);
        frame.data[3] = static_cast<uint8_t>(c3);
        const size_t rest = static_cast<size_t>(length - 4);
        // A frame cut short by the end of the file is dropped.
        return std::fread(frame.data + 4, 1, rest, file_) == rest;
    }
}
