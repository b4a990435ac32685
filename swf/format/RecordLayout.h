// The record layouts that are both read (by the analysis or to be written again) and written
// (by the emitters): MATRIX, CXFORMWITHALPHA, PlaceObject2's flags, DefineEditText and the
// condition actions of DefineButton2. Each layout has one reader and one writer here.
#pragma once

#include <cstdint>

#include "swf/actions/ActionCodes.h"
#include "swf/format/BitCodec.h"
#include "swf/format/BodyReader.h"
#include "swf/format/ByteStream.h"

// ---- PlaceObject2 ----

// The first flags byte of PlaceObject2 and PlaceObject3.
enum PlaceFlag : uint8_t {
    PlaceMove = 0x01,
    PlaceHasCharacter = 0x02,
    PlaceHasMatrix = 0x04,
    PlaceHasColorTransform = 0x08,
    PlaceHasRatio = 0x10,
    PlaceHasName = 0x20,
    PlaceHasClipDepth = 0x40,
    PlaceHasClipActions = 0x80,
};

// The second flags byte of PlaceObject3.
enum Place3Flag : uint8_t {
    PlaceHasFilterList = 0x01,
    PlaceHasBlendMode = 0x02,
    PlaceHasCacheAsBitmap = 0x04,
    PlaceHasClassName = 0x08,
    PlaceHasImage = 0x10,
    PlaceHasVisible = 0x20,
    PlaceHasOpaqueBackground = 0x40,
};

// ---- MATRIX ----

// A MATRIX with the field widths it is written with. The scale is 1.0 (16.16) when absent.
struct SwfMatrix {
    bool hasScale = false;
    int scaleBits = 0;
    int32_t scaleX = 0x10000;
    int32_t scaleY = 0x10000;
    bool hasRotate = false;
    int rotateBits = 0;
    int32_t skew0 = 0;
    int32_t skew1 = 0;
    int translateBits = 0;
    int32_t translateX = 0;
    int32_t translateY = 0;
};

// Reads the MATRIX at the reader's position; the reader tells whether it ran off the data.
SwfMatrix ReadMatrix(BitReader& reader);
// Writes the MATRIX with its own field widths and ends it on a byte boundary.
void WriteMatrix(ByteStream* out, const SwfMatrix& matrix);

// ---- CXFORMWITHALPHA ----

struct SwfColorTransform {
    bool hasAdd = false;
    bool hasMultiply = false;
    int bits = 0;
    int32_t multiply[4] = {};  // red, green, blue, alpha
    int32_t add[4] = {};
};

SwfColorTransform ReadColorTransform(BitReader& reader);
void WriteColorTransform(ByteStream* out, const SwfColorTransform& transform);

// ---- DefineBitsLossless and DefineBitsLossless2 ----

enum LosslessFormat : uint8_t {
    LosslessColourMapped = 3,
    Lossless15Bit = 4,
    Lossless24Bit = 5,
};

// How much of the fields before a lossless bitmap's zlib data was whole, in the record's order.
enum class LosslessRead { Nothing, Format, Size, Whole };

// The fields of a lossless bitmap record before its zlib data, and the layout of what that
// data inflates to: a colour table of `colours` entries (red, green, blue, and alpha in
// DefineBitsLossless2) for format 3, then the rows, each `stride` bytes: one index a pixel
// padded to 4 bytes (format 3), 15-bit pixels padded to 4 bytes (format 4), or 4 bytes a
// pixel (format 5: alpha or padding, red, green, blue).
struct LosslessLayout {
    uint8_t format = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool lossless2 = false;
    uint32_t colours = 0;
    uint32_t tableBytes = 0;
    uint32_t stride = 0;  // 0 for a format not among 3, 4 and 5
    uint32_t dataAt = 0;  // where the zlib data begins in the body
    LosslessRead read = LosslessRead::Nothing;

    // The bytes the zlib data inflates to.
    uint64_t InflatedSize() const { return tableBytes + uint64_t{stride} * height; }
};

