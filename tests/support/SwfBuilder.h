// The builder of movies for tests, fixture generators, the player's check and the probes,
// written byte by byte from the SWF file format and independent of the code under test:
// its own little-endian writers, its own bit packer for RECTs and MATRIXes, tag record
// headers laid out by hand, bodies of the tags the editor reads, and whole records and
// movies that play (shapes, placements, buttons, sounds, device fonts).
//
// Every function returns plain bytes; a test may splice, cut or patch them to make a
// malformed movie.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Tag codes of the published SWF format.
namespace swftag {
inline constexpr uint16_t End = 0;
inline constexpr uint16_t ShowFrame = 1;
inline constexpr uint16_t DefineShape = 2;
inline constexpr uint16_t PlaceObject = 4;
inline constexpr uint16_t DefineBits = 6;
inline constexpr uint16_t DefineButton = 7;
inline constexpr uint16_t JpegTables = 8;
inline constexpr uint16_t SetBackgroundColor = 9;
inline constexpr uint16_t DefineText = 11;
inline constexpr uint16_t DoAction = 12;
inline constexpr uint16_t DefineSound = 14;
inline constexpr uint16_t StartSound = 15;
inline constexpr uint16_t SoundStreamBlock = 19;
inline constexpr uint16_t DefineBitsLossless = 20;
inline constexpr uint16_t DefineBitsJpeg2 = 21;
inline constexpr uint16_t DefineShape2 = 22;
inline constexpr uint16_t PlaceObject2 = 26;
inline constexpr uint16_t RemoveObject2 = 28;
inline constexpr uint16_t DefineShape3 = 32;
inline constexpr uint16_t DefineText2 = 33;
inline constexpr uint16_t DefineButton2 = 34;
inline constexpr uint16_t DefineBitsJpeg3 = 35;
inline constexpr uint16_t DefineBitsLossless2 = 36;
inline constexpr uint16_t DefineEditText = 37;
inline constexpr uint16_t DefineSprite = 39;
inline constexpr uint16_t DefineFont = 10;
inline constexpr uint16_t DefineFontInfo = 13;
inline constexpr uint16_t DefineFont2 = 48;
inline constexpr uint16_t DefineFontInfo2 = 62;
inline constexpr uint16_t DefineFontAlignZones = 73;
inline constexpr uint16_t DefineFont3 = 75;
inline constexpr uint16_t DefineFontName = 88;
}  // namespace swftag

inline constexpr int32_t Twips = 20;  // twips per pixel

// ---- plain pieces ----
Bytes U8(uint32_t v);
Bytes U16(uint32_t v);  // little-endian
Bytes U32(uint32_t v);  // little-endian
Bytes Str(const std::string& s);   // the bytes, no terminator
Bytes CStr(const std::string& s);  // the bytes and a 0 byte
Bytes Cat(std::initializer_list<Bytes> parts);
void Append(Bytes& to, const Bytes& more);
Bytes Repeat(uint8_t value, size_t count);
// A zlib stream of `raw` made with zlib's compress() (default level).
Bytes Zlib(const Bytes& raw);
// The same at a level of its own (compress2()).
Bytes Zlib(const Bytes& raw, int level);

