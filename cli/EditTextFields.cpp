#include "cli/EditTextFields.h"

#include <cstdio>

#include "swf/BodyReader.h"

namespace {

constexpr uint16_t kDefineFont2 = 48;
constexpr uint16_t kDefineFont3 = 75;
constexpr uint16_t kDefineEditText = 37;

// DefineEditText flags (first byte, then second).
constexpr uint8_t kHasTextColor = 0x04;
constexpr uint8_t kHasMaxLength = 0x02;
constexpr uint8_t kHasFont = 0x01;
constexpr uint8_t kHasFontClass = 0x80;
constexpr uint8_t kHtml = 0x02;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::optional<EditTextFieldInfo> ReadField(const uint8_t* body, uint32_t length)
{
    BodyReader reader(body, length);
    reader.U16();
    reader.Rect();
    const uint8_t flags1 = reader.U8();
    const uint8_t flags2 = reader.U8();
    EditTextFieldInfo field;
    field.html = (flags2 & kHtml) != 0;
    if (flags1 & kHasFont) field.fontId = reader.U16();
    if (flags2 & kHasFontClass) field.fontClass = reader.String();
    if ((flags1 & kHasFont) || (flags2 & kHasFontClass)) field.fontHeight = reader.U16();
    if (flags1 & kHasTextColor) reader.Skip(4);
    if (flags1 & kHasMaxLength) field.maxLength = reader.U16();
    if (reader.Overrun()) return {};
    return field;
}

}  // namespace

std::map<uint16_t, EditTextFieldInfo> EditTextFields(const uint8_t* movie, size_t size)
{
    std::map<uint16_t, EditTextFieldInfo> fields;
    std::map<uint16_t, std::string> fontNames;
    if (size < 9) return fields;
    // The first record follows the frame RECT, the frame rate and the frame count.
    const size_t bits = movie[8] >> 3;
    size_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (at + 2 <= size) {
        const uint16_t head = U16(movie + at);
        const uint16_t code = head >> 6;
        uint64_t length = head & 0x3F;
        size_t body = at + 2;
        if (length == 0x3F) {
            if (body + 4 > size) break;
            length = movie[body] | movie[body + 1] << 8 | movie[body + 2] << 16 | uint64_t{movie[body + 3]} << 24;
            body += 4;
        }
        if (body + length > size) break;
        const uint8_t* data = movie + body;
        if (code == kDefineEditText && length >= 2) {
            if (std::optional<EditTextFieldInfo> field = ReadField(data, static_cast<uint32_t>(length))) {
                fields.emplace(U16(data), std::move(*field));
            }
        } else if ((code == kDefineFont2 || code == kDefineFont3) && length >= 5) {
            // Font id, flags, language code, then the name with its length in front.
            const size_t nameLength = data[4];
            if (5 + nameLength <= length) {
                std::string name(reinterpret_cast<const char*>(data + 5), nameLength);
                while (!name.empty() && name.back() == '\0') name.pop_back();
                fontNames.emplace(U16(data), std::move(name));
            }
        }
        if (code == 0) break;
        at = body + static_cast<size_t>(length);
    }
    for (auto& [id, field] : fields) {
        if (!field.fontId) continue;
        const auto name = fontNames.find(*field.fontId);
        if (name != fontNames.end()) field.fontName = name->second;
    }
    return fields;
}

size_t Utf8Characters(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string DescribeEditTextField(const EditTextFieldInfo& field)
{
    std::string text = field.html ? "HTML text" : "plain text";
    if (field.fontId) {
        text += ", font " + std::to_string(*field.fontId);
        if (!field.fontName.empty()) text += " (" + field.fontName + ")";
    } else if (!field.fontClass.empty()) {
        text += ", font class " + field.fontClass;
    }
    if (field.fontHeight != 0) {
        char size[32];
        std::snprintf(size, sizeof size, "%g", field.fontHeight / 20.0);
        text += std::string(", ") + size + " px";
    }
    if (field.maxLength) text += ", at most " + std::to_string(*field.maxLength) + " characters";
    return text;
}
