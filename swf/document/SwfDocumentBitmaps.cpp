// Picture files as bitmap replacements: probing JPEG and PNG files at registration, and
// writing a JPEG file as a DefineBitsJPEG2 record in place of any bitmap record.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/Messages.h"
#include "png/PngImage.h"
#include "swf/format/BodyReader.h"
#include "swf/format/SwfContainer.h"
#include "swf/media/JpegHeader.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace {

// The PNG signature (8), the first chunk's length and type (8) and the 13 bytes of IHDR.
constexpr int kProbeBytes = 29;
constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kPngColourTruecolour = 2;
constexpr uint8_t kPngColourTruecolourAlpha = 6;
// Width and height fields of a lossless bitmap record hold 16 bits.
constexpr int32_t kMaxLosslessSide = 0xFFFF;

const char* const kUnsupportedPng = "未対応のPNGフォーマットです。";
const char* const kPictureTooLarge = "画像が大きすぎて変換できません。";

// Reads a PNG file's chunks (header, palette, transparency) without decompressing its
// image data.
class PngHeaderProbe : public PngReader {
public:
    int32_t BeginImage() override { return 0; }
};

// Character id and the marker pair FF D9 FF D8 come before the file's bytes.
constexpr int32_t kJpeg2Prefix = 6;
constexpr size_t kCopyBlock = 32 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

uint32_t BigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The whole file; false when it cannot be read or is larger than a record holds.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FilePtr file(OpenRegularFile(path));
    if (!file) return false;
    uint8_t block[kCopyBlock];
    for (;;) {
        const size_t count = std::fread(block, 1, sizeof block, file.get());
        bytes.insert(bytes.end(), block, block + count);
        if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return false;
        if (count < sizeof block) break;
    }
    return !std::ferror(file.get());
}

// DefineBitsJPEG4 in place of one: the character id, the JPEG data's length, the record's
// own deblocking filter parameter, the marker pair and the file's bytes unchanged, then the
// zlib stream of an alpha plane in which every pixel is opaque.
int32_t EmitJpeg4Bitmap(ByteStream* out, const uint8_t* body, uint32_t length, const ImageReplacement& replacement)
{
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    reader.U32();
    const uint16_t deblocking = reader.U16();
    if (reader.Overrun()) return 0;
    std::vector<uint8_t> read;
    if (!replacement.bytes && !ReadWholeFile(replacement.path, read)) return 0;
    const std::vector<uint8_t>& jpeg = replacement.bytes ? *replacement.bytes : read;
    if (replacement.width <= 0 || replacement.height <= 0) return 0;
    const uint64_t pixels = uint64_t{static_cast<uint32_t>(replacement.width)} * static_cast<uint32_t>(replacement.height);
    if (pixels > (uint64_t{1} << 30)) return 0;
    std::vector<uint8_t> plane(static_cast<size_t>(pixels), 0xFF);
    uLongf packedSize = compressBound(static_cast<uLong>(plane.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, plane.data(), static_cast<uLong>(plane.size()), Z_BEST_COMPRESSION) != Z_OK)
        return 0;
    const uint64_t bodySize = 2 + 4 + 2 + 4 + uint64_t{jpeg.size()} + packedSize;
    if (bodySize > static_cast<uint64_t>(INT32_MAX)) return 0;

    TagBuffer tag(TagDefineBitsJpeg4);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    PutU32LE(b, static_cast<uint32_t>(4 + jpeg.size()));
    PutU16LE(b, deblocking);
    PutU16BE(b, 0xFFD9);
    PutU16BE(b, 0xFFD8);
    WriteBytes(b, jpeg.data(), static_cast<int32_t>(jpeg.size()));
    WriteBytes(b, packed.data(), static_cast<int32_t>(packedSize));
    tag.WriteTo(out);
    return tag.EncodedSize();
}

}  // namespace

