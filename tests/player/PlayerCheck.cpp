// The player alone in a window: loads movies whose frames each fill the stage with one
// colour, reads the screen's pixels and checks what the editor relies on: the start at the
// first frame, the frame count, going to a frame, stop and play, a rewritten file under the
// same path, a missing file, a compressed movie, a movie that tries to script the page, and
// Japanese text in the device fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <csignal>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/player/PlayerFactory.h"
#include "app/player/PlayerMovie.h"
#include "app/player/RufflePlayer.h"
#include "support/PlayerPage.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "platform/Messages.h"
#include "swf/actions/CodeStrings.h"
#include "swf/text/FontGlyphs.h"
#include "swf/text/StaticText.h"
#include "swf/document/SwfDocument.h"

namespace ts = testsupport;

namespace {

constexpr int Width = 240;
constexpr int Height = 320;

struct Rgb {
    int r, g, b;
};
const Rgb Palette[] = {
    {230, 30, 30}, {30, 170, 40}, {30, 60, 220}, {240, 200, 20}, {200, 30, 200},
    {20, 200, 210}, {250, 130, 10}, {120, 40, 160}, {90, 90, 90}, {150, 220, 120},
};
constexpr Rgb White = {255, 255, 255};

// A movie of `frames` frames at `fps`, frame k filling the stage with Palette[(k + shift) % 10].
ts::Bytes ColourMovie(int frames, int fps, int shift = 0, const ts::Bytes& firstFrameExtra = {})
{
    return ts::SolidFramesMovie(8, Width, Height, fps, frames, [shift](int k) {
        const Rgb& c = Palette[(k + shift) % 10];
        return std::array<uint8_t, 3>{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
    }, firstFrameExtra);
}

// ActionScript 3 movies: the colour movie (SWF 10) with FileAttributes (ActionScript 3 flag,
// code 69 = 44 11) first, and `firstFrameExtra` in its first frame.
ts::Bytes ActionScript3ColourMovie(int frames, int fps, const ts::Bytes& firstFrameExtra = {})
{
    ts::Bytes m = ts::SolidFramesMovie(10, Width, Height, fps, frames, [](int k) {
        const Rgb& c = Palette[k % 10];
        return std::array<uint8_t, 3>{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
    }, firstFrameExtra);
    const size_t rectBytes = (5 + 4 * (m[8] >> 3) + 7) / 8;
    const ts::Bytes fileAttributes = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(8 + rectBytes + 4), fileAttributes.begin(), fileAttributes.end());
    const uint32_t length = static_cast<uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return m;
}

// A document class "Doc" (unnamed package) derived from flash.display.MovieClip whose
// constructor calls stop() and sets x to 120: a DoABC record (code 82, flags 1 = lazy, name
// "doc") and SymbolClass (code 76) naming it for the root. The ABC block, assembled by hand:
ts::Bytes DocumentClassRecords()
{
    const ts::Bytes abc = {
        0x10, 0x00, 0x2E, 0x00,  // version 46.16
        0x00, 0x00, 0x00,        // no ints, uints, doubles
        // strings 1..6: "", "flash.display", "MovieClip", "Doc", "stop", "x"
        0x07, 0x00, 0x0D, 'f', 'l', 'a', 's', 'h', '.', 'd', 'i', 's', 'p', 'l', 'a', 'y', 0x09, 'M', 'o', 'v', 'i',
        'e', 'C', 'l', 'i', 'p', 0x03, 'D', 'o', 'c', 0x04, 's', 't', 'o', 'p', 0x01, 'x',
        // namespaces 1..2: package "" and package flash.display
        0x03, 0x16, 0x01, 0x16, 0x02,
        0x00,  // no namespace sets
        // multinames 1..4 (QName ns, name): MovieClip, Doc, stop, x
        0x05, 0x07, 0x02, 0x03, 0x07, 0x01, 0x04, 0x07, 0x01, 0x05, 0x07, 0x01, 0x06,
        // three methods without parameters, names or flags
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00,  // no metadata
        // class Doc extends MovieClip, constructor method 2; class initialiser method 1
        0x01, 0x02, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
        // script: initialiser method 0, trait Doc: class 0
        0x01, 0x00, 0x01, 0x02, 0x04, 0x00, 0x00,
        0x03,  // bodies
        // script: getlocal0 pushscope getlocal0 getlex MovieClip newclass 0 initproperty Doc returnvoid
        0x00, 0x02, 0x01, 0x00, 0x01, 0x0A, 0xD0, 0x30, 0xD0, 0x60, 0x01, 0x58, 0x00, 0x68, 0x02, 0x47, 0x00, 0x00,
        // class initialiser: returnvoid
        0x01, 0x01, 0x01, 0x00, 0x00, 0x01, 0x47, 0x00, 0x00,
        // constructor: getlocal0 constructsuper 0; getlocal0 callpropvoid stop 0;
        // getlocal0 pushshort 120 setproperty x; returnvoid
        0x02, 0x02, 0x01, 0x00, 0x00, 0x0D, 0xD0, 0x49, 0x00, 0xD0, 0x4F, 0x03, 0x00, 0xD0, 0x25, 0x78, 0x61, 0x04, 0x47,
        0x00, 0x00,
    };
    ts::Bytes doAbc = {0x01, 0x00, 0x00, 0x00, 'd', 'o', 'c', 0x00};
    ts::Append(doAbc, abc);
    ts::Bytes records = ts::TagRecord(82, doAbc);
    ts::Append(records, ts::TagRecord(76, {0x01, 0x00, 0x00, 0x00, 'D', 'o', 'c', 0x00}));
    return records;
}

ts::Bytes Compress(const ts::Bytes& fws)
{
    uLongf size = compressBound(static_cast<uLong>(fws.size() - 8));
    ts::Bytes out(8 + size);
    std::copy(fws.begin(), fws.begin() + 8, out.begin());
    out[0] = 'C';
    compress(out.data() + 8, &size, fws.data() + 8, static_cast<uLong>(fws.size() - 8));
    out.resize(8 + size);
    return out;
}

void Write(const QString& path, const ts::Bytes& bytes)
{
    std::ofstream f(path.toStdString(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PlayerWindow {
public:
    PlayerWindow()
    {
        window = std::make_unique<QWidget>();
        window->setFixedSize(Width + 40, Height + 40);
        player = new RufflePlayer(window.get());
        player->setGeometry(20, 20, Width, Height);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    RufflePlayer* player = nullptr;
};

PlayerWindow* g = nullptr;
QTemporaryDir* g_dir = nullptr;

using playerpage::Pump;
using playerpage::WaitUntil;

// The colour on screen at a point of the player.
Rgb Sample(int x = Width / 2, int y = Height / 2)
{
    QPoint global = g->player->mapToGlobal(QPoint(x, y));
    QScreen* screen = g->window->screen();
    QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    QRgb p = image.pixel(0, 0);
    return {qRed(p), qGreen(p), qBlue(p)};
}

bool Near(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12; }

// Index of the palette colour on screen (at the centre, or at x on the middle row), -1 for
// white, -2 for anything else.
int ShownColour(int x = Width / 2)
{
    Rgb c = Sample(x);
    if (Near(c, White)) return -1;
    for (int i = 0; i < 10; ++i)
        if (Near(c, Palette[i])) return i;
    return -2;
}

bool WaitShown() { return WaitUntil([] { return g->player->IsSettled(); }, 15000); }

// The first colour other than white on screen once the newest request has been shown (the
// view reaches the screen a moment after the page has painted); -1 when nothing comes.
int FirstColour()
{
    if (!WaitShown()) return -1;
    int colour = -1;
    WaitUntil([&colour] { return (colour = ShownColour()) != -1; }, 1500);
    return colour;
}

QString MoviePath(const char* name) { return g_dir->filePath(name); }

// Shows nothing, so that the next movie's first colour cannot be taken for what was there.
void Blank()
{
    g->player->Movie(MoviePath("missing.swf").toStdString());
    WaitShown();
    WaitUntil([] { return ShownColour() == -1; }, 2000);
}

// The placeholder first, then the movie, as the editor does.
void Open(const QString& path)
{
    g->player->Movie(MoviePath("placeholder.swf").toStdString());
    g->player->Movie(path.toStdString());
}

class PlayerCheck : public ::testing::Test {
protected:
    void SetUp() override { Blank(); }
};

TEST_F(PlayerCheck, LeavesDropsToTheWindowUnderIt)
{
    // Files dropped on the player reach the editor window: no widget of the player takes them.
    for (QWidget* w : g->player->findChildren<QWidget*>())
        EXPECT_FALSE(w->acceptDrops()) << w->metaObject()->className();
    EXPECT_FALSE(g->player->acceptDrops());
}

TEST_F(PlayerCheck, StartsAtTheFirstFrameLongAfterThePageLoaded)
{
    // Ruffle measures its first tick from the page's start; seconds later a movie must
    // still begin at frame 1 (at 1 frame a second anything else shows at once).
    Pump(2500);
    Write(MoviePath("slow.swf"), ColourMovie(10, 1));
    Open(MoviePath("slow.swf"));
    g->player->Play();
    EXPECT_EQ(g->player->TotalFrames(), 10);
    EXPECT_EQ(FirstColour(), 0);
    // And it plays on at its own rate.
    EXPECT_TRUE(WaitUntil([] { return ShownColour() == 1; }, 2500));
}

TEST_F(PlayerCheck, StopHaltsAndPlayResumes)
{
    Write(MoviePath("run.swf"), ColourMovie(10, 4));
    Open(MoviePath("run.swf"));
    g->player->Play();
    ASSERT_GE(FirstColour(), 0);
    ASSERT_TRUE(WaitUntil([] { return ShownColour() >= 2; }, 3000));
    g->player->Stop();
    Pump(300);
    int halted = ShownColour();
    ASSERT_GE(halted, 0);
    Pump(1000);
    EXPECT_EQ(ShownColour(), halted);
    g->player->Play();
    EXPECT_TRUE(WaitUntil([halted] { return ShownColour() != halted; }, 2000));
}

TEST_F(PlayerCheck, GotoFrameShowsThatFrameAndStaysThere)
{
    // Movies of ActionScript 1/2 and of ActionScript 3 (whose first frame runs no actions).
    Write(MoviePath("frames.swf"), ColourMovie(10, 4));
    Write(MoviePath("frames3.swf"), ActionScript3ColourMovie(10, 4));
    for (const char* movie : {"frames.swf", "frames3.swf"}) {
        for (int frame : {3, 0, 9, 5}) {
            Blank();
            Open(MoviePath(movie));
            g->player->GotoFrame(frame);
            EXPECT_EQ(FirstColour(), frame) << movie << " frame " << frame;
            Pump(700);
            EXPECT_EQ(ShownColour(), frame) << movie << " frame " << frame << " after a while";
        }
        // Play goes on from the frame shown.
        g->player->Play();
        EXPECT_TRUE(WaitUntil([] { return ShownColour() == 6; }, 2000)) << movie;
    }
}

TEST_F(PlayerCheck, AnActionScript3MovieKeepsItsDocumentClassAtTheFrameGoneTo)
{
    // The document class stops the movie and moves it 120 pixels right: the left half of
    // the stage shows the white background, the right half the frame.
    Write(MoviePath("document.swf"), ActionScript3ColourMovie(10, 4, DocumentClassRecords()));
    Open(MoviePath("document.swf"));
    g->player->Play();
    ASSERT_TRUE(WaitShown());
    EXPECT_TRUE(WaitUntil([] { return ShownColour(Width * 3 / 4) == 0; }, 1500)) << ShownColour(Width * 3 / 4);
    EXPECT_EQ(ShownColour(Width / 4), -1);
    Pump(700);
    EXPECT_EQ(ShownColour(Width * 3 / 4), 0) << "stopped by the document class";

    for (int frame : {7, 2}) {
        Blank();
        Open(MoviePath("document.swf"));
        g->player->GotoFrame(frame);
        ASSERT_TRUE(WaitShown());
        EXPECT_TRUE(WaitUntil([frame] { return ShownColour(Width * 3 / 4) == frame; }, 1500))
            << frame << ": " << ShownColour(Width * 3 / 4);
        EXPECT_EQ(ShownColour(Width / 4), -1) << frame;
        Pump(700);
        EXPECT_EQ(ShownColour(Width * 3 / 4), frame) << frame << " after a while";
    }
}

TEST_F(PlayerCheck, QuickGoTosEndStoppedAtTheLastFrameWithOneElementLeft)
{
    // Go-tos coming faster than movies load, as from a frame slider moved quickly: the last
    // one wins, nothing plays on, and the superseded players are gone from the page.
    Write(MoviePath("quick.swf"), ColourMovie(10, 4));
    Open(MoviePath("quick.swf"));
    g->player->Play();
    ASSERT_GE(FirstColour(), 0);
    for (int frame : {1, 2, 3, 4, 5, 6, 7, 8, 3, 6}) {
        Open(MoviePath("quick.swf"));
        g->player->GotoFrame(frame);
        Pump(30);
    }
    ASSERT_TRUE(WaitShown());
    EXPECT_TRUE(WaitUntil([] { return ShownColour() == 6; }, 1500)) << ShownColour();
    Pump(1000);
    EXPECT_EQ(ShownColour(), 6);
    EXPECT_EQ(playerpage::Elements(g->player), 1);

    // Back and forth between two frames, ending on the one already on screen: it stays there.
    for (int frame : {2, 6, 2, 6}) {
        Open(MoviePath("quick.swf"));
        g->player->GotoFrame(frame);
        Pump(20);
    }
    ASSERT_TRUE(WaitShown());
    Pump(500);
    EXPECT_EQ(ShownColour(), 6);
    EXPECT_EQ(playerpage::Elements(g->player), 1);
}

// Three bitmaps of 256 x 256 noise (incompressible: the movie is about 800 KB, slow to load),
// defined on the first frame and never shown.
ts::Bytes NoiseBitmaps()
{
    ts::Bytes records;
    uint32_t seed = 99;
    for (int b = 0; b < 3; ++b) {
        ts::Bytes argb(256 * 256 * 4);
        for (auto& v : argb) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        ts::Append(records, ts::LongTagRecord(ts::swftag::DefineBitsLossless,
                                              ts::LosslessBody(static_cast<uint16_t>(700 + b), 5, 256, 256, argb)));
    }
    return records;
}

TEST_F(PlayerCheck, AGoToKeepsTheOldFrameOnScreenUntilTheNewOneIsThere)
{
    // Single steps of a frame slider over a large movie: from the go-to until the new frame
    // is on screen, the screen shows the old frame and then the new one, never the white
    // pane between them.
    Write(MoviePath("large.swf"), ColourMovie(10, 4, 0, NoiseBitmaps()));
    Open(MoviePath("large.swf"));
    g->player->GotoFrame(0);
    ASSERT_EQ(FirstColour(), 0);
    Pump(300);
    for (int frame = 1; frame <= 6; ++frame) {
        Open(MoviePath("large.swf"));
        g->player->GotoFrame(frame);
        std::vector<int> seen;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 4000) {
            const int colour = ShownColour();
            if (seen.empty() || seen.back() != colour) seen.push_back(colour);
            if (colour == frame && g->player->IsSettled()) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        std::string order;
        for (int c : seen) order += std::to_string(c) + " ";
        EXPECT_EQ(seen, (std::vector<int>{frame - 1, frame})) << "step to frame " << frame << ": " << order;
        Pump(150);
    }
}

TEST_F(PlayerCheck, ARewrittenFileUnderTheSamePathShowsItsNewContent)
{
    QString path = MoviePath("working.swf");
    Write(path, ColourMovie(4, 4, 0));
    Open(path);
    g->player->Play();
    EXPECT_EQ(FirstColour(), 0);
    EXPECT_EQ(g->player->TotalFrames(), 4);

    Write(path, ColourMovie(7, 4, 5));
    Blank();
    Open(path);
    g->player->Play();
    EXPECT_EQ(g->player->TotalFrames(), 7);
    EXPECT_EQ(FirstColour(), 5);
}

TEST_F(PlayerCheck, AMissingFileShowsNothing)
{
    Write(MoviePath("some.swf"), ColourMovie(3, 4));
    Open(MoviePath("some.swf"));
    g->player->Play();
    ASSERT_GE(FirstColour(), 0);

    g->player->Movie(MoviePath("missing.swf").toStdString());
    g->player->Play();
    g->player->Stop();
    g->player->GotoFrame(2);
    EXPECT_EQ(g->player->TotalFrames(), 0);
    ASSERT_TRUE(WaitShown());
    EXPECT_TRUE(WaitUntil([] { return ShownColour() == -1; }, 1500));
}

TEST_F(PlayerCheck, ACompressedMovieCountsAndGoesToFrames)
{
    Write(MoviePath("packed.swf"), Compress(ColourMovie(8, 4)));
    Open(MoviePath("packed.swf"));
    g->player->Play();
    EXPECT_EQ(g->player->TotalFrames(), 8);
    Blank();
    Open(MoviePath("packed.swf"));
    g->player->GotoFrame(4);
    EXPECT_EQ(FirstColour(), 4);
}

TEST_F(PlayerCheck, ADamagedMovieTakesTheOldOneAway)
{
    Write(MoviePath("good.swf"), ColourMovie(3, 4));
    Open(MoviePath("good.swf"));
    g->player->Play();
    ASSERT_GE(FirstColour(), 0);
    // Records whose lengths run far past the end, and a header that promises far more.
    ts::Bytes damaged = ColourMovie(3, 4);
    damaged.resize(40);
    for (size_t i = 21; i < damaged.size(); ++i) damaged[i] = 0xFF;
    damaged[6] = 0x40;
    Write(MoviePath("damaged.swf"), damaged);
    Open(MoviePath("damaged.swf"));
    g->player->Play();
    EXPECT_EQ(g->player->TotalFrames(), 3);
    EXPECT_TRUE(WaitShown());
    EXPECT_TRUE(WaitUntil([] { return ShownColour() < 0; }, 3000)) << ShownColour();
}

TEST_F(PlayerCheck, ComesBackWhenThePageProcessEnds)
{
    Write(MoviePath("survivor.swf"), ColourMovie(10, 4));
    Open(MoviePath("survivor.swf"));
    g->player->GotoFrame(7);
    ASSERT_EQ(FirstColour(), 7);
    auto* view = g->player->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([] { return ShownColour() == -1; }, 5000)) << "the page went";
    EXPECT_TRUE(WaitUntil([] { return g->player->IsReady() && g->player->IsSettled() && ShownColour() == 7; }, 20000))
        << ShownColour();
}

TEST_F(PlayerCheck, AMovieCannotScriptOrNavigateThePage)
{
    auto* view = g->player->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    const QUrl pageUrl = view->url();
    const QString title = view->title();
    ts::Bytes actions = ts::ActionGetUrl("javascript:document.title='moviewashere';void 0", "");
    ts::Append(actions, ts::ActionGetUrl("file:///etc/hostname", "_self"));
    ts::Append(actions, ts::ActionGetUrl("http://127.0.0.1:9/", "_blank"));
    Write(MoviePath("hostile.swf"), ColourMovie(3, 4, 0, ts::DoActionRecord(actions)));
    Open(MoviePath("hostile.swf"));
    g->player->Play();
    EXPECT_GE(FirstColour(), 0);
    Pump(800);
    EXPECT_EQ(view->url(), pageUrl);
    EXPECT_EQ(view->title(), title);
}

// What a synchronous request from the page gets: "status:length", or "refused".
QString PageFetch(const QString& url)
{
    const QVariant v = playerpage::Evaluate(
        g->player,
        QStringLiteral("(function () { try { const x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send();"
                       " return x.status + ':' + x.responseText.length; } catch (e) { return 'refused'; } })()")
            .arg(url));
    return v.isValid() ? v.toString() : QStringLiteral("no answer");
}

TEST_F(PlayerCheck, ThePageReadsItsOwnFilesAndNothingElse)
{
    auto* view = g->player->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    const QString folder = QUrl::fromLocalFile(RufflePlayer::PageFolder()).toString();
    EXPECT_TRUE(PageFetch(folder + "/ruffle/LICENSE_MIT").startsWith("200:")) << "its own files";
    EXPECT_EQ(PageFetch(QUrl::fromLocalFile(MoviePath("placeholder.swf")).toString()).toStdString(), "refused");
    EXPECT_EQ(PageFetch("file:///etc/hostname").toStdString(), "refused");
    EXPECT_EQ(PageFetch("http://127.0.0.1:9/").toStdString(), "refused");
}

// A white movie with a small marker square at the stage's centre (to see that it is shown)
// and one device-font text field above it, black on white.
constexpr int TextLeft = 10, TextTop = 40, TextWidth = 220, TextHeight = 40;

ts::Bytes DeviceTextMovie(const std::string& fontName, const std::string& text)
{
    constexpr uint16_t Marker = 1, Font = 2, Field = 3;
    const Rgb& c = Palette[2];
    ts::Bytes records = ts::SetBackgroundColorRecord(255, 255, 255);
    ts::Append(records, ts::DefineShapeRecord(Marker, 20, 20,
                                          ts::SolidFill(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                                        static_cast<uint8_t>(c.b))));
    ts::Append(records, ts::DefineDeviceFontRecord(Font, fontName));
    ts::Append(records, ts::DefineEditTextRecord(Field, ts::PixelRect(0, 0, TextWidth, TextHeight), Font, 24 * ts::Twips,
                                             0x000000FF, "", text));
    ts::Append(records, ts::PlaceObject2Record(1, Marker, Width / 2 - 10, Height / 2 - 10));
    ts::Append(records, ts::PlaceObject2Record(2, Field, TextLeft, TextTop));
    ts::Append(records, ts::ShowFrameRecord());
    ts::Append(records, ts::EndRecord());
    return ts::Movie(8, Width, Height, 12 << 8, 1, records);
}

// The text field's area as on screen.
QImage TextArea()
{
    QPoint global = g->player->mapToGlobal(QPoint(TextLeft, TextTop));
    return g->window->screen()->grabWindow(0, global.x(), global.y(), TextWidth, TextHeight).toImage();
}

// Pixels of the text field's area that are clearly dark (ink, not the white background).
int DarkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            if (qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110) ++dark;
        }
    return dark;
}

// Shows the movie and returns the dark pixels of the text's area once it has painted.
int ShownInkOf(const char* file, const ts::Bytes& movie)
{
    Write(MoviePath(file), movie);
    Open(MoviePath(file));
    if (FirstColour() != 2) return -1;
    int ink = 0;
    WaitUntil([&ink] { return (ink = DarkPixels(TextArea())) > 0; }, 1500);
    Pump(200);
    QImage image = TextArea();
    const QString shots = qEnvironmentVariable("QUORVANT_PLAYER_SHOTS");
    if (!shots.isEmpty()) image.save(QDir(shots).filePath(QString::fromLatin1(file) + ".png"));
    return DarkPixels(image);
}

int ShownInk(const char* file, const std::string& fontName, const std::string& text)
{
    return ShownInkOf(file, DeviceTextMovie(fontName, text));
}

// The text movie with a field of variable "msg" and no initial text, whose frame script sets
// it from a literal: Push "msg", literal; SetVariable.
ts::Bytes ScriptTextMovie(const std::string& literal)
{
    constexpr uint16_t Marker = 1, Font = 2, Field = 3;
    const Rgb& c = Palette[2];
    ts::Bytes records = ts::SetBackgroundColorRecord(255, 255, 255);
    ts::Append(records, ts::DefineShapeRecord(Marker, 20, 20,
                                              ts::SolidFill(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                                            static_cast<uint8_t>(c.b))));
    ts::Append(records, ts::DefineDeviceFontRecord(Font, "_sans"));
    ts::Append(records, ts::DefineEditTextRecord(Field, ts::PixelRect(0, 0, TextWidth, TextHeight), Font,
                                                 24 * ts::Twips, 0x000000FF, "msg", ""));
    ts::Append(records, ts::PlaceObject2Record(1, Marker, Width / 2 - 10, Height / 2 - 10));
    ts::Append(records, ts::PlaceObject2Record(2, Field, TextLeft, TextTop));
    const std::string push = std::string("\0msg\0\0", 6) + literal + '\0';
    ts::Bytes actions = ts::Action(0x96, ts::Bytes(push.begin(), push.end()));
    ts::Append(actions, ts::Action(0x1D));  // SetVariable
    ts::Append(actions, ts::ActionStop());
    ts::Append(records, ts::DoActionRecord(actions));
    ts::Append(records, ts::ShowFrameRecord());
    ts::Append(records, ts::EndRecord());
    return ts::Movie(8, Width, Height, 12 << 8, 1, records);
}

TEST_F(PlayerCheck, ShowsTheTranslationOfAFrameScriptsLiteral)
{
    // Spaces set by the script leave the area white; the translation the code strings'
    // rewriting writes into the Push is what the field then shows.
    const ts::Bytes original = ScriptTextMovie("     ");
    EXPECT_EQ(ShownInkOf("script-spaces.swf", original), 0);
    Blank();
    const CodeStringRewrite rewrite = RewriteCodeStrings(
        original.data(), static_cast<uint32_t>(original.size()), [](const CodeString& s) -> std::optional<std::string> {
            if (s.bytes == "     ") return std::string("Bonjour tout le monde");
            return {};
        });
    ASSERT_EQ(rewrite.changes.size(), 1u);
    ASSERT_TRUE(rewrite.refused.empty());
    EXPECT_GT(ShownInkOf("script-translated.swf", rewrite.movie), 150);
}

TEST_F(PlayerCheck, DrawsJapaneseTextInTheDeviceFonts)
{
    // The same field holding only spaces leaves its area white: the ink below is the text's.
    EXPECT_EQ(ShownInk("spaces.swf", "_sans", "     "), 0);
    struct Case {
        const char* file;
        const char* font;
    };
    // The generic device fonts of Latin and of Japanese movies, and a font no machine has.
    const Case cases[] = {
        {"sans.swf", "_sans"},          {"serif.swf", "_serif"},          {"typewriter.swf", "_typewriter"},
        {"gothic.swf", "_\u30b4\u30b7\u30c3\u30af"}, {"mono.swf", "_\u7b49\u5e45"}, {"mincho.swf", "_\u660e\u671d"},
        {"unknown.swf", "NoSuchFontAnywhere"},
    };
    for (const Case& c : cases) {
        Blank();
        // "こんにちは": five kana, each some dozens of dark pixels at 24 pixels.
        EXPECT_GT(ShownInk(c.file, c.font, "\u3053\u3093\u306b\u3061\u306f"), 150) << c.font;
    }
}


// ---- ActionScript 3 movies of the shared corpus ----

QImage Stage()
{
    QPoint global = g->player->mapToGlobal(QPoint(0, 0));
    return g->window->screen()->grabWindow(0, global.x(), global.y(), Width, Height).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Pixels whose colours differ clearly between two pictures of the stage.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++n;
        }
    return n;
}

// The stage once the go-to has been shown and has reached the screen.
QImage AtFrame(const std::string& path, int frame)
{
    g->player->Movie(path);
    g->player->GotoFrame(frame);
    if (!WaitShown()) return {};
    Pump(300);
    return Stage();
}

// Every ActionScript 3 movie of more than one frame is gone to a frame and must stay there;
// for the movies below, the frame's picture differs from the first one's (frames looked at
// one by one while the movie played as it is; the movies not named show the same picture at
// every frame: their frames differ in what their code traces, not in what they draw).
struct CorpusFrame {
    const char* prefix;  // of the file name
    int frame;           // 0 is the first
};
const CorpusFrame DifferingFrames[] = {
    {"35364efdc7ad", 24}, {"575a53a40d5a", 24}, {"c27290619c8e", 24}, {"cb503d31ccaf", 5},
    {"e4ce3e5a2d02", 1},  {"700bf0f97ab3", 1},  {"bd0f84912242", 2},  {"54e764e87e00", 2},
};

TEST(PlayerCorpusCheck, ActionScript3MoviesStopAtTheFrameGoneTo)
{
    const std::filesystem::path movies = ts::CorpusDir("movies");
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(movies)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int checked = 0, differing = 0;
    for (const auto& file : files) {
        player::PlayerMovie movie;
        if (!player::LoadPlayerMovie(file.string(), movie) || !movie.actionScript3 || movie.frameCount < 2) continue;
        const std::string name = file.filename().string();
        const CorpusFrame* listed = nullptr;
        for (const CorpusFrame& c : DifferingFrames)
            if (name.rfind(c.prefix, 0) == 0) listed = &c;
        const int frame = listed ? listed->frame : movie.frameCount - 1;

        const QImage first = AtFrame(file.string(), 0);
        const QImage chosen = AtFrame(file.string(), frame);
        ASSERT_FALSE(first.isNull() || chosen.isNull()) << name;
        Pump(700);
        EXPECT_EQ(DifferentPixels(chosen, Stage()), 0) << name << " frame " << frame << " stays still";
        if (listed) {
            EXPECT_GT(DifferentPixels(first, chosen), 100) << name << " frame " << frame << " against frame 0";
            ++differing;
        }
        ++checked;
    }
    std::printf("%d ActionScript 3 movies of several frames gone to, %d to a frame that looks different\n", checked,
                differing);
    EXPECT_GT(checked, 0);
}
// A Japanese text written into a field of the corpus drawn with a Latin embedded font: the
// glyphs added to the font are drawn where the text stands.
ts::Bytes WithText(const ts::Bytes& movie, uint16_t field, const std::string& text, bool addGlyphs,
                   const std::string& fontFile = "")
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
    // A font file without the characters stands for the old program, which added none.
    if (!addGlyphs) document.fontSource = "/dev/null";
    if (addGlyphs && !fontFile.empty()) document.fontSource = fontFile;
    document.RegisterText(field, text);
    StreamPtr out(CreateMemoryWriter());
    if (!document.RebuildInto(out.get())) return {};
    auto* m = static_cast<MemoryWriter*>(out.get());
    return ts::Bytes(m->Data(), m->Data() + m->Size());
}

// The movie without its frame and initialisation actions (DoAction 12, DoInitAction 59), so
// that the field shows the text it was given and nothing the scripts add to it.
ts::Bytes WithoutActions(const ts::Bytes& movie)
{
    const size_t first = 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4;
    ts::Bytes out(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(first));
    size_t p = first;
    while (p + 2 <= movie.size()) {
        const uint32_t w = movie[p] | (movie[p + 1] << 8);
        size_t length = w & 0x3F;
        size_t header = 2;
        if (length == 0x3F) {
            length = movie[p + 2] | (movie[p + 3] << 8) | (movie[p + 4] << 16) | (size_t{movie[p + 5]} << 24);
            header = 6;
        }
        const uint16_t code = static_cast<uint16_t>(w >> 6);
        if (code != 12 && code != 59) out.insert(out.end(), movie.begin() + p, movie.begin() + p + header + length);
        p += header + length;
    }
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(out.size() >> (8 * i));
    return out;
}

QImage Shown(const char* name, const ts::Bytes& movie)
{
    Blank();
    Write(MoviePath(name), movie);
    g->player->Movie(MoviePath(name).toStdString());
    if (!WaitShown()) return {};
    Pump(500);
    QImage image = Stage();
    const QString shots = qEnvironmentVariable("QUORVANT_PLAYER_SHOTS");
    if (!shots.isEmpty()) image.save(QDir(shots).filePath(QString::fromLatin1(name) + ".png"));
    return image;
}

TEST(PlayerCorpusCheck, JapaneseWrittenIntoALatinEmbeddedFontIsDrawn)
{
    const std::filesystem::path movies = ts::CorpusDir("movies");
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    const std::filesystem::path file = movies / "0695abcc4f764d70dcce24d4c2a8e2ea3199f20a.swf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not in the corpus";
    const ts::Bytes movie = WithoutActions(ts::ReadFileBytes(file.string()));
    const std::string japanese = "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c Zq";
    const QImage empty = Shown("empty.swf", WithText(movie, 2, "", true));
    const QImage latinOnly = Shown("latin.swf", WithText(movie, 2, " Zq", true));
    const QImage withoutGlyphs = Shown("without.swf", WithText(movie, 2, japanese, false));
    const QImage added = Shown("added.swf", WithText(movie, 2, japanese, true));
    ASSERT_FALSE(empty.isNull() || latinOnly.isNull() || withoutGlyphs.isNull() || added.isNull());
    std::printf("pixels against the empty field: Latin only %d, without glyphs %d, with them %d\n",
                DifferentPixels(latinOnly, empty), DifferentPixels(withoutGlyphs, empty), DifferentPixels(added, empty));
    // Without the glyphs only " Zq" shows, as it did before; with them seven characters more
    // are drawn. The 800 x 600 stage is shown at 240 x 320, so the text is about 4 pixels
    // high: "Zq" changes some 16 pixels, the seven characters about 60 more.
    EXPECT_GT(DifferentPixels(latinOnly, empty), 5) << "the field's own text shows";
    EXPECT_LT(DifferentPixels(withoutGlyphs, latinOnly), 5) << "characters without glyphs draw nothing";
    EXPECT_GT(DifferentPixels(added, empty), DifferentPixels(latinOnly, empty) + 35);
    EXPECT_GT(DifferentPixels(added, withoutGlyphs), 35);
}
// A static text of the corpus laid out again with a new text, as apply does it.
ts::Bytes WithStaticText(const ts::Bytes& movie, uint16_t id, const std::u32string& text,
                         std::string* fontFile = nullptr)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    const FontTable fonts = ReadMovieFonts(movie.data(), size);
    std::vector<std::string> problems;
    const std::map<uint16_t, std::u32string> texts{{id, text}};
    const std::vector<MissingGlyphs> missing = StaticTextMissingGlyphs(movie.data(), size, fonts, texts, problems);
    auto plan = std::make_shared<GlyphPlan>(PlanGlyphs(fonts, missing, {}));
    if (!problems.empty() || !plan->problems.empty() || !LayOutStaticTexts(*plan, movie.data(), size, texts, problems)) {
        return {};
    }
    if (fontFile && !plan->sources.empty()) *fontFile = plan->sources.front().file;
    SwfDocument document(movie.data(), size, SwfDocument::Previews::Skipped);
    document.glyphPlan = plan;
    StreamPtr out(CreateMemoryWriter());
    if (!document.RebuildInto(out.get())) return {};
    auto* m = static_cast<MemoryWriter*>(out.get());
    return ts::Bytes(m->Data(), m->Data() + m->Size());
}