// Bit fields most significant bit first (the low `n` bits of each value, so a negative value
// goes in as two's complement); the last byte is zero-padded.
class BitPacker {
public:
    BitPacker& Put(int64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(((static_cast<uint64_t>(value) >> i) & 1u) != 0);
        return *this;
    }
    Bytes Done() const
    {
        Bytes out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Signed width: the smallest n with -2^(n-1) <= v < 2^(n-1); 1 for 0.
inline int SignedWidth(int64_t v)
{
    int n = 1;
    while (!(v >= -(int64_t{1} << (n - 1)) && v < (int64_t{1} << (n - 1)))) ++n;
    return n;
}

// A RECT packed by this builder's own bit writer: the field width n is the smallest signed
// width holding all four values, then Xmin, Xmax, Ymin, Ymax, zero-padded to a byte.
Bytes EncodeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
// The stage RECT 0, 11000, 0, 8000 twips (550 x 400 pixels), worked out by hand:
// n = 15, so 65 bits in 9 bytes: 78 00 05 5F 00 00 0F A0 00.
Bytes StageRect();

// ---- tag records ----
// The short header (code << 6 | length) for bodies under 63 bytes, the long one otherwise.
Bytes TagRecord(uint16_t code, const Bytes& body);
// Always the long header (code << 6 | 0x3F, then a 32-bit length).
Bytes LongTagRecord(uint16_t code, const Bytes& body);
// A header that declares `declaredLength` whatever the body holds (for malformed records):
// the long form, or the short form when `longForm` is false (declaredLength must be < 63).
Bytes TagRecordDeclaring(uint16_t code, uint32_t declaredLength, const Bytes& body, bool longForm = true);

// ---- the movie ----
// Header: signature, version, 32-bit file length, frame RECT, frame rate (8.8), frame
// count; then the records in the order added. Build() writes the true file length unless
// one was forced with FileLength(). Nothing is added behind the caller's back: call End()
// for the End tag.
class SwfBuilder {
public:
    explicit SwfBuilder(uint8_t version = 8, const std::string& signature = "FWS");

    SwfBuilder& FrameRect(const Bytes& rect);  // default StageRect()
    SwfBuilder& FrameRate(uint16_t fixed88);   // default 0x0C00 (12 fps)
    SwfBuilder& FrameCount(uint16_t count);    // default 1
    SwfBuilder& FileLength(uint32_t length);   // force the header's length field

    SwfBuilder& Tag(uint16_t code, const Bytes& body);      // TagRecord
    SwfBuilder& LongTag(uint16_t code, const Bytes& body);  // LongTagRecord
    SwfBuilder& Raw(const Bytes& bytes);                    // bytes as they are
    SwfBuilder& ShowFrame();                                // code 1, empty body
    SwfBuilder& End();                                      // code 0, empty body

    Bytes Build() const;
    // Offset of the first tag record: 8 + frame RECT + 4.
    size_t FirstTagOffset() const { return 12 + rect_.size(); }

private:
    std::string signature_;
    uint8_t version_;
    Bytes rect_;
    uint16_t frameRate_ = 0x0C00;
    uint16_t frameCount_ = 1;
    std::optional<uint32_t> fileLength_;
    Bytes records_;
};

// ---- JPEG data ----
// A baseline JPEG of width x height made with libjpeg from RGB pixels (3 bytes a pixel, rows
// top to bottom). An empty `rgb` gives a flat grey picture.
Bytes EncodeJpeg(int width, int height, const Bytes& rgb = {}, int quality = 90);
// How EncodeCodedJpeg codes its scans: sequential or progressive, Huffman or arithmetic.
enum class JpegCoding { Baseline, Progressive, Arithmetic, ProgressiveArithmetic };
// The same picture coded as `coding` says (YCbCr, chroma subsampled 2 x 2, libjpeg's defaults).
Bytes EncodeCodedJpeg(int width, int height, const Bytes& rgb, int quality, JpegCoding coding);
// The same picture as an abbreviated pair, as DefineBits stores it: `tables` is a
// tables-only stream (SOI, DQT, DHT, EOI) and `image` an image stream without tables
// (SOI, SOF0, SOS..., EOI).
void EncodeJpegAbbreviated(int width, int height, const Bytes& rgb, Bytes& tables, Bytes& image, int quality = 90);
// Just SOI and a frame header (FF C0 for a baseline, FF C2 for a progressive frame) with
// one component: enough for a header scan, not decodable.
Bytes JpegFrameHeaderOnly(int width, int height, bool progressive = false);
// Decodes a complete JPEG stream with libjpeg into RGB pixels (3 bytes a pixel, rows top
// to bottom); empty when libjpeg refuses it.
Bytes DecodeJpegRgb(const Bytes& jpeg, int& width, int& height);
// The stray marker pair FF D9 FF D8 some movies put in front of JPEG data.
Bytes StrayMarkerPair();

// ---- PNG files ----
// A non-interlaced PNG laid out from the format with zlib: `scanlines` are the filtered
// rows (each a filter byte, then the row's bytes); a tRNS chunk when `transparency` is given.
Bytes PngOfScanlines(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& scanlines,
                     const Bytes& transparency = {});
// A PNG of width x height, colour type 2 (truecolour) or 6 (with alpha), of 8 or 16 bits a
// sample, whose scanlines are filter byte 0 and then bytes counting up (y * 31 + i * 7 for
// the i-th byte of the line, from 1).
Bytes CountingPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& transparency = {});

// ---- bodies ----
Bytes DefineBitsBody(uint16_t id, const Bytes& jpegImage);
Bytes DefineBitsJpeg2Body(uint16_t id, const Bytes& jpeg);
// id, AlphaDataOffset = jpeg size, the JPEG data, then Zlib(alpha) (width * height bytes,
// top row first). The Raw form takes the offset field and the alpha stream as they are.
Bytes DefineBitsJpeg3Body(uint16_t id, const Bytes& jpeg, const Bytes& alpha);
Bytes DefineBitsJpeg3BodyRaw(uint16_t id, uint32_t alphaDataOffset, const Bytes& jpeg, const Bytes& alphaStream);
// DefineBitsLossless(2): id, format, width, height, for format 3 the colour-table size
// minus 1 (colours - 1), then Zlib(pixels). `pixels` is the uncompressed data exactly as
// the format stores it (colour table first for format 3; rows padded to 4 bytes).
Bytes LosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, const Bytes& pixels,
                   int colours = 0);
