#include "swf/text/StaticText.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "swf/format/BodyReader.h"
#include "swf/format/ByteStream.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasY = 0x02;
constexpr uint8_t kHasX = 0x01;
// A TEXTRECORD holds at most 255 glyph entries.
constexpr size_t kMaxGlyphsPerRecord = 255;
// PlaceObject: character id, depth, matrix.
constexpr uint16_t kTagPlaceObject = 4;

class Bits {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used_ == 0) bytes.push_back(0);
            if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    std::vector<uint8_t> bytes;

private:
    int used_ = 0;
};

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

int UnsignedBits(uint32_t v)
{
    int n = 0;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

int SignedBits(int32_t v)
{
    const uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return UnsignedBits(magnitude) + 1;
}

std::vector<uint8_t> RectBytes(const SwfRect& r)
{
    const int n = std::max({SignedBits(r.xmin), SignedBits(r.xmax), SignedBits(r.ymin), SignedBits(r.ymax)});
    Bits bits;
    bits.Put(static_cast<uint32_t>(n), 5);
    for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) bits.Put(static_cast<uint32_t>(v) & ((n >= 32) ? ~0u : ((1u << n) - 1)), n);
    return bits.bytes;
}

bool SameRect(const SwfRect& a, const SwfRect& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

int64_t Scaled(int64_t units, uint16_t height, uint32_t em)
{
    const int64_t v = units * height;
    const int64_t e = em;
    return v >= 0 ? (v + e / 2) / e : -((-v + e / 2) / e);
}

int16_t Kerning(const SwfFont& font, int32_t left, int32_t right)
{
    if (left < 0 || right < 0) return 0;
    const uint16_t l = font.glyphs[static_cast<size_t>(left)].code;
    const uint16_t r = font.glyphs[static_cast<size_t>(right)].code;
    for (const FontKerning& k : font.kerning) {
        if (k.left == l && k.right == r) return k.adjustment;
    }
    return 0;
}

// The extents of a glyph's SHAPE (its points, control points included), in EM units; false
// when it has no point.
bool ShapeExtents(const std::vector<uint8_t>& shape, SwfRect& out)
{
    if (shape.empty()) return false;
    BitReader bits(shape.data(), static_cast<uint32_t>(shape.size()));
    const int fillBits = static_cast<int>(bits.GetUnsigned(4));
    const int lineBits = static_cast<int>(bits.GetUnsigned(4));
    int32_t x = 0;
    int32_t y = 0;
    bool any = false;
    auto at = [&](int32_t px, int32_t py) {
        if (!any) {
            out = SwfRect{px, px, py, py};
            any = true;
        }
        out.xmin = std::min(out.xmin, px);
        out.xmax = std::max(out.xmax, px);
        out.ymin = std::min(out.ymin, py);
        out.ymax = std::max(out.ymax, py);
    };
    while (!bits.Overrun()) {
        if (bits.GetUnsigned(1) == 0) {
            const uint32_t flags = bits.GetUnsigned(5);
            if (flags == 0) break;
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.GetUnsigned(5));
                x = bits.GetSigned(n);
                y = bits.GetSigned(n);
            }
            if (flags & 0x02) bits.GetUnsigned(fillBits);
            if (flags & 0x04) bits.GetUnsigned(fillBits);
            if (flags & 0x08) bits.GetUnsigned(lineBits);
            if (flags & 0x10) return any;  // new styles: not in a glyph
            continue;
        }
        const bool straight = bits.GetUnsigned(1) != 0;
        const int n = static_cast<int>(bits.GetUnsigned(4)) + 2;
        if (straight) {
            if (bits.GetUnsigned(1)) {
                x += bits.GetSigned(n);
                y += bits.GetSigned(n);
            } else if (bits.GetUnsigned(1)) {
                y += bits.GetSigned(n);
            } else {
                x += bits.GetSigned(n);
            }
            at(x, y);
        } else {
            x += bits.GetSigned(n);
            y += bits.GetSigned(n);
            at(x, y);
            x += bits.GetSigned(n);
            y += bits.GetSigned(n);
            at(x, y);
        }
    }
    return any && !bits.Overrun();
}

// A glyph's advance and extents in EM units: the font's own with layout (and for glyphs just
// added, which carry theirs); otherwise the advance the movie's texts draw it with, or its
// outline's width and a tenth of the EM beside it, and the outline's extents.
struct GlyphMetric {
    int64_t advance = 0;
    SwfRect bounds;
};

