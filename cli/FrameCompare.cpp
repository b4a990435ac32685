#include "cli/FrameCompare.h"

#include <algorithm>
#include <cstdlib>

FrameDifference ComparePictures(const RgbaPicture& oldPicture, const RgbaPicture& newPicture, RgbaPicture* marked)
{
    FrameDifference d;
    const int32_t w = newPicture.width;
    const int32_t h = newPicture.height;
    d.pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const bool sameSize = oldPicture.width == w && oldPicture.height == h;
    if (marked) {
        marked->width = w;
        marked->height = h;
        marked->pixels.assign(newPicture.pixels.size(), 0);
    }
    d.left = w;
    d.top = h;
    d.right = -1;
    d.bottom = -1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            const uint8_t* n = &newPicture.pixels[i];
            bool differs = !sameSize;
            if (sameSize) {
                const uint8_t* o = &oldPicture.pixels[i];
                for (int c = 0; c < 4 && !differs; ++c) differs = std::abs(int(o[c]) - int(n[c])) > kPixelTolerance;
            }
            if (differs) {
                ++d.differing;
                d.left = std::min(d.left, x);
                d.top = std::min(d.top, y);
                d.right = std::max(d.right, x);
                d.bottom = std::max(d.bottom, y);
            }
            if (marked) {
                uint8_t* m = &marked->pixels[i];
                if (differs) {
                    m[0] = 230, m[1] = 20, m[2] = 20;
                } else {
                    // Luma, pushed towards white so that the red stands out.
                    const int luma = (299 * n[0] + 587 * n[1] + 114 * n[2]) / 1000;
                    const uint8_t grey = static_cast<uint8_t>(160 + luma * 95 / 255);
                    m[0] = m[1] = m[2] = grey;
                }
                m[3] = 255;
            }
        }
    }
    if (d.differing == 0) d.left = d.top = d.right = d.bottom = 0;
    return d;
}
