// Glyph outlines for the font tests, read two independent ways: a glyph's SHAPE as the test
// reads the format itself, and FreeType's own outline of a glyph of a font file.
#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/TestSupport.h"

namespace testsupport {

// An outline as absolute points: 'M' move, 'L' line, 'Q' curve with its control point.
struct Step {
    char kind;
    int64_t cx, cy, x, y;
    bool operator==(const Step&) const = default;
};

// The steps of a glyph's SHAPE (NumFillBits, NumLineBits, then its records). A glyph brings
// no new styles: one that does ends in a step 'S', which no outline equals.
std::vector<Step> DecodeShape(const Bytes& shape);

// FreeType's outline of the glyph loaded in `face`'s slot (unscaled, unhinted), scaled by
// `scale`, Y down, rounded to whole units: edges that round to nothing are left out, curves
// whose control point rounds onto an end are straight. An outline of cubic curves, or one
// FreeType cannot walk, ends in a step '!', which no SHAPE equals.
std::vector<Step> FreeTypeSteps(FT_Face face, double scale);

}  // namespace testsupport
