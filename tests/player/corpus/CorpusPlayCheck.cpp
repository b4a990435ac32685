// Real movies of the shared corpus rewritten as `quorvant-cli apply --fit keep` rewrites them
// (every bitmap replaced by a picture of another size, every shape's bitmap fill scaled for
// it), then played by the player under Xvfb: Ruffle loads the rewritten movie, counts the
// frames the original has and draws its first frame as it draws the original's.
//
// A sample: the first movies (in name order) whose shapes fill with a bitmap, since every
// movie takes a few seconds to load twice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/player/PlayerFactory.h"
#include "app/player/RufflePlayer.h"
#include "platform/Messages.h"
#include "png/Trace.h"
#include "swf/media/ShapeFills.h"
#include "support/PlayerPage.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/document/SwfDocument.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Bytes;
using testsupport::PngOfScanlines;
using testsupport::WriteFileBytes;
using playerpage::Pump;
using playerpage::WaitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kSample = 6;

RufflePlayer* g_player = nullptr;
QWidget* g_window = nullptr;
QTemporaryDir* g_dir = nullptr;
int g_shownFrames = -1;

// A truecolour PNG of w x h pixels in four quadrants of four colours, laid out from the PNG
// format: however a shape scales it, it shows more than one colour.
Bytes QuadrantPng(uint32_t w, uint32_t h)
{
    static const uint8_t kColours[4][3] = {{230, 30, 200}, {30, 170, 40}, {250, 200, 20}, {30, 60, 220}};
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* c = kColours[(y * 2 / h) * 2 + x * 2 / w];
            raw.insert(raw.end(), {c[0], c[1], c[2]});
        }
    }
    return PngOfScanlines(w, h, 8, 2, raw);
}

// Whether a shape of the movie fills with one of its listed bitmaps.
bool ShapesFillWithBitmaps(const SwfDocument& document)
{
    const uint8_t* data = document.Data();
    const uint32_t size = document.Size();
    if (size < 9 || data[0] != 'F') return false;
    uint32_t p = 8 + (5 + 4 * (data[8] >> 3) + 7) / 8 + 4;
    while (p + 2 <= size) {
        const uint32_t word = data[p] | data[p + 1] << 8;
        const uint16_t code = static_cast<uint16_t>(word >> 6);
        uint32_t length = word & 0x3F;
        uint32_t header = 2;
        if (length == 0x3F) {
            if (p + 6 > size) return false;
            length = data[p + 2] | data[p + 3] << 8 | data[p + 4] << 16 | static_cast<uint32_t>(data[p + 5]) << 24;
            header = 6;
        }
        if (uint64_t{p} + header + length > size) return false;
        if (IsShapeCode(code)) {
            for (uint16_t id : FindBitmapFills(code, data + p + header, length).bitmapIds) {
                if (document.FindImageById(id) >= 0) return true;
            }
        }
        p += header + length;
        if (code == 0) break;
    }
    return false;
}

// Loads the movie and waits until Ruffle has shown it; the frames it counted (0 when it could
// not start the movie), or -1 when nothing came.
int Show(const std::string& path)
{
    g_shownFrames = -1;
    g_player->Movie(path);
    g_player->Stop();
    if (!WaitUntil([] { return g_player->IsSettled() && g_shownFrames >= 0; }, 20000)) return -1;
    return g_shownFrames;
}

QImage Grab()
{
    // The view reaches the screen a moment after the page has painted.
    Pump(400);
    const QPoint at = g_player->mapToGlobal(QPoint(0, 0));
    return g_window->screen()->grabWindow(0, at.x(), at.y(), kWidth, kHeight).toImage();
}

// The number of distinct colours on the picture, up to 2: 1 for a blank stage.
size_t Colours(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return 2;
        }
    }
    return 1;
}

TEST(CorpusPlay, MoviesWithKeptShapesPlay)
{
    const fs::path dir = fs::path(QUORVANT_CORPUS_DIR) / "movies";
    if (std::string(QUORVANT_CORPUS_DIR).empty() || !fs::is_directory(dir)) {
        GTEST_SKIP() << "the shared corpus of movies is not here";
    }
    std::vector<fs::path> movies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
    }
    std::sort(movies.begin(), movies.end());
    const std::string picture = g_dir->filePath("new.png").toStdString();
    WriteFileBytes(picture, QuadrantPng(30, 20));

    size_t played = 0;
    for (const fs::path& movie : movies) {
        if (played == kSample) break;
        RecordingMessages messages;
        ScopedMessages scope(messages);
        SwfDocument document(movie.string());
        if (document.images.Count() == 0 || !ShapesFillWithBitmaps(document)) continue;
        SCOPED_TRACE(movie.filename().string());
        for (const auto& e : document.images) ASSERT_TRUE(document.RegisterImage(e->id, picture));
        document.pictureFit = PictureFit::Keep;
        const std::string rewritten = g_dir->filePath("rewritten.swf").toStdString();
        ASSERT_TRUE(document.Rebuild(rewritten));
        ++played;

        const int frames = Show(movie.string());
        const QImage before = Grab();
        ASSERT_GT(frames, 0) << "the original does not play";
        EXPECT_EQ(Show(rewritten), frames);
        const QImage after = Grab();
        // QUORVANT_PLAYER_SHOTS names a folder to keep what was on screen in.
        const QString shots = qEnvironmentVariable("QUORVANT_PLAYER_SHOTS");
        if (!shots.isEmpty()) {
            const QString name = QString::fromStdString(movie.stem().string());
            before.save(QDir(shots).filePath(name + ".before.png"));
            after.save(QDir(shots).filePath(name + ".after.png"));
        }
        // A first frame with something on it still has something on it.
        if (Colours(before) > 1) {
            EXPECT_GT(Colours(after), 1u);
        }
    }
    std::printf("corpus: %zu rewritten movies played\n", played);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SilenceTrace();
    PreparePlayerProcess();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(kWidth + 40, kHeight + 40);
    auto* player = new RufflePlayer(window.get());
    player->setGeometry(20, 20, kWidth, kHeight);
    QObject::connect(player, &RufflePlayer::MovieShown, [](int frames) { g_shownFrames = frames; });
    window->show();
    g_window = window.get();
    g_player = player;
    if (RufflePlayer::PageFolder().isEmpty()) {
        std::fprintf(stderr, "the player page is missing beside the program\n");
        return 1;
    }
    if (!WaitUntil([] { return g_player->IsReady(); }, 30000)) {
        std::fprintf(stderr, "the player page did not become ready\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    g_player = nullptr;
    return rc;
}
