// apply's new texts for static texts: from --static-text ID=TEXT, from PO entries "text:ID"
// and from the manifest's static texts; checked in the movie written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/ManifestApply.h"

// The texts of ID=TEXT options (UTF-8; "\n" in TEXT, or a line break, separates lines, "\\"
// is a backslash), a later option for the same id winning. False with `problem` set for an
// option without an id.
bool ParseStaticTextOptions(const std::vector<std::string>& values, std::map<uint16_t, std::string>& texts,
                            std::string& problem);

// The movie's static texts as UTF-8 (lines joined by "\n"), by id.
std::map<uint16_t, std::string> CurrentStaticTexts(const uint8_t* data, uint32_t size);

// Whether an exported change of a static text is taken: not when the movie holds that text
// already; a PO entry whose msgid is no longer the movie's text as `poStale` says (skip,
// apply, refuse), told in `warnings` or `problems`.
bool TakeStaticTextChange(const ExportedChange& change, const std::map<uint16_t, std::string>& current,
                          const std::string& poPath, const std::string& poStale, std::vector<std::string>& warnings,
                          std::vector<std::string>& problems);

// The texts as code points for the layout.
std::map<uint16_t, std::u32string> StaticTextCharacters(const std::map<uint16_t, std::string>& texts);
