#include "support/SwfBuilder.h"

#include "support/JpegDecode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <zlib.h>

namespace testsupport {

Bytes U8(uint32_t v)
{
    return {static_cast<uint8_t>(v)};
}

Bytes U16(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

Bytes U32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Str(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes CStr(const std::string& s)
{
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// An empty part adds nothing, so optional pieces can be passed as they are. A braced part such as
// {0x00} becomes a vector holding that one byte, because list initialisation prefers the element
// list to the size constructor.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

Bytes Repeat(uint8_t value, size_t count)
{
    // The parentheses matter: they pick the count-and-value constructor, where braces would ask
    // for a list of two elements.
    return Bytes(count, value);
}

Bytes Zlib(const Bytes& raw)
{
    return Zlib(raw, Z_DEFAULT_COMPRESSION);
}

Bytes Zlib(const Bytes& raw, int level)
{
    // `length` works both ways: compress2() reads it as the room in `out` and writes back the size
    // used, so the vector is cut down afterwards. compressBound() gives the worst case, so
    // incompressible input fits too.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    // A level zlib does not accept ends here as well.
    if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    out.resize(length);
    return out;
}

Bytes EncodeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    int n = 1;
    // One width serves all four values, so the largest magnitude decides it. For 0, 2000, 0, 400
    // the value 2000 needs 12 bits (below 2^11 = 2048), which makes 5 + 4 * 12 = 53 bits, or 7
    // bytes.
    for (int32_t v : {xmin, xmax, ymin, ymax}) n = std::max(n, SignedWidth(v));
    BitPacker bits;
    bits.Put(n, 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) bits.Put(v, n);
    return bits.Done();
}

Bytes StageRect()
{
    return {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
}

Bytes TagRecord(uint16_t code, const Bytes& body)
{
    // The six length bits of the short header can say 0 to 62; 63 (0x3F) is the mark of the long
    // form, so a body of exactly 63 bytes already needs the long header.
    if (body.size() >= 63) return LongTagRecord(code, body);
    // Code 9 with a 3-byte body gives 9 << 6 | 3 = 0x0243, written as 43 02.
    return Cat({U16(static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size())), body});
}

Bytes LongTagRecord(uint16_t code, const Bytes& body)
{
    return Cat({U16(static_cast<uint32_t>(code) << 6 | 0x3Fu), U32(static_cast<uint32_t>(body.size())), body});
}

Bytes TagRecordDeclaring(uint16_t code, uint32_t declaredLength, const Bytes& body, bool longForm)
{
    if (longForm) return Cat({U16(static_cast<uint32_t>(code) << 6 | 0x3Fu), U32(declaredLength), body});
    // The mask keeps an oversized length from spilling into the tag code above it. A declared 63
    // would read as the mark of the long form.
    return Cat({U16(static_cast<uint32_t>(code) << 6 | (declaredLength & 0x3Fu)), body});
}

SwfBuilder::SwfBuilder(uint8_t version, const std::string& signature)
    : signature_(signature), version_(version), rect_(StageRect())
{
}

SwfBuilder& SwfBuilder::FrameRect(const Bytes& rect)
{
    // Taken as it is, without a check that it is a valid RECT. Its size moves the first tag, and
    // both Build() and FirstTagOffset() count it.
    rect_ = rect;
    return *this;
}

SwfBuilder& SwfBuilder::FrameRate(uint16_t fixed88)
{
    frameRate_ = fixed88;
    return *this;
}

SwfBuilder& SwfBuilder::FrameCount(uint16_t count)
{
    frameCount_ = count;
    return *this;
}

SwfBuilder& SwfBuilder::FileLength(uint32_t length)
{
    fileLength_ = length;
    return *this;
}

SwfBuilder& SwfBuilder::Tag(uint16_t code, const Bytes& body)
{
    Append(records_, TagRecord(code, body));
    return *this;
}

SwfBuilder& SwfBuilder::LongTag(uint16_t code, const Bytes& body)
{
    Append(records_, LongTagRecord(code, body));
    return *this;
}

SwfBuilder& SwfBuilder::Raw(const Bytes& bytes)
{
    // No header is added, so this takes whole records made by the functions below, several at
    // once, or deliberately broken bytes.
    Append(records_, bytes);
    return *this;
}

SwfBuilder& SwfBuilder::ShowFrame()
{
    return Tag(swftag::ShowFrame, {});
}

SwfBuilder& SwfBuilder::End()
{
    return Tag(swftag::End, {});
}

// Changes nothing in the builder, so it can be called again after more records are added. The
// signature is only written out: the rest stays uncompressed whatever it says.
Bytes SwfBuilder::Build() const
{
    // The 8 stands for a three-character signature, the version byte and the length field, the 4
    // for frame rate and frame count. With the default RECT and no records the total is 8 + 9 + 4
    // = 21.
    const uint32_t total = static_cast<uint32_t>(8 + rect_.size() + 4 + records_.size());
    Bytes out = Str(signature_);
    out.push_back(version_);
    // The test is whether a length was forced, not its value, so a forced 0 is written as 0.
    Append(out, U32(fileLength_ ? *fileLength_ : total));
    Append(out, rect_);
    Append(out, U16(frameRate_));
    Append(out, U16(frameCount_));
    Append(out, records_);
    return out;
}

// ---- JPEG data ----

namespace {

// Owns one libjpeg compression object for RGB input and destroys it on every way out of the scope.
// `cinfo` keeps a pointer to the `error` member, so an instance must stay where it was built and
// not be copied.
struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    Compressor(int width, int height, int quality)
    {
        // The error manager has to be in place before jpeg_create_compress(), which may already
        // report through it. The standard one ends the process on a fatal error instead of
        // returning.
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        // jpeg_set_defaults() picks the JPEG colour space from the input colour space, so these
        // fields come first. The quality comes after it, because the defaults would overwrite the
        // quantisation tables.
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }

    // Expects jpeg_start_compress() to have been called and `rgb` to hold image_height full rows.
    void WriteImage(const Bytes& rgb)
    {
        const size_t rowBytes = static_cast<size_t>(cinfo.image_width) * 3;
        // libjpeg advances next_scanline itself as it takes rows; the loop only derives the row
        // address from it.
        while (cinfo.next_scanline < cinfo.image_height) {
            // The row type of libjpeg is not const, though the compressor only reads the samples.
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + rowBytes * cinfo.next_scanline);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Flushes the last data and sets the caller's buffer pointer and size, which are not to be
        // read before this.
        jpeg_finish_compress(&cinfo);
    }
};

// Copies out and releases a buffer that jpeg_mem_dest() allocated with malloc, hence free().
// Resetting the pointer to null makes a later jpeg_mem_dest() on the same variable allocate afresh
// instead of writing into released memory.
Bytes Take(unsigned char*& buffer, unsigned long size)
{
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    return out;
}

Bytes PixelsOrGrey(int width, int height, const Bytes& rgb)
{
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (rgb.empty()) return Bytes(needed, 0x80);
    // WriteImage() works out row addresses from the image size alone, so a short vector would be
    // read past its end.
    if (rgb.size() != needed) throw std::invalid_argument("EncodeJpeg: wrong pixel count");
    return rgb;
}

}  // namespace

Bytes EncodeJpeg(int width, int height, const Bytes& rgb, int quality)
{
    const Bytes pixels = PixelsOrGrey(width, height, rgb);
    Compressor c(width, height, quality);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c.cinfo, &buffer, &size);
    // TRUE marks all tables as unsent, which makes the stream complete in itself.
    jpeg_start_compress(&c.cinfo, TRUE);
    c.WriteImage(pixels);
    return Take(buffer, size);
}

Bytes EncodeCodedJpeg(int width, int height, const Bytes& rgb, int quality, JpegCoding coding)
{
    const Bytes pixels = PixelsOrGrey(width, height, rgb);
    Compressor c(width, height, quality);
    if (coding == JpegCoding::Progressive || coding == JpegCoding::ProgressiveArithmetic) jpeg_simple_progression(&c.cinfo);
    if (coding == JpegCoding::Arithmetic || coding == JpegCoding::ProgressiveArithmetic) c.cinfo.arith_code = TRUE;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c.cinfo, &buffer, &size);
    jpeg_start_compress(&c.cinfo, TRUE);
    c.WriteImage(pixels);
    return Take(buffer, size);
}

