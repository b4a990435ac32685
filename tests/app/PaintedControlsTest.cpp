// ClickStatic, the paint surfaces and the painted button and background sets.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "app/AppResources.h"
#include "app/controls/BackgroundSet.h"
#include "app/controls/BitmapButtonSet.h"
#include "app/controls/ClickStatic.h"
#include "support/AppTestSupport.h"

namespace {

using namespace apptest;

// Checks the painted controls by sending them pointer events and comparing the resulting pixels
// with the artwork files. The sets draw into surfaces reached through static functions by slot
// number, and a separate step copies a surface onto its ClickStatic control, so tests look at both
// the surface and the picture shown. Presses and releases arrive at plain functions that append to
// g_hooks, which outlives a single test and is therefore cleared in SetUp. Thresholds are used
// wherever a caption is involved, because its exact pixels depend on the font.
std::vector<std::string> g_hooks;

void RecordPress(int32_t id)
{
    g_hooks.push_back("press " + std::to_string(id));
}

void RecordRelease(int32_t id)
{
    g_hooks.push_back("release " + std::to_string(id));
}

// Reads the picture straight from the source tree, so the expected image does not pass through the
// drawing code under test. RGB32 has a fixed opaque alpha, which lets pixels be compared as plain
// numbers.
QImage Face(int id)
{
    return QImage(QStringLiteral(QUORVANT_SOURCE_DIR "/app/artwork/%1.png").arg(id)).convertToFormat(QImage::Format_RGB32);
}

// Returns a snapshot: drawing into the surface later does not change an image taken earlier.
QImage SurfaceImage(int32_t slot)
{
    return BitmapButtonSet::Surface(slot).bitmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts exact matches, so smoothed edge pixels blended with the face are missed. Callers ask for
// a low minimum such as 10 for that reason.
int CountColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour.rgb();
    return count;
}

// The surface with the face's pixels wherever the caption did not draw.
int PixelsDifferentFrom(const QImage& surface, const QImage& face)
{
    // Walks over the surface's size, so the face has to be at least as large; reading a pixel
    // outside an image is invalid.
    int count = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) count += surface.pixel(x, y) != face.pixel(x, y);
    return count;
}

// Sets up three typical buttons: slot 0 is a picture without caption, slot 1 has a caption with
// leading blanks, and slot 2 has one far wider than its face.
class ButtonSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hooks.clear();
        parent_.resize(400, 300);
        // Takes the array element by reference so that the new pointer is stored in buttons_. The
        // controls are children of parent_, which deletes them.
        for (auto*& button : buttons_) button = new ClickStatic(&parent_, true);
        // The rectangle holds edges, not a size: {100, 10, 215, 42} below is 115 wide and 32 high.
        // The two picture numbers are the normal and the pressed face, in that order.
        set_ = std::make_unique<BitmapButtonSet>(RecordPress, RecordRelease, buttons_[0], ControlRect{10, 10, 70, 70},
                                                 "", 136, 137, 0);
        set_->Add(buttons_[1], ControlRect{100, 10, 215, 42}, " 　ヘ ル プ", 140, 141, 1);
        set_->Add(buttons_[2], ControlRect{100, 60, 215, 92}, std::string(40, 'W'), 142, 143, 2);
        parent_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    }
    // Ends the set while the controls it was given still exist; parent_ deletes them later.
    void TearDown() override { set_.reset(); }

    QWidget parent_;
    ClickStatic* buttons_[3] = {};
    std::unique_ptr<BitmapButtonSet> set_;
};

TEST_F(ButtonSetTest, AButtonIsPlacedAndDrawnWithItsNormalFaceAndCaption)
{
    EXPECT_EQ(buttons_[1]->geometry(), QRect(100, 10, 115, 32));
    EXPECT_EQ(buttons_[1]->CommandId(), 1);
    const QImage surface = SurfaceImage(1);
    ASSERT_EQ(surface.size(), QSize(115, 32));
    // The caption is drawn in dark green over the face; everything else is the face.
    EXPECT_GT(CountColour(surface, kCaptionEnabled), 10);
    const int changed = PixelsDifferentFrom(surface, Face(140));
    EXPECT_GT(changed, 20);
    // 115 * 32 / 3 is 1226 pixels, a third of the button. A caption stays below that, whereas a
    // wrong or missing face would change far more.
    EXPECT_LT(changed, 115 * 32 / 3);
    // The caption starts after its two blanks and stays within the rows 2 .. 28.
    for (int y : {0, 1, 30, 31})
        for (int x = 0; x < 115; ++x) ASSERT_EQ(surface.pixel(x, y), Face(140).pixel(x, y)) << x << "," << y;
    // The first eight columns have to be untouched face, since the blanks at the start of the
    // caption take up room without drawing anything.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(surface.pixel(x, y), Face(140).pixel(x, y)) << x << "," << y;
}

