// The tag walk: one pass over the top-level tag records that lists the movie's bitmaps,
// event sounds, get-URL actions of buttons and edit texts, links each bitmap to the shape
// that shows it and to the depth where that shape is placed, and warns about content the
// editor cannot replace.
//
// Every read is bounded by the record's body: a record whose declared length runs past the
// end of the data ends the walk, and a field, RECT or string running off its body ends the
// handling of that record with what was read so far.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Messages.h"
#include "swf/BitCodec.h"
#include "swf/BitmapPreview.h"
#include "swf/JpegHeader.h"
#include "swf/SwfContainer.h"
#include "swf/SwfDocument.h"

namespace {

enum TagCode : uint16_t {
    kDefineShape = 2,
    kDefineBits = 6,
    kDefineButton = 7,
    kJpegTables = 8,
    kDefineText = 11,
    kDefineSound = 14,
    kSoundStreamBlock = 19,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kDefineText2 = 33,
    kDefineButton2 = 34,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineEditText = 37,
};

constexpr uint8_t kActionGetUrl = 0x83;

const char* const kOldButtonWarning = "古い形式のボタンには対応していません。";
const char* const kEmbeddedTextWarning =
    "埋め込みフォントで作成されたテキストは置き換えられません。\nデバイスフォントを使用して下さい。";
const char* const kStreamSoundWarning = "ストリーミングサウンドは置き換えられません。";
const char* const kShape2Warning = "DefineShape2が含まれています。\n異なる画像サイズへの変換は正しく行われません。";

// A tag body: `length` bytes, and the only bytes a handler may read.
struct Body {
    const uint8_t* bytes;
    uint32_t length;

    bool Holds(uint64_t offset, uint64_t count) const { return offset + count <= length; }
    uint16_t U16(uint32_t offset) const
    {
        return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    uint32_t U32(uint32_t offset) const
    {
        return bytes[offset] | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
               (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
    }
    // True when the four bytes at offset are FF D9 FF D8 (an end-of-image marker followed by
    // a start-of-image marker, stored in front of or inside some movies' JPEG data).
    bool StrayMarkerPairAt(uint32_t offset) const
    {
        return Holds(offset, 4) && bytes[offset] == 0xFF && bytes[offset + 1] == 0xD9 &&
               bytes[offset + 2] == 0xFF && bytes[offset + 3] == 0xD8;
    }
};

bool IsStrayMarkerPair(const uint8_t* p)
{
    return p[0] == 0xFF && p[1] == 0xD9 && p[2] == 0xFF && p[3] == 0xD8;
}

// The NUL-terminated string at `offset`, ending at `end` when no terminator comes before
// it, and cut to `limit` bytes. `next` receives the offset after the terminator (or `end`).
std::string StringAt(const Body& body, uint32_t offset, uint32_t end, size_t limit, uint32_t& next)
{
    end = std::min(end, body.length);
    if (offset >= end) {
        next = end;
        return {};
    }
    const uint8_t* start = body.bytes + offset;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(start, 0, end - offset));
    const uint32_t count = nul ? static_cast<uint32_t>(nul - start) : end - offset;
    next = nul ? offset + count + 1 : end;
    return std::string(reinterpret_cast<const char*>(start), std::min<size_t>(count, limit));
}

// Width and height from the frame header of JPEG data; 0, 0 when the scan fails.
void ScanJpegSize(const uint8_t* jpeg, uint32_t length, ImageEntry& entry)
{
    StreamPtr reader(OpenMemoryReader(jpeg, static_cast<int32_t>(length)));
    int32_t width = 0;
    int32_t height = 0;
    if (ScanJpegHeader(reader.get(), &width, &height, nullptr) == 0) {
        entry.width = width;
        entry.height = height;
    }
}

bool PreviewFits(const ImageEntry& entry)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(entry.width)) * static_cast<uint32_t>(entry.height) <=
           kMaxPreviewPixels;
}

// Bytes a DIB of that size holds: header, colour table and rows.
uint64_t DibBytes(uint32_t width, uint32_t height, int bits)
{
    const uint64_t table = bits == 8 ? 256 : 1;
    return sizeof(BitmapInfoHeader) + table * sizeof(RgbQuad) +
           uint64_t{DibStride(static_cast<int32_t>(width), bits)} * height;
}