GlyphMetric MetricOf(const SwfFont& font, uint32_t glyph, const std::map<uint32_t, int64_t>* learned)
{
    const FontGlyph& g = font.glyphs[glyph];
    const bool own = font.hasLayout || g.advance != 0 || g.bounds.xmin != g.bounds.xmax || g.bounds.ymin != g.bounds.ymax;
    if (own) return {g.advance, g.bounds};
    GlyphMetric m;
    const bool shaped = ShapeExtents(g.shape, m.bounds);
    if (learned) {
        if (const auto it = learned->find(glyph); it != learned->end()) {
            m.advance = it->second;
            return m;
        }
    }
    m.advance = shaped ? std::max<int64_t>(0, m.bounds.xmax) + font.em / 10 : font.em / 2;
    return m;
}

}  // namespace

StaticText ReadStaticText(uint16_t code, const uint8_t* body, uint32_t length)
{
    StaticText text;
    text.tagCode = code;
    BodyReader reader(body, length);
    text.id = reader.U16();
    const int32_t rectSize = reader.Overrun() ? -1 : ReadRect(body + 2, length - 2, text.bounds);
    if (rectSize < 0) {
        text.whole = false;
        return text;
    }
    text.boundsBytes.assign(body + 2, body + 2 + rectSize);
    BitReader matrixBits(body, length, (2 + rectSize) * 8);
    text.matrix = ReadMatrix(matrixBits);
    matrixBits.AlignToByte();
    if (matrixBits.Overrun()) {
        text.whole = false;
        return text;
    }
    const uint32_t matrixEnd = static_cast<uint32_t>(matrixBits.BytePosition());
    text.matrixBytes.assign(body + 2 + rectSize, body + matrixEnd);
    reader.Seek(matrixEnd);
    text.glyphBits = reader.U8();
    text.advanceBits = reader.U8();
    if (reader.Overrun() || text.glyphBits > 32 || text.advanceBits > 32) {
        text.whole = false;
        return text;
    }
    for (;;) {
        const uint8_t flags = reader.U8();
        if (reader.Overrun()) {
            text.whole = false;
            return text;
        }
        if (flags == 0) break;
        StaticTextRecord record;
        record.flags = flags;
        if (flags & kHasFont) record.fontId = reader.U16();
        if (flags & kHasColor) {
            const int n = code == TagDefineText2 ? 4 : 3;
            for (int i = 0; i < n; ++i) record.color[i] = reader.U8();
        }
        if (flags & kHasX) record.x = static_cast<int16_t>(reader.U16());
        if (flags & kHasY) record.y = static_cast<int16_t>(reader.U16());
        if (flags & kHasFont) record.height = reader.U16();
        const uint32_t count = reader.U8();
        if (reader.Overrun()) {
            text.whole = false;
            return text;
        }
        BitReader entries(body, length, static_cast<int32_t>(reader.Position() * 8));
        for (uint32_t i = 0; i < count; ++i) {
            StaticGlyphEntry e;
            e.glyph = entries.GetUnsigned(text.glyphBits);
            e.advance = entries.GetSigned(text.advanceBits);
            record.glyphs.push_back(e);
        }
        entries.AlignToByte();
        if (entries.Overrun()) {
            text.whole = false;
            return text;
        }
        reader.Seek(static_cast<uint32_t>(entries.BytePosition()));
        text.records.push_back(std::move(record));
    }
    text.trailing.assign(body + reader.Position(), body + length);
    return text;
}

void FitEntryBits(StaticText& text)
{
    uint32_t widest = 0;
    int advanceBits = 0;
    for (const StaticTextRecord& r : text.records) {
        for (const StaticGlyphEntry& e : r.glyphs) {
            widest = std::max(widest, e.glyph);
            advanceBits = std::max(advanceBits, SignedBits(e.advance));
        }
    }
    text.glyphBits = std::max(1, UnsignedBits(widest));
    text.advanceBits = std::max(1, advanceBits);
}

