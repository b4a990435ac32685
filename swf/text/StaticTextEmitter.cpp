// Static texts written again: laid out with a new text, or with their glyph indices
// renumbered where their fonts gained glyphs.
#include <algorithm>

#include "swf/text/FontGlyphs.h"
#include "swf/text/StaticText.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace {

int UnsignedBits(uint32_t v)
{
    int n = 0;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

int32_t WriteText(ByteStream* out, uint16_t code, const std::vector<uint8_t>& body)
{
    TagBuffer tag(code);
    WriteBytes(tag.Body(), body.data(), static_cast<int32_t>(body.size()));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

// The fonts the new text's lines take: line i that of old line i, lines beyond that of the last.
std::vector<uint16_t> LineFonts(const std::vector<StaticTextLine>& lines, const CharacterSet& text)
{
    std::vector<uint16_t> fonts;
    const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), U'\n')) + 1;
    for (size_t i = 0; i < count && !lines.empty(); ++i) fonts.push_back(lines[std::min(i, lines.size() - 1)].fontId);
    return fonts;
}

}  // namespace

int32_t EmitRenumberedText(const GlyphPlan& plan, ByteStream* out, uint16_t code, const uint8_t* body,
                           uint32_t length)
{
    if (length < 2) return 0;
    const uint16_t id = static_cast<uint16_t>(body[0] | (body[1] << 8));
    if (const auto laid = plan.staticTexts.find(id); laid != plan.staticTexts.end()) {
        return WriteText(out, code, laid->second);
    }
    if (plan.changed.empty()) return 0;
    StaticText text = ReadStaticText(code, body, length);
    if (!text.whole) return 0;
    const std::vector<uint16_t>* remap = nullptr;
    bool changes = false;
    uint32_t widest = 0;
    for (StaticTextRecord& record : text.records) {
        if (record.HasFont()) {
            const auto it = plan.changed.find(record.fontId);
            remap = it == plan.changed.end() ? nullptr : &it->second;
        }
        for (StaticGlyphEntry& e : record.glyphs) {
            if (remap) {
                if (e.glyph >= remap->size()) return 0;  // a glyph the font never had
                if ((*remap)[e.glyph] != e.glyph) changes = true;
                e.glyph = (*remap)[e.glyph];
            }
            widest = std::max(widest, e.glyph);
        }
    }
    if (!changes) return 0;
    text.glyphBits = std::max(text.glyphBits, UnsignedBits(widest));
    return WriteText(out, code, WriteStaticText(text));
}

std::map<uint16_t, std::vector<uint16_t>> ReadStaticTextFonts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, std::vector<uint16_t>> texts;
    for (const auto& [id, movieText] : ReadMovieStaticTexts(data, size)) {
        std::vector<uint16_t>& fonts = texts[id];
        for (const StaticTextRecord& r : movieText.text.records) {
            if (r.HasFont() && std::find(fonts.begin(), fonts.end(), r.fontId) == fonts.end()) fonts.push_back(r.fontId);
        }
    }
    return texts;
}

std::vector<MissingGlyphs> StaticTextMissingGlyphs(const uint8_t* data, uint32_t size, const FontTable& fonts,
                                                   const std::map<uint16_t, CharacterSet>& texts,
                                                   std::vector<std::string>& problems)
{
    std::vector<MissingGlyphs> missing;
    if (texts.empty()) return missing;
    const std::map<uint16_t, MovieStaticText> movieTexts = ReadMovieStaticTexts(data, size);
    for (const auto& [id, newText] : texts) {
        const std::string what = "static text " + std::to_string(id);
        const auto it = movieTexts.find(id);
        if (it == movieTexts.end()) {
            problems.push_back("the movie has no static text with id " + std::to_string(id));
            continue;
        }
        if (!it->second.text.whole) {
            problems.push_back(what + " runs short of its record and cannot be written again");
            continue;
        }
        const std::vector<StaticTextLine> lines = StaticTextLines(it->second.text, fonts);
        if (lines.empty()) {
            problems.push_back(what + " has no glyphs: there is no line whose font and place a new text could take");
            continue;
        }
        if (!StaticTextMaps(lines)) {
            for (const StaticTextLine& l : lines) {
                if (l.problems.empty()) continue;
                problems.push_back(what + " has glyphs that draw no known character (" + l.problems.front() +
                                   "); it can be listed and exported, not replaced");
                break;
            }
            continue;
        }
        // The characters of each line for the font that line takes.
        const std::vector<uint16_t> lineFonts = LineFonts(lines, newText);
        std::map<uint16_t, CharacterSet> wanted;
        size_t line = 0;
        for (char32_t c : newText) {
            if (c == U'\n') {
                ++line;
            } else if (c >= 0x20) {
                wanted[lineFonts[line]].push_back(c);
            }
        }
        for (const auto& [fontId, characters] : wanted) {
            const SwfFont* font = fonts.Find(fontId);
            if (!font) continue;
            CharacterSet lacks = font->Missing(characters);
            if (!lacks.empty()) missing.push_back({id, fontId, font->name, std::move(lacks)});
        }
    }
    return missing;
}

bool LayOutStaticTexts(GlyphPlan& plan, const uint8_t* data, uint32_t size,
                       const std::map<uint16_t, CharacterSet>& texts, std::vector<std::string>& problems)
{
    if (texts.empty()) return true;
    const std::map<uint16_t, MovieStaticText> movieTexts = ReadMovieStaticTexts(data, size);
    // The advances the movie's texts draw each glyph of a font without layout with, in EM units.
    LearnedAdvances learned;
    for (const auto& [id, movieText] : movieTexts) {
        const SwfFont* font = nullptr;
        uint16_t fontId = 0;
        uint16_t height = 0;
        const std::vector<uint16_t>* remap = nullptr;
        for (const StaticTextRecord& r : movieText.text.records) {
            if (r.HasFont()) {
                fontId = r.fontId;
                font = plan.fonts.Find(fontId);
                height = r.height;
                const auto it = plan.changed.find(fontId);
                remap = it == plan.changed.end() ? nullptr : &it->second;
            }
            if (!font || font->hasLayout || height == 0) continue;
            for (const StaticGlyphEntry& e : r.glyphs) {
                if (remap && e.glyph >= remap->size()) continue;
                const uint32_t glyph = remap ? (*remap)[e.glyph] : e.glyph;
                const int64_t units = (int64_t{e.advance} * font->em + height / 2) / height;
                learned[fontId].emplace(glyph, units);
            }
        }
    }
    bool ok = true;
    for (const auto& [id, newText] : texts) {
        const auto it = movieTexts.find(id);
        if (it == movieTexts.end()) continue;
        StaticText text = it->second.text;
        std::string problem;
        if (!LayOutStaticText(text, newText, plan.fonts, plan.changed, problem, &learned)) {
            problems.push_back(problem);
            ok = false;
            continue;
        }
        plan.staticTexts[id] = WriteStaticText(text);
    }
    return ok;
}
