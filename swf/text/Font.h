// The fonts of a movie: DefineFont with its DefineFontInfo or DefineFontInfo2, DefineFont2
// and DefineFont3 with their DefineFontAlignZones and DefineFontName, read into one value per
// font, and written back as records with glyphs added.
//
// Glyph shapes are kept as the SHAPE bytes the movie stores, so a font written back keeps
// every glyph it had byte for byte.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "swf/format/BitCodec.h"

// Character ids of fonts, code points of the characters a glyph draws.
using CharacterSet = std::u32string;

struct FontGlyph {
    // The SHAPE: its NumFillBits / NumLineBits byte and its shape records, as stored.
    std::vector<uint8_t> shape;
    // The code as the code table stores it (a byte, or UCS-2 with wide codes), and the
    // character it stands for.
    uint16_t code = 0;
    char32_t character = 0;
    // With layout: the advance and the bounds, in EM units.
    int16_t advance = 0;
    SwfRect bounds;
    // The glyph's zone record of DefineFontAlignZones, as stored (empty when there is none).
    std::vector<uint8_t> zone;
};

struct FontKerning {
    uint16_t left = 0;  // codes as the code table stores them
    uint16_t right = 0;
    int16_t adjustment = 0;
};

struct SwfFont {
    uint16_t id = 0;
    uint16_t tagCode = 0;  // 10 DefineFont, 48 DefineFont2, 75 DefineFont3
    // The name as stored (DefineFont2/3, or the DefineFontInfo of a DefineFont), and as text.
    std::string nameBytes;
    std::string name;
    bool bold = false;
    bool italic = false;
    bool smallText = false;
    bool shiftJis = false;
    bool ansi = false;
    bool wideCodes = false;
    bool wideOffsets = false;
    bool hasLayout = false;
    uint8_t language = 0;
    // The format version of the movie, which says how a narrow code table is read.
    int movieVersion = 0;
    std::vector<FontGlyph> glyphs;
    // A listing reading keeps no glyph records (`glyphs` stays empty): the characters of the
    // code table, in its order, stand for the glyphs.
    bool listing = false;
    CharacterSet listedCharacters;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    std::vector<FontKerning> kerning;
    // Units of the EM square the glyph coordinates use.
    uint32_t em = 1024;
    // DefineFont: the code of its DefineFontInfo (13 or 62), 0 when it has none.
    uint16_t infoCode = 0;
    // DefineFontAlignZones: present, and its CSMTableHint byte.
    bool hasAlignZones = false;
    uint8_t alignHint = 0;
    // DefineFontName: its name and copyright, as stored.
    bool hasFontName = false;
    std::string fontNameBytes;
    std::string copyrightBytes;
    // False when some record of the font ran short of its body or did not add up: such a
    // font is listed, never written again.
    bool whole = true;

    // Embedded outlines (the font has glyphs), or a device font.
    bool Embedded() const { return GlyphCount() != 0; }
    size_t GlyphCount() const { return listing ? listedCharacters.size() : glyphs.size(); }
    // The character glyph `glyph` (below GlyphCount()) draws.
    char32_t CharacterOf(size_t glyph) const { return listing ? listedCharacters[glyph] : glyphs[glyph].character; }
    // The index of the glyph that draws the character; -1 when there is none.
    int32_t GlyphFor(char32_t character) const;
    // The characters of `text` (a set, ascending) that no glyph draws. Line breaks and other
    // control characters draw nothing and are never missing.
    CharacterSet Missing(const CharacterSet& text) const;
    // Every character the font draws, ascending.
    CharacterSet Covered() const;
};

// The fonts of a movie by id, with the tags they came from.
struct FontTable {
    std::map<uint16_t, SwfFont> fonts;

    const SwfFont* Find(uint16_t id) const;
    // The first font whose name is `name` (as text), embedded ones first; null when none.
    const SwfFont* FindByName(const std::string& name) const;
};

// How much of the fonts a reading takes: everything (to add glyphs and write the fonts
// again); what texts need: names, flags, codes, advances and kerning, without glyph shapes,
// bounds or zones; or what the fonts listing shows: names, flags, kerning and the characters
// of the code table, without glyph records (GlyphCount(), CharacterOf(), Missing() and
// Covered() answer; `glyphs` stays empty).
enum class FontReading : uint8_t { Whole, Codes, Listing };
// Reads the fonts of the movie's top-level tag records (the movie's bytes, header included).
FontTable ReadMovieFonts(const uint8_t* data, uint32_t size, FontReading what = FontReading::Whole);

// A glyph to be added to a font: its outline as SHAPE bytes in the font's EM square, its
// advance and bounds.
struct NewGlyph {
    char32_t character = 0;
    std::vector<uint8_t> shape;
    int16_t advance = 0;
    SwfRect bounds;
};

// Adds the glyphs to the font: the code table stays sorted ascending (the font switches to
// wide codes when a new character has no byte code in its narrow table), the old glyphs keep
// their shapes, advances, bounds and zones, the new ones get neutral zones when the font has
// align zones. `kerning` adds pairs (as characters) when the font has a kerning table.
// Returns, for every old glyph index, its new index.
struct CharacterKerning {
    char32_t left = 0;
    char32_t right = 0;
    int16_t adjustment = 0;
};
std::vector<uint16_t> AddGlyphs(SwfFont& font, std::vector<NewGlyph> glyphs,
                                const std::vector<CharacterKerning>& kerning = {});

// The records of the font written again: the font record (DefineFont, DefineFont2 or
// DefineFont3, bodies only), its DefineFontInfo (for a DefineFont) and its
// DefineFontAlignZones (when it has one). An empty body where the font has no such record,
// or where the font cannot be written (more than 65535 glyphs).
struct FontRecords {
    std::vector<uint8_t> font;
    std::vector<uint8_t> info;
    std::vector<uint8_t> alignZones;
};
FontRecords WriteFontRecords(const SwfFont& font);

// The code points of movie bytes: UTF-8 from SWF version 6 on, the Japanese code page before.
CharacterSet MovieTextCharacters(const std::string& bytes, int swfVersion);
// UTF-8 of code points.
std::string Utf8OfCharacters(const CharacterSet& characters);
// The UTF-8 bytes of one code point below U+110000 that is no surrogate, appended to `out`.
void AppendUtf8(std::string& out, char32_t c);
// The characters as ranges for people: "A-Z a e 0x3042-0x3093" style, printable ones as themselves.
std::string CharacterRanges(const CharacterSet& characters);
// The same, added to the end of `out`.
void AppendCharacterRanges(std::string& out, const CharacterSet& characters);
// The characters of `text` (a set, ascending) that are not in `covered` (a set, ascending, as
// SwfFont::Covered() gives it): what SwfFont::Missing() answers, for a font whose covered
// characters are at hand.
CharacterSet MissingOf(const CharacterSet& covered, const CharacterSet& text);
// A set of characters (sorted, each once).
CharacterSet SortedSet(CharacterSet characters);
