// Texts written into fields that draw with embedded fonts: which characters their fonts
// lack, glyphs for them from font files, and the fonts written again with those glyphs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontOutlines.h"
#include "swf/text/Font.h"

class SwfDocument;

// What a DefineEditText says about how it draws its text.
struct EditTextFacts {
    uint16_t id = 0;
    bool hasFont = false;
    uint16_t fontId = 0;
    uint16_t fontHeight = 0;
    bool useOutlines = false;  // draws with the embedded font's glyphs
    bool html = false;
    bool multiline = false;
    bool wordWrap = false;
    bool hasLayout = false;
    uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    SwfRect bounds;
    std::string initialText;  // movie bytes
    bool whole = false;       // read up to its variable name
};

EditTextFacts ReadEditTextFacts(const uint8_t* body, uint32_t length);
// The DefineEditText records of the movie's top level by id.
std::map<uint16_t, EditTextFacts> ReadMovieEditTexts(const uint8_t* data, uint32_t size);

// The characters of a text that a font must draw: a plain text's characters, or an HTML
// text's visible characters (markup left out, entities resolved) for each font its markup
// names by face, the rest for the field's own font.
struct FontText {
    uint16_t fontId = 0;
    CharacterSet characters;
};
std::vector<FontText> CharactersByFont(const EditTextFacts& field, const std::string& text, int swfVersion,
                                       const FontTable& fonts);
// The visible characters of an HTML text as the player shows them, in order (line breaks of
// <br> and <p> as "\n").
CharacterSet HtmlVisibleCharacters(const CharacterSet& html);

// Characters a field's new text draws with an embedded font that has no glyph for them.
struct MissingGlyphs {
    uint16_t fieldId = 0;
    uint16_t fontId = 0;
    std::string fontName;
    CharacterSet characters;
};
// For the field with the text (movie bytes); nothing for a field that draws with device fonts.
std::vector<MissingGlyphs> FindMissingGlyphs(const EditTextFacts& field, const std::string& text, int swfVersion,
                                             const FontTable& fonts);
// For every text replacement the document holds.
std::vector<MissingGlyphs> FindMissingGlyphs(const SwfDocument& document, const FontTable& fonts);

// Which font file gave which characters to which font.
struct GlyphSource {
    std::string file;
    uint16_t fontId = 0;
    std::string fontName;
    CharacterSet characters;
};

// The fonts of a movie once the missing glyphs are added, for the rebuild pass.
struct GlyphPlan {
    // Every font of the movie, with the glyphs added where some were missing.
    FontTable fonts;
    // The ids of the fonts that changed, and for each the new index of every old glyph.
    std::map<uint16_t, std::vector<uint16_t>> changed;
    std::vector<GlyphSource> sources;
    // Characters for which no font file had a glyph, one line each ("font 3 (Arial): ...").
    std::vector<std::string> problems;
    // Static texts laid out again with new texts: their new bodies by id.
    std::map<uint16_t, std::vector<uint8_t>> staticTexts;
    // What those of them with shaped lines read back as (UTF-8, lines joined by "\n"): a
    // shaped line gives the characters of its glyphs in the order drawn, not the text given.
    std::map<uint16_t, std::string> staticReadings;
};

// Where the glyphs come from: a font file the user named, or the system's fonts.
struct GlyphSourceOptions {
    std::string fontFile;  // empty: fontconfig chooses
};

// Glyphs for the characters of `missing`, added to the fonts. A character no font file has
// is a problem; with a named font file, so is every character the file lacks. The glyphs
// that could be had are added all the same (the command line refuses a plan with problems;
// the editor writes what it has).
GlyphPlan PlanGlyphs(const FontTable& fonts, const std::vector<MissingGlyphs>& missing,
                     const GlyphSourceOptions& options);

// The SHAPE of a glyph outline: one fill style, no line style, the points rounded to whole
// units of the EM square and every contour closed.
std::vector<uint8_t> GlyphShape(const std::vector<OutlineStep>& outline);
// A glyph of a font file as a glyph of an SWF font: shape, advance and bounds rounded.
NewGlyph GlyphFromSource(char32_t character, const SourceGlyph& source);

// The width of the text in twips drawn with the font at `fontHeight` twips: the advances of
// its glyphs scaled by height / EM, with kerning; characters without a glyph add nothing.
int64_t TextAdvance(const SwfFont& font, const CharacterSet& text, uint16_t fontHeight);

// ---- the rebuild pass ----

// The plan for the document's text replacements from the system's fonts (or the document's
// fontSource): what the editor's apply uses. Null when no replaced text lacks a glyph.
std::shared_ptr<GlyphPlan> MakeGlyphPlan(const SwfDocument& document);
// A font record (DefineFont, DefineFontInfo(2), DefineFont2, DefineFont3 or
// DefineFontAlignZones) of a font the plan changed, written again; 0 (nothing written) for
// every other record.
int32_t EmitFontRecord(const GlyphPlan& plan, ByteStream* out, uint16_t code, const uint8_t* body, uint32_t length);
// A DefineText or DefineText2 the plan laid out with a new text, or one whose glyphs come
// from a font whose glyphs the plan reordered, with its glyph indices renumbered; 0 when
// nothing in it changes.
int32_t EmitRenumberedText(const GlyphPlan& plan, ByteStream* out, uint16_t code, const uint8_t* body,
                           uint32_t length);
// The bounds of a single-line field without word wrap grown to hold its new text (the font's advances, or
// half the font height a display cell for a device font, with the margins and the player's
// 2-pixel gutters), as its alignment says; the old bounds when the text fits or the field
// has several lines.
SwfRect GrownEditTextBounds(const EditTextFacts& field, const std::string& text, int swfVersion,
                            const FontTable& fonts);

// The static texts (DefineText, DefineText2) of the movie's top level by id, each with the
// ids of the fonts its records name.
std::map<uint16_t, std::vector<uint16_t>> ReadStaticTextFonts(const uint8_t* data, uint32_t size);
