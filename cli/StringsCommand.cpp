// quorvant-cli strings: the string literals of a movie's code with where each stands and how
// the code uses it, as text or JSON.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

namespace {

struct StringsOptions {
    std::string movie;
    bool json = false;
    int minLength = 0;
};

// Characters of UTF-8 text.
size_t Characters(const std::string& utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

Json UsesJson(const CodeString& s)
{
    Json uses = Json::array();
    for (const CodeStringUse& u : s.uses) uses.push_back({{"action", ActionName(u.code)}, {"role", RoleName(u.role)}});
    return uses;
}

Json CodeStringJson(const CodeString& s, CodePage codePage)
{
    Json out;
    out["context"] = CodeStringContext(s);
    out["text"] = BytesToDisplay(s.bytes, codePage);
    out["textHex"] = HexOfBytes(s.bytes);
    out["kind"] = s.pooled ? "pool" : "push";
    out["poolIndex"] = s.pooled ? Json(s.poolIndex) : Json(nullptr);
    out["references"] = s.pooled ? Json(s.references) : Json(nullptr);
    out["uses"] = UsesJson(s);
    out["identifier"] = s.Identifier();
    out["url"] = s.LooksLikeUrl();
    out["where"] = {{"tag", ActionTagName(s.place.tag)},
                    {"id", IdOrNull(s.place.id)},
                    {"frame", s.place.frame},
                    {"sprite", IdOrNull(s.place.sprite)},
                    {"block", s.block},
                    {"offset", s.actionOffset}};
    return out;
}

Json AbcStringJson(const AbcString& s)
{
    Json out;
    out["context"] = AbcStringContext(s);
    out["text"] = BytesToDisplay(s.text, CodePage::Utf8);
    out["textHex"] = HexOfBytes(s.text);
    out["kind"] = "abc";
    out["abc"] = s.tag;
    out["abcName"] = s.abcName;
    out["index"] = s.index;
    out["pushedBy"] = s.pushedBy;
    out["name"] = s.name;
    out["identifier"] = s.Identifier();
    out["url"] = s.LooksLikeUrl();
    out["codeRead"] = s.codeRead;
    return out;
}

std::string CodeStringLine(const CodeString& s, CodePage codePage)
{
    std::string line = CodeStringContext(s) + "  " + DescribePlace(s.place) + ", ";
    line += s.pooled ? "pool entry " + std::to_string(s.poolIndex) + " (" + std::to_string(s.references) + " Push)"
                     : std::string("Push");
    line += ": \"" + ForTerminal(s.bytes, codePage) + "\" (" + DescribeUses(s) + ")";
    if (s.Identifier()) line += " [identifier]";
    return line;
}

std::string AbcStringLine(const AbcString& s)
{
    std::string line = AbcStringContext(s) + "  DoABC " + std::to_string(s.tag) + ", constant " +
                       std::to_string(s.index) + ": \"" + ForTerminal(s.text, CodePage::Utf8) + "\" (";
    if (s.pushedBy.empty()) {
        line += s.name ? "a name" : "not seen";
    } else {
        line += "pushstring in";
        for (size_t i = 0; i < s.pushedBy.size(); ++i) line += (i ? ", " : " ") + s.pushedBy[i];
        if (s.name) line += "; also a name";
    }
    line += ")";
    if (s.Identifier()) line += " [identifier]";
    return line;
}

int RunStrings(const StringsOptions& options)
{
    StderrMessages messages;
    ScopedMessages scope(messages);
    LoadedMovie loaded;
    ByteBlock movie;
    const bool read = ReadMovie(options.movie, movie, loaded);
    std::vector<CodeString> strings;
    std::vector<AbcString> abc;
    const CodePage codePage = CodePageForVersion(read ? movie[3] : 0);
    if (read) {
        const uint32_t size = static_cast<uint32_t>(movie.size());
        const size_t least = static_cast<size_t>(options.minLength);
        for (CodeString& s : ListCodeStrings(movie.data(), size)) {
            if (Characters(BytesToDisplay(s.bytes, codePage)) >= least) strings.push_back(std::move(s));
        }
        for (AbcString& s : ListAbcStrings(movie.data(), size)) {
            if (Characters(BytesToDisplay(s.text, CodePage::Utf8)) >= least) abc.push_back(std::move(s));
        }
    }

    if (options.json) {
        Json out;
        out["strings"] = Json::array();
        for (const CodeString& s : strings) out["strings"].push_back(CodeStringJson(s, codePage));
        for (const AbcString& s : abc) out["strings"].push_back(AbcStringJson(s));
        if (!read) out["error"] = loaded.failureEnglish;
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else if (read) {
        const size_t n = strings.size() + abc.size();
        std::cout << options.movie << ": " << n << (n == 1 ? " code string\n" : " code strings\n");
        for (const CodeString& s : strings) std::cout << "  " << CodeStringLine(s, codePage) << "\n";
        for (const AbcString& s : abc) std::cout << "  " << AbcStringLine(s) << "\n";
    }
    if (!read) {
        return CliContext("strings").Fail(loaded.failure);
    }
    return kExitOk;
}

const CliCommandEntry kStringsCommand(
    "strings",
    "Lists the string literals of a movie's code. ActionScript 1 and 2: every string of\n"
    "ActionPush and every ActionConstantPool entry in the frame actions, button actions and clip\n"
    "actions, on the main timeline and inside sprites, with where it stands and how the code uses\n"
    "it where that shows without running it: the action that takes the pushed value and in what\n"
    "role (GetURL2 URL, SetMember value, GetVariable name, CallFunction argument, Equals2\n"
    "operand...). Strings used only as names, frames or targets are marked [identifier].\n"
    "ActionScript 3: the string constants of each DoABC record's ABC file, with the methods whose\n"
    "code pushes them (pushstring) and whether the file uses them as names.\n"
    "Each line starts with the string's msgctxt in `export --texts-po --code-strings`:\n"
    "as:TAG[.ID]:fFRAME[:spSPRITE]:bBLOCK:N for the Nth string of the BLOCKth action block at\n"
    "that place, abc:N:INDEX for constant INDEX of the Nth DoABC record.\n"
    "Strings are shown in the movie's code page (CP932 up to SWF 5, UTF-8 from SWF 6; ActionScript\n"
    "3 in UTF-8).\n"
    "Exit status: 0 when the movie was read; 1 when it cannot be read or is not a SWF movie; 2 for\n"
    "a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<StringsOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read")->required();
        sub.add_flag("--json", options->json,
                     "Print {\"strings\": [...]}: each with context, text, textHex, kind (push, pool or abc), "
                     "identifier, url; ActionScript 1 and 2 also poolIndex, references, uses (action, role) and "
                     "where (tag, id, frame, sprite, block, offset); ActionScript 3 abc, abcName, index, "
                     "pushedBy, name, codeRead; on failure also error");
        sub.add_option("--min-length", options->minLength, "Leave out strings of fewer characters than N")
            ->check(CLI::Range(0, 1 << 20));
        sub.footer(kMovieFilesHelp);
        return [options] { return RunStrings(*options); };
    });

}  // namespace

const CliCommandEntry& StringsCommand()
{
    return kStringsCommand;
}
