#include "swf/text/FontGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "swf/format/BodyReader.h"
#include "swf/text/DisplayCells.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagCode.h"

namespace {

// First flags byte of DefineEditText.
constexpr uint8_t kEditMultiline = 0x20;
constexpr uint8_t kEditWordWrap = 0x40;
// Second flags byte.
constexpr uint8_t kEditHtml = 0x02;
constexpr uint8_t kEditUseOutlines = 0x01;

// Edge fields hold at most 17 bits (a 4-bit count of bits beyond 2).
constexpr int kMaxEdgeBits = 17;
constexpr int kMaxMoveBits = 31;

// The smallest n with -2^(n-1) <= v < 2^(n-1).
int SignedBits(int64_t v)
{
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? ~v : v);
    return magnitude == 0 ? 1 : 65 - __builtin_clzll(magnitude);
}

// To the nearest whole number, halves away from zero (as llround, without a library call or a
// branch on the sign).
int64_t Round(double v) { return static_cast<int64_t>(v + std::copysign(0.5, v)); }

std::string FontLabel(uint16_t id, const std::string& name)
{
    return "font " + std::to_string(id) + (name.empty() ? std::string() : " (" + name + ")");
}

// An HTML entity at `i` (the '&'); sets `c` and moves past it, or false when it is none.
bool Entity(const CharacterSet& s, size_t& i, char32_t& c)
{
    size_t end = i + 1;
    while (end < s.size() && end - i < 12 && s[end] != ';') ++end;
    if (end >= s.size() || s[end] != ';') return false;
    std::string name;
    for (size_t k = i + 1; k < end; ++k) {
        if (s[k] > 0x7F) return false;
        name.push_back(static_cast<char>(s[k]));
    }
    if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "amp") c = '&';
    else if (name == "quot") c = '"';
    else if (name == "apos") c = '\'';
    else if (name == "nbsp") c = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
        char* rest = nullptr;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const unsigned long v = std::strtoul(name.c_str() + (hex ? 2 : 1), &rest, hex ? 16 : 10);
        if (*rest != '\0' || v == 0 || v > 0x10FFFF) return false;
        c = static_cast<char32_t>(v);
    } else {
        return false;
    }
    i = end + 1;
    return true;
}

std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The value of attribute `name` in a tag's text, or nullopt.
std::optional<std::string> Attribute(const std::string& tag, const std::string& name)
{
    const std::string lower = Lower(tag);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        const bool startsWord = at > 0 && (lower[at - 1] == ' ' || lower[at - 1] == '\t' || lower[at - 1] == '\n');
        size_t p = at + name.size();
        while (p < lower.size() && lower[p] == ' ') ++p;
        if (!startsWord || p >= lower.size() || lower[p] != '=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < lower.size() && lower[p] == ' ') ++p;
        if (p >= tag.size()) return std::string();
        const char quote = tag[p];
        if (quote == '"' || quote == '\'') {
            const size_t close = tag.find(quote, p + 1);
            return tag.substr(p + 1, close == std::string::npos ? std::string::npos : close - p - 1);
        }
        const size_t close = tag.find_first_of(" >", p);
        return tag.substr(p, close == std::string::npos ? std::string::npos : close - p);
    }
    return std::nullopt;
}

struct HtmlRun {
    std::optional<std::string> face;  // the innermost face named, nullopt for the field's own font
    CharacterSet characters;
};

// Walks an HTML text: its visible characters, each with the face the markup gives it.
std::vector<HtmlRun> WalkHtml(const CharacterSet& html)
{
    std::vector<HtmlRun> runs(1);
    std::vector<std::optional<std::string>> faces;  // one per open <font>
    const auto face = [&]() -> std::optional<std::string> {
        for (auto it = faces.rbegin(); it != faces.rend(); ++it) {
            if (*it) return *it;
        }
        return std::nullopt;
    };
    const auto put = [&](char32_t c) {
        if (runs.back().face != face()) runs.push_back({face(), {}});
        runs.back().characters.push_back(c);
    };
    for (size_t i = 0; i < html.size();) {
        const char32_t c = html[i];
        if (c == '<') {
            size_t end = i + 1;
            while (end < html.size() && html[end] != '>') ++end;
            const std::string tag = Utf8OfCharacters(html.substr(i + 1, end - i - 1));
            i = end + 1;
            std::string name = Lower(tag.substr(0, tag.find_first_of(" \t\n/", tag[0] == '/' ? 1 : 0)));
            if (name == "font") faces.push_back(Attribute(tag, "face"));
            if (name == "/font" && !faces.empty()) faces.pop_back();
            if (name == "br" || name == "/p" || name == "/li") put('\n');
            continue;
        }
        char32_t decoded = c;
        if (c == '&' && Entity(html, i, decoded)) {
            put(decoded);
            continue;
        }
        put(c);
        ++i;
    }
    return runs;
}

