#include "cli/ManifestApply.h"

#include "cli/CodeStringsPo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/FileHash.h"
#include "cli/Manifest.h"
#include "cli/PoFile.h"
#include "platform/FileAccess.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The bytes of a hex string; nothing when it is not one.
std::optional<std::string> FromHex(const std::string& hex)
{
    // Two digits make one byte, so an odd length cannot be right; checking it here also keeps
    // hex[i + 1] in range below.
    if (hex.size() % 2 != 0) return {};
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        // "4a" gives 4 * 16 + 10 = 74, the byte for "J".
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

class ManifestReader {
public:
    ManifestReader(const std::string& manifestPath, CodePage codePage, std::vector<std::string>& problems)
        : manifest_(manifestPath), codePage_(codePage), problems_(problems)
    {
    }

    bool Read(std::vector<ExportedChange>& changes)
    {
        Json root;
        if (!Load(root)) return false;
        const size_t before = problems_.size();
        std::vector<ExportedChange> found;
        ReadFiles(root, kManifestImages, "bitmap", {".jpg", ".png", ".gif"}, ReplacementKind::Bitmap, found);
        ReadFiles(root, kManifestSounds, "sound", {".mp3", ".wav"}, ReplacementKind::Sound, found);
        ReadStrings(root, kManifestUrls, "the URL of button", ReplacementKind::Url, found);
        ReadStrings(root, kManifestEditTexts, "the text of edit text", ReplacementKind::Text, found);
        ReadStaticTexts(root, found);
        if (problems_.size() != before) return false;
        changes.insert(changes.end(), found.begin(), found.end());
        return true;
    }

private:
    void Problem(const std::string& text) { problems_.push_back(manifest_ + ": " + text); }

    bool Load(Json& root)
    {
        std::string why;
        std::FILE* file = OpenRegularFile(manifest_);
        if (!file) {
            problems_.push_back("cannot read the manifest " + manifest_ + ": " + LastFileError().reason);
            return false;
        }
        std::string text;
        char buffer[1 << 14];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            problems_.push_back("cannot read the manifest " + manifest_);
            return false;
        }
        root = Json::parse(text, nullptr, false);
        if (root.is_discarded()) {
            Problem("not valid JSON");
            return false;
        }
        if (!root.is_object() || !root.contains(kManifestFormat) || !root[kManifestFormat].is_number_integer() ||
            root[kManifestFormat].get<int64_t>() != kManifestFormatVersion) {
            Problem("not a manifest of an exported movie (\"manifest\": 1 is missing)");
            return false;
        }
        for (const char* list : {kManifestImages.list, kManifestSounds.list, kManifestUrls.list, kManifestEditTexts.list}) {
            if (root.contains(list) && !root[list].is_array()) {
                Problem(std::string("\"") + list + "\" is not a list");
                return false;
            }
        }
        std::error_code ec;
        folder_ = fs::path(manifest_).parent_path();
        if (folder_.empty()) folder_ = ".";
        realFolder_ = fs::canonical(folder_, ec);
        if (ec) {
            Problem("its folder cannot be read: " + ec.message());
            return false;
        }
        return true;
    }

    // The item's id, or nothing after a problem.
    std::optional<uint16_t> IdOf(const Json& item, const char* key, const char* list, size_t index)
    {
        // An entry that passes is known to be an object, which the value() calls in ReadFiles and
        // ReadStrings need: they throw on other types.
        if (item.is_object() && item.contains(key) && item[key].is_number_integer()) {
            const int64_t id = item[key].get<int64_t>();
            // Checked before the cast, which would turn 65536 into 0.
            if (id >= 0 && id <= 0xFFFF) return static_cast<uint16_t>(id);
        }
        Problem(std::string("entry ") + std::to_string(index) + " of \"" + list + "\" has no \"" + key +
                "\" from 0 to 65535");
        return {};
    }

    // The file an entry names, inside the manifest's folder; nothing after a problem.
    std::optional<std::string> Resolve(const std::string& name, const std::string& what)
    {
        if (name.empty()) {
            Problem("the file for " + what + " is an empty name");
            return {};
        }
        const fs::path relative(name);
        bool climbs = false;
        // Compares whole path components, so "a..b.png" is still allowed.
        for (const fs::path& part : relative) climbs = climbs || part == "..";
        // Joining an absolute path to folder_ would replace the folder altogether. The root name
        // and root directory tests also catch Windows forms such as "C:x.png", which are not
        // absolute.
        if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory() || climbs) {
            Problem("the file \"" + name + "\" for " + what +
                    " is refused: files must be named relative to the manifest's folder, without \"..\"");
            return {};
        }
        const fs::path path = folder_ / relative;
        std::error_code ec;
        // canonical fails for a file that does not exist, so a missing file is reported here.
        const fs::path real = fs::canonical(path, ec);
        if (ec) {
            Problem("cannot read " + path.string() + " (the file for " + what + "): " + ec.message());
            return {};
        }
        // A symbolic link may not lead out of the folder either.
        const auto [end, inside] = std::mismatch(realFolder_.begin(), realFolder_.end(), real.begin(), real.end());
        // The comparison goes component by component: with the folder /a/b, the file /a/bc/x
        // differs at "bc", where a plain text prefix would have matched. The folder must be used
        // up and something must remain after it, so a name that leads to the folder itself is
        // refused too.
        if (end != realFolder_.end() || inside == real.end()) {
            Problem("the file \"" + name + "\" for " + what +
                    " is refused: it leads outside the manifest's folder through a symbolic link");
            return {};
        }
        // The path is returned as joined, not with its links resolved.
        return path.string();
    }

    void ReadFiles(const Json& root, const ManifestFileList& files, const char* noun,
                   std::initializer_list<const char*> extensions, ReplacementKind kind,
                   std::vector<ExportedChange>& found)
    {
        const char* list = files.list;
        const std::string folder = std::string(files.folder) + "/";
        if (!root.contains(list)) return;
        size_t index = 0;
        for (const Json& item : root[list]) {
            const std::optional<uint16_t> id = IdOf(item, kManifestEntryId, list, index++);
            if (!id) continue;
            const std::string what = std::string(noun) + " " + std::to_string(*id);
            const Json file = item.value(kManifestEntryFile, Json());
            const Json sha = item.value(kManifestEntrySha256, Json());
            if (file.is_null()) continue;
            if (!file.is_string() || !(sha.is_null() || sha.is_string())) {
                Problem("the entry for " + what + " has a \"file\" or \"sha256\" that is not a string or null");
                continue;
            }
            const std::string name = file.get<std::string>();
            const std::optional<std::string> path = Resolve(name, what);
            if (!path) continue;
            std::string why;
            const std::optional<std::string> digest = Sha256OfFile(*path, &why);
            if (!digest) {
                Problem("cannot read " + (folder_ / name).string() + " (the file for " + what + "): " + why);
                continue;
            }
            // The file the export wrote for the item, as it wrote it, changes nothing: ID.ext, or
            // ID-INDEX.ext for a later item of the same id.
            std::vector<std::string> own{folder + std::to_string(*id)};
            if (item.contains(kManifestEntryIndex) && item[kManifestEntryIndex].is_number_integer()) {
                own.push_back(own[0] + "-" + std::to_string(item[kManifestEntryIndex].get<int64_t>()));
            }
            bool ownName = false;
            for (const std::string& stem : own) {
                for (const char* extension : extensions) ownName = ownName || name == stem + extension;
            }
            if (ownName && sha.is_string() && sha.get<std::string>() == *digest) continue;
            found.push_back({kind, *id, *path});
        }
    }

    void ReadStrings(const Json& root, const ManifestStringList& strings, const char* noun, ReplacementKind kind,
                     std::vector<ExportedChange>& found)
    {
        const char* list = strings.list;
        const char* textKey = strings.textKey;
        const char* hexKey = strings.hexKey;
        if (!root.contains(list)) return;
        size_t index = 0;
        for (const Json& item : root[list]) {
            const std::optional<uint16_t> id = IdOf(item, strings.idKey, list, index++);
            if (!id) continue;
            const std::string what = std::string(noun) + " " + std::to_string(*id);
            const Json text = item.value(textKey, Json());
            const Json hex = item.value(hexKey, Json());
            std::optional<std::string> recorded;
            if (!text.is_string() || !hex.is_string() || !(recorded = FromHex(hex.get<std::string>()))) {
                Problem("the entry for " + what + " needs \"" + textKey + "\" as a string and \"" + hexKey +
                        "\" as hex digits");
                continue;
            }
            const std::string wanted = text.get<std::string>();
            if (wanted == BytesToDisplay(*recorded, codePage_)) continue;
            // A button with several get-URL actions is listed once for each; they take one URL.
            bool same = false;
            for (const ExportedChange& change : found) {
                if (change.kind != kind || change.id != *id) continue;
                same = true;
                if (change.value != wanted) Problem("two entries give different strings for " + what);
            }
            if (!same) found.push_back({kind, *id, wanted});
        }
    }

    // Static texts: "text" edited, "textHex" the UTF-8 of the text when the manifest was written.
    void ReadStaticTexts(const Json& root, std::vector<ExportedChange>& found)
    {
        const ManifestStringList& list = kManifestStaticTexts;
        if (!root.contains(list.list)) return;
        size_t index = 0;
        for (const Json& item : root[list.list]) {
            const std::optional<uint16_t> id = IdOf(item, list.idKey, list.list, index++);
            if (!id) continue;
            const Json text = item.value(list.textKey, Json());
            const Json hex = item.value(list.hexKey, Json());
            std::optional<std::string> recorded;
            if (!text.is_string() || !hex.is_string() || !(recorded = FromHex(hex.get<std::string>()))) {
                Problem("the entry for static text " + std::to_string(*id) +
                        " needs \"text\" as a string and \"textHex\" as hex digits");
                continue;
            }
            if (text.get<std::string>() == *recorded) continue;
            ExportedChange change{ReplacementKind::Text, *id, text.get<std::string>()};
            change.staticText = true;
            found.push_back(std::move(change));
        }
    }

    std::string manifest_;
    CodePage codePage_;
    std::vector<std::string>& problems_;
    // The folder as the manifest's path gives it, used to build the paths that are returned and
    // shown in problems.
    fs::path folder_;
    // The same folder with its links resolved, used only to test that a file lies inside it.
    fs::path realFolder_;
};

}  // namespace

