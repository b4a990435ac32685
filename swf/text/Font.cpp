// Reading and writing the font records: the glyph tables of DefineFont, DefineFont2 and
// DefineFont3, the code tables of DefineFontInfo(2) and the fonts' own, layout and kerning,
// align zones and font names.
#include "swf/text/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/TextCodec.h"
#include "swf/format/BodyReader.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

// DefineFont2 / DefineFont3 flags.
constexpr uint8_t kFontHasLayout = 0x80;
constexpr uint8_t kFontShiftJis = 0x40;
constexpr uint8_t kFontSmallText = 0x20;
constexpr uint8_t kFontAnsi = 0x10;
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;
constexpr uint8_t kFontItalic = 0x02;
constexpr uint8_t kFontBold = 0x01;
// DefineFontInfo / DefineFontInfo2 flags.
constexpr uint8_t kInfoSmallText = 0x20;
constexpr uint8_t kInfoShiftJis = 0x10;
constexpr uint8_t kInfoAnsi = 0x08;
constexpr uint8_t kInfoItalic = 0x04;
constexpr uint8_t kInfoBold = 0x02;
constexpr uint8_t kInfoWideCodes = 0x01;

// Windows-1252 at 0x80..0x9F (0 where the code page has no character).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character of a byte code of a narrow code table. Shift-JIS fonts (and fonts of movies
// in the Japanese code page that say nothing) hold JIS X 0201: ASCII and half-width katakana
// at 0xA1..0xDF; ANSI fonts hold Windows-1252.
char32_t NarrowCodeCharacter(uint8_t code, bool shiftJis, bool ansi, int version)
{
    if (code < 0x80) return code;
    const bool japanese = shiftJis || (!ansi && version < kFirstUtf8Version);
    if (japanese) return code >= 0xA1 && code <= 0xDF ? char32_t{0xFF61} + (code - 0xA1) : 0;
    if (code < 0xA0) return kCp1252High[code - 0x80];
    return code;
}

// The byte code of a character in a narrow code table; nullopt when it has none there.
std::optional<uint8_t> NarrowCharacterCode(char32_t c, bool shiftJis, bool ansi, int version)
{
    for (uint32_t code = 0; code < 256; ++code) {
        if (NarrowCodeCharacter(static_cast<uint8_t>(code), shiftJis, ansi, version) == c && (c != 0 || code == 0)) {
            return static_cast<uint8_t>(code);
        }
    }
    return std::nullopt;
}

uint16_t LittleU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t LittleU32(const uint8_t* p) { return LittleU16(p) | static_cast<uint32_t>(LittleU16(p + 2)) << 16; }

std::string NameText(const std::string& bytes, int version)
{
    std::string name = bytes;
    // Some writers count a terminating 0 in the name's length.
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return BytesToDisplay(name, CodePageForVersion(version));
}

// Reads a SHAPE table: glyph i from offsets[i] to offsets[i + 1] (the last to `end`), the
// offsets counted from `base`.
// How much of each glyph a reading keeps (set for the reading of one movie's fonts).
struct Reading {
    bool outlines = true;  // shapes, bounds and zones; otherwise codes, advances and kerning
};

bool ReadShapes(const uint8_t* body, uint32_t length, uint32_t base, const std::vector<uint32_t>& offsets,
                uint32_t end, SwfFont& font, const Reading& reading)
{
    if (font.listing) {
        font.listedCharacters.assign(offsets.size(), 0);
        // Each glyph ends where the next begins (the last at `end`), inside the body.
        const size_t count = offsets.size();
        bool inOrder = count == 0 || uint64_t{base} + offsets[count - 1] <= end;
        for (size_t i = 0; i + 1 < count; ++i) inOrder &= offsets[i] <= offsets[i + 1];
        return inOrder && (count == 0 || end <= length);
    }
    font.glyphs.resize(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint64_t from = uint64_t{base} + offsets[i];
        const uint64_t to = i + 1 < offsets.size() ? uint64_t{base} + offsets[i + 1] : end;
        if (from > to || to > length) return false;
        if (reading.outlines) font.glyphs[i].shape.assign(body + from, body + to);
    }
    return true;
}

