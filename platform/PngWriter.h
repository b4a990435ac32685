// Writing pictures as PNG files with libpng (8 bits a channel, no interlace).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels, rows top to bottom without padding: 3 bytes a pixel (red,
// green, blue) when `alpha` is false, 4 (red, green, blue, alpha, not premultiplied) when it
// is true. False with `problem` set when libpng refuses.
bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, bool alpha, std::vector<uint8_t>& png,
               std::string& problem);