LosslessLayout ReadLosslessLayout(uint16_t code, const uint8_t* body, uint32_t length);

// ---- DefineBitsJPEG3 and DefineBitsJPEG4 ----

// The JPEG data and the zlib alpha plane after it. AlphaDataOffset (the JPEG data's length)
// is cut to the body when it runs past it; the alpha plane is then empty. DefineBitsJPEG4 has
// a 16-bit deblocking filter parameter before the JPEG data.
struct Jpeg3Layout {
    uint32_t jpegAt = 6;
    uint32_t declared = 0;  // AlphaDataOffset as written
    uint32_t jpegLength = 0;
    uint32_t alphaAt = 0;
};

// False when the body ends before the JPEG data.
bool ReadJpeg3Layout(uint16_t code, const uint8_t* body, uint32_t length, Jpeg3Layout& layout);

// ---- DefineEditText ----

enum EditTextFlag : uint8_t {
    // first flags byte
    EditHasText = 0x80,
    EditHasTextColor = 0x04,
    EditHasMaxLength = 0x02,
    EditHasFont = 0x01,
    // second flags byte
    EditHasFontClass = 0x80,
    EditHasLayout = 0x20,
    EditHtml = 0x02,
};

// How much of a DefineEditText record was whole, in the record's order.
enum class EditTextRead { Nothing, Id, Bounds, Fields, Name };

// The fields of a DefineEditText record that the program reads or changes, and where the
// fields it copies lie in the body.
struct EditTextLayout {
    uint16_t id = 0;
    SwfRect bounds;
    uint8_t flags1 = 0;
    uint8_t flags2 = 0;
    uint16_t fontHeight = 0;  // 0 when the field names no font
    // Font, colour, maximum length and layout, copied as a block when the record is
    // written again; the variable name starts at fieldsEnd.
    uint32_t fieldsAt = 0;
    uint32_t fieldsEnd = 0;
    // The 0 byte that ends the variable name; the initial text, when the field has one,
    // follows it.
    uint32_t nameEnd = 0;
    EditTextRead read = EditTextRead::Nothing;
};

EditTextLayout ReadEditText(const uint8_t* body, uint32_t length);
// The record body again from `body` as `layout` read it, with the right edge `xmax` and
// `text` as its initial text (a field without one gets HasText). Needs a layout read up to
// its name.
void WriteEditText(ByteStream* out, const uint8_t* body, const EditTextLayout& layout, int32_t xmax,
                   const std::string& text);
// The same with new left and right edges.
void WriteEditText(ByteStream* out, const uint8_t* body, const EditTextLayout& layout, int32_t xmin, int32_t xmax,
                   const std::string& text);

// ---- DefineButton2 condition actions ----

// The action offset follows the button id and the flags byte.
inline constexpr uint32_t kButtonActionOffsetAt = 3;
// A condition action begins with its size and its condition flags.
inline constexpr uint32_t kCondActionHeader = 4;

// What a walk over a button's condition actions shows, record by record.
class ButtonActionVisitor {
public:
    virtual ~ButtonActionVisitor() = default;
    // A condition action whose CondActionSize field lies at `at`, `pos` bytes after the
    // action offset field; `size` is 0 for the last one. False ends the walk there.
    virtual bool Condition(uint32_t at, uint32_t pos, uint16_t size) = 0;
    // An action of the condition; `data` holds its data bytes (none below kActionWithData).
    virtual void Action(uint8_t code, BodyReader data) = 0;
    // The ActionEndFlag of the condition was reached.
    virtual void ConditionEnd() = 0;
};

// Walks the condition actions of the DefineButton2 body: each condition, its actions up to
// its end flag, then the next. A condition whose size or an action whose length runs past
// the body is walked as far as it lies inside. True when the button has actions and every
// condition, action and end flag lay whole inside the body.
bool WalkButtonActions(const uint8_t* body, uint32_t length, ButtonActionVisitor& visitor);
