// Start-up, the main window's layout, its menu, keys and clean-up.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/controls/BackgroundSet.h"
#include "app/controls/BitmapButtonSet.h"
#include "app/controls/ClickStatic.h"
#include "app/controls/PreviewPane.h"
#include "app/window/WorkingFiles.h"
#include "support/AppTestSupport.h"

namespace {

using namespace apptest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

// These tests open the editor dialog through the shared fixture and check its layout, start-up
// paths, keys, painting and clean-up. Open() builds the window and Close() destroys it, while the
// fixture's dialogs record messages, help and About calls for the tests to read. Environment
// variables, the current folder and folders of other editors are prepared before Open(), because
// the window looks at them as it starts. Open(false) starts without the placeholder movie.
class WindowTest : public WindowFixture {};

TEST_F(WindowTest, HasTheFixedClientAreaCaptionAndDrops)
{
    EditorWindow& window = Open();
    EXPECT_EQ(window.size(), QSize(797, 670));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), QSize(797, 670));
    EXPECT_EQ(window.maximumSize(), QSize(797, 670));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvant"));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WindowTest, PlacesEveryControlWhereTheLayoutSays)
{
    EditorWindow& window = Open();
    struct Place {
        int id;
        QRect rect;
    };
    // QRect takes left, top, width and height, so edges have to be converted: 16, 87, 76, 147
    // becomes 16, 87, 60, 60.
    const Place places[] = {
        {ControlId::Background, QRect(0, 0, 797, 670)},  {ControlId::Player, QRect(14, 260, 240, 320)},
        {ControlId::ImagePane, QRect(280, 30, 240, 320)}, {ControlId::PendingPane, QRect(540, 30, 240, 320)},
        {ControlId::ImageSlider, QRect(280, 368, 200, 20)}, {ControlId::SoundInfo, QRect(280, 423, 360, 20)},
        {ControlId::SoundSlider, QRect(280, 456, 200, 20)}, {ControlId::UrlInfo, QRect(280, 513, 360, 20)},
        {ControlId::UrlSlider, QRect(280, 546, 200, 20)},   {ControlId::TextInfo, QRect(280, 603, 360, 20)},
        {ControlId::TextSlider, QRect(280, 636, 200, 20)},
        // Buttons: left, top, right, bottom 16, 87, 76, 147 and so on.
        {ControlId::ExitButton, QRect(16, 87, 60, 60)},     {ControlId::HelpButton, QRect(130, 100, 115, 32)},
        {ControlId::OpenButton, QRect(10, 155, 115, 32)},   {ControlId::SaveButton, QRect(130, 155, 115, 32)},
        {ControlId::ApplyButton, QRect(125, 220, 115, 32)}, {ControlId::StopButton, QRect(10, 620, 115, 32)},
        {ControlId::PlayButton, QRect(125, 620, 115, 32)},  {ControlId::ImageButton, QRect(655, 358, 115, 32)},
        {ControlId::SoundButton, QRect(655, 448, 115, 32)}, {ControlId::UrlButton, QRect(655, 538, 115, 32)},
        {ControlId::TextButton, QRect(655, 628, 115, 32)},  {ControlId::QrButton, QRect(495, 358, 115, 32)},
    };
    for (const Place& place : places) {
        QWidget* control = window.Control(place.id);
        // The assertion ends the test before a missing control is dereferenced, and prints the id
        // that was not found.
        ASSERT_NE(control, nullptr) << place.id;
        EXPECT_EQ(control->geometry(), place.rect) << place.id;
    }
    // The frame slider keeps its resource position, directly below the player (which ends at 580).
    const QRect frame = window.Control(ControlId::FrameSlider)->geometry();
    EXPECT_EQ(frame.left(), 14);
    EXPECT_GE(frame.top(), 580);
    EXPECT_LT(frame.top(), 600);
    // QRect::bottom() is top + height - 1, so 619 is the last row before the buttons that start at
    // 620.
    EXPECT_LE(frame.bottom(), 619);  // above the stop and play buttons
    // The panes draw on all of their 240 x 320 pixels.
    EXPECT_EQ(window.Pane(ControlId::ImagePane)->AreaSize(), QSize(240, 320));
    for (int id : {ControlId::SoundInfo, ControlId::UrlInfo, ControlId::TextInfo})
        EXPECT_TRUE(window.InfoLine(id)->isReadOnly());
}

