// New URLs for the get-URL actions of buttons and new initial texts of edit-text fields:
// registration, and the DefineButton2 and DefineEditText records written again with every
// length and offset that depends on the string brought up to date.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TextCodec.h"
#include "swf/BodyReader.h"
#include "swf/DisplayCells.h"
#include "swf/RecordLayout.h"
#include "swf/SwfDocument.h"
#include "swf/TagBuffer.h"
#include "swf/TagCode.h"

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

// A record string ends at its first 0 byte and holds at most `limit` bytes.
std::string Bounded(const std::string& text, size_t limit)
{
    const size_t end = std::min(text.find('\0'), limit);
    return text.substr(0, end);
}

// Patches a 16-bit count at `at` and comes back to where the stream was.
void PatchU16(ByteStream* b, int32_t at, uint32_t value)
{
    const int32_t end = b->Tell();
    b->Seek(at);
    PutU16LE(b, value);
    b->Seek(end);
}

// Writes the condition actions again as the walk shows them, every get-URL action with the
// new URL and its own target, and every length and size that depends on it brought up to date.
class UrlRewriter final : public ButtonActionVisitor {
public:
    UrlRewriter(ByteStream* out, const uint8_t* body, const std::string& url) : out_(out), body_(body), url_(url) {}

    bool Condition(uint32_t at, uint32_t, uint16_t size) override
    {
        size_ = size;
        start_ = out_->Tell();
        PutU16LE(out_, size);
        PutU8(out_, body_[at + 2]);
        PutU8(out_, body_[at + 3]);
        return true;
    }
    void Action(uint8_t code, BodyReader data) override
    {
        PutU8(out_, code);
        if (code < kActionWithData) return;
        const int32_t lengthAt = out_->Tell();
        PutU16LE(out_, data.Length());
        if (code != kActionGetUrl) {
            WriteBytes(out_, data.Bytes(), static_cast<int32_t>(data.Length()));
            return;
        }
        // The URL is exchanged; the action keeps its own target. Both strings must be ended.
        data.String();
        const std::string target = data.String();
        const size_t newLength = url_.size() + target.size() + 2;
        if (data.Overrun() || newLength > 0xFFFF) {
            failed_ = true;
            return;
        }
        PutString(out_, url_);
        PutString(out_, target);
        PatchU16(out_, lengthAt, static_cast<uint32_t>(newLength));
    }
    void ConditionEnd() override
    {
        PutU8(out_, 0);  // ActionEndFlag
        if (size_ == 0) return;
        // The distance to the next condition action, as it is now.
        const int32_t newSize = out_->Tell() - start_;
        if (newSize > 0xFFFF) {
            failed_ = true;
            return;
        }
        PatchU16(out_, start_, static_cast<uint32_t>(newSize));
    }

    bool Failed() const { return failed_; }

private:
    ByteStream* out_;
    const uint8_t* body_;
    const std::string& url_;
    uint16_t size_ = 0;
    int32_t start_ = 0;
    bool failed_ = false;
};

}  // namespace

void SwfDocument::RegisterUrl(uint16_t buttonId, const std::string& url)
{
    const int32_t old = FindUrlReplacement(buttonId);
    if (old >= 0) RemoveUrlReplacement(old);
    auto replacement = std::make_unique<UrlReplacement>();
    replacement->buttonId = buttonId;
    replacement->url = Bounded(url, kMaxUrlBytes);
    urlReplacements.Add(std::move(replacement));
}

void SwfDocument::RegisterText(uint16_t id, const std::string& text)
{
    const int32_t old = FindTextReplacement(id);
    if (old >= 0) RemoveTextReplacement(old);
    auto replacement = std::make_unique<TextReplacement>();
    replacement->id = id;
    replacement->text = Bounded(text, kMaxTextBytes);
    textReplacements.Add(std::move(replacement));
}

int32_t SwfDocument::EmitButton(ByteStream* out, const uint8_t* body, uint32_t length)
{
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    const uint8_t flags = reader.U8();
    const uint32_t actionOffset = reader.U16();
    if (reader.Overrun()) return 0;
    const int32_t i = FindUrlReplacement(id);
    if (i < 0) return 0;
    // A button without actions has no URL to change.
    if (actionOffset == 0) return 0;

    TagBuffer tag(TagDefineButton2);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    PutU8(b, flags);
    // The action offset and the button records: nothing before the actions changes.
    if (kButtonActionOffsetAt + actionOffset > length) return 0;
    WriteBytes(b, body + kButtonActionOffsetAt, static_cast<int32_t>(actionOffset));

    UrlRewriter rewriter(b, body, urlReplacements.At(i)->url);
    if (!WalkButtonActions(body, length, rewriter) || rewriter.Failed()) return 0;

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
    int32_t xmax = layout.bounds.xmax;
    // A field that names no font keeps its own width.
    if (fontHeight != 0) {
        const int64_t wanted = int64_t{layout.bounds.xmin} + static_cast<int64_t>(cells) * fontHeight;
        if (wanted <= kMaxCoordinate) xmax = static_cast<int32_t>(wanted);
    }

    TagBuffer tag(TagDefineEditText);
    WriteEditText(tag.Body(), body, layout, xmax, text);
    tag.WriteTo(out);
    return tag.EncodedSize();
}
