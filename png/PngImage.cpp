#include "png/PngImage.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "png/Trace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Adam7: first column, column step, first row, row step of passes 1 to 7.
struct PassGeometry {
    int32_t firstColumn;
    int32_t columnStep;
    int32_t firstRow;
    int32_t rowStep;
};
constexpr PassGeometry kAdam7[7] = {
    {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2},
};

// Pixels of a pass over `size` image pixels starting at `first` every `step`.
int32_t PassCount(int32_t size, int32_t first, int32_t step)
{
    // Rounds up, in 64 bits so that the sum cannot overflow. With first 4 and step 8, a size of 5
    // gives (5 - 4 + 7) / 8 = 1 and a size of 4 gives 7 / 8 = 0, an empty pass.
    const int64_t n = (static_cast<int64_t>(size) - first + step - 1) / step;
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

// Here a is the left byte, b the one above and c the upper left. For a = 10, b = 20, c = 12 the
// distances are 8, 2 and 6, so b is returned, the value nearest to 10 + 20 - 12 = 18.
inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c)
{
    // Nearest of left, up, upper left to left + up - upper left; ties in that order.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Filters whose bytes depend on the pixel to the left are undone one pixel at a time, its
// 3 or 4 bytes side by side in 16-bit lanes.
template <size_t U>
inline __m128i LoadPixel(const uint8_t* p)
{
    uint32_t v;
    if constexpr (U == 4) {
        std::memcpy(&v, p, 4);
    } else {
        // Reads exactly three bytes, so the last pixel of a line is loaded without touching what
        // lies behind it.
        uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | static_cast<uint32_t>(p[2]) << 16;
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <size_t U>
inline void StorePixel(uint8_t* p, __m128i lanes)
{
    // Sums are taken modulo 256.
    lanes = _mm_and_si128(lanes, _mm_set1_epi16(0xFF));
    // The pack saturates instead of wrapping, which is why the lanes were masked first: a sum of
    // 300 must become 44, not 255.
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    if constexpr (U == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const uint16_t low = static_cast<uint16_t>(v);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
}

inline __m128i Abs16(__m128i v)
{
    // SSE2 has no 16-bit absolute value. The inputs here lie within -510 to 510, so the negation
    // cannot overflow.
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    // Each mask lane must be all ones or all zeros, as the compare instructions give it; SSE2 has
    // no blend.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Each returns the index of the first byte it left for the byte-wise loop.
template <size_t U>
size_t SubPixels(uint8_t* c, size_t i, size_t to)
{
    // Needs i >= U and the U bytes before i already reconstructed. i need not be at a pixel
    // boundary, because the filter only relates bytes that lie U apart. With U = 4, i = 5 and to =
    // 12, one step handles bytes 5 to 8 and 9 is returned.
    __m128i a = LoadPixel<U>(c + i - U);
    for (; i + U <= to; i += U) {
        a = _mm_add_epi16(LoadPixel<U>(c + i), a);
        StorePixel<U>(c + i, a);
        a = _mm_and_si128(a, _mm_set1_epi16(0xFF));
    }
    return i;
}

template <size_t U>
size_t AveragePixels(uint8_t* c, const uint8_t* p, size_t i, size_t to)
{
    __m128i a = LoadPixel<U>(c + i - U);
    for (; i + U <= to; i += U) {
        // The 16-bit lanes keep the ninth bit of the sum, which the halving needs; a byte-wide sum
        // would lose it.
        const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, LoadPixel<U>(p + i)), 1);
        a = _mm_and_si128(_mm_add_epi16(LoadPixel<U>(c + i), average), _mm_set1_epi16(0xFF));
        StorePixel<U>(c + i, a);
    }
    return i;
}

template <size_t U>
size_t PaethPixels(uint8_t* c, const uint8_t* p, size_t i, size_t to)
{
    __m128i a = LoadPixel<U>(c + i - U);
    __m128i upperLeft = LoadPixel<U>(p + i - U);
    for (; i + U <= to; i += U) {
        const __m128i b = LoadPixel<U>(p + i);
        // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|
        const __m128i da = _mm_sub_epi16(b, upperLeft);
        // da and db are b - c and a - c, so their sum is a + b - 2c and pc needs no separate
        // computation.
        const __m128i db = _mm_sub_epi16(a, upperLeft);
        const __m128i pa = Abs16(da);
        const __m128i pb = Abs16(db);
        const __m128i pc = Abs16(_mm_add_epi16(da, db));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // The selections run from the weakest choice to the strongest: upper left is the default,
        // up replaces it where pb is smallest, and left then replaces either where pa is. This
        // gives ties the same order as Paeth.
        __m128i nearest = Select(_mm_cmpeq_epi16(smallest, pb), b, upperLeft);
        nearest = Select(_mm_cmpeq_epi16(smallest, pa), a, nearest);
        a = _mm_and_si128(_mm_add_epi16(LoadPixel<U>(c + i), nearest), _mm_set1_epi16(0xFF));
        StorePixel<U>(c + i, a);
        // The byte above this pixel is the upper left of the next one, which saves a load.
        upperLeft = b;
    }
    return i;
}
#endif

}  // namespace

void PngImage::FreeBlock::operator()(uint8_t* block) const
{
    // The blocks come from calloc, so they must go back through free and not delete[].
    std::free(block);
}

namespace {

// The last two values of a row are the filter unit and the pixels per byte. A non-zero last value
// sends a format through ConvertPackedBytes; a new format also needs a case in whichever converter
// it uses.
constexpr PngImage::Layout kLayouts[] = {
    {0, 1, PngImage::Format::Grey1, 1, 8},      {0, 8, PngImage::Format::Grey8, 1, 0},
    {2, 8, PngImage::Format::Rgb8, 3, 0},       {2, 16, PngImage::Format::Rgb16, 6, 0},
    {3, 4, PngImage::Format::Palette4, 1, 2},   {3, 8, PngImage::Format::Palette8, 1, 0},
    {4, 8, PngImage::Format::GreyAlpha8, 2, 0}, {6, 8, PngImage::Format::Rgba8, 4, 0},
};

}  // namespace

const PngImage::Layout* PngImage::FindLayout(int32_t colorType, int32_t bitDepth)
{
    for (const Layout& layout : kLayouts) {
        if (layout.colorType == colorType && layout.bitDepth == bitDepth) return &layout;
    }
    return nullptr;
}

bool PngImage::KnowsLayout(int32_t colorType, int32_t bitDepth)
{
    return FindLayout(colorType, bitDepth) != nullptr;
}

uint64_t PngImage::LineBytes(uint64_t columns) const
{
    // Packed lines round up to whole bytes: 9 one-bit columns take (9 + 7) / 8 = 2 bytes.
    // Otherwise 10 Rgb8 columns take 30.
    return pixelsPerByte_ ? (columns + static_cast<uint64_t>(pixelsPerByte_) - 1) / static_cast<uint64_t>(pixelsPerByte_)
                          : columns * unit_;
}

bool PngImage::FitsBuffer(int32_t width, int32_t height)
{
    // The RGBA buffer, and the two scanlines of at most 8 bytes a pixel.
    const uint64_t pixelBytes = uint64_t{width > 0 ? static_cast<uint32_t>(width) : 0u} *
                                uint64_t{height > 0 ? static_cast<uint32_t>(height) : 0u} * 4;
    // No layout is known here, so the widest unit in kLayouts, the 6 bytes of Rgb16, is assumed.
    // BeginImage uses the actual layout and can therefore accept a very wide, low image that this
    // refuses.
    const uint64_t scanlines = 2 * 6 * uint64_t{width > 0 ? static_cast<uint32_t>(width) : 0u};
    return pixelBytes > 0 && pixelBytes <= kMaxPngPixelBytes && scanlines <= kMaxPngPixelBytes;
}

bool PngImage::Complete() const
{
    // Only the pass number tells for interlaced images, since row_ returns to 0 after each pass.
    if (!pixels_) return false;
    return Interlaced() ? pass_ > 7 : row_ >= outputHeight;
}

void PngImage::DropPicture()
{
    outputWidth = 0;
    outputHeight = 0;
    pixels_.reset();
    pixelBytes_ = 0;
    scanlines_.reset();
    current_ = previous_ = nullptr;
}

bool PngImage::AllocatePixels(int32_t width, int32_t height)
{
    DropPicture();
    if (!FitsBuffer(width, height)) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    pixels_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!pixels_) return false;
    pixelBytes_ = bytes;
    outputWidth = width;
    outputHeight = height;
    // Complete(): every row is there.
    pass_ = 8;
    row_ = height;
    return true;
}

int32_t PngImage::BeginImage()
{
    DropPicture();

    const uint64_t w = Width > 0 ? static_cast<uint64_t>(Width) : 0;
    const Layout* layout = FindLayout(colorType, bitDepth);
    if (!layout) {
        Trace("Unsupported colorType-bitDepth combination.\n");
        return 0;
    }
    format_ = layout->format;
    unit_ = layout->unit;
    pixelsPerByte_ = layout->pixelsPerByte;
    const uint64_t lineBytes = LineBytes(w);

    const uint64_t pixelBytes = w * static_cast<uint64_t>(Height > 0 ? Height : 0) * 4;
    if (pixelBytes == 0 || pixelBytes > kMaxPngPixelBytes || 2 * lineBytes > kMaxPngPixelBytes) {
        Trace("Unsupported image size.\n");
        return 0;
    }
    pixels_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pixelBytes), 1)));
    scanlines_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(2 * lineBytes), 1)));
    if (!pixels_ || !scanlines_) {
        pixels_.reset();
        scanlines_.reset();
        Trace("Unsupported image size.\n");
        return 0;
    }
    pixelBytes_ = static_cast<size_t>(pixelBytes);
    outputWidth = Width;
    outputHeight = Height;

    column_ = -1;
    row_ = 0;
    filterType_ = 0;
    byteOffset_ = 0;
    pass_ = 1;
    current_ = scanlines_.get();
    previous_ = current_ + lineBytes;
    StartPass();
    return 1;
}

