// What a DefineEditText record says about its field beyond the initial text the analysis
// keeps: whether it shows HTML, its font, and the most characters it holds. The PO files of
// a movie tell translators about these, and a translation is checked against MaxLength.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct EditTextFieldInfo {
    bool html = false;
    std::optional<uint16_t> fontId;  // the DefineFont id, when the field names one
    std::string fontClass;           // the font's class name, when the field names one
    std::string fontName;            // the name of DefineFont2/3 `fontId`, as its bytes; empty when unknown
    uint16_t fontHeight = 0;         // twips; 0 when the field names no font
    std::optional<uint16_t> maxLength;
};

// The fields of every whole DefineEditText record of the uncompressed movie, by id (the first
// record of an id); records cut short are left out.
std::map<uint16_t, EditTextFieldInfo> EditTextFields(const uint8_t* movie, size_t size);

// The number of characters in UTF-8 text (bytes that do not begin a character count as one).
size_t Utf8Characters(const std::string& text);

// "HTML text" or "plain text", the font and its size for a translator, e.g.
// "plain text, font 3 (Arial), 12 px, at most 20 characters".
std::string DescribeEditTextField(const EditTextFieldInfo& field);
