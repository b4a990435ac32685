// Writing small SWF movies byte by byte: little-endian integers, a most-significant-bit-first
// bit packer for RECT, MATRIX and shape records, tag record headers and the bodies of the
// tags our supplied movies and player checks use. Header only: the generators under tools/
// and the player's check program include it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace swfauthor {

using Bytes = std::vector<uint8_t>;

// Tag codes of the SWF format.
namespace tag {
inline constexpr uint16_t End = 0;
inline constexpr uint16_t ShowFrame = 1;
inline constexpr uint16_t DefineShape = 2;
inline constexpr uint16_t SetBackgroundColor = 9;
inline constexpr uint16_t DoAction = 12;
inline constexpr uint16_t DefineSound = 14;
inline constexpr uint16_t StartSound = 15;
inline constexpr uint16_t DefineBitsLossless = 20;
inline constexpr uint16_t DefineBitsJpeg2 = 21;
inline constexpr uint16_t PlaceObject2 = 26;
inline constexpr uint16_t RemoveObject2 = 28;
inline constexpr uint16_t DefineButton2 = 34;
inline constexpr uint16_t DefineBitsLossless2 = 36;
inline constexpr uint16_t DefineEditText = 37;
inline constexpr uint16_t DefineFont2 = 48;
}  // namespace tag

inline constexpr int32_t Twips = 20;  // twips per pixel

inline void PutU8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void PutString(Bytes& b, const std::string& s, bool terminate = true)
{
    b.insert(b.end(), s.begin(), s.end());
    if (terminate) b.push_back(0);
}

// Bit fields, most significant bit first; Flush pads the last byte with zero bits.
class BitPacker {
public:
    void Bits(int64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>(current_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) {
                out_.push_back(current_);
                current_ = 0;
                used_ = 0;
            }
        }
    }
    void Flush()
    {
        if (used_ > 0) Bits(0, 8 - used_);
    }
    Bytes Take()
    {
        Flush();
        Bytes result;
        result.swap(out_);
        return result;
    }

private:
    Bytes out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// Smallest signed field width that holds v (at least 1).
inline int SignedBits(int64_t v)
{
    int n = 1;
    while (v < -(int64_t{1} << (n - 1)) || v >= (int64_t{1} << (n - 1))) ++n;
    return n;
}
inline int SignedBitsFor(std::initializer_list<int64_t> values)
{
    int n = 1;
    for (int64_t v : values) n = std::max(n, SignedBits(v));
    return n;
}

// RECT in twips: Nbits, then Xmin, Xmax, Ymin, Ymax.
inline void PackRect(BitPacker& p, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    int n = SignedBitsFor({xmin, xmax, ymin, ymax});
    p.Bits(n, 5);
    p.Bits(xmin, n);
    p.Bits(xmax, n);
    p.Bits(ymin, n);
    p.Bits(ymax, n);
}
inline Bytes Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    BitPacker p;
    PackRect(p, xmin, xmax, ymin, ymax);
    return p.Take();
}
// A RECT of whole pixels.
inline Bytes PixelRect(int x, int y, int width, int height)
{
    return Rect(x * Twips, (x + width) * Twips, y * Twips, (y + height) * Twips);
}

// MATRIX with an optional scale (16.16 fixed) and a translation in twips; no rotation.
inline Bytes Matrix(int32_t translateX, int32_t translateY, int32_t scaleX = 0x10000, int32_t scaleY = 0x10000)
{
    BitPacker p;
    bool scaled = scaleX != 0x10000 || scaleY != 0x10000;
    p.Bits(scaled ? 1 : 0, 1);
    if (scaled) {
        int n = SignedBitsFor({scaleX, scaleY});
        p.Bits(n, 5);
        p.Bits(scaleX, n);
        p.Bits(scaleY, n);
    }
    p.Bits(0, 1);  // no rotate/skew
    int n = (translateX == 0 && translateY == 0) ? 0 : SignedBitsFor({translateX, translateY});
    p.Bits(n, 5);
    p.Bits(translateX, n);
    p.Bits(translateY, n);
    return p.Take();
}

