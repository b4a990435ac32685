// The movie player of the editor window: Ruffle running in a Qt WebEngine view, driven
// through the five operations of MoviePlayer.
//
// Every request is collected and sent to the page when the event loop next runs, so
// setting the placeholder and then the working file loads only the working file. The page
// loads one movie at a time: requests made while it loads wait, and only the newest of
// them is sent once the page has shown the one it was loading. The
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
    bool IsSettled() const { return !pending_ && !inFlight_ && shownGeneration_ == generation_; }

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

    // What a request puts on screen: the movie's bytes (by their hash), how it starts, the frame.
    struct ShownKey {
        size_t movie = 0;
        Start start = Start::Nothing;
        int32_t frame = 0;
        bool operator==(const ShownKey&) const = default;
    };
    ShownKey KeyOf(const Request& request) const;

    void Schedule(Request request);
    void Flush();
    void OnPageReady();
    void OnShown(int generation, int frames);
    void OnDropped(int generation);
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
    // The newest request not yet sent to the page, and whether the page is loading one.
    std::optional<Request> pending_;
    bool inFlight_ = false;
    // Whether the page was told to drop the load on its way instead of showing it.
    bool dropSent_ = false;
    ShownKey inFlightKey_;
    // What the screen shows, as long as nothing but our loads changed it.
    std::optional<ShownKey> onScreen_;
    size_t movieHash_ = 0;
    player::PlayerMovie movie_;
    bool hasMovie_ = false;
    // What the page shows: the root timeline stopped at `shownFrame` by our actions.
    bool stoppedByUs_ = false;
    int32_t shownFrame_ = 0;
    int generation_ = 0;
    int shownGeneration_ = 0;
    int shownFrames_ = 0;
};
