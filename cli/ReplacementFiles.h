// The picture and sound files given to apply, turned into files the registration takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ReplacementFiles {
public:
    // With `strict`, every file is handed on as it is, and the registration refuses what the
    // editor refuses.
    explicit ReplacementFiles(bool strict) : strict_(strict) {}
    ~ReplacementFiles();
    ReplacementFiles(const ReplacementFiles&) = delete;
    ReplacementFiles& operator=(const ReplacementFiles&) = delete;

    // The file to register for bitmap `id`: the user's own, or a converted one (what was done
    // is said on stderr). Nothing, after a message, when the file cannot be converted.
    std::optional<std::string> Picture(uint16_t id, const std::string& path);
    // The same for sound `id`.
    std::optional<std::string> Sound(uint16_t id, const std::string& path);

private:
    std::string Target(const std::string& name);

    bool strict_;
    std::string folder_;  // made on first use, removed with everything in it
};