// The box of the pixels that differ between two pictures of one size; empty when none.
QRect DifferingBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

// A static text of the corpus translated to German and to Japanese shows the new text where
// the old one stood, and nothing else of the frame changes: every pixel that differs from the
// original lies where the text, old or new, is drawn (what differs from the text left empty).
TEST(PlayerCorpusCheck, StaticTextTranslatedIsDrawnWhereTheOldOneStood)
{
    const std::filesystem::path movies = ts::CorpusDir("movies");
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    // "Text", static text 4 in Times New Roman bold at 40 pixels, placed by sprite 7.
    const std::filesystem::path file = movies / "078ce1786b31a2eab2a0c1b53a753dc0b4ac5bba.swf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not in the corpus";
    const ts::Bytes movie = WithoutActions(ts::ReadFileBytes(file.string()));
    const ts::Bytes german = WithStaticText(movie, 4, U"Gr\u00fc\u00dfe");
    const ts::Bytes japanese = WithStaticText(movie, 4, U"\u65e5\u672c\u8a9e");
    const ts::Bytes empty = WithStaticText(movie, 4, U"");
    ASSERT_FALSE(german.empty() || japanese.empty() || empty.empty()) << "the texts were laid out";
    const QImage original = Shown("static-original.swf", movie);
    const QImage shownGerman = Shown("static-german.swf", german);
    const QImage shownJapanese = Shown("static-japanese.swf", japanese);
    const QImage shownEmpty = Shown("static-empty.swf", empty);
    ASSERT_FALSE(original.isNull() || shownGerman.isNull() || shownJapanese.isNull() || shownEmpty.isNull());
    const int oldText = DifferentPixels(original, shownEmpty);
    std::printf("static text pixels: old %d, German %d, Japanese %d; against the original: German %d, Japanese %d\n",
                oldText, DifferentPixels(shownGerman, shownEmpty), DifferentPixels(shownJapanese, shownEmpty),
                DifferentPixels(original, shownGerman), DifferentPixels(original, shownJapanese));
    ASSERT_GT(oldText, 20) << "the old text shows in the first frame";
    for (const QImage* translated : {&shownGerman, &shownJapanese}) {
        EXPECT_GT(DifferentPixels(*translated, shownEmpty), 20) << "the new text is drawn";
        EXPECT_GT(DifferentPixels(*translated, original), 20) << "the text's area changes";
        const QRect textArea = DifferingBox(original, shownEmpty) | DifferingBox(*translated, shownEmpty);
        const QRect changed = DifferingBox(original, *translated);
        EXPECT_TRUE(textArea.adjusted(-1, -1, 1, 1).contains(changed))
            << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height()
            << " outside the text's " << textArea.x() << "," << textArea.y() << " " << textArea.width() << "x"
            << textArea.height();
    }
}

