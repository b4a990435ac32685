#include "cli/FolderDiff.h"

#include "cli/CliMessages.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "cli/CliCommand.h"
#include "cli/DiffReport.h"
#include "cli/FolderBatch.h"
#include "platform/PrivateFolder.h"

namespace fs = std::filesystem;

namespace {

// What a pair's process hands back, beside its piece of the page.
enum PairOutcome { kPairEqual = 0, kPairDiffers = 1, kPairFailed = 2 };

std::string PieceFile(const PrivateFolder& folder, size_t index)
{
    return folder.File("piece-" + std::to_string(index) + ".json");
}

}  // namespace

int CompareFolder(const std::vector<FolderPair>& pairs, const FolderCompareOptions& options)
{
    PrivateFolder scratch;
    if (!scratch.Create()) {
        std::cerr << options.command << ": " << Tr("cannot make a working folder") << "\n";
        return kExitUsage;
    }
    std::vector<BatchMovie> movies;
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < pairs.size(); ++i) {
        movies.push_back({pairs[i].oldPath, pairs[i].name, std::to_string(i)});
        indexOf[std::to_string(i)] = i;
    }
    FolderBatchOptions batch;
    batch.jobs = options.jobs;
    batch.command = options.command;
    // The job succeeds when its pair was compared, equal or not; the piece says which.
    RunFolderBatch(
        movies,
        [&](const BatchMovie& movie) {
            const size_t index = indexOf.at(movie.stem);
            const FolderPair& pair = pairs[index];
            ComparedMovie compared;
            if (!pair.failure.empty()) {
                compared.name = pair.name;
                compared.failure = pair.failure;
            } else {
                const fs::path frames = fs::path(scratch.Path()) / ("frames-" + std::to_string(index));
                std::error_code ec;
                fs::create_directories(frames, ec);
                compared = CompareMovieFiles(pair.name, pair.oldPath, pair.newPath, !options.html.empty(),
                                             options.render ? &options.selection : nullptr, frames.string());
            }
            if (options.printDifferences) {
                if (options.json) {
                    Json line = compared.oldMovie && compared.newMovie
                                    ? DifferencesJson(*compared.oldMovie, *compared.newMovie, compared.differences)
                                    : Json{{"old", pair.oldPath}, {"new", pair.newPath}};
                    line["movie"] = pair.name;
                    if (!compared.failure.empty()) line["error"] = compared.failure;
                    if (options.render) line["frames"] = FramesJson(compared);
                    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
                } else if (compared.failure.empty()) {
                    std::cout << pair.name << ": " << (compared.Changed() ? "differs" : "equal") << "\n";
                    for (const std::string& l : DifferencesText(compared.differences)) std::cout << l << "\n";
                    for (const RenderedFrame& f : compared.frames) {
                        if (f.difference.differing)
                            std::cout << "  frame " << f.frame + 1 << ": " << f.difference.differing << " of "
                                      << f.difference.pixels << " pixels differ\n";
                    }
                }
            }
            if (!compared.failure.empty()) std::cerr << options.command << ": " << compared.failure << "\n";
            Json piece = ReportPieceJson(ReportPieceOf(compared));
            piece["outcome"] = !compared.failure.empty() ? kPairFailed : compared.Changed() ? kPairDiffers : kPairEqual;
            std::ofstream(PieceFile(scratch, index)) << piece.dump(-1, ' ', false, Json::error_handler_t::replace);
            return compared.failure.empty() ? 0 : 1;
        },
        batch);

    // The pieces, in the order of the pairs; a pair whose process left none has failed.
    std::vector<ReportPiece> pieces;
    int status = kPairEqual;
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::ifstream in(PieceFile(scratch, i));
        Json json = Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                                nullptr, false);
        std::optional<ReportPiece> piece = json.is_discarded() ? std::nullopt : ReportPieceFromJson(json);
        if (!piece) {
            pieces.push_back(FailedReportPiece(pairs[i].name, pairs[i].name + ": the comparison ended without a result"));
            status = kPairFailed;
            continue;
        }
        status = std::max(status, json.value("outcome", static_cast<int>(kPairFailed)));
        pieces.push_back(std::move(*piece));
    }
    if (!options.html.empty()) {
        std::string why;
        if (!WriteReportFile(options.html, ReportHtml(options.title, std::move(pieces)), why)) {
            std::cerr << options.command << ": " << why << "\n";
            return kExitUsage;
        }
        std::cerr << options.command << ": " << Fill(Tr("wrote the report %s"), options.html) << "\n";
    }
    return status;
}
