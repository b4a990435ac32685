// Opening a movie for the sub-commands (list, preview, apply): the editor's size limit,
// the document's own messages, and the judgement whether the file is a movie at all.
#pragma once

#include <memory>
#include <string>

#include "swf/SwfDocument.h"

struct LoadedMovie {
    std::unique_ptr<SwfDocument> document;  // null when the file was refused before reading
    std::string signature;                  // "FWS", "CWS", or the first bytes shown as text
    bool compressed = false;                // "CWS": recognised, nothing listed
    // Empty when the movie was read and analysed; otherwise why not (for the command's own
    // line on stderr). The program's messages have been shown already.
    std::string failure;
};

// Reads and analyses the movie as the editor's open command does. A file larger than
// 983040 bytes is refused with the editor's size message.
LoadedMovie LoadMovie(const std::string& path);