// The same with the compressed data supplied as is (for truncated or corrupt streams).
Bytes LosslessBodyRaw(uint16_t id, uint8_t format, uint16_t width, uint16_t height, const Bytes& zlibData,
                      int colours = 0);
// DefineSound: id, flags byte (format << 4 | rate << 2 | 16-bit << 1 | stereo), 32-bit
// sample count, sound data.
Bytes DefineSoundBody(uint16_t id, uint8_t flags, uint32_t sampleCount, const Bytes& data = {});

// DefineButton2.
struct ButtonCondition {
    uint16_t conditions = 0x0008;  // OverDownToOverUp (a click)
    Bytes actions;                 // the action records; the 0 that ends the list is added
};
// A button record (state flags, character id, depth, an empty MATRIX, an empty CXFORMWITHALPHA).
Bytes ButtonRecord(uint16_t characterId, uint16_t depth, uint8_t states = 0x0F);
// id, flags (TrackAsMenu), ActionOffset, the character records and their 0 end byte, then
// the condition records. ActionOffset counts from its own field: 2 + records + 1; it is 0
// when there are no conditions. Each CondActionSize is 4 + actions + 1, 0 for the last.
Bytes DefineButton2Body(uint16_t id, const std::vector<ButtonCondition>& conditions,
                        const Bytes& characterRecords = {}, uint8_t flags = 0);
// ActionGetURL: 83, a 16-bit length, the URL and the target, each with a 0 byte.
Bytes ActionGetUrl(const std::string& url, const std::string& target);
// Any action: the code, and for codes >= 0x80 a 16-bit length and the payload.
Bytes Action(uint8_t code, const Bytes& payload = {});

// The description of one DefineEditText field. The flags bytes follow from what is present;
// extraFlags1/2 are OR'ed in (word wrap, border...), and forceFlags1/2 replace the computed
// bytes altogether.
struct EditTextField {
    uint16_t id = 1;
    Bytes bounds = EncodeRect(0, 2000, 0, 400);
    std::optional<uint16_t> fontId;    // HasFont (0x01)
    std::optional<std::string> fontClass;  // HasFontClass (0x80 of the second byte)
    uint16_t fontHeight = 0;           // written when HasFont or HasFontClass
    std::optional<uint32_t> textColor;  // HasTextColor (0x04): R, G, B, A = bytes of 0xRRGGBBAA
    std::optional<uint16_t> maxLength;  // HasMaxLength (0x02)
    bool layout = false;                // HasLayout (0x20 of the second byte): 9 zero bytes
    std::string variableName;
    std::optional<std::string> initialText;  // HasText (0x80)
    uint8_t extraFlags1 = 0;
    uint8_t extraFlags2 = 0;
    std::optional<uint8_t> forceFlags1;
    std::optional<uint8_t> forceFlags2;
};
Bytes DefineEditTextBody(const EditTextField& field);

