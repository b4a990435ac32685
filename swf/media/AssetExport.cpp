#include "swf/media/AssetExport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/ImageLibrary.h"
#include "platform/PngWriter.h"
#include "platform/ZlibInflate.h"
#include "swf/format/BodyReader.h"
#include "swf/media/JpegHeader.h"
#include "swf/media/LosslessBitmap.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagCode.h"

namespace {

constexpr uint8_t kSoundUncompressed = 0;  // native byte order, which is little-endian in practice
constexpr uint8_t kSoundMp3 = 2;
constexpr uint8_t kSoundUncompressedLittle = 3;

// Inflates the zlib data into exactly `size` bytes; false when the data holds fewer. A stream
// that ends early, or is damaged before the last pixel, does not hold the picture; bytes after
// the last pixel are not looked at.
bool InflateExactly(const uint8_t* data, size_t length, size_t size, std::vector<uint8_t>& out)
{
    out.assign(size, 0);
    const InflateResult result = InflateInto(data, length, out.data(), size);
    return result.produced == size && !result.damaged;
}

bool TooManyPixels(uint64_t width, uint64_t height)
{
    return width * height > kMaxExportPixels;
}

// ---- JPEG ----

std::vector<uint8_t> DefineBitsJpeg(const uint8_t* image, size_t imageLength, const std::vector<uint8_t>& tables)
{
    // Tables and image one after the other; the markers between them go in the cleaning.
    std::vector<uint8_t> joined(tables);
    joined.insert(joined.end(), image, image + imageLength);
    return CleanSwfJpeg(joined.data(), joined.size());
}

// SWF JPEG data as the file a viewer opens: the data's own bytes when nothing needs
// dropping, a cleaned copy otherwise.
void SetJpegContent(const uint8_t* data, size_t length, AssetFile& file)
{
    const size_t start = JoinedJpegStart(data, length);
    if (start != kNotATail) {
        file.view = std::span<const uint8_t>(data + start, length - start);
    } else {
        file.bytes = CleanSwfJpeg(data, length);
    }
}

// Decodes JPEG data into red, green, blue, 255 pixels, top row first.
bool DecodeJpegRgba(std::span<const uint8_t> jpeg, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    ImageLibrary& library = CurrentImageLibrary();
    const PreviewHandle dib = library.DecodeJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    if (dib == 0) return false;
    const DibAccess access = library.DescribeDib(dib);
    bool ok = access.header && access.rows && access.header->bitCount == 24 && access.header->width > 0 &&
              access.header->height != 0;
    if (ok) {
        width = access.header->width;
        const bool bottomUp = access.header->height > 0;
        height = bottomUp ? access.header->height : -access.header->height;
        rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int32_t y = 0; y < height; ++y) {
            ReadDibRow(access, y, 4, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
        }
    }
    library.ReleaseDib(dib);
    return ok;
}

// A PNG or GIF file stored as a JPEG record's data (a player decodes it as that file, and
// the alpha plane of DefineBitsJPEG3 and 4 is then not used): the file's bytes as they are.
// False for JPEG data.
bool SetEmbeddedFile(const uint8_t* data, uint32_t length, AssetFile& file)
{
    const BitmapDataInfo info = InspectBitmapData(data, length);
    if (info.format == BitmapDataFormat::Jpeg) return false;
    file.view = std::span<const uint8_t>(data + info.start, length - info.start);
    file.kind = info.format == BitmapDataFormat::Png ? AssetFileKind::Png : AssetFileKind::Gif;
    return true;
}

void JpegBitmapFile(uint16_t code, const uint8_t* body, uint32_t length, const std::vector<uint8_t>& tables,
                    AssetFile& file)
{
    if (code == TagDefineBits) {
        file.bytes = DefineBitsJpeg(body + 2, length - 2, tables);
        file.kind = AssetFileKind::Jpeg;
        return;
    }
    if (code == TagDefineBitsJpeg2) {
        if (SetEmbeddedFile(body + 2, length - 2, file)) return;
        SetJpegContent(body + 2, length - 2, file);
        file.kind = AssetFileKind::Jpeg;
        return;
    }
    // DefineBitsJPEG3: the JPEG data, then the zlib stream of the alpha plane. DefineBitsJPEG4
    // has a 16-bit deblocking filter parameter before the JPEG data.
    Jpeg3Layout layout;
    if (!ReadJpeg3Layout(code, body, length, layout)) {
        file.reason = "the record ends inside its fields";
        return;
    }
    if (SetEmbeddedFile(body + layout.jpegAt, layout.jpegLength, file)) return;
    const uint32_t alphaStart = layout.alphaAt;
    if (alphaStart >= length) {
        // No alpha plane: the picture is the JPEG alone.
        SetJpegContent(body + layout.jpegAt, layout.jpegLength, file);
        file.kind = AssetFileKind::Jpeg;
        return;
    }
    AssetFile jpeg;
    SetJpegContent(body + layout.jpegAt, layout.jpegLength, jpeg);
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    if (!DecodeJpegRgba(jpeg.Content(), rgba, width, height)) {
        file.reason = "its JPEG data does not decode";
        return;
    }
    if (TooManyPixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        file.reason = "it has more pixels than a player shows";
        return;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> alpha;
    if (!InflateExactly(body + alphaStart, length - alphaStart, pixels, alpha)) {
        file.reason = "its alpha data is damaged or too short";
        return;
    }
    // The colours of the JPEG data are premultiplied by the alpha plane.
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = rgba.data() + i * 4;
        const LosslessColour c = Unpremultiplied(LosslessColour{p[0], p[1], p[2], alpha[i]});
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
        p[3] = c.alpha;
    }
    std::string problem;
    if (!EncodePng(rgba.data(), width, height, true, file.bytes, problem, ExportPngLevel())) {
        file.reason = "the PNG cannot be made: " + problem;
        return;
    }
    file.kind = AssetFileKind::Png;
}

// ---- lossless bitmaps ----

void LosslessBitmapFile(uint16_t code, const uint8_t* body, uint32_t length, AssetFile& file)
{
    const LosslessLayout layout = ReadLosslessLayout(code, body, length);
    const uint8_t format = layout.format;
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    if (layout.read < LosslessRead::Size) {
        file.reason = "the record ends inside its fields";
        return;
    }
    if (format != ImageKindColourMapped && format != ImageKind15Bit && format != ImageKind24Bit) {
        file.reason = "its bitmap format " + std::to_string(format) + " is not one of 3, 4 and 5";
        return;
    }
    if (width == 0 || height == 0) {
        file.reason = "it has no pixels";
        return;
    }
    if (TooManyPixels(width, height)) {
        file.reason = "it has more pixels than a player shows";
        return;
    }
    if (layout.read != LosslessRead::Whole) {
        file.reason = "the record ends inside its fields";
        return;
    }
    const uint32_t dataStart = layout.dataAt;
    const auto needed = static_cast<size_t>(layout.InflatedSize());
    std::vector<uint8_t> data;
    if (!InflateExactly(body + dataStart, length - dataStart, needed, data)) {
        file.reason = "its pixel data is damaged or too short";
        return;
    }

    // The colours are stored premultiplied by alpha; the PNG holds them straight.
    const LosslessPixels source(layout, data.data());
    const bool alpha = source.HasAlpha();
    const uint32_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    uint8_t* out = pixels.data();
    source.EachPixel([&](LosslessColour c) {
        if (alpha) c = Unpremultiplied(c);
        out[0] = c.red;
        out[1] = c.green;
        out[2] = c.blue;
        if (alpha) out[3] = c.alpha;
        out += channels;
    });
    std::string problem;
    if (!EncodePng(pixels.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), alpha, file.bytes,
                   problem, ExportPngLevel())) {
        file.reason = "the PNG cannot be made: " + problem;
        return;
    }
    file.kind = AssetFileKind::Png;
}