// The `n` bits (n <= 32) at bit `at` of the bytes, most significant first; the bytes hold them.
uint32_t BitsAt(const uint8_t* bytes, uint64_t at, int n)
{
    uint64_t window = 0;
    const uint64_t first = at / 8;
    const int skip = static_cast<int>(at % 8);
    const int count = (skip + n + 7) / 8;
    for (int i = 0; i < count; ++i) window = (window << 8) | bytes[first + static_cast<uint64_t>(i)];
    window >>= count * 8 - skip - n;
    return static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
}

int32_t SignedOf(uint32_t bits, int n)
{
    if (n == 0) return 0;
    return (bits >> (n - 1)) & 1u ? static_cast<int32_t>(bits | ~((uint64_t{1} << n) - 1)) : static_cast<int32_t>(bits);
}

// The RECT at the reader's position, read a field at a time (a font holds one per glyph).
SwfRect ReadGlyphRect(BodyReader& reader)
{
    SwfRect rect;
    if (reader.Remaining() == 0) {
        reader.Skip(1);
        return rect;
    }
    const uint8_t* bytes = reader.Here();
    const int n = bytes[0] >> 3;
    const uint32_t size = static_cast<uint32_t>((5 + 4 * n + 7) / 8);
    if (!reader.Holds(size)) {
        reader.Skip(size);
        return rect;
    }
    rect.xmin = SignedOf(BitsAt(bytes, 5, n), n);
    rect.xmax = SignedOf(BitsAt(bytes, 5 + static_cast<uint64_t>(n), n), n);
    rect.ymin = SignedOf(BitsAt(bytes, 5 + 2 * static_cast<uint64_t>(n), n), n);
    rect.ymax = SignedOf(BitsAt(bytes, 5 + 3 * static_cast<uint64_t>(n), n), n);
    reader.Skip(size);
    return rect;
}

void ReadDefineFont(BodyReader reader, SwfFont& font, const Reading& reading)
{
    font.tagCode = TagDefineFont;
    font.em = 1024;
    font.id = reader.U16();
    if (reader.Remaining() == 0) return;  // no glyphs at all
    const uint32_t base = reader.Position();
    const uint32_t first = reader.U16();
    const uint32_t count = first / 2;
    if (reader.Overrun() || first % 2 != 0 || count == 0) {
        font.whole = false;
        return;
    }
    std::vector<uint32_t> offsets{first};
    for (uint32_t i = 1; i < count; ++i) offsets.push_back(reader.U16());
    if (reader.Overrun() || !ReadShapes(reader.Bytes(), reader.Length(), base, offsets, reader.Length(), font, reading)) {
        font.whole = false;
        font.glyphs.clear();
        font.listedCharacters.clear();
    }
}

// The code table of the font's glyphs, one code each (a byte, or UCS-2 with wide codes).
void ReadCodes(BodyReader& reader, SwfFont& font, int version)
{
    const auto characterOf = [&](uint16_t code) -> char32_t {
        return font.wideCodes ? code : NarrowCodeCharacter(static_cast<uint8_t>(code), font.shiftJis, font.ansi, version);
    };
    if (font.listing) {
        for (char32_t& c : font.listedCharacters) c = characterOf(font.wideCodes ? reader.U16() : reader.U8());
        return;
    }
    for (FontGlyph& g : font.glyphs) {
        g.code = font.wideCodes ? reader.U16() : reader.U8();
        g.character = characterOf(g.code);
    }
}

void ReadFontInfo(BodyReader reader, uint16_t code, SwfFont& font, int version)
{
    reader.U16();  // the font id, known already
    const uint8_t nameLength = reader.U8();
    std::string name;
    for (uint32_t i = 0; i < nameLength; ++i) name.push_back(static_cast<char>(reader.U8()));
    const uint8_t flags = reader.U8();
    if (code == TagDefineFontInfo2) font.language = reader.U8();
    font.infoCode = code;
    font.nameBytes = name;
    font.name = NameText(name, version);
    font.smallText = (flags & kInfoSmallText) != 0;
    font.shiftJis = (flags & kInfoShiftJis) != 0;
    font.ansi = (flags & kInfoAnsi) != 0;
    font.italic = (flags & kInfoItalic) != 0;
    font.bold = (flags & kInfoBold) != 0;
    font.wideCodes = (flags & kInfoWideCodes) != 0;
    ReadCodes(reader, font, version);
    if (reader.Overrun()) font.whole = false;
}

