// The entries of the document's lists as `list --json` shows them (export's manifest holds
// the same keys).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "platform/TextCodec.h"
#include "swf/document/SwfDocument.h"

using Json = nlohmann::ordered_json;

// Bytes as lower-case hex digits, two a byte.
std::string HexOfBytes(const std::string& bytes);
// Movie bytes for the terminal: converted by the movie's code page, control characters as \xNN.
std::string ForTerminal(const std::string& bytes, CodePage codePage);
// A character id, frame or sprite number, or null where there is none (a negative value).
Json IdOrNull(int32_t value);
// The time of the editor's sound info line ("mm:ss"): the seconds truncated, minutes not limited.
std::string SoundTime(const SoundEntry& sound);

// One array each, an object per entry keyed by its field names; strings in the movie's code
// page, and their raw bytes as ...Hex. A bitmap's "preview" tells whether the analysis made
// a preview of it; its "format" is "jpeg", "png", "gif" or "lossless".
Json ListImagesJson(const SwfDocument& document, CodePage codePage);
Json ListSoundsJson(const SwfDocument& document, CodePage codePage);
Json ListUrlsJson(const SwfDocument& document, CodePage codePage);
Json ListEditTextsJson(const SwfDocument& document, CodePage codePage);
