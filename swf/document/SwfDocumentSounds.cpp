// MP3 files as replacements of event sounds: the first frame decides at registration, and
// the rebuild writes a DefineSound with every frame of the file copied unchanged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "swf/format/BodyReader.h"
#include "swf/media/Mp3File.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace {

constexpr uint8_t kSoundFormatMp3 = 2;
// SoundSize: 16-bit samples.
constexpr uint8_t kSoundSize16Bit = 0x02;
constexpr uint16_t kChannelSingle = 3;


// SWF SoundRate code of an MP3 sample rate; 0 when the format cannot state it.
uint16_t RateCode(int32_t sampleRate)
{
    switch (sampleRate) {
    case 11025: return 1;
    case 22050: return 2;
    case 44100: return 3;
    default: return 0;
    }
}

}  // namespace

bool SwfDocument::RegisterSound(uint16_t id, const std::string& path)
{
    Mp3File file;
    if (!file.Open(path)) {
        ShowPlainMessage(MessageCode::SoundCannotOpen, "MP3ファイルが開けません。");
        return false;
    }
    auto frame = std::make_unique<Mp3Frame>();
    if (!file.NextFrame(*frame)) {
        ShowPlainMessage(MessageCode::SoundUnsupportedMpeg, "未対応のMPEGフォーマットです。");
        return false;
    }
    const uint16_t rateCode = RateCode(frame->SampleRate());
    if (rateCode == 0) {
        ShowPlainMessage(MessageCode::SoundUnsupportedRate,
                         "44100Hz, 22050Hz, 11025Hz以外のサンプルレートはサポートしていません。");
        return false;
    }
    auto replacement = std::make_unique<SoundReplacement>();
    replacement->id = id;
    replacement->path = path;
    replacement->format = kSoundFormatMp3;
    replacement->rateCode = rateCode;
    replacement->stereo = frame->channelMode == kChannelSingle ? 0 : 1;
    PutReplacement(soundReplacements_, FindSoundReplacement(id), std::move(replacement));
    return true;
}

int32_t SwfDocument::EmitSound(ByteStream* out, const uint8_t* body, uint32_t length)
{
    // Sound id, flags and sample count come before the SoundData.
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    reader.Skip(5);
    if (reader.Overrun()) return 0;
    const int32_t i = FindSoundReplacement(id);
    if (i < 0) return 0;
    const SoundReplacement& r = *soundReplacements.At(i);

    Mp3File file;
    if (!file.Open(r.path)) return 0;

    TagBuffer tag(TagDefineSound);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    PutU8(b, static_cast<uint32_t>(r.format << 4 | (r.rateCode & 3) << 2 | kSoundSize16Bit | (r.stereo & 1)));
    const int32_t countAt = b->Tell();
    PutU32LE(b, 0);
    uint32_t total = 0;
    if (r.format == kSoundFormatMp3) {
        // The skip is the new sound's own: the replaced record's SeekSamples measured the
        // delay of another encoding, and kept it would cut the start of this one.
        PutU16LE(b, r.seekSamples);
        // The frames are gathered and written at once: the record's buffer then grows once,
        // not by a step for every few frames of a long sound.
        std::vector<uint8_t> frames;
        auto frame = std::make_unique<Mp3Frame>();
        while (file.NextFrame(*frame)) {
            frames.insert(frames.end(), frame->data, frame->data + frame->Length());
            total += static_cast<uint32_t>(frame->SamplesPerFrame());
        }
        if (frames.size() > static_cast<size_t>(INT32_MAX)) return 0;
        if (!frames.empty()) WriteBytes(b, frames.data(), static_cast<int32_t>(frames.size()));
    }
    file.Close();
    if (r.sampleCount) total = std::min(total, *r.sampleCount);
    const int32_t end = b->Tell();
    b->Seek(countAt);
    PutU32LE(b, total);
    b->Seek(end);

    tag.WriteTo(out);
    return tag.EncodedSize();
}

bool SwfDocument::SetSoundTiming(uint16_t id, uint32_t sampleCount, uint16_t seekSamples)
{
    SoundReplacement* replacement = soundReplacements_.At(FindSoundReplacement(id));
    if (!replacement) return false;
    replacement->sampleCount = sampleCount;
    replacement->seekSamples = seekSamples;
    return true;
}