TEST_F(ButtonSetTest, TheExitButtonWithoutCaptionIsJustItsPicture)
{
    EXPECT_EQ(buttons_[0]->geometry(), QRect(10, 10, 60, 60));
    // With no caption there is no font involved, so the whole image can be compared exactly, size
    // included.
    EXPECT_EQ(SurfaceImage(0), Face(136));
}

TEST_F(ButtonSetTest, ACaptionWiderThanTheButtonIsCutAtItsRightEdge)
{
    const QImage surface = SurfaceImage(2);
    ASSERT_EQ(surface.width(), 115);
    int inLastColumn = 0;
    // Looks at column 114, the last of 115. A changed pixel there means the text was clipped at
    // the edge; a shortened or shrunken caption could end before it.
    for (int y = 0; y < 32; ++y) inLastColumn += surface.pixel(114, y) != Face(142).pixel(114, y);
    EXPECT_GT(inLastColumn, 0);  // the text runs on to the edge
}

TEST_F(ButtonSetTest, ADisabledButtonShowsItsCaptionInOlive)
{
    buttons_[1]->setEnabled(false);
    // Draws the surface again from the control's current state, so the button has to be disabled
    // before this call.
    BitmapButtonSet::Render(1);
    const QImage surface = SurfaceImage(1);
    EXPECT_GT(CountColour(surface, kCaptionDisabled), 10);
    // No green at all may remain, which shows that the old caption was covered before the olive
    // one was drawn.
    EXPECT_EQ(CountColour(surface, kCaptionEnabled), 0);
}

TEST_F(ButtonSetTest, APressRunsTheCommandOnceAtThePressShownPressedUntilTheRelease)
{
    set_->PaintAll();
    QTest::mousePress(buttons_[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // Checked before the release is sent: the command belongs to the press, and the release adds
    // its own entry later.
    EXPECT_EQ(g_hooks, std::vector<std::string>{"press 1"});
    EXPECT_TRUE(BitmapButtonSet::IsPressed(1));
    EXPECT_LT(PixelsDifferentFrom(SurfaceImage(1), Face(141)), 115 * 32 / 3);
    // The same third of the area, 1226 pixels, separates the faces: the surface is close to the
    // pressed face 141 apart from its caption, and differs from the normal face 140 by more than a
    // caption could.
    EXPECT_GT(PixelsDifferentFrom(SurfaceImage(1), Face(140)), 115 * 32 / 3);
    // The pressed surface was copied onto the control at once.
    EXPECT_EQ(buttons_[1]->ShownPicture().toImage().convertToFormat(QImage::Format_RGB32), SurfaceImage(1));

    QTest::mouseRelease(buttons_[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"press 1", "release 1"}));
    EXPECT_FALSE(BitmapButtonSet::IsPressed(1));
    EXPECT_LT(PixelsDifferentFrom(SurfaceImage(1), Face(140)), 115 * 32 / 3);
    // The release has to reach the control as well, not just the surface, or the button would go
    // on looking pressed.
    EXPECT_EQ(buttons_[1]->ShownPicture().toImage().convertToFormat(QImage::Format_RGB32), SurfaceImage(1));
}

TEST_F(ButtonSetTest, SlidingOffAPressedButtonDrawsItNormalAtOnce)
{
    QTest::mousePress(buttons_[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_TRUE(BitmapButtonSet::IsPressed(1));
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the state can be checked on the next
    // line.
    QApplication::sendEvent(buttons_[1], &leave);
    EXPECT_FALSE(BitmapButtonSet::IsPressed(1));
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"press 1", "release 1"}));
    // The release outside reaches the control only as that leave.
    QTest::mouseRelease(buttons_[1], Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    // The button is already up, so a second leave must not report another release; the count stays
    // at 2.
    QApplication::sendEvent(buttons_[1], &leave);
    EXPECT_EQ(g_hooks.size(), 2u);

    // Without a capture, a pressed pointer that moves outside has left as well.
    QTest::mousePress(buttons_[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // Ten rows do not matter here, x = -30 does: it lies left of the control. A move has no
    // causing button, hence NoButton, while LeftButton among the held ones marks the pointer as
    // still pressed.
    QMouseEvent away(QEvent::MouseMove, QPointF(-30, 5), buttons_[1]->mapToGlobal(QPointF(-30, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(buttons_[1], &away);
    EXPECT_FALSE(BitmapButtonSet::IsPressed(1));
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"press 1", "release 1", "press 1", "release 1"}));
}

TEST(ClickStatic, ReportsPressReleaseMoveAndLeaveWithTheIdAndPosition)
{
    QWidget parent;
    auto* control = new ClickStatic(&parent, true);
    control->setGeometry(0, 0, 50, 50);
    std::vector<std::string> seen;
    // Builds a recording hook for each kind of event. All of them write to the same list, so the
    // order between press, move and release is kept.
    auto hook = [&seen](const char* what) {
        return [&seen, what](int32_t x, int32_t y, int32_t id) {
            seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(id));
        };
    };
    // A control has the id -1 until it is given one; the hooks report whichever id is set, here 7.
    EXPECT_EQ(control->CommandId(), -1);
    control->SetCommandId(7);
    control->SetHooks(hook("press"), hook("release"), hook("move"));
    parent.show();
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseMove(control, QPoint(5, 6));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);  // not pressed: no report
    QTest::mousePress(control, Qt::RightButton, Qt::NoModifier, QPoint(1, 1));  // other buttons do not count
    // A minimum and not an exact count, since more than one move may be delivered. The press must
    // come first and the release last, which also shows that neither the leave nor the right
    // button added an entry.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "press 3,4 7");
    EXPECT_EQ(seen.back(), "release 5,6 7");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "move 5,6 7"), seen.end());
}

