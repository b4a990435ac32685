// The tag walk: one pass over the top-level tag records that lists the movie's bitmaps,
// event sounds, get-URL actions of buttons and edit texts, links each bitmap to the shape
// that shows it and to the depth where that shape is placed, and warns about content the
// editor cannot replace.
//
// Every read is bounded by the record's body: a record whose declared length runs past the
// end of the data ends the walk, and a field, RECT or string running off its body ends the
// handling of that record with what was read so far.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/Messages.h"
#include "swf/media/BitmapPreview.h"
#include "swf/format/BodyReader.h"
#include "swf/media/JpegHeader.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagCode.h"

namespace {

// Set by the command line (ListDefineBitsJpeg4, SetPreviewBudget).
bool listsJpeg4 = false;
uint64_t previewBudget = kMaxPreviewBytesPerMovie;

const char* const kOldButtonWarning = "古い形式のボタンには対応していません。";
const char* const kEmbeddedTextWarning =
    "埋め込みフォントで作成されたテキストは置き換えられません。\nデバイスフォントを使用して下さい。";
const char* const kStreamSoundWarning = "ストリーミングサウンドは置き換えられません。";
const char* const kShape2Warning = "DefineShape2が含まれています。\n異なる画像サイズへの変換は正しく行われません。";

// True when the four bytes at p are FF D9 FF D8 (an end-of-image marker followed by a
// start-of-image marker, stored in front of or inside some movies' JPEG data).
bool IsStrayMarkerPair(const uint8_t* p)
{
    return p[0] == 0xFF && p[1] == 0xD9 && p[2] == 0xFF && p[3] == 0xD8;
}

// A tag body: `length` bytes, and the only bytes a handler may read.
struct Body {
    const uint8_t* bytes;
    uint32_t length;

