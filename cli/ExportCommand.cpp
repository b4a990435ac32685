// quorvant-cli export: the movie's bitmaps and sounds as files beside a manifest.json that
// lists every item as `list --json` does, with the file taken out and its SHA-256; with
// --texts-po also the edit texts and button URLs as a PO file for translators. One movie, or
// every movie of a folder (--in-dir, --out-dir, -j).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "cli/CliCommand.h"
#include "cli/FolderBatch.h"
#include "cli/MovieExport.h"
#include "cli/MovieLoading.h"
#include "cli/PoFile.h"

namespace {

namespace fs = std::filesystem;

const CliContext kCli("export");

struct ExportOptions {
    std::string movie;
    std::string output;
    std::string inDir;
    std::string outDir;
    std::string textsPo;
    int jobs = 0;
    bool force = false;
};

void Fail(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kCli.Prefix().c_str(), text.c_str());
}


bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int RunExport(const ExportOptions& options)
{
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
        std::error_code ec;
        fs::create_directories(options.outDir, ec);
        if (ec || !fs::is_directory(options.outDir)) {
            Fail("cannot make the folder " + options.outDir + (ec ? ": " + ec.message() : std::string()));
            return kExitFailure;
        }
        FolderBatchOptions batch;
        batch.jobs = options.jobs;
        batch.command = kCli.Prefix();
        const fs::path outDir = options.outDir;
        return RunFolderBatch(
            movies,
            [&](const BatchMovie& movie) {
                const fs::path folder = outDir / movie.stem;
                const std::string po = options.textsPo.empty() ? std::string() : (folder / options.textsPo).string();
                return ExportMovie(movie.path, folder, po, options.force);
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
    return ExportMovie(options.movie, options.output, options.textsPo, options.force);
}

const CliCommandEntry kExportCommand(
    "export",
    "Takes a movie's bitmaps and sounds out as files and writes DIR/manifest.json, which lists\n"
    "every item with the keys of `list --json`, the file taken out (\"file\", relative to the\n"
    "manifest, or null) and its SHA-256 (\"sha256\"). `apply --manifest` puts changed files and\n"
    "texts back.\n"
    "  images/ID.jpg  DefineBits (with the movie's JPEG tables), DefineBitsJPEG2, and\n"
    "                 DefineBitsJPEG3 without alpha: the JPEG data as stored, not re-encoded\n"
    "  images/ID.png  DefineBitsJPEG3 with alpha and the lossless bitmaps, colours not\n"
    "                 premultiplied\n"
    "  sounds/ID.mp3  MP3 event sounds (their frames); sounds/ID.wav uncompressed sounds;\n"
    "                 other formats are listed with \"file\": null\n"
    "--texts-po FILE.po writes the edit texts' initial texts (msgctxt edittext:ID) and the\n"
    "buttons' URLs (msgctxt url:BUTTONID) as a gettext PO file for translators.\n"
    "Folders: --in-dir MOVIES --out-dir EXPORTS exports each MOVIES/NAME.swf into EXPORTS/NAME/,\n"
    "-j N at once (default one per core), with a line per movie on stderr and a summary.\n"
    "An earlier export (manifest.json, images/, sounds/, the PO file) is not written over\n"
    "without --force.\n"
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
        sub.add_option("--in-dir", options->inDir, "Export every movie (*.swf) directly in this folder");
        sub.add_option("--out-dir", options->outDir, "The folder that gets one folder per movie");
        sub.add_option("-j,--jobs", options->jobs, "Movies exported at once (default: one per core)")
            ->check(CLI::Range(1, 1024));
        sub.add_flag("--force", options->force, "Write over an earlier export");
        sub.footer(kMovieFilesHelp);
        return [options] { return RunExport(*options); };
    });

}  // namespace

const CliCommandEntry& ExportCommand()
{
    return kExportCommand;
}