TEST_F(WindowTest, ButtonSlotsAreCommandIdsInTheOrderOfTheTable)
{
    EditorWindow& window = Open();
    // The loop below indexes twelve slots, so a different count has to stop the test here.
    ASSERT_EQ(BitmapButtonSet::Count(), 12);
    // The position in this array is the command id and the value is the control id: command 0
    // belongs to control 1044.
    const int controls[] = {1044, 1012, 1050, 1045, 1046, 1052, 1051, 1064, 1063, 1061, 1062, 1013};
    for (int32_t command = 0; command < 12; ++command) {
        ClickStatic* button = window.Button(command);
        EXPECT_EQ(button->CommandId(), command);
        // The surface table and the window must name the same widget, or the picture of one button
        // would land on another.
        EXPECT_EQ(BitmapButtonSet::Surface(command).control, button);
        EXPECT_EQ(window.Control(controls[command]), button);
    }
    EXPECT_EQ(BackgroundSet::Count(), 1);
    EXPECT_EQ(BackgroundSet::Surface(0).control, window.Control(ControlId::Background));
}

TEST_F(WindowTest, InitialisationBuildsTheWorkingPathsAndEmptiesTheSliders)
{
    EditorWindow& window = Open();
    EXPECT_EQ(State(window).startFolder, startFolder_);
    // The temporary folder is stored with a trailing slash, the start folder without one; code
    // that appends a file name has to respect the difference.
    EXPECT_EQ(State(window).tempFolder, tempFolder_ + "/");
    // The working file keeps its name in a folder of this editor's own under $XDG_RUNTIME_DIR.
    const fs::path folder = window.WorkingFolder();
    EXPECT_EQ(folder.parent_path(), fs::path(runtimeFolder_));
    // rfind with position 0 tests for a prefix. The process id is part of the name, and what
    // follows the last dash is left open.
    EXPECT_EQ(folder.filename().string().rfind("quorvant-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(State(window).workingFile, folder.string() + "/__temporary.swf");
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder would fail the
    // directory check.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask 07777 keeps the set-id and sticky bits in the comparison too; access is for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(State(window).placeholderMovie, startFolder_ + "/__dummy.swf");
    EXPECT_EQ(State(window).document, nullptr);
    EXPECT_TRUE(State(window).pendingImagePath.empty());
    EXPECT_EQ(State(window).pendingImageCount, 0u);
    EXPECT_EQ(CurrentEditorWindow(), &window);
    for (int id : {ControlId::ImageSlider, ControlId::SoundSlider, ControlId::UrlSlider, ControlId::TextSlider}) {
        // With minimum and maximum both 0 a slider has nowhere to move until a movie sets its
        // range.
        EXPECT_EQ(window.Slider(id)->minimum(), 0);
        EXPECT_EQ(window.Slider(id)->maximum(), 0);
        EXPECT_EQ(window.Slider(id)->value(), 0);
    }
}

TEST_F(WindowTest, MissingPlaceholderIsReportedOnceAndTheWindowOpens)
{
    EditorWindow& window = Open(false);
    EXPECT_EQ(Texts(), std::vector<std::string>{"カレントディレクトリに __dummy.swf が見つかりません。"});
    EXPECT_EQ(window.size(), QSize(797, 670));
    // Later reloads point the player at the missing file without another message.
    OpenMovie(BuildMovie(RichAssets()));
    // The count is still the one from start-up, so opening a movie added no message.
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(WindowTest, WithoutARuntimeFolderTheWorkingFolderGoesToTheTemporaryFolder)
{
    unsetenv("XDG_RUNTIME_DIR");
    EditorWindow& window = Open();
    EXPECT_EQ(fs::path(window.WorkingFolder()).parent_path(), fs::path(tempFolder_));
    // A runtime folder that takes no folder (here: a file) is passed over as well.
    Close();
    // Creating a folder below a regular file fails, whatever the permissions of the user running
    // the test, which makes this a dependable way to force the fallback.
    WriteFileBytes(root_.File("not-a-folder"), {1});
    setenv("XDG_RUNTIME_DIR", root_.File("not-a-folder").c_str(), 1);
    EditorWindow& again = Open();
    EXPECT_EQ(fs::path(again.WorkingFolder()).parent_path(), fs::path(tempFolder_));
    EXPECT_TRUE(Texts().empty());
}

// Working folders of other editors: one whose lock nobody holds, one without a lock whose
// process is gone, one held by a live process, one without a lock whose process lives, and
// names that are not working folders at all.
TEST_F(WindowTest, OnlyTheWorkingFoldersOfEditorsThatAreGoneAreRemovedAtStart)
{
    const pid_t gone = fork();
    // _exit leaves the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test process.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child still occupies its process id and would look alive.
    // After this call the id belongs to no process, barring reuse.
    waitpid(gone, nullptr, 0);
    auto makeFolder = [](const std::string& parent, const std::string& name, bool withLock) {
        const std::string folder = parent + "/" + name;
        fs::create_directories(folder);
        WriteFileBytes(folder + "/__temporary.swf", {1, 2, 3});
        if (withLock) WriteFileBytes(folder + "/.lock", {});
        return folder;
    };
    const std::string unlocked = makeFolder(runtimeFolder_, "quorvant-" + std::to_string(gone) + "-aaaaaa", true);
    const std::string noLockGone = makeFolder(tempFolder_, "quorvant-" + std::to_string(gone) + "-bbbbbb", false);
    // The name carries the id of the process that is gone, but the lock is taken below: a held
    // lock must outweigh a dead process id.
    const std::string held = makeFolder(runtimeFolder_, "quorvant-" + std::to_string(gone) + "-cccccc", true);
    // Process 1 exists as long as the system runs, so its id serves as the live process.
    const std::string noLockLive = makeFolder(runtimeFolder_, "quorvant-1-dddddd", false);
    const std::string notOurs = makeFolder(runtimeFolder_, "quorvant-notes", true);
    const std::string elsewhere = makeFolder(otherFolder_, "quorvant-1-eeeeee", true);
    // The link's name matches the pattern of a working folder whose process is gone, but its
    // target lies elsewhere. The clean-up must not follow it and empty the target.
    fs::create_directory_symlink(elsewhere, runtimeFolder_ + "/quorvant-" + std::to_string(gone) + "-ffffff");
    // A live editor holds the lock of its folder.
    const int lock = ::open((held + "/.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    // flock belongs to the open file description, so the window's own attempt through another open
    // conflicts even within this process. The descriptor stays open until the checks are done.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    Open();
    EXPECT_FALSE(fs::exists(unlocked));
    EXPECT_FALSE(fs::exists(noLockGone));
    EXPECT_TRUE(fs::exists(held + "/__temporary.swf"));
    EXPECT_TRUE(fs::exists(noLockLive + "/__temporary.swf"));
    EXPECT_TRUE(fs::exists(notOurs + "/__temporary.swf"));
    EXPECT_TRUE(fs::exists(elsewhere + "/__temporary.swf"));
    ::close(lock);
}

TEST_F(WindowTest, StartedInTheRootFolderThePlaceholderHasNoDoubledSeparator)
{
    EXPECT_EQ(JoinFolder("/", "__dummy.swf"), "/__dummy.swf");
    EXPECT_EQ(JoinFolder("/home/user", "__dummy.swf"), "/home/user/__dummy.swf");
    EXPECT_EQ(JoinFolder("/home/user/", "Quorvant.chm"), "/home/user/Quorvant.chm");
    // The start folder is taken from the current folder, so this has to come before Open().
    fs::current_path("/");
    EditorWindow& window = Open(false);
    EXPECT_EQ(State(window).startFolder, "/");
    EXPECT_EQ(State(window).placeholderMovie, "/__dummy.swf");
    window.ShowHelp();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(dialogs_->helpShown.size(), 1u);
    EXPECT_EQ(dialogs_->helpShown[0].first, "/Quorvant.chm");
}

TEST_F(WindowTest, AboutEntryOpensTheAboutDialog)
{
    EditorWindow& window = Open();
    window.OnSysCommand(0x10, 0);
    EXPECT_EQ(dialogs_->aboutShown, 1);
    // 0x13 with its low four bits cleared is 0x10, the About entry, so the count rises to 2.
    window.OnSysCommand(0x13, 0);  // the low four bits do not count
    EXPECT_EQ(dialogs_->aboutShown, 2);
    window.OnSysCommand(0xF060, 0);  // the window manager's own entries
    EXPECT_EQ(dialogs_->aboutShown, 2);
    EXPECT_EQ(std::string(kAboutMenuText), "Vantrel のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

TEST_F(WindowTest, EnterAndEscapeDoNotCloseTheWindow)
{
    EditorWindow& window = Open();
    OpenMovie(BuildMovie(RichAssets()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int finished = 0;
    QObject::connect(&window, &QDialog::finished, [&finished] { ++finished; });
    // By default QDialog rejects itself on Escape and clicks its default button on Enter; either
    // could emit finished and end the editor with a movie open.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        // Also when a slider has the focus: the key reaches the window from it.
        QKeyEvent onSlider(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.Slider(ControlId::ImageSlider), &onSlider);
    }
    // Pending events are handled before the check, so a close that was merely queued would show up
    // as well.
    QApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(window.isVisible());
    // The working file is removed when the window is destroyed, so its presence shows that no
    // clean-up has begun.
    EXPECT_TRUE(fs::exists(WorkingFile()));
    // The close box still closes it.
    window.close();
    EXPECT_EQ(finished, 1);
}

TEST_F(WindowTest, ExitButtonClosesTheWindowAfterThePress)
{
    EditorWindow& window = Open();
    window.show();
    int finished = 0;
    QObject::connect(&window, &QDialog::finished, [&finished] { ++finished; });
    DispatchButtonCommand(CmdExit);
    EXPECT_EQ(finished, 0);  // a request, handled once the press is over
    // Running the event loop delivers the queued request. Closing directly inside the command
    // would pull the window away while the button is still handling its press.
    QApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, DestructionRemovesTheWorkingFileAndKeepsSavedCopies)
{
    EditorWindow& window = Open();
    OpenMovie(BuildMovie(RichAssets()));
    ASSERT_TRUE(fs::exists(WorkingFile()));
    const std::string saved = OtherFile("saved.swf");
    dialogs_->saveAnswers.push_back(saved);
    window.SaveMovie();
    ASSERT_TRUE(fs::exists(saved));
    window.ApplyReplacements();  // a new working file
    ASSERT_TRUE(fs::exists(WorkingFile()));
    // The folder name is copied now, because window is a dangling reference once Close() has
    // destroyed the object.
    const std::string folder = window.WorkingFolder();
    Close();
    EXPECT_FALSE(fs::exists(folder));  // the working folder goes with everything in it
    EXPECT_TRUE(fs::exists(saved));
    // The current window pointer and both surface sets outlive a single window. They have to be
    // emptied, or the next window in this process would find entries for destroyed controls.
    EXPECT_EQ(CurrentEditorWindow(), nullptr);
    EXPECT_EQ(BitmapButtonSet::Count(), 0);
    EXPECT_EQ(BackgroundSet::Count(), 0);
}

TEST_F(WindowTest, PaintShowsTheBackgroundAndButtonSurfaces)
{
    EditorWindow& window = Open();
    // Painting is called directly, so the pictures can be checked without showing the window.
    window.OnPaint();
    auto* background = static_cast<ClickStatic*>(window.Control(ControlId::Background));
    ASSERT_FALSE(background->ShownPicture().isNull());
    EXPECT_EQ(background->ShownPicture().size(), QSize(797, 670));
    // Both images are brought to the same format because QImage's comparison takes the format into
    // account as well as the pixels.
    const QImage shown = background->ShownPicture().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(QStringLiteral(QUORVANT_SOURCE_DIR "/app/artwork/134.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, picture);
    for (int32_t command = 0; command < 12; ++command)
        EXPECT_FALSE(window.Button(command)->ShownPicture().isNull()) << command;
    // Both panes are white without a movie.
    const QImage pane = window.Pane(ControlId::ImagePane)->Content();
    // (120, 160) is the middle of the 240 x 320 pane.
    EXPECT_EQ(pane.pixel(120, 160), qRgb(255, 255, 255));
}

TEST_F(WindowTest, ShownWindowPaintsWithoutEndlessRepaints)
{
    EditorWindow& window = Open();
    OpenMovie(BuildMovie(RichAssets()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The paints caused by showing the window are used up here, before the counter is installed.
    QApplication::processEvents();
    // After the first paints settle, no control keeps asking for more.
    int paints = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++count_;
            // Returning false passes the event on, so the window goes on painting normally while
            // it is counted.
            return false;
        }
        int& count_;
    } counter(paints);
    window.installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(20);
        QApplication::processEvents();
    }
    // One late paint is tolerated. A paint handler that requested another update would add to the
    // count in round after round of the 20 ms waits.
    EXPECT_LE(paints, 1);
    window.removeEventFilter(&counter);
}

}  // namespace
