#include "cli/CliCommand.h"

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
