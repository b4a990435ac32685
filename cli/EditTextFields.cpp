#include "cli/EditTextFields.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "swf/format/BodyReader.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

std::optional<EditTextFieldInfo> ReadField(const uint8_t* body, uint32_t length)
{
    BodyReader reader(body, length);
    reader.U16();
    reader.Rect();
    const uint8_t flags1 = reader.U8();
    const uint8_t flags2 = reader.U8();
    EditTextFieldInfo field;
    field.html = (flags2 & EditHtml) != 0;
    if (flags1 & EditHasFont) field.fontId = reader.U16();
    if (flags2 & EditHasFontClass) field.fontClass = reader.String();
    if ((flags1 & EditHasFont) || (flags2 & EditHasFontClass)) field.fontHeight = reader.U16();
    if (flags1 & EditHasTextColor) reader.Skip(4);
    if (flags1 & EditHasMaxLength) field.maxLength = reader.U16();
    if (reader.Overrun()) return {};
    return field;
}

}  // namespace

std::map<uint16_t, EditTextFieldInfo> EditTextFields(const uint8_t* movie, size_t size)
{
    std::map<uint16_t, EditTextFieldInfo> fields;
    std::map<uint16_t, std::string> fontNames;
    SwfHeader header;
    if (!ReadSwfHeader(movie, size, header)) return fields;
    TagWalk walk(movie, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)), header.firstTag);
    while (walk.Next()) {
        const uint16_t code = walk.Code();
        const uint8_t* data = walk.Body();
        const uint32_t length = walk.Length();
        if (code == TagDefineEditText && length >= 2) {
            if (std::optional<EditTextFieldInfo> field = ReadField(data, length)) {
                fields.emplace(walk.Reader().U16(), std::move(*field));
            }
        } else if ((code == TagDefineFont2 || code == TagDefineFont3) && length >= 5) {
            // Font id, flags, language code, then the name with its length in front.
            const size_t nameLength = data[4];
            if (5 + nameLength <= length) {
                std::string name(reinterpret_cast<const char*>(data + 5), nameLength);
                while (!name.empty() && name.back() == '\0') name.pop_back();
                fontNames.emplace(walk.Reader().U16(), std::move(name));
            }
        }
        if (code == TagEnd) break;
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