// Whether the movie's preview budget still has room for `bytes` more.
bool BudgetHolds(const SwfDocument& document, uint64_t bytes)
{
    return !document.previewsExhausted && document.previewBytes + bytes <= kMaxPreviewBytesPerMovie;
}

// Counts a preview just made against the movie's budget. One that does not fit is released
// and ends the previews of this movie.
PreviewHandle Charge(SwfDocument& document, PreviewHandle preview)
{
    if (preview == 0) return 0;
    ImageLibrary& library = CurrentImageLibrary();
    BitmapInfoHeader header;
    uint64_t bytes = 0;
    if (library.ReadDibHeader(preview, header) && header.width > 0) {
        const uint32_t rows = static_cast<uint32_t>(header.height < 0 ? -int64_t{header.height} : header.height);
        bytes = DibBytes(static_cast<uint32_t>(header.width), rows, header.bitCount);
    }
    if (!BudgetHolds(document, bytes)) {
        library.ReleaseDib(preview);
        document.previewsExhausted = true;
        return 0;
    }
    document.previewBytes += bytes;
    return preview;
}

// Whether a preview of the entry's size, `bits` a pixel, may still be made.
bool PreviewAllowed(SwfDocument& document, const ImageEntry& entry, int bits)
{
    if (!PreviewFits(entry)) return false;
    if (BudgetHolds(document, DibBytes(static_cast<uint32_t>(entry.width), static_cast<uint32_t>(entry.height), bits)))
        return true;
    document.previewsExhausted = true;
    return false;
}

// The decoded preview of the document's jpegWork, unless the picture is too large to show.
PreviewHandle PreviewOfJpegWork(SwfDocument& document, const ImageEntry& entry)
{
    if (!PreviewAllowed(document, entry, 24)) return 0;
    return Charge(document,
                  DecodeJpegPreview(document.jpegWork.data(), static_cast<uint32_t>(document.jpegWork.size())));
}

// The most bytes `compressed` bytes of zlib data can inflate to: a deflate length/distance
// pair of 258 bytes takes at least two bits.
uint64_t MostInflated(uint32_t compressed)
{
    return uint64_t{compressed} * 1032 + 1032;
}

// Inflates the zlib data in body[offset .. length) into a buffer of `capacity` bytes, or of
// as many as that data can hold when that is fewer. True when the buffer was filled whole.
bool Inflate(const Body& body, uint32_t offset, uint32_t capacity, OutputBuffer& out)
{
    const uint32_t start = std::min(offset, body.length);
    const uint32_t compressed = body.length - start;
    out.Allocate(static_cast<uint32_t>(std::min<uint64_t>(capacity, MostInflated(compressed))));
    StreamPtr reader(OpenMemoryReader(body.bytes + start, static_cast<int32_t>(compressed)));
    InflateStream(reader.get(), out);
    return out.Capacity() == capacity && out.Position() == capacity;
}

// ---- bitmaps ----

void AnalyseDefineBits(SwfDocument& document, const Body& body, ImageEntry& entry)
{
    ScanJpegSize(body.bytes + 2, body.length - 2, entry);
    const uint32_t start = body.StrayMarkerPairAt(2) ? 6 : 2;
    const uint8_t* image = body.bytes + start;
    uint32_t imageLength = body.length - start;

    // Tables and image joined into one stream: the tables' end-of-image marker and the
    // image's start-of-image marker are left out of the join.
    const std::vector<uint8_t>& tables = document.jpegTables;
    size_t tablesLength = tables.size();
    if (tablesLength >= 2 && tables[tablesLength - 2] == 0xFF && tables[tablesLength - 1] == 0xD9 &&
        imageLength >= 2 && image[0] == 0xFF && image[1] == 0xD8) {
        tablesLength -= 2;
        image += 2;
        imageLength -= 2;
    }
    document.jpegWork.assign(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(tablesLength));
    document.jpegWork.insert(document.jpegWork.end(), image, image + imageLength);

    entry.preview = PreviewOfJpegWork(document, entry);
    entry.kind = ImageKindDefineBits;
}

void AnalyseJpegTables(SwfDocument& document, const Body& body)
{
    const uint32_t start = body.StrayMarkerPairAt(0) ? 4 : 0;
    document.jpegTables.assign(body.bytes + start, body.bytes + body.length);
}

