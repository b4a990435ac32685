// Static texts written again: laid out with a new text, or with their glyph indices
// renumbered where their fonts gained glyphs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "platform/FontOutlines.h"
#include "platform/TextShaping.h"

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

// The lines of a new text, without their line breaks.
std::vector<CharacterSet> SplitLines(const CharacterSet& text)
{
    std::vector<CharacterSet> lines(1);
    for (char32_t c : text) {
        if (c == U'\n') {
            lines.emplace_back();
        } else if (c != U'\r') {
            lines.back().push_back(c);
        }
    }
    return lines;
}

constexpr char32_t kPrivateUseFirst = 0xE000;
constexpr char32_t kPrivateUseLast = 0xF8FF;

bool PrivateUse(char32_t c) { return c >= kPrivateUseFirst && c <= kPrivateUseLast; }

int64_t Round(double v) { return static_cast<int64_t>(v + std::copysign(0.5, v)); }

// The font files and shapers opened for the lines, each once.
struct ShapingFiles {
    struct Entry {
        std::unique_ptr<FontFile> file;
        std::unique_ptr<TextShaper> shaper;
        std::string problem;
    };
    std::map<std::pair<std::string, int>, Entry> entries;
    Entry& Get(const std::string& path, int index)
    {
        Entry& e = entries[{path, index}];
        if (!e.file && e.problem.empty()) {
            e.file = FontFile::Open(path, index, e.problem);
            if (e.file) e.shaper = TextShaper::Open(path, index, e.problem);
            if (!e.shaper) e.file.reset();
        }
        return e;
    }
};

}  // namespace

bool StaticLineNeedsShaping(const CharacterSet& line) { return NeedsShaping(line); }

