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
#include <QScreen>
#include <QTemporaryDir>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <zlib.h>

#include <csignal>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/player/PlayerFactory.h"
#include "app/player/PlayerMovie.h"
#include "app/player/RufflePlayer.h"
#include "support/PlayerPage.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/CodeStrings.h"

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
