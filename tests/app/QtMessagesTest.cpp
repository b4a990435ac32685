// The editor's message boxes, the window's context menu and drops from the file manager.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/AppResources.h"
#include "app/QtMessages.h"
#include "support/AppTestSupport.h"

namespace {

using namespace apptest;

// Opens real message boxes and a real context menu, and sends drop events to a real window. Boxes
// and menus hold up the caller until they are closed, so each test first queues a zero timer that
// runs inside their event loop, reads what is shown and closes it. For message boxes the findings
// come back in this record, whose first flag stays false if no box was found. The window tests
// check what the fixture's recorded dialogs and messages received.
struct SeenBox {
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    int buttons = 0;
    bool onTop = false;
    QWidget* parent = nullptr;
};

// Reads the message box that opens next and presses its OK.
void AnswerMessageBox(SeenBox& seen)
{
    // Must be called before the message is shown, because the showing call does not return until
    // OK is pressed. The record is captured by reference and has to live until the timer has
    // fired.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.seen = true;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        seen.parent = box->parentWidget();
        // Comes last: the click closes the box, so everything must have been read from it by then.
        box->button(QMessageBox::Ok)->click();
    });
}

TEST(QtMessages, TheCaptionIsTheProgramFilesNameWithoutFolderAndExtension)
{
    // The expected text is the name of the test program itself.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("test_app"));
}

TEST(QtMessages, APlainMessageHasTheWarningIconOkOnlyAndTheMainWindowAsOwner)
{
    QtMessages messages;
    QWidget main;
    messages.SetMainWindow(&main);
    SeenBox seen;
    AnswerMessageBox(seen);
    messages.ShowPlainMessage("先にFlashファイルを選択して下さい。");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.title, QStringLiteral("test_app"));
    EXPECT_EQ(seen.text, QStringLiteral("先にFlashファイルを選択して下さい。"));
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.parent, &main);
    EXPECT_FALSE(seen.onTop);
}

TEST(QtMessages, AnErrorReportStaysOnTopAndAnOwnerlessMessageHasItsOwnCaption)
{
    QtMessages messages;
    SeenBox report;
    AnswerMessageBox(report);
    messages.ShowErrorReport("GENE01000007 ファイルがオープンできません。");
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.icon, QMessageBox::Warning);
    EXPECT_TRUE(report.onTop);
    EXPECT_EQ(report.buttons, 1);

    // A fresh record, so that values left from the first box cannot satisfy the checks.
    SeenBox ownerless;
    AnswerMessageBox(ownerless);
    messages.ShowOwnerlessMessage("Caption", "text");
    ASSERT_TRUE(ownerless.seen);
    EXPECT_EQ(ownerless.icon, QMessageBox::NoIcon);
    EXPECT_EQ(ownerless.title, QStringLiteral("Caption"));
    EXPECT_EQ(ownerless.parent, nullptr);
}

class WindowEventsTest : public WindowFixture {};

TEST_F(WindowEventsTest, TheContextMenuOffersTheAboutEntry)
{
    EditorWindow& window = Open();
    window.show();
    // The menu is requested only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString entry;
    // Queued before the event is sent, because the open menu blocks sendEvent. If no menu appears,
    // the entry stays empty and the comparison below fails.
    QTimer::singleShot(0, [&entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().isEmpty()) return;
        entry = menu->actions().first()->text();
        menu->actions().first()->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 300), window.mapToGlobal(QPoint(400, 300)));
    QApplication::sendEvent(&window, &event);
    EXPECT_EQ(entry, QStringLiteral("Vantrel のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    EXPECT_EQ(dialogs_->aboutShown, 1);
}

TEST_F(WindowEventsTest, FilesDroppedOnTheWindowReachTheDropCommand)
{
    EditorWindow& window = Open();
    const std::string movie = Write("dropped.swf", BuildMovie(RichAssets()));
    // Sends the enter event and then the drop, the order of a real drag. Both events only point to
    // the MIME data, which therefore lives until the lambda returns.
    auto drop = [&window](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        // Qt delivers a real drop only where the drag was accepted first.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    };
    drop({QUrl::fromLocalFile(QString::fromStdString(movie))});
    ASSERT_NE(State(window).document, nullptr);
    EXPECT_EQ(State(window).document->images.Count(), 3);
    // Two files are refused for their number. The exact comparison of the messages also shows that
    // the single drop before caused none.
    drop({QUrl::fromLocalFile(QString::fromStdString(movie)), QUrl::fromLocalFile(QStringLiteral("/tmp/b.swf"))});
    EXPECT_EQ(Texts(), std::vector<std::string>{"ファイルは一つずつしかドロップできません。"});
}

}  // namespace
