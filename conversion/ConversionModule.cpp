// The entry point of the conversion module.
#include "conversion/ConversionModule.h"

#include "conversion/SoundConversion.h"

namespace {

ConvertedFile Picture(const std::string& path, const std::string& target, DecodeBudget* budget, bool handPixels)
{
    return ConvertPicture(path, target, budget, handPixels);
}

ConvertedSound Sound(const std::string& path, const std::string& target)
{
    return ConvertSound(path, target);
}

constexpr ConversionModuleEntry kEntry{kConversionModuleVersion, &Picture, &Sound};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ConversionModuleEntry* quorvant_conversion_entry()
{
    return &kEntry;
}
