// The rebuild pass: the movie header with its real file length, then every tag record in
// order, the records of exchangeable assets through their emitters and all others copied.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

#include "platform/FileAccess.h"
#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "swf/text/FontGlyphs.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagCode.h"

namespace {

bool HasSignature(const uint8_t* data, uint32_t size, const char* signature)
{
    return size >= 3 && std::memcmp(data, signature, 3) == 0;
}

}  // namespace

bool SwfDocument::Rebuild(const std::string& path, OutputKind kind)
{
    StreamPtr out(CreateMemoryWriter());
    if (!RebuildInto(out.get())) return false;
    auto* movie = static_cast<MemoryWriter*>(out.get());
    if (movie->Failed()) return false;
    return WriteMovieFile(path, movie->Data(), static_cast<size_t>(movie->Size()), kind);
}

bool WriteMovieFile(const std::string& path, const uint8_t* bytes, size_t count, OutputKind kind)
{
    return WriteMovieFile(path, std::vector<PieceWriter::Span>{{bytes, count}}, kind);
}

bool WriteMovieFile(const std::string& path, const std::vector<PieceWriter::Span>& pieces, OutputKind kind)
{
    std::vector<iovec> gathered;
    gathered.reserve(pieces.size());
    for (const PieceWriter::Span& piece : pieces) gathered.push_back({const_cast<uint8_t*>(piece.data), piece.size});
    AtomicFile file(path, kind);
    if (file.Open() && file.WriteGathered(gathered.data(), gathered.size()) && file.Commit()) return true;
    ReportError(ErrFileOpen, path);
    ShowPlainMessage(MessageCode::FilePath, path, path);
    return false;
}

bool SwfDocument::RebuildInto(ByteStream* out)
{
    lastBitmapId = 0;
    if (HasSignature(data, size, "CWS")) {
        // A compressed movie has no tag records to walk and its length field counts the
        // uncompressed movie: it is written back exactly as it was.
        WriteBytes(out, data, static_cast<int32_t>(size));
        return true;
    }
    const int32_t headerSize = WriteHeader(out);
    if (headerSize < 0) return false;
    // The fonts of the fields whose new texts lack glyphs get them in this pass.
    std::shared_ptr<GlyphPlan> madeHere;
    if (!glyphPlan) glyphPlan = madeHere = MakeGlyphPlan(*this);
    struct PlanReset {
        SwfDocument& document;
        bool reset;
        ~PlanReset()
        {
            if (reset) document.glyphPlan.reset();
        }
    } planReset{*this, madeHere != nullptr};
    uint64_t total = static_cast<uint32_t>(headerSize);
    uint32_t p = static_cast<uint32_t>(headerSize);
    // Every byte after the header is walked as tag records, the End tag included.
    while (p < size) {
        int32_t written = 0;
        const int32_t consumed = RewriteTag(out, data + p, size - p, written);
        p += static_cast<uint32_t>(consumed);
        total += static_cast<uint32_t>(written);
    }
    if (total > UINT32_MAX) {
        ReportError(ErrDataTooLarge);
        return false;
    }
    out->Seek(static_cast<int32_t>(kSwfFileLengthOffset));
    PutU32LE(out, static_cast<uint32_t>(total));
    return true;
}

int32_t SwfDocument::WriteHeader(ByteStream* out)
{
    out->Seek(0);
    const bool known = HasSignature(data, size, "FWS") || HasSignature(data, size, "CWS");
    SwfHeader header;
    // A movie that ends inside its header cannot be written as one either.
    if (!known || !ReadSwfHeader(data, size, header)) {
        ShowPlainMessage(MessageCode::MovieNotSwfToWrite, "Not a SWF file!");
        return -1;
    }
    // Copied unchanged, the old file length included; the pass patches it at the end.
    WriteBytes(out, data, static_cast<int32_t>(header.firstTag));
    return static_cast<int32_t>(header.firstTag);
}

int32_t SwfDocument::RewriteTag(ByteStream* out, const uint8_t* record, uint32_t available, int32_t& written)
{
    TagHeader header;
    if (!ReadTagHeader(record, available, header) || header.length > available - header.headerSize) {
        // A record cut short by the end of the movie is copied as it stands and ends the walk.
        WriteBytes(out, record, static_cast<int32_t>(available));
        written = static_cast<int32_t>(available);
        return static_cast<int32_t>(available);
    }
    const uint32_t recordSize = header.headerSize + header.length;
    const uint8_t* body = record + header.headerSize;
    const uint32_t length = header.length;

    // Emitters write nothing when they decline, so the record is copied only then.
    int32_t emitted = 0;
    switch (header.code) {
    case TagDefineBits:
    case TagDefineBitsLossless:
    case TagDefineBitsJpeg2:
    case TagDefineBitsJpeg3:
    case TagDefineBitsLossless2:
    case TagDefineBitsJpeg4: {
        // DefineBitsJPEG4 records are replaced only where the analysis lists them.
        if (header.code == TagDefineBitsJpeg4 && !ListsDefineBitsJpeg4()) break;
        BodyReader reader(body, length);
        const uint16_t id = reader.U16();
        if (reader.Overrun()) break;
        const int32_t i = FindImageReplacement(id);
        if (i < 0) break;
        switch (imageReplacements.At(i)->sourceKind) {
        case SourceJpeg: emitted = EmitJpegBitmapAs(out, body, length, header.code); break;
        case SourcePngTruecolour: emitted = EmitLosslessBitmap(out, body, length, TagDefineBitsLossless); break;
        case SourcePngTruecolourAlpha:
            emitted = EmitLosslessBitmap(out, body, length, TagDefineBitsLossless2);
            break;
        default: break;
        }
        break;
    }
    case TagDefineShape:
        emitted = pictureFit == PictureFit::Keep ? EmitShapeFills(out, header.code, body, length)
                                                 : EmitShape(out, body, length);
        break;
    case TagDefineShape2:
    case TagDefineShape3:
    case TagDefineShape4:
        if (pictureFit != PictureFit::Regenerate) emitted = EmitShapeFills(out, header.code, body, length);
        break;
    case TagDefineMorphShape:
    case TagDefineMorphShape2:
        if (pictureFit == PictureFit::Keep) emitted = EmitShapeFills(out, header.code, body, length);
        break;
    case TagDefineSound: emitted = EmitSound(out, body, length); break;
    case TagPlaceObject2: emitted = EmitPlacement(out, body, length); break;
    case TagDefineButton2: emitted = EmitButton(out, body, length); break;
    case TagDefineEditText: emitted = EmitEditText(out, body, length); break;
    case TagDefineFont:
    case TagDefineFontInfo:
    case TagDefineFontInfo2:
    case TagDefineFont2:
    case TagDefineFont3:
    case TagDefineFontAlignZones:
        if (glyphPlan) emitted = EmitFontRecord(*glyphPlan, out, header.code, body, length);
        break;
    case TagDefineText:
    case TagDefineText2:
        if (glyphPlan) emitted = EmitRenumberedText(*glyphPlan, out, header.code, body, length);
        break;
    default: break;
    }

    if (emitted >= 1) {
        written = emitted;
    } else {
        // The record exactly as it was, its header in its own short or long form.
        WriteBytes(out, record, static_cast<int32_t>(recordSize));
        written = static_cast<int32_t>(recordSize);
    }
    return static_cast<int32_t>(recordSize);
}
