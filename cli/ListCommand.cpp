// quorvant-cli list: what the analysis finds in a movie, list by list, as text or JSON.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/CliMessages.h"
#include "cli/ListJson.h"
#include "cli/StaticTextJson.h"
#include "cli/MovieLoading.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "platform/ErrorReport.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/format/TagCode.h"
#include "swf/actions/UrlRewrite.h"

namespace {

struct ListOptions {
    std::string movie;
    bool json = false;
};

void PrintImages(const SwfDocument& document, CodePage)
{
    int index = 0;
    for (const auto& e : document.images) {
        std::printf("  %d: id %u, %s (kind %u), %d x %d, shapeId %u, depth %u, %s\n", index++, e->id,
                    TagName(e->tagCode), e->kind, e->width, e->height, e->shapeId, e->depth,
                    e->previewMade ? "preview" : "no preview");
    }
}

void PrintSounds(const SwfDocument& document, CodePage)
{
    int index = 0;
    for (const auto& s : document.sounds) {
        std::printf("  %d: id %u, %s, %u Hz, %u samples, %s, time %s\n", index++, s->id,
                    s->formatName.empty() ? "(unknown format)" : s->formatName.c_str(), s->rate, s->sampleCount,
                    s->stereo ? "stereo" : "mono", SoundTime(*s).c_str());
    }
}

void PrintUrls(const SwfDocument& document, CodePage codePage)
{
    int index = 0;
    for (const auto& u : document.urls) {
        // ForTerminal escapes control characters, so a newline or an escape byte in a movie's
        // string cannot break up the listing. A NUL left in the converted text also comes out as
        // \x00, so %s does not stop early at it.
        std::printf("  %d: button %u, url \"%s\", target \"%s\"\n", index++, u->buttonId,
                    ForTerminal(u->url, codePage).c_str(), ForTerminal(u->target, codePage).c_str());
    }
}

void PrintEditTexts(const SwfDocument& document, CodePage codePage)
{
    int index = 0;
    for (const auto& t : document.editTexts) {
        std::printf("  %d: id %u, bounds (%d, %d)-(%d, %d), fontHeight %u, initialText \"%s\"\n", index++, t->id,
                    t->left, t->top, t->right, t->bottom, t->fontHeight,
                    ForTerminal(t->initialText, codePage).c_str());
    }
}

// How each of the document's lists is shown, in the order of the lists' table.
struct ListFormat {
    // Must equal the row's position in kListFormats, since FormatOf uses it as the index.
    ItemList list;
    void (*print)(const SwfDocument& document, CodePage codePage);
    Json (*json)(const SwfDocument& document, CodePage codePage);
};

constexpr std::array<ListFormat, 4> kListFormats{{
    {ItemList::Images, PrintImages, ListImagesJson},
    {ItemList::Sounds, PrintSounds, ListSoundsJson},
    {ItemList::Urls, PrintUrls, ListUrlsJson},
    {ItemList::EditTexts, PrintEditTexts, ListEditTextsJson},
}};

// Evaluated at compile time by the static_assert below, so swapping two rows stops the build
// instead of printing one list with another's functions. It checks the order of the rows present;
// a new list needs its own row as well.
constexpr bool ListFormatsInOrder()
{
    for (size_t i = 0; i < kListFormats.size(); ++i) {
        if (static_cast<size_t>(kListFormats[i].list) != i) return false;
    }
    return true;
}
static_assert(ListFormatsInOrder());

// There is no bounds check: the value must be one of the lists that have a row in the table.
const ListFormat& FormatOf(ItemList list)
{
    return kListFormats[static_cast<size_t>(list)];
}

Json ToJson(const SwfDocument& document, const LoadedMovie& loaded)
{
    const CodePage codePage = CodePageForVersion(document.Version());
    Json out;
    out["signature"] = loaded.signature;
    out["compression"] = CompressionName(loaded.compression);
    out["version"] = document.Version();
    for (const ItemListInfo& list : ItemLists()) out[list.name] = FormatOf(list.list).json(document, codePage);
    out["staticTexts"] = StaticTextsJson(document.Data(), document.Size());
    return out;
}

void PrintText(const std::string& path, const SwfDocument& document, const LoadedMovie& loaded)
{
    const CodePage codePage = CodePageForVersion(document.Version());
    std::printf("%s: %s version %d, %u bytes, compression %s", path.c_str(), loaded.signature.c_str(),
                document.Version(), document.Size(), CompressionName(loaded.compression));
    if (loaded.compression != MovieCompression::None) {
        std::printf(" (%llu bytes in the file)", static_cast<unsigned long long>(loaded.fileBytes));
    }
    std::printf("\n");
    for (const ItemListInfo& list : ItemLists()) {
        std::printf("%s: %d\n", list.name, list.count(document));
        FormatOf(list.list).print(document, codePage);
        if (list.list == ItemList::Urls) {
            // The urls above are the editor's: the get-URL actions of DefineButton2 buttons.
            const size_t actions = ListGetUrls(document.Data(), document.Size()).size();
            std::printf("get-URL actions: %zu (all that `quorvant-cli urls` shows, wherever they stand; the urls "
                        "above are those of DefineButton2 buttons)\n",
                        actions);
        }
    }
}

int RunList(const ListOptions& options)
{
    // Messages go to stderr as they are shown, and are kept for the JSON.
    StderrMessages messages;
    ScopedMessages scope(messages);
    // Which bitmaps have a preview is listed; none is kept.
    const LoadedMovie loaded = LoadMovie(options.movie, SwfDocument::Previews::Tried);

    if (options.json) {
        Json out;
        if (loaded.document) {
            out = ToJson(*loaded.document, loaded);
        } else {
            out = {{"signature", loaded.signature}, {"compression", CompressionName(loaded.compression)}, {"version", 0}};
            for (const ItemListInfo& list : ItemLists()) out[list.name] = Json::array();
            out["staticTexts"] = Json::array();
        }
        if (!loaded.failure.empty()) out["error"] = loaded.failureEnglish;
        // The editor's texts as they are; beside them each with its code and its English line.
        out["messages"] = nlohmann::ordered_json::array();
        out["messageDetails"] = nlohmann::ordered_json::array();
        for (const Message& m : messages.Shown()) {
            out["messages"].push_back(m.text);
            out["messageDetails"].push_back(MessageDetail(m));
        }
        std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else if (loaded.failure.empty()) {
        PrintText(options.movie, *loaded.document, loaded);
    }
    if (!loaded.failure.empty()) {
        return CliContext("list").Fail(loaded.failure);
    }
    return kExitOk;
}

const CliCommandEntry kListCommand(
    "list",
    "Lists the bitmaps, sounds, button URLs and edit texts the editor finds in a movie.\n"
    "Strings are shown in the movie's code page (CP932 up to SWF 5, UTF-8 from SWF 6);\n"
    "the program's messages go to stderr, one per message, in the order shown.\n"
    "Compressed movies are listed as the movie they decompress to; the first line (and the\n"
    "JSON's compression key) says none, zlib or lzma.\n"
    "Exit status: 0 when the movie was read and analysed (even when nothing is listed); 1\n"
    "when the file cannot be read or decompressed, is larger than the limit, is empty, ends\n"
    "inside its header or is not a SWF movie; 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ListOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to analyse")->required();
        sub.footer(std::string(kBitmapKindsHelp) + "\n" + kMovieFilesHelp);
        sub.add_flag("--json", options->json,
                     "Print one JSON object: signature, compression, version, images, sounds, urls, editTexts (each entry "
                     "keyed by its field names, images also with tagCode, the raw bytes of strings as ...Hex), "
                     "messages (the editor's texts, as strings) and messageDetails (for each of them: text, a stable "
                     "code and the english line); on failure also error");
        return [options] { return RunList(*options); };
    });

}  // namespace

const CliCommandEntry& ListCommand()
{
    return kListCommand;
}