void EncodeJpegAbbreviated(int width, int height, const Bytes& rgb, Bytes& tables, Bytes& image, int quality)
{
    const Bytes pixels = PixelsOrGrey(width, height, rgb);
    Compressor c(width, height, quality);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c.cinfo, &buffer, &size);
    // Writes a finished stream of its own, so buffer and size can be taken at once, without
    // starting a compression.
    jpeg_write_tables(&c.cinfo);
    tables = Take(buffer, size);

    size = 0;
    jpeg_mem_dest(&c.cinfo, &buffer, &size);
    // Marks the tables as already sent, and the FALSE in the next call keeps those marks; TRUE
    // would clear them and write the tables into the image again. Both streams come from one
    // Compressor, so the image matches `tables`.
    jpeg_suppress_tables(&c.cinfo, TRUE);
    jpeg_start_compress(&c.cinfo, FALSE);
    c.WriteImage(pixels);
    image = Take(buffer, size);
}

Bytes JpegFrameHeaderOnly(int width, int height, bool progressive)
{
    // SOI; SOFn: length 11, precision 8, lines, samples per line, 1 component (id 1,
    // sampling 11, table 0); EOI.
    return Cat({{0xFF, 0xD8, 0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 0x08},
                {static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)},
                {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)},
                {0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9}});
}

