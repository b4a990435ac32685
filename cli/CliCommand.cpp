#include "cli/CliCommand.h"

#include <iostream>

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
