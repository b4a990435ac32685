// The sliders that select the items, the info lines and the two preview panes.
#include <QLineEdit>
#include <QSlider>
#include <cstdio>
#include <iterator>
#include <vector>

#include "app/controls/DibImage.h"
#include "app/controls/PreviewPane.h"
#include "app/window/EditorWindow.h"
#include "platform/ImageLibrary.h"

// Reacts to the slider that moved. The image slider switches the pending path to the newly
// selected bitmap, the frame slider reloads the working file before seeking, and the others
// refresh their info line.
void EditorWindow::OnHScroll(int, int, QSlider* control)
{
    // The position is read from the control itself, never from the notification.
    if (control == imageSlider_) {
        if (!document_ || document_->images.Count() == 0) return;
        const ImageEntry* entry = document_->images.At(imageSlider_->sliderPosition());
        if (!entry) return;
        const int32_t i = FindPendingImage(entry->id);
        // An empty path stands for a bitmap without a pending picture; DrawPendingPreview returns
        // at once on it.
        pendingImagePath_ = i == -1 ? std::string() : pendingImages_[static_cast<size_t>(i)].path;
        update();
    } else if (control == frameSlider_) {
        if (!document_) return;
        // The player is pointed away and back, so that it reads the working file anew.
        player_->Movie(placeholderMovie_);
        player_->Movie(workingFile_);
        player_->GotoFrame(frameSlider_->sliderPosition());
    } else {
        // The other lists show the selected item's info line.
        for (const ItemListInfo& list : ItemLists()) {
            if (control == ListSlider(list.list) && document_ && list.count(*document_) > 0) {
                ShowListBlock(list.list, false);
            }
        }
    }
}

