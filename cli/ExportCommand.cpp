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
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "cli/PoFile.h"
#include "platform/FileAccess.h"
#include "platform/Sha256.h"
#include "platform/TextCodec.h"
#include "swf/AssetExport.h"
#include "swf/ReplacementKinds.h"

namespace {

namespace fs = std::filesystem;

const char* const kCommand = "quorvant-cli export";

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
    std::fprintf(stderr, "%s: %s\n", kCommand, text.c_str());
}

const char* CodePageName(CodePage codePage)
{
    return codePage == CodePage::Cp932 ? "CP932" : "UTF-8";
}

// What an earlier export left in the folder; it is not written over without --force (the
// user may have edited those files).
std::string EarlierExport(const fs::path& folder)
{
    std::error_code ec;
    for (const char* name : {"manifest.json", "images", "sounds"}) {
        if (fs::exists(fs::symlink_status(folder / name, ec))) return (folder / name).string();
    }
    return {};
}

// The PO catalogue of the movie's texts: the edit texts' initial texts, then the buttons'
// URLs, as `list` shows them. Empty strings are left out (an empty msgid is the header's).
PoCatalog TextsCatalog(const SwfDocument& document, const std::string& movieName)
{
    const CodePage codePage = CodePageForVersion(document.Version());
    PoCatalog catalog;
    catalog.header = MovieCatalogHeader(movieName);
    catalog.headerComment = std::string("Texts of ") + movieName +
                            ": edit texts (edittext:ID) and button URLs (url:BUTTON ID).\n"
                            "Fill in msgstr; empty or fuzzy entries leave the text as it is.";
    for (const auto& t : document.editTexts) {
        if (t->initialText.empty()) continue;
        catalog.entries.push_back({EditTextContext(t->id), BytesToDisplay(t->initialText, codePage), "", false});
    }
    for (const auto& u : document.urls) {
        if (u->url.empty()) continue;
        catalog.entries.push_back({UrlContext(u->buttonId), BytesToDisplay(u->url, codePage), "", false});
    }
    return catalog;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    if (WriteFileAtomically(path.string(), bytes.data(), bytes.size())) return true;
    Fail("cannot write " + path.string() + ": " + LastFileError().reason);
    return false;
}

// Exports one movie into `folder`; the PO file goes to `poPath` when that is not empty.
int ExportMovie(const std::string& moviePath, const fs::path& folder, const std::string& poPath, bool force)
{
    const LoadedMovie loaded = LoadMovie(moviePath);
    if (!loaded.failure.empty()) {
        Fail(loaded.failure);
        return kExitFailure;
    }
    const SwfDocument& document = *loaded.document;
    const std::string movieName = fs::path(moviePath).filename().string();

    std::error_code ec;
    if (!force) {
        const std::string earlier = EarlierExport(folder);
        if (!earlier.empty()) {
            Fail(earlier + " is there already (from an earlier export?); give --force to write over it");
            return kExitFailure;
        }
        if (!poPath.empty() && fs::exists(fs::symlink_status(poPath, ec))) {
            Fail(poPath + " is there already; give --force to write over it");
            return kExitFailure;
        }
    }
    for (const char* sub : {"images", "sounds"}) {
        fs::create_directories(folder / sub, ec);
        if (ec) {
            Fail("cannot make the folder " + (folder / sub).string() + ": " + ec.message());
            return kExitFailure;
        }
    }

    const CodePage codePage = CodePageForVersion(document.Version());
    Json images = ListImagesJson(document, codePage);
    Json sounds = ListSoundsJson(document, codePage);
    for (Json* list : {&images, &sounds}) {
        for (Json& entry : *list) {
            entry["file"] = nullptr;
            entry["sha256"] = nullptr;
        }
    }

    bool written = true;
    int files = 0;
    std::set<std::string> used;
    ExtractAssets(document, [&](AssetFile& file) {
        const bool isImage = file.list == ItemList::Images;
        Json& entry = (isImage ? images : sounds)[static_cast<size_t>(file.index)];
        if (file.kind == AssetFileKind::None) {
            std::fprintf(stderr, "%s: %s %u has no file: %s\n", kCommand, isImage ? "bitmap" : "sound", file.id,
                         file.reason.c_str());
            return;
        }
        if (!written) return;
        // A second item of the same id gets its list index in the name.
        const std::string sub = isImage ? "images" : "sounds";
        std::string name = sub + "/" + std::to_string(file.id) + "." + AssetFileExtension(file.kind);
        if (!used.insert(std::to_string(file.id) + sub).second) {
            name = sub + "/" + std::to_string(file.id) + "-" + std::to_string(file.index) + "." +
                   AssetFileExtension(file.kind);
        }
        if (!WriteBytes(folder / name, file.bytes)) {
            written = false;
            return;
        }
        ++files;
        entry["file"] = name;
        entry["sha256"] = Sha256Hex(file.bytes.data(), file.bytes.size());
    });
    if (!written) return kExitFailure;

    if (!poPath.empty()) {
        std::string problem;
        if (!WritePoFile(poPath, TextsCatalog(document, movieName), problem)) {
            Fail(problem);
            return kExitFailure;
        }
    }

    Json manifest;
    manifest["manifest"] = 1;
    manifest["movie"] = movieName;
    manifest["signature"] = loaded.signature;
    manifest["compression"] = CompressionName(loaded.compression);
    manifest["version"] = document.Version();
    manifest["codePage"] = CodePageName(codePage);
    manifest["images"] = std::move(images);
    manifest["sounds"] = std::move(sounds);
    manifest["urls"] = ListUrlsJson(document, codePage);
    manifest["editTexts"] = ListEditTextsJson(document, codePage);
    const std::string text = manifest.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    const fs::path manifestPath = folder / "manifest.json";
    if (!WriteBytes(manifestPath, std::vector<uint8_t>(text.begin(), text.end()))) return kExitFailure;

    std::printf("%s: %d bitmaps, %d sounds, %d URLs, %d edit texts; %d files\n", manifestPath.string().c_str(),
                document.images.Count(), document.sounds.Count(), document.urls.Count(), document.editTexts.Count(),
                files);
    if (!poPath.empty()) std::printf("%s: the texts for translation\n", poPath.c_str());
    return kExitOk;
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
        batch.command = kCommand;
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

const CliCommandRegistrar kExportCommand(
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
