// Reading QR symbols back with ZXing-cpp, the independent decoder of these tests.
#pragma once

#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qr/QrEncoder.h"

namespace qrtest {

struct Decoded {
    bool valid = false;
    std::string bytes;    // the content bytes as the symbol holds them
    std::string ecLevel;  // "L", "M", "Q" or "H"
};

// An 8-bit grey picture, rows top to bottom.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

inline Decoded Decode(const GreyImage& image, bool pure = true)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setIsPure(pure);
    hints.setTryHarder(!pure);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum), hints);
    Decoded decoded;
    decoded.valid = result.isValid();
    decoded.bytes.assign(result.bytes().begin(), result.bytes().end());
    decoded.ecLevel = result.ecLevel();
    return decoded;
}

// The encoder's finished matrix drawn at `scale` pixels per module inside a quiet zone of
// `quiet` modules.
inline GreyImage Render(const QrEncoder& encoder, int scale = 4, int quiet = 4)
{
    GreyImage image;
    const int size = encoder.symbolSize;
    image.width = image.height = (size + 2 * quiet) * scale;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 255);
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            if (encoder.modules[x][y] != 1) continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    image.pixels[static_cast<size_t>((y + quiet) * scale + dy) * image.width + (x + quiet) * scale + dx] = 0;
                }
            }
        }
    }
    return image;
}

}  // namespace qrtest