    BodyReader Reader() const { return BodyReader(bytes, length); }
    bool StrayMarkerPairAt(uint32_t offset) const
    {
        return uint64_t{offset} + 4 <= length && IsStrayMarkerPair(bytes + offset);
    }
};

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

// What one run of the analysis keeps to itself: the movie's preview budget.
struct PreviewTally {
    uint64_t bytes = 0;      // held by the previews made so far
    bool exhausted = false;  // one was refused for lack of room
};

// Whether the movie's preview budget still has room for `bytes` more.
bool BudgetHolds(const PreviewTally& budget, uint64_t bytes)
{
    return !budget.exhausted && budget.bytes + bytes <= previewBudget;
}

// Counts a preview just made against the movie's budget. One that does not fit is released
// and ends the previews of this movie.
PreviewHandle Charge(PreviewTally& budget, PreviewHandle preview)
{
    if (preview == 0) return 0;
    ImageLibrary& library = CurrentImageLibrary();
    BitmapInfoHeader header;
    uint64_t bytes = 0;
    if (library.ReadDibHeader(preview, header) && header.width > 0) {
        const uint32_t rows = static_cast<uint32_t>(header.height < 0 ? -int64_t{header.height} : header.height);
        bytes = DibBytes(static_cast<uint32_t>(header.width), rows, header.bitCount);
    }
    if (!BudgetHolds(budget, bytes)) {
        library.ReleaseDib(preview);
        budget.exhausted = true;
        return 0;
    }
    budget.bytes += bytes;
    return preview;
}

// Whether a preview of the entry's size, `bits` a pixel, may still be made.
bool PreviewAllowed(const SwfDocument& document, PreviewTally& budget, const ImageEntry& entry, int bits)
{
    if (!document.makePreviews || !PreviewFits(entry)) return false;
    if (BudgetHolds(budget, DibBytes(static_cast<uint32_t>(entry.width), static_cast<uint32_t>(entry.height), bits)))
        return true;
    budget.exhausted = true;
    return false;
}

// The decoded preview of the document's jpegWork, unless the picture is too large to show.
PreviewHandle PreviewOfJpegWork(SwfDocument& document, PreviewTally& budget, const ImageEntry& entry)
{
    if (!PreviewAllowed(document, budget, entry, 24)) return 0;
    return Charge(budget,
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

// The format and own size of a JPEG record's picture data, beside what the JPEG scan gives.
void RecordDataFormat(const uint8_t* data, uint32_t length, ImageEntry& entry)
{
    const BitmapDataInfo info = InspectBitmapData(data, length);
    entry.dataFormat = static_cast<uint8_t>(1 + static_cast<int>(info.format));
    entry.dataWidth = info.width;
    entry.dataHeight = info.height;
}

void AnalyseDefineBits(SwfDocument& document, PreviewTally& budget, const Body& body, ImageEntry& entry)
{
    ScanJpegSize(body.bytes + 2, body.length - 2, entry);
    entry.kind = ImageKindDefineBits;
    // DefineBits holds JPEG data only (its tables are elsewhere).
    entry.dataFormat = 1 + static_cast<int>(BitmapDataFormat::Jpeg);
    entry.dataWidth = entry.width;
    entry.dataHeight = entry.height;
    // Without previews the joined stream is not needed.
    if (!document.makePreviews) return;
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

    entry.preview = PreviewOfJpegWork(document, budget, entry);
}

void AnalyseJpegTables(SwfDocument& document, const Body& body)
{
    const uint32_t start = body.StrayMarkerPairAt(0) ? 4 : 0;
    document.jpegTables.assign(body.bytes + start, body.bytes + body.length);
}

void AnalyseDefineBitsJpeg2(SwfDocument& document, PreviewTally& budget, const Body& body, ImageEntry& entry)
{
    ScanJpegSize(body.bytes + 2, body.length - 2, entry);
    entry.kind = ImageKindJpeg2;
    RecordDataFormat(body.bytes + 2, body.length - 2, entry);
    if (!document.makePreviews) return;
    const uint32_t start = body.StrayMarkerPairAt(2) ? 6 : 2;
    document.jpegWork.assign(body.bytes + start, body.bytes + body.length);
    entry.preview = PreviewOfJpegWork(document, budget, entry);
}

// DefineBitsJPEG3, and DefineBitsJPEG4, whose JPEG data comes after a 16-bit deblocking
// filter parameter.
void AnalyseDefineBitsJpeg3(SwfDocument& document, PreviewTally& budget, uint16_t code, const Body& body,
                            ImageEntry& entry)
{
    entry.kind = code == TagDefineBitsJpeg4 ? ImageKindJpeg4 : ImageKindJpeg3;
    Jpeg3Layout layout;
    if (!ReadJpeg3Layout(code, body.bytes, body.length, layout)) return;
    RecordDataFormat(body.bytes + layout.jpegAt, layout.jpegLength, entry);
    uint32_t start = layout.jpegAt;
    uint32_t length = layout.jpegLength;
    if (length >= 4 && body.StrayMarkerPairAt(start)) {
        start += 4;
        length -= 4;
    }
    const uint8_t* jpeg = body.bytes + start;
    ScanJpegSize(jpeg, length, entry);
    if (!document.makePreviews) return;

    // The first stray marker pair inside the data is cut out.
    document.jpegWork.assign(jpeg, jpeg + length);
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (IsStrayMarkerPair(jpeg + i)) {
            document.jpegWork.erase(document.jpegWork.begin() + i, document.jpegWork.begin() + i + 4);
            break;
        }
    }
    entry.preview = PreviewOfJpegWork(document, budget, entry);
    if (entry.preview == 0) return;

    // The alpha plane follows the declared JPEG length, whether or not a marker pair was dropped.
    const uint32_t planeBytes = static_cast<uint32_t>(entry.width) * static_cast<uint32_t>(entry.height);
    OutputBuffer alpha;
    Inflate(body, layout.alphaAt, planeBytes, alpha);
    WhitenTransparent(entry.preview, alpha.Data(), alpha.Capacity());
}

// A lossless bitmap gets a preview only when its zlib data holds every declared pixel.
void AnalyseLossless(SwfDocument& document, PreviewTally& budget, const Body& body, uint16_t code,
                     ImageEntry& entry)
{
    const LosslessLayout layout = ReadLosslessLayout(code, body.bytes, body.length);
    if (layout.read == LosslessRead::Nothing) return;
    entry.kind = layout.format;
    if (layout.read == LosslessRead::Format) return;
    entry.width = layout.width;
    entry.height = layout.height;
    entry.dataWidth = layout.width;
    entry.dataHeight = layout.height;

    const bool alpha = layout.lossless2;
    const auto inflated = static_cast<uint32_t>(layout.InflatedSize());
    OutputBuffer pixels;
    if (layout.format == ImageKind24Bit) {
        if (!PreviewAllowed(document, budget, entry, 24)) return;
        // Every row of 32-bit pixels is already a multiple of 4 bytes.
        if (!Inflate(body, layout.dataAt, inflated, pixels)) return;
        entry.preview = BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 24, 0, alpha);
    } else if (layout.format == ImageKind15Bit && !alpha) {
        if (!PreviewAllowed(document, budget, entry, 16)) return;
        if (!Inflate(body, layout.dataAt, inflated, pixels)) return;
        entry.preview = BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 16, 0, false);
    } else if (layout.format == ImageKindColourMapped) {
        if (layout.read != LosslessRead::Whole || !PreviewAllowed(document, budget, entry, 8)) return;
        const int colours = static_cast<int>(layout.colours);
        if (!Inflate(body, layout.dataAt, inflated, pixels)) return;
        entry.preview =
            BuildLosslessPreview(pixels.Data(), pixels.Capacity(), entry.width, entry.height, 8, colours, alpha);
    }
    // Other formats, and 15-bit pixels in DefineBitsLossless2, have no preview.
    entry.preview = Charge(budget, entry.preview);
}

