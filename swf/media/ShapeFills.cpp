#include "swf/media/ShapeFills.h"

#include <algorithm>
#include <cstdlib>

#include "swf/format/BodyReader.h"
#include "swf/format/ByteStream.h"
#include "swf/format/TagCode.h"

namespace {

// The layout family of a shape record: its version (1 to 4; morph records 1 and 2) and
// whether it is a morph record.
struct ShapeForm {
    int version = 0;
    bool morph = false;
};

bool FormOf(uint16_t code, ShapeForm& form)
{
    switch (code) {
    case TagDefineShape: form = {1, false}; return true;
    case TagDefineShape2: form = {2, false}; return true;
    case TagDefineShape3: form = {3, false}; return true;
    case TagDefineShape4: form = {4, false}; return true;
    case TagDefineMorphShape: form = {1, true}; return true;
    case TagDefineMorphShape2: form = {2, true}; return true;
    default: return false;
    }
}

constexpr uint8_t kSolidFill = 0x00;
constexpr uint8_t kLinearGradient = 0x10;
constexpr uint8_t kRadialGradient = 0x12;
constexpr uint8_t kFocalGradient = 0x13;
constexpr uint8_t kFirstBitmapFill = 0x40;
constexpr uint8_t kLastBitmapFill = 0x43;
// An array count of 0xFF is followed by the real count in 16 bits (DefineShape2 and later,
// and the morph records).
constexpr uint8_t kExtendedCount = 0xFF;
// LINESTYLE2: the join style in bits 4-5 of its first flags byte, 2 (miter) bringing a limit
// factor; bit 3 says a fill style stands in place of the colour.
constexpr int kMiterJoin = 2;
constexpr uint8_t kLineHasFill = 0x08;
// A style-change record's flags.
constexpr uint32_t kStateMoveTo = 0x01;
constexpr uint32_t kStateFillStyle0 = 0x02;
constexpr uint32_t kStateFillStyle1 = 0x04;
constexpr uint32_t kStateLineStyle = 0x08;
constexpr uint32_t kStateNewStyles = 0x10;

// Where one bitmap fill matrix lies in the body and what it holds.
struct MatrixPlace {
    uint16_t bitmapId = 0;
    uint32_t at = 0;
    uint32_t end = 0;
    SwfMatrix matrix;
};

// One pass over a shape body, noting the bitmap fill matrices on its way.
class StyleWalk {
public:
    StyleWalk(const uint8_t* body, uint32_t length, ShapeForm form) : body_(body), length_(length), form_(form) {}

    // Walks the whole body; false when some part of it could not be read.
    bool Run()
    {
        BodyReader r(body_, length_);
        r.Skip(2);  // the character id
        SkipRect(r);
        if (form_.morph) {
            SkipRect(r);  // the end bounds
            if (form_.version >= 2) {
                SkipRect(r);  // the start and end edge bounds
                SkipRect(r);
                r.Skip(1);  // stroke flags
            }
            offsetAt_ = r.Position();
            const uint32_t offset = r.U32();
            if (r.Overrun() || !FillArray(r) || !LineArray(r)) return false;
            stylesEnd_ = r.Position();
            // The end edges start `offset` bytes after the offset field, after the start edges.
            endEdgesAt_ = uint64_t{offsetAt_} + 4 + offset;
            return endEdgesAt_ >= stylesEnd_ && endEdgesAt_ <= length_;
        }
        if (form_.version >= 4) {
            SkipRect(r);  // the edge bounds
            r.Skip(1);    // winding and stroke flags
        }
        uint32_t fillBits = 0;
        uint32_t lineBits = 0;
        if (!Styles(r, fillBits, lineBits)) return false;
        return ShapeRecords(r.Position(), fillBits, lineBits);
    }

    std::vector<MatrixPlace> places;
    uint32_t OffsetAt() const { return offsetAt_; }

private:
    void SkipRect(BodyReader& r)
    {
        SwfRect rect = r.Rect();
        (void)rect;
    }

