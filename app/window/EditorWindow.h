// The main window: the painted background and buttons, the player, the two preview panes,
// the five sliders and the three info lines, and every command behind them.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dialogs/EditorDialogs.h"
#include "app/player/MoviePlayer.h"
#include "platform/PrivateFolder.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/document/SwfDocument.h"

class BackgroundSet;
class BitmapButtonSet;
class ClickStatic;
class PreviewPane;
class QAction;
class QLineEdit;
class QSlider;

// The command ids of the buttons; a button's slot in the button set is its command id.
enum ButtonCommand : int32_t {
    CmdExit = 0,
    CmdHelp = 1,
    CmdOpen = 2,
    CmdSave = 3,
    CmdApply = 4,
    CmdStop = 5,
    CmdPlay = 6,
    CmdImage = 7,
    CmdSound = 8,
    CmdUrl = 9,
    CmdText = 10,
    CmdQr = 11,
};
inline constexpr int32_t kButtonCount = 12;

// Control ids of the window's resource.
namespace ControlId {
inline constexpr int Background = 1043;
inline constexpr int Player = 1026;
inline constexpr int FrameSlider = 1036;
inline constexpr int ImagePane = 1017;
inline constexpr int PendingPane = 1037;
inline constexpr int ImageSlider = 1028;
inline constexpr int SoundInfo = 1029;
inline constexpr int SoundSlider = 1030;
inline constexpr int UrlInfo = 1031;
inline constexpr int UrlSlider = 1040;
inline constexpr int TextInfo = 1039;
inline constexpr int TextSlider = 1032;
inline constexpr int ExitButton = 1044;
inline constexpr int HelpButton = 1012;
inline constexpr int OpenButton = 1050;
inline constexpr int SaveButton = 1045;
inline constexpr int ApplyButton = 1046;
inline constexpr int StopButton = 1052;
inline constexpr int PlayButton = 1051;
inline constexpr int ImageButton = 1064;
inline constexpr int SoundButton = 1063;
inline constexpr int UrlButton = 1061;
inline constexpr int TextButton = 1062;
inline constexpr int QrButton = 1013;
}  // namespace ControlId

// The About entry (string resource 101) and its command id.
inline constexpr const char* kAboutMenuText = "Vantrel のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr uint32_t kAboutCommand = 0x10;

inline constexpr const char* kWorkingFileName = "__temporary.swf";
inline constexpr const char* kPlaceholderFileName = "__dummy.swf";
inline constexpr const char* kHelpFileName = "Quorvant.chm";
inline constexpr const char* kHelpTopic = "index.htm";
inline constexpr const char* kQrPictureName = "temp_qr.jpg";

inline constexpr int32_t kMaxPendingImages = 32;
inline constexpr int32_t kImagePreviewWidthLimit = 240;
inline constexpr int32_t kPendingPreviewHeightLimit = 320;

// The messages of the window's commands.
inline constexpr const char* kMovieCheckMessage = "先にFlashファイルを選択して下さい。";
inline constexpr const char* kMissingPlaceholderMessage = "カレントディレクトリに __dummy.swf が見つかりません。";
inline constexpr const char* kOneFileMessage = "ファイルは一つずつしかドロップできません。";
// An open whose copy into the working file failed, and a save that did not reach its file.
std::string CopyFailedMessage(const std::string& path);
std::string SaveFailedMessage(const std::string& path, const std::string& reason = {});
// The question before closing with unsaved work: its parts.
inline constexpr const char* kUnsavedMovieText = "編集したムービーが保存されていません。";
inline constexpr const char* kUnappliedText = "指定反映していない置き換えがあります。保存するムービーには入りません。";
inline constexpr const char* kAskSaveText = "終了する前に保存しますか？";
inline constexpr const char* kAskDiscardText = "終了すると失われます。保存せずに終了しますか？";
// A chosen picture that could not be copied into the working folder, with the reason.
std::string PictureCopyFailedMessage(const std::string& path, const std::string& reason);
inline constexpr const char* kQrFailedMessage = "QRコード画像を作成できませんでした。";
inline constexpr const char* kNoWorkingFolderMessage = "作業フォルダを作成できませんでした。SWFファイルは読み込めません。";

// A picture chosen for a bitmap since the last apply.
struct PendingImage {
    uint32_t id = 0;
    std::string path;
};

class EditorWindow : public QDialog {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<MoviePlayer>(QWidget* parent)>;

    // Builds the window's controls, creates the player in its place through the factory and
    // initialises the window. Without dialogs the real ones are used.
    explicit EditorWindow(PlayerFactory playerFactory, std::unique_ptr<EditorDialogs> dialogs = nullptr);
    ~EditorWindow() override;

    // ---- the window ----
    bool OnInitDialog();
    void OnPaint();
    void OnSysCommand(uint32_t id, intptr_t parameter);
    void OnDestroy();

    // ---- the editing commands ----
    void OpenMovie();
    void LoadMovie(const std::string& path);
    void SaveMovie();
    void ApplyReplacements();
    void ShowHelp();
    void StopMovie();
    void PlayMovie();
    void OnDropFiles(const std::vector<std::string>& paths);

    // True when closing now would lose work: the working file differs from the movie last
    // opened or saved, or replacements are registered and not applied.
    bool HasUnsavedWork() const;
    bool WorkingFileChanged() const;
    bool HasUnappliedReplacements() const;
    // Asks what to do with unsaved work (nothing is asked without any); true when the window
    // may close, or another movie take this one's place: the work was saved or the user gave
    // it up.
    bool ConfirmLeave();

