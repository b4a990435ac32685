// Finds the pixel size of JPEG data, and whether it is baseline or progressive, by
// walking its marker segments up to the first frame header. Nothing is decoded.
#pragma once

#include <cstdint>

#include "swf/format/ByteStream.h"

// What the data of a DefineBitsJPEG2, DefineBitsJPEG3 or DefineBitsJPEG4 record holds: since
// format version 8 it may be a whole PNG or GIF89a (or GIF87a) file instead of JPEG data, either of them
// after the end/start-of-image marker pair FF D9 FF D8 that some writers put in front.
enum class BitmapDataFormat : uint8_t { Jpeg, Png, Gif };

struct BitmapDataInfo {
    BitmapDataFormat format = BitmapDataFormat::Jpeg;
    uint32_t start = 0;   // where the PNG or GIF file begins (after a leading marker pair); 0 for JPEG
    int32_t width = 0;    // the picture's own size (PNG header, GIF logical screen, JPEG frame);
    int32_t height = 0;   // 0, 0 when its header cannot be read
};

// Looks at the first bytes of the record's picture data (`length` bytes) to tell its format
// and size. Nothing is decoded.
BitmapDataInfo InspectBitmapData(const uint8_t* data, uint32_t length);

// "jpeg", "png" or "gif".
const char* BitmapDataFormatName(BitmapDataFormat format);

enum JpegKind : int32_t {
    JpegBaseline = 1,     // SOF0 (C0)
    JpegProgressive = 2,  // SOF2 (C2)
};

// 0 when a frame header was found, -1 otherwise. The outputs may be null; width and height
// are written only on success, kind as soon as a C0 or C2 marker is met.
int32_t ScanJpegHeader(ByteStream* stream, int32_t* width, int32_t* height, int32_t* kind);