Bytes DecodeJpegRgb(const Bytes& jpeg, int& width, int& height)
{
    const DecodedJpeg decoded = DecodeJpeg(jpeg, JpegPixels::Rgb);
    width = decoded.width;
    height = decoded.height;
    return decoded.pixels;
}

namespace {

void PutBigEndian32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data, and the CRC of type and data.
void PutPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

Bytes PngOfScanlines(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& scanlines,
                     const Bytes& transparency)
{
    uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, scanlines.data(), static_cast<uLong>(scanlines.size())) != Z_OK)
        throw std::runtime_error("PngOfScanlines: zlib refused the rows");
    packed.resize(packedSize);

    Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    PutPngChunk(png, "IHDR", header);
    if (!transparency.empty()) PutPngChunk(png, "tRNS", transparency);
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", {});
    return png;
}

Bytes CountingPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& transparency)
{
    const uint32_t channels = colourType == 6 ? 4 : 3;
    const uint32_t lineBytes = 1 + width * channels * bitDepth / 8;
    Bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (uint32_t i = 1; i < lineBytes; ++i) rows.push_back(static_cast<uint8_t>(y * 31 + i * 7));
    }
    return PngOfScanlines(width, height, bitDepth, colourType, rows, transparency);
}

// End-of-image, then start-of-image: a JPEG appended to this pair follows with its own start
// marker, so two of them stand in a row.
Bytes StrayMarkerPair()
{
    return {0xFF, 0xD9, 0xFF, 0xD8};
}

// ---- bodies ----

Bytes DefineBitsBody(uint16_t id, const Bytes& jpegImage)
{
    return Cat({U16(id), jpegImage});
}

Bytes DefineBitsJpeg2Body(uint16_t id, const Bytes& jpeg)
{
    return Cat({U16(id), jpeg});
}

Bytes DefineBitsJpeg3Body(uint16_t id, const Bytes& jpeg, const Bytes& alpha)
{
    // The offset counts from the end of its own field, so it equals the JPEG size.
    return DefineBitsJpeg3BodyRaw(id, static_cast<uint32_t>(jpeg.size()), jpeg, Zlib(alpha));
}

Bytes DefineBitsJpeg3BodyRaw(uint16_t id, uint32_t alphaDataOffset, const Bytes& jpeg, const Bytes& alphaStream)
{
    return Cat({U16(id), U32(alphaDataOffset), jpeg, alphaStream});
}

Bytes LosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, const Bytes& pixels, int colours)
{
    return LosslessBodyRaw(id, format, width, height, Zlib(pixels), colours);
}

Bytes LosslessBodyRaw(uint16_t id, uint8_t format, uint16_t width, uint16_t height, const Bytes& zlibData,
                      int colours)
{
    Bytes out = Cat({U16(id), U8(format), U16(width), U16(height)});
    // Only format 3 has this byte, and `colours` is ignored for the others. Storing one less lets
    // a full table of 256 colours fit as 255.
    if (format == 3) out.push_back(static_cast<uint8_t>(colours - 1));
    Append(out, zlibData);
    return out;
}

Bytes DefineSoundBody(uint16_t id, uint8_t flags, uint32_t sampleCount, const Bytes& data)
{
    return Cat({U16(id), U8(flags), U32(sampleCount), data});
}

Bytes ButtonRecord(uint16_t characterId, uint16_t depth, uint8_t states)
{
    // The empty MATRIX is 7 zero bits (no scale, no rotation, translation width 0) and the empty
    // colour transform 6 zero bits (two flags, width 0); each pads to one byte. A record is thus 7
    // bytes long.
    return Cat({U8(states), U16(characterId), U16(depth), {0x00}, {0x00}});
}

