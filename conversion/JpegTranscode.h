// The lossless transcode of a JPEG that players do not show as it is (progressive, extended
// sequential, arithmetic-coded, lossless or hierarchical) to a baseline JPEG: its DCT
// coefficients are read and written again with sequential Huffman coding, never decoded to
// pixels. It needs libjpeg alone, which quorvant-cli links in, so it runs in the program
// itself; the conversion module runs the same code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DecodeBudget.h"

struct BaselineJpeg {
    enum Outcome {
        NotApplicable,  // a baseline JPEG, a four-component one, or no JPEG frame: not for this transcode
        Transcoded,     // `bytes` is the baseline JPEG
        Failed,         // `note` says why
    } outcome = NotApplicable;
    std::vector<uint8_t> bytes;
    // What was done or why it failed, completing "PATH is ..." ("a progressive JPEG:
    // transcoded losslessly to a baseline JPEG").
    std::string note;
};

// Whether TranscodeToBaseline takes the JPEG of these bytes: one whose frame is other than
// baseline, of other than four components.
bool NeedsBaselineTranscode(const std::vector<uint8_t>& data);

// Transcodes the JPEG losslessly. Its coefficients (2 bytes a sample) are counted against
// `budget` when one is given; a picture that does not fit fails, naming the budget. Data
// that libjpeg warns about (damaged or cut short), more than kMaxJpegScans scans, and
// quantisation values that have no baseline form fail as well.
BaselineJpeg TranscodeToBaseline(const std::vector<uint8_t>& data, DecodeBudget* budget);
