// The QR command: the dialog's preset, the picture in the start folder, its registration.
#include <QSlider>
#include <ZXing/ReadBarcode.h>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>

#include "AppTestSupport.h"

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

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes a JPEG file to grey with libjpeg.
Grey ReadJpeg(const std::string& path)
{
    Grey grey;
    const testsupport::Bytes data = testsupport::ReadFileBytes(path);
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    grey.components = info.num_components;
    grey.progressive = info.progressive_mode;
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    grey.width = static_cast<int>(info.output_width);
    grey.height = static_cast<int>(info.output_height);
    grey.pixels.resize(static_cast<size_t>(grey.width) * grey.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = grey.pixels.data() + static_cast<size_t>(info.output_scanline) * grey.width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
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
    EXPECT_EQ(W().document->imageReplacements.Count(), 0);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(QrCommandTest, AnEmptyTextDoesNothing)
{
    dialogs_->qrAnswers.push_back(QrValues{"", 0, 4});
    W().GenerateQrImage();
    EXPECT_FALSE(fs::exists(StartFile("temp_qr.jpg")));
    EXPECT_EQ(W().document->imageReplacements.Count(), 0);
    EXPECT_EQ(W().pendingImageCount, 0u);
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

    ASSERT_EQ(W().document->imageReplacements.Count(), 1);
    EXPECT_EQ(W().document->imageReplacements.At(0)->id, 2);
    EXPECT_EQ(W().document->imageReplacements.At(0)->path, picture);
    EXPECT_EQ(W().pendingImagePath, picture);
    EXPECT_EQ(W().pendingImageCount, 1u);

    // A second run overwrites the picture; applying puts it into the movie at its size.
    dialogs_->qrAnswers.push_back(QrValues{"second", 90, 2});
    W().GenerateQrImage();
    EXPECT_EQ(DecodeQr(ReadJpeg(picture)), "second");
    EXPECT_EQ(W().pendingImageCount, 1u);
    W().ApplyReplacements();
    ASSERT_TRUE(Texts().empty());
    EXPECT_EQ(W().document->images.At(1)->width, 90);
    EXPECT_EQ(W().document->images.At(1)->height, 90);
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
    EXPECT_EQ(W().document->imageReplacements.Count(), 0);
    EXPECT_EQ(W().pendingImageCount, 0u);
}

}  // namespace