Bytes DefineButton2Body(uint16_t id, const std::vector<ButtonCondition>& conditions, const Bytes& characterRecords,
                        uint8_t flags)
{
    // With one 7-byte button record this is 2 + 7 + 1 = 10: the offset field itself, the record
    // and the end byte.
    const uint32_t actionOffset = conditions.empty() ? 0 : static_cast<uint32_t>(2 + characterRecords.size() + 1);
    Bytes out = Cat({U16(id), U8(flags), U16(actionOffset), characterRecords, {0x00}});
    for (size_t i = 0; i < conditions.size(); ++i) {
        const ButtonCondition& c = conditions[i];
        const bool last = i + 1 == conditions.size();
        // The size covers its own field, the condition flags, the actions and their end byte, so
        // it leads to the next condition. Five bytes of actions give 4 + 5 + 1 = 10. A 0 tells the
        // reader that no condition follows.
        const uint32_t size = last ? 0 : static_cast<uint32_t>(4 + c.actions.size() + 1);
        Append(out, Cat({U16(size), U16(c.conditions), c.actions, {0x00}}));
    }
    return out;
}

Bytes ActionGetUrl(const std::string& url, const std::string& target)
{
    // Both end bytes count towards the length: URL "a" with an empty target gives 83 03 00 61 00
    // 00.
    const Bytes payload = Cat({CStr(url), CStr(target)});
    return Action(0x83, payload);
}

Bytes Action(uint8_t code, const Bytes& payload)
{
    // Codes below 0x80 have no length field in the format, so a payload passed with one is
    // dropped.
    if (code < 0x80) return {code};
    return Cat({U8(code), U16(static_cast<uint32_t>(payload.size())), payload});
}

Bytes DefineEditTextBody(const EditTextField& field)
{
    uint8_t flags1 = field.extraFlags1;
    uint8_t flags2 = field.extraFlags2;
    if (field.initialText) flags1 |= 0x80;
    if (field.textColor) flags1 |= 0x04;
    if (field.maxLength) flags1 |= 0x02;
    if (field.fontId) flags1 |= 0x01;
    if (field.fontClass) flags2 |= 0x80;
    if (field.layout) flags2 |= 0x20;
    // Forcing comes last and replaces the extra flags too. It changes only the flag bytes: the
    // fields below still follow what is present in `field`, so header and contents can be made to
    // disagree.
    if (field.forceFlags1) flags1 = *field.forceFlags1;
    if (field.forceFlags2) flags2 = *field.forceFlags2;

    // From here on the order of the fields is fixed by the format; a reader finds each optional
    // one only through the flags and those before it.
    Bytes out = Cat({U16(field.id), field.bounds, U8(flags1), U8(flags2)});
    if (field.fontId) Append(out, U16(*field.fontId));
    if (field.fontClass) Append(out, CStr(*field.fontClass));
    // One height serves both kinds of font reference, so it is written once even when both are
    // set.
    if (field.fontId || field.fontClass) Append(out, U16(field.fontHeight));
    if (field.textColor) {
        // High byte first, unlike U32(): 0x11223344 is written as 11 22 33 44.
        const uint32_t c = *field.textColor;
        Append(out, {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                     static_cast<uint8_t>(c)});
    }
    if (field.maxLength) Append(out, U16(*field.maxLength));
    // One alignment byte and four 16-bit values: the margins, indent and leading.
    if (field.layout) Append(out, Repeat(0, 9));
    // Has no flag, so an empty name still takes its single 0 byte.
    Append(out, CStr(field.variableName));
    if (field.initialText) Append(out, CStr(*field.initialText));
    return out;
}

Bytes PlaceObject2Body(uint8_t flags, uint16_t depth, std::optional<uint16_t> characterId, const Bytes& rest)
{
    // The flag is only ever added. Without an id the caller's flags go out unchanged.
    if (characterId) flags |= 0x02;
    Bytes out = Cat({U8(flags), U16(depth)});
    if (characterId) Append(out, U16(*characterId));
    Append(out, rest);
    return out;
}

Bytes DefineShapeBody(uint16_t shapeId, const Bytes& bounds, uint16_t bitmapId)
{
    // FillStyleArray: count 1, type 0x41, bitmap id, MATRIX with no scale, no rotation and
    // NTranslateBits 0 (7 zero bits: one byte). LineStyleArray: count 0. NumFillBits 1,
    // NumLineBits 0. Shape records: the end-of-shape record (6 zero bits: one byte).
    return Cat({U16(shapeId), bounds, {0x01, 0x41}, U16(bitmapId), {0x00}, {0x00}, {0x10}, {0x00}});
}

