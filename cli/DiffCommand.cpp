// quorvant-cli diff: what differs between two movies, item by item, and with --render how

#include "cli/CliMessages.h"
// their frames differ on screen; --html writes a page to look at.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/DiffReport.h"
#include "cli/FolderBatch.h"
#include "cli/FolderDiff.h"
#include "cli/MovieDiff.h"
#include "platform/PrivateFolder.h"

namespace fs = std::filesystem;

namespace {

// diff's statuses are cmp's: equal, different, trouble.
constexpr int kDiffEqual = 0;
constexpr int kDiffDifferent = 1;
constexpr int kDiffTrouble = 2;

struct DiffOptions {
    std::string oldMovie;
    std::string newMovie;
    bool json = false;
    bool render = false;
    RenderSelection selection;
    std::string html;
    std::string inDir;
    std::string against;
    int jobs = 0;
};

const CliContext kCli("diff");

int Trouble(const std::string& why)
{
    return kCli.Fail(why, kDiffTrouble);
}

int RunDiffFolder(const DiffOptions& options)
{
    if (!options.oldMovie.empty() || !options.newMovie.empty())
        return Trouble(Tr("a folder is compared with --in-dir A --against B (without movies)"));
    if (options.against.empty()) return Trouble(Tr("--in-dir needs --against B, the folder of the movies to compare with"));
    std::vector<BatchMovie> movies;
    std::string problem;
    if (!ListFolderMovies(options.inDir, movies, problem)) return Trouble(problem);
    std::vector<FolderPair> pairs;
    for (const BatchMovie& m : movies) {
        FolderPair pair{m.name, m.path, (fs::path(options.against) / m.name).string(), {}};
        std::error_code ec;
        if (!fs::is_regular_file(pair.newPath, ec)) pair.failure = m.name + ": not in " + options.against;
        pairs.push_back(std::move(pair));
    }
    FolderCompareOptions compare;
    compare.command = kCli.Prefix();
    compare.jobs = options.jobs;
    compare.json = options.json;
    compare.render = options.render;
    compare.selection = options.selection;
    compare.html = options.html;
    compare.title = "Quorvant: " + options.inDir + " against " + options.against;
    return CompareFolder(pairs, compare);
}

int RunDiff(const DiffOptions& options)
{
    if (!options.inDir.empty()) return RunDiffFolder(options);
    if (options.oldMovie.empty() || options.newMovie.empty()) return Trouble(Tr("two movies are compared: diff A B"));
    PrivateFolder scratch;
    if (options.render && !scratch.Create()) return Trouble(Tr("cannot make a working folder"));
    const ComparedMovie compared =
        CompareMovieFiles(fs::path(options.newMovie).filename().string(), options.oldMovie, options.newMovie,
                          !options.html.empty(), options.render ? &options.selection : nullptr, scratch.Path());
    if (!compared.failure.empty()) return Trouble(compared.failure);
    const bool changed = compared.Changed();

    if (options.json) {
        Json out = DifferencesJson(*compared.oldMovie, *compared.newMovie, compared.differences);
        if (options.render) {
            out["frames"] = FramesJson(compared);
            if (!compared.renderFailure.empty()) out["renderError"] = compared.renderFailure;
            out["equal"] = !changed;
        }
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        std::cout << options.oldMovie << " and " << options.newMovie << (changed ? " differ\n" : " are equal\n");
        for (const std::string& line : DifferencesText(compared.differences)) std::cout << line << "\n";
        for (const RenderedFrame& f : compared.frames) {
            const FrameDifference& d = f.difference;
            std::cout << "  frame " << f.frame + 1 << ": ";
            if (f.oldPng.empty() || f.newPng.empty()) {
                std::cout << "only in the " << (f.oldPng.empty() ? "new" : "old") << " movie\n";
            } else if (d.differing == 0) {
                std::cout << "the same on screen\n";
            } else {
                char share[32];
                std::snprintf(share, sizeof share, "%.2f%%", 100.0 * d.Share());
                std::cout << d.differing << " of " << d.pixels << " pixels differ (" << share << "), in (" << d.left
                          << ", " << d.top << ")-(" << d.right << ", " << d.bottom << ")\n";
            }
        }
    }
    if (!compared.renderFailure.empty()) kCli.Say(Fill(Tr("frames not rendered: %s"), compared.renderFailure));
    if (!options.html.empty()) {
        std::string why;
        if (!WriteReportFile(options.html,
                             ReportHtml("Quorvant: " + options.oldMovie + " and " + options.newMovie, {ReportPieceOf(compared)}),
                             why))
            return Trouble(why);
        kCli.Say(Fill(Tr("wrote the report %s"), options.html));
    }
    if (options.render && !compared.renderFailure.empty()) return kDiffTrouble;
    return changed ? kDiffDifferent : kDiffEqual;
}

const CliCommandEntry kDiffCommand(
    "diff",
    "Says what differs between two movies, item by item: the header, bitmaps and sounds (with the\n"
    "SHA-256 of the file export takes each out as), fonts, edit texts, button URLs, every get-URL\n"
    "action, and the records of each tag added or removed. --render also draws frames of both\n"
    "(by default the first and the last) and says which share of their pixels differ, and\n"
    "where; --html writes one self-contained page with the changed items and frames side by\n"
    "side. --in-dir A --against B compares every movie of A with the one of the same name in B.\n"
    "Exit status (as cmp's): 0 when equal, 1 when different, 2 when a movie cannot be read or\n"
    "rendered, or for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<DiffOptions>();
        sub.add_option("A", options->oldMovie, "The movie before (FWS, CWS or ZWS)");
        sub.add_option("B", options->newMovie, "The movie after");
        sub.add_flag("--json", options->json,
                     "Print one JSON object: old, new, equal, header, items (kind, key, change, fields), tags, and "
                     "with --render frames; with --in-dir one object per movie per line (JSON Lines)");
        sub.add_flag("--render", options->render, "Draw frames of both movies and compare them on screen");
        AddRenderSelectionOptions(sub, options->selection, false);
        sub.add_option("--html", options->html, "Write a page of the differences to REPORT.html");
        sub.add_option("--in-dir", options->inDir, "Compare every movie of this folder ...");
        sub.add_option("--against", options->against, "... with the movie of the same name in this folder");
        AddJobsOption(sub, options->jobs, "Movies compared at once with --in-dir (default: one per core)");
        return [options] {
            const int status = RunDiff(*options);
            return status;
        };
    });

}  // namespace

const CliCommandEntry& DiffCommand()
{
    return kDiffCommand;
}
