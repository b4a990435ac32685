// The QR command: the dialog's preset, the picture in the start folder, its registration.
#include <QSlider>
#include <ZXing/ReadBarcode.h>
#include <filesystem>

#include "app/controls/DibImage.h"
#include "support/AppTestSupport.h"
#include "support/JpegDecode.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

struct Grey {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = true;
    std::vector<uint8_t> pixels;
};

// Decodes a JPEG file to grey with libjpeg.
Grey ReadJpeg(const std::string& path)
{
    const testsupport::DecodedJpeg decoded = testsupport::DecodeJpegFile(path, testsupport::JpegPixels::Grey);
    if (!decoded.ok) return {};
    Grey grey;
    grey.width = decoded.width;
    grey.height = decoded.height;
    grey.components = decoded.components;
    grey.progressive = decoded.progressive;
    grey.pixels = decoded.pixels;
    return grey;
}

std::string DecodeQr(const Grey& grey)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return "(unreadable)";
    return std::string(result.bytes().begin(), result.bytes().end());
}

class QrCommandTest : public WindowFixture {
protected:
    void SetUp() override
    {
        Open();
        OpenMovie(BuildMovie(RichAssets()));
    }
    EditorWindow& W() { return *window_; }
};

TEST_F(QrCommandTest, TheImageSizeProposedIsTheSmallerSideOfTheSelectedBitmap)
{
    W().Slider(ControlId::ImageSlider)->setValue(1);  // 200 x 120
    DispatchButtonCommand(CmdQr);                      // cancelled
    W().Slider(ControlId::ImageSlider)->setValue(0);  // 100 x 50
    DispatchButtonCommand(CmdQr);
    EXPECT_EQ(dialogs_->qrPresets, (std::vector<int32_t>{120, 50}));
    EXPECT_FALSE(fs::exists(StartFile("temp_qr.jpg")));
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 0);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(QrCommandTest, AnEmptyTextDoesNothing)
{
    dialogs_->qrAnswers.push_back(QrValues{"", 0, 4});
    W().GenerateQrImage();
    EXPECT_FALSE(fs::exists(StartFile("temp_qr.jpg")));
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(QrCommandTest, AMovieWithoutBitmapsEndsTheCommandBeforeTheDialog)
{
    MovieAssets assets;
    assets.texts = {{1, "x"}};
    OpenMovie(BuildMovie(assets), "nobitmaps.swf");
    DispatchButtonCommand(CmdQr);
    EXPECT_TRUE(dialogs_->qrPresets.empty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(QrCommandTest, ThePictureOfTheTextReplacesTheSelectedBitmap)
{
    W().Slider(ControlId::ImageSlider)->setValue(1);  // bitmap 2, 200 x 120
    dialogs_->qrAnswers.push_back(QrValues{"https://quorvant.example/qr", 0, 4});
    DispatchButtonCommand(CmdQr);
    ASSERT_TRUE(Texts().empty()) << Texts()[0];
    const std::string picture = StartFile("temp_qr.jpg");
    ASSERT_TRUE(fs::exists(picture));
    EXPECT_TRUE(fs::exists(StartFile("temp_qr.bmp")));  // its predecessor stays beside it
    const Grey grey = ReadJpeg(picture);
    EXPECT_EQ(grey.width, 120);
    EXPECT_EQ(grey.height, 120);
    EXPECT_FALSE(grey.progressive);
    EXPECT_EQ(DecodeQr(grey), "https://quorvant.example/qr");

    ASSERT_EQ(State(W()).document->imageReplacements.Count(), 1);
    EXPECT_EQ(State(W()).document->imageReplacements.At(0)->id, 2);
    // The registration keeps a copy of the picture as it was made.
    const std::string registered = State(W()).document->imageReplacements.At(0)->path;
    EXPECT_TRUE(IsWorkingCopy(registered, testsupport::ReadFileBytes(picture)));
    EXPECT_EQ(State(W()).pendingImagePath, registered);
    EXPECT_EQ(State(W()).pendingImageCount, 1u);

    // A second run overwrites the picture; applying puts it into the movie at its size.
    dialogs_->qrAnswers.push_back(QrValues{"second", 90, 2});
    W().GenerateQrImage();
    EXPECT_EQ(DecodeQr(ReadJpeg(picture)), "second");
    EXPECT_EQ(State(W()).pendingImageCount, 1u);
    W().ApplyReplacements();
    ASSERT_TRUE(Texts().empty());
    EXPECT_EQ(State(W()).document->images.At(1)->width, 90);
    EXPECT_EQ(State(W()).document->images.At(1)->height, 90);
}

// The text of the QR Code a bitmap of the movie shows, read from its preview.
std::string QrOfBitmap(const SwfDocument& movie, uint16_t id)
{
    const int32_t index = movie.FindImageById(id);
    if (index < 0) return "(no bitmap)";
    const ImageEntry* entry = movie.images.At(index);
    const QImage image = ImageOfHandle(entry->preview);
    if (image.isNull()) return "(no preview)";
    Grey grey;
    grey.width = image.width();
    grey.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) grey.pixels.push_back(static_cast<uint8_t>(qGray(image.pixel(x, y))));
    return DecodeQr(grey);
}

TEST_F(QrCommandTest, TwoQrPicturesBeforeOneApplyStayApart)
{
    // Both commands write temp_qr.jpg; each bitmap keeps the picture made for it.
    W().Slider(ControlId::ImageSlider)->setValue(0);  // bitmap 1, 100 x 50: a picture of 50
    dialogs_->qrAnswers.push_back(QrValues{"FIRST", 0, 2});
    W().GenerateQrImage();
    W().Slider(ControlId::ImageSlider)->setValue(2);  // bitmap 3, 480 x 240: a picture of 240
    dialogs_->qrAnswers.push_back(QrValues{"SECOND", 0, 2});
    W().GenerateQrImage();
    ASSERT_EQ(State(W()).document->imageReplacements.Count(), 2);
    ASSERT_TRUE(Texts().empty()) << Texts()[0];
    W().ApplyReplacements();
    ASSERT_TRUE(Texts().empty()) << Texts()[0];
    const SwfDocument& movie = *State(W()).document;
    ASSERT_EQ(movie.images.Count(), 3);
    EXPECT_EQ(movie.images.At(0)->width, 50);
    EXPECT_EQ(movie.images.At(0)->height, 50);
    EXPECT_EQ(movie.images.At(2)->width, 240);
    EXPECT_EQ(movie.images.At(2)->height, 240);
    EXPECT_EQ(QrOfBitmap(movie, 1), "FIRST");
    EXPECT_EQ(QrOfBitmap(movie, 3), "SECOND");
}

TEST_F(QrCommandTest, AChosenPictureChangedOnDiskBeforeApplyIsAppliedAsChosen)
{
    const std::string picture = Write("chosen.jpg", SolidJpeg(40, 30, 0, 0, 255));
    W().ReplaceImage(picture);  // bitmap 1
    testsupport::WriteFileBytes(picture, SolidJpeg(64, 64, 255, 0, 0));
    W().ApplyReplacements();
    ASSERT_TRUE(Texts().empty()) << Texts()[0];
    EXPECT_EQ(State(W()).document->images.At(0)->width, 40);
    EXPECT_EQ(State(W()).document->images.At(0)->height, 30);
    const QImage shown = ImageOfHandle(State(W()).document->images.At(0)->preview);
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(qBlue(shown.pixel(20, 15)), 200);
    EXPECT_LT(qRed(shown.pixel(20, 15)), 60);
    // The copy goes once the apply has put it into the movie: only the working file is left.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(W().WorkingFolder()))
        if (e.path().filename().string()[0] != '.') left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"__temporary.swf"});
}

TEST_F(QrCommandTest, WhenNoPictureCanBeWrittenTheCommandSaysSoAndRegistersNothing)
{
    testsupport::WriteFileBytes(StartFile("temp_qr.bmp"), {1, 2, 3});  // an old bitmap
    // A folder in the picture's place, even an empty one, is never removed: no picture can be
    // written there.
    fs::create_directories(StartFile("temp_qr.jpg"));
    dialogs_->qrAnswers.push_back(QrValues{"text", 100, 0});
    W().GenerateQrImage();
    EXPECT_EQ(Texts(), std::vector<std::string>{"QRコード画像を作成できませんでした。"});
    EXPECT_TRUE(fs::is_directory(StartFile("temp_qr.jpg")));
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
}

}  // namespace