// The text movie with a Latin embedded font (one glyph, "A") in place of the device font,
// the field drawn with its outlines at 32 pixels.
constexpr int EmbeddedPixels = 32;

ts::Bytes EmbeddedTextMovie(const std::string& text, const std::string& fontFile)
{
    constexpr uint16_t Marker = 1, Font = 2, Field = 3;
    const Rgb& c = Palette[2];
    ts::Bytes records = ts::SetBackgroundColorRecord(255, 255, 255);
    ts::Append(records, ts::DefineShapeRecord(Marker, 20, 20,
                                              ts::SolidFill(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                                            static_cast<uint8_t>(c.b))));
    ts::Font2Fixture font;
    font.id = Font;
    font.flags = 0x80 | 0x04;  // layout, wide codes
    font.name = "Latin Only";
    font.glyphs = {{'A', ts::SquareGlyphShape(0, -700, 600), 700, ts::EncodeRect(0, 600, -700, -100)}};
    font.ascent = 880;
    font.descent = 144;
    ts::Append(records, ts::TagRecord(ts::swftag::DefineFont2, ts::DefineFont2Body(font)));
    ts::EditTextField field;
    field.id = Field;
    field.bounds = ts::PixelRect(0, 0, TextWidth, TextHeight);
    field.fontId = Font;
    field.fontHeight = EmbeddedPixels * ts::Twips;
    field.textColor = 0x000000FF;
    field.initialText = "A";
    field.extraFlags1 = 0x08;         // ReadOnly
    field.extraFlags2 = 0x10 | 0x01;  // NoSelect, UseOutlines
    ts::Append(records, ts::TagRecord(ts::swftag::DefineEditText, ts::DefineEditTextBody(field)));
    ts::Append(records, ts::PlaceObject2Record(1, Marker, Width / 2 - 10, Height / 2 - 10));
    ts::Append(records, ts::PlaceObject2Record(2, Field, TextLeft, TextTop));
    ts::Append(records, ts::ShowFrameRecord());
    ts::Append(records, ts::EndRecord());
    const ts::Bytes movie = ts::Movie(8, Width, Height, 12 << 8, 1, records);
    return WithText(movie, Field, text, true, fontFile);
}