// A record header: the short form (code << 6 | length) below 63 bytes, the long one otherwise.
inline Bytes Record(uint16_t code, const Bytes& body)
{
    Bytes out;
    if (body.size() < 63) {
        PutU16(out, static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()));
    } else {
        PutU16(out, static_cast<uint32_t>(code) << 6 | 0x3F);
        PutU32(out, static_cast<uint32_t>(body.size()));
    }
    PutBytes(out, body);
    return out;
}

// The uncompressed movie: "FWS", version, file length, frame RECT, frame rate (8.8), frame count.
inline Bytes Movie(uint8_t version, int widthPx, int heightPx, uint16_t frameRate88, uint16_t frameCount,
                   const Bytes& records)
{
    Bytes out = {'F', 'W', 'S', version, 0, 0, 0, 0};
    PutBytes(out, PixelRect(0, 0, widthPx, heightPx));
    PutU16(out, frameRate88);
    PutU16(out, frameCount);
    PutBytes(out, records);
    uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return out;
}

inline Bytes SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b) { return Record(tag::SetBackgroundColor, {r, g, b}); }
inline Bytes ShowFrame() { return Record(tag::ShowFrame, {}); }
inline Bytes End() { return Record(tag::End, {}); }

// A shape that is one rectangle of widthPx x heightPx at its origin, filled either with a
// solid colour or with a bitmap drawn at one pixel per pixel (clipped bitmap fill, 0x41).
// Only the shape records differ between the two.
inline Bytes RectangleShapeBody(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle)
{
    int32_t w = widthPx * Twips;
    int32_t h = heightPx * Twips;
    Bytes body;
    PutU16(body, shapeId);
    PutBytes(body, Rect(0, w, 0, h));
    PutU8(body, 1);  // one fill style
    PutBytes(body, fillStyle);
    PutU8(body, 0);  // no line styles
    BitPacker p;
    p.Bits(1, 4);  // NumFillBits
    p.Bits(0, 4);  // NumLineBits
    // Style change: fill style 1 on the right, move to (0, 0).
    p.Bits(0, 1);
    p.Bits(0b00101, 5);  // StateFillStyle1, StateMoveTo
    p.Bits(1, 5);        // move bits
    p.Bits(0, 1);
    p.Bits(0, 1);
    p.Bits(1, 1);  // FillStyle1 = 1
    // Four straight edges around the rectangle, clockwise on screen.
    auto line = [&p](int32_t dx, int32_t dy) {
        int n = SignedBitsFor({dx, dy});
        p.Bits(1, 1);  // edge
        p.Bits(1, 1);  // straight
        p.Bits(n - 2, 4);
        if (dx != 0 && dy != 0) {
            p.Bits(1, 1);
            p.Bits(dx, n);
            p.Bits(dy, n);
        } else {
            p.Bits(0, 1);
            p.Bits(dx != 0 ? 0 : 1, 1);  // vertical line flag
            p.Bits(dx != 0 ? dx : dy, n);
        }
    };
    line(w, 0);
    line(0, h);
    line(-w, 0);
    line(0, -h);
    p.Bits(0, 6);  // end of shape
    PutBytes(body, p.Take());
    return body;
}
inline Bytes SolidFill(uint8_t r, uint8_t g, uint8_t b) { return {0x00, r, g, b}; }
// A clipped bitmap fill: scaled by 20 so that one bitmap pixel covers one pixel (20 twips).
inline Bytes BitmapFill(uint16_t bitmapId)
{
    Bytes f = {0x41};
    PutU16(f, bitmapId);
    PutBytes(f, Matrix(0, 0, 20 << 16, 20 << 16));
    return f;
}
inline Bytes DefineShape(uint16_t shapeId, int widthPx, int heightPx, const Bytes& fillStyle)
{
    return Record(tag::DefineShape, RectangleShapeBody(shapeId, widthPx, heightPx, fillStyle));
}

