/*
 * Turns JPEG bytes into unpadded rows of pixels and reports a fatal libjpeg error as a failed
 * result. A file is read whole and takes the same path as data in memory.
 */
#include "support/JpegDecode.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace testsupport {

namespace {

struct DecodeError {
    // Must stay the first member: libjpeg hands back a pointer to it, which OnDecodeError casts to
    // the whole structure.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, hence the jump.
void OnDecodeError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

// Decodes into `out`; only trivially destructible objects live in this frame besides the
// vector that is sized before any libjpeg call that may jump.
bool DecodeInto(const std::vector<uint8_t>& jpeg, JpegPixels pixels, DecodedJpeg& out)
{
    jpeg_decompress_struct cinfo;
    DecodeError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnDecodeError;
    // Gives 0 when first reached and 1 after a jump, so the clean-up runs only on errors.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.components = cinfo.num_components;
    out.progressive = cinfo.progressive_mode != 0;
    out.hSamp = cinfo.comp_info[0].h_samp_factor;
    out.vSamp = cinfo.comp_info[0].v_samp_factor;
    // Has to stand between reading the header, which sets a default, and starting the
    // decompression, which fixes the output format.
    cinfo.out_color_space = pixels == JpegPixels::Rgb ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const size_t stride = static_cast<size_t>(out.width) * static_cast<size_t>(cinfo.output_components);
    out.pixels.resize(stride * static_cast<size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& jpeg, JpegPixels pixels)
{
    DecodedJpeg result;
    // An error halfway leaves some fields filled, so a fresh object is returned instead.
    if (!DecodeInto(jpeg, pixels, result)) return DecodedJpeg{};
    result.ok = true;
    return result;
}

DecodedJpeg DecodeJpegFile(const std::string& path, JpegPixels pixels)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return DecodedJpeg{};
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeJpeg(data, pixels);
}

}  // namespace testsupport