// The ink (clearly dark pixels) of an image as a mask cut to its bounding box.
struct Ink {
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    int count = 0;
};

Ink InkOf(const std::function<bool(int, int)>& dark, int width, int height)
{
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    ink.on.assign(static_cast<size_t>(ink.width * ink.height), 0);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (dark(x0 + x, y0 + y)) {
                ink.on[static_cast<size_t>(y * ink.width + x)] = 1;
                ++ink.count;
            }
    return ink;
}

// The string drawn by FreeType at the same pixel size, black on white, glyph by glyph at
// their advances: its ink.
Ink FreeTypeInk(const char* file, const std::u32string& text, int pixels)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, file, 0, &face) != 0) return {};
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    const int w = pixels * static_cast<int>(text.size() + 2), h = pixels * 2;
    std::vector<uint8_t> coverage(static_cast<size_t>(w * h), 0);
    int pen = pixels / 2;
    const int baseline = pixels * 3 / 2;
    for (char32_t c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_Bitmap& b = face->glyph->bitmap;
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                const int px = pen + face->glyph->bitmap_left + static_cast<int>(x);
                const int py = baseline - face->glyph->bitmap_top + static_cast<int>(y);
                if (px >= 0 && px < w && py >= 0 && py < h)
                    coverage[static_cast<size_t>(py * w + px)] = b.buffer[y * static_cast<unsigned>(b.pitch) + x];
            }
        pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // Dark as the screen's test takes it: below 110 of 255 in every channel, coverage above 145.
    return InkOf([&](int x, int y) { return coverage[static_cast<size_t>(y * w + x)] > 145; }, w, h);
}