void ShapeStaticTexts(const uint8_t* data, uint32_t size, const FontTable& fonts,
                      const std::map<uint16_t, CharacterSet>& texts, const std::string& fontFile,
                      StaticTextShaping& shaping, std::vector<MissingGlyphs>& missing,
                      std::vector<std::string>& problems)
{
    if (texts.empty()) return;
    std::map<uint16_t, MovieStaticText> movieTexts;
    bool read = false;
    ShapingFiles files;
    for (const auto& [id, newText] : texts) {
        const std::vector<CharacterSet> newLines = SplitLines(newText);
        if (std::none_of(newLines.begin(), newLines.end(), StaticLineNeedsShaping)) continue;
        if (!read) {
            movieTexts = ReadMovieStaticTexts(data, size);
            read = true;
        }
        // A text that cannot be replaced is told by the per-character check.
        const auto it = movieTexts.find(id);
        if (it == movieTexts.end() || !it->second.text.whole) continue;
        const std::vector<StaticTextLine> lines = StaticTextLines(it->second.text, fonts);
        if (lines.empty() || !StaticTextMaps(lines)) continue;
        const std::vector<uint16_t> lineFonts = LineFonts(lines, newText);
        const std::string what = "static text " + std::to_string(id);
        std::map<uint16_t, CharacterSet> lacking;  // by font
        for (size_t i = 0; i < newLines.size() && i < lineFonts.size(); ++i) {
            if (!StaticLineNeedsShaping(newLines[i])) continue;
            const SwfFont* font = fonts.Find(lineFonts[i]);
            const StaticTextLine& old = lines[std::min(i, lines.size() - 1)];
            if (!font || font->em == 0 || old.height == 0) continue;  // told by the layout
            CharacterSet line;
            for (char32_t c : newLines[i]) {
                if (c >= 0x20) line.push_back(c);
            }
            const CharacterSet need = SortedSet(line);
            const std::string where = what + ": line " + std::to_string(i + 1) + " needs shaping with one font file";
            // The font file: the one named, or the first of fontconfig's choices with every character.
            ShapingFiles::Entry* chosen = nullptr;
            std::string chosenPath;
            if (!fontFile.empty()) {
                ShapingFiles::Entry& e = files.Get(fontFile, 0);
                if (!e.file) {
                    problems.push_back(fontFile + ": " + e.problem);
                    continue;
                }
                CharacterSet lacks;
                for (char32_t c : need) {
                    if (!e.file->Covers(c)) lacks.push_back(c);
                }
                if (!lacks.empty()) {
                    problems.push_back(where + ", and the font file " + fontFile + " has no glyph for " +
                                       CharacterRanges(lacks));
                    continue;
                }
                chosen = &e;
                chosenPath = fontFile;
            } else {
                std::string nearest;
                CharacterSet nearestLacks = need;
                for (const FontChoice& choice : ChooseSystemFonts(font->name, font->bold, font->italic, need)) {
                    ShapingFiles::Entry& e = files.Get(choice.path, choice.index);
                    if (!e.file) continue;
                    CharacterSet lacks;
                    for (char32_t c : need) {
                        if (!e.file->Covers(c)) lacks.push_back(c);
                    }
                    if (lacks.empty()) {
                        chosen = &e;
                        chosenPath = choice.path;
                        break;
                    }
                    if (lacks.size() < nearestLacks.size()) {
                        nearest = choice.path;
                        nearestLacks = lacks;
                    }
                }
                if (!chosen) {
                    problems.push_back(where + ", and no font on this system has glyphs for " +
                                       (nearest.empty() ? CharacterRanges(need)
                                                        : "all of " + CharacterRanges(need) + " (the nearest, " +
                                                              nearest + ", lacks " + CharacterRanges(nearestLacks) +
                                                              ")"));
                    continue;
                }
            }
            // Shaped in the SWF font's EM units.
            const std::vector<ShapedGlyph> glyphs = chosen->shaper->Shape(line, font->em);
            const double twips = static_cast<double>(old.height) / font->em;
            ShapedStaticLine shaped;
            shaped.fontId = font->id;
            shaped.file = chosenPath;
            // Records hold no offsets: a glyph's x offset moves the pen before it, and the
            // advances are whole twips between the pen's positions as shaped. A glyph moved up
            // or down (a mark over or under its letter) is added moved so: a record with a y
            // of its own would read back as a line of its own.
            std::vector<int64_t> at;
            double pen = 0;
            for (const ShapedGlyph& g : glyphs) {
                at.push_back(Round((pen + g.xOffset) * twips));
                pen += g.advance;
            }
            at.push_back(Round(pen * twips));
            shaped.start = glyphs.empty() ? 0 : static_cast<int32_t>(at[0]);
            bool ok = true;
            for (size_t k = 0; k < glyphs.size(); ++k) {
                const ShapedGlyph& g = glyphs[k];
                ShapedStaticGlyph sg;
                sg.fileGlyph = g.index;
                sg.character = g.character;
                sg.cluster = g.cluster;
                sg.advance = static_cast<int32_t>(at[k + 1] - at[k]);
                if (g.index == 0) {
                    problems.push_back(where + ", and " + chosenPath + " has no glyph for " + CharacterRanges(g.cluster));
                    ok = false;
                    break;
                }
                sg.yShift = static_cast<int32_t>(Round(g.yOffset));
                if (g.character != 0 && sg.yShift == 0) {
                    sg.code = g.character;
                    if (font->GlyphFor(g.character) < 0) {
                        const std::optional<SourceGlyph> source = chosen->file->Glyph(g.character, font->em);
                        if (!source) {
                            problems.push_back(what + ": the outline of " + CharacterRanges(CharacterSet(1, g.character)) +
                                               " in " + chosenPath + " cannot be read");
                            ok = false;
                            break;
                        }
                        sg.add = true;
                        sg.glyph = GlyphFromSource(g.character, *source);
                    }
                } else {
                    sg.character = 0;
                    std::optional<SourceGlyph> source = chosen->file->GlyphAt(g.index, font->em);
                    if (source && sg.yShift != 0) {
                        for (OutlineStep& step : source->outline) {
                            step.cy += sg.yShift;
                            step.y += sg.yShift;
                        }
                        source->yMin += sg.yShift;
                        source->yMax += sg.yShift;
                    }
                    if (!source) {
                        problems.push_back(what + ": the outline of the shaped form of " + CharacterRanges(g.cluster) +
                                           " in " + chosenPath + " cannot be read");
                        ok = false;
                        break;
                    }
                    sg.glyph = GlyphFromSource(0, *source);
                    // A form added before (a glyph of the Private Use Area with the same outline) is drawn again.
                    for (const FontGlyph& fg : font->glyphs) {
                        if (PrivateUse(fg.character) && fg.shape == sg.glyph.shape) {
                            sg.code = fg.character;
                            break;
                        }
                    }
                    sg.add = sg.code == 0;
                }
                if (sg.add) lacking[font->id] += sg.cluster;
                shaped.glyphs.push_back(std::move(sg));
            }
            if (ok) shaping[id][i] = std::move(shaped);
        }
        for (const auto& [fontId, characters] : lacking) {
            missing.push_back({id, fontId, fonts.Find(fontId)->name, SortedSet(characters)});
        }
    }
}

