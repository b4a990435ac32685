// The picture and sound files given to apply, turned into files the registration takes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/DecodeBudget.h"

#include "platform/PrivateFolder.h"
#include "png/PngImage.h"

// The length of a converted sound and the samples a player skips to reach its start.
struct SoundTiming {
    uint32_t sampleCount = 0;
    uint16_t seekSamples = 0;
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

    // The file to register for bitmap `id`: the user's own, or a converted one (what was done
    // is said on stderr). Nothing, after a message, when the file cannot be converted.
    std::optional<std::string> Picture(uint16_t id, const std::string& path);
    // The same, but a picture converted to a lossless bitmap comes back as its decoded pixels
    // in `pixels` (with `alpha` telling which kind of bitmap), written to no file: the file
    // returned is then empty.
    std::optional<std::string> Picture(uint16_t id, const std::string& path, std::shared_ptr<PngImage>& pixels,
                                       bool& alpha);
    // The same for sound `id`.
    std::optional<std::string> Sound(uint16_t id, const std::string& path);
    // The timing of a file Sound() converted; null for a file taken as it is.
    const SoundTiming* ConvertedTiming(const std::string& file) const;

    // What the pictures of this run may decode together: their conversions here and the
    // full decodes that check them.
    DecodeBudget& Budget() { return budget_; }

private:
    std::string Target(const std::string& name);
    std::optional<std::string> Convert(uint16_t id, const std::string& path, std::shared_ptr<PngImage>* pixels,
                                       bool& alpha);

    bool strict_;
    DecodeBudget budget_;
    // Made on first use in the program's private working folder, removed with everything in
    // it; one left by a killed run is swept by the next.
    PrivateFolder folder_;
    std::map<std::string, SoundTiming> timings_;
};
