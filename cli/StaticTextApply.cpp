#include "cli/StaticTextApply.h"

#include "swf/text/Font.h"
#include "swf/text/StaticText.h"

namespace {

// UTF-8 from SWF version 6 on.
constexpr int kUtf8Version = 6;

std::string Unescaped(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            out += value[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else if (value[i] == '\r') {
            if (i + 1 >= value.size() || value[i + 1] != '\n') out += '\n';
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

bool ParseStaticTextOptions(const std::vector<std::string>& values, std::map<uint16_t, std::string>& texts,
                            std::string& problem)
{
    for (const std::string& value : values) {
        const size_t equals = value.find('=');
        const std::string id = equals == std::string::npos ? std::string() : value.substr(0, equals);
        if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(id) > 0xFFFF) {
            problem = "--static-text expects ID=TEXT with a character id from 0 to 65535, not \"" + value + "\"";
            return false;
        }
        texts[static_cast<uint16_t>(std::stoul(id))] = Unescaped(value.substr(equals + 1));
    }
    return true;
}

std::map<uint16_t, std::string> CurrentStaticTexts(const uint8_t* data, uint32_t size)
{
    std::map<uint16_t, std::string> out;
    const std::map<uint16_t, MovieStaticText> texts = ReadMovieStaticTexts(data, size);
    if (texts.empty()) return out;
    const FontTable fonts = ReadMovieFonts(data, size, FontReading::Codes);
    for (const auto& [id, text] : texts) out[id] = StaticTextString(StaticTextLines(text.text, fonts));
    return out;
}

bool TakeStaticTextChange(const ExportedChange& change, const std::map<uint16_t, std::string>& current,
                          const std::string& poPath, const std::string& poStale, std::vector<std::string>& warnings,
                          std::vector<std::string>& problems)
{
    const auto it = current.find(change.id);
    // A text the movie does not have is told when the texts are laid out.
    if (it == current.end()) return true;
    if (it->second == change.value) return false;
    if (!change.fromPo || it->second == change.msgid) return true;
    const std::string stale = poPath + ": " + change.context + ": the movie's text changed since the PO file was made";
    if (poStale == "refuse") {
        problems.push_back(stale + " (--po-stale refuse)");
        return false;
    }
    if (poStale != "apply") {
        warnings.push_back(stale + "; not applied (--po-stale apply applies it)");
        return false;
    }
    warnings.push_back(stale + "; applied all the same (--po-stale apply)");
    return true;
}

std::map<uint16_t, std::u32string> StaticTextCharacters(const std::map<uint16_t, std::string>& texts)
{
    std::map<uint16_t, std::u32string> out;
    for (const auto& [id, text] : texts) out[id] = MovieTextCharacters(text, kUtf8Version);
    return out;
}
