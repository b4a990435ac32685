// New URLs for the get-URL actions of buttons and new initial texts of edit-text fields:
// registration, and the DefineButton2 and DefineEditText records written again with every
// length and offset that depends on the string brought up to date.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TextCodec.h"
#include "swf/format/BodyReader.h"
#include "swf/text/DisplayCells.h"
#include "swf/text/FontGlyphs.h"
#include "swf/format/RecordLayout.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"
#include "swf/actions/UrlRewrite.h"

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

// A record string ends at its first 0 byte and holds at most `limit` bytes.
std::string Bounded(const std::string& text, size_t limit)
{
    const size_t end = std::min(text.find('\0'), limit);
    return text.substr(0, end);
}

}  // namespace

void SwfDocument::RegisterUrl(uint16_t buttonId, const std::string& url)
{
    auto replacement = std::make_unique<UrlReplacement>();
    replacement->buttonId = buttonId;
    replacement->url = Bounded(url, kMaxUrlBytes);
    PutReplacement(urlReplacements_, FindUrlReplacement(buttonId), std::move(replacement));
}

void SwfDocument::RegisterText(uint16_t id, const std::string& text)
{
    auto replacement = std::make_unique<TextReplacement>();
    replacement->id = id;
    replacement->text = Bounded(text, kMaxTextBytes);
    PutReplacement(textReplacements_, FindTextReplacement(id), std::move(replacement));
}

int32_t SwfDocument::EmitButton(ByteStream* out, const uint8_t* body, uint32_t length)
{
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    reader.U8();  // flags
    const uint32_t actionOffset = reader.U16();
    if (reader.Overrun()) return 0;
    const int32_t i = FindUrlReplacement(id);
    if (i < 0) return 0;
    // A button without actions has no URL to change.
    if (actionOffset == 0) return 0;
    // Nothing before the actions changes.
    if (kButtonActionOffsetAt + actionOffset > length) return 0;

    // Every get-URL action gets the new URL and keeps its target; the action lengths, the
    // condition sizes and the branches and code sizes that span a URL follow it. A button
    // whose actions cannot be written so is copied as it is.
    const UrlRewrite rewrite = RewriteButtonUrls(body, length, urlReplacements.At(i)->url);
    if (rewrite.movie.empty()) return 0;

    TagBuffer tag(TagDefineButton2);
    WriteBytes(tag.Body(), rewrite.movie.data(), static_cast<int32_t>(rewrite.movie.size()));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

int32_t SwfDocument::EmitEditText(ByteStream* out, const uint8_t* body, uint32_t length)
{
    if (length < 3) return 0;
    const EditTextLayout layout = ReadEditText(body, length);
    const int32_t i = FindTextReplacement(layout.id);
    if (i < 0) return 0;
    const std::string& text = textReplacements.At(i)->text;
    if (layout.read != EditTextRead::Name) return 0;

    // n square cells of the font's height; a trailing carriage return takes no cell. A byte
    // of the Japanese code page is one cell (a full-width character has two); in UTF-8 a
    // wide or full-width character takes two cells and any other one.
    std::string shown = text;
    if (!shown.empty() && static_cast<uint8_t>(shown.back()) == kCarriageReturn) shown.pop_back();
    const size_t cells = CodePageForVersion(Version()) == CodePage::Utf8 ? Utf8DisplayCells(shown) : shown.size();
    const int32_t e = FindEditTextById(layout.id);
    const uint16_t fontHeight = e >= 0 ? editTexts.At(e)->fontHeight : 0;
    int32_t xmin = layout.bounds.xmin;
    int32_t xmax = layout.bounds.xmax;
    if (textWidth == TextWidth::Grow) {
        const FontTable fonts = glyphPlan ? FontTable{} : ReadMovieFonts(data, size);
        const SwfRect grown = GrownEditTextBounds(ReadEditTextFacts(body, length), text, Version(),
                                                  glyphPlan ? glyphPlan->fonts : fonts);
        xmin = grown.xmin;
        xmax = grown.xmax;
    } else if (textWidth == TextWidth::Cells && fontHeight != 0) {
        // A field that names no font keeps its own width.
        const int64_t wanted = int64_t{layout.bounds.xmin} + static_cast<int64_t>(cells) * fontHeight;
        if (wanted <= kMaxCoordinate) xmax = static_cast<int32_t>(wanted);
    }

    TagBuffer tag(TagDefineEditText);
    WriteEditText(tag.Body(), body, layout, xmin, xmax, text);
    tag.WriteTo(out);
    return tag.EncodedSize();
}