// PlaceObject2: flags, depth, the character id when given (flag 0x02 is then set), then
// `rest` (matrix, colour transform... as the caller lays them out, flags as the caller sets).
Bytes PlaceObject2Body(uint8_t flags, uint16_t depth, std::optional<uint16_t> characterId = std::nullopt,
                       const Bytes& rest = {});
// A minimal DefineShape: id, bounds, one clipped bitmap fill (0x41) of `bitmapId` with an
// empty matrix, no line styles, NumFillBits 1 / NumLineBits 0, and an end-of-shape record.
Bytes DefineShapeBody(uint16_t shapeId, const Bytes& bounds, uint16_t bitmapId);


// ---- whole records and movies that play ----
// A RECT of whole pixels.
Bytes PixelRect(int x, int y, int width, int height);
// MATRIX with an optional scale (16.16 fixed) and a translation in twips; no rotation.
Bytes EncodeMatrix(int32_t translateX, int32_t translateY, int32_t scaleX = 0x10000, int32_t scaleY = 0x10000);
// An uncompressed movie of widthPx x heightPx: "FWS", version, file length, frame RECT,
// frame rate (8.8), frame count, then `records` as they are.
Bytes Movie(uint8_t version, int widthPx, int heightPx, uint16_t frameRate88, uint16_t frameCount,
            const Bytes& records);

Bytes SetBackgroundColorRecord(uint8_t r, uint8_t g, uint8_t b);
Bytes ShowFrameRecord();
Bytes EndRecord();

// A shape that is one rectangle of widthPx x heightPx at its origin, filled either with a
// solid colour or with a bitmap drawn at one pixel per pixel; only the fill style differs.
Bytes RectangleShapeBody(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle);
Bytes SolidFill(uint8_t r, uint8_t g, uint8_t b);
// A clipped bitmap fill (0x41), scaled by 20 so that one bitmap pixel covers one pixel.
Bytes BitmapFill(uint16_t bitmapId);
Bytes DefineShapeRecord(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle);

// PlaceObject2 putting a character at a depth, moved to (xPx, yPx).
Bytes PlaceObject2Record(uint16_t depth, uint16_t characterId, int xPx, int yPx);
Bytes RemoveObject2Record(uint16_t depth);

Bytes ActionGotoFrame(uint16_t frame);
Bytes ActionStop();
// DoAction: the actions and the ActionEndFlag.
Bytes DoActionRecord(const Bytes& actions);

Bytes DefineBitsJpeg2Record(uint16_t id, const Bytes& jpeg);
// DefineBitsLossless (code 20) or DefineBitsLossless2 (code 36) in format 5: zlib data of
// 32-bit pixels, A (ignored by code 20, premultiplied by code 36), R, G, B.
Bytes DefineBitsLosslessFormat5Record(uint16_t code, uint16_t id, int width, int height, const Bytes& zlibPixels);
// DefineSound with MP3 data: flags, sample count, SeekSamples 0, the frames.
Bytes DefineSoundMp3Record(uint16_t id, uint8_t flags, uint32_t sampleCount, const Bytes& frames);
// StartSound with an empty SOUNDINFO (play once from the start).
Bytes StartSoundRecord(uint16_t soundId);
// DefineButton2 with one character record in all four states and one condition
// (OverDownToOverUp, a click) holding the given actions.
Bytes DefineButton2Record(uint16_t id, uint16_t characterId, uint16_t depth, const Bytes& actions);
// DefineFont2 of a device font: a name and no glyphs.
Bytes DefineDeviceFontRecord(uint16_t id, const std::string& name);
// DefineEditText with a font, a text colour, read-only, without selection, and an initial text.
Bytes DefineEditTextRecord(uint16_t id, const Bytes& bounds, uint16_t fontId, uint16_t fontHeightTwips, uint32_t rgba,
                           const std::string& variableName, const std::string& initialText);

