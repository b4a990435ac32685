// Questions put to the player's page by the checks that drive the real player (Ruffle in its
// web view) on a screen, and the event-loop waits they share.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>

namespace playerpage {

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, or `ms` milliseconds have passed; gives `done`.
inline bool WaitUntil(const std::function<bool()>& done, int ms, int step = 15)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        Pump(step);
    }
    return done();
}

// The value of a script run on the page of the player's web view; an invalid value when the
// player has no view or the page did not answer within `ms`.
inline QVariant Evaluate(QWidget* player, const QString& script, int ms = 5000)
{
    auto* view = player ? player->findChild<QWebEngineView*>() : nullptr;
    if (!view) return {};
    // The answer may come after the wait has given up: it then lands in the shared block.
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    view->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = {true, v}; });
    WaitUntil([answer] { return answer->first; }, ms, 5);
    return answer->first ? answer->second : QVariant();
}

// The player elements on the page: 1 while a movie is shown and none is loading (the frame
// kept ready for the next movie does not count).
inline int Elements(QWidget* player)
{
    const QVariant v = Evaluate(player, QStringLiteral("document.querySelectorAll('#stage > :not(.spare)').length"));
    return v.isValid() ? v.toInt() : -1;
}

}  // namespace playerpage
