// quorvant-cli fonts: every font of a movie with what it covers and the texts that use it.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/FontJson.h"
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
#include "swf/format/TagCode.h"

namespace {

struct FontsOptions {
    std::string movie;
    bool json = false;
};

// The output is written into one string, piece by piece, and printed at once.
void AppendNumber(std::string& out, int64_t value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    out.append(p, end);
}

// The length of the well-formed UTF-8 sequence at `p` (before `end`), 0 when there is none.
size_t Utf8Length(const unsigned char* p, const unsigned char* end)
{
    const auto follows = [&](size_t k, unsigned char low, unsigned char high) {
        return p + k < end && p[k] >= low && p[k] <= high;
    };
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// A JSON string as the JSON library writes it (UTF-8 kept, the quote, the backslash and
// control characters escaped). Text that is not well-formed UTF-8 is left to the library,
// which puts U+FFFD for what it cannot read.
void AppendJsonString(std::string& out, const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    for (const unsigned char* q = p; q < end;) {
        const size_t n = Utf8Length(q, end);
        if (n == 0) {
            out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        q += n;
    }
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const unsigned char* run = p;
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(end - run));
    out += '"';
}

// The pieces of the JSON, indented as the library indents by two. A key comes with what
// stands before it and after it as one literal: ",\n      \"name\": ".
template <size_t N>
void Literal(std::string& out, const char (&text)[N])
{
    out.append(text, N - 1);
}
template <size_t N>
void NumberField(std::string& out, const char (&key)[N], int64_t value)
{
    Literal(out, key);
    AppendNumber(out, value);
}
template <size_t N>
void BoolField(std::string& out, const char (&key)[N], bool value)
{
    Literal(out, key);
    if (value) {
        Literal(out, "true");
    } else {
        Literal(out, "false");
    }
}
template <size_t N>
void StringField(std::string& out, const char (&key)[N], const std::string& value)
{
    Literal(out, key);
    AppendJsonString(out, value);
}

// The characters as a JSON string of their UTF-8, as AppendJsonString(Utf8OfCharacters())
// writes them.
void AppendJsonCharacters(std::string& out, const CharacterSet& characters)
{
    // Code points that UTF-8 cannot hold (surrogates, beyond U+10FFFF) go the long way.
    for (char32_t c : characters) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            AppendJsonString(out, Utf8OfCharacters(characters));
            return;
        }
    }
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char32_t c : characters) {
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            switch (c) {
            case '"': Literal(out, "\\\""); break;
            case '\\': Literal(out, "\\\\"); break;
            case '\b': Literal(out, "\\b"); break;
            case '\f': Literal(out, "\\f"); break;
            case '\n': Literal(out, "\\n"); break;
            case '\r': Literal(out, "\\r"); break;
            case '\t': Literal(out, "\\t"); break;
            default:
                Literal(out, "\\u00");
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
}

// Who uses a font: the fields that draw with it (with what their text lacks) and the static texts.
struct FieldUse {
    const EditTextFacts* field;
    bool embedded;
    CharacterSet missing;
};
struct FontUses {
    const SwfFont* font;
    // The characters the font covers, ascending: its code table itself when that is so
    // (as a rule), else a sorted copy.
    const CharacterSet* covered;
    CharacterSet sortedCopy;
    std::vector<FieldUse> fields;
    std::vector<uint16_t> texts;
};

bool Ascending(const CharacterSet& set)
{
    return std::adjacent_find(set.begin(), set.end(), [](char32_t a, char32_t b) { return a >= b; }) == set.end();
}

// Movie bytes of printable ASCII alone, which every code page shows as they are.
bool PrintableAscii(const std::string& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

FontUses* UsesOf(std::vector<FontUses>& all, uint16_t id)
{
    const auto it = std::lower_bound(all.begin(), all.end(), id,
                                     [](const FontUses& u, uint16_t key) { return u.font->id < key; });
    return it != all.end() && it->font->id == id ? &*it : nullptr;
}

void WriteFontText(std::string& out, const FontUses& u, CodePage codePage)
{
    const SwfFont& font = *u.font;
    out += "font ";
    AppendNumber(out, font.id);
    out += " (";
    out += TagName(font.tagCode);
    out += "): \"";
    out += font.name;
    out += '"';
    if (font.bold) out += " bold";
    if (font.italic) out += " italic";
    out += font.Embedded() ? ", embedded outlines, " : ", device font, ";
    AppendNumber(out, static_cast<int64_t>(font.GlyphCount()));
    out += font.GlyphCount() == 1 ? " glyph, EM " : " glyphs, EM ";
    AppendNumber(out, font.em);
    if (!font.whole) out += ", not read whole";
    out += '\n';
    if (!u.covered->empty()) {
        out += "  covers: ";
        AppendCharacterRanges(out, *u.covered);
        out += '\n';
    }
    for (const FieldUse& f : u.fields) {
        out += "  edit text ";
        AppendNumber(out, f.field->id);
        out += ": \"";
        const std::string& text = f.field->initialText;
        if (codePage == CodePage::Utf8 && PrintableAscii(text)) {
            out += text;
        } else {
            out += ForTerminal(text, codePage);
        }
        out += '"';
        if (!f.embedded) out += " (device font)";
        if (!f.missing.empty()) {
            out += ", missing ";
            AppendCharacterRanges(out, f.missing);
        }
        out += '\n';
    }
    for (uint16_t t : u.texts) {
        out += "  static text ";
        AppendNumber(out, t);
        out += '\n';
    }
}

void WriteFontJson(std::string& out, const FontUses& u, CodePage codePage, bool first)
{
    const SwfFont& font = *u.font;
    if (first) {
        Literal(out, "\n    {");
    } else {
        Literal(out, ",\n    {");
    }
    NumberField(out, "\n      \"id\": ", font.id);
    Literal(out, ",\n      \"tag\": \"");
    out += TagName(font.tagCode);
    out += '"';
    StringField(out, ",\n      \"name\": ", font.name);
    StringField(out, ",\n      \"nameHex\": ", HexOfBytes(font.nameBytes));
    BoolField(out, ",\n      \"bold\": ", font.bold);
    BoolField(out, ",\n      \"italic\": ", font.italic);
    BoolField(out, ",\n      \"embedded\": ", font.Embedded());
    NumberField(out, ",\n      \"glyphs\": ", static_cast<int64_t>(font.GlyphCount()));
    NumberField(out, ",\n      \"em\": ", font.em);
    BoolField(out, ",\n      \"wideCodes\": ", font.wideCodes);
    BoolField(out, ",\n      \"layout\": ", font.hasLayout);
    if (font.hasLayout) {
        NumberField(out, ",\n      \"ascent\": ", font.ascent);
        NumberField(out, ",\n      \"descent\": ", font.descent);
        NumberField(out, ",\n      \"leading\": ", font.leading);
        NumberField(out, ",\n      \"kerningPairs\": ", static_cast<int64_t>(font.kerning.size()));
    }
    BoolField(out, ",\n      \"alignZones\": ", font.hasAlignZones);
    BoolField(out, ",\n      \"whole\": ", font.whole);
    Literal(out, ",\n      \"characters\": ");
    AppendJsonCharacters(out, *u.covered);
    // Ranges of code points: [first, last] pairs.
    Literal(out, ",\n      \"ranges\": ");
    const CharacterSet& set = *u.covered;
    if (set.empty()) Literal(out, "[]");
    for (size_t i = 0; i < set.size();) {
        size_t j = i;
        while (j + 1 < set.size() && set[j + 1] == set[j] + 1) ++j;
        if (i == 0) {
            Literal(out, "[\n        [\n          ");
        } else {
            Literal(out, ",\n        [\n          ");
        }
        AppendNumber(out, set[i]);
        Literal(out, ",\n          ");
        AppendNumber(out, set[j]);
        Literal(out, "\n        ]");
        i = j + 1;
    }
    if (!set.empty()) Literal(out, "\n      ]");
    Literal(out, ",\n      \"editTexts\": ");
    if (u.fields.empty()) Literal(out, "[]");
    for (size_t i = 0; i < u.fields.size(); ++i) {
        const FieldUse& f = u.fields[i];
        if (i == 0) {
            Literal(out, "[\n        {");
        } else {
            Literal(out, ",\n        {");
        }
        NumberField(out, "\n          \"id\": ", f.field->id);
        const std::string& text = f.field->initialText;
        StringField(out, ",\n          \"text\": ",
                    codePage == CodePage::Utf8 && PrintableAscii(text) ? text : BytesToDisplay(text, codePage));
        BoolField(out, ",\n          \"embedded\": ", f.embedded);
        Literal(out, ",\n          \"missing\": ");
        AppendJsonCharacters(out, f.missing);
        Literal(out, "\n        }");
    }
    if (!u.fields.empty()) Literal(out, "\n      ]");
    Literal(out, ",\n      \"staticTexts\": ");
    if (u.texts.empty()) Literal(out, "[]");
    for (size_t i = 0; i < u.texts.size(); ++i) {
        if (i == 0) {
            Literal(out, "[\n        ");
        } else {
            Literal(out, ",\n        ");
        }
        AppendNumber(out, u.texts[i]);
    }
    if (!u.texts.empty()) Literal(out, "\n      ]");
    Literal(out, "\n    }");
}

int RunFonts(const FontsOptions& options)
{
    StderrMessages messages;
    ScopedMessages scope(messages);
    LoadedMovie loaded;
    ByteBlock movie;
    if (!ReadMovie(options.movie, movie, loaded)) {
        if (options.json) std::cout << Json{{"fonts", Json::array()}, {"error", loaded.failureEnglish}}.dump(2) << "\n";
        CliContext("fonts").Say(loaded.failure);
        return kExitFailure;
    }
    const uint32_t size = static_cast<uint32_t>(movie.size());
    const int version = movie[3];
    const CodePage codePage = CodePageForVersion(version);
    const FontTable fonts = ReadMovieFonts(movie.data(), size, FontReading::Listing);
    const std::map<uint16_t, EditTextFacts> fields = ReadMovieEditTexts(movie.data(), size);
    const std::map<uint16_t, std::vector<uint16_t>> texts = ReadStaticTextFonts(movie.data(), size);

    // Every font in the order of ids, with the characters it covers, worked out once.
    std::vector<FontUses> uses;
    uses.reserve(fonts.fonts.size());
    for (const auto& [id, font] : fonts.fonts) {
        FontUses& u = uses.emplace_back();
        u.font = &font;
        if (font.listing && Ascending(font.listedCharacters)) {
            u.covered = &font.listedCharacters;
        } else {
            u.sortedCopy = font.Covered();
            u.covered = &u.sortedCopy;
        }
    }
    const auto use = [&](const EditTextFacts& field, uint16_t fontId, const CharacterSet& characters) {
        FontUses* u = UsesOf(uses, fontId);
        if (!u) return;
        const bool embedded = field.useOutlines;
        u->fields.push_back({&field, embedded, embedded ? MissingOf(*u->covered, characters) : CharacterSet()});
    };
    for (const auto& [id, field] : fields) {
        // A plain text draws all of its characters with the field's font; the markup of an
        // HTML text may name others.
        if (!field.html) {
            if (field.hasFont) use(field, field.fontId, MovieTextCharacters(field.initialText, version));
            continue;
        }
        for (const FontText& part : CharactersByFont(field, field.initialText, version, fonts)) {
            use(field, part.fontId, part.characters);
        }
    }
    for (const auto& [id, ids] : texts) {
        for (uint16_t f : ids) {
            if (FontUses* u = UsesOf(uses, f)) u->texts.push_back(id);
        }
    }

    // Written a part at a time, so that one part's memory serves them all.
    constexpr size_t kPart = 32 * 1024;
    std::string out;
    out.reserve(kPart + 4096);
    const auto flush = [&](bool last) {
        if (!last && out.size() < kPart) return;
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    if (options.json) {
        out += "{\n  \"fonts\": [";
        for (size_t i = 0; i < uses.size(); ++i) {
            WriteFontJson(out, uses[i], codePage, i == 0);
            flush(false);
        }
        out += uses.empty() ? "]\n}\n" : "\n  ]\n}\n";
    } else if (uses.empty()) {
        out = "no fonts\n";
    } else {
        for (const FontUses& u : uses) {
            WriteFontText(out, u, codePage);
            flush(false);
        }
    }
    flush(true);
    return kExitOk;
}

const CliCommandEntry kFontsCommand(
    "fonts",
    "Lists every font of a movie (DefineFont with DefineFontInfo, DefineFont2, DefineFont3):\n"
    "id, name, embedded outlines or device font, glyph count, the characters it covers as\n"
    "ranges, and the edit texts (with the characters their text lacks) and static texts that use\n"
    "it. Exit status: 0 when the movie was read; 1 when it cannot be read; 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<FontsOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read")->required();
        sub.add_flag("--json", options->json,
                     "Print {\"fonts\": [...]}: each with id, tag, name, nameHex, bold, italic, embedded, glyphs, "
                     "em, wideCodes, layout (ascent, descent, leading, kerningPairs), alignZones, whole, "
                     "characters, ranges ([first, last] code points), editTexts (id, text, embedded, missing) and "
                     "staticTexts (ids)");
        sub.footer(kMovieFilesHelp);
        return [options] { return RunFonts(*options); };
    });

}  // namespace

const CliCommandEntry& FontsCommand()
{
    return kFontsCommand;
}
