// What differs between two movies, item by item: the header, the bitmaps and sounds (with the
// SHA-256 of the file each is taken out as), the fonts, the edit texts, the button URLs, every get-URL
// action, and the records of each tag code added or removed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// An item of a movie as compared: its fields (as list --json and urls --json name them) and,
// for bitmaps and sounds, the file it is taken out as.
struct DiffItem {
    Json fields = Json::object();
    std::string fileExtension;        // "jpg", "png", "mp3"...; empty when it has no file form
    std::vector<uint8_t> fileBytes;   // kept when asked for (the HTML report shows pictures)
};

// One movie as compared.
struct MovieSummary {
    std::string path;
    Json header = Json::object();
    // By kind ("bitmap", "sound", "font", "editText", "staticText", "buttonUrl", "getUrl"), then by the item's key
    // ("3", or for get-URL actions where it stands).
    std::map<std::string, std::map<std::string, DiffItem>> items;
    std::map<std::string, int32_t> tagCounts;  // top-level and sprite records, by tag name
    int32_t frameCount = 0;
};

// Reads and analyses the movie (any compression). Nothing and the reason in `why` when it
// cannot be read. `keepFiles` keeps the bitmaps' and sounds' files for a report.
std::optional<MovieSummary> SummariseMovie(const std::string& path, bool keepFiles, std::string& why);

struct ItemChange {
    std::string kind;
    std::string key;
    std::string change;  // "added", "removed", "changed"
    // For "changed": the fields that differ, {"name": {"old": ..., "new": ...}}.
    Json fields = Json::object();
    const DiffItem* oldItem = nullptr;
    const DiffItem* newItem = nullptr;
};

struct MovieDifferences {
    Json header = Json::object();  // {"name": {"old", "new"}} for the header fields that differ
    std::vector<ItemChange> items;
    Json tags = Json::array();     // [{"tag", "old", "new"}] for tag codes whose counts differ
    bool Equal() const { return header.empty() && items.empty() && tags.empty(); }
};

MovieDifferences CompareMovies(const MovieSummary& a, const MovieSummary& b);

// The differences as JSON (without rendered frames).
Json DifferencesJson(const MovieSummary& a, const MovieSummary& b, const MovieDifferences& d);

// The differences as lines for a terminal (without rendered frames), each starting with two
// spaces.
std::vector<std::string> DifferencesText(const MovieDifferences& d);
