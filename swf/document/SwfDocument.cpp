#include "swf/document/SwfDocument.h"

#include <cstring>
#include <utility>

#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "platform/Files.h"

namespace {

template <typename T, typename Key>
int32_t FindBy(const PointerList<T>& list, Key T::*field, uint16_t value)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (static_cast<uint16_t>(list.At(i)->*field) == value) return i;
    }
    return -1;
}

}  // namespace

SwfDocument::SwfDocument(const std::string& path)
{
    const uint32_t fileSize = QueryFileSize(path);
    bytes_ = ByteBlock::Adopt(AllocZeroed(fileSize), fileSize);
    data = bytes_.data();
    if (data) {
        if (!ReadWholeFile(path, data, size, fileSize)) {
            ShowPlainMessage(MessageCode::FileReadFailed, "ファイルの読み込みに失敗しました。");
            size = 0;
        }
    }
    AnalyseMovie(*this);
}

SwfDocument::SwfDocument(const uint8_t* bytes, uint32_t byteCount) : SwfDocument(bytes, byteCount, Previews::Made) {}

SwfDocument::SwfDocument(const uint8_t* bytes, uint32_t byteCount, Previews previews)
{
    makePreviews = previews != Previews::Skipped;
    keepPreviews = previews == Previews::Made;
    bytes_ = ByteBlock::Adopt(AllocZeroed(byteCount), byteCount);
    data = bytes_.data();
    if (data) {
        if (byteCount > 0) std::memcpy(data, bytes, byteCount);
        size = byteCount;
    }
    AnalyseMovie(*this);
}

SwfDocument::SwfDocument(ByteBlock&& bytes, Previews previews)
{
    makePreviews = previews != Previews::Skipped;
    keepPreviews = previews == Previews::Made;
    if (bytes.size() > UINT32_MAX) {
        ReportError(ErrDataTooLarge);
    } else if (bytes.data()) {
        bytes_ = std::move(bytes);
        size = static_cast<uint32_t>(bytes_.size());
        data = bytes_.data();
    }
    AnalyseMovie(*this);
}

SwfDocument::~SwfDocument()
{
    ImageLibrary& library = CurrentImageLibrary();
    for (const auto& entry : images) {
        if (entry->preview != 0) library.ReleaseDib(entry->preview);
    }
    images_.Clear();
}

int32_t SwfDocument::FindImageById(uint16_t id) const
{
    return FindBy(images, &ImageEntry::id, id);
}

int32_t SwfDocument::FindImageByShape(uint16_t shapeId) const
{
    return FindBy(images, &ImageEntry::shapeId, shapeId);
}

int32_t SwfDocument::FindImageByDepth(uint16_t depth) const
{
    return FindBy(images, &ImageEntry::depth, depth);
}

int32_t SwfDocument::FindEditTextById(uint16_t id) const
{
    return FindBy(editTexts, &EditTextEntry::id, id);
}

int32_t SwfDocument::FindSoundById(uint16_t id) const
{
    return FindBy(sounds, &SoundEntry::id, id);
}

int32_t SwfDocument::FindUrlByButton(uint16_t buttonId) const
{
    return FindBy(urls, &UrlEntry::buttonId, buttonId);
}

int32_t SwfDocument::FindImageReplacement(uint16_t id) const
{
    return FindBy(imageReplacements, &ImageReplacement::id, id);
}

int32_t SwfDocument::FindSoundReplacement(uint16_t id) const
{
    return FindBy(soundReplacements, &SoundReplacement::id, id);
}

int32_t SwfDocument::FindUrlReplacement(uint16_t buttonId) const
{
    return FindBy(urlReplacements, &UrlReplacement::buttonId, buttonId);
}

int32_t SwfDocument::FindTextReplacement(uint16_t id) const
{
    return FindBy(textReplacements, &TextReplacement::id, id);
}

void SwfDocument::RemoveImageReplacement(int32_t index)
{
    imageReplacements_.RemoveAt(index);
}

void SwfDocument::RemoveSoundReplacement(int32_t index)
{
    soundReplacements_.RemoveAt(index);
}

void SwfDocument::RemoveUrlReplacement(int32_t index)
{
    urlReplacements_.RemoveAt(index);
}

void SwfDocument::RemoveTextReplacement(int32_t index)
{
    textReplacements_.RemoveAt(index);
}
