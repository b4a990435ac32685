// The movie player of the editor window: Ruffle running in a Qt WebEngine view, driven
// through the five operations of MoviePlayer.
//
// Every request is collected and sent to the page when the event loop next runs, so
// setting the placeholder and then the working file loads only the working file. The
// movie's bytes are read at every Movie call and handed to Ruffle as data (no URL, no
// cache). Going to a frame loads a copy of the movie whose first frame goes there and
// stops; a movie always starts at its first frame.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/player/MoviePlayer.h"
#include "app/player/PlayerMovie.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;
class PlayerPage;
class PlayerEvents;
class PlayerRequestGuard;

class RufflePlayer : public QWidget, public MoviePlayer {
    Q_OBJECT

public:
    explicit RufflePlayer(QWidget* parent = nullptr);
    ~RufflePlayer() override;

    void Movie(const std::string& path) override;
    void Play() override;
    void Stop() override;
    int32_t TotalFrames() override;
    void GotoFrame(int32_t frame) override;

    // True once the page and Ruffle are ready to show movies.
    bool IsReady() const { return ready_; }
    // True when every request has been shown (or the movie removed).
    bool IsSettled() const { return !pending_ && shownGeneration_ == generation_; }

    // The folder of the page, found beside the program or in its installed data folder;
    // empty when it is missing.
    static QString PageFolder();

signals:
    void Ready();
    // The newest request is on screen (frames: Ruffle's count, 0 without a movie).
    void MovieShown(int frames);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Start { FromFirstFrame, StoppedAt, PlayingFrom, Nothing };
    struct Request {
        Start start = Start::Nothing;
        int32_t frame = 0;
    };

    void Schedule(Request request);
    void Flush();
    void OnPageReady();
    void OnShown(int generation, int frames);
    void RunScript(const QString& script);
    // Files dropped on the player go to the window under it: the view's widgets refuse them.
    void RefuseDrops();

    QWebEngineProfile* profile_ = nullptr;
    PlayerPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebChannel* channel_ = nullptr;
    PlayerEvents* events_ = nullptr;
    std::unique_ptr<PlayerRequestGuard> guard_;

    bool ready_ = false;
    bool waitingForFrames_ = false;
    bool flushQueued_ = false;
    std::optional<Request> pending_;
    player::PlayerMovie movie_;
    bool hasMovie_ = false;
    // What the page shows: the root timeline stopped at `shownFrame` by our actions.
    bool stoppedByUs_ = false;
    int32_t shownFrame_ = 0;
    int generation_ = 0;
    int shownGeneration_ = 0;
    int shownFrames_ = 0;
};