// A bitmap record of any kind: listed once its character id is read; the fields it does
// not hold stay 0 and it then has no preview.
void AnalyseBitmap(SwfDocument& document, PreviewTally& budget, uint16_t code, const Body& body)
{
    BodyReader reader = body.Reader();
    const uint16_t id = reader.U16();
    if (reader.Overrun()) return;
    // What its zlib data and pictures make the library say is about this bitmap.
    ScopedMessageSubject subject(SubjectKind::Bitmap, id);
    auto entry = std::make_unique<ImageEntry>();
    entry->id = id;
    entry->tagCode = code;
    document.lastBitmapId = entry->id;

    switch (code) {
    case TagDefineBits: AnalyseDefineBits(document, budget, body, *entry); break;
    case TagDefineBitsJpeg2: AnalyseDefineBitsJpeg2(document, budget, body, *entry); break;
    case TagDefineBitsJpeg3:
    case TagDefineBitsJpeg4: AnalyseDefineBitsJpeg3(document, budget, code, body, *entry); break;
    default: AnalyseLossless(document, budget, body, code, *entry); break;
    }
    entry->previewMade = entry->preview != 0;
    if (!document.keepPreviews && entry->preview != 0) {
        CurrentImageLibrary().ReleaseDib(entry->preview);
        entry->preview = 0;
    }
    // A full list discards the record, and with it its preview.
    const PreviewHandle preview = entry->preview;
    if (DocumentLists::Images(document).Count() >= DocumentLists::Images(document).Capacity()) {
        CurrentImageLibrary().ReleaseDib(preview);
        return;
    }
    DocumentLists::Images(document).Add(std::move(entry));
}

// ---- shapes and placements ----

void AnalyseDefineShape(SwfDocument& document, const Body& body)
{
    BodyReader reader = body.Reader();
    const uint16_t shapeId = reader.U16();
    if (reader.Overrun() || document.lastBitmapId == 0) return;
    ImageEntry* entry = DocumentLists::Images(document).At(document.FindImageById(document.lastBitmapId));
    if (!entry) return;
    entry->shapeId = shapeId;
    document.lastBitmapId = 0;
}

void AnalysePlaceObject2(SwfDocument& document, const Body& body)
{
    // Flags, depth and, with PlaceHasCharacter, the character id.
    BodyReader reader = body.Reader();
    const uint8_t flags = reader.U8();
    const uint16_t depth = reader.U16();
    const uint16_t characterId = reader.U16();
    if (reader.Overrun() || (flags & PlaceHasCharacter) == 0) return;
    ImageEntry* entry = DocumentLists::Images(document).At(document.FindImageByShape(characterId));
    if (entry) entry->depth = depth;
}

// ---- sounds ----

void AnalyseDefineSound(SwfDocument& document, const Body& body)
{
    BodyReader reader = body.Reader();
    const uint16_t id = reader.U16();
    if (reader.Overrun()) return;
    auto entry = std::make_unique<SoundEntry>();
    entry->id = id;
    const uint8_t flags = reader.U8();
    if (!reader.Overrun()) {
        static const char* const kFormats[16] = {"WAV", "ADPCM", "MP3", "WAV(little endian)", "", "", "Nellymoser"};
        static const uint16_t kRates[4] = {5512, 11025, 22050, 44100};
        const char* name = kFormats[flags >> 4];
        entry->formatName = name ? name : "";
        entry->rate = kRates[(flags >> 2) & 3];
        entry->stereo = flags & 1;
    }
    const uint32_t sampleCount = reader.U32();
    if (!reader.Overrun()) entry->sampleCount = sampleCount;
    DocumentLists::Sounds(document).Add(std::move(entry));
}

}  // namespace

// ---- buttons ----

namespace {

// Lists the get-URL actions of one button.
class UrlLister final : public ButtonActionVisitor {
public:
    UrlLister(SwfDocument& document, uint16_t buttonId) : document_(document), buttonId_(buttonId) {}

    bool Condition(uint32_t, uint32_t pos, uint16_t) override
    {
        // Condition actions are listed while their offset fits the 16 bits it is counted in.
        return pos <= 0xFFFF;
    }
    void Action(uint8_t code, BodyReader data) override
    {
        if (code != kActionGetUrl) return;
        auto entry = std::make_unique<UrlEntry>();
        entry->buttonId = buttonId_;
        entry->url = data.String(kMaxUrlBytes);
        entry->target = data.String(kMaxTargetBytes);
        DocumentLists::Urls(document_).Add(std::move(entry));
    }
    void ConditionEnd() override {}

private:
    SwfDocument& document_;
    uint16_t buttonId_;
};

}  // namespace

