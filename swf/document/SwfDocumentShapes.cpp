// The shape that shows a replaced bitmap, regenerated for the new picture's size, or the
// bitmap fills of every shape scaled for it, and the placements at a listed bitmap's depth,
// re-encoded with explicit scale values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "swf/format/BitCodec.h"
#include "swf/format/BodyReader.h"
#include "swf/format/FixedPoint.h"
#include "swf/format/RecordLayout.h"
#include "swf/media/ShapeFills.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// 20.0 in 16.16 fixed point: one pixel of the bitmap to 20 twips.
constexpr int32_t kBitmapScale = kTwipsPerPixel * 65536;
constexpr uint8_t kClippedBitmapFill = 0x41;
// NumBits is a 4-bit field, so a straight edge holds a delta of at most 17 signed bits.
constexpr int32_t kMaxEdgeDelta = 65535;
// The widest field a 5-bit bit count can announce.
constexpr int kMaxFieldBits = 31;

bool FitsCoordinate(int64_t v)
{
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

// One straight edge along an axis: the bits 11, NumBits, not a general line, the axis, delta.
void PutAxisEdge(BitWriter& w, int32_t delta, bool vertical)
{
    const int bits = std::max(BitsForSigned(delta), 2);
    w.PutBits(0b11, 2);
    w.PutBits(bits - 2, 4);
    w.PutBit(0);
    w.PutBit(vertical ? 1 : 0);
    w.PutBits(delta, bits);
}

// A side of the rectangle; one longer than a single edge can hold becomes several edges.
void PutSide(BitWriter& w, int64_t delta, bool vertical)
{
    do {
        const auto step = static_cast<int32_t>(std::clamp<int64_t>(delta, -kMaxEdgeDelta, kMaxEdgeDelta));
        PutAxisEdge(w, step, vertical);
        delta -= step;
    } while (delta != 0);
}

// A 16.16 scale passed once through a 32-bit float.
int32_t ThroughFloat(int32_t scale)
{
    return RealToFixed(static_cast<float>(FixedToReal(scale)));
}

}  // namespace

int32_t SwfDocument::EmitShape(ByteStream* out, const uint8_t* body, uint32_t length)
{
    const int32_t i = FindImageReplacement(lastBitmapId);
    if (i < 0) return 0;
    // Only a shape that fills with the bitmap shows it; one that does not waits for the next.
    const std::vector<uint16_t> named = FindBitmapFills(TagDefineShape, body, length).bitmapIds;
    if (std::find(named.begin(), named.end(), lastBitmapId) == named.end()) return 0;
    const ImageReplacement& picture = *imageReplacements.At(i);
    BodyReader reader(body, length);
    const uint16_t shapeId = reader.U16();
    const SwfRect bounds = reader.Rect();
    if (reader.Overrun()) return 0;

    const int64_t xmin = bounds.xmin;
    const int64_t ymin = bounds.ymin;
    const int64_t width = int64_t{kTwipsPerPixel} * picture.width;
    const int64_t height = int64_t{kTwipsPerPixel} * picture.height;
    if (picture.width < 0 || picture.height < 0 || !FitsCoordinate(xmin) || !FitsCoordinate(ymin) ||
        !FitsCoordinate(xmin + width) || !FitsCoordinate(ymin + height)) {
        return 0;
    }
    const auto x0 = static_cast<int32_t>(xmin);
    const auto y0 = static_cast<int32_t>(ymin);

    TagBuffer tag(TagDefineShape);
    ByteStream* b = tag.Body();
    PutU16LE(b, shapeId);
    WriteRectTo(b, x0, static_cast<int32_t>(xmin + width), y0, static_cast<int32_t>(ymin + height));
    PutU8(b, 1);  // one fill style
    PutU8(b, kClippedBitmapFill);
    PutU16LE(b, lastBitmapId);

    // The bitmap matrix: scaled to 20 twips per pixel, moved to the shape's corner.
    SwfMatrix matrix;
    matrix.hasScale = true;
    matrix.scaleBits = BitsForSigned(kBitmapScale);
    matrix.scaleX = kBitmapScale;
    matrix.scaleY = kBitmapScale;
    matrix.translateBits = std::max(BitsForSigned(x0), BitsForSigned(y0));
    matrix.translateX = x0;
    matrix.translateY = y0;
    WriteMatrix(b, matrix);

    PutU8(b, 0);     // no line styles
    PutU8(b, 0x10);  // NumFillBits 1, NumLineBits 0

    // Move to the corner with fill style 1, then round the rectangle clockwise.
    BitWriter records(b);
    records.PutBits(0b000101, 6);
    const int moveBits = BitsForSigned(static_cast<int32_t>(std::max(std::llabs(xmin), std::llabs(ymin))));
    records.PutBits(moveBits, 5);
    records.PutBits(x0, moveBits);
    records.PutBits(y0, moveBits);
    records.PutBit(1);
    PutSide(records, width, false);
    PutSide(records, height, true);
    PutSide(records, -width, false);
    PutSide(records, -height, true);
    records.PutBits(0, 6);  // end of shape
    records.Flush();

    tag.WriteTo(out);
    lastBitmapId = 0;
    return tag.EncodedSize();
}

