// quorvant-cli export: the movie's bitmaps and sounds as files beside a manifest.json that
// lists every item as `list --json` does, with the file taken out and its SHA-256; with
// --texts-po also the edit texts and button URLs as a PO file for translators. One movie, or
// every movie of a folder (--in-dir, --out-dir, -j).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/CliCommand.h"
#include "cli/FolderBatch.h"
#include "cli/Manifest.h"
#include "cli/MovieExport.h"
#include "cli/MovieLoading.h"
#include "cli/PoFile.h"
#include "swf/media/AssetExport.h"

namespace {

namespace fs = std::filesystem;

const CliContext kCli("export");

struct ExportOptions {
    std::string movie;
    std::string output;
    std::string inDir;
    std::string outDir;
    std::string textsPo;
    std::optional<std::string> language;  // the PO file's Language header
    std::string codeStrings;  // "", "texts" or "all"
    int jobs = 0;
    int pngLevel = kDefaultExportPngLevel;
    bool force = false;
    bool skipExisting = false;
};

// An export is complete once its manifest is there (it is written last).
bool ExportedAlready(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_regular_file(folder / kManifestFileName, ec);
}

// A language code as the PO header's Language field takes it: ll, ll_CC, with @variant.
bool IsLanguageCode(const std::string& code)
{
    if (code.empty() || code.size() > 32) return false;
    for (char c : code) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '_' && c != '@' && c != '-' && c != '.') return false;
    }
    return (code[0] >= 'a' && code[0] <= 'z') || (code[0] >= 'A' && code[0] <= 'Z');
}

void Fail(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kCli.Prefix().c_str(), text.c_str());
}


int RunExport(const ExportOptions& options)
{
    if (options.skipExisting && options.force) {
        Fail("--skip-existing and --force exclude each other");
        return kExitUsage;
    }
    if (options.language && (options.textsPo.empty() || !IsLanguageCode(*options.language))) {
        Fail(options.textsPo.empty() ? "--language goes with --texts-po"
                                     : "--language expects a code such as de, pt_BR or sr@latin, not \"" +
                                           *options.language + "\"");
        return kExitUsage;
    }
    SetExportPngLevel(options.pngLevel);
    CodeStringsExport codeStrings = CodeStringsExport::None;
    if (options.codeStrings == "texts") codeStrings = CodeStringsExport::Texts;
    if (options.codeStrings == "all") codeStrings = CodeStringsExport::All;
    if (!options.codeStrings.empty() && codeStrings == CodeStringsExport::None) {
        Fail("--code-strings takes no value or =all, not \"" + options.codeStrings + "\"");
        return kExitUsage;
    }
    if (codeStrings != CodeStringsExport::None && options.textsPo.empty()) {
        Fail("--code-strings goes with --texts-po FILE.po");
        return kExitUsage;
    }
    ExportSettings settings;
    settings.language = options.language.value_or("");
    settings.decodeBudget = CliOptions().decodeBudgetMiB << 20;
    settings.codeStrings = codeStrings;
    const bool folderMode = !options.inDir.empty() || !options.outDir.empty();
    if (folderMode) {
        if (options.inDir.empty() || options.outDir.empty() || !options.movie.empty() || !options.output.empty()) {
            Fail("a folder is exported with --in-dir MOVIES --out-dir EXPORTS (without MOVIE and -o)");
            return kExitUsage;
        }
        if (!options.textsPo.empty() && !IsPlainFileName(options.textsPo)) {
            Fail("with --in-dir, --texts-po names a file (no folder) made in each movie's export folder");
            return kExitUsage;
        }
        std::vector<BatchMovie> movies;
        std::string problem;
        if (!ListFolderMovies(options.inDir, movies, problem)) {
            Fail(problem);
            return kExitFailure;
        }
        if (!MakeOutputFolder(options.outDir, problem)) {
            Fail(problem);
            return kExitFailure;
        }
        RefuseLeadingOutside(movies, options.outDir, "", "the export folder");
        FolderBatchOptions batch;
        batch.jobs = options.jobs;
        batch.command = kCli.Prefix();
        const fs::path outDir = options.outDir;
        if (options.skipExisting) {
            batch.skip = [&outDir](const BatchMovie& movie) {
                return ExportedAlready(outDir / movie.stem) ? std::string("exported already") : std::string();
            };
        }
        return RunFolderBatch(
            movies,
            [&](const BatchMovie& movie) {
                const fs::path folder = outDir / movie.stem;
                const std::string po = options.textsPo.empty() ? std::string() : (folder / options.textsPo).string();
                return ExportMovie(movie.path, folder, po, options.force, false, settings);
            },
            batch);
    }
    if (options.movie.empty() || options.output.empty()) {
        Fail("give MOVIE and -o DIR, or --in-dir and --out-dir");
        return kExitUsage;
    }
    if (options.jobs != 0) {
        Fail("-j goes with --in-dir");
        return kExitUsage;
    }
    if (options.skipExisting && ExportedAlready(options.output)) {
        Fail(options.output + " holds an export already (its manifest.json); skipped");
        return kExitOk;
    }
    return ExportMovie(options.movie, options.output, options.textsPo, options.force, false, settings);
}

