#include "conversion/PictureTriage.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/JpegMarkers.h"

namespace {

bool StartsWith(const std::vector<uint8_t>& data, const char* prefix, size_t length, size_t at = 0)
{
    return data.size() >= at + length && std::memcmp(data.data() + at, prefix, length) == 0;
}

struct PngSource {
    const std::vector<uint8_t>* data;
    size_t pos;
};

void ReadPngBytes(png_structp png, png_bytep into, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->data->size() - source->pos) png_error(png, "cut short");
    std::memcpy(into, source->data->data() + source->pos, count);
    source->pos += count;
}

void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The chunks before the first IDAT read as the conversion reads them.
bool PngHeaderTakenAsItIs(const std::vector<uint8_t>& data)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{&data, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, ReadPngBytes);
    png_read_info(png, info);
    const bool taken = PngTakenAsItIs(png_get_color_type(png, info), png_get_bit_depth(png, info),
                                      png_get_valid(png, info, PNG_INFO_tRNS) != 0);
    png_destroy_read_struct(&png, &info, nullptr);
    return taken;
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
