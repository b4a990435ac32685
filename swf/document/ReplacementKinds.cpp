#include "swf/document/ReplacementKinds.h"

#include <array>

#include "swf/document/SwfDocument.h"

bool IsRefusedUrl(std::string_view typed)
{
    return typed.empty() || typed == kUrlPreset;
}

std::string MovieTooLargeMessage(uint64_t limit)
{
    return "ファイルサイズが大きすぎます。\n可能なサイズは" + std::to_string(limit) + "バイトまでです。";
}

namespace {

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
    {ReplacementKind::Bitmap, "bitmap", ItemList::Images, 0},
    {ReplacementKind::Qr, "bitmap", ItemList::Images, 0},
    {ReplacementKind::Sound, "sound", ItemList::Sounds, 0},
    {ReplacementKind::Url, "URL of a button", ItemList::Urls, kMaxUrlBytes},
    {ReplacementKind::Text, "edit text", ItemList::EditTexts, kMaxTextBytes},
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
static_assert(InOrder());

}  // namespace

std::span<const ItemListInfo> ItemLists()
{
    return kItemLists;
}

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