// Sets the geometry of the current pass (the whole image when not interlaced).
void PngImage::StartPass()
{
    if (Interlaced() && pass_ >= 1 && pass_ <= 7) {
        const PassGeometry& g = kAdam7[pass_ - 1];
        passColumns_ = PassCount(outputWidth, g.firstColumn, g.columnStep);
        passRows_ = PassCount(outputHeight, g.firstRow, g.rowStep);
    } else {
        passColumns_ = outputWidth;
        passRows_ = outputHeight;
    }
    // A pass has shorter lines than the image in most cases, and PutBytes finds the end of a
    // scanline by this length.
    lineBytes_ = static_cast<size_t>(LineBytes(static_cast<uint64_t>(passColumns_)));
}

int32_t PngImage::PutByte(uint8_t value)
{
    return PutBytes(&value, 1) == 1 ? 1 : 0;
}

// Returns how many bytes were used. All progress lives in members, so a call may end anywhere,
// even inside a pixel, and the next one goes on from there.
size_t PngImage::PutBytes(const uint8_t* bytes, size_t count)
{
    size_t i = 0;
    while (i < count) {
        // Data beyond the last row (or the last pass) stops the inflater.
        if (row_ >= outputHeight) return i;
        // This also protects the pass table: PixelAddress and EmitPixels index kAdam7 with pass_ -
        // 1, which has no entry for pass 8.
        if (Interlaced() && pass_ > 7) return i;
        // Each scanline starts with one filter byte that is not counted in lineBytes_: an Rgb8
        // line of 2 pixels takes 1 + 6 bytes of the stream.
        if (column_ == -1) {
            filterType_ = bytes[i++];
            byteOffset_ = 0;
            column_ = 0;
            continue;
        }
        if (interlaceMethod != 0 && interlaceMethod != 1) {
            Trace("Unsupported interlace method.\n");
            return i;
        }
        const size_t from = static_cast<size_t>(byteOffset_);
        size_t take = lineBytes_ - from;
        if (take > count - i) take = count - i;
        std::memcpy(current_ + from, bytes + i, take);
        i += take;
        // The order matters: the filter is undone in place, and EmitPixels reads the same bytes
        // afterwards.
        Reconstruct(from, from + take);
        EmitPixels(from, from + take);
        byteOffset_ = static_cast<int32_t>(from + take);
        if (from + take == lineBytes_) EndScanline();
    }
    return count;
}

