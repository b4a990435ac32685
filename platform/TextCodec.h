// Conversion between the bytes stored in movies and the text the user sees or types.
//
// Movie strings are bytes and stay bytes in every record. Movies of SWF version 5 or
// lower hold CP932 (Shift_JIS) text, version 6 and higher UTF-8.
#pragma once

#include <optional>
#include <string>

enum class CodePage { Cp932, Utf8 };

// Texts of movies from this version on are UTF-8; earlier ones are in the Japanese code page.
inline constexpr int kFirstUtf8Version = 6;

CodePage CodePageForVersion(int swfVersion);
// "CP932" or "UTF-8", as the command line names the code page.
const char* CodePageName(CodePage codePage);

// Movie bytes to UTF-8 for display. Bytes that are not valid in the code page are
// shown as \xNN (upper-case hex), never dropped.
std::string BytesToDisplay(const std::string& bytes, CodePage codePage);

// UTF-8 typed by the user to movie bytes; nullopt when some character has no form in
// the code page (or the input is not valid UTF-8).
std::optional<std::string> DisplayToBytes(const std::string& utf8, CodePage codePage);

// Bytes for the QR encoder: CP932 when every character has a CP932 form, else UTF-8.
std::string EncodeQrText(const std::string& utf8);
