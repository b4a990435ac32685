// Static texts (DefineText, DefineText2): their records read into one value per text, the
// characters their glyphs draw, their lines, a new text laid out in their place and the
// record written again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "swf/format/BitCodec.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
#include "swf/format/RecordLayout.h"

struct GlyphPlan;
struct MissingGlyphs;

struct StaticGlyphEntry {
    uint32_t glyph = 0;
    int32_t advance = 0;
};

// One TEXTRECORD: the style it sets (each part only when its flag is set) and its glyphs.
struct StaticTextRecord {
    uint8_t flags = 0x80;  // as stored: record type bit, reserved bits, the four style flags
    uint16_t fontId = 0;
    uint8_t color[4] = {0, 0, 0, 255};  // RGB, alpha for DefineText2
    int16_t x = 0;
    int16_t y = 0;
    uint16_t height = 0;
    std::vector<StaticGlyphEntry> glyphs;

    bool HasFont() const { return flags & 0x08; }
    bool HasColor() const { return flags & 0x04; }
    bool HasY() const { return flags & 0x02; }
    bool HasX() const { return flags & 0x01; }
};

struct StaticText {
    uint16_t id = 0;
    uint16_t tagCode = 0;  // 11 DefineText, 33 DefineText2
    SwfRect bounds;
    SwfMatrix matrix;
    // The bytes of the bounds and the matrix as stored, copied when the bounds stay.
    std::vector<uint8_t> boundsBytes;
    std::vector<uint8_t> matrixBytes;
    int glyphBits = 0;
    int advanceBits = 0;
    std::vector<StaticTextRecord> records;
    // Bytes after the end of the records, kept.
    std::vector<uint8_t> trailing;
    // False when the record ran short of its body: listed, never written again.
    bool whole = true;
};

// Reads a DefineText (11) or DefineText2 (33) body through the bounded reader.
StaticText ReadStaticText(uint16_t code, const uint8_t* body, uint32_t length);
// The body written again: the id, the bounds (as stored while they are unchanged), the
// matrix as stored, the widths given, the records and the bytes after them.
std::vector<uint8_t> WriteStaticText(const StaticText& text);
// The fields' widths the glyph entries need: GlyphBits for the largest index, AdvanceBits
// for the advances, signed.
void FitEntryBits(StaticText& text);

// Where a static text is placed: the frame (from 1) and the sprite (0 at the top level).
struct StaticTextPlacement {
    uint32_t frame = 0;
    uint16_t sprite = 0;
};

// A line of a static text: its records grouped by y offset, in order, with the style in force.
struct StaticTextLine {
    uint16_t fontId = 0;
    bool hasFont = false;
    uint16_t height = 0;
    uint8_t color[4] = {0, 0, 0, 255};
    bool hasColor = false;
    int32_t x = 0;  // the pen's start
    int32_t y = 0;
    int64_t width = 0;  // sum of the advances
    CharacterSet characters;
    // Glyphs that draw no known character: no font, or an index the font does not have.
    std::vector<std::string> problems;
};

// The text's lines, its glyphs turned into characters through the fonts' code tables.
std::vector<StaticTextLine> StaticTextLines(const StaticText& text, const FontTable& fonts);
// The lines joined by "\n", as UTF-8, and whether every glyph mapped.
std::string StaticTextString(const std::vector<StaticTextLine>& lines);
bool StaticTextMaps(const std::vector<StaticTextLine>& lines);

// The static texts of the movie (its bytes, header included) by id, read from the top level
// and from the sprites' timelines, with where they are placed.
struct MovieStaticText {
    StaticText text;
    std::vector<StaticTextPlacement> placements;
};
std::map<uint16_t, MovieStaticText> ReadMovieStaticTexts(const uint8_t* data, uint32_t size);
// Where every character of the movie is placed, by id.
std::map<uint16_t, std::vector<StaticTextPlacement>> ReadCharacterPlacements(const uint8_t* data, uint32_t size);

// An edit text (DefineEditText) as the texts listing shows it: what it says of how it draws,
// its text colour (RGBA) when it has one, the sprite it is defined in (0 at the top level) and
// where it is placed.
struct MovieEditText {
    EditTextFacts facts;
    bool hasColor = false;
    uint8_t color[4] = {0, 0, 0, 255};
    uint16_t sprite = 0;
    std::vector<StaticTextPlacement> placements;
};
// The edit texts read whole (up to their variable name) from the top level and the sprites'
// timelines, by id.
std::map<uint16_t, MovieEditText> ReadListedEditTexts(const uint8_t* data, uint32_t size);