// ---- whole records and movies that play ----

namespace {

int SignedWidthFor(std::initializer_list<int64_t> values)
{
    int n = 1;
    for (int64_t v : values) n = std::max(n, SignedWidth(v));
    return n;
}

}  // namespace

Bytes PixelRect(int x, int y, int width, int height)
{
    // RECT stores edges, not sizes, and both x values come before the y values. 0, 0, 550, 400
    // becomes 0, 11000, 0, 8000, the rectangle of StageRect().
    return EncodeRect(x * Twips, (x + width) * Twips, y * Twips, (y + height) * Twips);
}

Bytes EncodeMatrix(int32_t translateX, int32_t translateY, int32_t scaleX, int32_t scaleY)
{
    BitPacker bits;
    // The two scales share one flag, so if either differs from 1.0 both are written.
    const bool scaled = scaleX != 0x10000 || scaleY != 0x10000;
    bits.Put(scaled ? 1 : 0, 1);
    if (scaled) {
        // A scale of 20.0 (20 << 16 = 1310720) needs 22 bits, as it lies between 2^20 and 2^21.
        const int n = SignedWidthFor({scaleX, scaleY});
        bits.Put(n, 5).Put(scaleX, n).Put(scaleY, n);
    }
    bits.Put(0, 1);  // no rotate/skew
    // SignedWidthFor() never goes below 1, so zero translation is handled apart: with width 0 the
    // two Put() calls add no bits. An identity matrix is then 1 + 1 + 5 = 7 bits, the single byte
    // 00.
    const int n = (translateX == 0 && translateY == 0) ? 0 : SignedWidthFor({translateX, translateY});
    bits.Put(n, 5).Put(translateX, n).Put(translateY, n);
    return bits.Done();
}

// Adds the header only; `records` has to bring its own End record.
Bytes Movie(uint8_t version, int widthPx, int heightPx, uint16_t frameRate88, uint16_t frameCount,
            const Bytes& records)
{
    return SwfBuilder(version)
        .FrameRect(PixelRect(0, 0, widthPx, heightPx))
        .FrameRate(frameRate88)
        .FrameCount(frameCount)
        .Raw(records)
        .Build();
}

Bytes SetBackgroundColorRecord(uint8_t r, uint8_t g, uint8_t b)
{
    return TagRecord(swftag::SetBackgroundColor, {r, g, b});
}

Bytes ShowFrameRecord()
{
    return TagRecord(swftag::ShowFrame, {});
}

Bytes EndRecord()
{
    return TagRecord(swftag::End, {});
}

Bytes RectangleShapeBody(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle)
{
    const int32_t w = widthPx * Twips;
    const int32_t h = heightPx * Twips;
    // One fill style, no line styles.
    Bytes body = Cat({U16(shapeId), EncodeRect(0, w, 0, h), U8(1), fillStyle, U8(0)});
    BitPacker bits;
    bits.Put(1, 4).Put(0, 4);  // NumFillBits, NumLineBits
    // Style change: StateFillStyle1 and StateMoveTo, a move to (0, 0) in 1-bit fields, fill style 1.
    bits.Put(0, 1).Put(0b00101, 5).Put(1, 5).Put(0, 1).Put(0, 1).Put(1, 1);
    // Four straight edges around the rectangle, clockwise on screen.
    auto line = [&bits](int32_t dx, int32_t dy) {
        // The width is stored less 2 in four bits, so it can run from 2 to 17, which suits sides
        // of 1 to 3276 pixels. For 550 pixels, 11000 twips need 15 bits and 13 is stored.
        const int n = SignedWidthFor({dx, dy});
        bits.Put(1, 1).Put(1, 1).Put(n - 2, 4);  // edge, straight, NumBits - 2
        if (dx != 0 && dy != 0) {
            bits.Put(1, 1).Put(dx, n).Put(dy, n);  // general line
        } else {
            bits.Put(0, 1).Put(dx != 0 ? 0 : 1, 1).Put(dx != 0 ? dx : dy, n);  // vertical line flag
        }
    };
    // Right, down, left, up keeps the inside on the right of each edge, the side that FillStyle1
    // paints. The four moves add up to zero, so the outline closes.
    line(w, 0);
    line(0, h);
    line(-w, 0);
    line(0, -h);
    bits.Put(0, 6);  // end of shape
    // Shape records are not byte-aligned among themselves, so all of them share one packer and
    // padding comes only at the end.
    Append(body, bits.Done());
    return body;
}

