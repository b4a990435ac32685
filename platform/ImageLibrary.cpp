// Placeholder: the library on libjpeg-turbo and libpng is being written.
#include "platform/ImageLibrary.h"

namespace {
class NullLibrary final : public ImageLibrary {
public:
    PreviewHandle LoadImageFile(const std::string&) override { return 0; }
    PreviewHandle LoadPictureForDisplay(const std::string&) override { return 0; }
    PreviewHandle DecodeJpeg(const uint8_t*, uint32_t) override { return 0; }
    PreviewHandle CreateDib(const uint8_t*, const uint8_t*) override { return 0; }
    DibAccess DescribeDib(PreviewHandle) override { return {}; }
    bool ReadDibHeader(PreviewHandle, BitmapInfoHeader&) override { return false; }
    bool ScaleDib(PreviewHandle, int32_t, int32_t) override { return false; }
    bool WriteJpegFile(const std::string&, PreviewHandle, int, int) override { return false; }
    void ReleaseDib(PreviewHandle) override {}
};
ImageLibrary* g_library = nullptr;
}  // namespace

ImageLibrary& CurrentImageLibrary()
{
    static NullLibrary fallback;
    return g_library ? *g_library : fallback;
}

ImageLibrary* SetCurrentImageLibrary(ImageLibrary* library)
{
    ImageLibrary* previous = g_library;
    g_library = library;
    return previous;
}
