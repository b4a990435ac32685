// The lists of a document as its analysis fills them: the one way into them from outside the
// document besides registration (and, for tests, a way to set up a document's lists without a
// movie that holds them).
#pragma once

#include "swf/document/SwfDocument.h"

struct DocumentLists {
    static PointerList<ImageEntry>& Images(SwfDocument& document) { return document.images_; }
    static PointerList<SoundEntry>& Sounds(SwfDocument& document) { return document.sounds_; }
    static PointerList<UrlEntry>& Urls(SwfDocument& document) { return document.urls_; }
    static PointerList<EditTextEntry>& EditTexts(SwfDocument& document) { return document.editTexts_; }
    static PointerList<ImageReplacement>& ImageReplacements(SwfDocument& document)
    {
        return document.imageReplacements_;
    }
    static PointerList<SoundReplacement>& SoundReplacements(SwfDocument& document)
    {
        return document.soundReplacements_;
    }
};
