// quorvant-cli: the editor's work in batch.
#include "cli/CliCommand.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "QuorvantVersion.h"
#include "platform/Messages.h"
#include "png/Trace.h"

namespace {

// The sub-commands in the order --help shows them.
const CliCommandEntry& (*const kCommandTable[])() = {
    ApplyCommand, ConvertCommand, ExportCommand, ListCommand, PreviewCommand, QrCommand, UrlsCommand,
};

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    CliGlobalOptions& options = CliOptionsToSet();
    options = {};
    CLI::App app{"Quorvant: lists and exchanges the assets of SWF movies.", "quorvant-cli"};
    app.require_subcommand(1);
    app.add_flag("--trace", options.trace, "Show the PNG decoder's trace lines on stdout");
    app.set_version_flag("--version", std::string("quorvant-cli ") + kQuorvantVersion);

    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    for (const auto command : kCommandTable) {
        const CliCommandEntry& entry = command();
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        // Options of the program (--trace) may come after the sub-command too.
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

    StderrMessages messages;
    ScopedMessages scope(messages);
    for (auto& [sub, action] : actions) {
        if (sub->parsed()) return action();
    }
    return kExitUsage;
}

// The fuzz target of the command line runs it in its own process and brings its own main.
#ifndef QUORVANT_CLI_NO_MAIN
int main(int argc, char** argv)
{
    return RunCommandLine(argc, argv);
}
#endif
