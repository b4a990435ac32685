#include "cli/MovieDiff.h"

#include <algorithm>

#include "cli/FileHash.h"
#include "cli/ListJson.h"
#include "cli/MovieLoading.h"
#include "cli/StaticTextJson.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "swf/media/AssetExport.h"
#include "swf/format/BitCodec.h"
#include "swf/text/Font.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagCode.h"
#include "swf/actions/UrlRewrite.h"

namespace {

// The header as its fields: what a movie says of itself before its first record.
Json HeaderJson(const LoadedMovie& loaded, const SwfDocument& document, int32_t& frameCount)
{
    Json header;
    header["signature"] = loaded.signature;
    header["compression"] = CompressionName(loaded.compression);
    header["version"] = document.Version();
    header["fileBytes"] = loaded.fileBytes;
    header["movieBytes"] = document.Size();
    SwfRect rect;
    const int32_t rectBytes = document.Size() > 8 ? ReadRect(document.Data() + 8, document.Size() - 8, rect) : -1;
    if (rectBytes > 0 && document.Size() >= 8u + static_cast<uint32_t>(rectBytes) + 4u) {
        const uint8_t* counts = document.Data() + 8 + rectBytes;
        header["stage"] = {{"xmin", rect.xmin}, {"xmax", rect.xmax}, {"ymin", rect.ymin}, {"ymax", rect.ymax}};
        // The rate is an 8.8 fixed-point number of frames a second.
        header["frameRate"] = (counts[0] | (counts[1] << 8)) / 256.0;
        frameCount = counts[2] | (counts[3] << 8);
        header["frameCount"] = frameCount;
    }
    return header;
}

// Records of each code, at the top level and inside sprites.
void CountTags(const uint8_t* data, uint32_t size, uint32_t first, std::map<std::string, int32_t>& counts, int depth)
{
    TagWalk walk(data, size, first);
    while (walk.Next()) {
        ++counts[TagName(walk.Code())];
        // A sprite's records follow its id and frame count.
        if (walk.Code() == TagDefineSprite && depth == 0 && walk.Length() >= 4)
            CountTags(walk.Body(), walk.Length(), 4, counts, depth + 1);
    }
}

// An entry of list --json without its place in the list (which moves when others come and go).
Json ItemFields(Json entry)
{
    entry.erase("index");
    return entry;
}

std::string Key(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

const char* const kKinds[] = {"bitmap", "sound", "font", "editText", "staticText", "buttonUrl", "getUrl"};

}  // namespace

std::optional<MovieSummary> SummariseMovie(const std::string& path, bool keepFiles, std::string& why)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    LoadedMovie loaded = LoadMovie(path, SwfDocument::Previews::Skipped);
    if (!loaded.document) {
        why = loaded.failure.empty() ? path + ": the movie cannot be read" : loaded.failure;
        return std::nullopt;
    }
    const SwfDocument& document = *loaded.document;
    const CodePage codePage = CodePageForVersion(document.Version());
    MovieSummary summary;
    summary.path = path;
    summary.header = HeaderJson(loaded, document, summary.frameCount);

    for (const Json& e : ListImagesJson(document, codePage)) summary.items["bitmap"][Key(e["id"])].fields = ItemFields(e);
    for (const Json& e : ListSoundsJson(document, codePage)) summary.items["sound"][Key(e["id"])].fields = ItemFields(e);
    for (const Json& e : ListEditTextsJson(document, codePage))
        summary.items["editText"][Key(e["id"])].fields = ItemFields(e);
    // A static text by its font, height and text.
    for (const Json& e : StaticTextsJson(document.Data(), document.Size())) {
        summary.items["staticText"][Key(e["id"])].fields = {
            {"font", e["font"].is_null() ? Json() : e["font"]["id"]}, {"height", e["height"]}, {"text", e["text"]}};
    }
    // A button may have several get-URL actions: the second is "9#2".
    std::map<std::string, int> seen;
    for (const Json& e : ListUrlsJson(document, codePage)) {
        std::string key = Key(e["buttonId"]);
        if (const int n = ++seen[key]; n > 1) key += "#" + std::to_string(n);
        summary.items["buttonUrl"][key].fields = ItemFields(e);
    }
    seen.clear();
    for (const GetUrlEntry& e : ListGetUrls(document.Data(), document.Size())) {
        std::string key = DescribePlace(e.place);
        if (const int n = ++seen[key]; n > 1) key += " #" + std::to_string(n);
        Json fields;
        fields["dynamic"] = e.dynamic;
        fields["url"] = e.url ? Json(ForTerminal(*e.url, codePage)) : Json(nullptr);
        fields["target"] = e.target ? Json(ForTerminal(*e.target, codePage)) : Json(nullptr);
        summary.items["getUrl"][key].fields = fields;
    }

    // Fonts by id: what they are, what they draw (a digest of their glyphs' shapes says
    // whether an outline changed).
    for (const auto& [id, font] : ReadMovieFonts(document.Data(), document.Size()).fonts) {
        Json fields;
        fields["tagCode"] = font.tagCode;
        fields["name"] = font.name;
        fields["bold"] = font.bold;
        fields["italic"] = font.italic;
        fields["embedded"] = font.Embedded();
        fields["glyphs"] = font.glyphs.size();
        fields["characters"] = CharacterRanges(font.Covered());
        std::vector<uint8_t> shapes;
        for (const FontGlyph& g : font.glyphs) shapes.insert(shapes.end(), g.shape.begin(), g.shape.end());
        fields["glyphsSha256"] = Sha256Hex(shapes.data(), shapes.size());
        summary.items["font"][std::to_string(id)].fields = fields;
    }

