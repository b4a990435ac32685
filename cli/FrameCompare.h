// Two rendered frames compared pixel by pixel: the share of pixels that differ beyond a small
// tolerance, the box around them, and a picture that shows where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PngPixels.h"

// A pixel differs when one of its channels differs by more than this (of 255): the player's
// antialiasing of the same drawing stays within it.
inline constexpr int kPixelTolerance = 16;

struct FrameDifference {
    int32_t frame = 0;        // from 0
    uint64_t differing = 0;   // pixels
    uint64_t pixels = 0;
    // The box around the differing pixels, edges included; meaningful when differing > 0.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    double Share() const { return pixels ? static_cast<double>(differing) / static_cast<double>(pixels) : 0.0; }
};

// Compares two pictures of the same size (a picture of another size differs everywhere).
// `marked`, when given, becomes the new picture dimmed to grey with the differing pixels in red.
FrameDifference ComparePictures(const RgbaPicture& oldPicture, const RgbaPicture& newPicture, RgbaPicture* marked);
