// Finds the pixel size of JPEG data, and whether it is baseline or progressive, by
// walking its marker segments up to the first frame header. Nothing is decoded.
#pragma once

#include <cstdint>

#include "swf/ByteStream.h"

enum JpegKind : int32_t {
    JpegBaseline = 1,     // SOF0 (C0)
    JpegProgressive = 2,  // SOF2 (C2)
};

// 0 when a frame header was found, -1 otherwise. The outputs may be null; width and height
// are written only on success, kind as soon as a C0 or C2 marker is met.
int32_t ScanJpegHeader(ByteStream* stream, int32_t* width, int32_t* height, int32_t* kind);
