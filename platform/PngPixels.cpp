#include "platform/PngPixels.h"

#include <png.h>

#include <cstring>

bool DecodePngRgba(const std::vector<uint8_t>& png, RgbaPicture& picture, std::string& problem, uint64_t maxPixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        problem = image.message[0] ? image.message : "not a PNG file";
        png_image_free(&image);
        return false;
    }
    if (static_cast<uint64_t>(image.width) * image.height > maxPixels) {
        problem = "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        problem = image.message[0] ? image.message : "damaged PNG data";
        png_image_free(&image);
        picture = {};
        return false;
    }
    return true;
}
