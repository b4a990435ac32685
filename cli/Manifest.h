// manifest.json, which export writes beside a movie's files and apply reads back to find what
// the user changed: its name, its keys and the entries of its lists, written and read here.
#pragma once

#include <cstdint>
#include <string>

#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "platform/TextCodec.h"

inline constexpr const char* kManifestFileName = "manifest.json";
// The value of kManifestFormat: the manifest's own version.
inline constexpr int kManifestFormatVersion = 1;

inline constexpr const char* kManifestFormat = "manifest";
inline constexpr const char* kManifestMovie = "movie";
inline constexpr const char* kManifestSignature = "signature";
inline constexpr const char* kManifestCompression = "compression";
inline constexpr const char* kManifestVersion = "version";
inline constexpr const char* kManifestCodePage = "codePage";

// A list of items with files: an entry names its file (relative to the manifest's folder, in
// `folder`) and the file's SHA-256 as the export wrote it, both null for an item without one.
struct ManifestFileList {
    const char* list;    // the key of the list
    const char* folder;  // "images", "sounds"
};
inline constexpr ManifestFileList kManifestImages{"images", "images"};
inline constexpr ManifestFileList kManifestSounds{"sounds", "sounds"};
inline constexpr const char* kManifestEntryId = "id";
inline constexpr const char* kManifestEntryIndex = "index";
inline constexpr const char* kManifestEntryFile = "file";
inline constexpr const char* kManifestEntrySha256 = "sha256";

// A list of strings: an entry holds the item's id, its string as text and its bytes as hex,
// as `list --json` shows them.
struct ManifestStringList {
    const char* list;
    const char* idKey;
    const char* textKey;
    const char* hexKey;
};
inline constexpr ManifestStringList kManifestUrls{"urls", "buttonId", "url", "urlHex"};
inline constexpr ManifestStringList kManifestEditTexts{"editTexts", "id", "initialText", "initialTextHex"};
// Static texts: the text as UTF-8 (lines joined by "\n") and its UTF-8 bytes as hex.
inline constexpr ManifestStringList kManifestStaticTexts{"staticTexts", "id", "text", "textHex"};

// The bitmaps' and sounds' entries as the manifest starts them: as `list --json` shows the
// items, with no file yet.
Json ManifestImageEntries(const SwfDocument& document, CodePage codePage);
Json ManifestSoundEntries(const SwfDocument& document, CodePage codePage);
// Names the file written for an entry, with its digest.
void SetManifestFile(Json& entry, const std::string& name, const std::string& sha256);

// The manifest of the exported movie, as the text of manifest.json.
std::string ManifestText(const LoadedMovie& loaded, const std::string& movieName, Json images, Json sounds);