std::vector<uint8_t> WriteStaticText(const StaticText& text)
{
    std::vector<uint8_t> out;
    PutU16LE(out, text.id);
    SwfRect stored;
    const bool same = ReadRect(text.boundsBytes.data(), static_cast<uint32_t>(text.boundsBytes.size()), stored) > 0 &&
                      SameRect(stored, text.bounds);
    Append(out, same ? text.boundsBytes : RectBytes(text.bounds));
    Append(out, text.matrixBytes);
    out.push_back(static_cast<uint8_t>(text.glyphBits));
    out.push_back(static_cast<uint8_t>(text.advanceBits));
    const uint32_t advanceMask = text.advanceBits >= 32 ? ~0u : ((1u << text.advanceBits) - 1);
    for (const StaticTextRecord& r : text.records) {
        out.push_back(r.flags);
        if (r.flags & kHasFont) PutU16LE(out, r.fontId);
        if (r.flags & kHasColor) {
            const int n = text.tagCode == TagDefineText2 ? 4 : 3;
            for (int i = 0; i < n; ++i) out.push_back(r.color[i]);
        }
        if (r.flags & kHasX) PutU16LE(out, static_cast<uint16_t>(r.x));
        if (r.flags & kHasY) PutU16LE(out, static_cast<uint16_t>(r.y));
        if (r.flags & kHasFont) PutU16LE(out, r.height);
        out.push_back(static_cast<uint8_t>(r.glyphs.size()));
        Bits packed;
        for (const StaticGlyphEntry& e : r.glyphs) {
            packed.Put(e.glyph, text.glyphBits);
            packed.Put(static_cast<uint32_t>(e.advance) & advanceMask, text.advanceBits);
        }
        Append(out, packed.bytes);
    }
    out.push_back(0);  // EndOfRecordsFlag
    Append(out, text.trailing);
    return out;
}

std::vector<StaticTextLine> StaticTextLines(const StaticText& text, const FontTable& fonts)
{
    std::vector<StaticTextLine> lines;
    StaticTextLine style;  // the style in force
    int32_t penX = 0;
    bool started = false;
    for (const StaticTextRecord& r : text.records) {
        if (r.HasFont()) {
            style.fontId = r.fontId;
            style.hasFont = true;
            style.height = r.height;
        }
        if (r.HasColor()) {
            std::copy(r.color, r.color + 4, style.color);
            style.hasColor = true;
        }
        if (r.HasX()) penX = r.x;
        const bool newLine = !started || (r.HasY() && r.y != style.y);
        if (r.HasY()) style.y = r.y;
        if (newLine) {
            StaticTextLine line = style;
            line.characters.clear();
            line.problems.clear();
            line.width = 0;
            line.x = penX;
            lines.push_back(line);
            started = true;
        }
        StaticTextLine& line = lines.back();
        // A line keeps the style of its first record; later records of it change only the pen.
        const SwfFont* font = style.hasFont ? fonts.Find(style.fontId) : nullptr;
        for (const StaticGlyphEntry& e : r.glyphs) {
            if (!style.hasFont) {
                line.problems.push_back("a glyph without a font");
            } else if (!font) {
                line.problems.push_back("font " + std::to_string(style.fontId) + " is not in the movie");
            } else if (e.glyph >= font->glyphs.size() || font->glyphs[e.glyph].character == 0) {
                line.problems.push_back("glyph " + std::to_string(e.glyph) + " is outside font " +
                                        std::to_string(style.fontId) + " (" + std::to_string(font->glyphs.size()) +
                                        " glyphs)");
            } else {
                line.characters.push_back(font->glyphs[e.glyph].character);
            }
            line.width += e.advance;
            penX += e.advance;
        }
    }
    return lines;
}

std::string StaticTextString(const std::vector<StaticTextLine>& lines)
{
    CharacterSet all;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) all.push_back(U'\n');
        all += lines[i].characters;
    }
    return Utf8OfCharacters(all);
}

bool StaticTextMaps(const std::vector<StaticTextLine>& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const StaticTextLine& l) { return l.problems.empty(); });
}

