// Text shaping through HarfBuzz for scripts whose glyphs depend on their neighbours or run
// right to left: which characters need it, and a line of text shaped with a font file into
// glyphs in the order they are drawn, left to right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Whether the character belongs to a script that needs shaping, by HarfBuzz's script property:
// every script but Latin, Greek, Cyrillic, Armenian, Georgian, Han, kana, Bopomofo, Hangul
// syllables and Yi, and not the characters common to scripts or inherited from their neighbours.
bool NeedsShaping(char32_t character);
bool NeedsShaping(const std::u32string& text);

// A glyph of a shaped line, in units of the EM square asked for, Y down.
struct ShapedGlyph {
    uint32_t index = 0;      // the glyph's index in the font file
    char32_t character = 0;  // a character the file's character map maps to the glyph; 0 for none
    std::u32string cluster;  // the characters of the line the glyph is drawn for
    double advance = 0;
    double xOffset = 0;
    double yOffset = 0;
};

class TextShaper {
public:
    // The face `index` of the font file; null, with `problem` said, when HarfBuzz cannot read it
    // or HarfBuzz or FriBidi cannot be loaded.
    static std::unique_ptr<TextShaper> Open(const std::string& path, int index, std::string& problem);
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    bool Covers(char32_t character) const;
    // The line (one paragraph) shaped: its runs ordered by the Unicode bidirectional algorithm
    // (FriBidi's levels and order), each run shaped in its own direction and script; the glyphs
    // from left to right, scaled to `em` units per EM square.
    std::vector<ShapedGlyph> Shape(const std::u32string& line, double em) const;

private:
    TextShaper() = default;
    struct State;
    std::unique_ptr<State> state_;
};
