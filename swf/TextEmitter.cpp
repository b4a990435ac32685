// New URLs for the get-URL actions of buttons and new initial texts of edit-text fields:
// registration, and the DefineButton2 and DefineEditText records written again with every
// length and offset that depends on the string brought up to date.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "swf/BitCodec.h"
#include "swf/DisplayCells.h"
#include "swf/SwfDocument.h"
#include "swf/TagBuffer.h"

namespace {

constexpr uint16_t kTagDefineButton2 = 34;
constexpr uint16_t kTagDefineEditText = 37;
constexpr uint8_t kActionGetUrl = 0x83;
// Actions from this code on carry a 16-bit length and that many data bytes.
constexpr uint8_t kActionWithData = 0x80;
// A condition action begins with its size and its condition flags.
constexpr uint32_t kCondActionHeader = 4;
// The action offset follows the button id and the flags byte.
constexpr uint32_t kActionOffsetAt = 3;

enum EditTextFlag : uint8_t {
    // first flags byte
    EditHasText = 0x80,
    EditHasTextColor = 0x04,
    EditHasMaxLength = 0x02,
    EditHasFont = 0x01,
    // second flags byte
    EditHasFontClass = 0x80,
    EditHasLayout = 0x20,
};

constexpr uint8_t kCarriageReturn = 0x0D;
// Texts of movies from this version on are UTF-8; earlier ones are in the Japanese code page.
constexpr int kFirstUtf8Version = 6;
// A RECT field is at most 31 bits wide, signed.
constexpr int64_t kMaxCoordinate = (int64_t{1} << 30) - 1;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A record string ends at its first 0 byte and holds at most `limit` bytes.
std::string Bounded(const std::string& text, size_t limit)
{
    const size_t end = std::min(text.find('\0'), limit);
    return text.substr(0, end);
}

// Offset of the 0 byte that ends the string at `from`, searching below `limit`; 0 when the
// string is not ended there (an offset of 0 never ends a string that starts after it).
uint32_t StringEnd(const uint8_t* body, uint32_t from, uint32_t limit)
{
    if (from >= limit) return 0;
    const void* nul = std::memchr(body + from, 0, limit - from);
    return nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - body) : 0;
}

// Patches a 16-bit count at `at` and comes back to where the stream was.
void PatchU16(ByteStream* b, int32_t at, uint32_t value)
{
    const int32_t end = b->Tell();
    b->Seek(at);
    PutU16LE(b, value);
    b->Seek(end);
}

}  // namespace

void PutString(ByteStream* stream, const std::string& text)
{
    WriteBytes(stream, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    PutU8(stream, 0);
}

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
    if (length < kActionOffsetAt + 2) return 0;
    const uint16_t id = Le16(body);
    const int32_t i = FindUrlReplacement(id);
    if (i < 0) return 0;
    const std::string& newUrl = urlReplacements.At(i)->url;
    const uint32_t actionOffset = Le16(body + kActionOffsetAt);
    // A button without actions has no URL to change.
    if (actionOffset == 0) return 0;

    TagBuffer tag(kTagDefineButton2);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    PutU8(b, body[2]);
    // The action offset and the button records: nothing before the actions changes.
    if (kActionOffsetAt + actionOffset > length) return 0;
    WriteBytes(b, body + kActionOffsetAt, static_cast<int32_t>(actionOffset));

    uint32_t n = actionOffset;
    for (;;) {
        const uint32_t recordAt = kActionOffsetAt + n;
        if (recordAt + kCondActionHeader > length) return 0;
        const uint32_t condSize = Le16(body + recordAt);
        // The actions of a condition and their end flag lie inside it.
        const uint32_t limit = condSize == 0 ? length : recordAt + condSize;
        if (limit > length) return 0;
        const int32_t start = b->Tell();
        PutU16LE(b, condSize);
        PutU8(b, body[recordAt + 2]);
        PutU8(b, body[recordAt + 3]);

        uint32_t p = recordAt + kCondActionHeader;
        for (;;) {
            if (p >= limit) return 0;
            const uint8_t code = body[p];
            if (code == 0) break;
            PutU8(b, code);
            if (code < kActionWithData) {
                p += 1;
                continue;
            }
            if (limit - p < 3) return 0;
            const uint32_t actionLength = Le16(body + p + 1);
            const uint32_t dataAt = p + 3;
            const uint32_t dataEnd = dataAt + actionLength;
            if (dataEnd > limit) return 0;
            const int32_t lengthAt = b->Tell();
            PutU16LE(b, actionLength);
            if (code == kActionGetUrl) {
                // The URL is exchanged; the action keeps its own target.
                const uint32_t urlEnd = StringEnd(body, dataAt, dataEnd);
                if (urlEnd == 0) return 0;
                const uint32_t targetEnd = StringEnd(body, urlEnd + 1, dataEnd);
                if (targetEnd == 0) return 0;
                const std::string target(reinterpret_cast<const char*>(body + urlEnd + 1), targetEnd - urlEnd - 1);
                const size_t newLength = newUrl.size() + target.size() + 2;
                if (newLength > 0xFFFF) return 0;
                PutString(b, newUrl);
                PutString(b, target);
                PatchU16(b, lengthAt, static_cast<uint32_t>(newLength));
            } else {
                WriteBytes(b, body + dataAt, static_cast<int32_t>(actionLength));
            }
            p = dataEnd;
        }
        PutU8(b, 0);  // ActionEndFlag
        if (condSize == 0) break;
        // The distance to the next condition action, as it is now.
        const int32_t newSize = b->Tell() - start;
        if (newSize > 0xFFFF) return 0;
        PatchU16(b, start, static_cast<uint32_t>(newSize));
        n += condSize;
    }

    tag.WriteTo(out);
    return tag.EncodedSize();
}

