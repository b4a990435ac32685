// A PNG file as a bitmap replacement: decoded by the program's own PNG decoder and written
// as a DefineBitsLossless or DefineBitsLossless2 record of format 5 (32-bit ARGB).
#include "swf/media/LosslessBitmap.h"

#include <cstring>
#include <memory>
#include <new>

#include "png/PngImage.h"
#include "swf/format/BodyReader.h"
#include "swf/format/SwfContainer.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/TagBuffer.h"

namespace {

constexpr uint8_t kBitmapFormat32 = 5;
// The record's width and height fields hold 16 bits.
constexpr int32_t kMaxBitmapSide = 0xFFFF;

struct TagBufferDeleter {
    void operator()(TagBuffer* buffer) const { DestroyTagBuffer(buffer); }
};

}  // namespace

void ToPremultipliedArgb(uint8_t* p)
{
    const uint32_t a = p[3];
    p[3] = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = static_cast<uint8_t>(a);
    if (a != 255) {
        p[1] = static_cast<uint8_t>((p[1] * a) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * a) >> 8);
        p[3] = static_cast<uint8_t>((p[3] * a) >> 8);
    }
}

int32_t SwfDocument::EmitLosslessBitmap(ByteStream* out, const uint8_t* body, uint32_t length, uint16_t code)
{
    BodyReader fields(body, length);
    const uint16_t id = fields.U16();
    if (fields.Overrun()) return 0;
    // The shape after this bitmap follows it, whether or not the bitmap is written.
    lastBitmapId = id;
    const int32_t index = FindImageReplacement(id);
    if (index < 0) return 0;

    // Pixels decoded at registration are taken, once; otherwise the file is decoded now.
    // Pixels registered without a file are premultiplied in a copy and kept for the next
    // rebuild.
    ImageReplacement& replacement = *imageReplacements_.At(index);
    const bool kept = replacement.path.empty();
    std::shared_ptr<PngImage> image = kept ? replacement.decoded : std::move(replacement.decoded);
    if (!image) {
        if (kept) return 0;
        image = std::make_shared<PngImage>();
        const int32_t read = replacement.bytes ? image->ReadMemory(replacement.bytes->data(), replacement.bytes->size())
                                               : image->ReadFile(replacement.path);
        if (read != 1) return 0;
    }
    const int32_t width = image->outputWidth;
    const int32_t height = image->outputHeight;
    // A picture whose size does not fit the record keeps the movie's own bitmap.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;

    std::unique_ptr<TagBuffer, TagBufferDeleter> tag(CreateTagBuffer(code));
    ByteStream* b = tag->Body();
    PutU16LE(b, id);
    PutU8(b, kBitmapFormat32);
    PutU16LE(b, static_cast<uint32_t>(width));
    PutU16LE(b, static_cast<uint32_t>(height));

    uint8_t* pixels = image->Pixels();
    const size_t pixelBytes = image->PixelBytes();
    std::unique_ptr<uint8_t[]> copy;
    if (kept) {
        copy.reset(new (std::nothrow) uint8_t[pixelBytes]);
        if (!copy) return 0;
        std::memcpy(copy.get(), pixels, pixelBytes);
        pixels = copy.get();
    }
    for (size_t i = 0; i + 4 <= pixelBytes; i += 4) ToPremultipliedArgb(pixels + i);
    StreamPtr reader(OpenMemoryReader(pixels, static_cast<int32_t>(pixelBytes)));
    DeflateStream(reader.get(), b);
    reader.reset();

    tag->WriteTo(out);
    return tag->EncodedSize();
}
