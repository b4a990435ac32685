// The strings of the ActionScript 3 code of a movie: the string constants of the ABC file of
// each DoABC record, with the methods whose code pushes them (pushstring) and whether the
// file uses them as names (of namespaces, multinames, methods, metadata). A new string for a
// constant changes no code (the bytecode names constants by index); the constant pool, the
// DoABC record and the file length are written again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct AbcString {
    uint32_t tag = 0;         // the DoABC record's number among the movie's DoABC records, from 0
    std::string abcName;      // the name a DoABC (code 82) record gives its file; empty for none
    uint32_t index = 0;       // the constant's index in the string pool (from 1)
    std::string text;         // UTF-8 bytes as stored
    uint32_t at = 0;          // the string's first byte in the movie
    // The methods whose code pushes it with pushstring, each described ("Main/init", "method 4").
    std::vector<std::string> pushedBy;
    // The file names it elsewhere than in code: a namespace, multiname, method, parameter or
    // metadata name.
    bool name = false;
    // False when the file's method bodies could not all be read: pushedBy may lack some.
    bool codeRead = true;

    // Used as a name and never pushed: a string a translation must not change.
    bool Identifier() const { return name && pushedBy.empty(); }
    bool LooksLikeUrl() const;
};

// "abc:TAG:INDEX", e.g. "abc:0:17".
std::string AbcStringContext(const AbcString& s);

// The string constants of every DoABC and DoABC1 record at the top level of the
// uncompressed movie (an "FWS" file), record by record, constant by constant. A file whose
// constant pool cannot be read gives none.
std::vector<AbcString> ListAbcStrings(const uint8_t* movie, uint32_t size);

using AbcStringMapping = std::function<std::optional<std::string>(const AbcString& s)>;

struct AbcStringChange {
    AbcString string;
    std::string to;
};

struct AbcStringRewrite {
    std::vector<uint8_t> movie;  // the movie again when some string changed (empty otherwise)
    std::vector<AbcStringChange> changes;
    std::vector<std::string> refused;  // when there are any, `movie` must not be used
};

// Asks the mapping for every string constant and writes the movie again with the new ones.
AbcStringRewrite RewriteAbcStrings(const uint8_t* movie, uint32_t size, const AbcStringMapping& mapping);