// Font files opened once per plan.
class FontFiles {
public:
    FontFile* Get(const std::string& path, int index, std::string& problem)
    {
        const std::string key = path + "#" + std::to_string(index);
        auto it = files_.find(key);
        if (it != files_.end()) return it->second.get();
        std::unique_ptr<FontFile> file = FontFile::Open(path, index, problem);
        FontFile* raw = file.get();
        files_.emplace(key, std::move(file));
        return raw;
    }

private:
    std::map<std::string, std::unique_ptr<FontFile>> files_;
};

}  // namespace

EditTextFacts ReadEditTextFacts(const uint8_t* body, uint32_t length)
{
    EditTextFacts facts;
    const EditTextLayout layout = ReadEditText(body, length);
    facts.id = layout.id;
    facts.bounds = layout.bounds;
    facts.fontHeight = layout.fontHeight;
    if (layout.read != EditTextRead::Name) return facts;
    BodyReader reader(body, length);
    reader.Seek(layout.fieldsAt);
    facts.hasFont = (layout.flags1 & EditHasFont) != 0;
    if (facts.hasFont) facts.fontId = reader.U16();
    facts.useOutlines = (layout.flags2 & kEditUseOutlines) != 0;
    facts.html = (layout.flags2 & kEditHtml) != 0;
    facts.multiline = (layout.flags1 & kEditMultiline) != 0;
    facts.wordWrap = (layout.flags1 & kEditWordWrap) != 0;
    facts.hasLayout = (layout.flags2 & EditHasLayout) != 0;
    if (facts.hasLayout) {
        reader.Seek(layout.fieldsEnd - 9);
        facts.align = reader.U8();
        facts.leftMargin = reader.U16();
        facts.rightMargin = reader.U16();
        facts.indent = static_cast<int16_t>(reader.U16());
    }
    reader.Seek(layout.nameEnd + 1);
    if (layout.flags1 & EditHasText) facts.initialText = reader.String();
    facts.whole = !reader.Overrun();
    return facts;
}

std::map<uint16_t, EditTextFacts> ReadMovieEditTexts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, EditTextFacts> fields;
    const int32_t first = FindFirstTag(data, size);
    if (first < 0) return fields;
    TagWalk walk(data, size, static_cast<uint32_t>(first));
    while (walk.Next()) {
        if (walk.Code() != TagDefineEditText) continue;
        EditTextFacts facts = ReadEditTextFacts(walk.Body(), walk.Length());
        if (facts.whole) fields.emplace(facts.id, std::move(facts));
    }
    return fields;
}

CharacterSet HtmlVisibleCharacters(const CharacterSet& html)
{
    CharacterSet out;
    for (const HtmlRun& run : WalkHtml(html)) out += run.characters;
    return out;
}

std::vector<FontText> CharactersByFont(const EditTextFacts& field, const std::string& text, int swfVersion,
                                       const FontTable& fonts)
{
    std::vector<FontText> out;
    const CharacterSet characters = MovieTextCharacters(text, swfVersion);
    if (!field.html) {
        if (field.hasFont) out.push_back({field.fontId, characters});
        return out;
    }
    std::map<uint16_t, CharacterSet> byFont;
    for (const HtmlRun& run : WalkHtml(characters)) {
        if (!run.face) {
            if (field.hasFont) byFont[field.fontId] += run.characters;
            continue;
        }
        // A face names the font by name; a list of faces takes the first the movie has.
        std::string faces = *run.face;
        const SwfFont* named = nullptr;
        size_t start = 0;
        while (start <= faces.size() && !named) {
            size_t comma = faces.find(',', start);
            if (comma == std::string::npos) comma = faces.size();
            std::string one = faces.substr(start, comma - start);
            while (!one.empty() && one.front() == ' ') one.erase(one.begin());
            while (!one.empty() && one.back() == ' ') one.pop_back();
            named = fonts.FindByName(one);
            start = comma + 1;
        }
        if (named) byFont[named->id] += run.characters;
    }
    for (auto& [id, set] : byFont) out.push_back({id, std::move(set)});
    return out;
}

