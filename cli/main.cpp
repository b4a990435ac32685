// quorvant-cli: the editor's work in batch.
#include "cli/CliCommand.h"
#include "swf/document/SwfDocument.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QuorvantVersion.h"
#include "cli/CliMessages.h"
#include "platform/InterruptCleanup.h"
#include "platform/Messages.h"
#include "png/Trace.h"

namespace {

// The sub-commands in the order --help shows them.
const CliCommandEntry& (*const kCommandTable[])() = {
    ApplyCommand, ConvertCommand, DiffCommand, ExportCommand, FontsCommand, ListCommand,
    PreviewCommand, QrCommand, RenderCommand, StringsCommand, TextsCommand, UrlsCommand,
};

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    // The version alone is told before the parser of every sub-command is built (what the
    // parser's --version flag prints, without the start-up of a full run).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quorvant-cli %s\n", kQuorvantVersion);
        return kExitOk;
    }
    CliGlobalOptions& options = CliOptionsToSet();
    options = {};
    MessageContext() = {};
    SetMessageFile({});
    InitCliLocale();
    CLI::App app{"Quorvant: lists and exchanges the assets of SWF movies.", "quorvant-cli"};
    app.require_subcommand(1);
    app.footer("Messages go to stderr, one line each naming the movie, or the item and its file; they are in "
               "Japanese when LANG (or LC_MESSAGES, LC_ALL) names a Japanese locale such as ja_JP.UTF-8.");
    app.add_flag("--trace", options.trace, "Show the PNG decoder's trace lines on stdout");
    app.add_option("--decode-budget", options.decodeBudgetMiB,
                   "MiB of pixels that export, the previews of list and preview, and the conversion and checks of "
                   "the pictures given to apply may decode for one movie (default " + std::to_string(kDefaultDecodeBudgetMiB) +
                       "); an item that would pass it is refused by name")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 24))
        ->type_name("MiB");
    app.set_version_flag("--version", std::string("quorvant-cli ") + kQuorvantVersion);

    // The first word that is no option names the sub-command (the program's own options
    // take no value): one that is not known is named, with those that are. Only the parser of
    // the one named is built (the program's help, without one, lists them all).
    std::string named;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] == '-') continue;
        bool known = false;
        std::string names;
        for (const auto command : kCommandTable) {
            const CliCommandEntry& entry = command();
            known = known || entry.name == word;
            names += (names.empty() ? "" : ", ") + entry.name;
        }
        if (!known) {
            const std::string line =
                Fill(Tr("there is no sub-command \"%s\"; the sub-commands are %s (see --help)"), word, names);
            std::fprintf(stderr, "quorvant-cli: %s\n", line.c_str());
            return kExitUsage;
        }
        named = word;
        break;
    }

    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    for (const auto command : kCommandTable) {
        const CliCommandEntry& entry = command();
        if (!named.empty() && entry.name != named) continue;
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        // Options of the program (--trace, --decode-budget) may come after the sub-command too.
        sub->fallthrough();
        actions.emplace_back(sub, entry.setup(*sub));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    // The PNG decoder's trace lines stay off our output unless asked for.
    if (!options.trace) SilenceTrace();
    // The command line also lists, exports and replaces DefineBitsJPEG4 bitmaps.
    ListDefineBitsJpeg4(true);
    // The previews of list and preview obey the decode budget too.
    SetPreviewBudget(options.decodeBudgetMiB << 20);

    // The program's messages become the command line's own lines, naming what they are about.
    SetStderrRendering(RenderCliMessage);
    StderrMessages messages;
    ScopedMessages scope(messages);
    for (auto& [sub, action] : actions) {
        if (!sub->parsed()) continue;
        MessageContext().command = CliContext(sub->get_name().c_str()).Prefix();
        // apply's JSON carries the lines it says on stderr, and its English is English: with
        // --json those lines are said in English.
        if (sub->get_name() == "apply" && sub->count("--json") > 0) UseEnglishMessages();
        return action();
    }
    return kExitUsage;
}

// The fuzz target of the command line runs it in its own process and brings its own main.
#ifndef QUORVANT_CLI_NO_MAIN
int main(int argc, char** argv)
{
    // A temporary output file goes with the program when SIGINT or SIGTERM stops it.
    InstallInterruptCleanup();
    return RunCommandLine(argc, argv);
}
#endif
