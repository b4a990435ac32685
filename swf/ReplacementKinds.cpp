#include "swf/ReplacementKinds.h"

#include <array>

#include "swf/SwfDocument.h"

bool IsRefusedUrl(std::string_view typed)
{
    return typed.empty() || typed == kUrlPreset;
}

std::string MovieTooLargeMessage(uint64_t limit)
{
    return "ファイルサイズが大きすぎます。\n可能なサイズは" + std::to_string(limit) + "バイトまでです。";
}

namespace {

// The lambdas capture nothing, so they convert to the plain function pointers of the entry. A find
// result is an index, and 0 is a hit.
constexpr std::array<ItemListInfo, 4> kItemLists{{
    {ItemList::Images, "images", [](const SwfDocument& d) { return d.images.Count(); },
     [](const SwfDocument& d, uint16_t id) { return d.FindImageById(id) >= 0; }},
    {ItemList::Sounds, "sounds", [](const SwfDocument& d) { return d.sounds.Count(); },
     [](const SwfDocument& d, uint16_t id) { return d.FindSoundById(id) >= 0; }},
    {ItemList::Urls, "urls", [](const SwfDocument& d) { return d.urls.Count(); },
     [](const SwfDocument& d, uint16_t id) { return d.FindUrlByButton(id) >= 0; }},
    {ItemList::EditTexts, "editTexts", [](const SwfDocument& d) { return d.editTexts.Count(); },
     [](const SwfDocument& d, uint16_t id) { return d.FindEditTextById(id) >= 0; }},
}};

constexpr std::array<ReplacementKindInfo, kReplacementKindCount> kKinds{{
    {ReplacementKind::Bitmap, "--image", "ID=FILE: a picture for bitmap ID: JPEG, PNG, GIF (its first frame), BMP or WebP",
     "bitmap", ItemList::Images, 0},
    {ReplacementKind::Qr, "--qr",
     "ID=TEXT[,SIZE[,MARGIN]]: a QR Code picture of TEXT for bitmap ID, SIZE pixels square "
     "(default: the bitmap's smaller side) with MARGIN white modules (default 0); write \\, for a comma of "
     "TEXT and \\\\ for a backslash",
     "bitmap", ItemList::Images, 0},
    {ReplacementKind::Sound, "--sound",
     "ID=FILE: a sound for sound ID: MP3, WAV, FLAC, Ogg Vorbis, Opus or another kind libsndfile reads", "sound",
     ItemList::Sounds, 0},
    {ReplacementKind::Url, "--url", "ID=URL: a new URL for the get-URL actions of button ID", "URL of a button",
     ItemList::Urls, kMaxUrlBytes},
    {ReplacementKind::Text, "--text", "ID=TEXT: a new initial text for edit text ID (may be empty)", "edit text",
     ItemList::EditTexts, kMaxTextBytes},
}};

// Each entry sits at the index of its enumerator.
constexpr bool InOrder()
{
    for (size_t i = 0; i < kItemLists.size(); ++i) {
        if (static_cast<size_t>(kItemLists[i].list) != i) return false;
    }
    for (size_t i = 0; i < kKinds.size(); ++i) {
        if (KindIndex(kKinds[i].kind) != i) return false;
    }
    return true;
}
// Swapped entries stop the build. So does a kReplacementKindCount raised to 6 without a new entry:
// the last element is then zeroed, and its kind 0 does not match index 5.
static_assert(InOrder());

}  // namespace

std::span<const ItemListInfo> ItemLists()
{
    return kItemLists;
}

// Indexes without a range check, so `list` must be one of the enumerators.
const ItemListInfo& ListInfo(ItemList list)
{
    return kItemLists[static_cast<size_t>(list)];
}

std::span<const ReplacementKindInfo> ReplacementKinds()
{
    return kKinds;
}

const ReplacementKindInfo& KindInfo(ReplacementKind kind)
{
    return kKinds[KindIndex(kind)];
}
