/*
 * Builds the editor window's controls, brings them to their starting state, paints them, and turns
 * button presses, keys, drops and close requests into the window's commands. The constructor runs
 * CreateControls before OnInitDialog, because the latter positions controls and wraps them in the
 * background and button sets. A button press reaches DispatchButtonCommand with only a command id,
 * which finds the window through a file-level pointer that OnInitDialog sets and the destructor
 * clears. Painting reads the loaded document, the image slider's position and the pending
 * picture's path, so those members decide what the two panes show. OnDestroy deletes the working
 * file and its folder, and frees the document and both sets.
 */
#include "app/window/EditorWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QUrl>

#include "app/AppResources.h"
#include "app/controls/BackgroundSet.h"
#include "app/controls/BitmapButtonSet.h"
#include "app/controls/ClickStatic.h"
#include "app/controls/PreviewPane.h"
#include "app/dialogs/DialogUnits.h"
#include "app/player/NullPlayer.h"
#include "app/window/PlayerHost.h"
#include "app/window/WorkingFiles.h"
#include "platform/ErrorReport.h"
#include "platform/Messages.h"

namespace {

// The press hook carries no window pointer, so it looks here. The pointer does not own the window.
EditorWindow* g_window = nullptr;

// One row per button. CreateControls files the widget under `command`, while OnInitDialog walks
// the rows by position and takes the widget at the same index. The two agree only while the rows
// run 0, 1, 2 ... without gaps, so a new command needs its row in the matching place and a larger
// kButtonCount.
struct ButtonLayout {
    int32_t command;
    int controlId;
    const char* caption;
    int normalBitmap;
    int pressedBitmap;
    ControlRect rect;
};

// In ascending command id, so that each button's slot is its command id.
constexpr ButtonLayout kButtons[kButtonCount] = {
    {CmdExit, ControlId::ExitButton, "", 136, 137, {16, 87, 76, 147}},
    {CmdHelp, ControlId::HelpButton, " 　ヘ ル プ", 138, 139, {130, 100, 245, 132}},
    {CmdOpen, ControlId::OpenButton, " 　SWF 読込", 138, 139, {10, 155, 125, 187}},
    {CmdSave, ControlId::SaveButton, " 　SWF 保存", 138, 139, {130, 155, 245, 187}},
    {CmdApply, ControlId::ApplyButton, "　 指定反映", 140, 141, {125, 220, 240, 252}},
    {CmdStop, ControlId::StopButton, " 　画像停止", 140, 141, {10, 620, 125, 652}},
    {CmdPlay, ControlId::PlayButton, " 　画像再開", 140, 141, {125, 620, 240, 652}},
    {CmdImage, ControlId::ImageButton, "　 画像指定", 142, 143, {655, 358, 770, 390}},
    {CmdSound, ControlId::SoundButton, "　Sound指定", 144, 145, {655, 448, 770, 480}},
    {CmdUrl, ControlId::UrlButton, " 　URL 指定", 146, 147, {655, 538, 770, 570}},
    {CmdText, ControlId::TextButton, "    Text 指定", 148, 149, {655, 628, 770, 660}},
    {CmdQr, ControlId::QrButton, "  QR画像生成", 142, 143, {495, 358, 610, 390}},
};

// The button set takes a second hook besides the press hook. Commands run from the press hook, so
// this one has nothing to do.
void ReleaseNothing(int32_t) {}

}  // namespace

std::string CopyFailedMessage(const std::string& path)
{
    return "SWFファイルを作業ファイルにコピーできませんでした。\n" + path;
}

std::string SaveFailedMessage(const std::string& path, const std::string& reason)
{
    std::string text = "ファイルの保存に失敗しました。編集中のムービーはそのまま残っています。\n" + path;
    // An empty reason leaves the line out, so the message never ends in an empty pair of brackets.
    if (!reason.empty()) text += "\n(" + reason + ")";
    return text;
}

std::string PictureCopyFailedMessage(const std::string& path, const std::string& reason)
{
    std::string text = "画像ファイルを作業フォルダにコピーできませんでした。\n" + path;
    if (!reason.empty()) text += "\n(" + reason + ")";
    return text;
}

EditorWindow* CurrentEditorWindow()
{
    return g_window;
}

