// The picture and sound conversions as a module of their own, which quorvant-cli opens only
// when a conversion runs: the libraries they need (giflib, libwebp, libsndfile, libsoxr,
// LAME) are then not loaded by every start of the program.
#pragma once

#include <string>

#include "platform/DecodeBudget.h"
#include "conversion/PictureConversion.h"
#include "conversion/SoundConversion.h"

// What the module offers; the program and the module are built together, so the C++ types
// of the conversions cross between them as they are.
struct ConversionModuleEntry {
    int version;
    ConvertedFile (*convertPicture)(const std::string& path, const std::string& target, DecodeBudget* budget,
                                    bool handPixels);
    ConvertedSound (*convertSound)(const std::string& path, const std::string& target);
};

inline constexpr int kConversionModuleVersion = 3;
// The module's file, beside the program or in the lib folder of its installation.
inline constexpr const char* kConversionModuleFile = "libquorvant-conversion.so";
inline constexpr const char* kConversionEntrySymbol = "quorvant_conversion_entry";

extern "C" const ConversionModuleEntry* quorvant_conversion_entry();
