#include "support/GlyphOutlines.h"

#include <cmath>

#include FT_OUTLINE_H

namespace testsupport {

namespace {

struct ShapeBits {
    const Bytes& b;
    size_t bit;
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((b.at(bit / 8) >> (7 - bit % 8)) & 1u);
        return v;
    }
    int32_t S(int n)
    {
        if (n == 0) return 0;
        const uint32_t v = U(n);
        return (v & (1u << (n - 1))) ? static_cast<int32_t>(v) - static_cast<int32_t>(1u << n) : static_cast<int32_t>(v);
    }
};

}  // namespace

std::vector<Step> DecodeShape(const Bytes& shape)
{
    std::vector<Step> out;
    ShapeBits bits{shape, 0};
    const int fillBits = static_cast<int>(bits.U(4));
    const int lineBits = static_cast<int>(bits.U(4));
    int64_t x = 0;
    int64_t y = 0;
    for (;;) {
        if (bits.U(1) == 0) {
            const uint32_t flags = bits.U(5);
            if (flags == 0) break;
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.U(5));
                x = bits.S(n);
                y = bits.S(n);
                out.push_back({'M', 0, 0, x, y});
            }
            if (flags & 0x02) bits.U(fillBits);
            if (flags & 0x04) bits.U(fillBits);
            if (flags & 0x08) bits.U(lineBits);
            // Glyphs have no new styles: a step no outline has marks the fault.
            if (flags & 0x10) {
                out.push_back({'S', 0, 0, 0, 0});
                break;
            }
            continue;
        }
        const bool straight = bits.U(1) == 1;
        const int n = static_cast<int>(bits.U(4)) + 2;
        if (straight) {
            if (bits.U(1) == 1) {
                x += bits.S(n);
                y += bits.S(n);
            } else if (bits.U(1) == 1) {
                y += bits.S(n);
            } else {
                x += bits.S(n);
            }
            out.push_back({'L', 0, 0, x, y});
        } else {
            const int64_t cx = x + bits.S(n);
            const int64_t cy = y + bits.S(n);
            x = cx + bits.S(n);
            y = cy + bits.S(n);
            out.push_back({'Q', cx, cy, x, y});
        }
    }
    return out;
}

std::vector<Step> FreeTypeSteps(FT_Face face, double scale)
{
    struct Ctx {
        double s;
        std::vector<Step> steps;
        int64_t x = 0, y = 0;
    } ctx{scale, {}};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        k->x = std::llround(to->x * k->s);
        k->y = std::llround(-to->y * k->s);
        k->steps.push_back({'M', 0, 0, k->x, k->y});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        const int64_t x = std::llround(to->x * k->s);
        const int64_t y = std::llround(-to->y * k->s);
        if (x != k->x || y != k->y) k->steps.push_back({'L', 0, 0, x, y});
        k->x = x;
        k->y = y;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* u) {
        auto* k = static_cast<Ctx*>(u);
        const int64_t cx = std::llround(control->x * k->s);
        const int64_t cy = std::llround(-control->y * k->s);
        const int64_t x = std::llround(to->x * k->s);
        const int64_t y = std::llround(-to->y * k->s);
        if ((cx == k->x && cy == k->y) || (cx == x && cy == y)) {
            if (x != k->x || y != k->y) k->steps.push_back({'L', 0, 0, x, y});
        } else {
            k->steps.push_back({'Q', cx, cy, x, y});
        }
        k->x = x;
        k->y = y;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
    // An outline FreeType cannot walk, or one of cubic curves, gives a step no SHAPE has.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &ctx) != 0) ctx.steps.push_back({'!', 0, 0, 0, 0});
    return ctx.steps;
}

}  // namespace testsupport
