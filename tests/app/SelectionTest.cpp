// Slider selection and the info lines.
#include <QLineEdit>
#include <QSlider>

#include "support/AppTestSupport.h"

namespace {

using namespace apptest;

// The tests load generated movies, move a slider with the action a user would trigger, and read
// back the info line or the window's state. SetUp opens the window before the test body runs, so
// W() and the helpers built on it can dereference window_ unchecked. Line() returns UTF-8, which
// lets the expected texts be plain literals. The last test writes the pending image records
// directly and calls the lookup without a movie.
class SelectionTest : public WindowFixture {
protected:
    void SetUp() override { Open(); }
    EditorWindow& W() { return *window_; }
    QSlider* S(int id) { return W().Slider(id); }
    std::string Line(int id) { return W().InfoLine(id)->text().toStdString(); }
    // Moves a slider as the user would, one step at a time or to an end.
    void Step(int id, QAbstractSlider::SliderAction action = QAbstractSlider::SliderSingleStepAdd)
    {
        S(id)->triggerAction(action);
    }
};

TEST_F(SelectionTest, SoundLineShowsTheIdAndTheWholeMinutesAndSeconds)
{
    OpenMovie(BuildMovie(RichAssets()));
    // An id below ten is padded to two characters, while 1234 below simply takes the room it
    // needs.
    EXPECT_EQ(Line(ControlId::SoundInfo), "ID =  5  Time = 00:10");  // ten times its rate at 44100 Hz
    Step(ControlId::SoundSlider);
    EXPECT_EQ(Line(ControlId::SoundInfo), "ID = 1234  Time = 03:01");  // 181.4 s at 5512 Hz, truncated
    Step(ControlId::SoundSlider);
    EXPECT_EQ(Line(ControlId::SoundInfo), "ID =  7  Time = 100:00");  // minutes beyond two digits
    Step(ControlId::SoundSlider, QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Line(ControlId::SoundInfo), "ID =  5  Time = 00:10");
}

TEST_F(SelectionTest, UrlAndTextLinesShowTheIdAndTheStoredString)
{
    OpenMovie(BuildMovie(RichAssets()));
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID =  9  http://example.com/");
    Step(ControlId::UrlSlider, QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID = 10  index.html");
    // The URL slider has moved by now and the text line still shows its first entry, so the
    // selections are independent.
    EXPECT_EQ(Line(ControlId::TextInfo), "ID =  4  Hello");
    Step(ControlId::TextSlider);
    EXPECT_EQ(Line(ControlId::TextInfo), "ID = 11  日本語のテキスト");
}

TEST_F(SelectionTest, StringsOfAnOlderMovieAreShiftJis)
{
    MovieAssets assets;
    // "テスト" in Shift_JIS, and a byte pair that is not valid there.
    assets.texts = {{3, "\x83\x65\x83\x58\x83\x67"}, {4, std::string("A\x85\x40", 3)}};
    OpenMovie(BuildMovie(assets, 5));
    EXPECT_EQ(Line(ControlId::TextInfo), "ID =  3  テスト");
    Step(ControlId::TextSlider);
    // 0x85 with 0x40 forms no character, so the first byte is shown as the four characters \x85
    // and 0x40 is read alone as '@'.
    EXPECT_EQ(Line(ControlId::TextInfo), "ID =  4  A\\x85@");
}

TEST_F(SelectionTest, LongLinesAreShownWhole)
{
    MovieAssets assets;
    const std::string url = "http://example.com/" + std::string(236, 'a');  // 255 bytes
    assets.urls = {{5000, url}};
    OpenMovie(BuildMovie(assets));
    // The prefix adds 11 characters to the 255 of the URL, so a 266-character line has to survive
    // uncut.
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID = 5000  " + url);
}

TEST_F(SelectionTest, SlidersWithoutAMovieOrWithAnEmptyListChangeNothingElse)
{
    for (int id : {ControlId::ImageSlider, ControlId::SoundSlider, ControlId::UrlSlider, ControlId::TextSlider,
                   ControlId::FrameSlider})
        Step(id);
    EXPECT_TRUE(player_->calls.empty());
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
    EXPECT_EQ(Line(ControlId::SoundInfo), "");

    MovieAssets assets;
    assets.bitmaps = {{1, 10, 10}};
    OpenMovie(BuildMovie(assets));
    // A marker text tells an untouched line from one that was cleared; this movie has a bitmap but
    // no sounds.
    W().InfoLine(ControlId::SoundInfo)->setText("unchanged");
    Step(ControlId::SoundSlider);
    EXPECT_EQ(Line(ControlId::SoundInfo), "unchanged");
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SelectionTest, TheImageSliderShowsThePictureChosenForTheSelectedBitmap)
{
    OpenMovie(BuildMovie(RichAssets()));
    const std::string first = Write("first.jpg", SolidJpeg(20, 20, 0, 0, 255));
    const std::string third = Write("third.jpg", SolidJpeg(20, 20, 0, 255, 0));
    W().ReplaceImage(first);  // bitmap 1
    // Later checks use the path the window registered, without assuming that it equals the path
    // passed in.
    const std::string firstRegistered = State(W()).pendingImagePath;
    Step(ControlId::ImageSlider, QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());  // bitmap 3 has none yet
    W().ReplaceImage(third);
    const std::string thirdRegistered = State(W()).pendingImagePath;
    // Replacements are recorded in the order they are made: index 1 belongs to the third bitmap
    // here.
    EXPECT_EQ(thirdRegistered, State(W()).document->imageReplacements.At(1)->path);
    Step(ControlId::ImageSlider, QAbstractSlider::SliderSingleStepSub);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());  // bitmap 2
    Step(ControlId::ImageSlider, QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(State(W()).pendingImagePath, firstRegistered);
    EXPECT_EQ(firstRegistered, State(W()).document->imageReplacements.At(0)->path);
    Step(ControlId::ImageSlider, QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(State(W()).pendingImagePath, thirdRegistered);
}

TEST_F(SelectionTest, FindPendingImageLooksOnlyAtTheValidRecords)
{
    EditorWindow& window = W();
    State(window).pendingImages[0] = {7, "a.jpg"};
    State(window).pendingImages[1] = {9, "b.jpg"};
    State(window).pendingImages[2] = {7, "c.jpg"};
    // A count of 2 makes indices 0 and 1 valid, so the second record for id 7, at index 2, is
    // outside the search.
    State(window).pendingImageCount = 2;
    EXPECT_EQ(window.FindPendingImage(7), 0);
    EXPECT_EQ(window.FindPendingImage(9), 1);
    EXPECT_EQ(window.FindPendingImage(8), -1);
    State(window).pendingImages[3] = {42, "d.jpg"};
    EXPECT_EQ(window.FindPendingImage(42), -1);  // beyond the count
}

}  // namespace