// ---- fonts ----
// A glyph SHAPE: NumFillBits 1, NumLineBits 0; a move to (x, y) setting fill style 0 to 1,
// then four straight edges around a square of side `size` (right, down, left, up), and the
// end of the shape.
Bytes SquareGlyphShape(int32_t x, int32_t y, int32_t size);
// DefineFont: id, the 16-bit offset table (from its own start), the shapes.
Bytes DefineFontBody(uint16_t id, const std::vector<Bytes>& shapes);
// DefineFontInfo (code 13) or DefineFontInfo2 (code 62, with its language byte): id, name
// length and name, the flags byte, the codes (16-bit when flags has 0x01, else 8-bit).
Bytes DefineFontInfoBody(uint16_t code, uint16_t id, const std::string& name, uint8_t flags,
                         const std::vector<uint16_t>& codes, uint8_t language = 1);
struct GlyphFixture {
    uint16_t code = 0;
    Bytes shape;
    int16_t advance = 0;
    Bytes bounds = EncodeRect(0, 0, 0, 0);
};
struct Font2Fixture {
    uint16_t id = 1;
    uint8_t flags = 0;  // HasLayout 0x80, ShiftJIS 0x40, ANSI 0x10, WideOffsets 0x08, WideCodes 0x04, Italic, Bold
    uint8_t language = 1;
    std::string name;
    std::vector<GlyphFixture> glyphs;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    // Kerning records (left code, right code, adjustment) with layout.
    std::vector<std::array<int32_t, 3>> kerning;
};
// DefineFont2 / DefineFont3 (same layout): id, flags, language, name, glyph count, offsets
// (32-bit with WideOffsets) from the offset table's start, CodeTableOffset, shapes, codes,
// then with HasLayout ascent, descent, leading, advances, bounds and the kerning table.
Bytes DefineFont2Body(const Font2Fixture& font);
// DefineFontAlignZones: id, the CSMTableHint byte, the zone records as given.
Bytes DefineFontAlignZonesBody(uint16_t id, uint8_t hint, const std::vector<Bytes>& zones);
// A zone record: 2 zones (16-bit floats as given), then the mask byte.
Bytes AlignZoneRecord(uint16_t x, uint16_t width, uint16_t y, uint16_t height, uint8_t mask);
// DefineFontName: id, name and copyright, each ended by 0.
Bytes DefineFontNameBody(uint16_t id, const std::string& name, const std::string& copyright);

// ---- static texts ----
// A TEXTRECORD of DefineText / DefineText2: each style field only when given.
struct TextRecordFixture {
    std::optional<uint16_t> fontId;  // with the height (HasFont)
    uint16_t height = 0;
    std::optional<uint32_t> rgba;    // 0xRRGGBBAA (HasColor); DefineText writes R, G, B only
    std::optional<int16_t> x;
    std::optional<int16_t> y;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;  // glyph index, advance
};
// DefineText (11) or DefineText2 (33): id, bounds, an identity MATRIX, GlyphBits and
// AdvanceBits (the smallest that hold the entries), the records, the end flag.
Bytes DefineTextBody(uint16_t code, uint16_t id, const Bytes& bounds, const std::vector<TextRecordFixture>& records);

// One silent MPEG-1 Layer III frame: 44100 Hz, 128 kbit/s, single channel, no CRC. Its side
// information is all zero (no main data: every granule decodes to silence), padded with
// zeros to the frame length floor(144 * 128000 / 44100) = 417 bytes.
Bytes SilentMp3Frame();

// A movie whose frame k fills the whole stage with colour(k) (red, green, blue): one
// DefineShape per frame, each placed in turn at depth 1 over a white background. The records
// of `firstFrame` go into the first frame after its placement.
Bytes SolidFramesMovie(uint8_t version, int widthPx, int heightPx, int fps, int frames,
                       const std::function<std::array<uint8_t, 3>(int)>& colour, const Bytes& firstFrame = {});

}  // namespace testsupport
