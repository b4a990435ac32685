// Gettext PO files of a movie's texts, read and written with libgettextpo.
//
// The catalogue of a movie holds one message per text: msgctxt "edittext:ID" for the
// initial text of an edit text, "url:BUTTONID" for a button's URL; msgid is the text as the
// movie holds it now (UTF-8), msgstr the translation (empty when there is none yet).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct PoEntry {
    PoEntry(std::string context_ = {}, std::string msgid_ = {}, std::string msgstr_ = {}, bool fuzzy_ = false)
        : context(std::move(context_)), msgid(std::move(msgid_)), msgstr(std::move(msgstr_)), fuzzy(fuzzy_)
    {
    }

    std::string context;  // msgctxt; empty when the message has none
    std::string msgid;
    std::string msgstr;   // empty: not translated
    bool fuzzy = false;   // marked "#, fuzzy": a translation to be checked, not to be used
    // Extracted comment lines ("#. "), without the "#. ": about the text, for the translator.
    std::string comment;
    // Read: the msgstr as written holds a zero byte (\0, \x00 ...), where the library cuts it.
    bool msgstrHoldsNul = false;

    // A translation to use: not fuzzy, msgstr not empty.
    bool Translated() const { return !fuzzy && !msgstr.empty(); }
};

struct PoCatalog {
    // The header entry's msgstr ("Project-Id-Version: ...\nContent-Type: ...\n"); the reader
    // gives it as found, the writer completes the standard fields it lacks.
    std::string header;
    // Free comment lines put above the header ("# " is added to each line when written).
    std::string headerComment;
    std::vector<PoEntry> entries;  // in file order; obsolete (#~) entries are never read
    // "#." lines for the translator, by entry index; written, not read back.
    std::map<size_t, std::string> comments;
};

// The contexts of the movie's texts.
std::string EditTextContext(unsigned id);  // "edittext:ID"
std::string UrlContext(unsigned buttonId);  // "url:BUTTONID"
std::string StaticTextContext(unsigned id);  // "text:ID", a static text (DefineText, DefineText2)
// Takes "edittext:ID" / "url:ID" / "text:ID" apart: kind "edittext", "url" or "text" and the
// number (0 to 65535).
// False for any other context.
bool ParseTextContext(const std::string& context, std::string& kind, unsigned& id);

// The header of a movie's catalogue: Project-Id-Version names the movie (its file name),
// Language the translation's language when given, UTF-8 content type, 8bit transfer encoding.
std::string MovieCatalogHeader(const std::string& movieName, const std::string& language = {});

// Writes the catalogue as a PO file (UTF-8): the header entry first, then one message per
// entry, in order. An entry whose context and msgid repeat an earlier one is written once.
// The file is written whole or not at all (a temporary file renamed into place). False with
// `problem` set (the library's words, or the file error) when it cannot be written.
bool WritePoFile(const std::string& path, const PoCatalog& catalog, std::string& problem);

// Reads a PO file: the header and every message that is not obsolete, in file order (plural
// messages with their first form as msgstr). A UTF-8 byte order mark at its start is
// skipped. Texts are converted to UTF-8 from the charset
// the header names. False with `problem` set (file, line and the library's words) when the
// file cannot be read or is not a valid PO file.
bool ReadPoFile(const std::string& path, PoCatalog& catalog, std::string& problem);