void AnalyseDefineBitsJpeg2(SwfDocument& document, const Body& body, ImageEntry& entry)
{
    ScanJpegSize(body.bytes + 2, body.length - 2, entry);
    const uint32_t start = body.StrayMarkerPairAt(2) ? 6 : 2;
    document.jpegWork.assign(body.bytes + start, body.bytes + body.length);
    entry.preview = PreviewOfJpegWork(document, entry);
    entry.kind = ImageKindJpeg2;
}

void AnalyseDefineBitsJpeg3(SwfDocument& document, const Body& body, ImageEntry& entry)
{
    entry.kind = ImageKindJpeg3;
    if (!body.Holds(2, 4)) return;
    // AlphaDataOffset: the JPEG data's length. One that runs past the body is cut to it,
    // and the alpha plane is then empty.
    const uint32_t declared = body.U32(2);
    const uint32_t jpegLength = std::min<uint32_t>(declared, body.length - 6);
    uint32_t start = 6;
    uint32_t length = jpegLength;
    if (length >= 4 && body.StrayMarkerPairAt(6)) {
        start = 10;
        length -= 4;
    }
    const uint8_t* jpeg = body.bytes + start;
    ScanJpegSize(jpeg, length, entry);

    // The first stray marker pair inside the data is cut out.
    document.jpegWork.assign(jpeg, jpeg + length);
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (IsStrayMarkerPair(jpeg + i)) {
            document.jpegWork.erase(document.jpegWork.begin() + i, document.jpegWork.begin() + i + 4);
            break;
        }
    }
    entry.preview = PreviewOfJpegWork(document, entry);
    if (entry.preview == 0) return;

    // The alpha plane follows the declared JPEG length, whether or not a marker pair was dropped.
    const uint32_t planeBytes = static_cast<uint32_t>(entry.width) * static_cast<uint32_t>(entry.height);
    OutputBuffer alpha;
    Inflate(body, static_cast<uint32_t>(std::min<uint64_t>(6ull + declared, body.length)), planeBytes, alpha);
    WhitenTransparent(entry.preview, alpha.Data(), alpha.Capacity());
}

// A lossless bitmap gets a preview only when its zlib data holds every declared pixel.
void AnalyseLossless(SwfDocument& document, const Body& body, uint16_t code, ImageEntry& entry)
{
    if (!body.Holds(2, 1)) return;
    const uint8_t format = body.bytes[2];
    entry.kind = format;
    if (!body.Holds(3, 4)) return;
    entry.width = body.U16(3);
    entry.height = body.U16(5);

    const bool alpha = code == kDefineBitsLossless2;
    const auto width = static_cast<uint32_t>(entry.width);
    const auto height = static_cast<uint32_t>(entry.height);
    OutputBuffer pixels;
    if (format == ImageKind24Bit) {
        if (!PreviewAllowed(document, entry, 24)) return;
        // Every row of 32-bit pixels is already a multiple of 4 bytes.
        if (!Inflate(body, 7, width * height * 4, pixels)) return;
        entry.preview = BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 24, 0, alpha);
    } else if (format == ImageKind15Bit && !alpha) {
        if (!PreviewAllowed(document, entry, 16)) return;
        const uint32_t stride = (width * 2 + 3) & ~3u;
        if (!Inflate(body, 7, stride * height, pixels)) return;
        entry.preview = BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 16, 0, false);
    } else if (format == ImageKindColourMapped) {
        if (!body.Holds(7, 1) || !PreviewAllowed(document, entry, 8)) return;
        const int colours = body.bytes[7] + 1;
        const uint32_t stride = (width + 3) & ~3u;
        const uint32_t table = static_cast<uint32_t>(colours) * (alpha ? 4u : 3u);
        if (!Inflate(body, 8, table + stride * height, pixels)) return;
        entry.preview =
            BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 8, colours, alpha);
    }
    // Other formats, and 15-bit pixels in DefineBitsLossless2, have no preview.
    entry.preview = Charge(document, entry.preview);
}

