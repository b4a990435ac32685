/*
 * Turns the document's lists into JSON arrays and supplies the text helpers that the plain listing
 * uses as well. A movie's string is written twice, as display text in the movie's code page and as
 * hex, so the exact bytes stay available whatever the conversion makes of them.
 */
#include "cli/ListJson.h"

#include <cstdio>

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
    // Starting from an array makes an empty list print as [] and not null.
    Json out = Json::array();
    int index = 0;
    for (const auto& e : document.images) {
        // A braced list of pairs that each begin with a string becomes a JSON object.
        out.push_back({{"index", index++}, {"id", e->id}, {"tagCode", e->tagCode}, {"kind", e->kind},
                       {"width", e->width}, {"height", e->height}, {"shapeId", e->shapeId}, {"depth", e->depth},
                       {"preview", e->preview != 0}});
    }
    return out;
}

Json ListSoundsJson(const SwfDocument& document, CodePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& s : document.sounds) {
        out.push_back({{"index", index++}, {"id", s->id}, {"formatName", s->formatName}, {"rate", s->rate},
                       {"sampleCount", s->sampleCount}, {"stereo", s->stereo}, {"time", SoundTime(*s)}});
    }
    return out;
}

Json ListUrlsJson(const SwfDocument& document, CodePage codePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& u : document.urls) {
        out.push_back({{"index", index++}, {"buttonId", u->buttonId}, {"url", BytesToDisplay(u->url, codePage)},
                       {"urlHex", HexOfBytes(u->url)}, {"target", BytesToDisplay(u->target, codePage)},
                       {"targetHex", HexOfBytes(u->target)}});
    }
    return out;
}

Json ListEditTextsJson(const SwfDocument& document, CodePage codePage)
{
    Json out = Json::array();
    int index = 0;
    for (const auto& t : document.editTexts) {
        out.push_back({{"index", index++}, {"id", t->id}, {"left", t->left}, {"top", t->top}, {"right", t->right},
                       {"bottom", t->bottom}, {"fontHeight", t->fontHeight},
                       {"initialText", BytesToDisplay(t->initialText, codePage)},
                       {"initialTextHex", HexOfBytes(t->initialText)}});
    }
    return out;
}

