#include "swf/format/RecordLayout.h"

#include <algorithm>
#include <string>

#include "swf/format/TagCode.h"

// ---- lossless bitmaps ----

LosslessLayout ReadLosslessLayout(uint16_t code, const uint8_t* body, uint32_t length)
{
    LosslessLayout layout;
    layout.lossless2 = code == TagDefineBitsLossless2;
    BodyReader reader(body, length);
    reader.Seek(2);
    layout.format = reader.U8();
    if (reader.Overrun()) return layout;
    layout.read = LosslessRead::Format;
    layout.width = reader.U16();
    layout.height = reader.U16();
    if (reader.Overrun()) {
        layout.width = 0;
        layout.height = 0;
        return layout;
    }
    layout.read = LosslessRead::Size;
    const uint32_t width = layout.width;
    switch (layout.format) {
    case LosslessColourMapped:
        layout.colours = static_cast<uint32_t>(reader.U8()) + 1;
        if (reader.Overrun()) {
            layout.colours = 0;
            return layout;
        }
        layout.tableBytes = layout.colours * (layout.lossless2 ? 4u : 3u);
        layout.stride = (width + 3) & ~3u;
        break;
    case Lossless15Bit: layout.stride = (width * 2 + 3) & ~3u; break;
    case Lossless24Bit: layout.stride = width * 4; break;
    default: break;
    }
    layout.dataAt = static_cast<uint32_t>(reader.Position());
    layout.read = LosslessRead::Whole;
    return layout;
}

// ---- DefineBitsJPEG3 and DefineBitsJPEG4 ----

bool ReadJpeg3Layout(uint16_t code, const uint8_t* body, uint32_t length, Jpeg3Layout& layout)
{
    layout = Jpeg3Layout{};
    layout.jpegAt = code == TagDefineBitsJpeg4 ? 8 : 6;
    BodyReader reader(body, length);
    reader.Seek(2);
    layout.declared = reader.U32();
    if (reader.Overrun() || length < layout.jpegAt) return false;
    layout.jpegLength = std::min<uint32_t>(layout.declared, length - layout.jpegAt);
    layout.alphaAt = layout.jpegAt + layout.jpegLength;
    return true;
}

// ---- MATRIX ----

SwfMatrix ReadMatrix(BitReader& reader)
{
    SwfMatrix m;
    m.hasScale = reader.GetUnsigned(1) != 0;
    if (m.hasScale) {
        m.scaleBits = static_cast<int>(reader.GetUnsigned(5));
        m.scaleX = reader.GetSigned(m.scaleBits);
        m.scaleY = reader.GetSigned(m.scaleBits);
    }
    m.hasRotate = reader.GetUnsigned(1) != 0;
    if (m.hasRotate) {
        m.rotateBits = static_cast<int>(reader.GetUnsigned(5));
        m.skew0 = reader.GetSigned(m.rotateBits);
        m.skew1 = reader.GetSigned(m.rotateBits);
    }
    m.translateBits = static_cast<int>(reader.GetUnsigned(5));
    if (m.translateBits > 0) {
        m.translateX = reader.GetSigned(m.translateBits);
        m.translateY = reader.GetSigned(m.translateBits);
    }
    return m;
}

void WriteMatrix(ByteStream* out, const SwfMatrix& m)
{
    BitWriter w(out);
    w.PutBit(m.hasScale ? 1 : 0);
    if (m.hasScale) {
        w.PutBits(m.scaleBits, 5);
        w.PutBits(m.scaleX, m.scaleBits);
        w.PutBits(m.scaleY, m.scaleBits);
    }
    w.PutBit(m.hasRotate ? 1 : 0);
    if (m.hasRotate) {
        w.PutBits(m.rotateBits, 5);
        w.PutBits(m.skew0, m.rotateBits);
        w.PutBits(m.skew1, m.rotateBits);
    }
    w.PutBits(m.translateBits, 5);
    if (m.translateBits > 0) {
        w.PutBits(m.translateX, m.translateBits);
        w.PutBits(m.translateY, m.translateBits);
    }
    w.Flush();
}

// ---- CXFORMWITHALPHA ----

SwfColorTransform ReadColorTransform(BitReader& reader)
{
    SwfColorTransform c;
    c.hasAdd = reader.GetUnsigned(1) != 0;
    c.hasMultiply = reader.GetUnsigned(1) != 0;
    c.bits = static_cast<int>(reader.GetUnsigned(4));
    // The multiplication terms come first.
    if (c.hasMultiply) {
        for (int32_t& term : c.multiply) term = reader.GetSigned(c.bits);
    }
    if (c.hasAdd) {
        for (int32_t& term : c.add) term = reader.GetSigned(c.bits);
    }
    return c;
}

