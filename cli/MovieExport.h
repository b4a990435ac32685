// Exporting one movie: its bitmaps and sounds as files in a folder, manifest.json beside
// them, and its texts as a PO file.
#pragma once

#include <filesystem>
#include <string>

#include "cli/CodeStringsPo.h"
#include "cli/PoFile.h"
#include "swf/SwfDocument.h"

// The PO catalogue of the movie's texts: the edit texts' initial texts (msgctxt edittext:ID),
// then the buttons' URLs (url:BUTTONID), as `list` shows them; empty strings are left out.
PoCatalog TextsCatalog(const SwfDocument& document, const std::string& movieName);

// Exports the movie into `folder` (made when missing); the PO file goes to `poPath` when that
// is not empty. An earlier export there is refused unless `force`. Problems go to stderr
// after "quorvant-cli export: "; a line on what was written to stdout unless `quiet`.
// Returns the exit status.
// `codeStrings` adds the strings of the movie's code to the PO file.
int ExportMovie(const std::string& moviePath, const std::filesystem::path& folder, const std::string& poPath,
                bool force, bool quiet = false, CodeStringsExport codeStrings = CodeStringsExport::None);
