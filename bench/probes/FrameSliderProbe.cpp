// Times the frame slider for bench/editor_frame_slider.sh: the real program (the editor
// window and its Ruffle player) opened with a movie, its frame slider moved as a user moves
// it (quick arrow presses, a drag of the thumb, a single press), and the screen watched
// until it shows the last chosen frame. For each sequence it prints the time from the last
// move to that frame on screen, whether the frame then stays still for a second, and how
// many player elements the page holds afterwards. Exits 1 when a frame took longer than
// 300 ms, did not stay, or more than one element was left.
//
// Usage: editor_frame_slider_probe MOVIE.swf KIND [MOVES]   (KIND: sample, colours or memory)
//   sample   the bundled sample: frame 1 shows the photo (orange at stage point 60, 40),
//            frame 2 covers it with the night sky;
//   colours  a movie the probe writes beside MOVIE.swf's name: 60 frames, frame k filling
//            the stage with a colour of its own, and an event sound started on frame 1;
//   memory   the colour movie with large bitmaps (about 800 KB), its frame slider moved MOVES
//            times (default 500), one press at a time, each shown before the next; it prints
//            the resident memory of the player's renderer processes at the start, every 100
//            moves and after a rest, and exits 1 when the rest ends more than 50 MB above the
//            start.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>
#include <functional>
#include <string>

#include "app/EditorApp.h"
#include "app/player/PlayerFactory.h"
#include "app/player/RufflePlayer.h"
#include "app/window/EditorWindow.h"
#include "support/EditorWindowTestAccess.h"
#include "support/PlayerPage.h"
#include "support/SliderThumb.h"
#include "support/SwfBuilder.h"

namespace ts = testsupport;

