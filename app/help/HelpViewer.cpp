// The help viewer: a window of ours that shows the topics of a Compiled HTML Help file,
// read with libchm, in a QTextBrowser, with the file's table of contents beside them.
#include "app/help/HelpViewer.h"

#include <chm_lib.h>

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/TextCodec.h"

namespace {

// Show puts this scheme on the address of each topic, and HelpBrowser refuses any other. Relative
// links and images in a page resolve against that address and so inherit it.
constexpr const char* Scheme = "chm";
// Objects larger than this are not read (the help's own pages are a few kilobytes).
constexpr LONGUINT64 MaxObjectBytes = 16u << 20;

// One open .chm file.
class ChmFile {
public:
    // chm_open returns null when the file can't be opened; the object still exists then, and Read
    // and Find report nothing found.
    explicit ChmFile(const std::string& path) : file_(chm_open(path.c_str())) {}
    ~ChmFile()
    {
        if (file_) chm_close(file_);
    }
    // A copy would hold the same handle and close it a second time, so the file is shared through
    // shared_ptr instead.
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // The object at an absolute path inside the file ("/index.htm").
    bool Read(const std::string& name, QByteArray& out) const
    {
        if (!file_) return false;
        chmUnitInfo unit{};
        if (chm_resolve_object(file_, name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return false;
        // The length is what the file states, so it is tested before memory is taken for it.
        if (unit.length > MaxObjectBytes) return false;
        out.resize(static_cast<qsizetype>(unit.length));
        LONGINT64 got = chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(out.data()), 0,
                                            static_cast<LONGINT64>(unit.length));
        // `out` has already been resized here, so its content means something only when the result
        // is true.
        if (got < 0) return false;
        // A short read cuts the buffer to the bytes that arrived, leaving no filler at the end.
        out.resize(static_cast<qsizetype>(got));
        return true;
    }

    // Paths of the normal files whose name ends with `suffix`.
    std::vector<std::string> Find(const std::string& suffix) const
    {
        // libchm takes a plain function pointer, so the lambda can't capture anything; suffix and
        // results travel through the context pointer instead.
        struct Search {
            std::string suffix;
            std::vector<std::string> found;
        } search{suffix, {}};
        if (!file_) return {};
        chm_enumerate(
            file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
            [](chmFile*, chmUnitInfo* unit, void* context) -> int {
                auto* s = static_cast<Search*>(context);
                std::string path = unit->path;
                // The comparison ignores case, so "/TOC.HHC" is found for ".hhc".
                if (path.size() >= s->suffix.size() &&
                    QString::fromStdString(path).endsWith(QString::fromStdString(s->suffix), Qt::CaseInsensitive))
                    s->found.push_back(path);
                return CHM_ENUMERATOR_CONTINUE;
            },
            &search);
        return search.found;
    }

private:
    chmFile* file_;
};

// Text of the table of contents: UTF-8 when it is valid UTF-8, otherwise the Japanese code
// page in which such files are written.
QString DecodeSitemap(const QByteArray& bytes)
{
    const std::string raw = bytes.toStdString();
    // The call serves only as a test for valid UTF-8; its converted bytes are dropped.
    if (DisplayToBytes(raw, CodePage::Utf8)) return QString::fromUtf8(bytes);
    return QString::fromStdString(BytesToDisplay(raw, CodePage::Cp932));
}

QString HtmlAttribute(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand must come last: "&amp;lt;" then ends as the text "&lt;", whereas replacing it
    // first would turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The pages of the file, shown from its own objects only: nothing from the network or
// from other files.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        // External links are not handed to the desktop; a clicked link goes through setSource and
        // so reaches doSetSource below.
        setOpenExternalLinks(false);
        setOpenLinks(true);
    }

