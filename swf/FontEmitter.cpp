// The font records of fonts that gained glyphs, the static texts whose glyph indices that
// renumbered, and the width of a field for its new text.
#include <algorithm>

#include "swf/BodyReader.h"
#include "swf/DisplayCells.h"
#include "swf/FontGlyphs.h"
#include "swf/RecordLayout.h"
#include "swf/SwfContainer.h"
#include "swf/SwfDocument.h"
#include "swf/TagBuffer.h"
#include "swf/TagCode.h"

namespace {

// The player keeps 2 pixels between a field's edge and its text on either side.
constexpr int32_t kGutterTwips = 2 * 20;
// A RECT field is at most 31 bits wide, signed.
constexpr int64_t kMaxCoordinate = (int64_t{1} << 30) - 1;

// Text record style flags.
constexpr uint8_t kTextHasFont = 0x08;
constexpr uint8_t kTextHasColor = 0x04;
constexpr uint8_t kTextHasYOffset = 0x02;
constexpr uint8_t kTextHasXOffset = 0x01;

int32_t WriteRecord(ByteStream* out, uint16_t code, const std::vector<uint8_t>& body)
{
    if (body.empty()) return 0;
    TagBuffer tag(code);
    WriteBytes(tag.Body(), body.data(), static_cast<int32_t>(body.size()));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

int UnsignedBits(uint32_t v)
{
    int n = 0;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

class Bits {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used_ == 0) bytes.push_back(0);
            if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    std::vector<uint8_t> bytes;

private:
    int used_ = 0;
};

}  // namespace

std::shared_ptr<GlyphPlan> MakeGlyphPlan(const SwfDocument& document)
{
    if (document.textReplacements.Count() == 0) return nullptr;
    const FontTable fonts = ReadMovieFonts(document.Data(), document.Size());
    if (fonts.fonts.empty()) return nullptr;
    const std::vector<MissingGlyphs> missing = FindMissingGlyphs(document, fonts);
    auto plan = std::make_shared<GlyphPlan>(PlanGlyphs(fonts, missing, {document.fontSource}));
    return plan;
}

int32_t EmitFontRecord(const GlyphPlan& plan, ByteStream* out, uint16_t code, const uint8_t* body, uint32_t length)
{
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    if (reader.Overrun() || !plan.changed.count(id)) return 0;
    const SwfFont* font = plan.fonts.Find(id);
    if (!font) return 0;
    const FontRecords records = WriteFontRecords(*font);
    switch (code) {
    case TagDefineFont:
    case TagDefineFont2:
    case TagDefineFont3: return code == font->tagCode ? WriteRecord(out, code, records.font) : 0;
    case TagDefineFontInfo:
    case TagDefineFontInfo2: return code == font->infoCode ? WriteRecord(out, code, records.info) : 0;
    case TagDefineFontAlignZones: return WriteRecord(out, code, records.alignZones);
    default: return 0;
    }
}

int32_t EmitRenumberedText(const GlyphPlan& plan, ByteStream* out, uint16_t code, const uint8_t* body,
                           uint32_t length)
{
    if (plan.changed.empty()) return 0;
    // Id, bounds and matrix, then the widths of the glyph entries' fields.
    SwfRect bounds;
    const int32_t rectSize = ReadRect(body + std::min<uint32_t>(length, 2), length < 2 ? 0 : length - 2, bounds);
    if (length < 2 || rectSize < 0) return 0;
    BitReader matrixBits(body, length, (2 + rectSize) * 8);
    ReadMatrix(matrixBits);
    matrixBits.AlignToByte();
    if (matrixBits.Overrun()) return 0;
    const uint32_t headerEnd = static_cast<uint32_t>(matrixBits.BytePosition());
    BodyReader reader(body, length);
    reader.Seek(headerEnd);
    const int glyphBits = reader.U8();
    const int advanceBits = reader.U8();
    if (reader.Overrun() || glyphBits > 32 || advanceBits > 32) return 0;

    struct Entry {
        uint32_t glyph;
        uint32_t advance;  // the field's bits as stored
    };
    struct Record {
        uint32_t styleAt;
        uint32_t styleEnd;
        std::vector<Entry> entries;
    };
    std::vector<Record> records;
    const std::vector<uint16_t>* remap = nullptr;
    bool changes = false;
    uint32_t widest = 0;
    for (;;) {
        Record record;
        record.styleAt = reader.Position();
        const uint8_t flags = reader.U8();
        if (reader.Overrun()) return 0;
        if (flags == 0) break;
        if (flags & kTextHasFont) {
            const uint16_t fontId = reader.U16();
            const auto it = plan.changed.find(fontId);
            remap = it == plan.changed.end() ? nullptr : &it->second;
        }
        if (flags & kTextHasColor) reader.Skip(code == TagDefineText2 ? 4 : 3);
        if (flags & kTextHasXOffset) reader.Skip(2);
        if (flags & kTextHasYOffset) reader.Skip(2);
        if (flags & kTextHasFont) reader.Skip(2);
        const uint32_t count = reader.U8();
        record.styleEnd = reader.Position();
        if (reader.Overrun()) return 0;
        BitReader entries(body, length, static_cast<int32_t>(reader.Position() * 8));
        for (uint32_t i = 0; i < count; ++i) {
            Entry e{entries.GetUnsigned(glyphBits), entries.GetUnsigned(advanceBits)};
            if (remap) {
                if (e.glyph >= remap->size()) return 0;  // a glyph the font never had
                if ((*remap)[e.glyph] != e.glyph) changes = true;
                e.glyph = (*remap)[e.glyph];
            }
            widest = std::max(widest, e.glyph);
            record.entries.push_back(e);
        }
        entries.AlignToByte();
        if (entries.Overrun()) return 0;
        reader.Seek(static_cast<uint32_t>(entries.BytePosition()));
        records.push_back(std::move(record));
    }
    if (!changes) return 0;
    const int newGlyphBits = std::max(glyphBits, UnsignedBits(widest));
    TagBuffer tag(code);
    ByteStream* b = tag.Body();
    WriteBytes(b, body, static_cast<int32_t>(headerEnd));
    PutU8(b, static_cast<uint32_t>(newGlyphBits));
    PutU8(b, static_cast<uint32_t>(advanceBits));
    for (const Record& record : records) {
        WriteBytes(b, body + record.styleAt, static_cast<int32_t>(record.styleEnd - record.styleAt));
        Bits packed;
        for (const Entry& e : record.entries) {
            packed.Put(e.glyph, newGlyphBits);
            packed.Put(e.advance, advanceBits);
        }
        WriteBytes(b, packed.bytes.data(), static_cast<int32_t>(packed.bytes.size()));
    }
    PutU8(b, 0);  // EndOfRecordsFlag
    // Anything after the end flag is kept.
    const uint32_t rest = reader.Position();
    if (rest < length) WriteBytes(b, body + rest, static_cast<int32_t>(length - rest));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

SwfRect GrownEditTextBounds(const EditTextFacts& field, const std::string& text, int swfVersion,
                            const FontTable& fonts)
{
    SwfRect bounds = field.bounds;
    // Text that wraps or runs over several lines keeps the field's width.
    if (field.multiline || field.wordWrap || field.fontHeight == 0) return bounds;
    CharacterSet characters = MovieTextCharacters(text, swfVersion);
    if (field.html) characters = HtmlVisibleCharacters(characters);
    // A single line shows up to its first line break.
    const size_t br = characters.find_first_of(U"\r\n");
    if (br != CharacterSet::npos) characters.resize(br);
    const SwfFont* font = field.hasFont ? fonts.Find(field.fontId) : nullptr;
    int64_t width = 0;
    if (field.useOutlines && font && font->Embedded()) {
        width = TextAdvance(*font, characters, field.fontHeight);
    } else {
        int64_t cells = 0;
        for (char32_t c : characters) cells += IsWideCodePoint(c) ? 2 : 1;
        width = cells * field.fontHeight / 2;
    }
    width += int64_t{field.leftMargin} + field.rightMargin + std::max<int16_t>(field.indent, 0) + 2 * kGutterTwips;
    const int64_t have = int64_t{bounds.xmax} - bounds.xmin;
    if (width <= have) return bounds;
    const int64_t grow = width - have;
    int64_t xmin = bounds.xmin;
    int64_t xmax = bounds.xmax;
    switch (field.align) {
    case 1: xmin -= grow; break;  // right: grows to the left
    case 2:                       // centre: both ways
        xmin -= grow / 2;
        xmax += grow - grow / 2;
        break;
    default: xmax += grow; break;  // left and justified grow to the right
    }
    if (xmin < -kMaxCoordinate || xmax > kMaxCoordinate) return bounds;
    bounds.xmin = static_cast<int32_t>(xmin);
    bounds.xmax = static_cast<int32_t>(xmax);
    return bounds;
}

std::map<uint16_t, std::vector<uint16_t>> ReadStaticTextFonts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, std::vector<uint16_t>> texts;
    const int32_t first = FindFirstTag(data, size);
    if (first < 0) return texts;
    TagWalk walk(data, size, static_cast<uint32_t>(first));
    while (walk.Next()) {
        if (walk.Code() != TagDefineText && walk.Code() != TagDefineText2) continue;
        const uint8_t* body = walk.Body();
        const uint32_t length = walk.Length();
        SwfRect bounds;
        if (length < 2) continue;
        const int32_t rectSize = ReadRect(body + 2, length - 2, bounds);
        if (rectSize < 0) continue;
        BitReader matrixBits(body, length, (2 + rectSize) * 8);
        ReadMatrix(matrixBits);
        matrixBits.AlignToByte();
        BodyReader reader(body, length);
        const uint16_t id = reader.U16();
        reader.Seek(static_cast<uint32_t>(matrixBits.BytePosition()));
        const int glyphBits = reader.U8();
        const int advanceBits = reader.U8();
        std::vector<uint16_t>& fonts = texts[id];
        while (!reader.Overrun() && !matrixBits.Overrun()) {
            const uint8_t flags = reader.U8();
            if (flags == 0 || reader.Overrun()) break;
            if (flags & kTextHasFont) {
                const uint16_t fontId = reader.U16();
                if (std::find(fonts.begin(), fonts.end(), fontId) == fonts.end()) fonts.push_back(fontId);
            }
            if (flags & kTextHasColor) reader.Skip(walk.Code() == TagDefineText2 ? 4 : 3);
            if (flags & kTextHasXOffset) reader.Skip(2);
            if (flags & kTextHasYOffset) reader.Skip(2);
            if (flags & kTextHasFont) reader.Skip(2);
            const uint32_t count = reader.U8();
            reader.Skip((uint64_t{count} * static_cast<uint32_t>(glyphBits + advanceBits) + 7) / 8);
        }
    }
    return texts;
}
