#include "conversion/PictureTriage.h"

#include <csetjmp>
#include <cstring>

#include "conversion/PngMemoryReader.h"
#include "platform/JpegMarkers.h"

namespace {

bool StartsWith(const std::vector<uint8_t>& data, const char* prefix, size_t length, size_t at = 0)
{
    return data.size() >= at + length && std::memcmp(data.data() + at, prefix, length) == 0;
}

// The chunks before the first IDAT read as the conversion reads them.
bool PngHeaderTakenAsItIs(const std::vector<uint8_t>& data)
{
    PngMemoryReader reader(data);
    if (!reader.Ready()) return false;
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_read_info(reader.png, reader.info);
    return PngTakenAsItIs(png_get_color_type(reader.png, reader.info), png_get_bit_depth(reader.png, reader.info),
                          png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0);
}

}  // namespace

JpegFrame FindJpegFrame(const std::vector<uint8_t>& data)
{
    JpegFrame frame;
    WalkJpegMarkers(data.data(), data.size(), 2, [&](const JpegMarker& marker) {
        if (marker.code == 0xD9 || marker.code == 0xDA || !marker.whole) return false;
        if (marker.StandsAlone() || !marker.StartsFrame()) return true;
        frame.marker = marker.code;
        if (marker.segment >= 8) frame.components = data[marker.at + 9];
        return false;
    });
    return frame;
}


bool PictureTakenAsItIs(const std::vector<uint8_t>& data)
{
    if (StartsWith(data, "\xFF\xD8", 2)) {
        const JpegFrame frame = FindJpegFrame(data);
        return frame.marker < 0 || (frame.components != 4 && frame.marker == 0xC0);
    }
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8)) return PngHeaderTakenAsItIs(data);
    const bool converted = StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6) || StartsWith(data, "BM", 2) ||
                           (StartsWith(data, "RIFF", 4) && StartsWith(data, "WEBP", 4, 8));
    return !converted;
}