    // A MATRIX at the reader's position, passed over; noted when it is a bitmap fill's.
    bool Matrix(BodyReader& r, const uint16_t* bitmapId)
    {
        if (r.Overrun()) return false;
        const uint32_t at = r.Position();
        BitReader bits(r.Here(), r.Remaining());
        const SwfMatrix matrix = ReadMatrix(bits);
        if (bits.Overrun()) return false;
        bits.AlignToByte();
        r.Skip(static_cast<uint32_t>(bits.BytePosition()));
        if (bitmapId) places.push_back({*bitmapId, at, r.Position(), matrix});
        return !r.Overrun();
    }

    uint32_t ColourBytes() const { return form_.version >= 3 ? 4 : 3; }

    bool FillStyle(BodyReader& r)
    {
        const uint8_t type = r.U8();
        if (r.Overrun()) return false;
        if (type == kSolidFill) {
            r.Skip(form_.morph ? 8 : ColourBytes());
        } else if (type == kLinearGradient || type == kRadialGradient || type == kFocalGradient) {
            if (!Matrix(r, nullptr)) return false;
            if (form_.morph && !Matrix(r, nullptr)) return false;
            // Spread and interpolation modes in the high bits, the record count in the low 4.
            const uint32_t records = r.U8() & 0x0Fu;
            // A morph record holds a start and an end ratio and colour, always RGBA.
            r.Skip(uint64_t{records} * (form_.morph ? 10 : 1 + ColourBytes()));
            if (type == kFocalGradient) r.Skip(form_.morph ? 4 : 2);  // FIXED8 focal point(s)
        } else if (type >= kFirstBitmapFill && type <= kLastBitmapFill) {
            const uint16_t id = r.U16();
            if (!Matrix(r, &id)) return false;
            if (form_.morph && !Matrix(r, &id)) return false;
        } else {
            return false;
        }
        return !r.Overrun();
    }

    uint32_t Count(BodyReader& r) const
    {
        uint32_t count = r.U8();
        if (count == kExtendedCount && (form_.version >= 2 || form_.morph)) count = r.U16();
        return count;
    }

    bool FillArray(BodyReader& r)
    {
        const uint32_t count = Count(r);
        for (uint32_t i = 0; i < count; ++i) {
            if (r.Overrun() || !FillStyle(r)) return false;
        }
        return !r.Overrun();
    }

    bool LineStyle(BodyReader& r)
    {
        const bool second = form_.morph ? form_.version >= 2 : form_.version >= 4;
        if (!second) {
            // Width(s) and colour(s): a morph style has a start and an end of each, in RGBA.
            r.Skip(form_.morph ? 12 : 2 + ColourBytes());
            return !r.Overrun();
        }
        r.Skip(form_.morph ? 4 : 2);
        const uint8_t flags = r.U8();
        r.Skip(1);
        if (((flags >> 4) & 3) == kMiterJoin) r.Skip(2);
        if (r.Overrun()) return false;
        if (flags & kLineHasFill) return FillStyle(r);
        r.Skip(form_.morph ? 8 : 4);
        return !r.Overrun();
    }

    bool LineArray(BodyReader& r)
    {
        const uint32_t count = Count(r);
        for (uint32_t i = 0; i < count; ++i) {
            if (r.Overrun() || !LineStyle(r)) return false;
        }
        return !r.Overrun();
    }

    // The fill and line style arrays and the byte of the style index widths after them.
    bool Styles(BodyReader& r, uint32_t& fillBits, uint32_t& lineBits)
    {
        if (!FillArray(r) || !LineArray(r)) return false;
        const uint8_t widths = r.U8();
        fillBits = widths >> 4;
        lineBits = widths & 0x0Fu;
        return !r.Overrun();
    }

