#include "app/player/RufflePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unistd.h>

#if __has_include("app/player/PlayerFactory.h")
#include "app/player/PlayerFactory.h"
#endif

// ---- the page's side of the web channel: notifications only ----
class PlayerEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    // The page calls these slots by name through the channel, so the names must match its script.
    void PageReady() { emit pageReady(); }
    void Shown(int generation, int frames) { emit shown(generation, frames); }
    void Dropped(int generation) { emit dropped(generation); }

signals:
    void pageReady();
    void shown(int generation, int frames);
    void dropped(int generation);
};

// ---- the page: no navigation away from the player page, no windows, no permissions ----
class PlayerPage : public QWebEnginePage {
public:
    PlayerPage(QWebEngineProfile* profile, const QUrl& pageUrl, QObject* parent)
        : QWebEnginePage(profile, parent), pageUrl_(pageUrl)
    {
        // The variable only has to exist: an empty value turns the log on too.
        log_ = std::getenv("QUORVANT_PLAYER_LOG") != nullptr;
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The page itself, and the frames it makes for its movies from documents of its own.
        bool allowed = isMainFrame ? type == NavigationTypeTyped && url == pageUrl_
                                   : url == QUrl(QStringLiteral("about:srcdoc"));
        if (!allowed && log_) std::fprintf(stderr, "player: navigation refused: %s\n", qPrintable(url.toString()));
        return allowed;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override
    {
        if (log_) std::fprintf(stderr, "player: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
    }

private:
    QUrl pageUrl_;
    bool log_ = false;
};

// ---- every request of the page: files of the page's folder, nothing from a network ----
class PlayerRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    // The closing slash keeps a sibling out: with "/x/player/", the file "/x/player2/a.js" does
    // not match.
    explicit PlayerRequestGuard(const QString& folder) : folder_(QDir(folder).canonicalPath() + '/') {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        bool allowed = scheme == QLatin1String("data") || scheme == QLatin1String("blob");
        if (scheme == QLatin1String("file")) {
            // The canonical path has links and ".." resolved, so a path that leads out of the
            // folder is compared by where it really ends. It is empty for a file that does not
            // exist, which is therefore blocked.
            QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
            allowed = !path.isEmpty() && path.startsWith(folder_);
        }
        if (!allowed) info.block(true);
    }

private:
    QString folder_;
};

namespace {

QString PageFolderCandidate(const QString& base) { return QDir::cleanPath(base) + "/index.html"; }

QString ChannelScript()
{
    // Qt WebChannel carries its client script as a resource; without it the result is empty and
    // the constructor injects nothing.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The first folder holding both index.html and ruffle/ruffle.js wins, so the environment variable
// overrides the folders near the program. Empty when none qualifies.
QString RufflePlayer::PageFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        qEnvironmentVariable("QUORVANT_PLAYER_DIR"),
        programDir + "/player",
        programDir + "/../share/quorvant/player",
    };
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && QFileInfo::exists(PageFolderCandidate(folder)) &&
            QFileInfo::exists(folder + "/ruffle/ruffle.js"))
            return QDir(folder).canonicalPath();
    }
    return {};
}

RufflePlayer::RufflePlayer(QWidget* parent) : QWidget(parent)
{
    // WebEngine describes its GL set-up at start; that is not for the user's terminal.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");

    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Without the folder the widget stays a white area: ready_ is never set, so no request is
    // sent, while Movie() still reads files and TotalFrames() can still answer from their header.
    const QString folder = PageFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "player: the player page (player/index.html with ruffle/) was not found beside the program\n");
        return;
    }
    const QUrl pageUrl = QUrl::fromLocalFile(folder + "/index.html");

    // An off-the-record profile: nothing of the movie (cache, local storage) reaches the disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    guard_ = std::make_unique<PlayerRequestGuard>(folder);
    profile_->setUrlRequestInterceptor(guard_.get());

    QWebEngineSettings* s = profile_->settings();
    // The page is a file itself and loads its neighbours by file URL; the request guard narrows
    // this to the page's folder.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // Play() comes from the program and not from a click in the page, so playback must not wait
    // for one.
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);

    page_ = new PlayerPage(profile_, pageUrl, this);
    page_->setBackgroundColor(Qt::white);
    const QString channelScript = ChannelScript();
    if (!channelScript.isEmpty()) {
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setSourceCode(channelScript);
        // At document creation and in the main world, the channel's client exists before the
        // page's own scripts run and is visible to them.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page_->scripts().insert(script);
    }

    events_ = new PlayerEvents(this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("events"), events_);
    page_->setWebChannel(channel_);
    // Connected before the page loads, so that its ready call cannot be missed.
    connect(events_, &PlayerEvents::pageReady, this, &RufflePlayer::OnPageReady);
    connect(events_, &PlayerEvents::shown, this, &RufflePlayer::OnShown);
    connect(events_, &PlayerEvents::dropped, this, &RufflePlayer::OnDropped);

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->installEventFilter(this);
    RefuseDrops();
    view_->setGeometry(rect());
    // Should the page's process end, the page starts again and shows the movie anew.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this, pageUrl](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // Holds Flush back until the new page reports itself ready.
                ready_ = false;
                inFlight_ = false;  // the page that was loading it is gone
                onScreen_.reset();
                // A waiting request is newer than the lost picture and is kept. Otherwise one is
                // rebuilt from what Flush last sent: a movie stopped at frame 12 comes back as
                // StoppedAt 12, a playing one starts over from its first frame.
                if (hasMovie_ && !pending_)
                    pending_ = stoppedByUs_ ? Request{Start::StoppedAt, shownFrame_} : Request{Start::FromFirstFrame, 0};
                ++generation_;  // what was shown is gone
                QTimer::singleShot(0, this, [this, pageUrl] { page_->load(pageUrl); });
            });
    page_->load(pageUrl);
}