EditorWindow::EditorWindow(PlayerFactory playerFactory, std::unique_ptr<EditorDialogs> dialogs)
    : QDialog(nullptr), dialogs_(std::move(dialogs))
{
    // The real dialogs need the window as an argument, so they can only be made here and not as
    // the parameter's default.
    if (!dialogs_) dialogs_ = std::make_unique<QtEditorDialogs>(this);
    icon_ = ApplicationIcon();
    CreateControls(playerFactory);
    OnInitDialog();
}

EditorWindow::~EditorWindow()
{
    OnDestroy();
    // A window initialised later has replaced the pointer with itself. The comparison keeps the
    // end of an older window from cutting that one off from its buttons.
    if (g_window == this) g_window = nullptr;
}

// ---- the window's resource ----

QSlider* EditorWindow::CreateSlider(int id)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setObjectName(QString::number(id));
    // The map only finds controls by id; the Qt parent owns them. The handlers below pass
    // sliderPosition() because at actionTriggered Qt has already moved the position but not yet
    // updated value(), which would still give the previous item.
    controls_[id] = slider;
    // Every notification counts: each action of the slider, and the end of a drag.
    connect(slider, &QSlider::actionTriggered, this,
            [this, slider](int action) { OnHScroll(action, slider->sliderPosition(), slider); });
    connect(slider, &QSlider::sliderReleased, this,
            [this, slider] { OnHScroll(QAbstractSlider::SliderNoAction, slider->sliderPosition(), slider); });
    return slider;
}

QLineEdit* EditorWindow::CreateInfoLine(int id)
{
    auto* line = new QLineEdit(this);
    line->setReadOnly(true);
    line->setFrame(true);
    line->setObjectName(QString::number(id));
    controls_[id] = line;
    return line;
}

void EditorWindow::CreateControls(const PlayerFactory& playerFactory)
{
    setWindowTitle(QStringLiteral("Quorvant"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setFixedSize(DialogUnitSize(kMainWindowUnitsX, kMainWindowUnitsY));
    setAcceptDrops(true);

    // The background first, so that every other control lies over it.
    background_ = new ClickStatic(this, false);
    background_->setObjectName(QString::number(ControlId::Background));
    controls_[ControlId::Background] = background_;

    for (const ButtonLayout& layout : kButtons) {
        auto* button = new ClickStatic(this, true);
        button->setObjectName(QString::number(layout.controlId));
        // The faces cover the whole control.
        button->setAttribute(Qt::WA_OpaquePaintEvent, true);
        button->setCursor(Qt::PointingHandCursor);
        // The slot is the command id, which Button() relies on as well.
        buttons_[static_cast<size_t>(layout.command)] = button;
        controls_[layout.controlId] = button;
    }

    playerHost_ = new PlayerHost(this);
    playerHost_->setObjectName(QString::number(ControlId::Player));
    controls_[ControlId::Player] = playerHost_;
    // player_ owns the player even when it is also a child widget of the host. Members are
    // destroyed before the QWidget base deletes its children, and a destroyed widget leaves its
    // parent, so such a player is freed once.
    if (playerFactory) player_ = playerFactory(playerHost_);
    // Covers both an empty factory and one that returned null, so the player's users find an
    // object here after construction.
    if (!player_) player_ = std::make_unique<NullPlayer>(playerHost_);

    frameSlider_ = CreateSlider(ControlId::FrameSlider);
    // OnInitDialog does not touch this slider: its place is set here in dialog units and it keeps
    // its default range. The other four get pixel positions and a 0 .. 0 range there.
    frameSlider_->setGeometry(DialogUnitRect(8, 393, 135, 15));

    imagePane_ = new PreviewPane(this);
    imagePane_->setObjectName(QString::number(ControlId::ImagePane));
    controls_[ControlId::ImagePane] = imagePane_;
    pendingPane_ = new PreviewPane(this);
    pendingPane_->setObjectName(QString::number(ControlId::PendingPane));
    controls_[ControlId::PendingPane] = pendingPane_;

    imageSlider_ = CreateSlider(ControlId::ImageSlider);
    soundInfo_ = CreateInfoLine(ControlId::SoundInfo);
    soundSlider_ = CreateSlider(ControlId::SoundSlider);
    urlInfo_ = CreateInfoLine(ControlId::UrlInfo);
    urlSlider_ = CreateSlider(ControlId::UrlSlider);
    textInfo_ = CreateInfoLine(ControlId::TextInfo);
    textSlider_ = CreateSlider(ControlId::TextSlider);

    aboutAction_ = new QAction(this);
    connect(aboutAction_, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand, 0); });
}

