// Pictures the benchmarks decode and compress: photo-like pixels made from a fixed seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// A smooth random field of a few octaves with fine grain on top: gradients, soft edges and
// sensor-like noise, so that the filters and the matches behave as on photographs.
inline std::vector<uint8_t> PhotoLike(int width, int height, int channels)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    constexpr int kGrid = 64;
    std::vector<float> lattice(static_cast<size_t>(kGrid) * kGrid * 4);
    for (float& v : lattice) v = static_cast<float>(next() % 1000) / 1000.0f;
    auto field = [&](float x, float y, int c) {
        const int xi = static_cast<int>(x), yi = static_cast<int>(y);
        const float fx = x - xi, fy = y - yi;
        auto at = [&](int i, int j) {
            return lattice[((static_cast<size_t>(j % kGrid) * kGrid) + i % kGrid) * 4 + c];
        };
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const float a = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx;
        const float b = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx;
        return a + (b - a) * sy;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                float v = 0.55f * field(x / 180.0f, y / 180.0f, c) + 0.3f * field(x / 45.0f, y / 45.0f, c) +
                          0.15f * field(x / 11.0f, y / 11.0f, c);
                if (c == 3) v = 0.6f + 0.4f * field(x / 300.0f, y / 300.0f, 3);
                int s = static_cast<int>(v * 255.0f) + static_cast<int>(next() % 7) - 3;
                s = s < 0 ? 0 : s > 255 ? 255 : s;
                out[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint8_t>(s);
            }
        }
    }
    return out;
}

// RGB pixels of diagonal gradients with strong noise, different for each seed: JPEG data of
// them is dense, as of a photograph.
inline std::vector<uint8_t> NoisyGradient(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int base = (x * (c + 1) * 255 / width + y * (3 - c) * 255 / height) / 2;
                rgb.push_back(static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255)));
            }
        }
    }
    return rgb;
}

}  // namespace bench
