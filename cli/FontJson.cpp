#include "cli/FontJson.h"

DocumentFonts ReadDocumentFonts(const SwfDocument& document)
{
    DocumentFonts out;
    out.fonts = ReadMovieFonts(document.Data(), document.Size(), FontReading::Listing);
    out.fields = ReadMovieEditTexts(document.Data(), document.Size());
    out.version = document.Version();
    return out;
}

Json EditTextFontJson(const DocumentFonts& fonts, uint16_t fieldId)
{
    const auto it = fonts.fields.find(fieldId);
    if (it == fonts.fields.end() || !it->second.hasFont) return nullptr;
    const EditTextFacts& field = it->second;
    const SwfFont* font = fonts.fonts.Find(field.fontId);
    Json out;
    out["id"] = field.fontId;
    out["name"] = font ? Json(font->name) : Json(nullptr);
    out["embedded"] = field.useOutlines && font != nullptr;
    CharacterSet missing;
    for (const MissingGlyphs& m : FindMissingGlyphs(field, field.initialText, fonts.version, fonts.fonts)) {
        missing += m.characters;
    }
    out["missing"] = Utf8OfCharacters(SortedSet(missing));
    return out;
}
