#include "cli/ReplacementFiles.h"

#include "cli/CliMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "conversion/PictureConversion.h"
#include "conversion/SoundConversion.h"

namespace fs = std::filesystem;

namespace {

// Says what was done, or why nothing could be; the file to register when there is one.
std::optional<std::string> Report(const std::string& item, const std::string& path, const ConvertedFile& converted)
{
    if (converted.outcome == ConvertedFile::Unchanged) return path;
    // The note is the converter's own English.
    CliContext("apply").Say(item + ": " + path + " is " + converted.note);
    if (converted.outcome == ConvertedFile::Converted) return converted.path;
    return std::nullopt;
}

// Only regular files are converted: a folder, a device or a pipe goes on to the registration,
// which refuses it in its own words, and nothing waits here on a pipe.
bool Convertible(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

// A path in the run's folder for a converted file; empty when the folder cannot be made.
std::string ReplacementFiles::Target(const std::string& name)
{
    if (folder_.Path().empty()) {
        RemoveAbandonedPrivateFolders();
        if (!folder_.Create()) return {};
    }
    const std::string path = folder_.File(name);
    std::error_code ignored;
    fs::remove(path, ignored);  // a later option for the same item converts again
    timings_.erase(path);
    return path;
}

std::optional<std::string> ReplacementFiles::Picture(uint16_t id, const std::string& path)
{
    bool alpha = false;
    return Convert(id, path, nullptr, alpha);
}

std::optional<std::string> ReplacementFiles::Picture(uint16_t id, const std::string& path,
                                                     std::shared_ptr<PngImage>& pixels, bool& alpha)
{
    return Convert(id, path, &pixels, alpha);
}

std::optional<std::string> ReplacementFiles::Convert(uint16_t id, const std::string& path,
                                                     std::shared_ptr<PngImage>* pixels, bool& alpha)
{
    if (strict_ || !Convertible(path)) return path;
    const std::string item = "bitmap " + std::to_string(id);
    const std::string target = Target("bitmap_" + std::to_string(id));
    if (target.empty()) {
        CliContext("apply").Say(Tr("no temporary folder for converted files"));
        return std::nullopt;
    }
    ConvertedFile converted = ConvertPicture(path, target, &budget_, pixels != nullptr);
    if (converted.outcome == ConvertedFile::Converted && converted.pixels && pixels) {
        *pixels = std::move(converted.pixels);
        alpha = converted.alpha;
    }
    return Report(item, path, converted);
}

std::optional<std::string> ReplacementFiles::Sound(uint16_t id, const std::string& path)
{
    if (strict_ || !Convertible(path)) return path;
    const std::string item = "sound " + std::to_string(id);
    const std::string target = Target("sound_" + std::to_string(id));
    if (target.empty()) {
        CliContext("apply").Say(Tr("no temporary folder for converted files"));
        return std::nullopt;
    }
    const ConvertedSound converted = ConvertSound(path, target);
    if (converted.outcome == ConvertedFile::Converted) {
        timings_[converted.path] = {converted.sampleCount, converted.seekSamples};
    }
    return Report(item, path, converted);
}

const SoundTiming* ReplacementFiles::ConvertedTiming(const std::string& file) const
{
    const auto found = timings_.find(file);
    return found == timings_.end() ? nullptr : &found->second;
}