bool ReadManifestChanges(const std::string& manifestPath, CodePage codePage, std::vector<ExportedChange>& changes,
                         std::vector<std::string>& problems)
{
    ManifestReader reader(manifestPath, codePage, problems);
    return reader.Read(changes);
}

bool ReadPoChanges(const std::string& poPath, std::vector<ExportedChange>& changes, std::vector<std::string>& problems,
                   std::vector<std::string>& warnings)
{
    PoCatalog catalog;
    std::string problem;
    if (!ReadPoFile(poPath, catalog, problem)) {
        problems.push_back("cannot read the PO file " + poPath + ": " + problem);
        return false;
    }
    const size_t before = problems.size();
    std::vector<ExportedChange> found;
    for (const PoEntry& entry : catalog.entries) {
        if (!entry.Translated()) continue;
        // The strings of the code are written back by their own rewriting.
        if (IsCodeStringContext(entry.context)) continue;
        std::string kind;
        unsigned id = 0;
        if (!ParseTextContext(entry.context, kind, id)) {
            warnings.push_back(poPath + ": the translation of \"" + entry.msgid +
                               "\" is left alone: its msgctxt is not edittext:ID, url:BUTTONID or text:ID");
            continue;
        }
        const ReplacementKind what = kind == "url" ? ReplacementKind::Url : ReplacementKind::Text;
        const bool staticText = kind == "text";
        if (entry.msgstrHoldsNul) {
            problems.push_back(poPath + ": " + entry.context +
                               ": the msgstr holds a zero byte, which would cut the text there; the entry is refused");
            continue;
        }
        bool same = false;
        for (const ExportedChange& change : found) {
            if (change.kind != what || change.id != id || change.staticText != staticText) continue;
            same = true;
            if (change.value != entry.msgstr) {
                problems.push_back(poPath + ": two entries of msgctxt " + entry.context + " give different translations");
            }
        }
        if (!same) {
            found.push_back({what, static_cast<uint16_t>(id), entry.msgstr, true, entry.context, entry.msgid});
            found.back().staticText = staticText;
        }
    }
    if (problems.size() != before) return false;
    changes.insert(changes.end(), found.begin(), found.end());
    return true;
}
