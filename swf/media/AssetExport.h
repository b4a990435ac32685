// The files a movie's bitmaps and event sounds are taken out as, in the forms other programs
// open: JPEG data as the JPEG file it is (never re-encoded), pictures with alpha and the
// lossless bitmaps as PNG, MP3 sounds as their frames, uncompressed sounds as WAV.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "swf/document/ReplacementKinds.h"

class SwfDocument;
struct ImageEntry;

enum class AssetFileKind : uint8_t { None, Jpeg, Png, Mp3, Wav, Gif };

// "jpg", "png", "mp3", "wav", "gif"; null for None.
const char* AssetFileExtension(AssetFileKind kind);

struct AssetFile {
    ItemList list = ItemList::Images;  // Images or Sounds
    int32_t index = 0;                 // the item's place in the document's list
    uint16_t id = 0;
    AssetFileKind kind = AssetFileKind::None;
    // The file's whole content: made here (PNG, WAV, a JPEG that had to be joined), or, when
    // the file is a run of the record's own bytes, `view` into the document's movie (valid while
    // the document lives), without a copy. Content() is the one that holds it.
    std::vector<uint8_t> bytes;
    std::span<const uint8_t> view;
    std::span<const uint8_t> Content() const { return bytes.empty() ? view : std::span<const uint8_t>(bytes); }
    // For None: why there is no file ("ADPCM sounds have no file form", "damaged pixel data").
    std::string reason;
};

// The zlib level (0 to 9) of the PNG files bitmaps are taken out as: kDefaultExportPngLevel
// unless set, for every export after.
inline constexpr int kDefaultExportPngLevel = 1;
void SetExportPngLevel(int level);
int ExportPngLevel();

// The most pixels a bitmap taken out as PNG may have (a player shows no more).
inline constexpr uint64_t kMaxExportPixels = 16777215;

// The bytes of pixels that taking the bitmap out decodes: the RGBA pixels of a lossless
// bitmap, the pixels and alpha plane of JPEG data with an alpha plane; 0 for data copied as
// it is.
uint64_t ExportDecodeBytes(const ImageEntry& entry);

// JPEG data as a viewer opens it: the stray end/start-of-image pairs and the start-of-image
// markers that SWF keeps between tables and image are left out before the first scan, behind
// one start-of-image marker; from the first scan on the bytes stay as they are.
std::vector<uint8_t> CleanSwfJpeg(const uint8_t* data, size_t length);

// Walks the movie's records once and hands over the file of every bitmap and every event
// sound the document lists, bitmaps and sounds each in the order of their lists (one
// AssetFile at a time; `take` may move it away, its view stays valid with the document). Items whose format has no file form
// here, or whose data is damaged, come with kind None and the reason.
void ExtractAssets(const SwfDocument& document, const std::function<void(AssetFile& file)>& take);