void ReadDefineFont23(BodyReader reader, uint16_t code, SwfFont& font, int version, const Reading& reading)
{
    font.tagCode = code;
    font.em = code == TagDefineFont3 ? 20480 : 1024;
    font.id = reader.U16();
    const uint8_t flags = reader.U8();
    font.hasLayout = (flags & kFontHasLayout) != 0;
    font.shiftJis = (flags & kFontShiftJis) != 0;
    font.smallText = (flags & kFontSmallText) != 0;
    font.ansi = (flags & kFontAnsi) != 0;
    font.wideOffsets = (flags & kFontWideOffsets) != 0;
    font.wideCodes = (flags & kFontWideCodes) != 0;
    font.italic = (flags & kFontItalic) != 0;
    font.bold = (flags & kFontBold) != 0;
    font.language = reader.U8();
    const uint8_t nameLength = reader.U8();
    std::string name;
    for (uint32_t i = 0; i < nameLength; ++i) name.push_back(static_cast<char>(reader.U8()));
    font.nameBytes = name;
    font.name = NameText(name, version);
    const uint32_t count = reader.U16();
    if (reader.Overrun()) {
        font.whole = false;
        return;
    }
    const uint32_t base = reader.Position();
    std::vector<uint32_t> offsets(count);
    const uint32_t offsetSize = font.wideOffsets ? 4 : 2;
    if (reader.Holds(uint64_t{count} * offsetSize)) {
        // Read straight from the body, which holds them all.
        const uint8_t* at = reader.Here();
        if (font.wideOffsets) {
            for (uint32_t i = 0; i < count; ++i) offsets[i] = LittleU32(at + i * 4);
        } else {
            for (uint32_t i = 0; i < count; ++i) offsets[i] = LittleU16(at + i * 2);
        }
        reader.Skip(uint64_t{count} * offsetSize);
    } else {
        for (uint32_t i = 0; i < count; ++i) offsets[i] = font.wideOffsets ? reader.U32() : reader.U16();
    }
    // A font without glyphs may end here (or hold a code table offset and nothing else).
    if (count == 0 && !font.hasLayout) return;
    const uint32_t codeTableOffset = font.wideOffsets ? reader.U32() : reader.U16();
    if (reader.Overrun()) {
        font.whole = false;
        return;
    }
    const uint64_t codeTable = uint64_t{base} + codeTableOffset;
    if (codeTable > reader.Length() ||
        !ReadShapes(reader.Bytes(), reader.Length(), base, offsets, static_cast<uint32_t>(codeTable), font, reading)) {
        font.whole = false;
        font.glyphs.clear();
        font.listedCharacters.clear();
        return;
    }
    reader.Seek(codeTable);
    const size_t glyphCount = font.GlyphCount();
    if (font.wideCodes && reader.Holds(uint64_t{glyphCount} * 2)) {
        const uint8_t* at = reader.Here();
        if (font.listing) {
            char32_t* const characters = font.listedCharacters.data();
            for (size_t i = 0; i < glyphCount; ++i) characters[i] = LittleU16(at + 2 * i);
        } else {
            for (size_t i = 0; i < glyphCount; ++i) {
                font.glyphs[i].code = LittleU16(at + 2 * i);
                font.glyphs[i].character = font.glyphs[i].code;
            }
        }
        reader.Skip(uint64_t{glyphCount} * 2);
    } else {
        ReadCodes(reader, font, version);
    }
    if (font.hasLayout) {
        font.ascent = static_cast<int16_t>(reader.U16());
        font.descent = static_cast<int16_t>(reader.U16());
        font.leading = static_cast<int16_t>(reader.U16());
        if (font.listing) {
            // A listing shows no advances: they are passed.
            if (reader.Holds(uint64_t{glyphCount} * 2)) {
                reader.Skip(uint64_t{glyphCount} * 2);
            } else {
                for (size_t i = 0; i < glyphCount; ++i) reader.U16();
            }
        } else if (reader.Holds(uint64_t{glyphCount} * 2)) {
            const uint8_t* at = reader.Here();
            for (size_t i = 0; i < glyphCount; ++i) font.glyphs[i].advance = static_cast<int16_t>(LittleU16(at + 2 * i));
            reader.Skip(uint64_t{glyphCount} * 2);
        } else {
            for (FontGlyph& g : font.glyphs) g.advance = static_cast<int16_t>(reader.U16());
        }
        if (reading.outlines) {
            for (FontGlyph& g : font.glyphs) g.bounds = ReadGlyphRect(reader);
        } else {
            // Each RECT passed by its size alone, as its first byte gives it; past the end of
            // the body each counts one byte.
            const uint8_t* bytes = reader.Bytes();
            const uint64_t length = reader.Length();
            uint64_t at = reader.Position();
            size_t i = 0;
            if (at < length) {
                // Bounds of one field width, as most fonts have them, are passed without
                // the size of each waiting for the one before: while each starts with the
                // width of the first, each is as long as the first.
                const uint8_t width = bytes[at] >> 3;
                const uint64_t size = (5 + 4 * width + 7) / 8;
                while (i < glyphCount && at < length && bytes[at] >> 3 == width) {
                    at += size;
                    ++i;
                }
            }
            for (; i < glyphCount; ++i) at += at < length ? (5 + 4 * (bytes[at] >> 3) + 7) / 8 : 1;
            reader.Seek(at);
        }
        const uint32_t kerningCount = reader.U16();
        for (uint32_t i = 0; i < kerningCount && !reader.Overrun(); ++i) {
            FontKerning k;
            k.left = font.wideCodes ? reader.U16() : reader.U8();
            k.right = font.wideCodes ? reader.U16() : reader.U8();
            k.adjustment = static_cast<int16_t>(reader.U16());
            font.kerning.push_back(k);
        }
    }
    if (reader.Overrun()) font.whole = false;
}