// PlaceObject2 putting a character at a depth, moved to (xPx, yPx).
inline Bytes PlaceObject2(uint16_t depth, uint16_t characterId, int xPx, int yPx)
{
    Bytes body = {0x06};  // HasMatrix | HasCharacter
    PutU16(body, depth);
    PutU16(body, characterId);
    PutBytes(body, Matrix(xPx * Twips, yPx * Twips));
    return Record(tag::PlaceObject2, body);
}
inline Bytes RemoveObject2(uint16_t depth)
{
    Bytes body;
    PutU16(body, depth);
    return Record(tag::RemoveObject2, body);
}

// Actions: a code, and for codes from 0x80 on a 16-bit length and the payload.
inline Bytes Action(uint8_t code, const Bytes& payload = {})
{
    Bytes a = {code};
    if (code >= 0x80) {
        PutU16(a, static_cast<uint32_t>(payload.size()));
        PutBytes(a, payload);
    }
    return a;
}
inline Bytes ActionGotoFrame(uint16_t frame)
{
    Bytes payload;
    PutU16(payload, frame);
    return Action(0x81, payload);
}
inline Bytes ActionStop() { return Action(0x07); }
inline Bytes ActionGetUrl(const std::string& url, const std::string& target)
{
    Bytes payload;
    PutString(payload, url);
    PutString(payload, target);
    return Action(0x83, payload);
}
inline Bytes DoAction(const Bytes& actions)
{
    Bytes body = actions;
    PutU8(body, 0);  // ActionEndFlag
    return Record(tag::DoAction, body);
}

// DefineBitsJPEG2 with self-contained JPEG data.
inline Bytes DefineBitsJpeg2(uint16_t id, const Bytes& jpeg)
{
    Bytes body;
    PutU16(body, id);
    PutBytes(body, jpeg);
    return Record(tag::DefineBitsJpeg2, body);
}
// DefineBitsLossless (code 20) or DefineBitsLossless2 (code 36) in format 5: zlib data of
// 32-bit pixels, A (ignored by code 20, premultiplied by code 36), R, G, B.
inline Bytes DefineBitsLosslessFormat5(uint16_t code, uint16_t id, int width, int height, const Bytes& zlibPixels)
{
    Bytes body;
    PutU16(body, id);
    PutU8(body, 5);
    PutU16(body, static_cast<uint32_t>(width));
    PutU16(body, static_cast<uint32_t>(height));
    PutBytes(body, zlibPixels);
    return Record(code, body);
}

// DefineSound with MP3 data: flags, sample count, SeekSamples, the frames.
inline Bytes DefineSoundMp3(uint16_t id, uint8_t flags, uint32_t sampleCount, const Bytes& frames)
{
    Bytes body;
    PutU16(body, id);
    PutU8(body, flags);
    PutU32(body, sampleCount);
    PutU16(body, 0);  // SeekSamples
    PutBytes(body, frames);
    return Record(tag::DefineSound, body);
}
// StartSound with an empty SOUNDINFO (play once from the start).
inline Bytes StartSound(uint16_t soundId)
{
    Bytes body;
    PutU16(body, soundId);
    PutU8(body, 0);
    return Record(tag::StartSound, body);
}

