// Turns the picture files users have into files the bitmap registration takes: a baseline
// JPEG, or an 8-bit truecolour PNG with or without alpha.
#pragma once

#include <memory>
#include <string>

#include "platform/DecodeBudget.h"
#include "png/PngImage.h"

struct ConvertedFile {
    enum Outcome {
        Unchanged,  // the file is taken as it is (or is nothing known here: the registration judges it)
        Converted,  // `path` names the converted file
        Failed,     // the file is of a known kind but cannot be converted; `note` says why
    } outcome = Unchanged;
    std::string path;  // the file to register
    std::string note;  // what was done, or why it failed
    // Asked for with `handPixels`: a lossless conversion's pixels (R, G, B, A, every alpha 255
    // when `alpha` is false), in place of the PNG file; `path` is then empty.
    std::shared_ptr<PngImage> pixels;
    bool alpha = false;
};

// Converts the picture at `path` when the registration would refuse it or lose its
// transparency: progressive and other non-baseline JPEGs are transcoded losslessly to
// baseline, CMYK and YCCK JPEGs become RGB JPEGs of quality 95, PNGs of other colour types
// and depths, GIF (its first frame), BMP and WebP pictures become 8-bit PNGs. The converted
// file is written to `target`, which must not exist yet; its name is the caller's choice.
// The pixels decoded (4 bytes each; a JPEG's coefficients, 2 bytes a sample) are counted
// against `budget` when one is given: a picture that does not fit fails, naming the budget.
// A progressive JPEG of more than kMaxJpegScans scans fails as well. With `handPixels`, a
// lossless conversion writes no file and hands back the decoded pixels instead.
ConvertedFile ConvertPicture(const std::string& path, const std::string& target, DecodeBudget* budget = nullptr,
                             bool handPixels = false);
