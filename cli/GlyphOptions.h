// The command line's options for texts drawn with embedded fonts: where missing glyphs come
// from, whether they may be added, and how a field's width follows its new text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "swf/document/SwfDocument.h"

namespace CLI {
class App;
}

struct GlyphCliOptions {
    std::string fontSource;  // --font-source FILE
    bool noAddGlyphs = false;
    std::string textWidth = "grow";
};

void AddGlyphOptions(CLI::App& sub, GlyphCliOptions& options);
// A usage problem of the options ("" when none).
std::string GlyphOptionsProblem(const GlyphCliOptions& options);

// Checks every registered text against the font of its field and plans the glyphs to add;
// says on stderr (with `prefix`) which font file gives which characters; lays the new texts
// of static texts (by id) out with the glyphs they need. False, after saying why on stderr,
// when a text lacks glyphs that may not or cannot be added, or a static text cannot be replaced.
bool PrepareGlyphs(SwfDocument& document, const GlyphCliOptions& options, const std::string& prefix,
                   const std::map<uint16_t, std::u32string>& staticTexts = {});
