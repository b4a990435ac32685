// Signed 16.16 fixed-point values of SWF matrices.
#pragma once

#include <cmath>
#include <cstdint>

inline double FixedToReal(int32_t v)
{
    return static_cast<double>(v) / 65536.0;
}

// floor(x * 65536), held to the range of a 32-bit value.
inline int32_t RealToFixed(double x)
{
    const double scaled = std::floor(x * 65536.0);
    if (!(scaled > static_cast<double>(INT32_MIN))) return INT32_MIN;
    if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}
