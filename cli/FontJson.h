// The "font" object of an edit text in `list --json`: the font the field names, whether it
// draws with the font's embedded outlines, and the characters of its text the font lacks.
#pragma once

#include <map>

#include "cli/ListJson.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"

// The fonts and fields of a document, read once for all of its edit texts.
struct DocumentFonts {
    FontTable fonts;
    std::map<uint16_t, EditTextFacts> fields;
    int version = 0;
};
DocumentFonts ReadDocumentFonts(const SwfDocument& document);
// {id, name, embedded, missing} of the field's font; null when the field names no font.
Json EditTextFontJson(const DocumentFonts& fonts, uint16_t fieldId);
