// How the command line shows the program's messages: each as an English line that names the
// file and the item it is about (in the user's language when a catalogue has it), the
// editor's own text only under --strict, after that line.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Messages.h"
#include "swf/document/ReplacementKinds.h"

// What the messages of the moment are about, besides the movie (MessageFile).
struct CliMessageContext {
    std::string command;  // "quorvant-cli apply"
    int32_t itemId = -1;  // the item registered; -1 outside a registration
    ReplacementKind itemKind = ReplacementKind::Bitmap;
    std::string file;     // the item's file, as the user named it; empty for strings
    bool strict = false;  // the editor's texts follow the English lines
    // Set by apply: its --fit scales the fills of DefineShape2 shapes, so the editor's warning
    // about them does not hold there.
    bool fitHandlesShape2 = false;
};
CliMessageContext& MessageContext();

// The item and file of a registration for the lifetime of the scope.
class ScopedMessageItem {
public:
    ScopedMessageItem(ReplacementKind kind, uint16_t id, std::string file);
    ~ScopedMessageItem();
    ScopedMessageItem(const ScopedMessageItem&) = delete;
    ScopedMessageItem& operator=(const ScopedMessageItem&) = delete;

private:
    CliMessageContext previous_;
};

// "bitmap 5", "sound 7", "the URL of button 9", "edit text 11".
std::string ItemLabel(ReplacementKind kind, uint16_t id);

// Binds the catalogue of the command line's messages (in the build tree beside the program,
// or in the install prefix's share/locale) and takes the language from the environment.
void InitCliLocale();
// The text in the user's language, or `english` itself.
const char* Translated(const char* english);
// The same, under the name the catalogue's extraction looks for: Tr("...") marks a msgid.
const char* Tr(const char* english);

// Marks a text for the catalogue where it is not translated at once.
constexpr const char* N_(const char* english)
{
    return english;
}
// From now on the lines are English whatever the environment says (a folder job whose
// output is JSON).
void UseEnglishMessages();

// The pattern with its placeholders filled: "%s" takes the next argument, "%2$s" the second
// (so a translation may put them in another order), "%%" is a percent sign. A whole sentence
// is one msgid: Fill(Tr("wrote %s (%s bytes)"), path, size).
std::string FillArguments(const char* pattern, const std::string* arguments, size_t count);
inline std::string FillArgument(const std::string& text) { return text; }
inline std::string FillArgument(const char* text) { return text; }
template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::string FillArgument(Number number)
{
    return std::to_string(number);
}
template <typename... Arguments>
std::string Fill(const char* pattern, const Arguments&... arguments)
{
    const std::string filled[] = {std::string(), FillArgument(arguments)...};
    return FillArguments(pattern, filled + 1, sizeof...(Arguments));
}

// The message in English with the item it is about in front ("bitmap 5 (a.wav): ..."; the
// movie is not named), never translated: the "english" of the JSON outputs.
std::string EnglishText(const Message& message);
// The lines the command line writes on stderr for a message; none for those the command line
// says in its own words right after (a file that cannot be opened, a movie that is refused).
std::vector<std::string> RenderCliMessage(const Message& message);

// A message as the JSON outputs carry it: {"text": the editor's text, "code": its stable name,
// "english": EnglishText}.
nlohmann::ordered_json MessageDetail(const Message& message);
// A line the command line wrote itself: its code is "cli" and its English is the line.
nlohmann::ordered_json CommandLineDetail(const std::string& line);
