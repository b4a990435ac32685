// Reading a PNG file's pixels with libpng, as 8-bit RGBA (not premultiplied), for pictures
// the program compares (rendered frames), not for the bitmaps it writes into movies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows top to bottom
};

// False with `problem` set when the bytes are not a PNG libpng reads, or it is larger than
// `maxPixels`.
bool DecodePngRgba(const std::vector<uint8_t>& png, RgbaPicture& picture, std::string& problem,
                   uint64_t maxPixels = 8192ull * 8192ull);