void ReadAlignZones(BodyReader reader, SwfFont& font, const Reading& reading)
{
    reader.U16();
    font.alignHint = reader.U8();
    font.hasAlignZones = true;
    for (size_t i = 0; i < font.GlyphCount(); ++i) {
        const uint32_t start = reader.Position();
        const uint32_t zones = reader.U8();
        reader.Skip(uint64_t{zones} * 4 + 1);
        if (reader.Overrun()) {
            font.whole = false;
            return;
        }
        if (reading.outlines) font.glyphs[i].zone.assign(reader.Bytes() + start, reader.Here());
    }
}

void ReadFontName(BodyReader reader, SwfFont& font)
{
    reader.U16();
    font.hasFontName = true;
    font.fontNameBytes = reader.String();
    font.copyrightBytes = reader.String();
}

// ---- writing ----

class Bytes {
public:
    void U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Put(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
    void Put(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void PatchU16(size_t at, uint32_t v)
    {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void PatchU32(size_t at, uint32_t v)
    {
        PatchU16(at, v);
        PatchU16(at + 2, v >> 16);
    }
    // A RECT: the field width n (5 bits), then the four values in n bits each, zero-padded.
    void Rect(const SwfRect& r)
    {
        int n = 1;
        for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) {
            const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? ~v : v);
            n = std::max(n, magnitude == 0 ? 1 : 33 - __builtin_clz(magnitude));
        }
        uint64_t pending = static_cast<uint64_t>(n);
        int count = 5;
        for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) {
            pending = (pending << n) | (static_cast<uint32_t>(v) & ((uint64_t{1} << n) - 1));
            count += n;
            while (count >= 8) {
                count -= 8;
                out.push_back(static_cast<uint8_t>(pending >> count));
            }
        }
        if (count > 0) out.push_back(static_cast<uint8_t>(pending << (8 - count)));
    }
    std::vector<uint8_t> out;
};

uint8_t InfoFlags(const SwfFont& font)
{
    return (font.smallText ? kInfoSmallText : 0) | (font.shiftJis ? kInfoShiftJis : 0) | (font.ansi ? kInfoAnsi : 0) |
           (font.italic ? kInfoItalic : 0) | (font.bold ? kInfoBold : 0) | (font.wideCodes ? kInfoWideCodes : 0);
}

void WriteCode(Bytes& b, const SwfFont& font, uint16_t code)
{
    if (font.wideCodes) {
        b.U16(code);
    } else {
        b.U8(code);
    }
}

