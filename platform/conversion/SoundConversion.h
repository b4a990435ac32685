// Turns the sound files users have into MP3 files the sound registration takes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/conversion/PictureConversion.h"

// Converts the sound at `path` when it is not an MP3 file at 11025, 22050 or 44100 Hz that
// the registration takes as it is: every file libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3 of other rates, ...) is decoded, resampled to the nearest of those rates not
// above its own (11025 Hz for lower rates) and encoded as a constant-rate MP3 of 128 kbit/s,
// 64 kbit/s for mono; more than two channels keep the first two.
// The converted file is written to `target`, which must not exist yet. A sound holding
// samples that are not numbers (NaN, infinity) is refused; one that would be larger as MP3
// than a movie may be is given up.
struct ConvertedSound : ConvertedFile {
    // For a converted file: the samples per channel of the sound at its new rate (the frames
    // hold more, the encoder's delay in front and padding behind), and the samples a player
    // that decodes the frames from the first skips to reach the first of them.
    uint32_t sampleCount = 0;
    uint16_t seekSamples = 0;
};
ConvertedSound ConvertSound(const std::string& path, const std::string& target);
