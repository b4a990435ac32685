// What tells, without decoding a picture or loading the libraries of the conversions, that
// ConvertPicture takes it as it is: quorvant-cli asks before it opens the conversion module.
#pragma once

#include <cstdint>
#include <vector>

// What the marker segments before the first scan say about a JPEG.
struct JpegFrame {
    int marker = -1;     // the start-of-frame marker (0xC0 baseline, 0xC2 progressive, ...), -1 when none
    int components = 0;  // colour components of the frame
};

JpegFrame FindJpegFrame(const std::vector<uint8_t>& data);

// An 8-bit RGB PNG without tRNS, or an 8-bit RGBA one, is registered as it is.
inline bool PngTakenAsItIs(int colourType, int bitDepth, bool transparency)
{
    return bitDepth == 8 && (colourType == 6 || (colourType == 2 && !transparency));
}

// Whether ConvertPicture leaves the file of these bytes as it is (a baseline JPEG of other
// than four components, a JPEG without a frame, a PNG as above, a file of no picture kind it
// converts). False for everything it would convert or refuse.
bool PictureTakenAsItIs(const std::vector<uint8_t>& data);
