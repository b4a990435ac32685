// A read of JPEG data through to its end that keeps nothing of the picture, to tell data that
// decodes from data that is cut short or corrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/DecodeBudget.h"

// Reads every scan's coefficients (a picture whose frame the decoder could not turn into
// pixels, or whose coefficients would take more than 64 MiB, is decoded instead, one scanline
// at a time: the pixels add nothing else that can fail). Empty when libjpeg read the picture to its end
// without an error or a warning; otherwise libjpeg's words for the first one (data cut
// short, corrupt entropy data, a picture too large for its memory), or that the data has
// more scans than are read, or that its pixels (4 bytes each) do not fit `budget`, which
// is charged with them when given.
std::string JpegDecodeProblem(const uint8_t* data, size_t length, DecodeBudget* budget = nullptr);
