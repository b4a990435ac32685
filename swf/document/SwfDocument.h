// The opened movie: its bytes exactly as read, what the analysis found in it, and the
// replacements the user registered for the next rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ByteBlock.h"
#include "platform/FileAccess.h"
#include "platform/ImageLibrary.h"
#include "swf/format/ByteStream.h"
#include "swf/document/PieceWriter.h"
#include "swf/document/PointerList.h"

// Bounds of the strings that the records hold (bytes, without the terminating NUL).
inline constexpr size_t kMaxUrlBytes = 255;
inline constexpr size_t kMaxTargetBytes = 31;
inline constexpr size_t kMaxTextBytes = 255;
inline constexpr size_t kMaxFormatNameBytes = 19;
inline constexpr size_t kMaxPathBytes = 259;
inline constexpr int32_t kDocumentListCapacity = 256;
// The previews of one movie together hold at most this many bytes (unless SetPreviewBudget
// says otherwise); once a preview does not fit, the bitmaps after it are listed without one.
inline constexpr uint64_t kMaxPreviewBytesPerMovie = uint64_t{256} << 20;

enum ImageKind : uint8_t {
    ImageKindDefineBits = 1,
    ImageKindJpeg2 = 2,
    ImageKindColourMapped = 3,  // lossless BitmapFormat 3
    ImageKind15Bit = 4,         // lossless BitmapFormat 4
    ImageKind24Bit = 5,         // lossless BitmapFormat 5
    ImageKindJpeg3 = 6,
    ImageKindJpeg4 = 7,  // listed only when the analysis lists DefineBitsJPEG4 records
};

// The tag code the bitmap came from is kept beside the kind, since lossless kinds 3 to 5
// come from both DefineBitsLossless and DefineBitsLossless2.
struct ImageEntry {
    uint16_t id = 0;
    uint16_t shapeId = 0;
    uint16_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t kind = 0;
    PreviewHandle preview = 0;
    bool previewMade = false;  // a preview was made (and is held in `preview` unless only tried)
    uint16_t tagCode = 0;
    // What the record's picture data is, and the size its own header gives (for JPEG data the
    // frame header's, as width and height; for PNG or GIF data stored in a JPEG record, which
    // the width and height above do not measure, the PNG's or GIF's). Lossless bitmaps: 0.
    uint8_t dataFormat = 0;  // 0 lossless, else 1 + BitmapDataFormat (JPEG, PNG, GIF)
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
};

struct SoundEntry {
    uint16_t id = 0;
    std::string formatName;  // at most 19 bytes
    uint16_t rate = 0;
    uint32_t sampleCount = 0;
    uint8_t stereo = 0;
};

struct UrlEntry {
    uint16_t buttonId = 0;
    std::string url;     // movie bytes, at most 255
    std::string target;  // movie bytes, at most 31
};

struct EditTextEntry {
    uint16_t id = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint16_t fontHeight = 0;
    std::string initialText;  // movie bytes, at most 255
};

enum SourceKind : uint8_t {
    SourceJpeg = 0,
    SourcePngTruecolour = 1,
    SourcePngTruecolourAlpha = 3,
};

class PngImage;
struct GlyphPlan;

