#include "platform/JpegCheck.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/JpegScanLimit.h"

namespace {

// Memory libjpeg may take for one picture; a progressive picture keeps all its coefficients.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct StrictErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    JpegScanLimit scans;
    DecodeBudget* budget = nullptr;
    bool overBudget = false;
};

[[noreturn]] void Stop(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<StrictErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->text);
    std::longjmp(errors->jump, 1);
}

// Warnings (level -1) stop the decode as errors do; trace messages are ignored.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) Stop(cinfo);
}

// The coefficients of a picture are read in full where they take no more than this.
constexpr uint64_t kMaxCheckedCoefficientBytes = uint64_t{64} << 20;

// Whether reading the coefficients tells as much as decoding the pixels: the frame's sampling
// factors are those the decoder upsamples (each divides the largest), and the coefficients
// fit their bound. Otherwise the pixels are decoded one row at a time, and the decoder itself
// says what it cannot reconstruct.
bool CoefficientsTell(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.num_components <= 0) return false;
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (component.h_samp_factor <= 0 || component.v_samp_factor <= 0 ||
            cinfo.max_h_samp_factor % component.h_samp_factor != 0 ||
            cinfo.max_v_samp_factor % component.v_samp_factor != 0) {
            return false;
        }
        bytes += uint64_t{component.width_in_blocks} * component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes <= kMaxCheckedCoefficientBytes;
}

// Only trivially destructible objects live in this frame, since libjpeg leaves it by longjmp.
bool Decode(const uint8_t* data, size_t length, StrictErrors& errors)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = Stop;
    errors.base.emit_message = OnMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    LimitJpegScans(cinfo, errors.scans);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    if (errors.budget) {
        const uint64_t bytes = uint64_t{cinfo.image_width} * cinfo.image_height * 4;
        if (!errors.budget->Take(bytes)) {
            errors.overBudget = true;
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    if (CoefficientsTell(cinfo)) {
        // Every scan's entropy-coded data read to its last block and the markers to the end:
        // all that can be cut short or corrupt. What comes after (inverse DCT, upsampling,
        // colour conversion) cannot fail once the frame is one the decoder reconstructs.
        jpeg_read_coefficients(&cinfo);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    jpeg_start_decompress(&cinfo);
    const JDIMENSION rowBytes = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

std::string JpegDecodeProblem(const uint8_t* data, size_t length, DecodeBudget* budget)
{
    if (!data || length == 0) return "the file is empty";
    StrictErrors errors{};
    errors.budget = budget;
    if (Decode(data, length, errors)) return {};
    if (errors.overBudget) {
        return "decoding it would take the pixels decoded for this movie past the decode budget of " +
               budget->LimitText() + " (--decode-budget MiB raises it)";
    }
    if (errors.scans.exceeded) return JpegTooManyScansText();
    return errors.text;
}