void WriteColorTransform(ByteStream* out, const SwfColorTransform& c)
{
    BitWriter w(out);
    w.PutBit(c.hasAdd ? 1 : 0);
    w.PutBit(c.hasMultiply ? 1 : 0);
    w.PutBits(c.bits, 4);
    if (c.hasMultiply) {
        for (int32_t term : c.multiply) w.PutBits(term, c.bits);
    }
    if (c.hasAdd) {
        for (int32_t term : c.add) w.PutBits(term, c.bits);
    }
    w.Flush();
}

// ---- DefineEditText ----

EditTextLayout ReadEditText(const uint8_t* body, uint32_t length)
{
    EditTextLayout layout;
    BodyReader reader(body, length);
    layout.id = reader.U16();
    if (reader.Overrun()) return layout;
    layout.read = EditTextRead::Id;

    layout.bounds = reader.Rect();
    if (reader.Overrun()) return layout;
    layout.read = EditTextRead::Bounds;

    layout.flags1 = reader.U8();
    layout.flags2 = reader.U8();
    layout.fieldsAt = reader.Position();
    const bool hasFont = (layout.flags1 & EditHasFont) != 0;
    // A font named by its class (later movies) comes as a string after the font id, or in
    // its place; the font height follows either.
    const bool hasFontClass = (layout.flags2 & EditHasFontClass) != 0;
    if (hasFont) reader.Skip(2);
    if (hasFontClass) reader.String();
    const uint16_t fontHeight = hasFont || hasFontClass ? reader.U16() : 0;
    if (reader.Overrun()) return layout;
    layout.fontHeight = fontHeight;
    layout.read = EditTextRead::Fields;

    if (layout.flags1 & EditHasTextColor) reader.Skip(4);  // RGBA
    if (layout.flags1 & EditHasMaxLength) reader.Skip(2);
    if (layout.flags2 & EditHasLayout) reader.Skip(9);  // align, left and right margins, indent, leading
    if (reader.Overrun() || reader.Remaining() == 0) return layout;
    layout.fieldsEnd = reader.Position();
    // The variable name, then the initial text.
    const uint32_t nameEnd = reader.StringEnd();
    if (nameEnd == length) return layout;
    layout.nameEnd = nameEnd;
    layout.read = EditTextRead::Name;
    return layout;
}

void WriteEditText(ByteStream* out, const uint8_t* body, const EditTextLayout& layout, int32_t xmax,
                   const std::string& text)
{
    WriteEditText(out, body, layout, layout.bounds.xmin, xmax, text);
}

void WriteEditText(ByteStream* out, const uint8_t* body, const EditTextLayout& layout, int32_t xmin, int32_t xmax,
                   const std::string& text)
{
    PutU16LE(out, layout.id);
    WriteRectTo(out, xmin, xmax, layout.bounds.ymin, layout.bounds.ymax);
    // A field without an initial text of its own gets one.
    PutU8(out, layout.flags1 | EditHasText);
    PutU8(out, layout.flags2);
    WriteBytes(out, body + layout.fieldsAt, static_cast<int32_t>(layout.fieldsEnd - layout.fieldsAt));
    // The variable name, then the new initial text.
    WriteBytes(out, body + layout.fieldsEnd, static_cast<int32_t>(layout.nameEnd + 1 - layout.fieldsEnd));
    PutString(out, text);
}

// ---- DefineButton2 condition actions ----

bool WalkButtonActions(const uint8_t* body, uint32_t length, ButtonActionVisitor& visitor)
{
    BodyReader reader(body, length);
    // The offset of the first condition action, counted from the offset field itself.
    reader.Seek(kButtonActionOffsetAt);
    uint32_t pos = reader.U16();
    if (reader.Overrun() || pos == 0) return false;

    bool whole = true;
    for (;;) {
        const uint32_t record = kButtonActionOffsetAt + pos;
        reader.Seek(record);
        // CondActionSize (the offset to the next record, 0 for the last) and the conditions.
        const uint16_t size = reader.U16();
        reader.Skip(2);
        if (reader.Overrun()) return false;
        if (!visitor.Condition(record, pos, size)) return false;
        uint64_t end = size != 0 ? uint64_t{record} + size : length;
        if (end > length) {
            whole = false;
            end = length;
        }

        // The actions of the condition and its end flag lie inside it.
        BodyReader actions(body, static_cast<uint32_t>(end));
        actions.Seek(uint64_t{record} + kCondActionHeader);
        bool ended = false;
        while (!actions.Overrun() && actions.Remaining() > 0) {
            const uint8_t code = actions.U8();
            if (code == 0) {
                ended = true;
                break;
            }
            if (code < kActionWithData) {
                visitor.Action(code, BodyReader(actions.Here(), 0));
                continue;
            }
            const uint16_t dataLength = actions.U16();
            if (actions.Overrun() || !actions.Holds(dataLength)) break;
            visitor.Action(code, actions.Slice(dataLength));
        }
        if (ended) {
            visitor.ConditionEnd();
        } else {
            whole = false;
        }

        if (size == 0) return whole;
        pos += size;
    }
}
