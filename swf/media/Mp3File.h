// MPEG audio frames of an MP3 file, found one after the other without decoding any audio.
// Only Layer III frames are accepted (MPEG-1, MPEG-2 and MPEG-2.5).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One frame: the fields of its 32-bit header and the frame's bytes from its first header byte.
struct Mp3Frame {
    static constexpr int32_t kMaxFrameBytes = 2048;

    uint16_t version = 0;          // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    uint16_t layer = 0;            // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    uint16_t protection = 0;       // 0 when a 16-bit CRC follows the header
    uint16_t bitRateIndex = 0;
    uint16_t sampleRateIndex = 0;
    uint16_t padding = 0;
    uint16_t channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    uint16_t emphasis = 0;         // 2 is reserved
    uint8_t data[kMaxFrameBytes] = {};

    // Layer I, free-format or forbidden bit rates, the reserved sample rate and the reserved
    // emphasis fail; the reserved version and layer pass here and are refused by the scan.
    bool IsValid() const;
    // Hz; 0 for the reserved version or sample-rate index.
    int32_t SampleRate() const;
    // bit/s; 0 outside the Layer III tables.
    int32_t BitRate() const;
    // Bytes of the whole frame, header included; 0 when the header has no table entry.
    int32_t Length() const;
    // 1152 for MPEG-1, 576 for MPEG-2 and MPEG-2.5.
    int32_t SamplesPerFrame() const;
    // A frame that holds an encoder's "Xing", "Info" or "VBRI" header and no audio: the first
    // four bytes after the side information, or after 32 bytes of it for VBRI.
    bool IsInfoFrame() const;
};

class Mp3File {
public:
    Mp3File() = default;
    ~Mp3File() { Close(); }
    Mp3File(const Mp3File&) = delete;
    Mp3File& operator=(const Mp3File&) = delete;

    // Opens the file and passes over the ID3v2 tags at its start, by their declared sizes.
    bool Open(const std::string& path);
    void Close();

    // Finds the next frame from the current position and leaves the position right after it.
    // False when no further Layer III frame is found, and for a last frame that the end of
    // the file cuts short (its missing bytes would otherwise be stale buffer contents).
    // An info frame first in the file is passed over. A file that starts as another sound
    // container (RIFF, Ogg, FLAC) has no frames: its audio could show false sync patterns.
    bool NextFrame(Mp3Frame& frame);

private:
    bool ReadFrame(Mp3Frame& frame);
    void SkipId3Tags();

    std::FILE* file_ = nullptr;
    bool foreign_ = false;
    bool framesFound_ = false;
};
