#include "swf/format/TagCode.h"

const char* TagName(uint16_t code)
{
    switch (code) {
    case TagEnd: return "End";
    case TagShowFrame: return "ShowFrame";
    case TagDefineShape: return "DefineShape";
    case TagDefineBits: return "DefineBits";
    case TagDefineButton: return "DefineButton";
    case TagJpegTables: return "JPEGTables";
    case TagDefineFont: return "DefineFont";
    case TagDefineText: return "DefineText";
    case TagDoAction: return "DoAction";
    case TagDefineFontInfo: return "DefineFontInfo";
    case TagDefineSound: return "DefineSound";
    case TagSoundStreamBlock: return "SoundStreamBlock";
    case TagDefineBitsLossless: return "DefineBitsLossless";
    case TagDefineBitsJpeg2: return "DefineBitsJPEG2";
    case TagDefineShape2: return "DefineShape2";
    case TagPlaceObject2: return "PlaceObject2";
    case TagDefineShape3: return "DefineShape3";
    case TagDefineText2: return "DefineText2";
    case TagDefineButton2: return "DefineButton2";
    case TagDefineBitsJpeg3: return "DefineBitsJPEG3";
    case TagDefineBitsLossless2: return "DefineBitsLossless2";
    case TagDefineEditText: return "DefineEditText";
    case TagDefineSprite: return "DefineSprite";
    case TagDefineMorphShape: return "DefineMorphShape";
    case TagDefineFont2: return "DefineFont2";
    case TagDoInitAction: return "DoInitAction";
    case TagDefineFontInfo2: return "DefineFontInfo2";
    case TagFileAttributes: return "FileAttributes";
    case TagPlaceObject3: return "PlaceObject3";
    case TagDefineFontAlignZones: return "DefineFontAlignZones";
    case TagDefineFont3: return "DefineFont3";
    case TagSymbolClass: return "SymbolClass";
    case TagDoAbc: return "DoABC";
    case TagDefineShape4: return "DefineShape4";
    case TagDefineMorphShape2: return "DefineMorphShape2";
    case TagDefineFontName: return "DefineFontName";
    case TagDefineBitsJpeg4: return "DefineBitsJPEG4";
    }
    return "?";
}
