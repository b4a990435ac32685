// Font files through FreeType and the choice of a system font through fontconfig: glyph
// outlines scaled to an EM square with the Y axis pointing down, as SWF draws, their advances
// and bounds, and kerning.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One step of an outline. A contour begins with Move; Quad has a control point (cx, cy).
// Cubic curves of the font file come as quadratic pieces.
struct OutlineStep {
    enum Kind : uint8_t { Move, Line, Quad };
    Kind kind = Move;
    double cx = 0;
    double cy = 0;
    double x = 0;
    double y = 0;
};

// A glyph of a font file in the units of the EM square asked for, Y down.
struct SourceGlyph {
    std::vector<OutlineStep> outline;
    double advance = 0;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

class FontFile {
public:
    // The face `index` of the file; null, with `problem` said, when FreeType cannot open it.
    static std::unique_ptr<FontFile> Open(const std::string& path, int index, std::string& problem);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::string& Path() const { return path_; }
    // The face's family name.
    std::string Family() const;
    bool Covers(char32_t character) const;
    // The outline of the character scaled to `em` units per EM square; nullopt when the
    // face has no glyph for it or its outline cannot be had.
    std::optional<SourceGlyph> Glyph(char32_t character, double em) const;
    // The same into `glyph`, whose room is used again (for many glyphs in turn); false when
    // there is no outline (what `glyph` then holds means nothing).
    bool Glyph(char32_t character, double em, SourceGlyph& glyph) const;
    // The same for the glyph with the index `glyphIndex` of the face (as a shaper names it).
    std::optional<SourceGlyph> GlyphAt(uint32_t glyphIndex, double em) const;
    // Whether the face has a kerning table FreeType reads, and the adjustment of a pair.
    bool HasKerning() const;
    double Kerning(char32_t left, char32_t right, double em) const;

private:
    FontFile() = default;
    struct Face;
    std::unique_ptr<Face> face_;
    std::string path_;
};

// A font file fontconfig offers, and the face inside it.
struct FontChoice {
    std::string path;
    int index = 0;
};

// System fonts for the characters, best first: fontconfig's order for the family, weight and
// slant (and the Japanese language when the characters are Japanese), each of them covering
// at least one of the characters. Empty when fontconfig cannot be used.
std::vector<FontChoice> ChooseSystemFonts(const std::string& family, bool bold, bool italic,
                                          const std::u32string& characters);
