// The shape that shows a replaced bitmap, regenerated for the new picture's size, and the
// placements at a listed bitmap's depth, re-encoded with explicit scale values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "swf/BitCodec.h"
#include "swf/FixedPoint.h"
#include "swf/SwfDocument.h"
#include "swf/TagBuffer.h"

namespace {

constexpr uint16_t kTagDefineShape = 2;
constexpr uint16_t kTagPlaceObject2 = 26;

constexpr int32_t kTwipsPerPixel = 20;
// 20.0 in 16.16 fixed point: one pixel of the bitmap to 20 twips.
constexpr int32_t kBitmapScale = kTwipsPerPixel * 65536;
constexpr uint8_t kClippedBitmapFill = 0x41;
// NumBits is a 4-bit field, so a straight edge holds a delta of at most 17 signed bits.
constexpr int32_t kMaxEdgeDelta = 65535;
// Coordinates must fit a 5-bit field count: at most 31 bits, signed.
constexpr int64_t kMaxCoordinate = (int64_t{1} << 30) - 1;
// The widest field a 5-bit bit count can announce.
constexpr int kMaxFieldBits = 31;

enum PlaceFlag : uint8_t {
    PlaceHasCharacter = 0x02,
    PlaceHasMatrix = 0x04,
    PlaceHasColorTransform = 0x08,
    PlaceHasRatio = 0x10,
};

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

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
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
    if (i < 0 || length < 3) return 0;
    const ImageReplacement& picture = *imageReplacements.At(i);
    SwfRect bounds;
    if (ReadRect(body + 2, length - 2, bounds) < 0) return 0;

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

    TagBuffer tag(kTagDefineShape);
    ByteStream* b = tag.Body();
    PutU16LE(b, Le16(body));
    WriteRectTo(b, x0, static_cast<int32_t>(xmin + width), y0, static_cast<int32_t>(ymin + height));
    PutU8(b, 1);  // one fill style
    PutU8(b, kClippedBitmapFill);
    PutU16LE(b, lastBitmapId);

    // The bitmap matrix: scaled to 20 twips per pixel, moved to the shape's corner.
    BitWriter matrix(b);
    const int scaleBits = BitsForSigned(kBitmapScale);
    matrix.PutBit(1);
    matrix.PutBits(scaleBits, 5);
    matrix.PutBits(kBitmapScale, scaleBits);
    matrix.PutBits(kBitmapScale, scaleBits);
    matrix.PutBit(0);
    const int translateBits = std::max(BitsForSigned(x0), BitsForSigned(y0));
    matrix.PutBits(translateBits, 5);
    matrix.PutBits(x0, translateBits);
    matrix.PutBits(y0, translateBits);
    matrix.Flush();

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

int32_t SwfDocument::EmitPlacement(ByteStream* out, const uint8_t* body, uint32_t length)
{
    // With no bitmap replaced no shape changes, and a movie rebuilt without replacements
    // keeps its placements byte for byte.
    if (imageReplacements.Count() == 0 || length < 3) return 0;
    const uint8_t flags = body[0];
    const uint16_t depth = Le16(body + 1);
    if (FindImageByDepth(depth) < 0) return 0;

    TagBuffer tag(kTagPlaceObject2);
    ByteStream* b = tag.Body();
    PutU8(b, flags);
    PutU16LE(b, depth);
    uint32_t fieldsAt = 3;
    if (flags & PlaceHasCharacter) {
        if (length < 5) return 0;
        PutU16LE(b, Le16(body + 3));
        fieldsAt = 5;
    }
    BitReader reader(body + fieldsAt, length - fieldsAt);

    if (flags & PlaceHasMatrix) {
        int32_t scaleX = 0x10000;
        int32_t scaleY = 0x10000;
        if (reader.GetUnsigned(1)) {
            const int n = static_cast<int>(reader.GetUnsigned(5));
            scaleX = reader.GetSigned(n);
            scaleY = reader.GetSigned(n);
        }
        const uint32_t hasRotate = reader.GetUnsigned(1);
        int rotateBits = 0;
        int32_t skew0 = 0;
        int32_t skew1 = 0;
        if (hasRotate) {
            rotateBits = static_cast<int>(reader.GetUnsigned(5));
            skew0 = reader.GetSigned(rotateBits);
            skew1 = reader.GetSigned(rotateBits);
        }
        const int translateBits = static_cast<int>(reader.GetUnsigned(5));
        int32_t translateX = 0;
        int32_t translateY = 0;
        if (translateBits > 0) {
            translateX = reader.GetSigned(translateBits);
            translateY = reader.GetSigned(translateBits);
        }
        if (reader.Overrun()) return 0;

        const int32_t newScaleX = ThroughFloat(scaleX);
        const int32_t newScaleY = ThroughFloat(scaleY);
        const int scaleBits = std::max(BitsForSigned(newScaleX >> 16), BitsForSigned(newScaleY >> 16)) + 16;
        // Rounding through a float can carry the largest scales past what the field can hold.
        if (scaleBits > kMaxFieldBits) return 0;

        BitWriter w(b);
        w.PutBit(1);
        w.PutBits(scaleBits, 5);
        w.PutBits(newScaleX, scaleBits);
        w.PutBits(newScaleY, scaleBits);
        w.PutBit(hasRotate);
        if (hasRotate) {
            w.PutBits(rotateBits, 5);
            w.PutBits(skew0, rotateBits);
            w.PutBits(skew1, rotateBits);
        }
        w.PutBits(translateBits, 5);
        if (translateBits > 0) {
            w.PutBits(translateX, translateBits);
            w.PutBits(translateY, translateBits);
        }
        w.Flush();
    }

    if (flags & PlaceHasColorTransform) {
        reader.AlignToByte();
        const uint32_t hasAdd = reader.GetUnsigned(1);
        const uint32_t hasMult = reader.GetUnsigned(1);
        const int bits = static_cast<int>(reader.GetUnsigned(4));
        BitWriter w(b);
        w.PutBit(hasAdd);
        w.PutBit(hasMult);
        w.PutBits(bits, 4);
        const int terms = (hasMult ? 4 : 0) + (hasAdd ? 4 : 0);
        for (int t = 0; t < terms; ++t) w.PutBits(reader.GetSigned(bits), bits);
        w.Flush();
        if (reader.Overrun()) return 0;
    }

    reader.AlignToByte();
    uint32_t at = fieldsAt + static_cast<uint32_t>(reader.BytePosition());
    if (at > length) return 0;
    if (flags & PlaceHasRatio) {
        if (length - at < 2) return 0;
        WriteBytes(b, body + at, 2);
        at += 2;
    }
    // Name, clip depth and clip actions as they were.
    WriteBytes(b, body + at, static_cast<int32_t>(length - at));

    tag.WriteTo(out);
    return tag.EncodedSize();
}
