// quorvant-cli: the editor's work in batch.
#include "cli/CliCommand.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "QuorvantVersion.h"
#include "platform/InterruptCleanup.h"
#include "platform/Messages.h"
#include "png/Trace.h"

namespace {

struct CommandEntry {
    std::string name;
    std::string description;
    CliCommandSetup setup;
};

std::vector<CommandEntry>& Registry()
{
    static std::vector<CommandEntry> entries;
    return entries;
}

CliGlobalOptions g_options;

}  // namespace

CliCommandRegistrar::CliCommandRegistrar(const char* name, const char* description, CliCommandSetup setup)
{
    Registry().push_back({name, description, std::move(setup)});
}

const CliGlobalOptions& CliOptions()
{
    return g_options;
}

int RunCommandLine(int argc, char** argv)
{
    g_options = {};
    CLI::App app{"Quorvant: lists and exchanges the assets of SWF movies.", "quorvant-cli"};
    app.require_subcommand(1);
    app.add_flag("--trace", g_options.trace, "Show the PNG decoder's trace lines on stdout");
    app.set_version_flag("--version", std::string("quorvant-cli ") + kQuorvantVersion);

    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    for (CommandEntry& entry : Registry()) {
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
    if (!g_options.trace) SilenceTrace();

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
    // A temporary output file goes with the program when SIGINT or SIGTERM stops it.
    InstallInterruptCleanup();
    return RunCommandLine(argc, argv);
}
#endif