    // The bit-packed shape records from byte `start` to the end-of-shape record.
    bool ShapeRecords(uint32_t start, uint32_t fillBits, uint32_t lineBits)
    {
        BitReader bits(body_, length_, static_cast<int32_t>(start) * 8);
        for (;;) {
            if (bits.Overrun()) return false;
            if (bits.GetUnsigned(1) != 0) {
                // An edge: straight (general or along an axis) or curved, NumBits + 2 a field.
                const bool straight = bits.GetUnsigned(1) != 0;
                const int n = static_cast<int>(bits.GetUnsigned(4)) + 2;
                if (!straight) {
                    for (int i = 0; i < 4; ++i) bits.GetUnsigned(n);
                } else if (bits.GetUnsigned(1) != 0) {
                    bits.GetUnsigned(n);
                    bits.GetUnsigned(n);
                } else {
                    bits.GetUnsigned(1);
                    bits.GetUnsigned(n);
                }
                continue;
            }
            const uint32_t flags = bits.GetUnsigned(5);
            if (flags == 0) return !bits.Overrun();  // end of shape
            if (flags & kStateMoveTo) {
                const int n = static_cast<int>(bits.GetUnsigned(5));
                bits.GetUnsigned(n);
                bits.GetUnsigned(n);
            }
            if (flags & kStateFillStyle0) bits.GetUnsigned(static_cast<int>(fillBits));
            if (flags & kStateFillStyle1) bits.GetUnsigned(static_cast<int>(fillBits));
            if (flags & kStateLineStyle) bits.GetUnsigned(static_cast<int>(lineBits));
            if (flags & kStateNewStyles) {
                // The new arrays start on the next byte; the records go on after their widths.
                bits.AlignToByte();
                if (bits.Overrun()) return false;
                BodyReader r(body_, length_);
                r.Seek(static_cast<uint32_t>(bits.BytePosition()));
                if (r.Overrun() || !Styles(r, fillBits, lineBits)) return false;
                bits = BitReader(body_, length_, static_cast<int32_t>(r.Position()) * 8);
            }
        }
    }

    const uint8_t* body_;
    uint32_t length_;
    ShapeForm form_;
    uint32_t offsetAt_ = 0;
    uint32_t stylesEnd_ = 0;
    uint64_t endEdgesAt_ = 0;
};

bool FitsField(int64_t v)
{
    return v >= INT32_MIN / 2 && v <= INT32_MAX / 2;
}

// v * num / den rounded to the nearest integer, half away from zero. |v| and num are below
// 2^31, so the product fits 64 bits.
int64_t ScaledRounded(int64_t v, int64_t num, int64_t den)
{
    const int64_t product = v * num;
    const int64_t half = den / 2;
    return product >= 0 ? (product + half) / den : -((-product + half) / den);
}

int MaxBits(int32_t a, int32_t b)
{
    return std::max(BitsForSigned(a), BitsForSigned(b));
}

std::vector<uint8_t> EncodeMatrix(const SwfMatrix& matrix)
{
    StreamPtr stream(CreateMemoryWriter());
    WriteMatrix(stream.get(), matrix);
    auto* writer = static_cast<MemoryWriter*>(stream.get());
    return std::vector<uint8_t>(writer->Data(), writer->Data() + writer->Size());
}

bool SameMatrix(const SwfMatrix& a, const SwfMatrix& b)
{
    return a.hasScale == b.hasScale && a.scaleBits == b.scaleBits && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
           a.hasRotate == b.hasRotate && a.rotateBits == b.rotateBits && a.skew0 == b.skew0 && a.skew1 == b.skew1 &&
           a.translateBits == b.translateBits && a.translateX == b.translateX && a.translateY == b.translateY;
}

}  // namespace

bool IsShapeCode(uint16_t code)
{
    ShapeForm form;
    return FormOf(code, form);
}

ShapeBitmapFills FindBitmapFills(uint16_t code, const uint8_t* body, uint32_t length)
{
    ShapeBitmapFills found;
    ShapeForm form;
    if (!FormOf(code, form)) return found;
    StyleWalk walk(body, length, form);
    found.whole = walk.Run();
    // A morph fill's two matrices name one bitmap.
    for (size_t i = 0; i < walk.places.size(); i += form.morph ? 2 : 1) found.bitmapIds.push_back(walk.places[i].bitmapId);
    return found;
}

