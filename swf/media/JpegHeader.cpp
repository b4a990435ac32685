#include "swf/media/JpegHeader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/JpegMarkers.h"

int32_t ScanJpegHeader(ByteStream* stream, int32_t* width, int32_t* height, int32_t* kind)
{
    stream->Seek(0);
    for (;;) {
        const int32_t marker = GetU16BE(stream);
        if (marker == -1 || (marker >> 8) != 0xFF) return -1;
        const int32_t code = marker & 0xFF;

        // Markers that stand alone: 00, the restart markers, start and end of image.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD9)) continue;

        if (code == 0xC0 || code == 0xC2) {
            if (kind) *kind = code == 0xC0 ? JpegBaseline : JpegProgressive;
            const int32_t length = GetU16BE(stream);
            if (length == -1 || length - 2 < 5) return -1;
            if (stream->GetByte() == -1) return -1;  // sample precision
            const int32_t lines = GetU16BE(stream);
            if (lines == -1) return -1;
            const int32_t samples = GetU16BE(stream);
            if (samples == -1) return -1;
            if (width) *width = samples;
            if (height) *height = lines;
            return 0;
        }

        if (code == 0xDA) {
            // Skip the entropy-coded data up to the next marker that is not a stuffed
            // zero or a restart marker; that marker is then read again.
            for (;;) {
                int32_t c = stream->GetByte();
                if (c == -1) return -1;
                if (c != 0xFF) continue;
                c = stream->GetByte();
                if (c == -1) return -1;
                if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) continue;
                stream->Skip(-2);
                break;
            }
            continue;
        }

        // A segment length counts its own two bytes; a shorter one would step backwards
        // and walk the same bytes for ever.
        const int32_t length = GetU16BE(stream);
        if (length == -1 || length < 2) return -1;
        if (stream->Skip(length - 2) == -1) return -1;
    }
}

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// GIF89a, as the format allows; GIF87a, its older form, is taken the same way.
constexpr uint8_t kGifSignature[6] = {'G', 'I', 'F', '8', '9', 'a'};
constexpr uint8_t kGif87Signature[6] = {'G', 'I', 'F', '8', '7', 'a'};

bool MarkerPairAt(const uint8_t* data, uint32_t length, uint32_t at)
{
    return uint64_t{at} + 4 <= length && data[at] == 0xFF && data[at + 1] == 0xD9 && data[at + 2] == 0xFF &&
           data[at + 3] == 0xD8;
}

bool StartsWith(const uint8_t* data, uint32_t length, uint32_t at, const uint8_t* prefix, uint32_t count)
{
    return uint64_t{at} + count <= length && std::memcmp(data + at, prefix, count) == 0;
}

// The size in the first start-of-frame segment of any kind, found by walking the marker
// segments up to the first scan.
void FrameSize(const uint8_t* data, uint32_t length, BitmapDataInfo& info)
{
    WalkJpegMarkers(data, length, 0, [&](const JpegMarker& marker) {
        if (marker.StandsAlone()) return true;
        if (marker.code == 0xDA) return false;  // the first scan: no frame header before it
        if (!marker.StartsFrame()) return true;
        if (marker.segment >= 7 && uint64_t{marker.at} + 9 <= length) {
            info.height = data[marker.at + 5] << 8 | data[marker.at + 6];
            info.width = data[marker.at + 7] << 8 | data[marker.at + 8];
        }
        return false;
    });
}

}  // namespace

BitmapDataInfo InspectBitmapData(const uint8_t* data, uint32_t length)
{
    BitmapDataInfo info;
    if (!data) return info;
    const uint32_t at = MarkerPairAt(data, length, 0) ? 4 : 0;
    if (StartsWith(data, length, at, kPngSignature, sizeof kPngSignature)) {
        info.format = BitmapDataFormat::Png;
        info.start = at;
        // The first chunk is IHDR: its length and type, then width and height, big-endian.
        const uint8_t* p = data + at;
        static const uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
        if (uint64_t{at} + 24 <= length && std::memcmp(p + 12, kIhdr, 4) == 0) {
            const auto big = [](const uint8_t* q) {
                return static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 |
                       static_cast<uint32_t>(q[2]) << 8 | q[3];
            };
            const uint32_t width = big(p + 16);
            const uint32_t height = big(p + 20);
            if (width <= INT32_MAX && height <= INT32_MAX) {
                info.width = static_cast<int32_t>(width);
                info.height = static_cast<int32_t>(height);
            }
        }
        return info;
    }
    if (StartsWith(data, length, at, kGifSignature, sizeof kGifSignature) ||
        StartsWith(data, length, at, kGif87Signature, sizeof kGif87Signature)) {
        info.format = BitmapDataFormat::Gif;
        info.start = at;
        // The logical screen's width and height, little-endian.
        if (uint64_t{at} + 10 <= length) {
            const uint8_t* p = data + at + 6;
            info.width = p[0] | p[1] << 8;
            info.height = p[2] | p[3] << 8;
        }
        return info;
    }
    StreamPtr reader(OpenMemoryReader(data, static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX))));
    int32_t width = 0;
    int32_t height = 0;
    if (ScanJpegHeader(reader.get(), &width, &height, nullptr) == 0) {
        info.width = width;
        info.height = height;
        return info;
    }
    // Frames other than baseline and progressive (extended, lossless, arithmetic-coded) are
    // measured from their frame header as well: a decoder may still make a picture of them.
    FrameSize(data, length, info);
    return info;
}

const char* BitmapDataFormatName(BitmapDataFormat format)
{
    switch (format) {
    case BitmapDataFormat::Png: return "png";
    case BitmapDataFormat::Gif: return "gif";
    case BitmapDataFormat::Jpeg: break;
    }
    return "jpeg";
}