std::vector<uint8_t> WriteDefineFont(const SwfFont& font)
{
    Bytes b;
    b.U16(font.id);
    const size_t count = font.glyphs.size();
    uint64_t offset = count * 2;
    for (const FontGlyph& g : font.glyphs) {
        if (offset > 0xFFFF) return {};
        b.U16(static_cast<uint32_t>(offset));
        offset += g.shape.size();
    }
    for (const FontGlyph& g : font.glyphs) b.Put(g.shape);
    return std::move(b.out);
}

std::vector<uint8_t> WriteFontInfo(const SwfFont& font)
{
    Bytes b;
    b.U16(font.id);
    b.U8(static_cast<uint32_t>(font.nameBytes.size()));
    b.Put(font.nameBytes);
    b.U8(InfoFlags(font));
    if (font.infoCode == TagDefineFontInfo2) b.U8(font.language);
    for (const FontGlyph& g : font.glyphs) WriteCode(b, font, g.code);
    return std::move(b.out);
}

std::vector<uint8_t> WriteDefineFont23(const SwfFont& font)
{
    const size_t count = font.glyphs.size();
    uint64_t shapes = 0;
    for (const FontGlyph& g : font.glyphs) shapes += g.shape.size();
    // Offsets count from the offset table; the code table follows the shapes.
    const bool wide = font.wideOffsets || count * 2 + 2 + shapes > 0xFFFF;
    if (count > 0xFFFF || (wide ? count * 4 + 4 : count * 2 + 2) + shapes > 0xFFFFFFFFu) return {};
    Bytes b;
    // Room for all of it at once: a RECT takes at most 17 bytes, a kerning pair 6.
    b.out.reserve(8 + font.nameBytes.size() + (wide ? 4 : 2) * (count + 1) + shapes + 2 * count +
                  (font.hasLayout ? 8 + count * 19 + font.kerning.size() * 6 : 0));
    b.U16(font.id);
    const uint8_t flags = (font.hasLayout ? kFontHasLayout : 0) | (font.shiftJis ? kFontShiftJis : 0) |
                          (font.smallText ? kFontSmallText : 0) | (font.ansi ? kFontAnsi : 0) |
                          (wide ? kFontWideOffsets : 0) | (font.wideCodes ? kFontWideCodes : 0) |
                          (font.italic ? kFontItalic : 0) | (font.bold ? kFontBold : 0);
    b.U8(flags);
    b.U8(font.language);
    b.U8(static_cast<uint32_t>(font.nameBytes.size()));
    b.Put(font.nameBytes);
    b.U16(static_cast<uint32_t>(count));
    uint64_t offset = (wide ? 4 : 2) * (count + 1);
    for (const FontGlyph& g : font.glyphs) {
        if (wide) b.U32(static_cast<uint32_t>(offset)); else b.U16(static_cast<uint32_t>(offset));
        offset += g.shape.size();
    }
    if (wide) b.U32(static_cast<uint32_t>(offset)); else b.U16(static_cast<uint32_t>(offset));
    for (const FontGlyph& g : font.glyphs) b.Put(g.shape);
    for (const FontGlyph& g : font.glyphs) WriteCode(b, font, g.code);
    if (font.hasLayout) {
        b.U16(static_cast<uint16_t>(font.ascent));
        b.U16(static_cast<uint16_t>(font.descent));
        b.U16(static_cast<uint16_t>(font.leading));
        for (const FontGlyph& g : font.glyphs) b.U16(static_cast<uint16_t>(g.advance));
        for (const FontGlyph& g : font.glyphs) b.Rect(g.bounds);
        b.U16(static_cast<uint32_t>(std::min<size_t>(font.kerning.size(), 0xFFFF)));
        for (size_t i = 0; i < font.kerning.size() && i < 0xFFFF; ++i) {
            WriteCode(b, font, font.kerning[i].left);
            WriteCode(b, font, font.kerning[i].right);
            b.U16(static_cast<uint16_t>(font.kerning[i].adjustment));
        }
    }
    return std::move(b.out);
}

// A zone record that hints nothing: two zones at 0 of width 0, neither mask bit set.
const std::vector<uint8_t> kNeutralZone = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> WriteAlignZones(const SwfFont& font)
{
    Bytes b;
    b.U16(font.id);
    b.U8(font.alignHint);
    for (const FontGlyph& g : font.glyphs) b.Put(g.zone.empty() ? kNeutralZone : g.zone);
    return std::move(b.out);
}