struct ImageReplacement {
    uint16_t id = 0;
    std::string path;  // at most 259 bytes
    int32_t width = 0;
    int32_t height = 0;
    uint8_t sourceKind = 0;
    // The PNG file at `path` decoded already, when whoever registered it has done that (the
    // command line decodes each picture in full to check it). The next rebuild takes these
    // pixels instead of decoding the file again; it then drops them. With an empty `path`,
    // they are the picture itself (decoded from another kind of file): every rebuild takes
    // them and keeps them.
    std::shared_ptr<PngImage> decoded;
    // The bytes of the file at `path` as they were read at registration, when whoever
    // registered it read them already (the command line reads each file once): the rebuild
    // takes them instead of opening the file again. Null: the rebuild reads the file.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

struct SoundReplacement {
    uint16_t id = 0;
    std::string path;
    uint8_t format = 2;  // MP3
    uint16_t rateCode = 0;
    uint8_t stereo = 1;
    // For a file encoded from another sound by whoever registered it: the samples the sound
    // holds (the frames hold more: the encoder's delay in front, padding behind) and the
    // samples a player skips to reach the first of them. Without a count, the record counts
    // every sample of its frames and skips none.
    std::optional<uint32_t> sampleCount;
    uint16_t seekSamples = 0;
};

struct UrlReplacement {
    uint16_t buttonId = 0;
    std::string url;  // movie bytes, at most 255
};

struct TextReplacement {
    uint16_t id = 0;
    std::string text;  // movie bytes, at most 255
};

// How the shapes that show a replaced bitmap follow the new picture's size.
enum class PictureFit : uint8_t {
    // The DefineShape that follows a replaced bitmap and fills with it is rebuilt as a
    // rectangle of the new picture's size; no other shape changes.
    Regenerate,
    // As Regenerate, and the bitmap fills of the replaced bitmaps in DefineShape2 to
    // DefineShape4 are scaled so that the whole new picture is shown from the same origin
    // over what the old one covered; their edges stay.
    Adopt,
    // The new picture takes the old one's place and size: every bitmap fill of a replaced
    // bitmap, in shapes of every kind, is scaled by old size / new size in each direction,
    // and no shape is rebuilt.
    Keep,
};

// How a field's width follows its new text.
enum class TextWidth : uint8_t {
    // n square cells of the font height for n characters (the editor's rule).
    Cells,
    // The bounds stay; a single-line field whose text is wider grows to fit, as it is aligned.
    Grow,
    // The bounds never change.
    Keep,
};

// Whether the analysis also lists DefineBitsJPEG4 records (as JPEG bitmaps with an alpha
// plane, kind ImageKindJpeg4). Off unless set: the editor lists the five older bitmap
// records only; the command line sets it before it opens a movie.
void ListDefineBitsJpeg4(bool list);
bool ListsDefineBitsJpeg4();
// The bytes the previews of one movie may hold together (kMaxPreviewBytesPerMovie unless set;
// the command line sets its decode budget).
void SetPreviewBudget(uint64_t bytes);
uint64_t PreviewBudget();

class SwfDocument {
public:
    // Reads the whole file and analyses it. A file that cannot be read gives a document of
    // 0 bytes with empty lists, after its messages.
    explicit SwfDocument(const std::string& path);
    // A document over bytes already in memory (the fuzzers and tests use it); analysed the same.
    SwfDocument(const uint8_t* bytes, uint32_t size);
    // The same, listing every item but making no preview of any bitmap: for a movie read back
    // only to check what it lists, or for taking assets out, where no picture needs decoding.
    // Tried: each preview is made (and counted against the budget) and let go at once, only
    // `previewMade` telling of it, for a listing that says which bitmaps have one.
    enum class Previews : uint8_t { Made, Skipped, Tried };
    SwfDocument(const uint8_t* bytes, uint32_t size, Previews previews);
    // The same over a block the document takes over, without copying it (a movie read
    // straight from its file).
    SwfDocument(ByteBlock&& bytes, Previews previews);
    virtual ~SwfDocument();
    SwfDocument(const SwfDocument&) = delete;
    SwfDocument& operator=(const SwfDocument&) = delete;

    const uint8_t* Data() const { return data; }
    uint32_t Size() const { return size; }
    // The format version of the header (byte 3); 0 when the movie is shorter.
    int Version() const { return size > 3 ? data[3] : 0; }

    int32_t FindImageById(uint16_t id) const;
    int32_t FindImageByShape(uint16_t shapeId) const;
    int32_t FindImageByDepth(uint16_t depth) const;
    int32_t FindEditTextById(uint16_t id) const;
    int32_t FindSoundById(uint16_t id) const;
    // The first get-URL action of the button.
    int32_t FindUrlByButton(uint16_t buttonId) const;

