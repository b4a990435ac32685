// The fill styles of the six shape records (DefineShape to DefineShape4, DefineMorphShape and
// DefineMorphShape2): which bitmaps their bitmap fills name, and the record body again with
// the matrices of chosen bitmap fills changed.
//
// Fill styles stand in the style arrays after the bounds and, for DefineShape to DefineShape4,
// in the new-style records among the shape records; line styles of DefineShape4 and
// DefineMorphShape2 may hold a fill style of their own. Every style array starts on a byte
// boundary (a new-style record's arrays follow its bit fields padded to a byte) and every
// MATRIX ends padded to one, so a matrix written again in another number of bits moves what
// follows it by whole bytes and leaves every bit-packed record after it intact.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "swf/format/RecordLayout.h"

// True for the six shape record codes.
bool IsShapeCode(uint16_t code);

// What a walk over a shape's styles found: the bitmap ids its bitmap fills name, in record
// order (a morph fill counts once), and whether the styles and shape records were whole.
struct ShapeBitmapFills {
    std::vector<uint16_t> bitmapIds;
    bool whole = false;
};

// The bitmap fills of a shape record body of the given code. A body that runs off or holds a
// fill type the format does not know gives the fills found before that point, not whole.
ShapeBitmapFills FindBitmapFills(uint16_t code, const uint8_t* body, uint32_t length);

// Changes the matrix of a bitmap fill of `bitmapId` in place; a morph fill's start and end
// matrices are passed one after the other. False when the matrix cannot be changed as asked
// (then nothing of the shape is).
using BitmapMatrixEdit = std::function<bool(uint16_t bitmapId, SwfMatrix& matrix)>;

enum class FillRewrite {
    Unchanged,  // no matrix changed: the record stays as it is
    Rewritten,  // `out` holds the new body
    Refused,    // the body could not be read whole, or an edit failed
};

// The body with every bitmap fill's matrix passed through `edit`: each changed matrix is
// written with the field widths its values need, the morph records' offset to their end
// edges moves by what the matrices before it grew or shrank, and every other byte is copied.
FillRewrite RewriteBitmapFills(uint16_t code, const uint8_t* body, uint32_t length, const BitmapMatrixEdit& edit,
                               std::vector<uint8_t>& out);

// The matrix with the bitmap's x direction scaled by xNum / xDen and its y direction by
// yNum / yDen (ScaleX and RotateSkew0 take the first factor, RotateSkew1 and ScaleY the
// second), each value rounded to the nearest 16.16 step, half away from zero; the
// translation stays. False when a value would not fit a 31-bit field.
bool ScaleBitmapMatrix(SwfMatrix& matrix, int64_t xNum, int64_t xDen, int64_t yNum, int64_t yDen);
