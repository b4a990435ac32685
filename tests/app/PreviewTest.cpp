// The preview panes: placement, centring and cutting, smooth scaling, and DIBs drawn.
#include <QSlider>
#include <cstring>
#include <filesystem>

#include "app/controls/DibImage.h"
#include "app/controls/PreviewPane.h"
#include "swf/document/DocumentLists.h"
#include "support/AppTestSupport.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

// ---- the placement arithmetic, on a drawing area of 240 x 320 ----

struct PlacementCase {
    // Width and height of the source picture. The expected rectangle may start at negative
    // coordinates, which means that the picture sticks out of the drawing area and is cut there.
    int w, h;
    QRect expected;
};

// A width above the cap of 240 is reduced to it and the height follows in proportion, while a
// height above 320 is kept. 480 x 240 becomes 240 x 120 and starts at y = (320 - 120) / 2 = 100.
// Odd remainders are cut off when centring: 1 x 1 lands at (119, 159), from 119.5 and 159.5.
TEST(PreviewPlacement, TheImagePaneCapsTheWidthOnly)
{
    const PlacementCase cases[] = {
        {100, 50, QRect(70, 135, 100, 50)},
        {480, 240, QRect(0, 100, 240, 120)},
        {100, 400, QRect(70, -40, 100, 400)},  // centred and cut at the top and bottom
        {240, 320, QRect(0, 0, 240, 320)},
        {241, 100, QRect(0, 110, 240, 99)},  // 240 * (100 / 241) = 99.58, truncated
        {1, 1, QRect(119, 159, 1, 1)},
    };
    // After the picture's size come the cap and then the width and height of the drawing area.
    for (const auto& c : cases) EXPECT_EQ(PlaceWidthCapped(c.w, c.h, 240, 240, 320), c.expected) << c.w << "x" << c.h;
    // A side of zero has no proportion to keep, so the answer is a null rectangle, whichever side
    // it is.
    EXPECT_TRUE(PlaceWidthCapped(0, 50, 240, 240, 320).isNull());
    EXPECT_TRUE(PlaceWidthCapped(50, 0, 240, 240, 320).isNull());
}

TEST(PreviewPlacement, ThePendingPaneCapsTheHeightOnly)
{
    // The mirror image of the width cap: 100 x 400 shrinks to 80 x 320, but 960 x 100 keeps its
    // full width because its height is under the cap, and starts at x = (240 - 960) / 2 = -360.
    const PlacementCase cases[] = {
        {640, 480, QRect(-93, 0, 426, 320)},  // 320 * (640 / 480) = 426.67; (240 - 426) / 2 = -93
        {200, 100, QRect(20, 110, 200, 100)},
        {100, 400, QRect(80, 0, 80, 320)},
        {960, 100, QRect(-360, 110, 960, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceHeightCapped(c.w, c.h, 320, 240, 320), c.expected) << c.w << "x" << c.h;
    EXPECT_TRUE(PlaceHeightCapped(0, 0, 320, 240, 320).isNull());
}

// ---- DIBs as images ----

TEST(DibImage, RowsAreBottomUpAndEachBitCountKeepsItsColours)
{
    // 2 x 2, 24 bits: bottom row blue, red; top row green, white. Rows of 6 bytes padded to 8.
    BitmapInfoHeader header;
    header.width = 2;
    header.height = 2;
    header.bitCount = 24;
    uint8_t rows24[16] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};
    QImage image = DibToImage({&header, nullptr, rows24});
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));

    // 16 bits, 5-5-5 low byte first: 00 7C is pure red, 1F 00 pure blue.
    header.bitCount = 16;
    header.height = 1;
    uint8_t rows16[4] = {0x00, 0x7C, 0x1F, 0x00};
    image = DibToImage({&header, nullptr, rows16});
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));

    // 8 bits through the colour table, a row of 3 pixels padded to 4 bytes.
    header.bitCount = 8;
    header.width = 3;
    RgbQuad table[256];
    std::memset(table, 0xFF, sizeof table);
    table[1] = {10, 20, 30, 0xFF};
    uint8_t rows8[4] = {1, 0, 1, 7};
    image = DibToImage({&header, table, rows8});
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));

    // Every side a movie's bitmap can have, 65535 included; one more is not drawn.
    header.bitCount = 24;
    header.height = 2;
    for (const int32_t width : {32769, 65535, 65536}) {
        std::vector<uint8_t> rows(static_cast<size_t>(DibStride(width, 24)) * 2, 0);
        rows[0] = 200;  // the bottom row's first pixel is blue
        header.width = width;
        image = DibToImage({&header, nullptr, rows.data()});
        if (width > 65535) {
            EXPECT_TRUE(image.isNull()) << width;
            continue;
        }
        ASSERT_EQ(image.size(), QSize(width, 2)) << width;
        EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 200)) << width;
        EXPECT_EQ(image.pixel(width - 1, 0), qRgb(0, 0, 0)) << width;
    }
    header.width = 3;
    header.height = 1;

    // A layout that is not a DIB of ours: nothing.
    header.bitCount = 12;
    EXPECT_TRUE(DibToImage({&header, table, rows8}).isNull());
    EXPECT_TRUE(DibToImage({}).isNull());
}

