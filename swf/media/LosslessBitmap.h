// The pixel layout of lossless bitmaps written by the rebuild pass.
#pragma once

#include <cstdint>

// Turns one R, G, B, A pixel in place into A, R, G, B with the colour bytes premultiplied
// by alpha ((c * a) >> 8) unless the pixel is opaque.
void ToPremultipliedArgb(uint8_t* pixel);
