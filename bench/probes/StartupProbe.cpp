// Times the editor's start for bench/editor_startup.sh: the real program opened with the
// sample movie, as `make run` starts it. Prints the wall-clock times (CLOCK_REALTIME, in
// nanoseconds) of the window's first paint and of the sample's first frame on screen.
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/EditorApp.h"
#include "app/player/PlayerFactory.h"
#include "app/window/EditorWindow.h"

namespace {

long long g_firstPaint = 0;
long long g_firstMovie = 0;

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class PaintWatch : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!g_firstPaint && event->type() == QEvent::Paint) {
            EditorWindow* window = CurrentEditorWindow();
            if (window && object == window) g_firstPaint = Now();
        }
        return QObject::eventFilter(object, event);
    }
};

// The sample's photo (stage point 60, 40) is orange once its first frame is on screen.
bool MovieOnScreen()
{
    EditorWindow* window = CurrentEditorWindow();
    if (!window || !window->isVisible()) return false;
    QWidget* player = window->Control(ControlId::Player);
    QPoint p = player->mapToGlobal(QPoint(60, 40));
    QRgb c = player->screen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
    return qRed(c) > 220 && qGreen(c) > 120 && qGreen(c) < 220 && qBlue(c) < 110;
}

void StartWatching()
{
    qApp->installEventFilter(new PaintWatch);
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!MovieOnScreen()) return;
        g_firstMovie = Now();
        poll->stop();
        if (EditorWindow* window = CurrentEditorWindow()) window->reject();
    });
    poll->start();
    QTimer::singleShot(30000, [] {
        if (EditorWindow* window = CurrentEditorWindow()) window->reject();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatching)

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAMPLE.swf\n", argv[0]);
        return 2;
    }
    PreparePlayerProcess();
    EditorApp app;
    app.Run(argc, argv, CreateMoviePlayer);
    std::printf("first_paint_ns=%lld first_movie_ns=%lld\n", g_firstPaint, g_firstMovie);
    return g_firstPaint && g_firstMovie ? 0 : 1;
}
