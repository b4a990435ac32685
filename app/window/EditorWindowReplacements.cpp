// The commands that register a replacement for the selected bitmap, sound, URL or text.
#include <QSlider>

#include "app/window/EditorWindow.h"
#include "app/window/WorkingFiles.h"
#include "platform/FileAccess.h"
#include "platform/Messages.h"

namespace {

constexpr const char* kJpegFilter = "JPEGファイル|*.jpg|";
constexpr const char* kMp3Filter = "MP3ファイル|*.mp3|";

}  // namespace

void EditorWindow::DispatchReplacementCommand(int32_t id)
{
    std::string path;
    switch (id) {
    case CmdImage:
        if (!document_) {
            ShowPlainMessage(kMovieCheckMessage);
        } else if (dialogs_->AskOpenFileName("jpg", kJpegFilter, path)) {
            ReplaceImage(path);
        }
        break;
    case CmdSound:
        if (!document_) {
            ShowPlainMessage(kMovieCheckMessage);
        } else if (dialogs_->AskOpenFileName("mp3", kMp3Filter, path)) {
            ReplaceSound(path);
        }
        break;
    case CmdUrl:
        ReplaceUrl();
        break;
    case CmdText:
        ReplaceText();
        break;
    default:
        break;
    }
}

void EditorWindow::ReplaceImage(const std::string& path)
{
    if (!document_) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    if (document_->images.Count() == 0) return;
    const ImageEntry* entry = document_->images.At(imageSlider_->sliderPosition());
    if (!entry) return;
    const uint16_t id = entry->id;
    const int32_t i = FindPendingImage(id);

    // The registration keeps a copy of its own of the picture, so that what is applied is the
    // picture chosen now, whatever happens to the chosen file before the apply (the QR command
    // writes the same temp_qr.jpg for every bitmap). A name that is no regular file goes to the
    // registration as it is, which reports it.
    std::string registered = path;
    if (!WorkingFolder().empty() && IsRegularFile(path)) {
        registered = JoinFolder(WorkingFolder(), "picture-" + std::to_string(++pictureCopies_));
        if (!CopyFileAtomically(path, registered, OutputKind::PrivateFile)) {
            ShowPlainMessage(PictureCopyFailedMessage(path, LastFileError().reason));
            return;
        }
        registeredCopies_.insert(registered);
    }
    if (!document_->RegisterImage(id, registered)) {
        // The registration said why. The pane goes back to what stays registered for this
        // bitmap (its earlier picture, or nothing), so a refused picture is never taken for
        // a registered one.
        pendingImagePath_ = i == -1 ? std::string() : pendingImages_[static_cast<size_t>(i)].path;
        ForgetUnusedPendingPictures();
        RemoveUnusedPictureCopies();
        update();
        return;
    }

    // The picture is decoded for the pending pane now, once; paints copy what was kept.
    PendingPicture(registered, kPendingPreviewHeightLimit, true);
    pendingImagePath_ = registered;
    if (i != -1) {
        pendingImages_[static_cast<size_t>(i)] = {id, registered};
    } else if (pendingImageCount_ < pendingImages_.size()) {
        pendingImages_[pendingImageCount_++] = {id, registered};
    }
    // Beyond 32 bitmaps the table keeps its first 32; the registration above stands all the same.
    ForgetUnusedPendingPictures();
    RemoveUnusedPictureCopies();
    update();
}

void EditorWindow::RemoveUnusedPictureCopies()
{
    for (auto it = registeredCopies_.begin(); it != registeredCopies_.end();) {
        bool used = false;
        if (document_) {
            for (const auto& replacement : document_->imageReplacements) used = used || replacement->path == *it;
        }
        for (uint32_t i = 0; i < pendingImageCount_ && !used; ++i) used = pendingImages_[i].path == *it;
        if (used) {
            ++it;
            continue;
        }
        DeleteFileIfExists(*it);
        it = registeredCopies_.erase(it);
    }
}

void EditorWindow::ReplaceSound(const std::string& path)
{
    if (!document_) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    if (document_->sounds.Count() == 0) return;
    const SoundEntry* entry = document_->sounds.At(soundSlider_->sliderPosition());
    if (!entry) return;
    document_->RegisterSound(entry->id, path);
}

void EditorWindow::ReplaceUrl()
{
    if (!document_) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    std::string text = kUrlPreset;
    if (!dialogs_->AskText(MovieCodePage(), text)) return;
    if (IsRefusedUrl(text)) {
        ShowPlainMessage(kUrlMessage);
        return;
    }
    const UrlEntry* entry = document_->urls.At(urlSlider_->sliderPosition());
    if (!entry) return;
    document_->RegisterUrl(entry->buttonId, text);
}

void EditorWindow::ReplaceText()
{
    if (!document_) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    std::string text;
    if (!dialogs_->AskText(MovieCodePage(), text)) return;
    if (text.empty()) ShowPlainMessage(kEmptyTextMessage);
    const EditTextEntry* entry = document_->editTexts.At(textSlider_->sliderPosition());
    if (!entry) {
        ShowPlainMessage(kNoTextMessage);
        return;
    }
    document_->RegisterText(entry->id, text);
}