// Lays a new text (lines separated by "\n") out in place of the old one's lines, with the
// fonts given (which must hold every glyph the new text needs). Each line keeps the font,
// height, colour and y of the line it replaces; its start follows the old line's alignment
// within the bounds; advances are the font's scaled by height / EM with its kerning; lines
// beyond the old ones take the last line's style and spacing. The bounds become the new
// glyphs' extents. `remap`, when given per font, renumbers the old glyph indices (the fonts
// gained glyphs). False with `problem` set when the text cannot be laid out.
// A font without layout (no advance table) lays out with `learned`: per font and glyph index
// (as the fonts given number them), the advance in EM units the movie's texts draw the glyph
// with; a glyph no text draws advances by its outline's width and a tenth of the EM; the
// extents come from the outlines.
using LearnedAdvances = std::map<uint16_t, std::map<uint32_t, int64_t>>;
struct ShapedStaticLine;
// `shaped`, by new line index, gives the lines shaped with a font file: their glyphs and
// advances as they stand there, in place of the per-character layout.
bool LayOutStaticText(StaticText& text, const CharacterSet& newText, const FontTable& fonts,
                      const std::map<uint16_t, std::vector<uint16_t>>& remap, std::string& problem,
                      const LearnedAdvances* learned = nullptr,
                      const std::map<size_t, ShapedStaticLine>* shaped = nullptr);

// ---- lines shaped with a font file ----

// A glyph of a shaped line. Static text records name glyphs, not characters: a glyph the font
// file's character map gives a character is drawn by the SWF font's glyph of that character;
// a form no character has (contextual, ligature), and a glyph the shaping moves up or down (a
// mark), by a glyph added with a code of the Private Use Area.
struct ShapedStaticGlyph {
    uint32_t fileGlyph = 0;  // the glyph's index in the font file
    char32_t character = 0;  // its character in the font file, 0 for a form no character has
    CharacterSet cluster;    // the characters of the line it is drawn for
    // The pen's step to the next glyph in twips, the glyph's x offset folded in.
    int32_t advance = 0;
    // How far the shaping moves it down, in EM units: such a glyph is added moved.
    int32_t yShift = 0;
    // The glyph from the font file, when the SWF font lacks it (`add`).
    bool add = false;
    NewGlyph glyph;
    // The SWF font's character that draws it (set once the glyphs are added).
    char32_t code = 0;
};

struct ShapedStaticLine {
    uint16_t fontId = 0;
    std::string file;
    // Where the first glyph is drawn from the line's start, in twips.
    int32_t start = 0;
    std::vector<ShapedStaticGlyph> glyphs;
};

// Shaped lines by static text id, then by new line index.
using StaticTextShaping = std::map<uint16_t, std::map<size_t, ShapedStaticLine>>;

// Whether a new line is laid out through shaping: it has characters of a script that needs it.
bool StaticLineNeedsShaping(const CharacterSet& line);

// The new lines that need shaping, shaped with the font file named (`fontFile`), or the
// system font fontconfig chooses for the line's font that has every character of the line.
// `missing` gives, per text and font, the characters whose glyphs the font lacks. A line no
// font file can shape is a problem naming the text and the characters.
void ShapeStaticTexts(const uint8_t* data, uint32_t size, const FontTable& fonts,
                      const std::map<uint16_t, CharacterSet>& texts, const std::string& fontFile,
                      StaticTextShaping& shaping, std::vector<MissingGlyphs>& missing,
                      std::vector<std::string>& problems);
// The glyphs the shaped lines need, added to the plan's fonts (after the plan's own), the
// codes of the lines' glyphs set. Problems go to the plan's.
void AddShapedGlyphs(GlyphPlan& plan, StaticTextShaping& shaping);

// ---- new texts for static texts, with the glyphs their fonts lack ----

// The characters the new texts (by static text id) draw that their fonts lack, one entry per
// text and font. Texts that cannot be replaced (not in the movie, cut short, glyphs that
// draw no known character, a font without advances) are `problems`.
std::vector<MissingGlyphs> StaticTextMissingGlyphs(const uint8_t* data, uint32_t size, const FontTable& fonts,
                                                   const std::map<uint16_t, CharacterSet>& texts,
                                                   std::vector<std::string>& problems);
// Lays the new texts out with the plan's fonts (their glyphs added) into the plan's static
// texts. False with the problems when one cannot be laid out.
bool LayOutStaticTexts(GlyphPlan& plan, const uint8_t* data, uint32_t size,
                       const std::map<uint16_t, CharacterSet>& texts, std::vector<std::string>& problems,
                       const StaticTextShaping* shaping = nullptr);