// A bitmap record of any kind: listed once its character id is read; the fields it does
// not hold stay 0 and it then has no preview.
void AnalyseBitmap(SwfDocument& document, uint16_t code, const Body& body)
{
    if (!body.Holds(0, 2)) return;
    auto entry = std::make_unique<ImageEntry>();
    entry->id = body.U16(0);
    entry->tagCode = code;
    document.lastBitmapId = entry->id;

    switch (code) {
    case kDefineBits: AnalyseDefineBits(document, body, *entry); break;
    case kDefineBitsJpeg2: AnalyseDefineBitsJpeg2(document, body, *entry); break;
    case kDefineBitsJpeg3: AnalyseDefineBitsJpeg3(document, body, *entry); break;
    default: AnalyseLossless(document, body, code, *entry); break;
    }
    // A full list discards the record, and with it its preview.
    const PreviewHandle preview = entry->preview;
    if (document.images.Count() >= document.images.Capacity()) {
        CurrentImageLibrary().ReleaseDib(preview);
        return;
    }
    document.images.Add(std::move(entry));
}

// ---- shapes and placements ----

void AnalyseDefineShape(SwfDocument& document, const Body& body)
{
    if (!body.Holds(0, 2) || document.lastBitmapId == 0) return;
    ImageEntry* entry = document.images.At(document.FindImageById(document.lastBitmapId));
    if (!entry) return;
    entry->shapeId = body.U16(0);
    document.lastBitmapId = 0;
}

void AnalysePlaceObject2(SwfDocument& document, const Body& body)
{
    // Flags, depth and, with PlaceFlagHasCharacter, the character id.
    if (!body.Holds(0, 5) || (body.bytes[0] & 0x02) == 0) return;
    ImageEntry* entry = document.images.At(document.FindImageByShape(body.U16(3)));
    if (entry) entry->depth = body.U16(1);
}

// ---- sounds ----

void AnalyseDefineSound(SwfDocument& document, const Body& body)
{
    if (!body.Holds(0, 2)) return;
    auto entry = std::make_unique<SoundEntry>();
    entry->id = body.U16(0);
    if (body.Holds(2, 1)) {
        static const char* const kFormats[16] = {"WAV", "ADPCM", "MP3", "WAV(little endian)", "", "", "Nellymoser"};
        static const uint16_t kRates[4] = {5512, 11025, 22050, 44100};
        const uint8_t flags = body.bytes[2];
        const char* name = kFormats[flags >> 4];
        entry->formatName = name ? name : "";
        entry->rate = kRates[(flags >> 2) & 3];
        entry->stereo = flags & 1;
    }
    if (body.Holds(3, 4)) entry->sampleCount = body.U32(3);
    document.sounds.Add(std::move(entry));
}

}  // namespace

// ---- buttons ----

void ParseButtonActions(SwfDocument& document, const uint8_t* bytes, uint32_t length)
{
    const Body body{bytes, length};
    // Character id, flags, then the offset of the first condition record, counted from the
    // offset field itself (body[3]).
    if (!body.Holds(0, 5)) return;
    const uint16_t buttonId = body.U16(0);
    uint32_t pos = body.U16(3);
    if (pos == 0) return;

    for (;;) {
        const uint32_t record = 3 + pos;
        // CondActionSize (the offset to the next record, 0 for the last) and the conditions.
        if (!body.Holds(record, 4)) return;
        const uint16_t size = body.U16(record);
        const uint32_t end = size != 0 ? std::min<uint32_t>(record + size, length) : length;

        uint32_t at = record + 4;
        while (at < end) {
            const uint8_t code = bytes[at];
            if (code == 0) break;
            if (code < 0x80) {
                ++at;
                continue;
            }
            if (at + 3 > end) break;
            const uint32_t payload = at + 3;
            const uint32_t payloadEnd = payload + body.U16(at + 1);
            if (payloadEnd > end) break;
            if (code == kActionGetUrl) {
                auto entry = std::make_unique<UrlEntry>();
                entry->buttonId = buttonId;
                uint32_t next = 0;
                entry->url = StringAt(body, payload, payloadEnd, kMaxUrlBytes, next);
                entry->target = StringAt(body, next, payloadEnd, kMaxTargetBytes, next);
                document.urls.Add(std::move(entry));
            }
            at = payloadEnd;
        }

        if (size == 0) return;
        // The next record must lie further on; an offset that wraps or points back ends the walk.
        const uint32_t nextPos = (pos + size) & 0xFFFF;
        if (nextPos <= pos) return;
        pos = nextPos;
    }
}

// ---- edit texts ----