// ---- the panes of the window ----

bool IsWhite(QRgb c)
{
    // The limits leave room for small colour shifts from JPEG decoding and smooth scaling.
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

bool IsRed(QRgb c)
{
    // The test pictures use 230, 10, 10 for red, well inside these limits; white fails on green
    // and blue.
    return qRed(c) > 180 && qGreen(c) < 70 && qBlue(c) < 70;
}

bool IsBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 70 && qGreen(c) < 70;
}

// Gives the tests an open window and the current content of its two panes. An image fetched
// earlier does not show a later paint, so the tests fetch the pane again after OnPaint.
class PaneTest : public WindowFixture {
protected:
    void SetUp() override { Open(); }
    QImage ImagePane() { return window_->Pane(ControlId::ImagePane)->Content(); }
    QImage PendingPane() { return window_->Pane(ControlId::PendingPane)->Content(); }
};

// The bounds of the red pixels in the pane: left, top, right, bottom (inclusive).
QRect RedBounds(const QImage& pane)
{
    // A default QRect is null, and uniting it with a pixel gives that pixel. Without any red it
    // stays invalid, which the tests use as the sign that nothing was drawn.
    QRect bounds;
    for (int y = 0; y < pane.height(); ++y) {
        for (int x = 0; x < pane.width(); ++x) {
            // The union tells only how far red reaches; a hole inside the area would go unnoticed.
            if (IsRed(pane.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

TEST_F(PaneTest, TheSelectedBitmapIsDrawnAtItsPlaceOnWhite)
{
    MovieAssets assets;
    // Each entry is id, width and height. The four sizes cover a picture that fits, one scaled
    // down, one cut in height and one scaled to a thin strip.
    assets.bitmaps = {{1, 100, 50}, {2, 480, 240}, {3, 100, 400}, {4, 960, 20}};
    OpenMovie(BuildMovie(assets));
    EXPECT_EQ(RedBounds(ImagePane()), QRect(70, 135, 100, 50));
    EXPECT_TRUE(IsWhite(ImagePane().pixel(0, 0)));
    EXPECT_TRUE(IsWhite(ImagePane().pixel(239, 319)));

    // The slider holds a position counted from 0, so 1 selects the bitmap with id 2.
    window_->Slider(ControlId::ImageSlider)->setValue(1);
    window_->OnPaint();
    EXPECT_EQ(RedBounds(ImagePane()), QRect(0, 100, 240, 120));

    window_->Slider(ControlId::ImageSlider)->setValue(2);
    window_->OnPaint();
    EXPECT_EQ(RedBounds(ImagePane()), QRect(70, 0, 100, 320));  // 100 x 400 at (70, -40), cut

    window_->Slider(ControlId::ImageSlider)->setValue(3);
    window_->OnPaint();
    EXPECT_EQ(RedBounds(ImagePane()), QRect(0, 157, 240, 5));  // 240 * (20 / 960) = 5 rows at (320 - 5) / 2
}

// Counts the picture files loaded for display; everything goes on to the library in use.
class CountingLibrary : public ImageLibrary {
public:
    // Keeps a reference only, so the wrapped library must outlive this object.
    explicit CountingLibrary(ImageLibrary& inner) : inner_(inner) {}
    PreviewHandle LoadImageFile(const std::string& path) override { return inner_.LoadImageFile(path); }
    PreviewHandle LoadPictureForDisplay(const std::string& path) override
    {
        // Counted before the call is passed on, so a load that fails counts too.
        ++loads;
        return inner_.LoadPictureForDisplay(path);
    }
    PreviewHandle DecodeJpeg(const uint8_t* data, uint32_t length) override { return inner_.DecodeJpeg(data, length); }
    PreviewHandle CreateDib(const uint8_t* info, const uint8_t* rows) override { return inner_.CreateDib(info, rows); }
    DibAccess DescribeDib(PreviewHandle handle) override { return inner_.DescribeDib(handle); }
    bool ReadDibHeader(PreviewHandle handle, BitmapInfoHeader& header) override
    {
        return inner_.ReadDibHeader(handle, header);
    }
    bool ScaleDib(PreviewHandle handle, int32_t w, int32_t h) override { return inner_.ScaleDib(handle, w, h); }
    bool WriteJpegFile(const std::string& path, PreviewHandle handle, int quality, int options) override
    {
        return inner_.WriteJpegFile(path, handle, quality, options);
    }
    void ReleaseDib(PreviewHandle handle) override { inner_.ReleaseDib(handle); }

    int loads = 0;

private:
    ImageLibrary& inner_;
};

TEST_F(PaneTest, TheChosenPictureIsDecodedOnceAndDrawnInThePendingPane)
{
    MovieAssets assets;
    assets.bitmaps = {{1, 100, 50}, {2, 100, 50}};
    OpenMovie(BuildMovie(assets));
    CountingLibrary counting(CurrentImageLibrary());
    // The wrapper is a local object, so the previous library must be put back before the test
    // ends. The checks in between are EXPECT and not ASSERT, because a failed ASSERT would return
    // and leave a dangling pointer set.
    ImageLibrary* previous = SetCurrentImageLibrary(&counting);

    const uint8_t red[3] = {230, 10, 10};
    const uint8_t blue[3] = {10, 10, 230};
    const std::string wide = Write("wide.jpg", SplitJpeg(640, 480, red, blue));
    window_->ReplaceImage(wide);
    // The file is read while the picture is being chosen, before the test asks for a paint.
    EXPECT_EQ(counting.loads, 1);
    // Repeated paints must not read the file again; the count at the end of the test would show
    // it.
    for (int i = 0; i < 5; ++i) window_->OnPaint();
    QImage pane = PendingPane();
    // 426 x 320 at (-93, 0): the halves meet at -93 + 213 = 120, and the picture covers the pane.
    EXPECT_TRUE(IsRed(pane.pixel(0, 0)));
    // The points at 116 and 124 stay four pixels clear of the seam at 120, where scaling mixes the
    // two colours.
    EXPECT_TRUE(IsRed(pane.pixel(116, 160)));
    EXPECT_TRUE(IsBlue(pane.pixel(124, 160)));
    EXPECT_TRUE(IsBlue(pane.pixel(239, 319)));

    // The second picture goes to the other bitmap, so both choices exist side by side.
    window_->Slider(ControlId::ImageSlider)->setValue(1);
    const std::string small = Write("small.jpg", SolidJpeg(200, 100, 230, 10, 10));
    window_->ReplaceImage(small);
    window_->OnPaint();
    EXPECT_EQ(RedBounds(PendingPane()), QRect(20, 110, 200, 100));

    // Going back and forth between the two bitmaps paints what was kept: no file is read,
    // so a picture file deleted after it was chosen still shows as it was chosen.
    fs::remove(wide);
    fs::remove(small);
    for (int value : {0, 1, 0}) {
        // Steps the slider by an action, as a user would, instead of setting its value. It stands
        // at 1, so the steps lead to 0, 1 and 0 and end on the first bitmap.
        window_->Slider(ControlId::ImageSlider)->triggerAction(value ? QAbstractSlider::SliderSingleStepAdd
                                                                     : QAbstractSlider::SliderSingleStepSub);
        window_->OnPaint();
    }
    // Only the wide picture has blue in this corner; the small one ends well before it.
    EXPECT_TRUE(IsBlue(PendingPane().pixel(239, 319)));
    // One load for each of the two chosen files and none for the paints.
    EXPECT_EQ(counting.loads, 2);
    SetCurrentImageLibrary(previous);
}

TEST_F(PaneTest, APictureOfTheLargestSideIsDrawnScaledLikeAnyOther)
{
    MovieAssets assets;
    assets.bitmaps = {{1, 100, 50}};
    OpenMovie(BuildMovie(assets));
    // 65535 x 2, red, written by Qt's own PNG writer: two rows of 65535 pixels, below the height
    // cap, drawn 65535 x 2 at ((240 - 65535) / 2, 159) and so across the whole pane's width.
    QImage wide(65535, 2, QImage::Format_RGB32);
    wide.fill(qRgb(230, 10, 10));
    const std::string path = OtherFile("wide-65535.png");
    ASSERT_TRUE(wide.save(QString::fromStdString(path), "PNG"));
    ClearMessages();
    window_->ReplaceImage(path);
    ASSERT_TRUE(Texts().empty()) << Texts()[0];
    ASSERT_EQ(State(*window_).document->imageReplacements.Count(), 1);
    window_->OnPaint();
    EXPECT_EQ(RedBounds(PendingPane()), QRect(0, 159, 240, 2));
}

// Both choices use one path and only the bytes behind it change. A picture kept by path alone
// would still be red at the second check.
TEST_F(PaneTest, ChoosingTheSamePathAgainShowsTheFileAsItIsThen)
{
    MovieAssets assets;
    assets.bitmaps = {{1, 100, 50}};
    OpenMovie(BuildMovie(assets));
    const std::string path = OtherFile("again.jpg");
    testsupport::WriteFileBytes(path, SolidJpeg(200, 100, 230, 10, 10));
    window_->ReplaceImage(path);
    window_->OnPaint();
    // 200 x 100 is drawn unscaled at (20, 110), so (120, 160) is its middle.
    EXPECT_TRUE(IsRed(PendingPane().pixel(120, 160)));
    testsupport::WriteFileBytes(path, SolidJpeg(200, 100, 10, 10, 230));
    window_->ReplaceImage(path);
    window_->OnPaint();
    EXPECT_TRUE(IsBlue(PendingPane().pixel(120, 160)));
}

TEST_F(PaneTest, ApplyAndAnEmptyListLeaveThePanesWhite)
{
    OpenMovie(BuildMovie(RichAssets()));
    window_->ReplaceImage(Write("p.jpg", SolidJpeg(50, 50, 230, 10, 10)));
    window_->OnPaint();
    ASSERT_TRUE(RedBounds(PendingPane()).isValid());
    window_->ApplyReplacements();
    window_->OnPaint();
    EXPECT_FALSE(RedBounds(PendingPane()).isValid());

    MovieAssets assets;
    assets.texts = {{1, "no bitmaps"}};
    dialogs_->leaveAnswers = {LeaveAnswer::Discard};  // the applied movie is not saved
    OpenMovie(BuildMovie(assets));
    window_->OnPaint();
    EXPECT_FALSE(RedBounds(ImagePane()).isValid());
    EXPECT_TRUE(IsWhite(ImagePane().pixel(120, 160)));
}

TEST_F(PaneTest, ABitmapWithoutAPreviewLeavesThePaneWhite)
{
    MovieAssets assets;
    assets.bitmaps = {{1, 100, 50}};
    OpenMovie(BuildMovie(assets));
    ImageEntry* entry = DocumentLists::Images(*State(*window_).document).At(0);
    CurrentImageLibrary().ReleaseDib(entry->preview);
    entry->preview = 0;
    window_->OnPaint();
    EXPECT_FALSE(RedBounds(ImagePane()).isValid());
    entry->width = 0;
    window_->DrawImagePreview(State(*window_).document.get(), 0, 240);
    window_->DrawImagePreview(State(*window_).document.get(), 5, 240);  // beyond the list: nothing
    window_->DrawImagePreview(State(*window_).document.get(), -1, 240);
    EXPECT_FALSE(RedBounds(ImagePane()).isValid());
}

}  // namespace
