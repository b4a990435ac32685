#include "cli/ReplacementFiles.h"

#include "cli/CliMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "conversion/FileKind.h"
#include "conversion/JpegTranscode.h"
#include "conversion/PictureConversion.h"
#include "conversion/PictureTriage.h"
#include "platform/FileAccess.h"
#include "conversion/SoundConversion.h"

namespace fs = std::filesystem;

namespace {

// The largest picture file read; the conversions read no larger one either.
constexpr long kMaxPictureFileBytes = 256L * 1024 * 1024;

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

std::optional<PictureFile> ReplacementFiles::Picture(uint16_t id, const std::string& path)
{
    PictureFile picture;
    picture.path = path;
    // The file is opened once and read whole; what is no regular file, or cannot be read, goes
    // on to the registration, which refuses it in its own words (nothing waits on a pipe).
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadRegularFile(path, *bytes, kMaxPictureFileBytes)) return picture;
    picture.format = PictureFormatName(bytes->data(), std::min<size_t>(bytes->size(), 64));
    if (strict_ || PictureTakenAsItIs(*bytes)) {
        picture.bytes = std::move(bytes);
        return picture;
    }
    const std::string item = "bitmap " + std::to_string(id);
    // A JPEG made baseline needs libjpeg alone: it is transcoded here, in memory.
    if (NeedsBaselineTranscode(*bytes)) {
        BaselineJpeg baseline = TranscodeToBaseline(*bytes, &budget_);
        CliContext("apply").Say(item + ": " + path + " is " + baseline.note);
        if (baseline.outcome != BaselineJpeg::Transcoded) return std::nullopt;
        picture.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(baseline.bytes));
        picture.readThrough = true;
        return picture;
    }
    const std::string target = Target("bitmap_" + std::to_string(id));
    if (target.empty()) {
        CliContext("apply").Say(Tr("no temporary folder for converted files"));
        return std::nullopt;
    }
    ConvertedFile converted = ConvertPicture(path, target, &budget_, true);
    const std::optional<std::string> file = Report(item, path, converted);
    if (!file) return std::nullopt;
    if (converted.outcome != ConvertedFile::Converted) {
        // Taken as it is after all: the bytes read are registered.
        picture.bytes = std::move(bytes);
        return picture;
    }
    if (converted.pixels) {
        picture.path.clear();
        picture.pixels = std::move(converted.pixels);
        picture.alpha = converted.alpha;
        return picture;
    }
    // A file the conversion wrote is registered by its name; a JPEG it wrote was decoded in
    // full to be made.
    picture.path = *file;
    picture.readThrough = PictureFileKind(*file) == "a JPEG file";
    return picture;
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
