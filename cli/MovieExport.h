// Exporting one movie: its bitmaps and sounds as files in a folder, manifest.json beside
// them, and its texts as a PO file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/CodeStringsPo.h"
#include "cli/PoFile.h"
#include "platform/DecodeBudget.h"
#include "swf/document/SwfDocument.h"

// The PO catalogue of the movie's texts: the edit texts' initial texts (msgctxt edittext:ID),
// then the buttons' URLs (url:BUTTONID), as `list` shows them; empty strings are left out.
// Each edit text's entry says in a "#." comment what the field is (HTML or plain text, font,
// size, MaxLength); `language`, when given, is the header's Language.
PoCatalog TextsCatalog(const SwfDocument& document, const std::string& movieName, const std::string& language = {});

// Exports the movie into `folder` (made when missing); the PO file goes to `poPath` when that
// is not empty. An earlier export there is refused unless `force`. Problems go to stderr
// after "quorvant-cli export: "; a line on what was written to stdout unless `quiet`. The PO
// file's Language header is settings.language when given, and settings.codeStrings adds the
// strings of the movie's code to it. A movie whose bitmaps would decode to more than
// settings.decodeBudget bytes of pixels is refused before anything is written, naming the
// bitmap that passes it. Returns the exit status.
struct ExportSettings {
    std::string language;
    uint64_t decodeBudget = kDefaultDecodeBudgetMiB << 20;
    CodeStringsExport codeStrings = CodeStringsExport::None;
};
int ExportMovie(const std::string& moviePath, const std::filesystem::path& folder, const std::string& poPath,
                bool force, bool quiet = false, const ExportSettings& settings = {});
