// The working-file workflow: open, load, apply, save, help, stop, play and drops.
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <cctype>

#include "app/window/EditorWindow.h"
#include "app/window/WorkingFiles.h"
#include "platform/ErrorReport.h"
#include "platform/FileAccess.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace {

constexpr const char* kSwfFilter = "SWFファイル|*.swf|";
constexpr const char* kSaveFilter = "FLASH Shock Wave files|*.swf|";

// The text after the last point of the path, lower-cased; empty when there is no point.
std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

void EditorWindow::OpenMovie()
{
    std::string path;
    if (!dialogs_->AskOpenFileName("swf", kSwfFilter, path)) return;
    OpenMovieFile(path);
}

void EditorWindow::OpenMovieFile(const std::string& path)
{
    // The size is checked before the copy, so that a refused movie leaves the working file
    // (and the applied edits it may hold) alone.
    if (QueryFileSize(path) > MaxMovieBytes) {
        ShowPlainMessage(MovieTooLargeMessage(MaxMovieBytes));
        return;
    }
    // The new movie takes the working file's place and the document's: applied but unsaved
    // edits and registrations not yet applied are asked about first, as when the window closes.
    if (!ConfirmLeave()) return;
    if (!SameFile(path, workingFile_) && !CopyFileAtomically(path, workingFile_, OutputKind::PrivateFile)) {
        ShowPlainMessage(CopyFailedMessage(path));
        return;
    }
    LoadMovie(workingFile_);
    // What was opened is what a later edit is compared with.
    ReadFileInto(workingFile_, cleanMovie_);
    // The pictures chosen for the previous movie belong to none of this one's bitmaps.
    pendingImageCount_ = 0;
    pendingImagePath_.clear();
    ForgetUnusedPendingPictures();
    RemoveUnusedPictureCopies();
    update();
}

void EditorWindow::ResetSlider(QSlider* slider, int32_t count)
{
    slider->setRange(0, count > 0 ? count - 1 : 0);
    slider->setValue(0);
}

void EditorWindow::LoadMovie(const std::string& path)
{
    if (QueryFileSize(path) > MaxMovieBytes) {
        ShowPlainMessage(MovieTooLargeMessage(MaxMovieBytes));
        return;
    }
    document_.reset();
    imagePreview_ = {};
    document_ = std::make_unique<SwfDocument>(path);

    player_->Movie(placeholderMovie_);
    player_->Movie(path);
    player_->Play();
    const int32_t frames = player_->TotalFrames();
    frameSlider_->setRange(0, frames > 0 ? frames - 1 : 0);
    frameSlider_->setValue(0);

    for (const ItemListInfo& list : ItemLists()) {
        const int32_t count = list.count(*document_);
        ResetSlider(ListSlider(list.list), count);
        ShowListBlock(list.list, count == 0);
    }
    update();
}

void EditorWindow::SaveMovie()
{
    if (!document_ || !FileExists(workingFile_)) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    std::string path;
    if (!dialogs_->AskSaveFileName(path, "swf", kSaveFilter)) return;
    if (SameFile(path, workingFile_)) return;  // already there; deleting it would lose the movie
    // The working file goes only once its copy is complete at the chosen name.
    std::vector<uint8_t> saved;
    ReadFileInto(workingFile_, saved);
    // Through a temporary file beside the chosen one, so that the chosen file is either the
    // complete movie or left as it was; a link there is written through.
    if (!CopyFileAtomically(workingFile_, path, OutputKind::UserFile)) {
        ShowPlainMessage(SaveFailedMessage(path, LastFileError().reason));
        return;
    }
    DeleteFileIfExists(workingFile_);
    cleanMovie_ = std::move(saved);
    ++saves_;
}

void EditorWindow::ApplyReplacements()
{
    if (!document_) {
        ShowPlainMessage(kMovieCheckMessage);
        return;
    }
    // A rebuild that could not be written has reported itself; the registrations, the
    // working file and the pending pictures then stay as they were.
    if (!document_->Rebuild(workingFile_, OutputKind::PrivateFile)) return;
    pendingImageCount_ = 0;
    LoadMovie(workingFile_);
    pendingImagePath_.clear();
    ForgetUnusedPendingPictures();
    RemoveUnusedPictureCopies();
    update();
}

void EditorWindow::ShowHelp()
{
    dialogs_->ShowHelp(JoinFolder(startFolder_, kHelpFileName), kHelpTopic);
}

void EditorWindow::StopMovie()
{
    player_->Stop();
}

void EditorWindow::PlayMovie()
{
    player_->Play();
}

void EditorWindow::OnDropFiles(const std::vector<std::string>& paths)
{
    if (paths.size() != 1) {
        ShowPlainMessage(kOneFileMessage);
        return;
    }
    const std::string& path = paths.front();
    const std::string extension = LowerExtension(path);
    if (extension == "swf") {
        OpenMovieFile(path);
    } else if (extension == "jpg") {
        ReplaceImage(path);
    } else if (extension == "mp3") {
        ReplaceSound(path);
    }
}

bool EditorWindow::WorkingFileChanged() const
{
    return document_ && FileExists(workingFile_) && !FileHoldsBytes(workingFile_, cleanMovie_);
}

bool EditorWindow::HasUnappliedReplacements() const
{
    return document_ && (document_->imageReplacements.Count() > 0 || document_->soundReplacements.Count() > 0 ||
                        document_->urlReplacements.Count() > 0 || document_->textReplacements.Count() > 0);
}

bool EditorWindow::HasUnsavedWork() const
{
    return WorkingFileChanged() || HasUnappliedReplacements();
}

bool EditorWindow::ConfirmLeave()
{
    const bool changed = WorkingFileChanged();
    const bool unapplied = HasUnappliedReplacements();
    if (!changed && !unapplied) return true;
    // Save writes the working file; without one (it was saved already) there is nothing to save.
    const bool canSave = FileExists(workingFile_);
    std::string question;
    if (changed) question += std::string(kUnsavedMovieText) + "\n";
    if (unapplied) question += std::string(kUnappliedText) + "\n";
    question += canSave ? kAskSaveText : kAskDiscardText;
    switch (dialogs_->AskLeave(question, canSave)) {
    case LeaveAnswer::Save: {
        const uint32_t before = saves_;
        SaveMovie();
        return saves_ != before;
    }
    case LeaveAnswer::Discard:
        return true;
    case LeaveAnswer::Cancel:
        break;
    }
    return false;
}
