#include "conversion/JpegTranscode.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "conversion/JpegErrors.h"
#include "conversion/PictureTriage.h"
#include "platform/JpegScanLimit.h"

namespace {

// The most pixels a converted picture may have (the image library's own bound); a lossless
// bitmap states its sides in 16 bits.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr uint32_t kMaxSide = 65535;

// A libjpeg destination that writes into a vector, grown by doubling; at the end it holds
// exactly the bytes written.
struct VectorDestination {
    jpeg_destination_mgr base;
    std::vector<uint8_t>* bytes;
};

void StartVector(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->base.next_output_byte = dest->bytes->data();
    dest->base.free_in_buffer = dest->bytes->size();
}

boolean GrowVector(j_compress_ptr cinfo)
{
    // libjpeg asks when the whole buffer is full.
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const size_t used = dest->bytes->size();
    // No exception may pass through libjpeg: a lack of memory is its own error.
    try {
        dest->bytes->resize(used * 2);
    } catch (const std::bad_alloc&) {
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->base.next_output_byte = dest->bytes->data() + used;
    dest->base.free_in_buffer = dest->bytes->size() - used;
    return TRUE;
}

void EndVector(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->bytes->resize(dest->bytes->size() - dest->base.free_in_buffer);
}

// The transcoded JPEG and what was found on the way.
struct Transcoded {
    std::vector<uint8_t> bytes;
    bool damaged = false;
    bool overBudget = false;
    JpegScanLimit scans;
};

bool SizeAcceptable(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// Reads the DCT coefficients and writes them again with sequential Huffman coding: the
// picture is not re-compressed. Only trivially destructible objects live in this frame,
// since a libjpeg error leaves it by longjmp.
bool TranscodeCoefficients(const std::vector<uint8_t>& input, DecodeBudget* budget, Transcoded& out)
{
    jpeg_decompress_struct source;
    jpeg_compress_struct dest;
    std::memset(&source, 0, sizeof source);
    std::memset(&dest, 0, sizeof dest);
    // One error manager serves both: an error in either leaves by the same jump.
    JpegErrors errors;
    InstallJpegErrors(errors);
    source.err = &errors.base;
    dest.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&dest);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    jpeg_create_compress(&dest);
    LimitJpegScans(source, out.scans);
    jpeg_mem_src(&source, input.data(), static_cast<unsigned long>(input.size()));
    jpeg_read_header(&source, TRUE);
    // The coefficients of every component are held: 2 bytes a sample.
    const bool fits = SizeAcceptable(source.image_width, source.image_height);
    if (fits && budget &&
        !budget->Take(uint64_t{source.image_width} * source.image_height * 2 * static_cast<uint64_t>(source.num_components))) {
        out.overBudget = true;
    }
    if (!fits || out.overBudget) {
        jpeg_destroy_compress(&dest);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &dest);
    // jpeg_copy_critical_parameters starts from the defaults: one sequential scan with
    // Huffman coding. Optimised tables keep it small; they are still baseline tables.
    dest.optimize_coding = TRUE;
    // A baseline file of the same coefficients is about as large as the input.
    try {
        out.bytes.resize(input.size() + input.size() / 8 + 4096);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_compress(&dest);
        jpeg_destroy_decompress(&source);
        return false;
    }
    VectorDestination vector{{}, &out.bytes};
    vector.base.init_destination = StartVector;
    vector.base.empty_output_buffer = GrowVector;
    vector.base.term_destination = EndVector;
    dest.dest = &vector.base;
    jpeg_write_coefficients(&dest, coefficients);
    jpeg_finish_compress(&dest);
    jpeg_finish_decompress(&source);
    out.damaged = errors.damaged;
    jpeg_destroy_compress(&dest);
    jpeg_destroy_decompress(&source);
    return true;
}

std::string KindName(int marker)
{
    switch (marker) {
    case 0xC1: return "an extended sequential JPEG";
    case 0xC2: return "a progressive JPEG";
    case 0xC9: return "an arithmetic-coded JPEG";
    case 0xCA: return "a progressive arithmetic-coded JPEG";
    case 0xC3:
    case 0xCB: return "a lossless JPEG";
    default: return "a hierarchical JPEG";
    }
}

BaselineJpeg Failure(std::string why)
{
    BaselineJpeg result;
    result.outcome = BaselineJpeg::Failed;
    result.note = std::move(why);
    return result;
}

}  // namespace

bool NeedsBaselineTranscode(const std::vector<uint8_t>& data)
{
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    const JpegFrame frame = FindJpegFrame(data);
    return frame.marker >= 0 && frame.marker != 0xC0 && frame.components != 4;
}

BaselineJpeg TranscodeToBaseline(const std::vector<uint8_t>& data, DecodeBudget* budget)
{
    if (!NeedsBaselineTranscode(data)) return {};
    const std::string kind = KindName(FindJpegFrame(data).marker);
    Transcoded out;
    const bool transcoded = TranscodeCoefficients(data, budget, out);
    if (out.overBudget) {
        return Failure("a JPEG whose pixels would take those decoded for this movie past the decode budget of " +
                       budget->LimitText() + " (--decode-budget MiB raises it)");
    }
    if (!transcoded && out.scans.exceeded) return Failure(kind + ": " + JpegTooManyScansText());
    if (!transcoded) return Failure(kind + " that cannot be read or made baseline");
    if (out.damaged) return Failure(kind + " whose data is damaged or cut short");
    BaselineJpeg result;
    result.bytes = std::move(out.bytes);
    // Quantisation values above 255 have no baseline form.
    if (FindJpegFrame(result.bytes).marker != 0xC0) {
        return Failure(kind + " whose quantisation tables do not fit a baseline JPEG");
    }
    result.outcome = BaselineJpeg::Transcoded;
    result.note = kind + ": transcoded losslessly to a baseline JPEG";
    return result;
}