// Line breaks and other control characters draw nothing and are never missing.
bool DrawsNothing(char32_t c) { return c < 0x20 || c == 0x7F; }

bool Utf8Next(const std::string& s, size_t& i, char32_t& c)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    int extra = 0;
    if (b0 < 0x80) {
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        c = b0 & 0x1F;
        extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
        c = b0 & 0x0F;
        extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
        c = b0 & 0x07;
        extra = 3;
    } else {
        ++i;
        return false;
    }
    if (i + extra >= s.size() && extra > 0) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += 1 + extra;
    return true;
}

}  // namespace

int32_t SwfFont::GlyphFor(char32_t character) const
{
    for (size_t i = 0; i < GlyphCount(); ++i) {
        if (CharacterOf(i) == character) return static_cast<int32_t>(i);
    }
    return -1;
}

CharacterSet SwfFont::Missing(const CharacterSet& text) const
{
    // A code table sorted by character (as players want it) is searched as it stands.
    const size_t count = GlyphCount();
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = !(CharacterOf(i) < CharacterOf(i - 1));
    const CharacterSet covered = sorted ? CharacterSet() : Covered();
    CharacterSet missing;
    for (char32_t c : SortedSet(text)) {
        if (DrawsNothing(c)) continue;
        bool has = false;
        if (sorted) {
            // The first glyph whose character is not below c.
            size_t low = 0;
            size_t high = count;
            while (low < high) {
                const size_t middle = low + (high - low) / 2;
                if (CharacterOf(middle) < c) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            has = low < count && CharacterOf(low) == c;
        } else {
            has = std::binary_search(covered.begin(), covered.end(), c);
        }
        if (!has) missing.push_back(c);
    }
    return missing;
}

CharacterSet SwfFont::Covered() const
{
    if (listing) {
        const bool ascending = std::adjacent_find(listedCharacters.begin(), listedCharacters.end(),
                                                  [](char32_t a, char32_t b) { return a >= b; }) == listedCharacters.end();
        return ascending ? listedCharacters : SortedSet(listedCharacters);
    }
    const size_t count = GlyphCount();
    CharacterSet all(count, 0);
    bool ascending = true;
    for (size_t i = 0; i < count; ++i) {
        all[i] = CharacterOf(i);
        ascending = ascending && (i == 0 || all[i - 1] < all[i]);
    }
    return ascending ? all : SortedSet(std::move(all));
}

const SwfFont* FontTable::Find(uint16_t id) const
{
    const auto it = fonts.find(id);
    return it == fonts.end() ? nullptr : &it->second;
}

const SwfFont* FontTable::FindByName(const std::string& name) const
{
    const SwfFont* device = nullptr;
    for (const auto& [id, font] : fonts) {
        if (font.name != name) continue;
        if (font.Embedded()) return &font;
        if (!device) device = &font;
    }
    return device;
}

FontTable ReadMovieFonts(const uint8_t* data, uint32_t size, FontReading what)
{
    Reading reading;
    reading.outlines = what == FontReading::Whole;
    FontTable table;
    const int32_t first = FindFirstTag(data, size);
    if (first < 0) return table;
    const int version = size > 3 ? data[3] : 0;
    TagWalk walk(data, size, static_cast<uint32_t>(first));
    while (walk.Next()) {
        const uint16_t code = walk.Code();
        if (code != TagDefineFont && code != TagDefineFont2 && code != TagDefineFont3 && code != TagDefineFontInfo &&
            code != TagDefineFontInfo2 && code != TagDefineFontAlignZones && code != TagDefineFontName) {
            continue;
        }
        BodyReader reader = walk.Reader();
        const uint16_t id = reader.U16();
        if (reader.Overrun()) continue;
        if (code == TagDefineFont || code == TagDefineFont2 || code == TagDefineFont3) {
            // A second definition of the same id is not the font the fields see.
            if (table.fonts.count(id)) continue;
            SwfFont font;
            font.movieVersion = version;
            font.listing = what == FontReading::Listing;
            if (code == TagDefineFont) {
                ReadDefineFont(walk.Reader(), font, reading);
            } else {
                ReadDefineFont23(walk.Reader(), code, font, version, reading);
            }
            table.fonts.emplace(id, std::move(font));
            continue;
        }
        auto it = table.fonts.find(id);
        if (it == table.fonts.end()) continue;
        SwfFont& font = it->second;
        switch (code) {
        case TagDefineFontInfo:
        case TagDefineFontInfo2:
            if (font.tagCode == TagDefineFont && font.infoCode == 0) ReadFontInfo(walk.Reader(), code, font, version);
            break;
        case TagDefineFontAlignZones:
            if (!font.hasAlignZones) ReadAlignZones(walk.Reader(), font, reading);
            break;
        case TagDefineFontName:
            if (!font.hasFontName) ReadFontName(walk.Reader(), font);
            break;
        default: break;
        }
    }
    return table;
}

std::vector<uint16_t> AddGlyphs(SwfFont& font, std::vector<NewGlyph> glyphs,
                                const std::vector<CharacterKerning>& kerning)
{
    const size_t oldCount = font.glyphs.size();
    {
        // Characters the font draws already keep their glyphs.
        const CharacterSet have = font.Covered();
        std::erase_if(glyphs, [&](const NewGlyph& n) { return std::binary_search(have.begin(), have.end(), n.character); });
    }
    std::vector<FontGlyph> old = std::move(font.glyphs);
    // Every code as the table will store it: narrow when each character has a byte code.
    const int version = font.movieVersion;
    bool narrow = !font.wideCodes;
    for (size_t i = 0; i < glyphs.size() && narrow; ++i) {
        if (!NarrowCharacterCode(glyphs[i].character, font.shiftJis, font.ansi, version)) narrow = false;
    }
    std::vector<uint16_t> oldCodes(oldCount);
    std::vector<uint16_t> newCodes(glyphs.size());
    std::map<uint16_t, uint16_t> oldToNewCode;
    for (size_t i = 0; i < oldCount; ++i) {
        oldCodes[i] = narrow ? old[i].code : static_cast<uint16_t>(old[i].character);
        oldToNewCode[old[i].code] = oldCodes[i];
    }
    for (size_t i = 0; i < glyphs.size(); ++i) {
        newCodes[i] = narrow ? *NarrowCharacterCode(glyphs[i].character, font.shiftJis, font.ansi, version)
                             : static_cast<uint16_t>(glyphs[i].character);
    }
    if (!narrow && !font.wideCodes) {
        font.wideCodes = true;
        // A wide table holds UCS-2 whatever the movie's code page.
        font.shiftJis = false;
        font.ansi = false;
        for (FontKerning& k : font.kerning) {
            k.left = oldToNewCode.count(k.left) ? oldToNewCode[k.left] : k.left;
            k.right = oldToNewCode.count(k.right) ? oldToNewCode[k.right] : k.right;
        }
    }
    // The table sorted by code, the old glyphs before new ones of the same code (a stable
    // sort of the old glyphs followed by the new): a merge when both come sorted, as a rule.
    const size_t count = oldCount + glyphs.size();
    std::vector<size_t> order;
    order.reserve(count);
    if (std::is_sorted(oldCodes.begin(), oldCodes.end()) && std::is_sorted(newCodes.begin(), newCodes.end())) {
        size_t i = 0;
        size_t j = 0;
        while (i < oldCount || j < newCodes.size()) {
            if (j == newCodes.size() || (i < oldCount && oldCodes[i] <= newCodes[j])) {
                order.push_back(i++);
            } else {
                order.push_back(oldCount + j++);
            }
        }
    } else {
        const auto codeOf = [&](size_t k) { return k < oldCount ? oldCodes[k] : newCodes[k - oldCount]; };
        for (size_t k = 0; k < count; ++k) order.push_back(k);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return codeOf(a) < codeOf(b); });
    }
    std::vector<uint16_t> remap(oldCount);
    font.glyphs.clear();
    font.glyphs.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const size_t from = order[k];
        if (from < oldCount) {
            remap[from] = static_cast<uint16_t>(k);
            font.glyphs.push_back(std::move(old[from]));
            font.glyphs.back().code = oldCodes[from];
            continue;
        }
        NewGlyph& n = glyphs[from - oldCount];
        FontGlyph& g = font.glyphs.emplace_back();
        g.shape = std::move(n.shape);
        g.code = newCodes[from - oldCount];
        g.character = n.character;
        g.advance = n.advance;
        g.bounds = n.bounds;
        if (font.hasAlignZones) g.zone = kNeutralZone;
    }
    if (font.hasLayout && !font.kerning.empty()) {
        for (const CharacterKerning& k : kerning) {
            const int32_t l = font.GlyphFor(k.left);
            const int32_t r = font.GlyphFor(k.right);
            if (l < 0 || r < 0 || k.adjustment == 0) continue;
            const uint16_t lc = font.glyphs[l].code;
            const uint16_t rc = font.glyphs[r].code;
            const bool known = std::any_of(font.kerning.begin(), font.kerning.end(),
                                           [&](const FontKerning& f) { return f.left == lc && f.right == rc; });
            if (!known) font.kerning.push_back({lc, rc, k.adjustment});
        }
    }
    return remap;
}