// ---- sounds ----

void SoundFile(const uint8_t* body, uint32_t length, AssetFile& file)
{
    BodyReader reader(body, length);
    reader.Seek(2);
    const uint8_t flags = reader.U8();
    reader.U32();  // sample count
    if (reader.Overrun()) {
        file.reason = "the record ends inside its fields";
        return;
    }
    const uint8_t format = flags >> 4;
    const uint8_t* data = body + 7;
    const uint32_t dataLength = length - 7;
    if (format == kSoundMp3) {
        // SeekSamples, then the frames.
        if (dataLength <= 2) {
            file.reason = "it holds no MP3 data";
            return;
        }
        file.view = std::span<const uint8_t>(data + 2, dataLength - 2);
        file.kind = AssetFileKind::Mp3;
        return;
    }
    if (format == kSoundUncompressed || format == kSoundUncompressedLittle) {
        static const uint32_t kRates[4] = {5512, 11025, 22050, 44100};
        const uint32_t rate = kRates[(flags >> 2) & 3];
        const uint32_t bits = (flags & 2) ? 16 : 8;
        const uint32_t channels = (flags & 1) ? 2 : 1;
        const uint32_t blockAlign = channels * bits / 8;
        // A partial sample frame at the end is left out.
        const uint32_t bytes = dataLength - dataLength % blockAlign;
        std::vector<uint8_t>& out = file.bytes;
        out.reserve(44 + bytes);
        const uint8_t riff[4] = {'R', 'I', 'F', 'F'};
        out.insert(out.end(), riff, riff + 4);
        PutLe(out, 36 + bytes, 4);
        const uint8_t wave[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        out.insert(out.end(), wave, wave + 8);
        PutLe(out, 16, 4);
        PutLe(out, 1, 2);  // PCM
        PutLe(out, channels, 2);
        PutLe(out, rate, 4);
        PutLe(out, rate * blockAlign, 4);
        PutLe(out, blockAlign, 2);
        PutLe(out, bits, 2);
        const uint8_t dataTag[4] = {'d', 'a', 't', 'a'};
        out.insert(out.end(), dataTag, dataTag + 4);
        PutLe(out, bytes, 4);
        // 8-bit samples are unsigned and 16-bit ones little-endian in both formats.
        out.insert(out.end(), data, data + bytes);
        file.kind = AssetFileKind::Wav;
        return;
    }
    file.reason = "sounds of this format (" + std::to_string(format) + ") are not taken out as files";
}

}  // namespace