void ParseEditText(SwfDocument& document, const uint8_t* bytes, uint32_t length)
{
    const Body body{bytes, length};
    if (!body.Holds(0, 2)) return;
    auto entry = std::make_unique<EditTextEntry>();
    entry->id = body.U16(0);

    // Whatever follows a field that runs off the body is left empty.
    [&] {
        SwfRect rect;
        const int32_t rectBytes = ReadRect(bytes + 2, length - 2, rect);
        if (rectBytes < 0) return;
        entry->left = rect.xmin;
        entry->top = rect.ymin;
        entry->right = rect.xmax;
        entry->bottom = rect.ymax;

        const auto r = static_cast<uint32_t>(rectBytes);
        if (!body.Holds(2 + r, 2)) return;
        const uint8_t flags1 = bytes[2 + r];
        const uint8_t flags2 = bytes[3 + r];
        uint32_t p = 4 + r;

        const bool hasFont = (flags1 & 0x01) != 0;
        // A font named by its class (later movies) comes as a string after the font id, or in
        // its place; the font height follows either.
        const bool hasFontClass = (flags2 & 0x80) != 0;
        if (hasFont) p += 2;
        if (hasFontClass) {
            if (p >= length) return;
            const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes + p, 0, length - p));
            if (!nul) return;
            p = static_cast<uint32_t>(nul - bytes) + 1;
        }
        if (hasFont || hasFontClass) {
            if (!body.Holds(p, 2)) return;
            entry->fontHeight = body.U16(p);
            p += 2;
        }
        if (flags1 & 0x04) p += 4;  // HasTextColor: RGBA
        if (flags1 & 0x02) p += 2;  // HasMaxLength
        if (flags2 & 0x20) p += 9;  // HasLayout: align, left and right margins, indent, leading

        if ((flags1 & 0x80) == 0) return;  // HasText
        if (p >= length) return;
        // The variable name, then the initial text.
        const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes + p, 0, length - p));
        if (!nul) return;
        uint32_t next = 0;
        entry->initialText =
            StringAt(body, static_cast<uint32_t>(nul - bytes) + 1, length, kMaxTextBytes, next);
    }();
    document.editTexts.Add(std::move(entry));
}

// ---- the walk ----

void ShowWarning(int mode)
{
    if (mode == 0) {
        shape2Warned = false;
        return;
    }
    if (mode == 1 && !shape2Warned) {
        ShowPlainMessage(kShape2Warning);
        shape2Warned = true;
    }
}

uint32_t AnalyseTag(SwfDocument& document, const uint8_t* record, uint32_t available)
{
    TagHeader header;
    if (!ReadTagHeader(record, available, header)) return 0;
    if (uint64_t{header.headerSize} + header.length > available) return 0;
    const Body body{record + header.headerSize, header.length};

    switch (header.code) {
    case kDefineBits:
    case kDefineBitsLossless:
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsLossless2: AnalyseBitmap(document, header.code, body); break;
    case kJpegTables: AnalyseJpegTables(document, body); break;
    case kDefineShape: AnalyseDefineShape(document, body); break;
    case kPlaceObject2: AnalysePlaceObject2(document, body); break;
    case kDefineSound: AnalyseDefineSound(document, body); break;
    case kDefineButton2: ParseButtonActions(document, body.bytes, body.length); break;
    case kDefineEditText: ParseEditText(document, body.bytes, body.length); break;
    case kDefineButton: ShowPlainMessage(kOldButtonWarning); break;
    case kDefineText:
    case kDefineText2:
        if (!document.embeddedTextWarned) {
            ShowPlainMessage(kEmbeddedTextWarning);
            document.embeddedTextWarned = true;
        }
        break;
    case kSoundStreamBlock:
        if (!document.streamSoundWarned) {
            ShowPlainMessage(kStreamSoundWarning);
            document.streamSoundWarned = true;
        }
        break;
    case kDefineShape2: ShowWarning(1); break;
    default: break;  // DefineShape3, DefineSprite and the rest have no effect
    }
    return header.headerSize + header.length;
}

void AnalyseMovie(SwfDocument& document)
{
    document.streamSoundWarned = false;
    document.embeddedTextWarned = false;
    // No bytes were read (the file could not be read, or is empty): nothing to analyse.
    if (!document.data || document.size == 0) return;
    const int32_t first = FindFirstTag(document.data, document.size);
    if (first < 0) return;

    uint32_t offset = static_cast<uint32_t>(first);
    while (offset < document.size) {
        const uint32_t length = AnalyseTag(document, document.data + offset, document.size - offset);
        // A record whose header or body runs past the end of the data ends the walk.
        if (length == 0) break;
        offset += length;
    }
}