namespace {

// What the head of a picture file tells the registration.
struct PictureHead {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t sourceKind = SourceJpeg;
};

// Reads the head of the JPEG or PNG picture on `stream`; a PNG's chunks are read by
// `readPngChunks`. False, after the message, for what the registration refuses.
template <typename ReadPngChunks>
bool ProbePicture(ByteStream* stream, ReadPngChunks readPngChunks, PictureHead& head)
{
    uint8_t probe[kProbeBytes];
    // Bytes past the end of a short file read as FF.
    for (uint8_t& byte : probe) byte = static_cast<uint8_t>(stream->GetByte());

    if (probe[0] == 0xFF && probe[1] == 0xD8) {
        int32_t kind = 0;
        const int32_t found = ScanJpegHeader(stream, &head.width, &head.height, &kind);
        if (kind == JpegProgressive) {
            ShowPlainMessage(MessageCode::PictureProgressiveJpeg, "プログレッシブ形式のJPEGファイルは変換できません。");
            return false;
        }
        // Without a frame header there is no size for the shape, and the data would not
        // decode either.
        if (found != 0) {
            ShowPlainMessage(MessageCode::PictureNotJpegOrPng, "JPEGまたはPNG画像以外は対応していません。");
            return false;
        }
        head.sourceKind = SourceJpeg;
        return true;
    }
    if (std::memcmp(probe, kPngSignature, sizeof kPngSignature) == 0) {
        head.width = static_cast<int32_t>(BigEndian32(probe + 16));
        head.height = static_cast<int32_t>(BigEndian32(probe + 20));
        const uint8_t colourType = probe[25];
        if (colourType != kPngColourTruecolour && colourType != kPngColourTruecolourAlpha) {
            ShowPlainMessage(MessageCode::PictureUnsupportedPng, kUnsupportedPng);
            return false;
        }
        // What the decoder would not reconstruct, or the record could not hold, is refused
        // here, so that the bitmap and the shape and placements sized for it change together.
        PngHeaderProbe header;
        if (readPngChunks(header) != 1 || header.colorType != colourType ||
            !PngImage::KnowsLayout(header.colorType, header.bitDepth)) {
            ShowPlainMessage(MessageCode::PictureUnsupportedPng, kUnsupportedPng);
            return false;
        }
        if (header.Width <= 0 || header.Height <= 0 || header.Width > kMaxLosslessSide ||
            header.Height > kMaxLosslessSide || !PngImage::FitsBuffer(header.Width, header.Height)) {
            ShowPlainMessage(MessageCode::PictureTooLarge, kPictureTooLarge);
            return false;
        }
        // A colour key makes the keyed pixels transparent: the bitmap needs its alpha.
        const bool colourKey = header.transparencyKeys[0] != kNoTransparencyKey;
        head.sourceKind = colourType == kPngColourTruecolourAlpha || colourKey ? SourcePngTruecolourAlpha
                                                                                : SourcePngTruecolour;
        return true;
    }
    ShowPlainMessage(MessageCode::PictureNotJpegOrPng, "JPEGまたはPNG画像以外は対応していません。");
    return false;
}

// The replacement of bitmap `id` by the picture at `path` whose head was read.
std::unique_ptr<ImageReplacement> NewImageReplacement(uint16_t id, const std::string& path, const PictureHead& head)
{
    auto replacement = std::make_unique<ImageReplacement>();
    replacement->id = id;
    replacement->path = path;
    replacement->width = head.width;
    replacement->height = head.height;
    replacement->sourceKind = head.sourceKind;
    return replacement;
}

}  // namespace

bool SwfDocument::RegisterImage(uint16_t id, const std::string& path)
{
    PictureHead head;
    {
        FilePtr file(OpenRegularFile(path));
        if (!file) {
            ShowPlainMessage(MessageCode::PictureCannotOpen, "画像ファイルが開けません。");
            return false;
        }
        StreamPtr stream(OpenFileStream(file.get()));
        if (!ProbePicture(stream.get(), [&path](PngReader& png) { return png.ReadFile(path); }, head)) return false;
    }
    auto replacement = NewImageReplacement(id, path, head);
    PutReplacement(imageReplacements_, FindImageReplacement(id), std::move(replacement));
    return true;
}