void PngImage::EndScanline()
{
    column_ = -1;
    ++row_;
    // The finished line becomes the line above, and the older one is overwritten by the next
    // scanline.
    std::swap(current_, previous_);
    if (!Interlaced() || row_ < passRows_) return;
    // The pass is complete; passes without columns or rows hold no scanlines.
    row_ = 0;
    // An empty pass has no filter bytes either, so waiting in one would misread the stream. In a 1
    // x 1 image passes 2 to 7 are all empty, and the loop goes from pass 1 straight to 8.
    for (;;) {
        ++pass_;
        Trace("Interlace Pass %d\n", pass_);
        if (pass_ > 7) return;
        StartPass();
        if (passColumns_ > 0 && passRows_ > 0) return;
    }
}

// Undoes the scanline's filter on the bytes from..to-1, which have just arrived; the
// bytes before them are already reconstructed.
void PngImage::Reconstruct(size_t from, size_t to)
{
    uint8_t* const c = current_;
    const uint8_t* const p = previous_;
    const size_t u = unit_;
    // The first pixel has no left neighbour.
    const size_t head = to < u ? to : u;
    // previous_ cannot be used here: at the start of a later pass it still holds the last scanline
    // of the pass before.
    if (row_ == 0) {
        // The first scanline (of each pass) has zeros above it: Up adds nothing, Average
        // half the left byte, and Paeth always predicts the left byte.
        switch (filterType_) {
        case 1:
        case 4:
            for (size_t i = from < u ? u : from; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + c[i - u]);
            break;
        case 3:
            for (size_t i = from < u ? u : from; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + (c[i - u] >> 1));
            break;
        default:
            break;
        }
        return;
    }
    const size_t start = from < u ? u : from;
    switch (filterType_) {
    case 1: {  // Sub
        size_t i = start;
#if defined(__SSE2__)
        // A run that ends inside the first pixel leaves i at or beyond to, and the call is
        // skipped. Whatever is shorter than a pixel at the end of a run falls to the byte loop.
        if (u == 4 && i < to) i = SubPixels<4>(c, i, to);
        if (u == 3 && i < to) i = SubPixels<3>(c, i, to);
#endif
        for (; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + c[i - u]);
        break;
    }
    case 2: {  // Up
        // Up does not depend on the left pixel, so it starts at from for every unit and handles 16
        // bytes at a time.
        size_t i = from;
#if defined(__SSE2__)
        for (; i + 16 <= to; i += 16) {
            const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), sum);
        }
#endif
        for (; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + p[i]);
        break;
    }
    case 3: {  // Average
        for (size_t i = from; i < head; ++i) c[i] = static_cast<uint8_t>(c[i] + (p[i] >> 1));
        size_t i = start;
#if defined(__SSE2__)
        if (u == 4 && i < to) i = AveragePixels<4>(c, p, i, to);
        if (u == 3 && i < to) i = AveragePixels<3>(c, p, i, to);
#endif
        for (; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + ((c[i - u] + p[i]) >> 1));
        break;
    }
    case 4: {  // Paeth; with no left neighbour the predictor is the byte above
        for (size_t i = from; i < head; ++i) c[i] = static_cast<uint8_t>(c[i] + p[i]);
        size_t i = start;
#if defined(__SSE2__)
        if (u == 4 && i < to) i = PaethPixels<4>(c, p, i, to);
        if (u == 3 && i < to) i = PaethPixels<3>(c, p, i, to);
#endif
        for (; i < to; ++i) c[i] = static_cast<uint8_t>(c[i] + Paeth(c[i - u], p[i], p[i - u]));
        break;
    }
    default:  // None, and every unknown filter type
        break;
    }
}

