// The tag codes of the records the program reads, writes or warns about, and their names.
#pragma once

#include <cstdint>

enum TagCode : uint16_t {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagDefineBits = 6,
    TagDefineButton = 7,
    TagJpegTables = 8,
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDoAction = 12,
    TagDefineFontInfo = 13,
    TagDefineSound = 14,
    TagSoundStreamBlock = 19,
    TagDefineBitsLossless = 20,
    TagDefineBitsJpeg2 = 21,
    TagDefineShape2 = 22,
    TagPlaceObject2 = 26,
    TagDefineShape3 = 32,
    TagDefineText2 = 33,
    TagDefineButton2 = 34,
    TagDefineBitsJpeg3 = 35,
    TagDefineBitsLossless2 = 36,
    TagDefineEditText = 37,
    TagDefineSprite = 39,
    TagDefineMorphShape = 46,
    TagDefineFont2 = 48,
    TagDoInitAction = 59,
    TagDefineFontInfo2 = 62,
    TagFileAttributes = 69,
    TagPlaceObject3 = 70,
    TagDefineFontAlignZones = 73,
    TagDefineFont3 = 75,
    TagSymbolClass = 76,
    TagDoAbc = 82,  // DoABC with flags and a name
    TagDefineShape4 = 83,
    TagDefineMorphShape2 = 84,
    TagDefineFontName = 88,
    TagDefineBitsJpeg4 = 90,  // DefineBitsJPEG3 with a deblocking filter parameter
};

// True for the five bitmap records the editor lists and replaces.
inline bool IsBitmapTag(uint16_t code)
{
    return code == TagDefineBits || code == TagDefineBitsLossless || code == TagDefineBitsJpeg2 ||
           code == TagDefineBitsJpeg3 || code == TagDefineBitsLossless2;
}

// The record's name as the format writes it ("DefineBitsJPEG2"); "?" for a code not above.
const char* TagName(uint16_t code);