int32_t SwfDocument::EmitShapeFills(ByteStream* out, uint16_t code, const uint8_t* body, uint32_t length)
{
    if (imageReplacements.Count() == 0) return 0;
    const auto scale = [this](uint16_t bitmapId, SwfMatrix& matrix) {
        const int32_t r = FindImageReplacement(bitmapId);
        const ImageEntry* old = images.At(FindImageById(bitmapId));
        if (r < 0 || !old) return true;
        // A PNG or GIF file in a JPEG record has the size of its own header.
        const bool scanned = old->width > 0 && old->height > 0;
        const int32_t oldWidth = scanned ? old->width : old->dataWidth;
        const int32_t oldHeight = scanned ? old->height : old->dataHeight;
        // A bitmap of a size that could not be read keeps its fill.
        if (oldWidth <= 0 || oldHeight <= 0) return true;
        const ImageReplacement& picture = *imageReplacements.At(r);
        if (picture.width <= 0 || picture.height <= 0) return true;
        return ScaleBitmapMatrix(matrix, oldWidth, picture.width, oldHeight, picture.height);
    };
    std::vector<uint8_t> rewritten;
    if (RewriteBitmapFills(code, body, length, scale, rewritten) != FillRewrite::Rewritten) return 0;
    TagBuffer tag(code);
    WriteBytes(tag.Body(), rewritten.data(), static_cast<int32_t>(rewritten.size()));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

int32_t SwfDocument::EmitPlacement(ByteStream* out, const uint8_t* body, uint32_t length)
{
    // With no bitmap replaced no shape changes, and a movie rebuilt without replacements
    // keeps its placements byte for byte.
    if (imageReplacements.Count() == 0) return 0;
    BodyReader fields(body, length);
    const uint8_t flags = fields.U8();
    const uint16_t depth = fields.U16();
    if (fields.Overrun() || FindImageByDepth(depth) < 0) return 0;

    TagBuffer tag(TagPlaceObject2);
    ByteStream* b = tag.Body();
    PutU8(b, flags);
    PutU16LE(b, depth);
    if (flags & PlaceHasCharacter) {
        const uint16_t characterId = fields.U16();
        if (fields.Overrun()) return 0;
        PutU16LE(b, characterId);
    }
    const uint32_t fieldsAt = fields.Position();
    BitReader reader(body + fieldsAt, length - fieldsAt);

    if (flags & PlaceHasMatrix) {
        SwfMatrix matrix = ReadMatrix(reader);
        if (reader.Overrun()) return 0;
        // The scales are written explicitly, each passed once through a float.
        matrix.hasScale = true;
        matrix.scaleX = ThroughFloat(matrix.scaleX);
        matrix.scaleY = ThroughFloat(matrix.scaleY);
        matrix.scaleBits = std::max(BitsForSigned(matrix.scaleX >> 16), BitsForSigned(matrix.scaleY >> 16)) + 16;
        // Rounding through a float can carry the largest scales past what the field can hold.
        if (matrix.scaleBits > kMaxFieldBits) return 0;
        WriteMatrix(b, matrix);
    }

    if (flags & PlaceHasColorTransform) {
        reader.AlignToByte();
        const SwfColorTransform transform = ReadColorTransform(reader);
        if (reader.Overrun()) return 0;
        WriteColorTransform(b, transform);
    }

    reader.AlignToByte();
    fields.Skip(static_cast<uint32_t>(reader.BytePosition()));
    if (fields.Overrun()) return 0;
    if (flags & PlaceHasRatio) {
        const uint16_t ratio = fields.U16();
        if (fields.Overrun()) return 0;
        PutU16LE(b, ratio);
    }
    // Name, clip depth and clip actions as they were.
    WriteBytes(b, fields.Here(), static_cast<int32_t>(fields.Remaining()));

    tag.WriteTo(out);
    return tag.EncodedSize();
}