uint8_t* PngImage::PixelAddress(int32_t pixel)
{
    size_t x = static_cast<size_t>(pixel);
    size_t y = static_cast<size_t>(row_);
    if (Interlaced()) {
        // Maps a position within the pass to the full image. In pass 4, pixel 1 of row 2 lands at
        // x = 2 + 1 * 4 = 6 and y = 0 + 2 * 4 = 8.
        const PassGeometry& g = kAdam7[pass_ - 1];
        x = static_cast<size_t>(g.firstColumn) + x * static_cast<size_t>(g.columnStep);
        y = static_cast<size_t>(g.firstRow) + y * static_cast<size_t>(g.rowStep);
    }
    return pixels_.get() + (y * static_cast<size_t>(outputWidth) + x) * 4;
}

// Converts the pixels completed by the bytes from..to-1 of the scanline.
void PngImage::EmitPixels(size_t from, size_t to)
{
    // Distance in bytes between neighbouring pixels of the scanline in the output: 8 * 4 = 32 in
    // pass 1, and 4 without interlacing.
    const size_t step = Interlaced() ? static_cast<size_t>(kAdam7[pass_ - 1].columnStep) * 4 : 4;
    if (pixelsPerByte_) {
        ConvertPackedBytes(from, to, PixelAddress(0), step);
        // The last byte may hold padding, hence the clamp: 10 one-bit columns fill 2 bytes, which
        // would count as 16 pixels.
        const size_t done = to * static_cast<size_t>(pixelsPerByte_);
        column_ = done < static_cast<size_t>(passColumns_) ? static_cast<int32_t>(done) : passColumns_;
    } else {
        // Rounds down, so a pixel that is only partly there waits for the next run: 7 bytes of
        // Rgb8 give 2 pixels, and the third is converted once its other two bytes arrive.
        const int32_t last = static_cast<int32_t>(to / unit_);
        if (last > column_) ConvertPixels(column_, last, PixelAddress(column_), step);
        column_ = last;
    }
}

