// Movies of a folder compared with their counterparts (diff --in-dir, apply --report): each
// pair in a process of its own, several at once, and one page for the batch.
#pragma once

#include <string>
#include <vector>

#include "cli/RenderOptions.h"

struct FolderPair {
    std::string name;     // the movie's file name
    std::string oldPath;
    std::string newPath;
    std::string failure;  // known before comparing (the new movie was not written...)
};

struct FolderCompareOptions {
    std::string command;   // "quorvant-cli diff"
    int jobs = 0;
    bool printDifferences = true;  // each movie's lines (or JSON Lines) on stdout
    bool json = false;
    bool render = false;
    RenderSelection selection;
    std::string html;      // the report's path; empty for none
    std::string title;
};

// 0 when every pair is equal, 1 when some differ, 2 when some could not be compared or the
// report could not be written.
int CompareFolder(const std::vector<FolderPair>& pairs, const FolderCompareOptions& options);
