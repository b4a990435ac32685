// quorvant-render: the editor's player without its window. Shows a movie in the same Ruffle
// page the editor plays it in, stopped at each frame asked for (after the movie's own code
// for that frame has run), and writes what the player's canvas holds as PNG files.
//
//   quorvant-render MOVIE --width W --height H [--background keep|transparent]
//                   [--settle-ms MS] FRAME=PATH...
//
// FRAME counts from 0. The frames are shown one after another in one player; after each one
// is written, a line "frame FRAME" goes to stdout, so that the caller can show progress. It
// runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise: no display needed.
// Exit status: 0 all written, 1 the movie or a frame could not be shown or written, 2 usage.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/player/PlayerFactory.h"
#include "app/player/RufflePlayer.h"

namespace {

struct FrameOut {
    int32_t frame = 0;
    QString path;
};

struct RenderRequest {
    std::string movie;
    int width = 0;
    int height = 0;
    bool transparent = false;
    int settleMs = 40;
    std::vector<FrameOut> frames;
};

int Usage(const char* why)
{
    std::fprintf(stderr, "quorvant-render: %s\n", why);
    std::fprintf(stderr,
                 "usage: quorvant-render MOVIE --width W --height H [--background keep|transparent] "
                 "[--settle-ms MS] FRAME=PATH...\n");
    return 2;
}

std::optional<int> Number(const char* text, int low, int high)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<RenderRequest> ParseArguments(int argc, char** argv, const char*& why)
{
    RenderRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--width" || arg == "--height" || arg == "--settle-ms") {
            const char* text = value();
            const auto n = text ? Number(text, arg == "--settle-ms" ? 0 : 1, arg == "--settle-ms" ? 60000 : 8192)
                                : std::nullopt;
            if (!n) {
                why = "--width and --height take 1 to 8192, --settle-ms 0 to 60000";
                return std::nullopt;
            }
            (arg == "--width" ? request.width : arg == "--height" ? request.height : request.settleMs) = *n;
        } else if (arg == "--background") {
            const char* text = value();
            if (!text || (std::strcmp(text, "keep") != 0 && std::strcmp(text, "transparent") != 0)) {
                why = "--background takes keep or transparent";
                return std::nullopt;
            }
            request.transparent = std::strcmp(text, "transparent") == 0;
        } else if (request.movie.empty() && arg.rfind("--", 0) != 0) {
            request.movie = arg;
        } else {
            const size_t eq = arg.find('=');
            const auto frame = eq == std::string::npos ? std::nullopt : Number(arg.substr(0, eq).c_str(), 0, 65535);
            if (!frame || eq + 1 >= arg.size()) {
                why = "each frame is given as FRAME=PATH, FRAME from 0";
                return std::nullopt;
            }
            request.frames.push_back({*frame, QString::fromStdString(arg.substr(eq + 1))});
        }
    }
    if (request.movie.empty() || request.frames.empty() || request.width == 0 || request.height == 0) {
        why = "a movie, its size and at least one frame are needed";
        return std::nullopt;
    }
    return request;
}

// Runs the event loop until `done` holds or `ms` have passed; gives `done`.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The value of a script run on the player's page; invalid when it did not answer in time.
QVariant Evaluate(QWebEnginePage* page, const QString& script, int ms = 10000)
{
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [answer](const QVariant& v) { *answer = {true, v}; });
    WaitUntil([answer] { return answer->first; }, ms);
    return answer->first ? answer->second : QVariant();
}

// What the shown player's canvas holds, as a PNG data URL; "" when no movie is on the page.
const char* const kCanvasScript = R"((() => {
    // Each movie plays in a frame of its own; the one on screen is the one not hidden.
    const frame = Array.from(document.querySelectorAll("#stage > iframe"))
        .find((f) => f.style.opacity !== "0" && f.contentDocument);
    if (!frame) return "";
    const element = Array.from(frame.contentDocument.body.children).find((e) => e.shadowRoot);
    if (!element) return "";
    const canvas = element.shadowRoot.querySelector("canvas");
    if (!canvas || canvas.width === 0 || canvas.height === 0) return "";
    return canvas.toDataURL("image/png");
})())";

QImage CanvasPicture(QWebEnginePage* page)
{
    const QString url = Evaluate(page, QString::fromLatin1(kCanvasScript)).toString();
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!url.startsWith(prefix)) return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* why = "";
    const std::optional<RenderRequest> request = ParseArguments(argc, argv, why);
    if (!request) return Usage(why);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.*=false;js=false");
    PreparePlayerProcess();
    QApplication app(argc, argv);

    RufflePlayer player;
    player.resize(request->width, request->height);
    player.show();
    auto* view = player.findChild<QWebEngineView*>();
    if (!view || !WaitUntil([&] { return player.IsReady(); }, 30000)) {
        std::fprintf(stderr, "quorvant-render: the player page did not start\n");
        return 1;
    }
    QWebEnginePage* page = view->page();
    if (request->transparent) {
        // Ruffle leaves the stage's background out of the picture in transparent mode.
        Evaluate(page, QStringLiteral("window.quorvantLoadOptions = {wmode: 'transparent'}; true"));
    }

    // The movie and its first frame go together: the player loads once for the first frame.
    player.Movie(request->movie);
    for (const FrameOut& out : request->frames) {
        player.GotoFrame(out.frame);
        if (!WaitUntil([&] { return player.IsSettled(); }, 30000)) {
            std::fprintf(stderr, "quorvant-render: %s: the player did not show frame %d\n", request->movie.c_str(),
                         out.frame + 1);
            return 1;
        }
        // The page hands over once the new movie has painted twice; a little more lets the
        // frame's own code and its first drawing settle.
        WaitUntil([] { return false; }, request->settleMs);
        QImage picture = CanvasPicture(page);
        if (picture.isNull()) {
            std::fprintf(stderr, "quorvant-render: %s: the player could not show the movie\n", request->movie.c_str());
            return 1;
        }
        if (picture.width() != request->width || picture.height() != request->height)
            picture = picture.scaled(request->width, request->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        picture = picture.convertToFormat(request->transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // Written beside its name and renamed when whole: a picture is never half there.
        const QString part = out.path + QStringLiteral(".part");
        if (!picture.save(part, "PNG") || std::rename(qPrintable(part), qPrintable(out.path)) != 0) {
            std::remove(qPrintable(part));
            std::fprintf(stderr, "quorvant-render: %s: cannot be written\n", qPrintable(out.path));
            return 1;
        }
        std::printf("frame %d\n", out.frame);
        std::fflush(stdout);
    }
    return 0;
}