int32_t SwfDocument::EmitEditText(ByteStream* out, const uint8_t* body, uint32_t length)
{
    if (length < 3) return 0;
    const uint16_t id = Le16(body);
    const int32_t i = FindTextReplacement(id);
    if (i < 0) return 0;
    const std::string& text = textReplacements.At(i)->text;

    SwfRect bounds;
    const int32_t rectSize = ReadRect(body + 2, length - 2, bounds);
    if (rectSize < 0) return 0;
    uint32_t pos = 2 + static_cast<uint32_t>(rectSize);
    if (length - pos < 2) return 0;
    const uint8_t f1 = body[pos];
    const uint8_t f2 = body[pos + 1];
    pos += 2;

    // Font, colour, maximum length and layout, in the record's order, are copied as a block.
    const uint32_t fieldsAt = pos;
    uint64_t end = pos;
    if (f1 & EditHasFont) end += 2;
    if (f2 & EditHasFontClass) {
        const uint32_t classEnd = end < length ? StringEnd(body, static_cast<uint32_t>(end), length) : 0;
        if (classEnd == 0) return 0;
        end = classEnd + 1;
    }
    if ((f1 & EditHasFont) || (f2 & EditHasFontClass)) end += 2;
    if (f1 & EditHasTextColor) end += 4;
    if (f1 & EditHasMaxLength) end += 2;
    if (f2 & EditHasLayout) end += 9;
    if (end >= length) return 0;
    const auto fieldsEnd = static_cast<uint32_t>(end);
    const uint32_t nameEnd = StringEnd(body, fieldsEnd, length);
    if (nameEnd == 0) return 0;

    // n square cells of the font's height; a trailing carriage return takes no cell. A byte
    // of the Japanese code page is one cell (a full-width character has two); in UTF-8 a
    // wide or full-width character takes two cells and any other one.
    std::string shown = text;
    if (!shown.empty() && static_cast<uint8_t>(shown.back()) == kCarriageReturn) shown.pop_back();
    const size_t cells = Version() >= kFirstUtf8Version ? Utf8DisplayCells(shown) : shown.size();
    const int32_t e = FindEditTextById(id);
    const uint16_t fontHeight = e >= 0 ? editTexts.At(e)->fontHeight : 0;
    int32_t xmax = bounds.xmax;
    // A field that names no font keeps its own width.
    if (fontHeight != 0) {
        const int64_t wanted = int64_t{bounds.xmin} + static_cast<int64_t>(cells) * fontHeight;
        if (wanted <= kMaxCoordinate) xmax = static_cast<int32_t>(wanted);
    }

    TagBuffer tag(kTagDefineEditText);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    WriteRectTo(b, bounds.xmin, xmax, bounds.ymin, bounds.ymax);
    // A field without an initial text of its own gets one.
    PutU8(b, f1 | EditHasText);
    PutU8(b, f2);
    WriteBytes(b, body + fieldsAt, static_cast<int32_t>(fieldsEnd - fieldsAt));
    // The variable name, then the new initial text.
    WriteBytes(b, body + fieldsEnd, static_cast<int32_t>(nameEnd + 1 - fieldsEnd));
    PutString(b, text);

    tag.WriteTo(out);
    return tag.EncodedSize();
}