namespace {

// One walk over the top level and the sprites' timelines: the static texts defined, and where
// every character is placed.
// The text colour of a DefineEditText read up to its name: the RGBA before the maximum length
// and the layout, at the end of the fields.
bool EditTextColor(const uint8_t* body, uint32_t length, uint8_t* rgba)
{
    const EditTextLayout layout = ReadEditText(body, length);
    if (layout.read != EditTextRead::Name || !(layout.flags1 & EditHasTextColor)) return false;
    const uint32_t after = (layout.flags1 & EditHasMaxLength ? 2u : 0u) + (layout.flags2 & EditHasLayout ? 9u : 0u);
    if (layout.fieldsEnd < layout.fieldsAt + after + 4) return false;
    std::copy(body + layout.fieldsEnd - after - 4, body + layout.fieldsEnd - after, rgba);
    return true;
}

void WalkMovie(const uint8_t* data, uint32_t size, std::map<uint16_t, MovieStaticText>* texts,
               std::map<uint16_t, std::vector<StaticTextPlacement>>& placements,
               std::map<uint16_t, MovieEditText>* edits = nullptr)
{
    const int32_t first = FindFirstTag(data, size);
    if (first < 0) return;
    auto place = [&](uint16_t id, uint32_t frame, uint16_t sprite) {
        auto& list = placements[id];
        const bool seen = std::any_of(list.begin(), list.end(), [&](const StaticTextPlacement& q) {
            return q.frame == frame && q.sprite == sprite;
        });
        if (!seen) list.push_back({frame, sprite});
    };
    auto walkTimeline = [&](const uint8_t* bytes, uint32_t length, uint32_t start, uint16_t sprite, auto& self) -> void {
        TagWalk walk(bytes, length, start);
        uint32_t frame = 1;
        while (walk.Next()) {
            const uint16_t code = walk.Code();
            BodyReader reader = walk.Reader();
            if (code == TagDefineText || code == TagDefineText2) {
                if (!texts) continue;
                StaticText text = ReadStaticText(code, walk.Body(), walk.Length());
                if (!texts->count(text.id)) (*texts)[text.id].text = std::move(text);
            } else if (code == TagDefineEditText) {
                if (!edits) continue;
                MovieEditText edit;
                edit.facts = ReadEditTextFacts(walk.Body(), walk.Length());
                if (!edit.facts.whole || edits->count(edit.facts.id)) continue;
                edit.hasColor = EditTextColor(walk.Body(), walk.Length(), edit.color);
                edit.sprite = sprite;
                (*edits)[edit.facts.id] = std::move(edit);
            } else if (code == TagShowFrame) {
                ++frame;
            } else if (code == kTagPlaceObject) {
                const uint16_t id = reader.U16();
                if (!reader.Overrun()) place(id, frame, sprite);
            } else if (code == TagPlaceObject2 || code == TagPlaceObject3) {
                const uint8_t flags = reader.U8();
                const uint8_t flags2 = code == TagPlaceObject3 ? reader.U8() : 0;
                reader.Skip(2);  // depth
                if (flags2 & 0x08) reader.String();  // class name
                if (flags & PlaceHasCharacter) {
                    const uint16_t id = reader.U16();
                    if (!reader.Overrun()) place(id, frame, sprite);
                }
            } else if (code == TagDefineSprite && sprite == 0 && walk.Length() >= 4) {
                const uint16_t spriteId = reader.U16();
                self(walk.Body(), walk.Length(), 4, spriteId, self);
            }
        }
    };
    walkTimeline(data, size, static_cast<uint32_t>(first), 0, walkTimeline);
}

}  // namespace

std::map<uint16_t, std::vector<StaticTextPlacement>> ReadCharacterPlacements(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, std::vector<StaticTextPlacement>> placements;
    WalkMovie(data, size, nullptr, placements);
    return placements;
}

std::map<uint16_t, MovieEditText> ReadListedEditTexts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, MovieEditText> edits;
    std::map<uint16_t, std::vector<StaticTextPlacement>> placements;
    WalkMovie(data, size, nullptr, placements, &edits);
    for (auto& [id, edit] : edits) {
        const auto it = placements.find(id);
        if (it != placements.end()) edit.placements = it->second;
    }
    return edits;
}

std::map<uint16_t, MovieStaticText> ReadMovieStaticTexts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, MovieStaticText> texts;
    std::map<uint16_t, std::vector<StaticTextPlacement>> placements;
    WalkMovie(data, size, &texts, placements);
    for (auto& [id, text] : texts) {
        const auto it = placements.find(id);
        if (it != placements.end()) text.placements = it->second;
    }
    return texts;
}