// Three colour bytes without alpha, the form DefineShape and DefineShape2 read; DefineShape3
// expects a fourth.
Bytes SolidFill(uint8_t r, uint8_t g, uint8_t b)
{
    return {0x00, r, g, b};
}

Bytes BitmapFill(uint16_t bitmapId)
{
    // Shape coordinates are in twips, so an unscaled bitmap pixel would cover only a twentieth of
    // a screen pixel. The matrix takes 1 + 5 + 44 + 1 + 5 = 56 bits, making the whole style 10
    // bytes.
    return Cat({U8(0x41), U16(bitmapId), EncodeMatrix(0, 0, 20 << 16, 20 << 16)});
}

Bytes DefineShapeRecord(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle)
{
    return TagRecord(swftag::DefineShape, RectangleShapeBody(shapeId, widthPx, heightPx, fillStyle));
}

Bytes PlaceObject2Record(uint16_t depth, uint16_t characterId, int xPx, int yPx)
{
    // HasMatrix; PlaceObject2Body adds HasCharacter.
    return TagRecord(swftag::PlaceObject2, PlaceObject2Body(0x04, depth, characterId, EncodeMatrix(xPx * Twips, yPx * Twips)));
}

Bytes RemoveObject2Record(uint16_t depth)
{
    // The depth is enough, as it holds one character at a time.
    return TagRecord(swftag::RemoveObject2, U16(depth));
}

Bytes ActionGotoFrame(uint16_t frame)
{
    // Frames count from 0 here: frame 2 is written as 81 02 00 02 00 and is the third one.
    return Action(0x81, U16(frame));
}

Bytes ActionStop()
{
    return Action(0x07);
}

Bytes DoActionRecord(const Bytes& actions)
{
    return TagRecord(swftag::DoAction, Cat({actions, U8(0)}));
}

Bytes DefineBitsJpeg2Record(uint16_t id, const Bytes& jpeg)
{
    return TagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(id, jpeg));
}

Bytes DefineBitsLosslessFormat5Record(uint16_t code, uint16_t id, int width, int height, const Bytes& zlibPixels)
{
    // The pixels must already be compressed, since the Raw form does not do it. Rows of 32-bit
    // pixels need no padding.
    return TagRecord(code, LosslessBodyRaw(id, 5, static_cast<uint16_t>(width), static_cast<uint16_t>(height), zlibPixels));
}

Bytes DefineSoundMp3Record(uint16_t id, uint8_t flags, uint32_t sampleCount, const Bytes& frames)
{
    return TagRecord(swftag::DefineSound, DefineSoundBody(id, flags, sampleCount, Cat({U16(0), frames})));
}

Bytes StartSoundRecord(uint16_t soundId)
{
    return TagRecord(swftag::StartSound, Cat({U16(soundId), U8(0)}));
}

Bytes DefineButton2Record(uint16_t id, uint16_t characterId, uint16_t depth, const Bytes& actions)
{
    ButtonCondition click;
    click.actions = actions;
    // The only condition is also the last, so its size field is 0; ActionOffset is 10.
    return TagRecord(swftag::DefineButton2, DefineButton2Body(id, {click}, ButtonRecord(characterId, depth)));
}

// The name's length goes into one byte, so it can be 255 bytes at most. The body is 9 bytes plus
// the name.
Bytes DefineDeviceFontRecord(uint16_t id, const std::string& name)
{
    // Wide codes (always from SWF 6 on), no layout, narrow offsets; language code Latin; the
    // name; no glyphs, and CodeTableOffset 0 (the offset table is empty).
    return TagRecord(swftag::DefineFont2,
                     Cat({U16(id), U8(0x04), U8(1), U8(static_cast<uint32_t>(name.size())), Str(name), U16(0), U16(0)}));
}