FillRewrite RewriteBitmapFills(uint16_t code, const uint8_t* body, uint32_t length, const BitmapMatrixEdit& edit,
                               std::vector<uint8_t>& out)
{
    out.clear();
    ShapeForm form;
    if (!FormOf(code, form)) return FillRewrite::Refused;
    StyleWalk walk(body, length, form);
    if (!walk.Run()) return FillRewrite::Refused;

    // Each changed matrix with its new bytes; the rest of the body is copied around them.
    std::vector<std::vector<uint8_t>> encoded(walk.places.size());
    bool changed = false;
    int64_t growth = 0;
    for (size_t i = 0; i < walk.places.size(); ++i) {
        const MatrixPlace& place = walk.places[i];
        SwfMatrix matrix = place.matrix;
        if (!edit(place.bitmapId, matrix)) return FillRewrite::Refused;
        if (SameMatrix(matrix, place.matrix)) continue;
        encoded[i] = EncodeMatrix(matrix);
        growth += static_cast<int64_t>(encoded[i].size()) - (place.end - place.at);
        changed = true;
    }
    if (!changed) return FillRewrite::Unchanged;
    if (static_cast<int64_t>(length) + growth > INT32_MAX) return FillRewrite::Refused;

    out.reserve(static_cast<size_t>(length + growth));
    uint32_t copied = 0;
    for (size_t i = 0; i < walk.places.size(); ++i) {
        if (encoded[i].empty()) continue;
        const MatrixPlace& place = walk.places[i];
        out.insert(out.end(), body + copied, body + place.at);
        out.insert(out.end(), encoded[i].begin(), encoded[i].end());
        copied = place.end;
    }
    out.insert(out.end(), body + copied, body + length);

    if (form.morph) {
        // Every matrix lies before the start edges, so the end edges move by the whole growth.
        const uint32_t at = walk.OffsetAt();
        const uint32_t offset =
            body[at] | body[at + 1] << 8 | body[at + 2] << 16 | static_cast<uint32_t>(body[at + 3]) << 24;
        const int64_t moved = int64_t{offset} + growth;
        if (moved < 0 || moved > UINT32_MAX) return FillRewrite::Refused;
        PatchLe(out.data() + at, static_cast<uint32_t>(moved), 4);
    }
    return FillRewrite::Rewritten;
}

bool ScaleBitmapMatrix(SwfMatrix& matrix, int64_t xNum, int64_t xDen, int64_t yNum, int64_t yDen)
{
    for (int64_t term : {xNum, xDen, yNum, yDen}) {
        if (term < 0 || term > INT32_MAX) return false;
    }
    if (xDen == 0 || yDen == 0) return false;
    const int64_t scaleX = ScaledRounded(matrix.scaleX, xNum, xDen);
    const int64_t scaleY = ScaledRounded(matrix.scaleY, yNum, yDen);
    const int64_t skew0 = ScaledRounded(matrix.skew0, xNum, xDen);
    const int64_t skew1 = ScaledRounded(matrix.skew1, yNum, yDen);
    if (!FitsField(scaleX) || !FitsField(scaleY) || !FitsField(skew0) || !FitsField(skew1)) return false;

    SwfMatrix scaled = matrix;
    scaled.scaleX = static_cast<int32_t>(scaleX);
    scaled.scaleY = static_cast<int32_t>(scaleY);
    if (scaled.scaleX != matrix.scaleX || scaled.scaleY != matrix.scaleY) {
        scaled.hasScale = true;
        scaled.scaleBits = MaxBits(scaled.scaleX, scaled.scaleY);
    }
    scaled.skew0 = static_cast<int32_t>(skew0);
    scaled.skew1 = static_cast<int32_t>(skew1);
    if (scaled.skew0 != matrix.skew0 || scaled.skew1 != matrix.skew1) scaled.rotateBits = MaxBits(scaled.skew0, scaled.skew1);
    matrix = scaled;
    return true;
}