RufflePlayer::~RufflePlayer()
{
    // The page goes before its profile, and the profile before its request guard.
    delete view_;
    // Cleared because resizeEvent, RefuseDrops and RunScript test these pointers and may still be
    // called during the teardown.
    view_ = nullptr;
    delete page_;
    page_ = nullptr;
    delete profile_;
    profile_ = nullptr;
}

void RufflePlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (view_) view_->setGeometry(0, 0, event->size().width(), event->size().height());
}

// The work waits for the next turn of the event loop because a child is not fully constructed when
// ChildAdded arrives. The event itself goes on as usual.
bool RufflePlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The view makes its rendering widget when its page first shows; it takes drops.
    if (watched == view_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished))
        QTimer::singleShot(0, this, &RufflePlayer::RefuseDrops);
    return QWidget::eventFilter(watched, event);
}

// With drops refused here, a drag over the movie goes to the nearest ancestor that accepts it.
void RufflePlayer::RefuseDrops()
{
    if (!view_) return;
    view_->setAcceptDrops(false);
    for (QWidget* child : view_->findChildren<QWidget*>()) child->setAcceptDrops(false);
}

// The hash is taken from the content, so a file changed under the same path counts as another
// picture. A file that cannot be loaded clears the page.
void RufflePlayer::Movie(const std::string& path)
{
    hasMovie_ = player::LoadPlayerMovie(path, movie_);
    movieHash_ = hasMovie_ ? std::hash<std::string_view>{}(std::string_view(
                                 reinterpret_cast<const char*>(movie_.bytes.data()), movie_.bytes.size()))
                           : 0;
    Schedule(hasMovie_ ? Request{Start::FromFirstFrame, 0} : Request{Start::Nothing, 0});
}

// A request still waiting is changed in place: StoppedAt 5 becomes PlayingFrom 5, and StoppedAt 0
// becomes FromFirstFrame, which needs no altered copy. A movie stopped by our actions needs a new
// copy; otherwise the page just resumes.
void RufflePlayer::Play()
{
    if (!hasMovie_) return;
    if (pending_) {
        if (pending_->start == Start::StoppedAt)
            pending_->start = pending_->frame == 0 ? Start::FromFirstFrame : Start::PlayingFrom;
        return;
    }
    if (stoppedByUs_) {
        // The root timeline was stopped by our actions: start it again from that frame.
        Schedule(shownFrame_ == 0 ? Request{Start::FromFirstFrame, 0} : Request{Start::PlayingFrom, shownFrame_});
        return;
    }
    // From here the picture moves, so it no longer matches any request and Schedule must not take
    // it for one.
    onScreen_.reset();
    RunScript(QStringLiteral("quorvantPlayer.play()"));
}

void RufflePlayer::Stop()
{
    if (!hasMovie_) return;
    // A start not yet sent becomes a stop at its own frame, so the movie never begins to play.
    if (pending_) {
        if (pending_->start == Start::FromFirstFrame || pending_->start == Start::PlayingFrom)
            pending_->start = Start::StoppedAt;
        return;
    }
    // The frame where the page pauses is not known here, so the picture has no key.
    onScreen_.reset();
    RunScript(QStringLiteral("quorvantPlayer.pause()"));
}

int32_t RufflePlayer::TotalFrames()
{
    if (!hasMovie_) return 0;
    if (movie_.uncompressed) return movie_.frameCount;
    // An LZMA movie: Ruffle reads its header; wait for it a little (not from inside the wait).
    if (ready_ && !waitingForFrames_ && !IsSettled()) {
        waitingForFrames_ = true;
        // Sent directly, without the queued timer, so that the load is under way before the wait
        // begins.
        Flush();
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A load still on its way goes first; the newest request is sent after it.
        connect(this, &RufflePlayer::MovieShown, &loop, [this, &loop] {
            if (IsSettled()) loop.quit();
        });
        timeout.start(3000);
        // Clicks and keys are held until the loop ends, so the user cannot ask for another movie
        // during the wait; after three seconds the answer is 0 if nothing has settled.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waitingForFrames_ = false;
    }
    return IsSettled() ? shownFrames_ : 0;
}

void RufflePlayer::GotoFrame(int32_t frame)
{
    if (!hasMovie_) return;
    // With 10 frames, 25 becomes 9 and -3 becomes 0. An LZMA movie has a count of 0 here, so only
    // the lower limit applies.
    if (frame < 0) frame = 0;
    if (movie_.frameCount > 0 && frame >= movie_.frameCount) frame = movie_.frameCount - 1;
    Schedule(Request{Start::StoppedAt, frame});
}

