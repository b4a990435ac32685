// What an apply run takes from an exported folder: the items of its manifest.json whose file
// or string differs from what the manifest recorded when it was written, and the translated
// strings of a PO file. They are registered as the --image, --sound, --url and --text options
// of the same IDs would be.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/TextCodec.h"
#include "swf/document/ReplacementKinds.h"

struct ExportedChange {
    ExportedChange(ReplacementKind kind_, uint16_t id_, std::string value_, bool fromPo_ = false,
                   std::string context_ = {}, std::string msgid_ = {})
        : kind(kind_), id(id_), value(std::move(value_)), fromPo(fromPo_), context(std::move(context_)),
          msgid(std::move(msgid_))
    {
    }

    ReplacementKind kind;  // Bitmap, Sound, Url or Text
    uint16_t id = 0;
    // A picture's or sound's file (a path inside the manifest's folder), or the URL or text
    // as UTF-8.
    std::string value;
    // For a PO entry: its msgctxt and msgid (the text the movie held when the file was made).
    bool fromPo = false;
    std::string context;
    std::string msgid;
    // Kind Text: the new text of a static text (DefineText, DefineText2), not of an edit text.
    bool staticText = false;
};

// Reads the manifest and adds a change for each item that differs. Strings recorded as hex
// are read in `codePage` (the movie's), as `list` shows them. False, with every problem
// found in `problems`, when the manifest cannot be read, is not one, or names a file that is
// not inside its folder or cannot be read; nothing is added then.
bool ReadManifestChanges(const std::string& manifestPath, CodePage codePage, std::vector<ExportedChange>& changes,
                         std::vector<std::string>& problems);

// Reads a PO file of the movie's texts and adds a change for every translated entry: msgctxt
// "edittext:ID" gives the text of edit text ID, "url:BUTTONID" the URL of that button,
// "text:ID" the text of static text ID.
// Untranslated and fuzzy entries change nothing; entries of other contexts are left alone,
// each said in `warnings`. False, with the problems, when the file cannot be read, gives one
// item two different translations or a msgstr holding a zero byte (which would cut the text);
// nothing is added then.
bool ReadPoChanges(const std::string& poPath, std::vector<ExportedChange>& changes, std::vector<std::string>& problems,
                   std::vector<std::string>& warnings);