    int32_t FindImageReplacement(uint16_t id) const;
    int32_t FindSoundReplacement(uint16_t id) const;
    int32_t FindUrlReplacement(uint16_t buttonId) const;
    int32_t FindTextReplacement(uint16_t id) const;
    void RemoveImageReplacement(int32_t index);
    void RemoveSoundReplacement(int32_t index);
    void RemoveUrlReplacement(int32_t index);
    void RemoveTextReplacement(int32_t index);

    // ---- registration of replacements ----
    bool RegisterImage(uint16_t id, const std::string& path);
    // The same for a file read already: `bytes` are its content, `path` its name (kept for
    // what is said about it); the rebuild writes these bytes and never opens the file.
    bool RegisterImageBytes(uint16_t id, const std::string& path, std::shared_ptr<const std::vector<uint8_t>> bytes);
    // Decoded pixels (R, G, B, A) as the replacement of bitmap `id`, written as a lossless
    // bitmap with alpha when `alpha`, else without (every alpha is then 255).
    bool RegisterImagePixels(uint16_t id, std::shared_ptr<PngImage> pixels, bool alpha);
    bool RegisterSound(uint16_t id, const std::string& path);
    // url and text are movie bytes (already converted for the movie's code page).
    void RegisterUrl(uint16_t buttonId, const std::string& url);
    void RegisterText(uint16_t id, const std::string& text);

    // ---- the rebuild pass ----
    // Writes the rewritten movie to path (built in memory, then through a temporary file
    // renamed into place). False, after the error report of ErrFileOpen and the path, when it
    // cannot be written; LastFileError says why.
    bool Rebuild(const std::string& path, OutputKind kind = OutputKind::UserFile);
    // The same pass onto a stream, from position 0; false when nothing could be written.
    bool RebuildInto(ByteStream* out);
    int32_t WriteHeader(ByteStream* out);
    int32_t RewriteTag(ByteStream* out, const uint8_t* record, uint32_t available, int32_t& written);

    // Emitters: write one complete record at the stream's position and return its size,
    // or write nothing and return a value below 1 (the record is then copied). They read
    // only the `length` bytes of `body`.
    // A JPEG file in place of a bitmap record of code `code`: as DefineBitsJPEG2, or, in place
    // of a DefineBitsJPEG4, as DefineBitsJPEG4 with the record's deblocking parameter and an
    // opaque alpha plane.
    int32_t EmitJpegBitmapAs(ByteStream* out, const uint8_t* body, uint32_t length, uint16_t code);
    int32_t EmitJpegBitmap(ByteStream* out, const uint8_t* body, uint32_t length)
    {
        return EmitJpegBitmapAs(out, body, length, 0);
    }
    int32_t EmitLosslessBitmap(ByteStream* out, const uint8_t* body, uint32_t length, uint16_t code);
    int32_t EmitShape(ByteStream* out, const uint8_t* body, uint32_t length);
    int32_t EmitPlacement(ByteStream* out, const uint8_t* body, uint32_t length);
    // A shape record of any kind (`code`) with the matrices of its replaced bitmaps' fills
    // scaled by old size / new size; declines when none changes.
    int32_t EmitShapeFills(ByteStream* out, uint16_t code, const uint8_t* body, uint32_t length);
    int32_t EmitSound(ByteStream* out, const uint8_t* body, uint32_t length);
    int32_t EmitButton(ByteStream* out, const uint8_t* body, uint32_t length);
    int32_t EmitEditText(ByteStream* out, const uint8_t* body, uint32_t length);

