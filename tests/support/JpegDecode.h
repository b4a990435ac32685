// Decoding JPEG data in tests with libjpeg itself, independent of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The pixels a decoded picture is asked for: 3 bytes a pixel (R, G, B) or 1 (grey).
enum class JpegPixels { Rgb, Grey };

struct DecodedJpeg {
    bool ok = false;  // false when libjpeg refused the data; the rest is then empty
    int width = 0;
    int height = 0;
    int components = 0;  // in the file: 1 grey, 3 colour, 4 CMYK
    bool progressive = false;
    int hSamp = 0;  // sampling factors of the first component
    int vSamp = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, no padding
};

// Decodes a complete JPEG stream.
DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& jpeg, JpegPixels pixels = JpegPixels::Rgb);
// The same for a file; a missing file gives ok == false.
DecodedJpeg DecodeJpegFile(const std::string& path, JpegPixels pixels = JpegPixels::Rgb);

}  // namespace testsupport
