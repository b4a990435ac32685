#include "cli/ReplacementFiles.h"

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

ReplacementFiles::~ReplacementFiles()
{
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// A path in the run's folder for a converted file; empty when the folder cannot be made.
std::string ReplacementFiles::Target(const std::string& name)
{
    if (folder_.empty()) {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "quorvant-convert-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return {};
        folder_ = pattern;
    }
    const std::string path = (fs::path(folder_) / name).string();
    std::error_code ignored;
    fs::remove(path, ignored);  // a later option for the same item converts again
    return path;
}

std::optional<std::string> ReplacementFiles::Picture(uint16_t id, const std::string& path)
{
    if (strict_ || !Convertible(path)) return path;
    const std::string item = "bitmap " + std::to_string(id);
    const std::string target = Target("bitmap_" + std::to_string(id));
    if (target.empty()) {
        CliContext("apply").Say("no temporary folder for converted files");
        return std::nullopt;
    }
    return Report(item, path, ConvertPicture(path, target, &budget_));
}

std::optional<std::string> ReplacementFiles::Sound(uint16_t id, const std::string& path)
{
    if (strict_ || !Convertible(path)) return path;
    const std::string item = "sound " + std::to_string(id);
    const std::string target = Target("sound_" + std::to_string(id));
    if (target.empty()) {
        CliContext("apply").Say("no temporary folder for converted files");
        return std::nullopt;
    }
    return Report(item, path, ConvertSound(path, target));
}