    void SetFile(std::shared_ptr<ChmFile> file) { file_ = std::move(file); }

protected:
    // QTextBrowser calls this for the page and for the images and style sheets it names. An empty
    // result means the resource is not available.
    QVariant loadResource(int type, const QUrl& url) override
    {
        if (url.scheme() != QLatin1String(Scheme) || !file_) return {};
        QByteArray bytes;
        // path() leaves out the fragment, so a link to "page.htm#part" still reads "/page.htm".
        if (!file_->Read(url.path().toStdString(), bytes)) return {};
        switch (type) {
        case QTextDocument::ImageResource: {
            QImage image;
            if (!image.loadFromData(bytes)) return {};
            return image;
        }
        case QTextDocument::StyleSheetResource:
            return QString::fromUtf8(bytes);
        default:
            // Pages are returned as raw bytes, which leaves decoding them to QTextBrowser.
            return bytes;
        }
    }

    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override
    {
        // Returning before the base call keeps the current page in place when a link leads out of
        // the help file.
        if (url.scheme() != QLatin1String(Scheme)) return;
        QTextBrowser::doSetSource(url, type);
    }

private:
    std::shared_ptr<ChmFile> file_;
};

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
    {
        // Closing destroys the window; g_helpWindow is a QPointer and turns null with it, so the
        // next request builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(960, 720);

        auto* tools = new QToolBar(this);
        back_ = tools->addAction(QString::fromUtf8("戻る"));
        forward_ = tools->addAction(QString::fromUtf8("進む"));
        home_ = tools->addAction(QString::fromUtf8("目次"));

        contents_ = new QTreeWidget(this);
        contents_->setHeaderHidden(true);
        browser_ = new HelpBrowser(this);

        auto* splitter = new QSplitter(this);
        splitter->addWidget(contents_);
        splitter->addWidget(browser_);
        // Extra width goes to the page at index 1, not to the contents tree.
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({220, 740});

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(tools);
        layout->addWidget(splitter);

        connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
        connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
        // homeTopic_ is read at the time of the click, so the action follows the topic of the
        // latest Open.
        connect(home_, &QAction::triggered, this, [this] { Show(homeTopic_); });
        connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
        connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
        // setHtml does not emit sourceChanged, so the methods that show a message page set the
        // title themselves.
        connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl&) { setWindowTitle(Title()); });
        // Activation lets the keyboard open an entry, the click signal a single mouse click.
        connect(contents_, &QTreeWidget::itemActivated, this, &HelpWindow::OnContentsItem);
        connect(contents_, &QTreeWidget::itemClicked, this, &HelpWindow::OnContentsItem);
        back_->setEnabled(false);
        forward_->setEnabled(false);
    }

    const std::string& Path() const { return path_; }

    // Points the window at a file and can be called again on a window already in use. The browser
    // must have the new file before Show, because setSource reads the page through loadResource.
    // The history is cleared so that going back can't ask the new file for pages of the previous
    // one.
    void Open(const std::string& path, const std::string& topic)
    {
        path_ = path;
        homeTopic_ = topic;
        file_ = std::make_shared<ChmFile>(path);
        browser_->SetFile(file_);
        browser_->clearHistory();
        contents_->clear();
        if (!file_->IsOpen()) {
            ShowCannotOpen();
            return;
        }
        LoadContents();
        Show(topic);
    }

    void Show(const std::string& topic)
    {
        std::string name = topic;
        // Objects are looked up by absolute path: "index.htm" becomes "/index.htm" and the address
        // chm:/index.htm. An empty topic becomes "/".
        if (name.empty() || name[0] != '/') name.insert(name.begin(), '/');
        QUrl url;
        url.setScheme(QLatin1String(Scheme));
        url.setPath(QString::fromStdString(name));
        QByteArray probe;
        // Reads the page once just to learn whether it is there, so that a missing topic gets a
        // message; the bytes are dropped and the browser reads them again.
        if (!file_ || !file_->Read(name, probe)) {
            // The topic is escaped so that characters such as < in it show as text and are not
            // taken as markup.
            browser_->setHtml(QString::fromUtf8("<p>トピック「%1」が見つかりません。</p>")
                                  .arg(QString::fromStdString(topic).toHtmlEscaped()));
            setWindowTitle(Title());
            return;
        }
        // Naming the type keeps Qt from having to work it out from the address.
        browser_->setSource(url, QTextDocument::HtmlResource);
    }