// DefineButton2 with one character record in all four states and one condition
// (OverDownToOverUp, a click) holding the given actions.
inline Bytes DefineButton2(uint16_t id, uint16_t characterId, uint16_t depth, const Bytes& actions)
{
    Bytes records;
    PutU8(records, 0x0F);  // hit test, down, over, up
    PutU16(records, characterId);
    PutU16(records, depth);
    PutBytes(records, Matrix(0, 0));
    PutU8(records, 0);  // CXFORMWITHALPHA without terms: 6 zero bits, padded to a byte
    PutU8(records, 0);  // end of character records

    Bytes body;
    PutU16(body, id);
    PutU8(body, 0);                                            // not a menu button
    PutU16(body, static_cast<uint32_t>(2 + records.size()));  // ActionOffset counts from itself
    PutBytes(body, records);
    PutU16(body, 0);       // CondActionSize 0: the last condition
    PutU16(body, 0x0008);  // OverDownToOverUp
    PutBytes(body, actions);
    PutU8(body, 0);
    return Record(tag::DefineButton2, body);
}

// DefineFont2 of a device font: a name and no glyphs.
inline Bytes DefineDeviceFont(uint16_t id, const std::string& name)
{
    Bytes body;
    PutU16(body, id);
    PutU8(body, 0x04);  // wide codes (always from SWF 6 on); no layout, narrow offsets
    PutU8(body, 1);     // language code: Latin
    PutU8(body, static_cast<uint32_t>(name.size()));
    PutString(body, name, false);
    PutU16(body, 0);  // NumGlyphs
    PutU16(body, 0);  // CodeTableOffset (the offset table is empty)
    return Record(tag::DefineFont2, body);
}

// DefineEditText with a font, a text colour, read-only, without selection, and an initial text.
inline Bytes DefineEditText(uint16_t id, const Bytes& bounds, uint16_t fontId, uint16_t fontHeightTwips,
                            uint32_t rgba, const std::string& variableName, const std::string& initialText)
{
    Bytes body;
    PutU16(body, id);
    PutBytes(body, bounds);
    PutU8(body, 0x80 | 0x08 | 0x04 | 0x01);  // HasText, ReadOnly, HasTextColor, HasFont
    PutU8(body, 0x10);                       // NoSelect
    PutU16(body, fontId);
    PutU16(body, fontHeightTwips);
    PutU8(body, rgba >> 24);
    PutU8(body, rgba >> 16);
    PutU8(body, rgba >> 8);
    PutU8(body, rgba);
    PutString(body, variableName);
    PutString(body, initialText);
    return Record(tag::DefineEditText, body);
}

// One silent MPEG-1 Layer III frame: 44100 Hz, 128 kbit/s, single channel, no CRC. Its side
// information is all zero (no main data: every granule decodes to silence), padded with
// zeros to the frame length floor(144 * 128000 / 44100) = 417 bytes.
inline Bytes SilentMp3Frame()
{
    Bytes frame = {0xFF, 0xFB, 0x90, 0xC0};
    frame.resize(417, 0);
    return frame;
}

// A movie whose frame k fills the whole stage with colour(k) (red, green, blue): one
// DefineShape per frame, each placed in turn at depth 1 over a white background. The records
// of `firstFrame` go into the first frame after its placement.
inline Bytes SolidFramesMovie(uint8_t version, int widthPx, int heightPx, int fps, int frames,
                              const std::function<std::array<uint8_t, 3>(int)>& colour, const Bytes& firstFrame = {})
{
    Bytes records = SetBackgroundColor(255, 255, 255);
    for (int k = 0; k < frames; ++k) {
        const std::array<uint8_t, 3> c = colour(k);
        PutBytes(records, DefineShape(static_cast<uint16_t>(k + 1), widthPx, heightPx, SolidFill(c[0], c[1], c[2])));
    }
    for (int k = 0; k < frames; ++k) {
        if (k > 0) PutBytes(records, RemoveObject2(1));
        PutBytes(records, PlaceObject2(1, static_cast<uint16_t>(k + 1), 0, 0));
        if (k == 0) PutBytes(records, firstFrame);
        PutBytes(records, ShowFrame());
    }
    PutBytes(records, End());
    return Movie(version, widthPx, heightPx, static_cast<uint16_t>(fps << 8), static_cast<uint16_t>(frames), records);
}

}  // namespace swfauthor
