// quorvant-cli convert: writes a movie in another compression and changes nothing else.

#include "cli/CliMessages.h"
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/MovieLoading.h"
#include "cli/MovieWriting.h"
#include "platform/FileAccess.h"
#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

namespace {

// Filled by the parser through the bindings made in the setup lambda below; the action reads it
// only after parsing.
struct ConvertOptions {
    std::string movie;
    std::string output;
    std::string compress;
};

const CliContext kCli("convert");

int RunConvert(const ConvertOptions& options)
{
    // CLI11 took only the names CompressionChoice knows.
    const std::optional<MovieCompression> compression = CompressionFromName(options.compress);
    if (!compression) return kExitUsage;
    StderrMessages messages;
    ScopedMessages scope(messages);
    LoadedMovie loaded;
    ByteBlock movie;
    if (!ReadMovie(options.movie, movie, loaded)) {
        return kCli.Fail(loaded.failure);
    }
    std::vector<uint8_t> file;
    if (!PackMovie("convert", movie.data(), movie.size(), *compression, file)) return kExitFailure;
    if (!WriteMovieFile(options.output, file.data(), file.size())) {
        return kCli.Fail(Fill(Tr("cannot write %s: %s"), options.output, LastFileError().reason));
    }
    std::cout << Fill(Tr("wrote %s (%s bytes), compression %s (the movie was %s, %s bytes uncompressed)"),
                      options.output, file.size(), CompressionName(*compression), loaded.signature, movie.size())
              << "\n";
    return kExitOk;
}

const CliCommandEntry kConvertCommand(
    "convert",
    "Writes MOVIE to OUT uncompressed (FWS), zlib-compressed (CWS) or LZMA-compressed (ZWS).\n"
    "Only the compression changes: OUT lists exactly as MOVIE does. An uncompressed movie\n"
    "compressed and converted back gives the same bytes; a compressed movie converted and back\n"
    "gives the same content, not always the same bytes (its encoder was another). The editor\n"
    "opens uncompressed movies only: convert a compressed movie with --compress none first.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ConvertOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read")->required();
        sub.add_option("-o,--output", options->output, "The movie to write (may be MOVIE itself)")->required();
        sub.add_option("--compress", options->compress, "none, zlib (level 9) or lzma")
            ->required()
            ->check(CompressionChoice());
        sub.footer(std::string(kMovieFilesHelp) +
                   "\nLZMA-compressed movies are read by players from SWF version 13 on; asked for an older "
                   "version, convert says so in a warning and writes the movie all the same.\n"
                   "Exit status: 0 when written; 1 when the movie cannot be read, decompressed or written "
                   "(nothing is written then); 2 for a usage error.");
        return [options] { return RunConvert(*options); };
    });

}  // namespace

const CliCommandEntry& ConvertCommand()
{
    return kConvertCommand;
}