// ---- initialisation ----

bool EditorWindow::OnInitDialog()
{
    // The About entry of the window's menu (on this platform its context menu).
    const QString aboutText = QString::fromUtf8(kAboutMenuText);
    // An empty text leaves the action without one, and contextMenuEvent then opens no menu.
    if (!aboutText.isEmpty()) aboutAction_->setText(aboutText);

    setWindowIcon(icon_);
    // Read once at the start; the placeholder's path is built from it, so a later change of the
    // current folder does not move that path.
    startFolder_ = CurrentFolder();
    g_window = this;

    backgroundSet_ = std::make_unique<BackgroundSet>(background_, ControlRect{0, 0, width(), height()},
                                                     kBitmapBackground);

    // The set's constructor takes the first button and Add takes the rest, which is why the loop
    // starts at 1. Adding in table order gives row i slot i.
    const ButtonLayout& first = kButtons[0];
    buttonSet_ = std::make_unique<BitmapButtonSet>(DispatchButtonCommand, ReleaseNothing, buttons_[0], first.rect,
                                                   first.caption, first.normalBitmap, first.pressedBitmap,
                                                   first.command);
    for (int32_t i = 1; i < kButtonCount; ++i) {
        const ButtonLayout& layout = kButtons[i];
        buttonSet_->Add(buttons_[static_cast<size_t>(i)], layout.rect, layout.caption, layout.normalBitmap,
                        layout.pressedBitmap, layout.command);
    }

    imageSlider_->setGeometry(280, 368, 200, 20);
    soundInfo_->setGeometry(280, 423, 360, 20);
    soundSlider_->setGeometry(280, 456, 200, 20);
    urlInfo_->setGeometry(280, 513, 360, 20);
    urlSlider_->setGeometry(280, 546, 200, 20);
    textInfo_->setGeometry(280, 603, 360, 20);
    textSlider_->setGeometry(280, 636, 200, 20);

    playerHost_->setGeometry(14, 260, 240, 320);
    imagePane_->setGeometry(280, 30, 240, 320);
    pendingPane_->setGeometry(540, 30, 240, 320);

    document_.reset();
    pendingImagePath_.clear();

    tempFolder_ = TemporaryFolder();
    // The working folders of editors that were killed go first; this editor's own is new,
    // so no working file of an earlier run can be in it.
    if (!RuntimeFolder().empty()) RemoveAbandonedFolders(RuntimeFolder());
    RemoveAbandonedFolders(TemporaryFolderPath());
    workingFile_.clear();
    // When the folder cannot be made the path stays empty. That is the mark of having no working
    // file: it brings up the message below, and OnDestroy then has no file to delete.
    if (workingFolder_.Create()) workingFile_ = workingFolder_.File(kWorkingFileName);
    placeholderMovie_ = JoinFolder(startFolder_, kPlaceholderFileName);

    if (!FileExists(placeholderMovie_)) ShowPlainMessage(kMissingPlaceholderMessage);
    if (workingFile_.empty()) ShowPlainMessage(kNoWorkingFolderMessage);

    // With the range 0 .. 0 the thumb cannot move, the same state an empty list gets after a load.
    for (QSlider* slider : {imageSlider_, soundSlider_, urlSlider_, textSlider_}) {
        slider->setRange(0, 0);
        slider->setValue(0);
    }
    ClearImagePreview();
    ClearPendingPreview();
    pendingImageCount_ = 0;
    return true;
}

// ---- painting ----

void EditorWindow::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void EditorWindow::OnPaint()
{
    // A minimised window is drawn by the window manager, with the window's icon.
    if (isMinimized()) return;
    // Both sets are missing before OnInitDialog has built them and after OnDestroy has freed them,
    // and a paint must survive either.
    if (backgroundSet_) backgroundSet_->PaintAll();
    if (buttonSet_) buttonSet_->PaintAll();
    if (document_) {
        // The slider position is the bitmap's index in the document, so the preview follows the
        // thumb during a drag.
        DrawImagePreview(document_.get(), imageSlider_->sliderPosition(), kImagePreviewWidthLimit);
    } else {
        ClearImagePreview();
    }
    if (!pendingImagePath_.empty()) {
        DrawPendingPreview(pendingImagePath_, kPendingPreviewHeightLimit);
    } else {
        ClearPendingPreview();
    }
    // The child controls paint themselves over the background; Qt draws them after the window.
}