    // ---- the replacement commands ----
    void DispatchReplacementCommand(int32_t id);
    void ReplaceImage(const std::string& path);
    void ReplaceSound(const std::string& path);
    void ReplaceUrl();
    void ReplaceText();
    void GenerateQrImage();

    // ---- selection and previews ----
    void OnHScroll(int code, int position, QSlider* control);
    int32_t FindPendingImage(uint32_t id) const;
    void ShowSoundInfo(int32_t index);
    void ShowUrlInfo(int32_t index);
    void ShowTextInfo(int32_t index);
    // The slider of one of the document's lists, and its block after a load: the first item
    // shown, or the block emptied when the list is.
    QSlider* ListSlider(ItemList list) const;
    void ShowListBlock(ItemList list, bool empty);
    void DrawImagePreview(SwfDocument* movie, int32_t index, int32_t limit);
    void ClearImagePreview();
    void DrawPendingPreview(const std::string& path, int32_t limit);
    void ClearPendingPreview();

    // ---- the controls, by id ----
    QWidget* Control(int id) const;
    QSlider* Slider(int id) const;
    QLineEdit* InfoLine(int id) const;
    PreviewPane* Pane(int id) const;
    ClickStatic* Button(int32_t command) const;
    MoviePlayer* Player() const { return player_.get(); }
    // The loaded movie; null before a movie is opened.
    const SwfDocument* Document() const { return document_.get(); }
    // The code page of the loaded movie's strings.
    CodePage MovieCodePage() const;

    // The folder private to this editor process that holds its working file and its other
    // working copies; removed with everything in it when the window goes. Empty when it
    // could not be made.
    const std::string& WorkingFolder() const { return workingFolder_.Path(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The tests read and set the state below through this one door.
    friend struct EditorWindowTestAccess;

    // ---- the window's state ----
    // The loaded movie and its registrations; null before a movie is opened.
    std::unique_ptr<SwfDocument> document_;
    std::string startFolder_;
    std::string tempFolder_;
    std::string workingFile_;
    std::string placeholderMovie_;
    // The picture the pending pane shows: the one registered for the selected bitmap.
    std::string pendingImagePath_;
    std::array<PendingImage, kMaxPendingImages> pendingImages_;
    uint32_t pendingImageCount_ = 0;

    // The controls of the window's resource, before initialisation moves them.
    void CreateControls(const PlayerFactory& playerFactory);
    QSlider* CreateSlider(int id);
    QLineEdit* CreateInfoLine(int id);
    // Open and drop of a movie: the size check, the copy into the working file, the load.
    void OpenMovieFile(const std::string& path);
    // A slider's range after a load: 0 .. count - 1, or 0 .. 0 for an empty list; position 0.
    static void ResetSlider(QSlider* slider, int32_t count);
    // The pending pane's content for a picture file: the picture decoded once and scaled
    // into a white area of the pane's size. Kept until the picture is chosen again or the
    // pending pictures are forgotten, so that a paint only copies it.
    const QImage& PendingPicture(const std::string& path, int32_t limit, bool reload);
    // Forgets the kept pictures no pending record shows any more.
    void ForgetUnusedPendingPictures();
    // Deletes the copies of registered pictures that neither the document's registrations
    // nor the pending records name any more.
    void RemoveUnusedPictureCopies();
    // The copies of chosen pictures in the working folder, and how many were made.
    std::set<std::string> registeredCopies_;
    uint32_t pictureCopies_ = 0;

    struct KeptPicture {
        int32_t limit = 0;
        QImage area;
    };
    std::map<std::string, KeptPicture> pendingPictures_;
    // The image pane's content for the selected bitmap, made again only when the bitmap,
    // its preview or the pane changes.
    struct KeptPreview {
        const SwfDocument* movie = nullptr;
        int32_t index = -1;
        int32_t limit = 0;
        PreviewHandle preview = 0;
        int32_t width = 0;
        int32_t height = 0;
        QImage area;
    };
    KeptPreview imagePreview_;

    // The bytes of the movie last opened or saved: the working file holds no unsaved edits
    // while it holds these.
    std::vector<uint8_t> cleanMovie_;
    // Counts the saves that reached their file.
    uint32_t saves_ = 0;

    PrivateFolder workingFolder_;
    std::unique_ptr<EditorDialogs> dialogs_;
    std::unique_ptr<MoviePlayer> player_;
    std::unique_ptr<BackgroundSet> backgroundSet_;
    std::unique_ptr<BitmapButtonSet> buttonSet_;
    QIcon icon_;
    QAction* aboutAction_ = nullptr;
    bool destroyed_ = false;

    std::map<int, QWidget*> controls_;
    ClickStatic* background_ = nullptr;
    std::array<ClickStatic*, kButtonCount> buttons_{};
    QWidget* playerHost_ = nullptr;
    QSlider* frameSlider_ = nullptr;
    QSlider* imageSlider_ = nullptr;
    QSlider* soundSlider_ = nullptr;
    QSlider* urlSlider_ = nullptr;
    QSlider* textSlider_ = nullptr;
    PreviewPane* imagePane_ = nullptr;
    PreviewPane* pendingPane_ = nullptr;
    QLineEdit* soundInfo_ = nullptr;
    QLineEdit* urlInfo_ = nullptr;
    QLineEdit* textInfo_ = nullptr;
};

// The press hook of the button set: runs the command of the id on the one editor window.
void DispatchButtonCommand(int32_t id);
// The one editor window, set by its initialisation; null before and after it.
EditorWindow* CurrentEditorWindow();
