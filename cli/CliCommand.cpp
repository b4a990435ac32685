#include "cli/CliCommand.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "swf/format/MovieCompression.h"

namespace {

CliGlobalOptions g_options;

}  // namespace

const CliGlobalOptions& CliOptions()
{
    return g_options;
}

CliGlobalOptions& CliOptionsToSet()
{
    return g_options;
}

void CliContext::Say(const std::string& message) const
{
    std::cerr << Prefix() << ": " << message << "\n";
}

CLI::Validator CompressionChoice()
{
    return CLI::Validator(
        [](const std::string& value) {
            return CompressionFromName(value) ? std::string()
                                              : "expects none, zlib or lzma, not \"" + value + "\"";
        },
        "");
}

CLI::Validator FitChoice()
{
    return CLI::Validator(
        [](const std::string& value) {
            return value == "adopt" || value == "keep" ? std::string() : "expects adopt or keep, not \"" + value + "\"";
        },
        "");
}