const CliCommandEntry kExportCommand(
    "export",
    "Takes a movie's bitmaps and sounds out as files and writes DIR/manifest.json, which lists\n"
    "every item with the keys of `list --json`, the file taken out (\"file\", relative to the\n"
    "manifest, or null) and its SHA-256 (\"sha256\"). `apply --manifest` puts changed files and\n"
    "texts back.\n"
    "  images/ID.jpg  DefineBits (with the movie's JPEG tables), DefineBitsJPEG2, and\n"
    "                 DefineBitsJPEG3 without alpha: the JPEG data as stored, not re-encoded\n"
    "  images/ID.png  DefineBitsJPEG3 and DefineBitsJPEG4 with alpha and the lossless\n"
    "                 bitmaps, colours not premultiplied\n"
    "  images/ID.png, images/ID.gif  a PNG or GIF file stored in a JPEG record, unchanged\n"
    "  sounds/ID.mp3  MP3 event sounds (their frames); sounds/ID.wav uncompressed sounds;\n"
    "                 other formats are listed with \"file\": null\n"
    "--texts-po FILE.po writes the edit texts' initial texts (msgctxt edittext:ID) and the\n"
    "buttons' URLs (msgctxt url:BUTTONID) as a gettext PO file for translators. With\n"
    "--code-strings it adds the string literals of the movie's code (`quorvant-cli strings`):\n"
    "ActionScript 1 and 2 Push strings and constant pool entries (msgctxt\n"
    "as:TAG[.ID]:fFRAME[:spSPRITE]:bBLOCK:N, the Nth string of the BLOCKth action block at that\n"
    "place) and ActionScript 3 string constants (msgctxt abc:N:INDEX), each with a comment on\n"
    "how the code uses it; names of variables, members, functions, frames and targets are left\n"
    "out unless --code-strings=all. `apply --po` writes translated code strings back.\n"
    "Folders: --in-dir MOVIES --out-dir EXPORTS exports each MOVIES/NAME.swf into EXPORTS/NAME/,\n"
    "-j N at once (1 to 1024, default one per core), with a line per movie on stderr and a\n"
    "summary; --skip-existing leaves out the movies exported already. A movie whose name\n"
    "without .swf is . or .. (..swf, ...swf) is refused: it has no folder of its own.\n"
    "An earlier export (manifest.json, images/, sounds/, the PO file) is not written over\n"
    "without --force. The manifest leaves out list's \"preview\" (no preview is made).\n"
    "A movie whose bitmaps decode to more than --decode-budget MiB (default 256) is refused\n"
    "before anything is written, naming the bitmap that passes it.\n"
    "without --force. The export is written into a staging folder and moved into place once\n"
    "complete: one that fails (a full disk) leaves nothing, and a retry needs no --force.\n"
    "Exit status: 0 when everything was written (items without a file are told on stderr); 1\n"
    "when a movie cannot be read or a file cannot be written (in folder mode: when any movie\n"
    "failed); 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ExportOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to export (FWS, CWS or ZWS)");
        sub.add_option("-o,--output", options->output, "The folder to write (made when missing)");
        sub.add_option("--texts-po", options->textsPo,
                       "Also write the texts and URLs as this PO file (in folder mode: a file name, made in "
                       "each movie's folder)");
        sub.add_flag("--code-strings{texts}", options->codeStrings,
                     "Also put the string literals of the code in the PO file: texts only, or with =all also "
                     "the names of variables, members, functions, frames and targets");
        AddFolderOptions(sub, options->inDir, "Export every movie (*.swf) directly in this folder", options->outDir,
                         "The folder that gets one folder per movie");
        AddJobsOption(sub, options->jobs, "Movies exported at once, 1 to 1024 (default: one per core)");
        sub.add_option("--png-level", options->pngLevel,
                       "The zlib level of the PNG files, 0 (stored, quickest) to 9 (smallest, slowest); default " +
                           std::to_string(kDefaultExportPngLevel))
            ->check(CLI::Range(0, 9));
        sub.add_flag("--force", options->force, "Write over an earlier export");
        sub.add_flag("--skip-existing", options->skipExisting,
                     "Leave out the movies whose export folder holds a manifest.json already (said as skipped)");
        sub.add_option("--language", options->language,
                       "With --texts-po: the language of the translation (de, pt_BR, ...), written as the PO file's "
                       "Language header");
        sub.footer(std::string(kBitmapKindsHelp) + "\n" + kMovieFilesHelp);
        return [options] { return RunExport(*options); };
    });

}  // namespace

const CliCommandEntry& ExportCommand()
{
    return kExportCommand;
}