namespace {

std::string g_kind;
int g_failures = 0;
int g_moves = 500;

struct Rgb {
    int r, g, b;
};

// Frame k of the colour movie.
Rgb FrameColour(int k) { return {10 + 4 * k, 250 - 4 * k, k % 2 ? 40 : 200}; }

// The colour movie, with an event sound (40 silent MP3 frames) started on its first frame.
ts::Bytes ColourMovie(int frames)
{
    ts::Bytes mp3;
    for (int i = 0; i < 40; ++i) ts::Append(mp3, ts::SilentMp3Frame());
    ts::Bytes sound = ts::DefineSoundMp3Record(500, 0x2E, 40 * 1152, mp3);
    ts::Append(sound, ts::StartSoundRecord(500));
    return ts::SolidFramesMovie(8, 240, 320, 12, frames, [](int k) {
        const Rgb c = FrameColour(k);
        return std::array<uint8_t, 3>{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
    }, sound);
}

// The colour movie with `bitmaps` lossless bitmaps of 256 x 256 noise (incompressible, so the
// movie is large) defined on its first frame.
ts::Bytes LargeColourMovie(int frames, int bitmaps)
{
    ts::Bytes extra;
    uint32_t seed = 12345;
    for (int b = 0; b < bitmaps; ++b) {
        ts::Bytes argb(256 * 256 * 4);
        for (auto& v : argb) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        ts::Append(extra, ts::LongTagRecord(ts::swftag::DefineBitsLossless,
                                            ts::LosslessBody(static_cast<uint16_t>(600 + b), 5, 256, 256, argb)));
    }
    ts::Bytes mp3;
    for (int i = 0; i < 40; ++i) ts::Append(mp3, ts::SilentMp3Frame());
    ts::Append(extra, ts::DefineSoundMp3Record(500, 0x2E, 40 * 1152, mp3));
    ts::Append(extra, ts::StartSoundRecord(500));
    return ts::SolidFramesMovie(8, 240, 320, 12, frames, [](int k) {
        const Rgb c = FrameColour(k);
        return std::array<uint8_t, 3>{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
    }, extra);
}

using playerpage::Pump;
using playerpage::WaitUntil;

EditorWindow* Window() { return CurrentEditorWindow(); }
QSlider* FrameSlider() { return Window()->Slider(ControlId::FrameSlider); }
RufflePlayer* Player() { return dynamic_cast<RufflePlayer*>(Window()->Player()); }

Rgb StagePixel(int x, int y)
{
    QWidget* player = Window()->Control(ControlId::Player);
    QPoint global = player->mapToGlobal(QPoint(x, y));
    QRgb p = player->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0);
    return {qRed(p), qGreen(p), qBlue(p)};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// True when the screen shows that frame of the movie.
bool Shows(int frame)
{
    if (g_kind == "sample") {
        const Rgb c = StagePixel(60, 40);
        return frame == 0 ? Near(c, {250, 165, 50}, 30) : Near(c, {20, 30, 90}, 30);
    }
    return Near(StagePixel(120, 160), FrameColour(frame), 1);
}

// After the last move: the screen is watched for two seconds. The latency is the time from
// the last move to the moment the chosen frame came on screen for good (from then to the end
// of the watch it stays: the movie is stopped there).
void Report(const char* sequence, const QElapsedTimer& sinceLastMove)
{
    const int frame = FrameSlider()->value();
    qint64 since = -1;  // when the chosen frame last came on screen
    while (sinceLastMove.elapsed() < 2000) {
        const bool now = Shows(frame);
        if (!now) since = -1;
        else if (since < 0) since = sinceLastMove.elapsed();
        Pump(3);
    }
    const bool held = since >= 0;
    const int elements = playerpage::Elements(Window()->Control(ControlId::Player));
    if (!held || since > 300 || elements != 1) ++g_failures;
    std::printf("movie=%s sequence=%s frame=%d latency_ms=%lld stopped_there=%s elements=%d\n", g_kind.c_str(),
                sequence, frame + 1, static_cast<long long>(since), held ? "yes" : "no", elements);
    std::fflush(stdout);
}

void Press(Qt::Key key)
{
    FrameSlider()->setFocus();
    QTest::keyClick(FrameSlider(), key);
}

void Sequences()
{
    QElapsedTimer timer;
    const int last = FrameSlider()->maximum();
    std::printf("movie=%s frames=%d\n", g_kind.c_str(), last + 1);

    // 29 quick presses, as a held arrow key repeats them (about 30 a second).
    for (int i = 0; i < 29; ++i) {
        Press(last == 1 ? (i % 2 ? Qt::Key_Left : Qt::Key_Right) : Qt::Key_Right);
        timer.start();
        Pump(33);
    }
    Report("arrows", timer);

    // The thumb dragged from its place to the other end in a second, then released.
    QSlider* slider = FrameSlider();
    const int from = slider->value();
    const int to = from == 0 ? last : 0;
    QTest::mousePress(slider, Qt::LeftButton, {}, ThumbAt(slider, from));
    for (int step = 1; step <= 60; ++step) {
        const QPoint a = ThumbAt(slider, from), b = ThumbAt(slider, to);
        QTest::mouseMove(slider, a + (b - a) * step / 60);
        Pump(16);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, ThumbAt(slider, to));
    timer.start();
    Report("drag", timer);

    // 40 presses a quarter of a second apart: each frame is shown before the next press, so
    // 40 players come and go (audio outputs that were not closed would run out by then).
    for (int i = 0; i < 40; ++i) {
        if (i > 0) Pump(250);
        Press(last == 1 ? (i % 2 ? Qt::Key_Left : Qt::Key_Right) : (i < 20 ? Qt::Key_Right : Qt::Key_Left));
        timer.start();
    }
    Report("steps", timer);

    // One press, with the player at rest.
    Pump(500);
    Press(slider->value() == 0 ? Qt::Key_Right : Qt::Key_Left);
    timer.start();
    Report("single", timer);
}

std::string CommandLineOf(int pid)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    return std::string((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
}

// The resident memory, in kB, of the renderer processes of the player: the descendants of
// this process that Chromium started with --type=renderer, or forked from its zygote (they
// keep the zygote's command line).
long RendererRssKb()
{
    std::map<int, int> parentOf;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            parentOf[pid] = ppid;
        }
        closedir(proc);
    }
    long total = 0;
    for (const auto& [pid, ppid] : parentOf) {
        bool descendant = false;
        for (int p = ppid, hops = 0; p > 1 && hops < 16; p = parentOf.count(p) ? parentOf[p] : 0, ++hops) {
            if (p == getpid()) descendant = true;
        }
        if (!descendant) continue;
        const bool renderer = CommandLineOf(pid).find("--type=renderer") != std::string::npos ||
                              CommandLineOf(ppid).find("--type=zygote") != std::string::npos;
        if (!renderer) continue;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
        }
    }
    return total;
}

// The slider moved `g_moves` times, one press at a time, each shown before the next; the
// renderer's memory at the start, every 100 moves and after a rest of three seconds.
void MemorySequence()
{
    const int last = FrameSlider()->maximum();
    auto settle = [] {
        WaitUntil([] { return Player()->IsSettled(); }, 5000);
        Pump(10);
    };
    settle();
    Pump(1000);
    const long start = RendererRssKb();
    std::printf("movie=%s frames=%d moves=0 renderer_rss_mb=%.1f\n", g_kind.c_str(), last + 1, start / 1024.0);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    int direction = 1;
    for (int i = 1; i <= g_moves; ++i) {
        if (FrameSlider()->value() >= last) direction = -1;
        if (FrameSlider()->value() <= 0) direction = 1;
        Press(direction > 0 ? Qt::Key_Right : Qt::Key_Left);
        settle();
        if (i % 100 == 0 || i == g_moves) {
            std::printf("movie=%s moves=%d renderer_rss_mb=%.1f elapsed_s=%.1f\n", g_kind.c_str(), i,
                        RendererRssKb() / 1024.0, timer.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    Pump(3000);
    const long rest = RendererRssKb();
    const double growth = (rest - start) / 1024.0;
    const int elements = playerpage::Elements(Window()->Control(ControlId::Player));
    std::printf("movie=%s moves=%d after_rest renderer_rss_mb=%.1f growth_mb=%.1f elements=%d (target: growth <= 50)\n",
                g_kind.c_str(), g_moves, rest / 1024.0, growth, elements);
    if (start <= 0 || growth > 50 || elements != 1) ++g_failures;
}

void Start()
{
    QTimer::singleShot(0, [] {
        const bool up = WaitUntil([] { return Window() && Window()->isVisible() && State(*Window()).document && Player() &&
                                             Player()->IsReady() && Player()->IsSettled(); },
                                  30000);
        if (!up) {
            std::printf("the editor did not show the movie\n");
            ++g_failures;
        } else {
            Pump(1000);
            if (g_kind == "memory") MemorySequence();
            else Sequences();
        }
        if (Window()) Window()->reject();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)

int main(int argc, char** argv)
{
    const std::string kind = argc >= 3 ? argv[2] : "";
    if (argc < 3 || argc > 4 || (kind != "sample" && kind != "colours" && kind != "memory") ||
        (argc == 4 && (kind != "memory" || std::atoi(argv[3]) <= 0))) {
        std::fprintf(stderr, "usage: %s MOVIE.swf sample|colours|memory [MOVES]\n", argv[0]);
        return 2;
    }
    g_kind = kind;
    if (argc == 4) g_moves = std::atoi(argv[3]);
    if (g_kind == "colours" || g_kind == "memory") {
        const ts::Bytes movie = g_kind == "memory" ? LargeColourMovie(60, 3) : ColourMovie(60);
        std::ofstream(argv[1], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    }
    int programArgc = 2;
    PreparePlayerProcess();
    EditorApp app;
    app.Run(programArgc, argv, CreateMoviePlayer);
    return g_failures == 0 ? 0 : 1;
}