void RufflePlayer::Schedule(Request request)
{
    // A newer request replaces one not yet sent: the last one wins.
    pending_ = request;
    if (inFlight_) {
        // The load on its way is shown when it ends, stopped at its frame, unless the screen
        // already shows what is wanted now: then it would only flash between two equal
        // pictures, and it is dropped instead.
        const bool drop = onScreen_ && *onScreen_ == KeyOf(request);
        // The page is told only when the decision changes. With frame 5 on screen and 6 loading, a
        // request for 5 sends a drop, and a following one for 7 withdraws it.
        if (drop != dropSent_) {
            dropSent_ = drop;
            RunScript(QStringLiteral("quorvantPlayer.drop(%1, %2)").arg(generation_).arg(drop ? "true" : "false"));
        }
        return;
    }
    // Before the page is ready the request just waits for OnPageReady. Afterwards calls made in
    // one turn of the event loop share one flush: Movie() followed by GotoFrame(3) loads once,
    // stopped at 3.
    if (!ready_ || flushQueued_) return;
    flushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        flushQueued_ = false;
        Flush();
    });
}

void RufflePlayer::Flush()
{
    // One movie loads at a time: the next request goes once the page has shown this one.
    if (!ready_ || !pending_ || inFlight_) return;
    Request request = *pending_;
    pending_.reset();
    // Numbered before sending, so an answer to an earlier load no longer matches.
    ++generation_;
    inFlight_ = true;
    dropSent_ = false;
    inFlightKey_ = KeyOf(request);
    // Clearing counts as a load too: inFlight_ stays set until the page answers with this number.
    if (request.start == Start::Nothing || !hasMovie_) {
        stoppedByUs_ = false;
        RunScript(QStringLiteral("quorvantPlayer.clear(%1)").arg(generation_));
        return;
    }

    player::Bytes bytes;
    switch (request.start) {
    case Start::FromFirstFrame:
        bytes = movie_.bytes;
        stoppedByUs_ = false;
        shownFrame_ = 0;
        break;
    case Start::StoppedAt:
        bytes = player::StartingAtFrame(movie_, request.frame, true);
        // A copy that could not be made is the movie itself, which plays.
        stoppedByUs_ = bytes.size() != movie_.bytes.size();
        shownFrame_ = request.frame;
        break;
    case Start::PlayingFrom:
        bytes = player::StartingAtFrame(movie_, request.frame, false);
        stoppedByUs_ = false;
        shownFrame_ = request.frame;
        break;
    case Start::Nothing:
        break;
    }
    // fromRawData does not copy, so `bytes` must live until toBase64 has built its own buffer.
    // Base64 has no quote, backslash or percent sign, so the text fits the script's quotes and
    // leaves %2 for the second arg().
    const QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()))
                                .toBase64();
    RunScript(QStringLiteral("quorvantPlayer.show('%1', %2)").arg(QString::fromLatin1(encoded)).arg(generation_));
}

void RufflePlayer::OnPageReady()
{
    if (ready_) return;
    ready_ = true;
    RefuseDrops();
    // Emitted before the flush, so a request made by a listener is the one that goes out.
    emit Ready();
    Flush();
}

void RufflePlayer::OnShown(int generation, int frames)
{
    if (generation != generation_) return;
    // The state is updated and the next request sent before the signal, so a listener such as the
    // wait in TotalFrames sees whether another load has begun.
    inFlight_ = false;
    onScreen_ = inFlightKey_;
    shownGeneration_ = generation;
    shownFrames_ = frames;
    Flush();
    emit MovieShown(frames);
}

void RufflePlayer::OnDropped(int generation)
{
    // The screen still shows what it showed; the newest request goes now.
    if (generation != generation_ || !inFlight_) return;
    inFlight_ = false;
    Flush();
    // No new picture came, so those waiting get the frame count of the one still on screen.
    if (IsSettled()) emit MovieShown(shownFrames_);
}

// Equal keys mean equal pictures: same content, same kind of start, same frame. Starts from the
// first frame ignore the request's frame, and all empty requests share one key.
RufflePlayer::ShownKey RufflePlayer::KeyOf(const Request& request) const
{
    if (request.start == Start::Nothing || !hasMovie_) return {0, Start::Nothing, 0};
    return {movieHash_, request.start, request.start == Start::FromFirstFrame ? 0 : request.frame};
}

// Nothing is returned from the script; the page's answers come through PlayerEvents. Without a
// page the call does nothing.
void RufflePlayer::RunScript(const QString& script)
{
    if (page_) page_->runJavaScript(script);
}

std::unique_ptr<MoviePlayer> CreateMoviePlayer(QWidget* parent) { return std::make_unique<RufflePlayer>(parent); }

void PreparePlayerProcess()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The page may ask the script engine to collect what the frames of superseded movies held
    // (window.gc); flags of the user's own for the script engine are left as they are.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--js-flags")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--js-flags=--expose-gc";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

#include "RufflePlayer.moc"