private:
    QString Title() const
    {
        QString page = browser_->documentTitle();
        QString file = QFileInfo(QString::fromStdString(path_)).fileName();
        return page.isEmpty() ? file : page + QStringLiteral(" - ") + file;
    }

    // What a viewer shows for a file it cannot open.
    void ShowCannotOpen()
    {
        browser_->setHtml(QString::fromUtf8("<p>ファイル「%1」を開けません。</p>")
                              .arg(QString::fromStdString(path_).toHtmlEscaped()));
        contents_->hide();
        home_->setEnabled(false);
        setWindowTitle(QFileInfo(QString::fromStdString(path_)).fileName());
    }

    // The table of contents: the first .hhc sitemap of the file.
    void LoadContents()
    {
        // The window is reused, so this undoes what ShowCannotOpen, or a file without a table of
        // contents, hid or disabled before.
        contents_->show();
        home_->setEnabled(true);
        std::vector<std::string> sitemaps = file_->Find(".hhc");
        QByteArray bytes;
        if (sitemaps.empty() || !file_->Read(sitemaps.front(), bytes)) {
            // Only the tree disappears; Open goes on to show the topic.
            contents_->hide();
            return;
        }
        const QString text = DecodeSitemap(bytes);
        // Finds list starts, list ends and entries in the order they stand. The lazy group stops
        // at the nearest </object>, and the dot matches line breaks because an entry may span
        // several lines.
        static const QRegularExpression token(
            QStringLiteral("<ul>|</ul>|<object\\s+type=\"text/sitemap\">(.*?)</object>"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression param(
            QStringLiteral("<param\\s+name=\"(\\w+)\"\\s+value=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
        // In <ul> A <ul> B </ul> C </ul> the first list pushes null, so A is a top-level item; the
        // second pushes A, so B hangs under A; its end pops A, and C is top-level again.
        std::vector<QTreeWidgetItem*> parents;  // the item each open list hangs under
        QTreeWidgetItem* last = nullptr;
        for (auto it = token.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Lower case is used only to tell the tokens apart; name and path come from the
            // original match and keep their case, which the title needs.
            const QString whole = m.captured(0).toLower();
            if (whole == QLatin1String("<ul>")) {
                parents.push_back(last);
            } else if (whole == QLatin1String("</ul>")) {
                // A surplus </ul> is ignored, since popping an empty vector is undefined.
                if (!parents.empty()) parents.pop_back();
            } else {
                QString name, local;
                for (auto p = param.globalMatch(m.captured(1)); p.hasNext();) {
                    const QRegularExpressionMatch pm = p.next();
                    if (pm.captured(1).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                        name = HtmlAttribute(pm.captured(2));
                    else if (pm.captured(1).compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                        local = HtmlAttribute(pm.captured(2));
                }
                QTreeWidgetItem* parent = parents.empty() ? nullptr : parents.back();
                // The constructor inserts the item into its parent or the tree, which then owns
                // it; contents_->clear() deletes the items of the previous file.
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
                item->setText(0, name);
                item->setData(0, Qt::UserRole, local);
                last = item;
            }
        }
        contents_->expandAll();
    }

    void OnContentsItem(QTreeWidgetItem* item)
    {
        const QString local = item->data(0, Qt::UserRole).toString();
        // A heading without a page of its own has an empty path, and clicking it leaves the
        // current page.
        if (!local.isEmpty()) Show(local.toStdString());
    }

    std::string path_;
    std::string homeTopic_;
    // Shared with the browser: the previous file closes once both hold the new one.
    std::shared_ptr<ChmFile> file_;
    HelpBrowser* browser_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* home_ = nullptr;
};

QPointer<HelpWindow> g_helpWindow;

}  // namespace

void ShowHelpTopic(QWidget* parent, const std::string& chmPath, const std::string& topic)
{
    if (g_helpWindow && g_helpWindow->parentWidget() != parent) g_helpWindow->close();
    // The parent is compared again because close() only schedules the deletion: g_helpWindow is
    // still set right after it, and a test for null alone would reuse the window that is about to
    // go.
    if (!g_helpWindow || g_helpWindow->parentWidget() != parent) {
        g_helpWindow = new HelpWindow(parent);
        g_helpWindow->setObjectName(QStringLiteral("QuorvantHelp"));
    }
    // The file is read anew each time: it may have appeared or changed since the last time.
    g_helpWindow->Open(chmPath, topic);
    g_helpWindow->show();
    // show() does nothing for a window already visible, so raising and activating bring one that
    // lies behind others to the front.
    g_helpWindow->raise();
    g_helpWindow->activateWindow();
}
