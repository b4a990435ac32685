#include "cli/ListJson.h"
#include "cli/FontJson.h"

#include <cstdio>

#include "swf/media/JpegHeader.h"

std::string HexOfBytes(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned because plain char may be signed; a byte from 0x80 up would then give a
    // negative index.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string ForTerminal(const std::string& bytes, CodePage codePage)
{
    // Conversion comes before escaping, so the test sees the converted text. Bytes from 0x80 up
    // pass unchanged, which keeps multi-byte characters whole; a newline becomes the four
    // characters \x0A.
    const std::string text = BytesToDisplay(bytes, codePage);
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Json IdOrNull(int32_t value)
{
    // Zero is kept as a number; only negative values become null.
    return value < 0 ? Json(nullptr) : Json(value);
}

std::string SoundTime(const SoundEntry& sound)
{
    // A rate of 0 gives 00:00 instead of a division by zero. 1000000 samples at 11025 Hz last 90.7
    // s, cut to 90 and shown as 01:30.
    const int seconds = sound.rate == 0 ? 0 : static_cast<int>(static_cast<double>(sound.sampleCount) / sound.rate);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

Json ListImagesJson(const SwfDocument& document, CodePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& e : document.images) {
        Json& item = out.emplace_back(Json::object());
        // Room for the keys, and for the two a manifest adds: a list of keys that grows copies
        // them.
        item.get_ref<Json::object_t&>().reserve(16);
        item["index"] = index++;
        item["id"] = e->id;
        item["tagCode"] = e->tagCode;
        item["kind"] = e->kind;
        item["width"] = e->width;
        item["height"] = e->height;
        item["shapeId"] = e->shapeId;
        item["depth"] = e->depth;
        item["preview"] = e->previewMade;
        // What the record's data is, with the size its own header gives: PNG and GIF files
        // stored in JPEG records have width and height 0 above.
        item["format"] = e->dataFormat == 0 ? "lossless"
                                            : BitmapDataFormatName(static_cast<BitmapDataFormat>(e->dataFormat - 1));
        item["dataWidth"] = e->dataWidth;
        item["dataHeight"] = e->dataHeight;
    }
    return out;
}

Json ListSoundsJson(const SwfDocument& document, CodePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& s : document.sounds) {
        Json& item = out.emplace_back(Json::object());
        item["index"] = index++;
        item["id"] = s->id;
        item["formatName"] = s->formatName;
        item["rate"] = s->rate;
        item["sampleCount"] = s->sampleCount;
        item["stereo"] = s->stereo;
        item["time"] = SoundTime(*s);
    }
    return out;
}

Json ListUrlsJson(const SwfDocument& document, CodePage codePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& u : document.urls) {
        Json& item = out.emplace_back(Json::object());
        item["index"] = index++;
        item["buttonId"] = u->buttonId;
        item["url"] = BytesToDisplay(u->url, codePage);
        item["urlHex"] = HexOfBytes(u->url);
        item["target"] = BytesToDisplay(u->target, codePage);
        item["targetHex"] = HexOfBytes(u->target);
    }
    return out;
}

Json ListEditTextsJson(const SwfDocument& document, CodePage codePage)
{
    Json out = Json::array();
    int index = 0;
    const DocumentFonts fonts = ReadDocumentFonts(document);
    for (const auto& t : document.editTexts) {
        Json& item = out.emplace_back(Json::object());
        item["index"] = index++;
        item["id"] = t->id;
        item["left"] = t->left;
        item["top"] = t->top;
        item["right"] = t->right;
        item["bottom"] = t->bottom;
        item["fontHeight"] = t->fontHeight;
        item["initialText"] = BytesToDisplay(t->initialText, codePage);
        item["initialTextHex"] = HexOfBytes(t->initialText);
        item["font"] = EditTextFontJson(fonts, t->id);
    }
    return out;
}

