// The font records of fonts that gained glyphs, the static texts whose glyph indices that
// renumbered, and the width of a field for its new text.
#include <algorithm>

#include "swf/format/BodyReader.h"
#include "swf/text/DisplayCells.h"
#include "swf/text/FontGlyphs.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace {

// The player keeps 2 pixels between a field's edge and its text on either side.
constexpr int32_t kGutterTwips = 2 * 20;

int32_t WriteRecord(ByteStream* out, uint16_t code, const std::vector<uint8_t>& body)
{
    if (body.empty()) return 0;
    TagBuffer tag(code);
    WriteBytes(tag.Body(), body.data(), static_cast<int32_t>(body.size()));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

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