void PngImage::ConvertPixels(int32_t first, int32_t last, uint8_t* dst, size_t step)
{
    const int32_t k1 = transparencyKeys[0];
    const int32_t k2 = transparencyKeys[1];
    const int32_t k3 = transparencyKeys[2];
    const size_t n = static_cast<size_t>(last - first);
    const uint8_t* src = current_ + static_cast<size_t>(first) * unit_;
    switch (format_) {
    case Format::Grey8:
        for (size_t i = 0; i < n; ++i, dst += step) {
            const int32_t v = src[i];
            dst[0] = dst[1] = dst[2] = src[i];
            dst[3] = v == k1 || v == k2 || v == k3 ? 0 : 255;
        }
        break;
    case Format::Rgb8:
        for (size_t i = 0; i < n; ++i, src += 3, dst += step) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = src[0] == k1 && src[1] == k2 && src[2] == k3 ? 0 : 255;
        }
        break;
    case Format::Rgb16:
        for (size_t i = 0; i < n; ++i, src += 6, dst += step) {
            // The transparent colour is compared at full 16 bits, although only the high byte of
            // each sample is written.
            const int32_t red = src[0] << 8 | src[1];
            const int32_t green = src[2] << 8 | src[3];
            const int32_t blue = src[4] << 8 | src[5];
            dst[0] = src[0];
            dst[1] = src[2];
            dst[2] = src[4];
            dst[3] = red == k1 && green == k2 && blue == k3 ? 0 : 255;
        }
        break;
    case Format::Palette8:
        // dst advances in the loop header, so a skipped index still keeps its place, and its pixel
        // stays at the zeros from calloc.
        for (size_t i = 0; i < n; ++i, dst += step) {
            const int32_t index = src[i];
            // An index outside the palette writes nothing.
            if (index >= palette.count) continue;
            const uint8_t* entry = palette.entries.data() + 3 * static_cast<size_t>(index);
            dst[0] = entry[0];
            dst[1] = entry[1];
            dst[2] = entry[2];
            dst[3] = index == k1 || index == k2 || index == k3 ? 0 : 255;
        }
        break;
    case Format::GreyAlpha8:
        for (size_t i = 0; i < n; ++i, src += 2, dst += step) {
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = src[1];
        }
        break;
    case Format::Rgba8:
        // Pixels are adjacent both without interlacing and in pass 7, whose column step is 1, so
        // one copy covers the run.
        if (step == 4) {
            std::memcpy(dst, src, n * 4);
        } else {
            for (size_t i = 0; i < n; ++i, src += 4, dst += step) std::memcpy(dst, src, 4);
        }
        break;
    // EmitPixels sends the packed formats to ConvertPackedBytes; these cases only complete the
    // switch.
    case Format::Grey1:
    case Format::Palette4:
        break;
    }
}

// Converts every pixel of the bytes from..to-1 of a scanline of 1-bit grey or 4-bit
// palette samples, most significant bits first; bits beyond the last column are skipped.
void PngImage::ConvertPackedBytes(size_t from, size_t to, uint8_t* rowStart, size_t step)
{
    const int32_t k1 = transparencyKeys[0];
    const int32_t k2 = transparencyKeys[1];
    const int32_t k3 = transparencyKeys[2];
    const size_t columns = static_cast<size_t>(passColumns_);
    const size_t perByte = static_cast<size_t>(pixelsPerByte_);
    for (size_t j = from; j < to; ++j) {
        const uint8_t v = current_[j];
        for (size_t k = 0; k < perByte; ++k) {
            // The column follows from the byte index alone, so rowStart must be the address of the
            // scanline's pixel 0 and not of the first new pixel.
            const size_t x = j * perByte + k;
            if (x >= columns) return;
            uint8_t* dst = rowStart + x * step;
            if (format_ == Format::Grey1) {
                // k = 0 picks the top bit: 0xA0 gives white, black, white and then five black
                // pixels.
                const uint8_t grey = (v >> (7 - k)) & 1 ? 255 : 0;
                dst[0] = dst[1] = dst[2] = grey;
                dst[3] = 255;
            } else {
                // The high half is the left pixel: 0x3C gives index 3, then index 12.
                const int32_t index = k == 0 ? v >> 4 : v & 0x0F;
                if (index >= palette.count) continue;
                const uint8_t* entry = palette.entries.data() + 3 * static_cast<size_t>(index);
                dst[0] = entry[0];
                dst[1] = entry[1];
                dst[2] = entry[2];
                dst[3] = index == k1 || index == k2 || index == k3 ? 0 : 255;
            }
        }
    }
}

int32_t PngImage::EndImage()
{
    Trace("Final Position (%d,%d)\n", column_, row_);
    // Gives 1 even when scanlines are missing; Complete is the check for that.
    return 1;
}
