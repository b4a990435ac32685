// The sub-commands of quorvant-cli, one file each, and what they share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/DecodeBudget.h"

namespace CLI {
class App;
class Validator;
}

// Exit statuses shared by every sub-command.
enum CliExit : int {
    kExitOk = 0,
    kExitFailure = 1,  // the input could not be read, a registration was refused, a write failed
    kExitUsage = 2,
};

// Declares the sub-command's options on `sub` and returns the action run once they are parsed.
using CliCommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct CliCommandEntry {
    CliCommandEntry(const char* commandName, const char* commandDescription, CliCommandSetup commandSetup)
        : name(commandName), description(commandDescription), setup(std::move(commandSetup))
    {
    }
    std::string name;
    std::string description;
    CliCommandSetup setup;
};

// The sub-commands, as the program's command table (main.cpp) lists them.
const CliCommandEntry& ApplyCommand();
const CliCommandEntry& ConvertCommand();
const CliCommandEntry& DiffCommand();
const CliCommandEntry& ExportCommand();
const CliCommandEntry& FontsCommand();
const CliCommandEntry& ListCommand();
const CliCommandEntry& PreviewCommand();
const CliCommandEntry& QrCommand();
const CliCommandEntry& RenderCommand();
const CliCommandEntry& StringsCommand();
const CliCommandEntry& TextsCommand();
const CliCommandEntry& UrlsCommand();

// What a sub-command says on stderr: each line behind "quorvant-cli CMD: ".
class CliContext {
public:
    explicit CliContext(const char* command) : command_(command) {}
    // "quorvant-cli CMD", as the lines begin.
    std::string Prefix() const { return std::string("quorvant-cli ") + command_; }
    // "quorvant-cli CMD: ", what a line begins with before its message.
    std::string Lead() const { return Prefix() + ": "; }
    // Writes "quorvant-cli CMD: MESSAGE" and a line break to std::cerr.
    void Say(const std::string& message) const;
    // Says the message; the exit status `status`.
    int Fail(const std::string& message, int status = kExitFailure) const
    {
        Say(message);
        return status;
    }

private:
    const char* command_;
};

// For CLI11's check of an option's value: a compression name (none, zlib, lzma), and how
// the shapes follow a replaced bitmap (adopt, keep).
CLI::Validator CompressionChoice();
CLI::Validator FitChoice();

// Options every sub-command understands (set before the action runs).
struct CliGlobalOptions {
    bool trace = false;  // let the PNG decoder's trace lines through to stdout
    // --decode-budget: the MiB of pixels that export, the previews, and the conversion and
    // checks of replacement pictures may decode for one movie.
    uint64_t decodeBudgetMiB = kDefaultDecodeBudgetMiB;
};
const CliGlobalOptions& CliOptions();
// The same options for the command line to fill in as it parses the arguments.
CliGlobalOptions& CliOptionsToSet();

// Parses the arguments (argv[0] the program's name) and runs the sub-command they name; the
// exit status. Each call starts from the program's default options.
int RunCommandLine(int argc, char** argv);
