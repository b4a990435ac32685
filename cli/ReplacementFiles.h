// The picture and sound files given to apply, turned into files the registration takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DecodeBudget.h"


class ReplacementFiles {
public:
    // With `strict`, every file is handed on as it is, and the registration refuses what the
    // editor refuses.
    explicit ReplacementFiles(bool strict, uint64_t decodeBudget = kDefaultDecodeBudgetMiB << 20)
        : strict_(strict), budget_(decodeBudget)
    {
    }
    ~ReplacementFiles();
    ReplacementFiles(const ReplacementFiles&) = delete;
    ReplacementFiles& operator=(const ReplacementFiles&) = delete;

    // The file to register for bitmap `id`: the user's own, or a converted one (what was done
    // is said on stderr). Nothing, after a message, when the file cannot be converted.
    std::optional<std::string> Picture(uint16_t id, const std::string& path);
    // The same for sound `id`.
    std::optional<std::string> Sound(uint16_t id, const std::string& path);

    // What the pictures of this run may decode together: their conversions here and the
    // full decodes that check them.
    DecodeBudget& Budget() { return budget_; }

private:
    std::string Target(const std::string& name);

    bool strict_;
    DecodeBudget budget_;
    std::string folder_;  // made on first use, removed with everything in it
};
