// quorvant-cli fonts: every font of a movie with what it covers and the texts that use it.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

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

// Ranges of code points for JSON: [first, last] pairs.
Json RangesJson(const CharacterSet& set)
{
    Json out = Json::array();
    for (size_t i = 0; i < set.size();) {
        size_t j = i;
        while (j + 1 < set.size() && set[j + 1] == set[j] + 1) ++j;
        out.push_back(Json::array({static_cast<uint32_t>(set[i]), static_cast<uint32_t>(set[j])}));
        i = j + 1;
    }
    return out;
}

struct FieldUse {
    uint16_t id;
    std::string text;  // movie bytes
    bool embedded;
    CharacterSet missing;
};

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

    std::map<uint16_t, std::vector<FieldUse>> uses;
    for (const auto& [id, field] : fields) {
        for (const FontText& part : CharactersByFont(field, field.initialText, version, fonts)) {
            const SwfFont* font = fonts.Find(part.fontId);
            const bool embedded = field.useOutlines && font;
            uses[part.fontId].push_back({id, field.initialText, embedded,
                                         embedded ? font->Missing(part.characters) : CharacterSet()});
        }
    }
    std::map<uint16_t, std::vector<uint16_t>> textUses;
    for (const auto& [id, ids] : texts) {
        for (uint16_t f : ids) textUses[f].push_back(id);
    }

    Json list = Json::array();
    std::string text;
    for (const auto& [id, font] : fonts.fonts) {
        const CharacterSet covered = font.Covered();
        if (options.json) {
            Json f;
            f["id"] = id;
            f["tag"] = TagName(font.tagCode);
            f["name"] = font.name;
            f["nameHex"] = HexOfBytes(font.nameBytes);
            f["bold"] = font.bold;
            f["italic"] = font.italic;
            f["embedded"] = font.Embedded();
            f["glyphs"] = font.GlyphCount();
            f["em"] = font.em;
            f["wideCodes"] = font.wideCodes;
            f["layout"] = font.hasLayout;
            if (font.hasLayout) {
                f["ascent"] = font.ascent;
                f["descent"] = font.descent;
                f["leading"] = font.leading;
                f["kerningPairs"] = font.kerning.size();
            }
            f["alignZones"] = font.hasAlignZones;
            f["whole"] = font.whole;
            f["characters"] = Utf8OfCharacters(covered);
            f["ranges"] = RangesJson(covered);
            Json editTexts = Json::array();
            for (const FieldUse& u : uses[id]) {
                editTexts.push_back({{"id", u.id},
                                     {"text", BytesToDisplay(u.text, codePage)},
                                     {"embedded", u.embedded},
                                     {"missing", Utf8OfCharacters(u.missing)}});
            }
            f["editTexts"] = editTexts;
            f["staticTexts"] = textUses[id];
            list.push_back(std::move(f));
            continue;
        }
        // The lines are gathered and written at once.
        text += "font " + std::to_string(id) + " (" + TagName(font.tagCode) + "): \"" + font.name + "\"";
        text += font.bold ? " bold" : "";
        text += font.italic ? " italic" : "";
        text += font.Embedded() ? ", embedded outlines" : ", device font";
        text += ", " + std::to_string(font.GlyphCount()) + (font.GlyphCount() == 1 ? " glyph" : " glyphs") +
                ", EM " + std::to_string(font.em) + (font.whole ? "" : ", not read whole") + "\n";
        if (!covered.empty()) text += "  covers: " + CharacterRanges(covered) + "\n";
        for (const FieldUse& u : uses[id]) {
            text += "  edit text " + std::to_string(u.id) + ": \"" + ForTerminal(u.text, codePage) + "\"";
            if (!u.embedded) text += " (device font)";
            if (!u.missing.empty()) text += ", missing " + CharacterRanges(u.missing);
            text += "\n";
        }
        for (uint16_t t : textUses[id]) text += "  static text " + std::to_string(t) + "\n";
    }
    if (options.json) {
        std::cout << Json{{"fonts", list}}.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else if (fonts.fonts.empty()) {
        std::cout << "no fonts\n";
    } else {
        std::cout << text;
    }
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
