// The door of the tests into the editor window's private state: the loaded document, the
// folders and working files, and the pending pictures. A test reads the state and may set
// it up (a pending record, a pending pane's picture) before it drives a command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/window/EditorWindow.h"

struct EditorWindowTestAccess {
    explicit EditorWindowTestAccess(EditorWindow& window)
        : document(window.document_),
          startFolder(window.startFolder_),
          tempFolder(window.tempFolder_),
          workingFile(window.workingFile_),
          placeholderMovie(window.placeholderMovie_),
          pendingImagePath(window.pendingImagePath_),
          pendingImages(window.pendingImages_),
          pendingImageCount(window.pendingImageCount_)
    {
    }

    std::unique_ptr<SwfDocument>& document;
    std::string& startFolder;
    std::string& tempFolder;
    std::string& workingFile;
    std::string& placeholderMovie;
    std::string& pendingImagePath;
    std::array<PendingImage, kMaxPendingImages>& pendingImages;
    uint32_t& pendingImageCount;
};

// State(window).document, State(window).pendingImageCount...
inline EditorWindowTestAccess State(EditorWindow& window)
{
    return EditorWindowTestAccess(window);
}
