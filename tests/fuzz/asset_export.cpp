// libFuzzer target: the files of a movie's bitmaps and sounds taken out of arbitrary bytes.
// Every read stays inside the records, every listed item comes once, in the order of its
// list, and a file is either made whole or not at all.
//
// Seeds: tests/fuzz/seeds/asset_export (fixture movies of every bitmap kind and of sounds).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Messages.h"
#include "swf/media/AssetExport.h"
#include "swf/document/SwfDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 983040) return 0;
    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(data, static_cast<uint32_t>(size), SwfDocument::Previews::Skipped);
    int32_t nextImage = 0;
    int32_t nextSound = 0;
    ExtractAssets(document, [&](AssetFile& file) {
        int32_t& next = file.list == ItemList::Images ? nextImage : nextSound;
        if (file.index != next++) __builtin_trap();
        const std::span<const uint8_t> content = file.Content();
        if ((file.kind == AssetFileKind::None) != content.empty()) __builtin_trap();
        if (file.kind == AssetFileKind::None && file.reason.empty()) __builtin_trap();
        if (file.kind == AssetFileKind::Jpeg && (content.size() < 2 || content[0] != 0xFF || content[1] != 0xD8))
            __builtin_trap();
        // A view lies inside the movie's bytes.
        if (!file.view.empty() && (file.view.data() < document.Data() ||
                                   file.view.data() + file.view.size() > document.Data() + document.Size()))
            __builtin_trap();
    });
    if (nextImage > document.images.Count() || nextSound > document.sounds.Count()) __builtin_trap();
    return 0;
}
