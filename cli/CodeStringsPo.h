// The strings of a movie's code on the command line: the PO entries export writes for them,
// the translations apply writes back, and the URL rules over them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <map>
#include <optional>

#include "cli/PoFile.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

struct UrlRules;

// Which code strings export puts in the PO file.
enum class CodeStringsExport {
    None,
    Texts,  // all but the identifiers (names of variables, members, functions, labels, targets)
    All,
};

// True for the contexts of code strings: "as:..." (ActionScript 1 and 2) and "abc:..." (the
// string constants of ActionScript 3).
bool IsCodeStringContext(const std::string& context);

// Adds the code strings of the uncompressed movie to the catalogue: msgctxt as CodeStringContext
// and AbcStringContext give it, a "#." comment on where the string stands and how it is used.
// Empty strings, and strings that are not text of the movie's code page, are left out.
void AddCodeStringEntries(const uint8_t* movie, uint32_t size, CodeStringsExport which, PoCatalog& catalog);

// Writes the translated code strings of the PO file into `movie` (uncompressed). `said` gets a
// line per change and the warnings; `changed` how many strings changed. False after the
// reasons on stderr: nothing may be written then.
bool ApplyPoCodeStrings(const std::string& poPath, std::vector<uint8_t>& movie, std::vector<std::string>& said,
                        size_t& changed);

// "3 code strings".
std::string CodeStringCount(size_t count);

// The URL rules over the code strings: the literals ActionGetURL2 takes as its URL and, with
// the rules' --code-urls, every code string that is a URL (ActionScript 3: pushed by
// pushstring). `said` gets a line per change and the warnings about strings a rule matches
// but may not change; `changed` and `unrewritable` count them. False after the reasons on stderr.
bool RewriteCodeUrls(const UrlRules& rules, std::vector<uint8_t>& movie, std::vector<std::string>& said,
                     size_t& changed, size_t& unrewritable, nlohmann::ordered_json* json);

// The movie with the code strings (AS1/AS2) whose place in `before` (the movie's strings as
// listed) has a new text in `want` rewritten, and walked once more to check that every string
// stands where it stood with the text it should have. Nothing, with the refusals said after
// `prefix`, when a block cannot be written again or the check fails; `what` names the source
// of the texts in that message ("the PO file", "the URL rules").
std::optional<CodeStringRewrite> RewriteListedCodeStrings(const std::vector<uint8_t>& movie,
                                                          const std::vector<CodeString>& before,
                                                          const std::map<size_t, std::string>& want,
                                                          const std::string& prefix, const std::string& what);
// The same for the string constants of the movie's ActionScript 3.
std::optional<AbcStringRewrite> RewriteListedAbcStrings(const std::vector<uint8_t>& movie,
                                                        const std::vector<AbcString>& before,
                                                        const std::map<size_t, std::string>& want,
                                                        const std::string& prefix, const std::string& what);