bool LayOutStaticText(StaticText& text, const CharacterSet& newText, const FontTable& fonts,
                      const std::map<uint16_t, std::vector<uint16_t>>& remap, std::string& problem,
                      const LearnedAdvances* learned, const std::map<size_t, ShapedStaticLine>* shaped)
{
    const std::string what = "static text " + std::to_string(text.id);
    if (!text.whole) {
        problem = what + " runs short of its record and cannot be written again";
        return false;
    }
    // The old lines, read with the fonts as they were (before glyphs were added and renumbered).
    FontTable oldFonts = fonts;
    for (const auto& [fontId, map] : remap) {
        auto it = oldFonts.fonts.find(fontId);
        if (it == oldFonts.fonts.end()) continue;
        std::vector<FontGlyph> old(map.size());
        for (size_t i = 0; i < map.size(); ++i) {
            if (map[i] < it->second.glyphs.size()) old[i] = it->second.glyphs[map[i]];
        }
        it->second.glyphs = std::move(old);
    }
    const std::vector<StaticTextLine> oldLines = StaticTextLines(text, oldFonts);
    if (oldLines.empty()) {
        problem = what + " has no glyphs: there is no line whose font and place a new text could take";
        return false;
    }
    for (const StaticTextLine& line : oldLines) {
        if (!line.problems.empty()) {
            problem = what + " has glyphs that draw no known character (" + line.problems.front() +
                      "); it can be listed and exported, not replaced";
            return false;
        }
        const SwfFont* font = fonts.Find(line.fontId);
        if (!font || font->em == 0 || line.height == 0) {
            problem = what + ": font " + std::to_string(line.fontId) + " cannot lay a new text out";
            return false;
        }
    }
    // The alignment of each old line within the bounds, judged from its advances: the edge it
    // keeps nearer. A line that fills the bounds takes the alignment of the others.
    enum Align { Left, Centre, Right, Unknown };
    std::vector<Align> aligns;
    for (const StaticTextLine& line : oldLines) {
        const int64_t left = line.x - int64_t{text.bounds.xmin};
        const int64_t right = int64_t{text.bounds.xmax} - (line.x + line.width);
        const int64_t slack = std::max<int64_t>(20, line.height / 8);
        if (std::llabs(left) <= slack && std::llabs(right) <= slack) {
            aligns.push_back(Unknown);
        } else if (std::llabs(left - right) <= slack) {
            aligns.push_back(Centre);
        } else {
            aligns.push_back(left < right ? Left : Right);
        }
    }
    Align fallback = Left;
    for (Align a : aligns) {
        if (a != Unknown) {
            fallback = a;
            break;
        }
    }
    for (Align& a : aligns) {
        if (a == Unknown) a = fallback;
    }

    std::vector<CharacterSet> newLines(1);
    for (char32_t c : newText) {
        if (c == U'\n') {
            newLines.emplace_back();
        } else if (c != U'\r') {
            newLines.back().push_back(c);
        }
    }
    std::vector<StaticTextRecord> records;
    bool any = false;
    SwfRect bounds;
    for (size_t i = 0; i < newLines.size(); ++i) {
        const size_t from = std::min(i, oldLines.size() - 1);
        const StaticTextLine& old = oldLines[from];
        const SwfFont& font = *fonts.Find(old.fontId);
        const std::map<uint32_t, int64_t>* drawn = nullptr;
        if (learned) {
            if (const auto it = learned->find(old.fontId); it != learned->end()) drawn = &it->second;
        }
        int64_t y = old.y;
        if (i >= oldLines.size()) {
            int64_t step = 0;
            if (oldLines.size() >= 2) step = oldLines.back().y - oldLines[oldLines.size() - 2].y;
            // Ascent and descent are unsigned 16-bit fields (DefineFont3's EM of 20480 takes
            // them past 32767), leading is signed.
            // A leading that would take away more than half the line (some fonts store -32768)
            // is left out.
            if (step <= 0) {
                const int64_t line = int64_t{static_cast<uint16_t>(font.ascent)} + static_cast<uint16_t>(font.descent);
                const int64_t units = line + font.leading >= line / 2 ? line + font.leading : line;
                step = Scaled(units, old.height, font.em);
            }
            // A font that gives no ascent or descent (one without layout) spaces its lines by
            // the height: lines at one y would overlap and read back as one line.
            if (step <= 0) step = old.height;
            y = oldLines.back().y + step * static_cast<int64_t>(i - oldLines.size() + 1);
        }
        // The glyphs and advances of the new line.
        std::vector<StaticGlyphEntry> glyphs;
        std::vector<int32_t> indices;
        int64_t width = 0;
        // A shaped line's glyphs are drawn from `shift` on, its advances as shaped.
        int64_t shift = 0;
        const ShapedStaticLine* shapedLine = nullptr;
        if (shaped) {
            if (const auto it = shaped->find(i); it != shaped->end()) shapedLine = &it->second;
        }
        if (shapedLine && shapedLine->fontId != old.fontId) {
            problem = what + ": line " + std::to_string(i + 1) + " was shaped for another font";
            return false;
        }
        if (shapedLine) {
            shift = shapedLine->start;
            width = shift;
            for (const ShapedStaticGlyph& sg : shapedLine->glyphs) {
                const int32_t g = sg.code ? font.GlyphFor(sg.code) : -1;
                if (g < 0) {
                    problem = what + ": font " + std::to_string(font.id) + " has no glyph for the shaped form of " +
                              CharacterRanges(sg.cluster);
                    return false;
                }
                glyphs.push_back({static_cast<uint32_t>(g), sg.advance});
            }
        }
        for (char32_t c : shapedLine ? CharacterSet() : newLines[i]) {
            const int32_t g = font.GlyphFor(c);
            if (g < 0) {
                if (c < 0x20) continue;  // control characters draw nothing
                problem = what + ": font " + std::to_string(font.id) + " has no glyph for " +
                          CharacterRanges(CharacterSet(1, c));
                return false;
            }
            const int64_t units = MetricOf(font, static_cast<uint32_t>(g), drawn).advance;
            indices.push_back(g);
            glyphs.push_back({static_cast<uint32_t>(g), static_cast<int32_t>(Scaled(units, old.height, font.em))});
        }
        // Kerning moves the glyph before the pair's right glyph.
        for (size_t k = 0; k + 1 < indices.size(); ++k) {
            const int16_t kern = Kerning(font, indices[k], indices[k + 1]);
            if (kern) glyphs[k].advance += static_cast<int32_t>(Scaled(kern, old.height, font.em));
        }
        for (const StaticGlyphEntry& e : glyphs) width += e.advance;
        if (glyphs.empty()) continue;
        const Align align = aligns[from];
        int64_t x = old.x;
        if (align == Right) x = old.x + old.width - width;
        if (align == Centre) x = old.x + (old.width - width) / 2;
        x += shift;
        if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
            problem = what + ": the new line " + std::to_string(i + 1) + " would lie outside the coordinates a text record holds";
            return false;
        }
        // The extents of the glyphs, in the text's own space.
        int64_t pen = x;
        for (size_t k = 0; k < glyphs.size(); ++k) {
            const SwfRect gb = MetricOf(font, glyphs[k].glyph, drawn).bounds;
            SwfRect r{static_cast<int32_t>(pen + Scaled(gb.xmin, old.height, font.em)),
                      static_cast<int32_t>(pen + Scaled(gb.xmax, old.height, font.em)),
                      static_cast<int32_t>(y + Scaled(gb.ymin, old.height, font.em)),
                      static_cast<int32_t>(y + Scaled(gb.ymax, old.height, font.em))};
            if (!any) {
                bounds = r;
                any = true;
            } else {
                bounds.xmin = std::min(bounds.xmin, r.xmin);
                bounds.xmax = std::max(bounds.xmax, r.xmax);
                bounds.ymin = std::min(bounds.ymin, r.ymin);
                bounds.ymax = std::max(bounds.ymax, r.ymax);
            }
            pen += glyphs[k].advance;
        }
        for (size_t start = 0; start < glyphs.size(); start += kMaxGlyphsPerRecord) {
            StaticTextRecord r;
            if (start == 0) {
                r.flags = static_cast<uint8_t>(0x80 | kHasFont | kHasX | kHasY | (old.hasColor ? kHasColor : 0));
                r.fontId = old.fontId;
                r.height = old.height;
                std::copy(old.color, old.color + 4, r.color);
                r.x = static_cast<int16_t>(x);
                r.y = static_cast<int16_t>(y);
            }
            const size_t end = std::min(glyphs.size(), start + kMaxGlyphsPerRecord);
            r.glyphs.assign(glyphs.begin() + static_cast<std::ptrdiff_t>(start),
                            glyphs.begin() + static_cast<std::ptrdiff_t>(end));
            records.push_back(std::move(r));
        }
    }
    // A RECT field holds 31 bits, signed (kMaxCoordinate).
    if (any && (bounds.xmin < -kMaxCoordinate || bounds.xmax > kMaxCoordinate || bounds.ymin < -kMaxCoordinate ||
                bounds.ymax > kMaxCoordinate)) {
        problem = what + ": the new glyphs would reach past the coordinates the text's bounds hold";
        return false;
    }
    text.records = std::move(records);
    // An empty text keeps the top left corner of its bounds as an empty box.
    text.bounds = any ? bounds : SwfRect{text.bounds.xmin, text.bounds.xmin, text.bounds.ymin, text.bounds.ymin};
    FitEntryBits(text);
    return true;
}