FontRecords WriteFontRecords(const SwfFont& font)
{
    FontRecords records;
    if (font.glyphs.size() > 0xFFFF) return records;
    if (font.tagCode == TagDefineFont) {
        records.font = WriteDefineFont(font);
        if (font.infoCode != 0 && !records.font.empty()) records.info = WriteFontInfo(font);
    } else {
        records.font = WriteDefineFont23(font);
    }
    if (font.hasAlignZones && !records.font.empty()) records.alignZones = WriteAlignZones(font);
    return records;
}

CharacterSet MovieTextCharacters(const std::string& bytes, int swfVersion)
{
    const std::string utf8 = swfVersion >= kFirstUtf8Version ? bytes : BytesToDisplay(bytes, CodePage::Cp932);
    CharacterSet out;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        if (Utf8Next(utf8, i, c)) out.push_back(c);
    }
    return out;
}

namespace {

// A character as the ranges show it: spaces and control characters by their numbers
// ("U+0020"), everything else as itself.
void AppendShown(std::string& out, char32_t c)
{
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || (c >= 0x2000 && c <= 0x200F) || c == 0x3000) {
        static const char kDigits[] = "0123456789ABCDEF";
        char hex[16];
        int n = 0;
        for (unsigned v = static_cast<unsigned>(c); v != 0 || n < 4; v >>= 4) hex[n++] = kDigits[v & 0xF];
        out += "U+";
        while (n > 0) out.push_back(hex[--n]);
        return;
    }
    AppendUtf8(out, c);
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
        const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                               static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

std::string Utf8OfCharacters(const CharacterSet& characters)
{
    std::string out;
    out.reserve(characters.size());
    for (char32_t c : characters) AppendUtf8(out, c);
    return out;
}

std::string CharacterRanges(const CharacterSet& characters)
{
    std::string out;
    AppendCharacterRanges(out, characters);
    return out;
}

void AppendCharacterRanges(std::string& out, const CharacterSet& characters)
{
    // Sets come sorted, each character once, as a rule: those are not copied.
    const bool ascending = std::adjacent_find(characters.begin(), characters.end(),
                                              [](char32_t a, char32_t b) { return a >= b; }) == characters.end();
    const CharacterSet sortedCopy = ascending ? CharacterSet() : SortedSet(characters);
    const CharacterSet& set = ascending ? characters : sortedCopy;
    for (size_t i = 0; i < set.size();) {
        size_t j = i;
        while (j + 1 < set.size() && set[j + 1] == set[j] + 1) ++j;
        if (i != 0) out += ' ';
        AppendShown(out, set[i]);
        if (j > i) {
            out += j == i + 1 ? ' ' : '-';
            AppendShown(out, set[j]);
        }
        i = j + 1;
    }
}

CharacterSet MissingOf(const CharacterSet& covered, const CharacterSet& text)
{
    CharacterSet missing;
    for (char32_t c : text) {
        if (DrawsNothing(c) || std::binary_search(covered.begin(), covered.end(), c)) continue;
        missing.push_back(c);
    }
    return SortedSet(std::move(missing));
}

CharacterSet SortedSet(CharacterSet characters)
{
    // Most sets come sorted already.
    if (std::adjacent_find(characters.begin(), characters.end(), [](char32_t a, char32_t b) { return a >= b; }) ==
        characters.end()) {
        return characters;
    }
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    return characters;
}
