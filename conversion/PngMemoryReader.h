// libpng reading a PNG file held in memory, set up once for the conversion and for its triage:
// the read and info structs, data that is cut short as an error, errors as a jump back to the
// caller's setjmp(png_jmpbuf(reader.png)), warnings left unsaid.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

class PngMemoryReader {
public:
    explicit PngMemoryReader(const std::vector<uint8_t>& data) : data_(data)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
        if (info) png_set_read_fn(png, this, ReadBytes);
    }
    ~PngMemoryReader()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngMemoryReader(const PngMemoryReader&) = delete;
    PngMemoryReader& operator=(const PngMemoryReader&) = delete;

    // False when libpng could not be set up; nothing may be read then.
    bool Ready() const { return info != nullptr; }

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    static void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void OnWarning(png_structp, png_const_charp) {}
    static void ReadBytes(png_structp png, png_bytep into, png_size_t count)
    {
        auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
        if (count > reader->data_.size() - reader->pos_) png_error(png, "cut short");
        std::memcpy(into, reader->data_.data() + reader->pos_, count);
        reader->pos_ += count;
    }

    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
};
