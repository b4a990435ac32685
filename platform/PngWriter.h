// Writing pictures as PNG files with libpng (8 bits a channel, no interlace).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels, rows top to bottom without padding: 3 bytes a pixel (red,
// green, blue) when `alpha` is false, 4 (red, green, blue, alpha, not premultiplied) when it
// is true. `level` is the zlib level, 0 (stored) to 9 (smallest), with the row filters that
// pay at it (PngFiltersForLevel), or -1 for libpng's defaults throughout. False with
// `problem` set when libpng refuses.
// The row filters at a zlib level: none for stored data, which no filter makes smaller; the
// Up filter alone at 1 and 2, where libpng's trial of every filter on every row would take
// longer than the compression; libpng's adaptive choice among all five from 3 on.
int PngFiltersForLevel(int level);
// The zlib strategy at a level: run-length matches only (Z_RLE) at 1, the quickest, and on
// filtered photographs hardly larger; the default strategy otherwise.
int PngStrategyForLevel(int level);

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, bool alpha, std::vector<uint8_t>& png,
               std::string& problem, int level = -1);
