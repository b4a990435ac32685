// What one apply run gathers on its way, step by step: the items registered, the movie built
// and rewritten, its packed bytes, the counts and lines of the URL rules and code strings, and
// what a dry run's JSON object reports. The report at the end reads nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "swf/format/ByteStream.h"
#include "swf/format/MovieCompression.h"
#include "swf/document/PieceWriter.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/document/SwfDocument.h"

// What was registered, to be told and checked once the movie is written. A QR picture is
// registered as a bitmap.
struct Registered {
    ReplacementKind kind;
    uint16_t id;
    std::string shown;  // what the user gave, as they typed it
    std::string bytes;  // for URLs and texts: the movie bytes
    std::string note;   // said after the item's line
    // A bitmap's picture file: the format its first bytes name ("GIF", "WebP" ...), read when
    // the file was; unset when no file was read (the name given is then looked at).
    std::optional<std::string> format;
};

// What a dry run found, for its JSON object.
struct DryRunResult {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    nlohmann::ordered_json urls = nlohmann::ordered_json::array();  // the URL rules' changes
    bool built = false;
    size_t bytes = 0;
    std::string compression;
};

struct ApplyOutcome {
    std::vector<Registered> done;  // the items registered, the latest of each
    std::map<uint16_t, std::string> staticTexts;  // the new texts of static texts (UTF-8), by id
    // The rebuilt movie, uncompressed, as pieces; `rewritten` holds it instead once the code
    // strings or URLs were rewritten. The pieces refer to the movie read, which lives only as
    // long as the run: after it, nothing but what the report gathered is read.
    StreamPtr built;  // a PieceWriter
    std::vector<uint8_t> rewritten;
    // The rebuilt movie in one block, made the first time its bytes are asked for.
    mutable std::vector<uint8_t> flat;
    // The lines of the URL rules and code strings, said on stderr once the movie is written.
    std::vector<std::string> urlLines;
    size_t urlsRewritten = 0;  // URLs the rules rewrote
    size_t codeStrings = 0;    // strings of the code translated
    // The movie as the result's analysis sees it, for the checks and the dry run's report.
    std::unique_ptr<SwfDocument> result;
    // The bytes written: the final movie in the compression asked for.
    MovieCompression compression = MovieCompression::None;
    std::vector<uint8_t> packed;
    DryRunResult dry;

    PieceWriter& Built() const { return *static_cast<PieceWriter*>(built.get()); }
    const uint8_t* FinalBytes() const
    {
        if (!rewritten.empty()) return rewritten.data();
        if (flat.empty()) Built().Flatten(flat);
        return flat.data();
    }
    size_t FinalSize() const { return rewritten.empty() ? static_cast<size_t>(Built().Size()) : rewritten.size(); }
    // Whether the bytes written are the rebuilt movie's pieces as they are.
    bool WritesPieces() const { return packed.empty() && rewritten.empty(); }
    const uint8_t* WrittenBytes() const { return packed.empty() ? FinalBytes() : packed.data(); }
    size_t WrittenSize() const { return packed.empty() ? FinalSize() : packed.size(); }
    // The items replaced: those registered and the static texts.
    size_t Replaced() const { return done.size() + staticTexts.size(); }
};
