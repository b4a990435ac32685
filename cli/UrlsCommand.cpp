// quorvant-cli urls: every get-URL action of a movie with where it stands, as text or JSON.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "swf/actions/UrlRewrite.h"

namespace {

// Both fields are bound to the parser by reference and filled during parsing, so they hold the
// user's input only once the action runs.
struct UrlsOptions {
    std::string movie;
    bool json = false;
};

// Movie bytes for the terminal: converted by the movie's code page, control characters as \xNN.
nlohmann::ordered_json EntryJson(const GetUrlEntry& e, CodePage codePage)
{
    nlohmann::ordered_json out;
    // Writes one string under two keys, the display text and the raw bytes in hex. An absent
    // string gives null for both: an unknown url still yields "url" and "urlHex", so the keys are
    // the same for each entry.
    const auto put = [&](const char* key, const std::optional<std::string>& bytes) {
        out[key] = bytes ? nlohmann::ordered_json(BytesToDisplay(*bytes, codePage)) : nlohmann::ordered_json(nullptr);
        out[std::string(key) + "Hex"] = bytes ? nlohmann::ordered_json(HexOfBytes(*bytes)) : nlohmann::ordered_json(nullptr);
    };
    put("url", e.url);
    put("target", e.target);
    out["dynamic"] = e.dynamic;
    out["where"] = {{"tag", ActionTagName(e.place.tag)},
                    {"id", IdOrNull(e.place.id)},
                    {"frame", e.place.frame},
                    {"sprite", IdOrNull(e.place.sprite)}};
    return out;
}

// Builds the text form of one entry after its place. A dynamic entry with the pushed URL a.htm and
// no known target ends as: GetURL2, url "a.htm" (pushed), target from the stack.
std::string EntryText(const GetUrlEntry& e, CodePage codePage)
{
    std::string line = DescribePlace(e.place) + ": ";
    const auto shown = [&](const char* what, const std::optional<std::string>& bytes) {
        if (!bytes) return std::string(what) + " from the stack";
        return std::string(what) + " \"" + ForTerminal(*bytes, codePage) + "\"" + (e.dynamic ? " (pushed)" : "");
    };
    if (e.dynamic) line += "GetURL2, ";
    return line + shown("url", e.url) + ", " + shown("target", e.target);
}

int RunUrls(const UrlsOptions& options)
{
    StderrMessages messages;
    ScopedMessages scope(messages);
    LoadedMovie loaded;
    ByteBlock movie;
    const bool read = ReadMovie(options.movie, movie, loaded);
    std::vector<GetUrlEntry> entries;
    if (read) entries = ListGetUrls(movie.data(), static_cast<uint32_t>(movie.size()));
    const CodePage codePage = CodePageForVersion(read ? movie[3] : 0);

    if (options.json) {
        nlohmann::ordered_json out;
        out["urls"] = nlohmann::ordered_json::array();
        for (const GetUrlEntry& e : entries) out["urls"].push_back(EntryJson(e, codePage));
        if (!read) out["error"] = loaded.failureEnglish;
        std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else if (read) {
        std::cout << options.movie << ": " << entries.size()
                  << (entries.size() == 1 ? " get-URL action\n" : " get-URL actions\n");
        for (const GetUrlEntry& e : entries) std::cout << "  " << EntryText(e, codePage) << "\n";
    }
    if (!read) {
        return CliContext("urls").Fail(loaded.failure);
    }
    return kExitOk;
}

const CliCommandEntry kUrlsCommand(
    "urls",
    "Lists every get-URL action of a movie with where it stands: frame actions (DoAction,\n"
    "DoInitAction), button actions (DefineButton, DefineButton2) and clip actions (PlaceObject2,\n"
    "PlaceObject3), on the main timeline and inside sprites. Frames count from 1.\n"
    "ActionGetURL2 takes its URL and target from the stack: it is listed as dynamic, with the\n"
    "string literals pushed just before it when there are such.\n"
    "Strings are shown in the movie's code page (CP932 up to SWF 5, UTF-8 from SWF 6).\n"
    "Exit status: 0 when the movie was read (even when it has no get-URL action); 1 when it\n"
    "cannot be read or is not a SWF movie; 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<UrlsOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read")->required();
        sub.add_flag("--json", options->json,
                     "Print {\"urls\": [...]}: each entry with url, urlHex, target, targetHex (null when not "
                     "known), dynamic, and where: tag, id (button, initialised sprite or placed character; "
                     "null for none), frame, sprite (null on the main timeline); on failure also error");
        sub.footer(kMovieFilesHelp);
        return [options] { return RunUrls(*options); };
    });

}  // namespace

const CliCommandEntry& UrlsCommand()
{
    return kUrlsCommand;
}
