// libFuzzer target: the fill styles of a shape record found and their bitmap matrices scaled.
// The first byte picks the record kind (one of the six shape codes) and the next four the
// scale factors; the rest is the record body. Every read stays inside the body, a rewritten
// body names the same bitmaps, holds exactly the matrices the edit made, and rewriting it
// again without a change leaves it as it is.
//
// Seeds: tests/fuzz/seeds/shape_fills (a kind byte, four factor bytes, then a shape body).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/media/ShapeFills.h"

namespace {

constexpr uint16_t kCodes[] = {2, 22, 32, 83, 46, 84};

bool Same(const SwfMatrix& a, const SwfMatrix& b)
{
    return a.hasScale == b.hasScale && a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.hasRotate == b.hasRotate &&
           a.skew0 == b.skew0 && a.skew1 == b.skew1 && a.translateBits == b.translateBits &&
           a.translateX == b.translateX && a.translateY == b.translateY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const uint16_t code = kCodes[data[0] % 6];
    // Factors from 1 to 256 over 1 to 256, so both growing and shrinking matrices are met.
    const int64_t xNum = data[1] + 1, xDen = data[2] + 1, yNum = data[3] + 1, yDen = data[4] + 1;
    const uint8_t* body = data + 5;
    const auto length = static_cast<uint32_t>(size - 5);

    const ShapeBitmapFills fills = FindBitmapFills(code, body, length);

    std::vector<SwfMatrix> made;
    const auto scale = [&](uint16_t, SwfMatrix& m) {
        if (!ScaleBitmapMatrix(m, xNum, xDen, yNum, yDen)) return false;
        made.push_back(m);
        return true;
    };
    std::vector<uint8_t> out;
    const FillRewrite result = RewriteBitmapFills(code, body, length, scale, out);
    if (result != FillRewrite::Rewritten) return 0;
    if (!fills.whole) __builtin_trap();

    const ShapeBitmapFills again = FindBitmapFills(code, out.data(), static_cast<uint32_t>(out.size()));
    if (!again.whole || again.bitmapIds != fills.bitmapIds) __builtin_trap();

    std::vector<SwfMatrix> read;
    const auto keep = [&](uint16_t, SwfMatrix& m) {
        read.push_back(m);
        return true;
    };
    std::vector<uint8_t> unchanged;
    if (RewriteBitmapFills(code, out.data(), static_cast<uint32_t>(out.size()), keep, unchanged) !=
        FillRewrite::Unchanged) {
        __builtin_trap();
    }
    if (read.size() != made.size()) __builtin_trap();
    for (size_t i = 0; i < read.size(); ++i) {
        if (!Same(read[i], made[i])) __builtin_trap();
    }
    return 0;
}
