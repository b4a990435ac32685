// The command line's option and help for each kind of replacement; the kinds, their limits
// and their refusals are the core's (swf/document/ReplacementKinds.h).
#pragma once

#include "swf/document/ReplacementKinds.h"

struct KindOption {
    ReplacementKind kind;
    const char* option;  // "--image", ...
    const char* help;    // "ID=VALUE: ..."
};

const KindOption& OptionOf(ReplacementKind kind);
