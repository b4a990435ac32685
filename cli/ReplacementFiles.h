// The picture and sound files given to apply, turned into files the registration takes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DecodeBudget.h"

#include "platform/PrivateFolder.h"
#include "png/PngImage.h"

// The length of a converted sound and the samples a player skips to reach its start.
struct SoundTiming {
    uint32_t sampleCount = 0;
    uint16_t seekSamples = 0;
};

// A bitmap's picture as apply registers it.
struct PictureFile {
    // The file: the user's own, or one a conversion wrote.
    std::string path;
    // Its bytes as read once (a transcoded JPEG's are those of the new baseline JPEG); null
    // when the file could not be read, which the registration then tells in its own words.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // A lossless conversion's decoded pixels, written to no file (`path` and `bytes` are then
    // empty), with `alpha` telling which kind of bitmap they make.
    std::shared_ptr<PngImage> pixels;
    bool alpha = false;
    // A JPEG the conversion read through (its coefficients, every scan, damage refused): it
    // need not be decoded again to be checked.
    bool readThrough = false;
    // The format the user's file's first bytes name (PictureFormatName); unset when it
    // could not be read.
    std::optional<std::string> format;
};

class ReplacementFiles {
public:
    // With `strict`, every file is handed on as it is, and the registration refuses what the
    // editor refuses.
    explicit ReplacementFiles(bool strict, uint64_t decodeBudget = kDefaultDecodeBudgetMiB << 20)
        : strict_(strict), budget_(decodeBudget)
    {
    }
    ~ReplacementFiles() = default;
    ReplacementFiles(const ReplacementFiles&) = delete;
    ReplacementFiles& operator=(const ReplacementFiles&) = delete;

    // What to register for bitmap `id`: the user's file, read once, or what a conversion made
    // of it (what was done is said on stderr). Nothing, after a message, when the file cannot
    // be converted.
    std::optional<PictureFile> Picture(uint16_t id, const std::string& path);
    // The same for sound `id`.
    std::optional<std::string> Sound(uint16_t id, const std::string& path);
    // The timing of a file Sound() converted; null for a file taken as it is.
    const SoundTiming* ConvertedTiming(const std::string& file) const;

    // What the pictures of this run may decode together: their conversions here and the
    // full decodes that check them.
    DecodeBudget& Budget() { return budget_; }

private:
    std::string Target(const std::string& name);

    bool strict_;
    DecodeBudget budget_;
    // Made on first use in the program's private working folder, removed with everything in
    // it; one left by a killed run is swept by the next.
    PrivateFolder folder_;
    std::map<std::string, SoundTiming> timings_;
};