    // The files the bitmaps and sounds are taken out as: their digests say whether the
    // content changed, whatever the records around it did.
    ExtractAssets(document, [&](AssetFile& file) {
        const char* kind = file.list == ItemList::Images ? "bitmap" : "sound";
        DiffItem& item = summary.items[kind][std::to_string(file.id)];
        if (file.kind == AssetFileKind::None) {
            item.fields["file"] = nullptr;
            return;
        }
        const auto content = file.Content();
        item.fileExtension = AssetFileExtension(file.kind);
        item.fields["file"] = item.fileExtension;
        item.fields["fileBytes"] = content.size();
        item.fields["sha256"] = Sha256Hex(content.data(), content.size());
        if (keepFiles) item.fileBytes.assign(content.begin(), content.end());
    });

    const int32_t first = FindFirstTag(document.Data(), document.Size());
    if (first > 0) CountTags(document.Data(), document.Size(), static_cast<uint32_t>(first), summary.tagCounts, 0);
    return summary;
}

MovieDifferences CompareMovies(const MovieSummary& a, const MovieSummary& b)
{
    MovieDifferences d;
    for (const auto& [name, value] : a.header.items()) {
        const Json other = b.header.contains(name) ? b.header[name] : Json(nullptr);
        if (value != other) d.header[name] = {{"old", value}, {"new", other}};
    }
    for (const auto& [name, value] : b.header.items()) {
        if (!a.header.contains(name)) d.header[name] = {{"old", nullptr}, {"new", value}};
    }
    static const std::map<std::string, DiffItem> none;
    for (const char* kind : kKinds) {
        const auto ai = a.items.find(kind);
        const auto bi = b.items.find(kind);
        const auto& olds = ai == a.items.end() ? none : ai->second;
        const auto& news = bi == b.items.end() ? none : bi->second;
        // Keys in the order of the old movie, then those only the new one has.
        std::vector<std::string> keys;
        for (const auto& [key, item] : olds) keys.push_back(key);
        for (const auto& [key, item] : news) {
            if (!olds.count(key)) keys.push_back(key);
        }
        // Ids sort as numbers.
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& x, const std::string& y) {
            const bool nx = !x.empty() && std::all_of(x.begin(), x.end(), ::isdigit);
            const bool ny = !y.empty() && std::all_of(y.begin(), y.end(), ::isdigit);
            if (nx && ny) return x.size() != y.size() ? x.size() < y.size() : x < y;
            return nx != ny ? nx : x < y;
        });
        for (const std::string& key : keys) {
            const auto o = olds.find(key);
            const auto n = news.find(key);
            ItemChange change;
            change.kind = kind;
            change.key = key;
            if (o == olds.end()) {
                change.change = "added";
                change.newItem = &n->second;
            } else if (n == news.end()) {
                change.change = "removed";
                change.oldItem = &o->second;
            } else {
                for (const auto& [name, value] : o->second.fields.items()) {
                    const Json other = n->second.fields.contains(name) ? n->second.fields[name] : Json(nullptr);
                    if (value != other) change.fields[name] = {{"old", value}, {"new", other}};
                }
                for (const auto& [name, value] : n->second.fields.items()) {
                    if (!o->second.fields.contains(name)) change.fields[name] = {{"old", nullptr}, {"new", value}};
                }
                if (change.fields.empty()) continue;
                change.change = "changed";
                change.oldItem = &o->second;
                change.newItem = &n->second;
            }
            d.items.push_back(std::move(change));
        }
    }
    std::map<std::string, std::pair<int32_t, int32_t>> counts;
    for (const auto& [tag, n] : a.tagCounts) counts[tag].first = n;
    for (const auto& [tag, n] : b.tagCounts) counts[tag].second = n;
    for (const auto& [tag, n] : counts) {
        if (n.first != n.second) d.tags.push_back({{"tag", tag}, {"old", n.first}, {"new", n.second}});
    }
    return d;
}

Json DifferencesJson(const MovieSummary& a, const MovieSummary& b, const MovieDifferences& d)
{
    Json out;
    out["old"] = a.path;
    out["new"] = b.path;
    out["equal"] = d.Equal();
    out["header"] = d.header;
    out["items"] = Json::array();
    for (const ItemChange& c : d.items) {
        Json item = {{"kind", c.kind}, {"key", c.key}, {"change", c.change}};
        if (c.change == "changed") {
            item["fields"] = c.fields;
        } else {
            item["fields"] = (c.newItem ? c.newItem : c.oldItem)->fields;
        }
        out["items"].push_back(item);
    }
    out["tags"] = d.tags;
    return out;
}

namespace {

std::string Shown(const Json& value)
{
    if (value.is_string()) return "\"" + value.get<std::string>() + "\"";
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> DifferencesText(const MovieDifferences& d)
{
    std::vector<std::string> lines;
    for (const auto& [name, change] : d.header.items())
        lines.push_back("  header " + name + ": " + Shown(change["old"]) + " -> " + Shown(change["new"]));
    for (const ItemChange& c : d.items) {
        std::string line = "  " + c.kind + " " + c.key + ": " + c.change;
        if (c.change == "changed") {
            bool first = true;
            for (const auto& [name, change] : c.fields.items()) {
                line += (first ? ": " : ", ") + name + " " + Shown(change["old"]) + " -> " + Shown(change["new"]);
                first = false;
            }
        }
        lines.push_back(line);
    }
    for (const Json& t : d.tags) {
        lines.push_back("  records " + t["tag"].get<std::string>() + ": " + std::to_string(t["old"].get<int>()) +
                        " -> " + std::to_string(t["new"].get<int>()));
    }
    return lines;
}
