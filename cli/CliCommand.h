// Sub-commands of quorvant-cli register themselves here, one file each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DecodeBudget.h"

namespace CLI {
class App;
}

// Exit statuses shared by every sub-command.
enum CliExit : int {
    kExitOk = 0,
    kExitFailure = 1,  // the input could not be read, a registration was refused, a write failed
    kExitUsage = 2,
};

// Declares the sub-command's options on `sub` and returns the action run once they are parsed.
using CliCommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct CliCommandRegistrar {
    CliCommandRegistrar(const char* name, const char* description, CliCommandSetup setup);
};

// Options every sub-command understands (set before the action runs).
struct CliGlobalOptions {
    bool trace = false;  // let the PNG decoder's trace lines through to stdout
    // --decode-budget: the MiB of pixels that export, the previews, and the conversion and
    // checks of replacement pictures may decode for one movie.
    uint64_t decodeBudgetMiB = kDefaultDecodeBudgetMiB;
};
const CliGlobalOptions& CliOptions();

// Parses the arguments (argv[0] the program's name) and runs the sub-command they name; the
// exit status. Each call starts from the program's default options.
int RunCommandLine(int argc, char** argv);