const char* AssetFileExtension(AssetFileKind kind)
{
    switch (kind) {
    case AssetFileKind::Jpeg: return "jpg";
    case AssetFileKind::Png: return "png";
    case AssetFileKind::Mp3: return "mp3";
    case AssetFileKind::Wav: return "wav";
    case AssetFileKind::Gif: return "gif";
    case AssetFileKind::None: break;
    }
    return nullptr;
}

uint64_t ExportDecodeBytes(const ImageEntry& entry)
{
    const uint64_t pixels = uint64_t{static_cast<uint32_t>(std::max(entry.dataWidth, 0))} *
                            static_cast<uint32_t>(std::max(entry.dataHeight, 0));
    switch (entry.tagCode) {
    case TagDefineBitsLossless:
    case TagDefineBitsLossless2: return pixels * 4;
    case TagDefineBitsJpeg3:
    case TagDefineBitsJpeg4:
        return entry.dataFormat == 1 + static_cast<int>(BitmapDataFormat::Jpeg) ? pixels * 5 : 0;
    default: return 0;
    }
}

std::vector<uint8_t> CleanSwfJpeg(const uint8_t* data, size_t length)
{
    return JoinJpegSegments(data, length);
}

namespace {

std::atomic<int> g_exportPngLevel{kDefaultExportPngLevel};

}  // namespace

void SetExportPngLevel(int level)
{
    g_exportPngLevel = level;
}

int ExportPngLevel()
{
    return g_exportPngLevel;
}

void ExtractAssets(const SwfDocument& document, const std::function<void(AssetFile& file)>& take)
{
    if (!document.data || document.size == 0) return;
    const int32_t first = FindFirstTag(document.data, document.size);
    if (first < 0) return;
    // The records are met in the order the analysis listed them; the lists hold the first
    // records of each kind up to their capacity.
    std::vector<uint8_t> tables;
    int32_t imageIndex = 0;
    int32_t soundIndex = 0;
    // A file that cannot be made is handed over with its reason only.
    const auto handOver = [&take](AssetFile& file) {
        if (file.kind == AssetFileKind::None) {
            file.bytes.clear();
            file.view = {};
        }
        take(file);
    };
    TagWalk walk(document.data, document.size, static_cast<uint32_t>(first));
    while (walk.Next()) {
        const uint16_t code = walk.Code();
        const uint8_t* body = walk.Body();
        const uint32_t length = walk.Length();
        if (code == TagJpegTables) {
            // A stray pair in front goes in the joining, with the markers between tables and image.
            tables.assign(body, body + length);
            continue;
        }
        if (IsBitmapTag(code) || (code == TagDefineBitsJpeg4 && ListsDefineBitsJpeg4())) {
            if (length < 2) continue;  // no id: not listed
            if (imageIndex >= document.images.Count()) continue;
            AssetFile file;
            file.list = ItemList::Images;
            file.index = imageIndex;
            file.id = document.images.At(imageIndex)->id;
            ++imageIndex;
            if (code == TagDefineBitsLossless || code == TagDefineBitsLossless2) {
                LosslessBitmapFile(code, body, length, file);
            } else {
                JpegBitmapFile(code, body, length, tables, file);
            }
            handOver(file);
            continue;
        }
        if (code == TagDefineSound) {
            if (length < 2) continue;
            if (soundIndex >= document.sounds.Count()) continue;
            AssetFile file;
            file.list = ItemList::Sounds;
            file.index = soundIndex;
            file.id = document.sounds.At(soundIndex)->id;
            ++soundIndex;
            SoundFile(body, length, file);
            handOver(file);
        }
    }
}