void ParseButtonActions(SwfDocument& document, const uint8_t* bytes, uint32_t length)
{
    BodyReader reader(bytes, length);
    const uint16_t buttonId = reader.U16();
    if (reader.Overrun()) return;
    UrlLister lister(document, buttonId);
    WalkButtonActions(bytes, length, lister);
}

// ---- edit texts ----

void ParseEditText(SwfDocument& document, const uint8_t* bytes, uint32_t length)
{
    // Whatever follows a field that runs off the body is left empty.
    const EditTextLayout layout = ReadEditText(bytes, length);
    if (layout.read == EditTextRead::Nothing) return;
    auto entry = std::make_unique<EditTextEntry>();
    entry->id = layout.id;
    if (layout.read >= EditTextRead::Bounds) {
        entry->left = layout.bounds.xmin;
        entry->top = layout.bounds.ymin;
        entry->right = layout.bounds.xmax;
        entry->bottom = layout.bounds.ymax;
    }
    if (layout.read >= EditTextRead::Fields) entry->fontHeight = layout.fontHeight;
    if (layout.read == EditTextRead::Name && (layout.flags1 & EditHasText)) {
        BodyReader reader(bytes, length);
        reader.Seek(uint64_t{layout.nameEnd} + 1);
        entry->initialText = reader.String(kMaxTextBytes);
    }
    DocumentLists::EditTexts(document).Add(std::move(entry));
}

// ---- the walk ----

void ListDefineBitsJpeg4(bool list)
{
    listsJpeg4 = list;
}

bool ListsDefineBitsJpeg4()
{
    return listsJpeg4;
}

void SetPreviewBudget(uint64_t bytes)
{
    previewBudget = bytes;
}

uint64_t PreviewBudget()
{
    return previewBudget;
}

void ShowWarning(bool& shape2Warned, int mode)
{
    if (mode == 0) {
        shape2Warned = false;
        return;
    }
    if (mode == 1 && !shape2Warned) {
        ShowPlainMessage(MessageCode::Shape2Warning, kShape2Warning);
        shape2Warned = true;
    }
}

namespace {

// What one analysis keeps to itself: the bytes its previews hold, and whether it has given
// the DefineShape2 warning (once an analysis, so once a document).
struct AnalysisState {
    PreviewTally budget;
    bool shape2Warned = false;
};

void AnalyseRecord(SwfDocument& document, AnalysisState& state, uint16_t code, const Body& body)
{
    PreviewTally& budget = state.budget;
    switch (code) {
    case TagDefineBits:
    case TagDefineBitsLossless:
    case TagDefineBitsJpeg2:
    case TagDefineBitsJpeg3:
    case TagDefineBitsLossless2: AnalyseBitmap(document, budget, code, body); break;
    case TagDefineBitsJpeg4:
        if (listsJpeg4) AnalyseBitmap(document, budget, code, body);
        break;
    case TagJpegTables: AnalyseJpegTables(document, body); break;
    case TagDefineShape: AnalyseDefineShape(document, body); break;
    case TagPlaceObject2: AnalysePlaceObject2(document, body); break;
    case TagDefineSound: AnalyseDefineSound(document, body); break;
    case TagDefineButton2: ParseButtonActions(document, body.bytes, body.length); break;
    case TagDefineEditText: ParseEditText(document, body.bytes, body.length); break;
    case TagDefineButton: ShowPlainMessage(MessageCode::OldButtonWarning, kOldButtonWarning); break;
    case TagDefineText:
    case TagDefineText2:
        if (!document.embeddedTextWarned) {
            ShowPlainMessage(MessageCode::EmbeddedTextWarning, kEmbeddedTextWarning);
            document.embeddedTextWarned = true;
        }
        break;
    case TagSoundStreamBlock:
        if (!document.streamSoundWarned) {
            ShowPlainMessage(MessageCode::StreamSoundWarning, kStreamSoundWarning);
            document.streamSoundWarned = true;
        }
        break;
    case TagDefineShape2: ShowWarning(state.shape2Warned, 1); break;
    default: break;  // DefineShape3, DefineSprite and the rest have no effect
    }
}

}  // namespace

void AnalyseMovie(SwfDocument& document)
{
    document.streamSoundWarned = false;
    document.embeddedTextWarned = false;
    // No bytes were read (the file could not be read, or is empty): nothing to analyse.
    if (!document.data || document.size == 0) return;
    const int32_t first = FindFirstTag(document.data, document.size);
    if (first < 0) return;

    AnalysisState state;
    TagWalk walk(document.data, document.size, static_cast<uint32_t>(first));
    while (walk.Next()) AnalyseRecord(document, state, walk.Code(), Body{walk.Body(), walk.Length()});
    document.previewsExhausted = state.budget.exhausted;
}