    // The pixels decoded from the file of bitmap `id`'s replacement, for the next rebuild to
    // take instead of decoding the file again (ImageReplacement::decoded); false when the
    // bitmap has no replacement.
    bool KeepDecodedPicture(uint16_t id, std::shared_ptr<PngImage> decoded);
    // The samples of sound `id`'s replacement and those a player skips to reach the first
    // (SoundReplacement::sampleCount, seekSamples); false when the sound has no replacement.
    bool SetSoundTiming(uint16_t id, uint32_t sampleCount, uint16_t seekSamples);

private:
    // The lists: the found ones filled by the analysis, the replacement ones changed only by
    // registration and the Remove members. Outside the document they are read through the
    // const references below; the analysis reaches them through DocumentLists.
    friend struct DocumentLists;
    PointerList<ImageEntry> images_{kDocumentListCapacity};
    PointerList<ImageReplacement> imageReplacements_{kDocumentListCapacity};
    PointerList<SoundEntry> sounds_{kDocumentListCapacity};
    PointerList<SoundReplacement> soundReplacements_{kDocumentListCapacity};
    PointerList<UrlEntry> urls_{kDocumentListCapacity};
    PointerList<UrlReplacement> urlReplacements_{kDocumentListCapacity};
    PointerList<EditTextEntry> editTexts_{kDocumentListCapacity};
    PointerList<TextReplacement> textReplacements_{kDocumentListCapacity};
    // A registration replaces the one before it for the same item (at `old`, -1 when none),
    // which leaves its place in the list; the new one goes to the end.
    template <typename T>
    static void PutReplacement(PointerList<T>& list, int32_t old, std::unique_ptr<T> replacement)
    {
        if (old >= 0) list.RemoveAt(old);
        list.Add(std::move(replacement));
    }

public:
    // ---- the fields ----
    // The movie's bytes, held in bytes_ (null and 0 when none could be had).
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const PointerList<ImageEntry>& images = images_;
    const PointerList<ImageReplacement>& imageReplacements = imageReplacements_;
    const PointerList<SoundEntry>& sounds = sounds_;
    const PointerList<SoundReplacement>& soundReplacements = soundReplacements_;
    const PointerList<UrlEntry>& urls = urls_;
    const PointerList<UrlReplacement>& urlReplacements = urlReplacements_;
    const PointerList<EditTextEntry>& editTexts = editTexts_;
    const PointerList<TextReplacement>& textReplacements = textReplacements_;
    uint16_t lastBitmapId = 0;
    // Set by the command line; the editor keeps Regenerate.
    PictureFit pictureFit = PictureFit::Regenerate;
    // Set by the command line; the editor keeps Cells.
    TextWidth textWidth = TextWidth::Cells;
    // The fonts with the glyphs the new texts need, as the next rebuild writes them; when
    // none is set, the rebuild makes one from the system's fonts (or fontSource).
    std::shared_ptr<GlyphPlan> glyphPlan;
    std::string fontSource;
    std::vector<uint8_t> jpegTables;
    std::vector<uint8_t> jpegWork;
    bool streamSoundWarned = false;
    bool embeddedTextWarned = false;
    // Whether the analysis makes previews (its budget of preview bytes is its own), and
    // whether it refused one for lack of room.
    bool makePreviews = true;
    bool previewsExhausted = false;
    bool keepPreviews = true;

private:
    ByteBlock bytes_;
};

// ---- the tag analysis (run by the constructors) ----
void AnalyseMovie(SwfDocument& document);
void ParseButtonActions(SwfDocument& document, const uint8_t* body, uint32_t length);
void ParseEditText(SwfDocument& document, const uint8_t* body, uint32_t length);
// The DefineShape2 warning of one analysis: mode 0 clears `shape2Warned`; mode 1 shows the
// warning unless `shape2Warned` is set, and sets it. Each analysis starts with the flag clear,
// so the warning is given once a document.
void ShowWarning(bool& shape2Warned, int mode);

// Writes a movie's bytes to path through a temporary file renamed into place. False, after
// the error report of ErrFileOpen and the path, when it cannot be written; LastFileError
// says why.
bool WriteMovieFile(const std::string& path, const uint8_t* bytes, size_t count,
                    OutputKind kind = OutputKind::UserFile);
// The same for a movie in pieces, written one after the other.
bool WriteMovieFile(const std::string& path, const std::vector<PieceWriter::Span>& pieces,
                    OutputKind kind = OutputKind::UserFile);
