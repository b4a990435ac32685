// The kinds of replacement a movie takes, the lists of items they replace, and the limits and
// refusals that the editor and the command line share. A new kind is one entry in the table,
// its emitter, the editor's command and the command line's option (cli/KindOptions.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class SwfDocument;

// ---- limits and refusals ----

// The URL input starts out holding this prefix; a URL that is empty or only the prefix is
// refused with kUrlMessage.
inline constexpr const char* kUrlPreset = "http://";
inline constexpr const char* kUrlMessage = "URLを正しく入力して下さい。";
bool IsRefusedUrl(std::string_view typed);

// An empty text empties the field: the user is told so and the replacement goes on.
inline constexpr const char* kEmptyTextMessage = "テキストが未入力です。続行するとテキストが消去されます。";
// The text command in a movie without edit texts.
inline constexpr const char* kNoTextMessage = "SWF内にテキストがありませんでした。置き換えはできません。";

// "ファイルサイズが大きすぎます。\n可能なサイズは%dバイトまでです。" with the limit.
std::string MovieTooLargeMessage(uint64_t limit);

// ---- the lists of the document ----

enum class ItemList : uint8_t { Images, Sounds, Urls, EditTexts };

struct ItemListInfo {
    ItemList list;
    const char* name;  // the list's name in the command line's output: "images", ...
    int32_t (*count)(const SwfDocument& document);
    // Whether the list holds an item of this id (for URLs: of this button).
    bool (*holds)(const SwfDocument& document, uint16_t id);
};

// In the order the lists are shown.
std::span<const ItemListInfo> ItemLists();
const ItemListInfo& ListInfo(ItemList list);

// ---- the kinds of replacement ----

// In the order the command line registers them.
enum class ReplacementKind : uint8_t { Bitmap, Qr, Sound, Url, Text };
inline constexpr size_t kReplacementKindCount = 5;

struct ReplacementKindInfo {
    ReplacementKind kind;
    const char* item;         // what the id names: "bitmap", "URL of a button", ...
    ItemList list;            // the list that holds the items replaced
    size_t maxBytes;          // for values stored as movie bytes: how many fit; 0 otherwise
};

std::span<const ReplacementKindInfo> ReplacementKinds();
const ReplacementKindInfo& KindInfo(ReplacementKind kind);
constexpr size_t KindIndex(ReplacementKind kind) { return static_cast<size_t>(kind); }