Bytes DefineEditTextRecord(uint16_t id, const Bytes& bounds, uint16_t fontId, uint16_t fontHeightTwips, uint32_t rgba,
                           const std::string& variableName, const std::string& initialText)
{
    EditTextField field;
    field.id = id;
    field.bounds = bounds;
    field.fontId = fontId;
    field.fontHeight = fontHeightTwips;
    field.textColor = rgba;
    field.variableName = variableName;
    // Assigned even when empty, so the text flag is set and a lone 0 byte is written.
    field.initialText = initialText;
    // Together with the flags for text, colour and font (0x80, 0x04, 0x01) the first byte comes to
    // 0x8D.
    field.extraFlags1 = 0x08;  // ReadOnly
    field.extraFlags2 = 0x10;  // NoSelect
    return TagRecord(swftag::DefineEditText, DefineEditTextBody(field));
}

Bytes SilentMp3Frame()
{
    Bytes frame = {0xFF, 0xFB, 0x90, 0xC0};
    // Keeps the 4 header bytes and adds 413 zeros.
    frame.resize(417, 0);
    return frame;
}

Bytes SolidFramesMovie(uint8_t version, int widthPx, int heightPx, int fps, int frames,
                       const std::function<std::array<uint8_t, 3>(int)>& colour, const Bytes& firstFrame)
{
    Bytes records = SetBackgroundColorRecord(255, 255, 255);
    // All shapes are defined ahead of the first ShowFrame, with ids from 1, so the placements
    // below find theirs as k + 1. colour() is called once for each frame, in order.
    for (int k = 0; k < frames; ++k) {
        const std::array<uint8_t, 3> c = colour(k);
        Append(records, DefineShapeRecord(static_cast<uint16_t>(k + 1), widthPx, heightPx, SolidFill(c[0], c[1], c[2])));
    }
    for (int k = 0; k < frames; ++k) {
        // The placement sets no move flag, so depth 1 has to be emptied before the next shape goes
        // in.
        if (k > 0) Append(records, RemoveObject2Record(1));
        Append(records, PlaceObject2Record(1, static_cast<uint16_t>(k + 1), 0, 0));
        // Goes in before the first ShowFrame, so it takes effect with that frame. Characters it
        // places should use another depth than 1, which the second frame clears.
        if (k == 0) Append(records, firstFrame);
        Append(records, ShowFrameRecord());
    }
    Append(records, EndRecord());
    // The rate is 8.8 fixed point: 12 becomes 0x0C00. The whole part has 8 bits, so `fps` can be
    // 255 at most, and `frames` must fit in 16 bits.
    return Movie(version, widthPx, heightPx, static_cast<uint16_t>(fps << 8), static_cast<uint16_t>(frames), records);
}

// ---- fonts ----

