// quorvant-cli texts: every static text (DefineText, DefineText2) and edit text of a movie,
// with where it is placed, its text, font, height, colour and bounds.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "cli/StaticTextJson.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "swf/text/FontGlyphs.h"
#include "swf/text/StaticText.h"

namespace {

struct TextsOptions {
    std::string movie;
    bool json = false;
};

std::string WhereText(const Json& placements)
{
    if (placements.empty()) return "not placed";
    std::string out;
    for (const Json& p : placements) {
        if (!out.empty()) out += ", ";
        out += "frame " + std::to_string(p["frame"].get<uint32_t>());
        if (!p["sprite"].is_null()) out += " of sprite " + std::to_string(p["sprite"].get<uint32_t>());
    }
    return out;
}

std::string BoundsText(const Json& b)
{
    return "(" + std::to_string(b["xmin"].get<int32_t>()) + ", " + std::to_string(b["ymin"].get<int32_t>()) + ")-(" +
           std::to_string(b["xmax"].get<int32_t>()) + ", " + std::to_string(b["ymax"].get<int32_t>()) + ") twips";
}

int RunTexts(const TextsOptions& options)
{
    StderrMessages messages;
    ScopedMessages scope(messages);
    LoadedMovie loaded;
    ByteBlock movie;
    if (!ReadMovie(options.movie, movie, loaded)) {
        if (options.json) std::cout << Json{{"texts", Json::array()}, {"error", loaded.failure}}.dump(2) << "\n";
        return CliContext("texts").Fail(loaded.failure);
    }
    const uint32_t size = static_cast<uint32_t>(movie.size());
    const CodePage codePage = CodePageForVersion(movie[3]);
    const FontTable fonts = ReadMovieFonts(movie.data(), size, FontReading::Codes);
    Json list = Json::array();
    for (const auto& [id, text] : ReadMovieStaticTexts(movie.data(), size)) {
        Json entry{{"kind", "static"}};
        entry.update(StaticTextJson(text, fonts));
        list.push_back(std::move(entry));
    }
    for (const auto& [id, edit] : ReadListedEditTexts(movie.data(), size)) {
        const EditTextFacts& field = edit.facts;
        Json entry{{"kind", "edit"}, {"id", id}, {"tag", "DefineEditText"}};
        entry["placements"] = PlacementsJson(edit.placements);
        entry["definedIn"] = edit.sprite == 0 ? Json() : Json(edit.sprite);
        entry["color"] = edit.hasColor ? Json(ColorText(edit.color, true)) : Json();
        entry["text"] = BytesToDisplay(field.initialText, codePage);
        const SwfFont* font = field.hasFont ? fonts.Find(field.fontId) : nullptr;
        entry["font"] = field.hasFont ? Json{{"id", field.fontId}, {"name", font ? Json(font->name) : Json()}} : Json();
        entry["height"] = field.hasFont ? Json(field.fontHeight) : Json();
        entry["html"] = field.html;
        entry["bounds"] = {{"xmin", field.bounds.xmin}, {"ymin", field.bounds.ymin}, {"xmax", field.bounds.xmax},
                           {"ymax", field.bounds.ymax}};
        list.push_back(std::move(entry));
    }
    if (options.json) {
        std::cout << Json{{"texts", list}}.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    for (const Json& t : list) {
        const bool isStatic = t["kind"] == "static";
        std::cout << (isStatic ? "static text " : "edit text ") << t["id"].get<uint32_t>() << " ("
                  << WhereText(t["placements"]) << "): \"" << t["text"].get<std::string>() << "\"\n";
        std::cout << "  ";
        if (!t["font"].is_null()) {
            std::cout << "font " << t["font"]["id"].get<uint32_t>();
            if (!t["font"]["name"].is_null()) std::cout << " (" << t["font"]["name"].get<std::string>() << ")";
            std::cout << ", height " << t["height"].get<uint32_t>() << " twips, ";
        } else {
            std::cout << "no font, ";
        }
        std::cout << "colour " << (t["color"].is_null() ? "none" : t["color"].get<std::string>()) << ", ";
        std::cout << "bounds " << BoundsText(t["bounds"]);
        if (isStatic) {
            std::cout << (t["maps"].get<bool>() ? ", every glyph maps to a character" : ", some glyphs map to no character");
            for (const Json& p : t["problems"]) std::cout << "\n  problem: " << p.get<std::string>();
        }
        std::cout << "\n";
    }
    if (list.empty()) std::cout << "no texts\n";
    return kExitOk;
}

const CliCommandEntry kTextsCommand(
    "texts",
    "Lists every static text (DefineText, DefineText2) and every edit text (DefineEditText) of a\n"
    "movie: kind, id, the frames and sprites where it is placed, the text (lines joined by \"\\n\"),\n"
    "font, height, colour and bounds, and for static texts whether every glyph maps to a character\n"
    "(only those can be replaced, with apply --static-text). Exit status: 0 when the movie was\n"
    "read; 1 when it cannot be read; 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<TextsOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read")->required();
        sub.add_flag("--json", options->json,
                     "Print {\"texts\": [...]}: each with kind (static or edit), id, tag, placements (frame, sprite), "
                     "text, font (id, name), height (twips), bounds (twips); static texts also lines (text, font, "
                     "height, color, x, y, width), fonts, color, matrix, maps and problems; edit texts color (the "
                     "text colour, #RRGGBBAA, null without one), html and definedIn (the sprite that defines it, null "
                     "at the top level)");
        sub.footer(kMovieFilesHelp);
        return [options] { return RunTexts(*options); };
    });

}  // namespace

const CliCommandEntry& TextsCommand()
{
    return kTextsCommand;
}
