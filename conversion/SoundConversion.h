// Turns the sound files users have into MP3 files the sound registration takes.
#pragma once

#include <string>

#include "conversion/PictureConversion.h"

// Converts the sound at `path` when it is not an MP3 file at 11025, 22050 or 44100 Hz that
// the registration takes as it is: every file libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3 of other rates, ...) is decoded, resampled to the nearest of those rates not
// above its own (11025 Hz for lower rates) and encoded as a constant-rate MP3 of 128 kbit/s,
// 64 kbit/s for mono; more than two channels keep the first two.
// The converted file is written to `target`, which must not exist yet.
ConvertedFile ConvertSound(const std::string& path, const std::string& target);