Bytes SquareGlyphShape(int32_t x, int32_t y, int32_t size)
{
    BitPacker bits;
    bits.Put(1, 4).Put(0, 4);  // NumFillBits, NumLineBits
    const int moveBits = std::max(SignedWidth(x), SignedWidth(y));
    bits.Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(1, 1);  // fill style 0, move to
    bits.Put(moveBits, 5).Put(x, moveBits).Put(y, moveBits);
    bits.Put(1, 1);  // FillStyle0
    const int n = std::max(2, SignedWidth(size));
    // Horizontal right, vertical down, horizontal left, vertical up.
    const int32_t steps[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
    for (const auto& step : steps) {
        bits.Put(1, 1).Put(1, 1).Put(n - 2, 4).Put(0, 1);
        const bool vertical = step[0] == 0;
        bits.Put(vertical ? 1 : 0, 1).Put(vertical ? step[1] : step[0], n);
    }
    bits.Put(0, 6);  // end of shape
    return bits.Done();
}

Bytes DefineFontBody(uint16_t id, const std::vector<Bytes>& shapes)
{
    Bytes out = U16(id);
    uint32_t offset = static_cast<uint32_t>(shapes.size() * 2);
    for (const Bytes& shape : shapes) {
        Append(out, U16(offset));
        offset += static_cast<uint32_t>(shape.size());
    }
    for (const Bytes& shape : shapes) Append(out, shape);
    return out;
}

Bytes DefineFontInfoBody(uint16_t code, uint16_t id, const std::string& name, uint8_t flags,
                         const std::vector<uint16_t>& codes, uint8_t language)
{
    Bytes out = Cat({U16(id), U8(static_cast<uint32_t>(name.size())), Str(name), U8(flags)});
    if (code == swftag::DefineFontInfo2) Append(out, U8(language));
    for (uint16_t c : codes) Append(out, (flags & 0x01) ? U16(c) : U8(c));
    return out;
}

Bytes DefineFont2Body(const Font2Fixture& font)
{
    const bool wideOffsets = (font.flags & 0x08) != 0;
    const bool wideCodes = (font.flags & 0x04) != 0;
    Bytes out = Cat({U16(font.id), U8(font.flags), U8(font.language), U8(static_cast<uint32_t>(font.name.size())),
                     Str(font.name), U16(static_cast<uint32_t>(font.glyphs.size()))});
    uint32_t offset = static_cast<uint32_t>((font.glyphs.size() + 1) * (wideOffsets ? 4 : 2));
    const auto offsetField = [&](uint32_t v) { return wideOffsets ? U32(v) : U16(v); };
    for (const GlyphFixture& g : font.glyphs) {
        Append(out, offsetField(offset));
        offset += static_cast<uint32_t>(g.shape.size());
    }
    Append(out, offsetField(offset));
    for (const GlyphFixture& g : font.glyphs) Append(out, g.shape);
    for (const GlyphFixture& g : font.glyphs) Append(out, wideCodes ? U16(g.code) : U8(g.code));
    if (font.flags & 0x80) {
        Append(out, Cat({U16(static_cast<uint16_t>(font.ascent)), U16(static_cast<uint16_t>(font.descent)),
                         U16(static_cast<uint16_t>(font.leading))}));
        for (const GlyphFixture& g : font.glyphs) Append(out, U16(static_cast<uint16_t>(g.advance)));
        for (const GlyphFixture& g : font.glyphs) Append(out, g.bounds);
        Append(out, U16(static_cast<uint32_t>(font.kerning.size())));
        for (const auto& k : font.kerning) {
            Append(out, wideCodes ? U16(static_cast<uint32_t>(k[0])) : U8(static_cast<uint32_t>(k[0])));
            Append(out, wideCodes ? U16(static_cast<uint32_t>(k[1])) : U8(static_cast<uint32_t>(k[1])));
            Append(out, U16(static_cast<uint16_t>(k[2])));
        }
    }
    return out;
}

Bytes DefineFontAlignZonesBody(uint16_t id, uint8_t hint, const std::vector<Bytes>& zones)
{
    Bytes out = Cat({U16(id), U8(hint)});
    for (const Bytes& z : zones) Append(out, z);
    return out;
}

Bytes AlignZoneRecord(uint16_t x, uint16_t width, uint16_t y, uint16_t height, uint8_t mask)
{
    return Cat({U8(2), U16(x), U16(width), U16(y), U16(height), U8(mask)});
}

Bytes DefineFontNameBody(uint16_t id, const std::string& name, const std::string& copyright)
{
    return Cat({U16(id), CStr(name), CStr(copyright)});
}

Bytes DefineTextBody(uint16_t code, uint16_t id, const Bytes& bounds, const std::vector<TextRecordFixture>& records)
{
    int glyphBits = 1;
    int advanceBits = 1;
    for (const TextRecordFixture& r : records) {
        for (const auto& [glyph, advance] : r.glyphs) {
            while (glyphBits < 32 && (glyph >> glyphBits) != 0) ++glyphBits;
            advanceBits = std::max(advanceBits, SignedWidth(advance));
        }
    }
    Bytes out = Cat({U16(id), bounds, U8(0), U8(static_cast<uint32_t>(glyphBits)), U8(static_cast<uint32_t>(advanceBits))});
    for (const TextRecordFixture& r : records) {
        const uint32_t flags = 0x80 | (r.fontId ? 0x08 : 0) | (r.rgba ? 0x04 : 0) | (r.y ? 0x02 : 0) | (r.x ? 0x01 : 0);
        Append(out, U8(flags));
        if (r.fontId) Append(out, U16(*r.fontId));
        if (r.rgba) {
            Append(out, Cat({U8(*r.rgba >> 24), U8((*r.rgba >> 16) & 0xFF), U8((*r.rgba >> 8) & 0xFF)}));
            if (code == 33) Append(out, U8(*r.rgba & 0xFF));
        }
        if (r.x) Append(out, U16(static_cast<uint16_t>(*r.x)));
        if (r.y) Append(out, U16(static_cast<uint16_t>(*r.y)));
        if (r.fontId) Append(out, U16(r.height));
        Append(out, U8(static_cast<uint32_t>(r.glyphs.size())));
        BitPacker bits;
        for (const auto& [glyph, advance] : r.glyphs) bits.Put(glyph, glyphBits).Put(advance, advanceBits);
        Append(out, bits.Done());
    }
    Append(out, U8(0));
    return out;
}

}  // namespace testsupport

