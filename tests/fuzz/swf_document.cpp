// libFuzzer target: a SwfDocument analysed from arbitrary bytes. The walk must stay inside
// the bytes and inside every tag body, and always end.
//
// Seeds: tests/fuzz/seeds/swf_document (written by tools/make_fixture_movies).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ImageLibrary.h"
#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

namespace {

// The built-in library, except that it keeps no picture of more than a million pixels, so
// that many large bitmaps in one input cannot exhaust the fuzzer's memory. The analysis
// treats a declined picture as one that could not be decoded.
class BoundedLibrary final : public ImageLibrary {
public:
    static constexpr uint64_t kMaxPixels = 1 << 20;

    PreviewHandle LoadImageFile(const std::string& path) override { return Bound(inner_->LoadImageFile(path)); }
    PreviewHandle LoadPictureForDisplay(const std::string& path) override
    {
        return Bound(inner_->LoadPictureForDisplay(path));
    }
    PreviewHandle DecodeJpeg(const uint8_t* data, uint32_t length) override
    {
        return Bound(inner_->DecodeJpeg(data, length));
    }
    PreviewHandle CreateDib(const uint8_t* info, const uint8_t* rows) override
    {
        BitmapInfoHeader header;
        std::memcpy(&header, info, sizeof header);
        const uint64_t height = header.height < 0 ? 0 - static_cast<int64_t>(header.height) : header.height;
        if (header.width > 0 && static_cast<uint64_t>(header.width) * height > kMaxPixels) return 0;
        return inner_->CreateDib(info, rows);
    }
    DibAccess DescribeDib(PreviewHandle h) override { return inner_->DescribeDib(h); }
    bool ReadDibHeader(PreviewHandle h, BitmapInfoHeader& header) override { return inner_->ReadDibHeader(h, header); }
    bool ScaleDib(PreviewHandle h, int32_t w, int32_t hh) override { return inner_->ScaleDib(h, w, hh); }
    bool WriteJpegFile(const std::string& p, PreviewHandle h, int q, int o) override
    {
        return inner_->WriteJpegFile(p, h, q, o);
    }
    void ReleaseDib(PreviewHandle h) override { inner_->ReleaseDib(h); }

private:
    PreviewHandle Bound(PreviewHandle h)
    {
        BitmapInfoHeader header;
        if (h != 0 && inner_->ReadDibHeader(h, header)) {
            const uint64_t height = header.height < 0 ? 0 - static_cast<int64_t>(header.height) : header.height;
            if (static_cast<uint64_t>(header.width) * height > kMaxPixels) {
                inner_->ReleaseDib(h);
                return 0;
            }
        }
        return h;
    }

    std::unique_ptr<ImageLibrary> inner_ = CreateBuiltInImageLibrary();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BoundedLibrary library;
    static ImageLibrary* const previous = SetCurrentImageLibrary(&library);
    (void)previous;

    // The editor never opens more than 983040 bytes.
    if (size > 983040) return 0;
    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(data, static_cast<uint32_t>(size));

    // Every listed record holds bounded strings.
    for (const auto& url : document.urls) {
        if (url->url.size() > kMaxUrlBytes || url->target.size() > kMaxTargetBytes) __builtin_trap();
    }
    for (const auto& text : document.editTexts) {
        if (text->initialText.size() > kMaxTextBytes) __builtin_trap();
    }
    if (document.images.Count() > kDocumentListCapacity) __builtin_trap();
    return 0;
}
