#include "cli/StaticTextJson.h"

#include <cstdio>

#include "cli/PoFile.h"
#include "swf/format/TagCode.h"

namespace {

std::string Pixels(int64_t twips)
{
    char buffer[32];
    if (twips % 20 == 0) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(twips / 20));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(twips) / 20.0);
    }
    return buffer;
}

}  // namespace

std::string ColorText(const uint8_t* rgba, bool alpha)
{
    char buffer[16];
    if (alpha) {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", rgba[0], rgba[1], rgba[2], rgba[3]);
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", rgba[0], rgba[1], rgba[2]);
    }
    return buffer;
}

Json PlacementsJson(const std::vector<StaticTextPlacement>& placements)
{
    Json out = Json::array();
    for (const StaticTextPlacement& p : placements) {
        out.push_back({{"frame", p.frame}, {"sprite", p.sprite == 0 ? Json() : Json(p.sprite)}});
    }
    return out;
}

Json StaticTextJson(const MovieStaticText& movieText, const FontTable& fonts)
{
    const StaticText& text = movieText.text;
    const std::vector<StaticTextLine> lines = StaticTextLines(text, fonts);
    Json out;
    out["id"] = text.id;
    out["tag"] = text.tagCode == TagDefineText2 ? "DefineText2" : "DefineText";
    out["placements"] = PlacementsJson(movieText.placements);
    out["text"] = StaticTextString(lines);
    Json lineList = Json::array();
    Json fontIds = Json::array();
    Json problems = Json::array();
    for (const StaticTextLine& l : lines) {
        lineList.push_back({{"text", Utf8OfCharacters(l.characters)},
                            {"font", l.hasFont ? Json(l.fontId) : Json()},
                            {"height", l.height},
                            {"color", ColorText(l.color, text.tagCode == TagDefineText2)},
                            {"x", l.x},
                            {"y", l.y},
                            {"width", l.width}});
        if (l.hasFont && std::find(fontIds.begin(), fontIds.end(), Json(l.fontId)) == fontIds.end()) {
            fontIds.push_back(l.fontId);
        }
        for (const std::string& p : l.problems) problems.push_back(p);
    }
    out["lines"] = lineList;
    if (!lines.empty() && lines[0].hasFont) {
        const SwfFont* font = fonts.Find(lines[0].fontId);
        out["font"] = {{"id", lines[0].fontId}, {"name", font ? Json(font->name) : Json()}};
        out["height"] = lines[0].height;
        out["color"] = ColorText(lines[0].color, text.tagCode == TagDefineText2);
    } else {
        out["font"] = nullptr;
        out["height"] = nullptr;
        out["color"] = nullptr;
    }
    out["fonts"] = fontIds;
    out["bounds"] = {{"xmin", text.bounds.xmin}, {"ymin", text.bounds.ymin}, {"xmax", text.bounds.xmax},
                     {"ymax", text.bounds.ymax}};
    const SwfMatrix& m = text.matrix;
    out["matrix"] = {{"scaleX", m.scaleX / 65536.0}, {"scaleY", m.scaleY / 65536.0}, {"skew0", m.skew0 / 65536.0},
                     {"skew1", m.skew1 / 65536.0}, {"translateX", m.translateX}, {"translateY", m.translateY}};
    out["maps"] = text.whole && problems.empty();
    if (!text.whole) problems.push_back("the record runs short of its body");
    out["problems"] = problems;
    return out;
}

Json StaticTextsJson(const uint8_t* data, uint32_t size)
{
    Json out = Json::array();
    const std::map<uint16_t, MovieStaticText> texts = ReadMovieStaticTexts(data, size);
    if (texts.empty()) return out;
    const FontTable fonts = ReadMovieFonts(data, size, FontReading::Codes);
    for (const auto& [id, text] : texts) out.push_back(StaticTextJson(text, fonts));
    return out;
}

std::string DescribeStaticText(const MovieStaticText& movieText, const FontTable& fonts)
{
    const StaticText& text = movieText.text;
    const std::vector<StaticTextLine> lines = StaticTextLines(text, fonts);
    std::string out = "static text";
    if (!lines.empty() && lines[0].hasFont) {
        const SwfFont* font = fonts.Find(lines[0].fontId);
        out += ", font " + std::to_string(lines[0].fontId);
        if (font && !font->name.empty()) out += " (" + font->name + ")";
        out += ", " + Pixels(lines[0].height) + " px";
    }
    out += ", bounds (" + Pixels(text.bounds.xmin) + ", " + Pixels(text.bounds.ymin) + ")-(" + Pixels(text.bounds.xmax) +
           ", " + Pixels(text.bounds.ymax) + ") px";
    if (lines.size() > 1) out += ", " + std::to_string(lines.size()) + " lines";
    if (!StaticTextMaps(lines) || !text.whole) out += "; some glyphs draw no known character, it cannot be replaced";
    return out;
}

Json ManifestStaticTexts(const uint8_t* data, uint32_t size)
{
    Json out = StaticTextsJson(data, size);
    for (Json& t : out) t["textHex"] = HexOfBytes(t["text"].get<std::string>());
    return out;
}

void AddStaticTextEntries(const uint8_t* data, uint32_t size, PoCatalog& catalog)
{
    const std::map<uint16_t, MovieStaticText> texts = ReadMovieStaticTexts(data, size);
    if (texts.empty()) return;
    const FontTable fonts = ReadMovieFonts(data, size, FontReading::Codes);
    for (const auto& [id, text] : texts) {
        const std::string string = StaticTextString(StaticTextLines(text.text, fonts));
        if (string.empty() || string.find_first_not_of('\n') == std::string::npos) continue;
        PoEntry entry{StaticTextContext(id), string, "", false};
        entry.comment = DescribeStaticText(text, fonts);
        catalog.entries.push_back(std::move(entry));
    }
}