// ---- the window's menu ----

void EditorWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (aboutAction_->text().isEmpty()) return;
    QMenu menu(this);
    menu.addAction(aboutAction_);
    // exec() returns only when the menu has closed. The menu lives on the stack, but the action
    // belongs to the window and can be shown again.
    menu.exec(event->globalPos());
}

void EditorWindow::OnSysCommand(uint32_t id, intptr_t)
{
    // The low four bits are masked off because Windows-style system commands reserve them: 0x13 &
    // 0xFFF0 is 0x10, which still opens the About box.
    if ((id & 0xFFF0u) == kAboutCommand) dialogs_->ShowAbout();
    // The other entries of the window menu belong to the window manager.
}

// ---- keys and drops ----

void EditorWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape end an ordinary dialog; this window is closed only by its close box
    // and its exit button, so that a stray key never throws away unsaved edits.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting without calling the base class is what stops the key: QDialog would reject the
        // dialog on Escape and press the default button on Enter.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    // The close box and the exit button alike: unsaved work is not thrown away unasked.
    if (!ConfirmLeave()) {
        // An ignored close event keeps the window open with its edits. Nothing is cleaned up on an
        // accepted close either; that waits for the destructor.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts a drag with URLs of whatever kind. dropEvent keeps just the local files, so a drop
    // of web links alone hands OnDropFiles an empty list.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

// ---- destruction ----

void EditorWindow::OnDestroy()
{
    // OnDestroy is public and the destructor calls it again, so the flag makes the second call do
    // nothing.
    if (destroyed_) return;
    destroyed_ = true;
    if (!workingFile_.empty()) DeleteFileIfExists(workingFile_);
    workingFolder_.Remove();
    document_.reset();
    // The sets were given pointers to the child controls. They go here, while those controls still
    // exist, since Qt deletes the children only in the base class destructor.
    backgroundSet_.reset();
    buttonSet_.reset();
}

// ---- the button dispatcher ----

void DispatchButtonCommand(int32_t id)
{
    EditorWindow* window = g_window;
    // A press before initialisation or after the window's end is dropped.
    if (!window) return;
    switch (id) {
    case CmdExit:
        // A quit request: the window closes once the press has been handled.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        break;
    case CmdHelp:
        window->ShowHelp();
        break;
    case CmdOpen:
        window->OpenMovie();
        break;
    case CmdSave:
        window->SaveMovie();
        break;
    case CmdApply:
        window->ApplyReplacements();
        break;
    case CmdStop:
        window->StopMovie();
        break;
    case CmdPlay:
        window->PlayMovie();
        break;
    case CmdImage:
    case CmdSound:
    case CmdUrl:
    case CmdText:
        window->DispatchReplacementCommand(id);
        break;
    case CmdQr:
        // Without a loaded movie the user is told to choose one first, and no QR picture is made.
        if (!window->Document()) {
            ShowPlainMessage(kMovieCheckMessage);
        } else {
            window->GenerateQrImage();
        }
        break;
    default:
        break;
    }
}

// ---- the controls ----

QWidget* EditorWindow::Control(int id) const
{
    // find() rather than operator[], which would add a null entry for an unknown id and cannot be
    // used in a const method.
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QSlider* EditorWindow::Slider(int id) const
{
    // Gives null for an unknown id and also for a control of another class:
    // Slider(ControlId::SoundInfo) finds a line edit, so the cast fails. InfoLine and Pane work
    // the same way, and callers must check the result.
    return qobject_cast<QSlider*>(Control(id));
}

QLineEdit* EditorWindow::InfoLine(int id) const
{
    return qobject_cast<QLineEdit*>(Control(id));
}

PreviewPane* EditorWindow::Pane(int id) const
{
    return qobject_cast<PreviewPane*>(Control(id));
}

ClickStatic* EditorWindow::Button(int32_t command) const
{
    // Valid commands are 0 to 11; -1 or 12 gives null instead of reading outside the array.
    return command >= 0 && command < kButtonCount ? buttons_[static_cast<size_t>(command)] : nullptr;
}

CodePage EditorWindow::MovieCodePage() const
{
    // Version 0 stands in when no movie is loaded, so the call is valid at any time.
    return CodePageForVersion(document_ ? document_->Version() : 0);
}