void AddShapedGlyphs(GlyphPlan& plan, StaticTextShaping& shaping)
{
    // The glyphs to add per font, and per font file and glyph index the code a form gets.
    struct Adding {
        std::vector<NewGlyph> glyphs;
        std::map<std::tuple<std::string, uint32_t, int32_t>, char32_t> forms;
        std::set<char32_t> codes;
        char32_t nextCode = kPrivateUseFirst;
        std::map<std::string, CharacterSet> byFile;
    };
    std::map<uint16_t, Adding> adding;
    for (auto& [id, lines] : shaping) {
        for (auto& [index, line] : lines) {
            auto fontIt = plan.fonts.fonts.find(line.fontId);
            if (fontIt == plan.fonts.fonts.end()) continue;
            const SwfFont& font = fontIt->second;
            Adding& a = adding[line.fontId];
            for (ShapedStaticGlyph& sg : line.glyphs) {
                if (!sg.add) continue;
                if (sg.character != 0) {
                    // Added already, by the plan or by another line.
                    if (font.GlyphFor(sg.character) >= 0 || a.codes.count(sg.character)) continue;
                    a.codes.insert(sg.character);
                    a.glyphs.push_back(sg.glyph);
                    a.byFile[line.file] += sg.cluster;
                    continue;
                }
                const auto key = std::make_tuple(line.file, sg.fileGlyph, sg.yShift);
                if (const auto known = a.forms.find(key); known != a.forms.end()) {
                    sg.code = known->second;
                    continue;
                }
                while (a.nextCode <= kPrivateUseLast && (font.GlyphFor(a.nextCode) >= 0 || a.codes.count(a.nextCode))) {
                    ++a.nextCode;
                }
                if (a.nextCode > kPrivateUseLast) {
                    plan.problems.push_back("font " + std::to_string(font.id) +
                                            " has no code of the Private Use Area left for the shaped form of " +
                                            CharacterRanges(sg.cluster));
                    continue;
                }
                sg.code = a.nextCode;
                a.forms[key] = a.nextCode;
                a.codes.insert(a.nextCode);
                NewGlyph glyph = sg.glyph;
                glyph.character = a.nextCode;
                a.glyphs.push_back(std::move(glyph));
                a.byFile[line.file] += sg.cluster;
            }
        }
    }
    for (auto& [fontId, a] : adding) {
        if (a.glyphs.empty()) continue;
        SwfFont& font = plan.fonts.fonts.find(fontId)->second;
        const std::string label = "font " + std::to_string(fontId) + (font.name.empty() ? "" : " (" + font.name + ")");
        if (!font.whole) {
            plan.problems.push_back(label + " cannot be read whole, so no glyphs can be added to it for the shaped lines");
            continue;
        }
        uint64_t shapeBytes = 0;
        for (const FontGlyph& g : font.glyphs) shapeBytes += g.shape.size();
        for (const NewGlyph& g : a.glyphs) shapeBytes += g.shape.size();
        const uint64_t count = font.glyphs.size() + a.glyphs.size();
        if (count > 0xFFFF || (font.tagCode == TagDefineFont && 2 * count + shapeBytes > 0xFFFF)) {
            plan.problems.push_back(label + " cannot hold " + std::to_string(count) +
                                    " glyphs in its record; no glyphs were added to it");
            continue;
        }
        const std::vector<uint16_t> moved = AddGlyphs(font, a.glyphs);
        auto changed = plan.changed.find(fontId);
        if (changed == plan.changed.end()) {
            plan.changed[fontId] = moved;
        } else {
            for (uint16_t& index : changed->second) index = moved[index];
        }
        for (const auto& [file, characters] : a.byFile) plan.sources.push_back({file, fontId, font.name, SortedSet(characters)});
    }
}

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
        // Lines that need shaping get their glyphs when they are shaped.
        std::map<uint16_t, CharacterSet> wanted;
        const std::vector<CharacterSet> newLines = SplitLines(newText);
        for (size_t line = 0; line < newLines.size(); ++line) {
            if (StaticLineNeedsShaping(newLines[line])) continue;
            for (char32_t c : newLines[line]) {
                if (c >= 0x20) wanted[lineFonts[line]].push_back(c);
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
                       const std::map<uint16_t, CharacterSet>& texts, std::vector<std::string>& problems,
                       const StaticTextShaping* shaping)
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
        const std::map<size_t, ShapedStaticLine>* shaped = nullptr;
        if (shaping) {
            if (const auto found = shaping->find(id); found != shaping->end()) shaped = &found->second;
        }
        if (!LayOutStaticText(text, newText, plan.fonts, plan.changed, problem, &learned, shaped)) {
            problems.push_back(problem);
            ok = false;
            continue;
        }
        plan.staticTexts[id] = WriteStaticText(text);
        if (shaped && !shaped->empty()) plan.staticReadings[id] = StaticTextString(StaticTextLines(text, plan.fonts));
    }
    return ok;
}