// How much two inks overlap, their boxes' top-left corners laid on each other and moved by
// up to a pixel each way: the best of |A and B| / |A or B|.
double Overlap(const Ink& a, const Ink& b)
{
    double best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int both = 0;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    const int bx = x + dx, by = y + dy;
                    if (a.on[static_cast<size_t>(y * a.width + x)] && bx >= 0 && by >= 0 && bx < b.width &&
                        by < b.height && b.on[static_cast<size_t>(by * b.width + bx)])
                        ++both;
                }
            best = std::max(best, static_cast<double>(both) / (a.count + b.count - both));
        }
    return best;
}

TEST_F(PlayerCheck, GlyphsAddedToAnEmbeddedFontMatchFreeTypesDrawing)
{
    const char* const ipaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::filesystem::exists(ipaGothic)) GTEST_SKIP() << ipaGothic << " is not installed";
    const std::u32string text = U"\u65e5\u672c\u8a9e";  // three kanji the font had no glyph for
    std::string utf8;
    for (char32_t c : text) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    Blank();
    Write(MoviePath("embedded.swf"), EmbeddedTextMovie(utf8, ipaGothic));
    Open(MoviePath("embedded.swf"));
    ASSERT_EQ(FirstColour(), 2);
    WaitUntil([] { return DarkPixels(TextArea()) > 0; }, 1500);
    Pump(300);
    const QImage shown = TextArea();
    const QString shots = qEnvironmentVariable("QUORVANT_PLAYER_SHOTS");
    if (!shots.isEmpty()) shown.save(QDir(shots).filePath("embedded.png"));
    const Ink player = InkOf(
        [&](int x, int y) {
            const QRgb p = shown.pixel(x, y);
            return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110;
        },
        shown.width(), shown.height());
    const Ink freetype = FreeTypeInk(ipaGothic, text, EmbeddedPixels);
    ASSERT_GT(player.count, 100) << "the kanji are drawn";
    ASSERT_GT(freetype.count, 100);
    // The same size to a pixel or two, and the same strokes but for antialiasing.
    EXPECT_NEAR(player.width, freetype.width, 3);
    EXPECT_NEAR(player.height, freetype.height, 3);
    EXPECT_GT(Overlap(player, freetype), 0.6);
    std::printf("kanji ink: player %d x %d (%d), FreeType %d x %d (%d), overlap %.2f\n", player.width, player.height,
                player.count, freetype.width, freetype.height, freetype.count, Overlap(player, freetype));
}
// The kanji laid into the corpus's static text are drawn as FreeType draws them from the font
// file they came from, at the size the stage shows them: the text is 40 pixels high on a
// stage of 550 x 400 shown 240 wide. Ink: what differs from the text left empty by more than
// 145 of the 255 between the orange text and the green ground, as FreeType's coverage above 145.
TEST(PlayerCorpusCheck, StaticTextKanjiMatchFreeTypesDrawing)
{
    const std::filesystem::path movies = ts::CorpusDir("movies");
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    const std::filesystem::path file = movies / "078ce1786b31a2eab2a0c1b53a753dc0b4ac5bba.swf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not in the corpus";
    const ts::Bytes movie = WithoutActions(ts::ReadFileBytes(file.string()));
    const std::u32string text = U"\u65e5\u672c\u8a9e";
    std::string source;
    const ts::Bytes japanese = WithStaticText(movie, 4, text, &source);
    const ts::Bytes empty = WithStaticText(movie, 4, U"");
    ASSERT_FALSE(japanese.empty() || empty.empty() || source.empty());
    const QImage shown = Shown("static-kanji.swf", japanese);
    const QImage ground = Shown("static-kanji-empty.swf", empty);
    ASSERT_FALSE(shown.isNull() || ground.isNull());
    const Ink player = InkOf(
        [&](int x, int y) {
            const QRgb a = shown.pixel(x, y), b = ground.pixel(x, y);
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 145;
        },
        std::min(shown.width(), ground.width()), std::min(shown.height(), ground.height()));
    const double scale = std::min(shown.width() / 550.0, shown.height() / 400.0);
    const int pixels = static_cast<int>(std::lround(40 * scale));
    const Ink freetype = FreeTypeInk(source.c_str(), text, pixels);
    std::printf("static kanji ink (%s at %d px): player %d x %d (%d), FreeType %d x %d (%d), overlap %.2f\n",
                source.c_str(), pixels, player.width, player.height, player.count, freetype.width, freetype.height,
                freetype.count, Overlap(player, freetype));
    ASSERT_GT(player.count, 20) << "the kanji are drawn";
    ASSERT_GT(freetype.count, 20);
    EXPECT_NEAR(player.width, freetype.width, 3);
    EXPECT_NEAR(player.height, freetype.height, 3);
    EXPECT_GT(Overlap(player, freetype), 0.5);
}
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    PreparePlayerProcess();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Write(dir.filePath("placeholder.swf"), ColourMovie(1, 12, 8));

    PlayerWindow window;
    g = &window;
    if (RufflePlayer::PageFolder().isEmpty()) {
        std::fprintf(stderr, "the player page is missing beside the program\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!WaitUntil([] { return g->player->IsReady(); }, 30000)) {
        std::fprintf(stderr, "the player page did not become ready\n");
        return 1;
    }
    std::printf("player ready %lld ms after the window was created\n", static_cast<long long>(t.elapsed()));
    int rc = RUN_ALL_TESTS();
    g = nullptr;
    return rc;
}