// Returns the slot of this bitmap id in pendingImages_, or -1. Only the first pendingImageCount_
// slots count: opening or applying a movie resets the count and leaves the old entries in the
// array.
int32_t EditorWindow::FindPendingImage(uint32_t id) const
{
    for (uint32_t i = 0; i < pendingImageCount_ && i < pendingImages_.size(); ++i) {
        if (pendingImages_[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
}

namespace {

void ShowLine(QLineEdit* line, const std::string& text)
{
    line->setText(QString::fromStdString(text));
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    line->setCursorPosition(0);
}

std::string IdLine(uint16_t id, const std::string& rest)
{
    char head[32];
    // Id 7 is padded to "ID =  7  " and id 12 gives "ID = 12  ". A 16-bit id has at most five
    // digits, so the buffer is large enough.
    std::snprintf(head, sizeof head, "ID = %2d  ", static_cast<int>(id));
    return head + rest;
}

}  // namespace

QSlider* EditorWindow::ListSlider(ItemList list) const
{
    switch (list) {
    case ItemList::Images: return imageSlider_;
    case ItemList::Sounds: return soundSlider_;
    case ItemList::Urls: return urlSlider_;
    case ItemList::EditTexts: return textSlider_;
    }
    return nullptr;
}

// Shows the selected item of one list, or blanks its display when the list is empty. The position
// comes from the slider, so LoadMovie resets the slider's range and value before calling this.
void EditorWindow::ShowListBlock(ItemList list, bool empty)
{
    const int32_t position = ListSlider(list)->sliderPosition();
    switch (list) {
    case ItemList::Images:
        if (empty) {
            ClearImagePreview();
        } else {
            DrawImagePreview(document_.get(), position, kImagePreviewWidthLimit);
        }
        break;
    case ItemList::Sounds:
        if (empty) {
            soundInfo_->clear();
        } else {
            ShowSoundInfo(position);
        }
        break;
    case ItemList::Urls:
        if (empty) {
            urlInfo_->clear();
        } else {
            ShowUrlInfo(position);
        }
        break;
    case ItemList::EditTexts:
        if (empty) {
            textInfo_->clear();
        } else {
            ShowTextInfo(position);
        }
        break;
    }
}

void EditorWindow::ShowSoundInfo(int32_t index)
{
    const SoundEntry* entry = document_ ? document_->sounds.At(index) : nullptr;
    if (!entry) return;
    // Whole seconds, truncated.
    const int64_t seconds = entry->rate ? static_cast<int64_t>(static_cast<double>(entry->sampleCount) / entry->rate) : 0;
    char line[64];
    // For example, 2,000,000 samples at a rate of 22050 last 90.7 seconds, cut to 90 and shown as
    // 01:30. A rate of zero shows 00:00, and minutes run on past 59.
    std::snprintf(line, sizeof line, "ID = %2d  Time = %02lld:%02lld", static_cast<int>(entry->id),
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    ShowLine(soundInfo_, line);
}

void EditorWindow::ShowUrlInfo(int32_t index)
{
    const UrlEntry* entry = document_ ? document_->urls.At(index) : nullptr;
    if (!entry) return;
    // The number shown is the button's id, the same one ReplaceUrl registers a new address under.
    ShowLine(urlInfo_, IdLine(entry->buttonId, BytesToDisplay(entry->url, MovieCodePage())));
}

void EditorWindow::ShowTextInfo(int32_t index)
{
    const EditTextEntry* entry = document_ ? document_->editTexts.At(index) : nullptr;
    if (!entry) return;
    ShowLine(textInfo_, IdLine(entry->id, BytesToDisplay(entry->initialText, MovieCodePage())));
}

// Draws the selected bitmap once and keeps the finished pane image in imagePreview_, so that
// repeated calls for the same selection only show it again.
void EditorWindow::DrawImagePreview(SwfDocument* movie, int32_t index, int32_t limit)
{
    if (!movie || index < 0 || index >= movie->images.Count()) return;
    const ImageEntry* entry = movie->images.At(index);
    KeptPreview& kept = imagePreview_;
    // The movie is compared by address, which a new document could reuse; LoadMovie therefore also
    // empties imagePreview_ when it replaces the document.
    const bool same = kept.movie == movie && kept.index == index && kept.limit == limit &&
                      kept.preview == entry->preview && kept.width == entry->width && kept.height == entry->height &&
                      kept.area.size() == imagePane_->AreaSize();
    if (!same) {
        QImage area = imagePane_->WhiteArea();
        const QRect target = PlaceWidthCapped(entry->width, entry->height, limit, area.width(), area.height());
        if (!target.isNull() && entry->preview != 0) {
            DrawStretched(area, target, ImageOfHandle(entry->preview), entry->width, entry->height);
        }
        // A bitmap that could not be drawn keeps its white area too.
        kept = {movie, index, limit, entry->preview, entry->width, entry->height, area};
    }
    imagePane_->Show(kept.area);
}

void EditorWindow::ClearImagePreview()
{
    imagePane_->Show(imagePane_->WhiteArea());
}

// Returns the pane image for a picture file, decoding it only when nothing fitting is kept or
// reload is set. The reference points into pendingPictures_ and is valid until that entry is
// erased or overwritten.
const QImage& EditorWindow::PendingPicture(const std::string& path, int32_t limit, bool reload)
{
    auto found = pendingPictures_.find(path);
    if (!reload && found != pendingPictures_.end() && found->second.limit == limit &&
        found->second.area.size() == pendingPane_->AreaSize())
        return found->second.area;

    QImage area = pendingPane_->WhiteArea();
    ImageLibrary& library = CurrentImageLibrary();
    const PreviewHandle handle = library.LoadPictureForDisplay(path);
    if (handle != 0) {
        BitmapInfoHeader header;
        header.size = 0;
        header.planes = 0;
        if (library.ReadDibHeader(handle, header)) {
            const int32_t w = header.width;
            // A negative height marks a bitmap stored top row first; -240 is placed as 240.
            const int32_t h = header.height < 0 ? -header.height : header.height;
            const QRect target = PlaceHeightCapped(w, h, limit, area.width(), area.height());
            if (!target.isNull()) DrawStretched(area, target, ImageOfHandle(handle), w, h);
        }
        // The pixels have been drawn into area by now, and area is what is kept, so the handle is
        // no longer needed.
        library.ReleaseDib(handle);
    }
    KeptPicture& kept = pendingPictures_[path];
    // A file that failed to load is kept as a white area, so paints do not try to decode it again.
    kept = {limit, area};
    return kept.area;
}

// Drops kept pictures that neither the pending path nor a live table slot names. Callers update
// both first, otherwise a picture still wanted would be erased.
void EditorWindow::ForgetUnusedPendingPictures()
{
    for (auto it = pendingPictures_.begin(); it != pendingPictures_.end();) {
        // The current path is tested apart from the table, because a full table may not hold it.
        bool used = it->first == pendingImagePath_;
        for (uint32_t i = 0; i < pendingImageCount_ && !used; ++i) used = pendingImages_[i].path == it->first;
        it = used ? std::next(it) : pendingPictures_.erase(it);
    }
}

void EditorWindow::DrawPendingPreview(const std::string& path, int32_t limit)
{
    if (path.empty()) return;
    // The picture was decoded when it was chosen; a paint only copies what was kept.
    pendingPane_->Show(PendingPicture(path, limit, false));
}

void EditorWindow::ClearPendingPreview()
{
    pendingPane_->Show(pendingPane_->WhiteArea());
}