bool SwfDocument::RegisterImageBytes(uint16_t id, const std::string& path,
                                     std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    // A record body holds at most a signed 32-bit count of bytes.
    if (!bytes || bytes->size() > static_cast<size_t>(INT32_MAX - kJpeg2Prefix)) {
        ShowPlainMessage(MessageCode::PictureTooLarge, kPictureTooLarge);
        return false;
    }
    PictureHead head;
    {
        StreamPtr stream(OpenMemoryReader(bytes->data(), static_cast<int32_t>(bytes->size())));
        const auto readPng = [&bytes](PngReader& png) { return png.ReadMemory(bytes->data(), bytes->size()); };
        if (!ProbePicture(stream.get(), readPng, head)) return false;
    }
    auto replacement = NewImageReplacement(id, path, head);
    replacement->bytes = std::move(bytes);
    PutReplacement(imageReplacements_, FindImageReplacement(id), std::move(replacement));
    return true;
}

bool SwfDocument::RegisterImagePixels(uint16_t id, std::shared_ptr<PngImage> pixels, bool alpha)
{
    const int32_t width = pixels ? pixels->outputWidth : 0;
    const int32_t height = pixels ? pixels->outputHeight : 0;
    if (!pixels || !pixels->Pixels() || width <= 0 || height <= 0 || width > kMaxLosslessSide ||
        height > kMaxLosslessSide || pixels->PixelBytes() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        ShowPlainMessage(MessageCode::PictureTooLarge, kPictureTooLarge);
        return false;
    }
    auto replacement = std::make_unique<ImageReplacement>();
    replacement->id = id;
    replacement->width = width;
    replacement->height = height;
    replacement->sourceKind = alpha ? SourcePngTruecolourAlpha : SourcePngTruecolour;
    replacement->decoded = std::move(pixels);
    PutReplacement(imageReplacements_, FindImageReplacement(id), std::move(replacement));
    return true;
}

int32_t SwfDocument::EmitJpegBitmapAs(ByteStream* out, const uint8_t* body, uint32_t length, uint16_t code)
{
    BodyReader reader(body, length);
    const uint16_t id = reader.U16();
    if (reader.Overrun()) return 0;
    // The shape after this bitmap belongs to it, whether or not the bitmap is written.
    lastBitmapId = id;
    const int32_t i = FindImageReplacement(id);
    if (i < 0) return 0;
    const ImageReplacement& replacement = *imageReplacements.At(i);
    if (code == TagDefineBitsJpeg4) return EmitJpeg4Bitmap(out, body, length, replacement);
    if (replacement.bytes) {
        // The bytes read at registration go straight after the record header.
        const std::vector<uint8_t>& jpeg = *replacement.bytes;
        if (jpeg.size() > static_cast<size_t>(INT32_MAX - kJpeg2Prefix)) return 0;
        const uint32_t bodySize = static_cast<uint32_t>(kJpeg2Prefix + jpeg.size());
        PutTagHeader(out, TagDefineBitsJpeg2, bodySize);
        PutU16LE(out, id);
        PutU16BE(out, 0xFFD9);
        PutU16BE(out, 0xFFD8);
        WriteBytes(out, jpeg.data(), static_cast<int32_t>(jpeg.size()));
        return static_cast<int32_t>(TagHeaderSize(bodySize) + bodySize);
    }
    FilePtr file(OpenRegularFile(replacement.path));
    if (!file) return 0;

    TagBuffer tag(TagDefineBitsJpeg2);
    ByteStream* b = tag.Body();
    PutU16LE(b, id);
    PutU16BE(b, 0xFFD9);
    PutU16BE(b, 0xFFD8);
    // The file's bytes unchanged, from its first byte to its last.
    uint8_t block[kCopyBlock];
    size_t copied = 0;
    for (;;) {
        const size_t count = std::fread(block, 1, sizeof block, file.get());
        copied += count;
        // A record body holds at most a signed 32-bit count of bytes.
        if (copied > static_cast<size_t>(INT32_MAX - kJpeg2Prefix)) return 0;
        if (count > 0) WriteBytes(b, block, static_cast<int32_t>(count));
        if (count < sizeof block) break;
    }
    if (std::ferror(file.get())) return 0;
    tag.WriteTo(out);
    return tag.EncodedSize();
}

bool SwfDocument::KeepDecodedPicture(uint16_t id, std::shared_ptr<PngImage> decoded)
{
    ImageReplacement* replacement = imageReplacements_.At(FindImageReplacement(id));
    if (!replacement) return false;
    replacement->decoded = std::move(decoded);
    return true;
}
