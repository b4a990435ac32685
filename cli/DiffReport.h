// The before/after page of one or many movies: one self-contained HTML file (every picture
// inside it), each changed item old and new side by side, rendered frames side by side with
// a picture of where they differ, and for a folder one row per movie, failures first.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/FrameCompare.h"
#include "cli/MovieDiff.h"
#include "cli/RenderOptions.h"

struct RenderedFrame {
    int32_t frame = 0;                 // from 0
    std::vector<uint8_t> oldPng;       // empty when the old movie has no such frame
    std::vector<uint8_t> newPng;
    std::vector<uint8_t> markedPng;    // where they differ
    FrameDifference difference;
};

// One movie compared: both summaries, their differences and rendered frames, or why not.
struct ComparedMovie {
    std::string name;
    std::string failure;               // the movie could not be compared (or applied)
    std::optional<MovieSummary> oldMovie;
    std::optional<MovieSummary> newMovie;
    MovieDifferences differences;
    std::vector<RenderedFrame> frames;
    std::string renderFailure;         // the frames could not be rendered (the rest stands)
    bool Changed() const
    {
        if (!failure.empty()) return true;
        if (!differences.Equal()) return true;
        for (const RenderedFrame& f : frames) {
            if (f.difference.differing > 0) return true;
        }
        return false;
    }
};

// Summarises and compares two movies; with `render`, renders `frames` of both (the selection
// resolved for the old movie; the default is the first and the last frame) into `scratch`.
ComparedMovie CompareMovieFiles(const std::string& name, const std::string& oldPath, const std::string& newPath,
                                bool keepFiles, const RenderSelection* render, const std::string& scratch);

// A movie's part of the page: its row in a folder's table and its section. A folder's
// movies are compared in processes of their own, which hand their pieces over as JSON.
struct ReportPiece {
    std::string name;
    bool failed = false;
    bool changed = false;
    std::string row;
    std::string section;
};
ReportPiece ReportPieceOf(const ComparedMovie& movie);
ReportPiece FailedReportPiece(const std::string& name, const std::string& failure);
Json ReportPieceJson(const ReportPiece& piece);
std::optional<ReportPiece> ReportPieceFromJson(const Json& json);

// The page, for one movie (one piece) or a folder: failures first, then changed movies.
std::string ReportHtml(const std::string& title, std::vector<ReportPiece> pieces);

// Writes text to a file through a temporary file renamed into place. False with `why`.
bool WriteReportFile(const std::string& path, const std::string& text, std::string& why);

// The frames' differences as JSON: [{"frame", "differingPixels", "pixels", "share", "box"}].
Json FramesJson(const ComparedMovie& movie);