TEST(ClickStatic, WithoutTheNotifyStyleClicksGoToTheWindowUnderneath)
{
    QWidget parent;
    auto* background = new ClickStatic(&parent, false);
    // With this attribute Qt passes over the widget when it looks for the target of a mouse event,
    // so a background lying over other controls does not swallow their clicks.
    EXPECT_TRUE(background->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(BackgroundSet, CopiesItsPictureUnscaledAndCutsItAtTheControlsEdges)
{
    QWidget parent;
    auto* small = new ClickStatic(&parent, false);
    auto* whole = new ClickStatic(&parent, false);
    {
        BackgroundSet set(whole, ControlRect{0, 0, 797, 670}, kBitmapBackground);
        set.Add(small, ControlRect{5, 5, 105, 55}, kBitmapBackground);
        ASSERT_EQ(BackgroundSet::Count(), 2);
        const QImage art = Face(134);
        EXPECT_EQ(BackgroundSet::Surface(0).bitmap.toImage().convertToFormat(QImage::Format_RGB32), art);
        // The rectangle {5, 5, 105, 55} is 100 by 50. The picture is taken from its own top left
        // corner, not from the control's position, and what does not fit is cut off.
        EXPECT_EQ(BackgroundSet::Surface(1).bitmap.toImage().convertToFormat(QImage::Format_RGB32), art.copy(0, 0, 100, 50));
        // Building the set fills the surfaces only; the control has no picture until PaintAll
        // copies it there.
        EXPECT_TRUE(small->ShownPicture().isNull());
        set.PaintAll();
        EXPECT_FALSE(small->ShownPicture().isNull());
        // A new set empties the table first.
        BackgroundSet again(small, ControlRect{0, 0, 10, 10}, kBitmapBackground);
        EXPECT_EQ(BackgroundSet::Count(), 1);
    }
    // Both sets are gone here, the second one first. Destroying the first after its table had been
    // taken over must still leave the count at 0.
    EXPECT_EQ(BackgroundSet::Count(), 0);
}

// ---- the buttons of the window ----

class WindowButtonsTest : public WindowFixture {};

TEST_F(WindowButtonsTest, PressingAWindowButtonRunsItsCommandAtThePress)
{
    EditorWindow& window = Open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(window.Button(CmdStop), Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
    // The recording player has its call before the button is released, and the same list after the
    // release shows that letting go does not run the command again.
    EXPECT_EQ(player_->calls, std::vector<std::string>{"Stop"});
    EXPECT_TRUE(BitmapButtonSet::IsPressed(CmdStop));
    QTest::mouseRelease(window.Button(CmdStop), Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
    EXPECT_EQ(player_->calls, std::vector<std::string>{"Stop"});
    EXPECT_FALSE(BitmapButtonSet::IsPressed(CmdStop));

    // No movie is open, so the save command answers with its message. This takes a second command
    // through the whole path from mouse to window.
    QTest::mouseClick(window.Button(CmdSave), Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
    EXPECT_EQ(Texts(), std::vector<std::string>{"先にFlashファイルを選択して下さい。"});
    // Every caption of the window is dark green.
    for (int32_t command = 1; command < kButtonCount; ++command)
        EXPECT_GT(CountColour(SurfaceImage(command), kCaptionEnabled), 10) << command;
}

}  // namespace
