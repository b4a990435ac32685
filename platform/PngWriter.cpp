#include "platform/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace {

// Lives in EncodePng's frame, outside the one that longjmp returns to, so the message survives the
// jump.
struct WriteState {
    std::vector<uint8_t>* out;
    std::string message;
};

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out->insert(state->out->end(), data, data + length);
}

// Nothing to flush, as Append stores bytes at once; a null callback would make libpng use its own,
// which expects a FILE.
void Flush(png_structp) {}

// libpng requires that an error handler not return. The text is copied first, then control goes to
// the setjmp in Encode.
void OnError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    state->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The libpng calls between the jump point and its errors: no object with a destructor lives
// in this frame.
bool Encode(WriteState& state, const uint8_t* pixels, png_uint_32 width, png_uint_32 height, bool alpha, int level)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!png) {
        state.message = "libpng cannot start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        state.message = "libpng cannot start";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, Append, Flush);
    if (level >= 0) {
        png_set_compression_level(png, level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PngFiltersForLevel(level));
        png_set_compression_strategy(png, PngStrategyForLevel(level));
    }
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * (alpha ? 4 : 3);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int PngFiltersForLevel(int level)
{
    if (level <= 0) return PNG_FILTER_NONE;
    if (level <= 2) return PNG_FILTER_UP;
    return PNG_ALL_FILTERS;
}

int PngStrategyForLevel(int level)
{
    return level == 1 ? Z_RLE : Z_DEFAULT_STRATEGY;
}

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, bool alpha, std::vector<uint8_t>& png,
               std::string& problem, int level)
{
    png.clear();
    if (width <= 0 || height <= 0 || !pixels) {
        problem = "a picture of no pixels";
        return false;
    }
    if (level < -1 || level > 9) {
        problem = "no zlib level " + std::to_string(level);
        return false;
    }
    WriteState state{&png, {}};
    // Room for the pixels as they are: the file seldom grows past it, so it is seldom copied.
    png.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * (alpha ? 4 : 3) / 2 + 1024);
    if (!Encode(state, pixels, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), alpha, level)) {
        problem = state.message;
        png.clear();
        return false;
    }
    return true;
}