std::vector<MissingGlyphs> FindMissingGlyphs(const EditTextFacts& field, const std::string& text, int swfVersion,
                                             const FontTable& fonts)
{
    std::vector<MissingGlyphs> out;
    // A field without outlines is drawn by the player with system fonts.
    if (!field.useOutlines) return out;
    for (const FontText& part : CharactersByFont(field, text, swfVersion, fonts)) {
        const SwfFont* font = fonts.Find(part.fontId);
        if (!font) continue;
        CharacterSet missing = font->Missing(part.characters);
        if (!missing.empty()) out.push_back({field.id, font->id, font->name, std::move(missing)});
    }
    return out;
}

std::vector<MissingGlyphs> FindMissingGlyphs(const SwfDocument& document, const FontTable& fonts)
{
    std::vector<MissingGlyphs> out;
    if (document.textReplacements.Count() == 0) return out;
    const std::map<uint16_t, EditTextFacts> fields = ReadMovieEditTexts(document.Data(), document.Size());
    for (const auto& r : document.textReplacements) {
        const auto it = fields.find(r->id);
        if (it == fields.end()) continue;
        for (MissingGlyphs& m : FindMissingGlyphs(it->second, r->text, document.Version(), fonts)) {
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::vector<uint8_t> GlyphShape(const std::vector<OutlineStep>& outline)
{
    // At most 115 bits a step (a closing line of 41 bits and a move of 74), and the style
    // bits and end: the shape is written into scratch space of that size (and the 8 bytes a
    // word stored at the end may reach), then copied out.
    static thread_local std::vector<uint8_t> scratch;
    const size_t most = outline.size() * 15 + 32;
    if (scratch.size() < most) scratch.resize(most);
    // The bit writer's state in locals, so that it stays in registers through the loop: the
    // bits not yet written wait at the top of `pending` (fewer than 8 of them).
    uint8_t* out = scratch.data();
    uint64_t pending = 0;
    int count = 0;
    // Puts `n` bits (at most 56; `value` holds no others): the word is stored whole each
    // time and the whole bytes in it kept, so that no branch guesses. A field of no bits
    // puts nothing.
    const auto put = [&](uint64_t value, int n) __attribute__((always_inline)) {
        pending |= (value << (63 - count - n)) << 1;
        count += n;
        const uint64_t word = __builtin_bswap64(pending);
        std::memcpy(out, &word, 8);
        const int whole = count & ~7;
        out += whole >> 3;
        pending <<= whole;
        count -= whole;
    };
    const auto field = [](int64_t v, int n) __attribute__((always_inline)) {
        return static_cast<uint64_t>(v) & ((uint64_t{1} << n) - 1);
    };
    // The bits of the widest of the values' magnitudes (as SignedBits, and at least 2),
    // limited to what an edge's field holds.
    const auto edgeBits = [](uint64_t magnitudes) __attribute__((always_inline)) {
        return std::min(kMaxEdgeBits, 65 - __builtin_clzll(magnitudes | 1));
    };
    const auto magnitude = [](int64_t v) __attribute__((always_inline)) {
        return static_cast<uint64_t>(v ^ (v >> 63));
    };
    put(0x10, 8);  // NumFillBits 1, NumLineBits 0
    int64_t x = 0;
    int64_t y = 0;
    int64_t startX = 0;
    int64_t startY = 0;
    bool open = false;
    bool styled = false;
    // A straight edge from (x, y); none when it has no length.
    const auto line = [&](int64_t tx, int64_t ty) __attribute__((always_inline)) {
        const int64_t dx = tx - x;
        const int64_t dy = ty - y;
        x = tx;
        y = ty;
        const int n = edgeBits(magnitude(dx) | magnitude(dy));
        if (dx != 0 && dy != 0) {
            // Edge, straight, n - 2, general line; dx, dy.
            put((uint64_t{0x61u | static_cast<uint32_t>(n - 2) << 1} << (2 * n)) | (field(dx, n) << n) | field(dy, n),
                7 + 2 * n);
        } else if (dx != 0 || dy != 0) {
            // Edge, straight, n - 2, not general, vertical or not; the one delta.
            put((uint64_t{0xC0u | static_cast<uint32_t>(n - 2) << 2 | (dx == 0 ? 1u : 0u)} << n) | field(dx | dy, n),
                8 + n);
        }
    };
    for (const OutlineStep& step : outline) {
        const int64_t tx = Round(step.x);
        const int64_t ty = Round(step.y);
        if (step.kind == OutlineStep::Line) {
            line(tx, ty);
            continue;
        }
        if (step.kind == OutlineStep::Move) {
            if (open) line(startX, startY);
            const int n = std::min(kMaxMoveBits, std::max(SignedBits(tx), SignedBits(ty)));
            // A style change: no new styles, line style or fill style 1; fill style 0 the
            // first time; move to; then FillStyle0 = 1 the first time.
            put((uint64_t{styled ? 0x01u : 0x03u} << (5 + n)) | (uint64_t(n) << n) | field(tx, n), 11 + n);
            put(styled ? field(ty, n) : (field(ty, n) << 1) | 1, styled ? n : n + 1);
            styled = true;
            x = startX = tx;
            y = startY = ty;
            open = true;
            continue;
        }
        const int64_t cdx = Round(step.cx) - x;
        const int64_t cdy = Round(step.cy) - y;
        const int64_t adx = tx - x - cdx;
        const int64_t ady = ty - y - cdy;
        // A curve whose control point sits on one of its ends is drawn as a straight edge.
        if ((cdx == 0 && cdy == 0) || (adx == 0 && ady == 0)) {
            line(tx, ty);
            continue;
        }
        const int n = edgeBits(magnitude(cdx) | magnitude(cdy) | magnitude(adx) | magnitude(ady));
        // Edge, curved, n - 2, control deltas; anchor deltas.
        put((uint64_t{0x20u | static_cast<uint32_t>(n - 2)} << (2 * n)) | (field(cdx, n) << n) | field(cdy, n), 6 + 2 * n);
        put((field(adx, n) << n) | field(ady, n), 2 * n);
        x = tx;
        y = ty;
    }
    if (open) line(startX, startY);
    put(0, 6);  // end of shape
    // The last byte, padded with zeros.
    if (count > 0) *out++ = static_cast<uint8_t>(pending >> 56);
    return std::vector<uint8_t>(scratch.data(), out);
}

NewGlyph GlyphFromSource(char32_t character, const SourceGlyph& source)
{
    NewGlyph glyph;
    glyph.character = character;
    glyph.shape = GlyphShape(source.outline);
    glyph.advance = static_cast<int16_t>(std::clamp<int64_t>(Round(source.advance), -32768, 32767));
    glyph.bounds.xmin = static_cast<int32_t>(Round(source.xMin));
    glyph.bounds.xmax = static_cast<int32_t>(Round(source.xMax));
    glyph.bounds.ymin = static_cast<int32_t>(Round(source.yMin));
    glyph.bounds.ymax = static_cast<int32_t>(Round(source.yMax));
    return glyph;
}

GlyphPlan PlanGlyphs(const FontTable& fonts, const std::vector<MissingGlyphs>& missing,
                     const GlyphSourceOptions& options)
{
    GlyphPlan plan;
    plan.fonts = fonts;
    std::map<uint16_t, CharacterSet> wanted;
    for (const MissingGlyphs& m : missing) wanted[m.fontId] += m.characters;
    FontFiles files;
    for (auto& [id, characters] : wanted) {
        auto it = plan.fonts.fonts.find(id);
        if (it == plan.fonts.fonts.end()) continue;
        SwfFont& font = it->second;
        const CharacterSet need = SortedSet(characters);
        const std::string label = FontLabel(font.id, font.name);
        if (!font.whole) {
            plan.problems.push_back(label + " cannot be read whole, so no glyphs can be added to it; it lacks " +
                                    CharacterRanges(need));
            continue;
        }
        // Each character from the first file that has it.
        std::vector<std::pair<FontFile*, CharacterSet>> byFile;
        CharacterSet lacking;
        std::string problem;
        if (!options.fontFile.empty()) {
            FontFile* file = files.Get(options.fontFile, 0, problem);
            if (!file) {
                plan.problems.push_back(options.fontFile + ": " + problem);
                continue;
            }
            CharacterSet has;
            for (char32_t c : need) (file->Covers(c) ? has : lacking).push_back(c);
            if (!lacking.empty()) {
                plan.problems.push_back(label + ": the font file " + options.fontFile + " has no glyph for " +
                                        CharacterRanges(lacking));
            }
            if (!has.empty()) byFile.push_back({file, has});
        } else {
            const std::vector<FontChoice> choices = ChooseSystemFonts(font.name, font.bold, font.italic, need);
            for (char32_t c : need) {
                FontFile* from = nullptr;
                for (const FontChoice& choice : choices) {
                    std::string why;
                    FontFile* file = files.Get(choice.path, choice.index, why);
                    if (file && file->Covers(c)) {
                        from = file;
                        break;
                    }
                }
                if (!from) {
                    lacking.push_back(c);
                    continue;
                }
                auto slot = std::find_if(byFile.begin(), byFile.end(), [&](const auto& p) { return p.first == from; });
                if (slot == byFile.end()) {
                    byFile.push_back({from, {}});
                    slot = byFile.end() - 1;
                }
                slot->second.push_back(c);
            }
            if (!lacking.empty()) {
                plan.problems.push_back(label + ": no font on this system has a glyph for " + CharacterRanges(lacking));
            }
        }
        std::vector<NewGlyph> glyphs;
        glyphs.reserve(need.size());
        std::vector<CharacterKerning> kerning;
        // One outline's room, used by every glyph in turn.
        SourceGlyph source;
        for (const auto& entry : byFile) {
            FontFile* const file = entry.first;
            const CharacterSet& chars = entry.second;
            for (char32_t c : chars) {
                if (!file->Glyph(c, font.em, source)) {
                    plan.problems.push_back(label + ": the outline of " + CharacterRanges(CharacterSet(1, c)) +
                                            " in " + file->Path() + " cannot be read");
                    continue;
                }
                glyphs.push_back(GlyphFromSource(c, source));
            }
            // Kerning pairs of the new glyphs with every glyph the same file draws; wide
            // characters (ideographs, kana) are set without kerning.
            if (font.hasLayout && !font.kerning.empty() && file->HasKerning()) {
                CharacterSet partners = font.Covered() + chars;
                std::erase_if(partners, [&](char32_t p) { return IsWideCodePoint(p) || !file->Covers(p); });
                for (char32_t c : chars) {
                    if (IsWideCodePoint(c)) continue;
                    for (char32_t p : partners) {
                        const int64_t a = Round(file->Kerning(c, p, font.em));
                        if (a != 0) kerning.push_back({c, p, static_cast<int16_t>(std::clamp<int64_t>(a, -32768, 32767))});
                        if (p == c) continue;
                        const int64_t b = Round(file->Kerning(p, c, font.em));
                        if (b != 0) kerning.push_back({p, c, static_cast<int16_t>(std::clamp<int64_t>(b, -32768, 32767))});
                    }
                }
            }
            plan.sources.push_back({file->Path(), font.id, font.name, chars});
        }
        // What could be had is added; the problems say what could not.
        if (glyphs.empty()) continue;
        // A record holds at most 65535 glyphs; a DefineFont's offsets are 16-bit.
        uint64_t shapeBytes = 0;
        for (const FontGlyph& g : font.glyphs) shapeBytes += g.shape.size();
        for (const NewGlyph& g : glyphs) shapeBytes += g.shape.size();
        const uint64_t count = font.glyphs.size() + glyphs.size();
        if (count > 0xFFFF || (font.tagCode == TagDefineFont && 2 * count + shapeBytes > 0xFFFF)) {
            plan.problems.push_back(label + " cannot hold " + std::to_string(count) +
                                    " glyphs in its record; no glyphs were added to it");
            continue;
        }
        plan.changed[font.id] = AddGlyphs(font, std::move(glyphs), kerning);
    }
    return plan;
}

int64_t TextAdvance(const SwfFont& font, const CharacterSet& text, uint16_t fontHeight)
{
    if (font.em == 0) return 0;
    int64_t units = 0;
    int32_t previous = -1;
    for (char32_t c : text) {
        const int32_t g = font.GlyphFor(c);
        if (g < 0) {
            previous = -1;
            continue;
        }
        units += font.glyphs[static_cast<size_t>(g)].advance;
        if (previous >= 0) {
            const uint16_t l = font.glyphs[static_cast<size_t>(previous)].code;
            const uint16_t r = font.glyphs[static_cast<size_t>(g)].code;
            for (const FontKerning& k : font.kerning) {
                if (k.left == l && k.right == r) units += k.adjustment;
            }
        }
        previous = g;
    }
    return (units * fontHeight + font.em / 2) / font.em;
}
