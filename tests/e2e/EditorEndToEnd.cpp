// The editor end to end: the real program (EditorApp, the editor window, the Ruffle player,
// the real dialogs) driven from inside its own event loop as a user would drive it: clicks
// on the painted buttons, keys on the sliders, typing into the file, text and QR dialogs.
// The player is checked by the pixels on the screen.
//
// Environment: E2E_SAMPLE (the sample movie), E2E_WORK (a scratch folder for the inputs and
// the saved movie), E2E_ARTEFACTS (screenshots are left there), E2E_SESSION (empty for the
// whole session; "discard" or "saved-exit" for the short sessions that end the editor those
// ways). The current folder is the start folder, holding __dummy.swf and Quorvant.chm.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/ClickStatic.h"
#include "app/dialogs/QrDialog.h"
#include "app/dialogs/TextInputDialog.h"
#include "app/EditorApp.h"
#include "app/player/PlayerFactory.h"
#include "app/player/RufflePlayer.h"
#include "app/window/EditorWindow.h"
#include "support/EditorWindowTestAccess.h"
#include "support/PlayerPage.h"
#include "support/SliderThumb.h"

namespace {

int g_failures = 0;
int g_checks = 0;
QString g_work;
QString g_artefacts;
QString g_sample;

void Check(bool ok, const QString& what)
{
    ++g_checks;
    if (!ok) ++g_failures;
    std::printf("e2e: %s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    std::fflush(stdout);
}

using playerpage::Pump;
using playerpage::WaitUntil;

// ---- inputs, written with libpng, libjpeg and by hand ----

bool WritePng(const QString& path, int w, int h, const std::function<void(int, int, uint8_t*)>& pixel)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixel(x, y, &row[static_cast<size_t>(x) * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool WriteJpeg(const QString& path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[static_cast<size_t>(x) * 3] = r;
        row[static_cast<size_t>(x) * 3 + 1] = g;
        row[static_cast<size_t>(x) * 3 + 2] = b;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// 40 silent MPEG-1 Layer III frames, 44100 Hz stereo, 128 kbit/s: header FF FB 90 00, 32
// bytes of zero side information, zeros to floor(144 * 128000 / 44100) = 417 bytes.
bool WriteMp3(const QString& path)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    std::vector<uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x00;
    for (int i = 0; i < 40; ++i) std::fwrite(frame.data(), 1, frame.size(), f);
    return std::fclose(f) == 0;
}

// ---- the screen ----

EditorWindow* Window() { return CurrentEditorWindow(); }

QImage Grab(QWidget* widget)
{
    QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height()).toImage();
}

struct Rgb {
    int r, g, b;
};

// The colour at a point of the movie's stage (the player shows it at one pixel per pixel).
Rgb StagePixel(int x, int y)
{
    QWidget* player = Window()->Control(ControlId::Player);
    QPoint global = player->mapToGlobal(QPoint(x, y));
    QImage one = player->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    QRgb p = one.pixel(0, 0);
    return {qRed(p), qGreen(p), qBlue(p)};
}

bool Near(const Rgb& c, int r, int g, int b, int tolerance = 30)
{
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

QString Describe(const Rgb& c) { return QStringLiteral("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b); }

// Waits until the stage point shows about that colour.
bool StageShows(int x, int y, int r, int g, int b, int ms = 8000)
{
    return WaitUntil([&] { return Near(StagePixel(x, y), r, g, b); }, ms);
}

RufflePlayer* Player() { return dynamic_cast<RufflePlayer*>(Window()->Player()); }

bool PlayerSettled()
{
    return WaitUntil([] { return Player() && Player()->IsReady() && Player()->IsSettled(); }, 20000);
}

void Save(const QImage& image, const char* name)
{
    const QString path = QDir(g_artefacts).filePath(QString::fromLatin1(name));
    Check(image.save(path), QStringLiteral("screenshot %1").arg(path));
}

// ---- answering the modal dialogs the commands open ----

class DialogAnswers : public QObject {
public:
    DialogAnswers()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &DialogAnswers::Poll);
        timer_.start();
    }

    // The next modal dialog is answered by `answer`.
    void Expect(const QString& what, std::function<void(QWidget*)> answer)
    {
        what_ = what;
        answer_ = std::move(answer);
        answered_ = false;
    }
    bool Answered() const { return answered_; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || busy_) return;
        busy_ = true;
        if (answer_ && modal->objectName() == QLatin1String(kLeaveQuestionName)) {
            auto answer = std::move(answer_);
            answer_ = nullptr;
            answered_ = true;
            Pump(150);
            answer(modal);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Check(false, QStringLiteral("no message expected, but: %1").arg(box->text()));
            box->accept();
        } else if (answer_) {
            auto answer = std::move(answer_);
            answer_ = nullptr;
            answered_ = true;
            Pump(150);  // let the dialog settle on the screen, as a user would see it
            answer(modal);
        } else if (modal != Window()) {
            Check(false, QStringLiteral("an unexpected dialog: %1").arg(modal->windowTitle()));
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
        busy_ = false;
    }

    QTimer timer_;
    QString what_;
    std::function<void(QWidget*)> answer_;
    bool answered_ = false;
    bool busy_ = false;
};

DialogAnswers* g_answers = nullptr;

// Types a full path into the file dialog and presses Enter.
std::function<void(QWidget*)> ChooseFile(const QString& path)
{
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        Check(dialog != nullptr, QStringLiteral("a file dialog opened for %1").arg(path));
        if (!dialog) return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        Check(name != nullptr, QStringLiteral("the file dialog has its name field"));
        if (!name) {
            dialog->reject();
            return;
        }
        name->selectAll();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) {
            Check(false, QStringLiteral("the file dialog took %1").arg(path));
            dialog->reject();
        }
    };
}

std::function<void(QWidget*)> TypeText(const QString& text)
{
    return [text](QWidget* modal) {
        auto* dialog = qobject_cast<TextInputDialog*>(modal);
        Check(dialog != nullptr, QStringLiteral("the text dialog opened for \"%1\"").arg(text));
        if (!dialog) return;
        dialog->Field()->selectAll();
        QTest::keyClicks(dialog->Field(), text);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    };
}

std::function<void(QWidget*)> AnswerQr(const QString& text, int margin, int* presetSize)
{
    return [text, margin, presetSize](QWidget* modal) {
        auto* dialog = qobject_cast<QrDialog*>(modal);
        Check(dialog != nullptr, QStringLiteral("the QR dialog opened"));
        if (!dialog) return;
        auto field = [dialog](int id) { return dialog->findChild<QLineEdit*>(QString::number(id)); };
        QLineEdit* textField = field(kQrTextFieldId);
        QLineEdit* sizeField = field(kQrSizeFieldId);
        QLineEdit* marginField = field(kQrMarginFieldId);
        Check(textField && sizeField && marginField, QStringLiteral("the QR dialog has its three fields"));
        if (!textField || !sizeField || !marginField) {
            dialog->reject();
            return;
        }
        *presetSize = sizeField->text().toInt();
        QTest::keyClicks(textField, text);
        marginField->selectAll();
        QTest::keyClicks(marginField, QString::number(margin));
        auto* ok = dialog->findChild<QPushButton*>();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("OK")) ok = b;
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

// Presses the button of the leave question that carries the text; `then` is the answer of
// the dialog that follows it, if any.
std::function<void(QWidget*)> AnswerLeave(const char* button, const QString& then = {},
                                          std::function<void(QWidget*)> next = nullptr,
                                          const char* names = kUnsavedMovieText)
{
    return [button, then, next, names](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        Check(box != nullptr, QStringLiteral("the leave question is a question box"));
        if (!box) return;
        Check(box->text().contains(QString::fromUtf8(names)),
              QStringLiteral("the leave question names the unsaved work: %1").arg(box->text()));
        QPushButton* chosen = nullptr;
        QStringList labels;
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            labels << b->text();
            if (b->text() == QString::fromUtf8(button)) chosen = b;
        }
        Check(labels.contains(QString::fromUtf8(kLeaveSaveText)) && labels.contains(QString::fromUtf8(kLeaveDiscardText)) &&
                  labels.contains(QString::fromUtf8(kLeaveCancelText)),
              QStringLiteral("the leave question offers save, discard and cancel: %1").arg(labels.join(", ")));
        Check(chosen != nullptr, QStringLiteral("the leave question has %1").arg(QString::fromUtf8(button)));
        if (!chosen) {
            box->reject();
            return;
        }
        if (next) g_answers->Expect(then, std::move(next));
        QTest::mouseClick(chosen, Qt::LeftButton);
    };
}

// A press and release on a painted button, in its middle; the command runs at the press.
void Click(int32_t command)
{
    ClickStatic* button = Window()->Button(command);
    QPoint middle(button->width() / 2, button->height() / 2);
    QTest::mousePress(button, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(button, Qt::LeftButton, {}, middle);
}

void ClickAnswering(int32_t command, const QString& what, std::function<void(QWidget*)> answer)
{
    g_answers->Expect(what, std::move(answer));
    Click(command);
    Check(g_answers->Answered(), QStringLiteral("%1: the dialog was answered").arg(what));
}

void Key(int sliderId, Qt::Key key)
{
    QSlider* slider = Window()->Slider(sliderId);
    slider->setFocus();
    QTest::keyClick(slider, key);
}

QString Line(int id) { return Window()->InfoLine(id)->text(); }

// ---- the session ----

// Points of the sample's stage (240 x 320): the photo at (20, 10) 200 x 90, the checkerboard
// at (10, 110) 100 x 80 with a dark square at its corner, the disc at (130, 110) 100 x 80,
// the button face at (20, 205) 200 x 40.
constexpr int PhotoX = 60, PhotoY = 40;
constexpr int CheckerX = 14, CheckerY = 114;
constexpr int DiscX = 180, DiscY = 150;
constexpr int ButtonX = 120, ButtonY = 225;

void Session()
{
    const QString png = QDir(g_work).filePath("replacement.png");
    const QString jpg = QDir(g_work).filePath("replacement.jpg");
    const QString mp3 = QDir(g_work).filePath("replacement.mp3");
    const QString saved = QDir(g_work).filePath("edited.swf");
    // A magenta picture of another size than the photo, with a white band on its left.
    Check(WritePng(png, 160, 72,
                   [](int x, int, uint8_t* p) {
                       bool band = x < 12;
                       p[0] = band ? 255 : 230;
                       p[1] = band ? 255 : 0;
                       p[2] = band ? 255 : 160;
                   }),
          "write the PNG input");
    Check(WriteJpeg(jpg, 100, 80, 0, 140, 140), "write the JPEG input");
    Check(WriteMp3(mp3), "write the MP3 input");

    Check(WaitUntil([] { return Window() && Window()->isVisible(); }, 10000), "the editor window is up");
    if (!Window()) return;
    Check(WaitUntil([] { return Player() && Player()->IsReady(); }, 20000), "the player page is ready");

    // Open the sample through the open button and its file dialog.
    ClickAnswering(CmdOpen, "open the sample", ChooseFile(g_sample));
    Check(State(*Window()).document != nullptr, "the sample is loaded");
    Check(PlayerSettled(), "the player shows the sample");
    Check(StageShows(PhotoX, PhotoY, 250, 165, 50), QStringLiteral("first frame: the photo %1").arg(Describe(StagePixel(PhotoX, PhotoY))));
    Check(StageShows(CheckerX, CheckerY, 40, 160, 60), QStringLiteral("first frame: the checkerboard %1").arg(Describe(StagePixel(CheckerX, CheckerY))));
    Check(StageShows(DiscX, DiscY, 30, 80, 220), QStringLiteral("first frame: the disc %1").arg(Describe(StagePixel(DiscX, DiscY))));
    Check(StageShows(ButtonX, ButtonY, 150, 30, 40), QStringLiteral("first frame: the button %1").arg(Describe(StagePixel(ButtonX, ButtonY))));
    Check(Window()->Slider(ControlId::FrameSlider)->maximum() == 1, "the frame slider runs over two frames");
    Check(Window()->Slider(ControlId::ImageSlider)->maximum() == 2, "three bitmaps are listed");
    Check(Line(ControlId::SoundInfo) == QStringLiteral("ID =  7  Time = 00:00"), "sound line: " + Line(ControlId::SoundInfo));
    Check(Line(ControlId::UrlInfo) == QStringLiteral("ID =  9  https://example.com/"), "URL line: " + Line(ControlId::UrlInfo));
    Check(Line(ControlId::TextInfo) == QStringLiteral("ID = 11  Hello, Quorvant!"), "text line: " + Line(ControlId::TextInfo));
    Pump(300);
    Save(Grab(Window()), "after-open.png");

    // Stop and play: the stopped movie stays visible, with nothing of the player's own over it.
    Click(CmdStop);
    Pump(400);
    Check(Near(StagePixel(120, 160), 250, 245, 230, 8) && Near(StagePixel(PhotoX, PhotoY), 250, 165, 50),
          QStringLiteral("stopped: the stage is uncovered %1").arg(Describe(StagePixel(120, 160))));
    Click(CmdPlay);
    Pump(400);
    Check(Near(StagePixel(120, 160), 250, 245, 230, 8) && Near(StagePixel(PhotoX, PhotoY), 250, 165, 50),
          "playing again: the first frame is still shown (the sample waits there)");

    // The frame slider: the second frame covers the photo with the night sky.
    Key(ControlId::FrameSlider, Qt::Key_Right);
    Check(Window()->Slider(ControlId::FrameSlider)->value() == 1, "the frame slider is at the second frame");
    Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 20, 30, 90),
          QStringLiteral("second frame: night over the photo %1").arg(Describe(StagePixel(PhotoX, PhotoY))));
    Pump(500);
    Check(Near(StagePixel(PhotoX, PhotoY), 20, 30, 90), "the second frame stays on screen");
    Key(ControlId::FrameSlider, Qt::Key_Left);
    Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 250, 165, 50), "back at the first frame");

    // Quick moves, as a held arrow key repeats them: 29 presses end on the second frame. The
    // player shows it, stopped, and keeps one player element on its page.
    for (int i = 0; i < 29; ++i) {
        Key(ControlId::FrameSlider, i % 2 ? Qt::Key_Left : Qt::Key_Right);
        Pump(33);
    }
    Check(Window()->Slider(ControlId::FrameSlider)->value() == 1, "29 quick presses end at the second frame");
    Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 20, 30, 90),
          QStringLiteral("after the quick presses: the second frame %1").arg(Describe(StagePixel(PhotoX, PhotoY))));
    {
        bool still = true;
        for (int i = 0; i < 20 && still; ++i) {
            Pump(50);
            still = Near(StagePixel(PhotoX, PhotoY), 20, 30, 90);
        }
        Check(still, "the second frame stays after the quick presses");
    }
    Check(playerpage::Elements(Window()->Control(ControlId::Player)) == 1, QStringLiteral("one player element is left on the page (%1)").arg(playerpage::Elements(Window()->Control(ControlId::Player))));
    Key(ControlId::FrameSlider, Qt::Key_Left);
    Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 250, 165, 50), "back at the first frame after the quick presses");

    // The thumb dragged to and fro across the groove for a second, released at the second
    // frame: that frame is shown, stopped, with one player element left.
    {
        QSlider* slider = Window()->Slider(ControlId::FrameSlider);
        const QPoint left = ThumbAt(slider, 0), right = ThumbAt(slider, 1);
        QTest::mousePress(slider, Qt::LeftButton, {}, left);
        for (int step = 0; step < 60; ++step) {
            const int phase = step % 20;  // there and back every 20 steps
            const int t = phase < 10 ? phase : 20 - phase;
            QTest::mouseMove(slider, left + (right - left) * t / 10);
            Pump(16);
        }
        QTest::mouseMove(slider, right);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, right);
        Check(slider->value() == 1, "the drag ends at the second frame");
        Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 20, 30, 90),
              QStringLiteral("after the drag: the second frame %1").arg(Describe(StagePixel(PhotoX, PhotoY))));
        bool still = true;
        for (int i = 0; i < 20 && still; ++i) {
            Pump(50);
            still = Near(StagePixel(PhotoX, PhotoY), 20, 30, 90);
        }
        Check(still, "the second frame stays after the drag");
        Check(playerpage::Elements(Window()->Control(ControlId::Player)) == 1, "one player element is left after the drag");
        Key(ControlId::FrameSlider, Qt::Key_Left);
        Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 250, 165, 50), "back at the first frame after the drag");
    }

    // Register: the PNG for the photo, the JPEG for the checkerboard, a QR picture for the disc.
    ClickAnswering(CmdImage, "a PNG for the photo", ChooseFile(png));
    Check(WaitUntil([] {
              QImage pane = Grab(Window()->Control(ControlId::PendingPane));
              QRgb p = pane.pixel(pane.width() / 2, pane.height() / 2);
              return Near({qRed(p), qGreen(p), qBlue(p)}, 230, 0, 160, 20);
          }, 3000),
          "the pending pane shows the PNG");
    // The file changes on disk after its registration: the picture chosen is the one applied.
    Check(WritePng(png, 160, 72,
                   [](int, int, uint8_t* p) {
                       p[0] = 0;
                       p[1] = 200;
                       p[2] = 0;
                   }),
          "rewrite the registered PNG on disk in green");
    Key(ControlId::ImageSlider, Qt::Key_Right);
    ClickAnswering(CmdImage, "a JPEG for the checkerboard", ChooseFile(jpg));
    Key(ControlId::ImageSlider, Qt::Key_Right);
    Check(Window()->Slider(ControlId::ImageSlider)->value() == 2, "the disc is selected");
    int qrPreset = 0;
    ClickAnswering(CmdQr, "a QR picture for the disc", AnswerQr(QStringLiteral("Quorvant e2e"), 2, &qrPreset));
    Check(qrPreset == 80, QStringLiteral("the QR size proposed is the disc's smaller side (%1)").arg(qrPreset));
    ClickAnswering(CmdSound, "an MP3 for the sound", ChooseFile(mp3));
    ClickAnswering(CmdUrl, "a new URL", TypeText(QStringLiteral("https://example.org/quorvant-e2e")));
    ClickAnswering(CmdText, "a new text", TypeText(QStringLiteral("Edited end to end")));
    Check(State(*Window()).document->imageReplacements.Count() == 3, "three pictures are registered");

    // Apply: the player shows the rewritten movie.
    Click(CmdApply);
    Check(PlayerSettled(), "the player shows the rewritten movie");
    Check(StageShows(PhotoX, PhotoY, 230, 0, 160), QStringLiteral("the PNG as chosen (not as rewritten) replaced the photo %1").arg(Describe(StagePixel(PhotoX, PhotoY))));
    Check(StageShows(24, 40, 255, 255, 255, 3000), "the PNG's white band, at its own size");
    Check(StageShows(CheckerX, CheckerY, 0, 140, 140), QStringLiteral("the JPEG replaced the checkerboard %1").arg(Describe(StagePixel(CheckerX, CheckerY))));
    {
        // The disc's place now holds black and white modules.
        int dark = 0, light = 0;
        for (int y = 114; y < 186; y += 3)
            for (int x = 134; x < 206; x += 3) {
                Rgb c = StagePixel(x, y);
                if (Near(c, 0, 0, 0, 60)) ++dark;
                if (Near(c, 255, 255, 255, 40)) ++light;
            }
        Check(dark > 100 && light > 100, QStringLiteral("the QR picture replaced the disc (%1 dark, %2 light)").arg(dark).arg(light));
    }
    Check(Line(ControlId::SoundInfo) == QStringLiteral("ID =  7  Time = 00:01"), "sound line after apply: " + Line(ControlId::SoundInfo));
    Check(Line(ControlId::UrlInfo) == QStringLiteral("ID =  9  https://example.org/quorvant-e2e"), "URL line after apply: " + Line(ControlId::UrlInfo));
    Check(Line(ControlId::TextInfo) == QStringLiteral("ID = 11  Edited end to end"), "text line after apply: " + Line(ControlId::TextInfo));
    Pump(300);
    QImage afterApply = Grab(Window());
    Save(afterApply, "after-apply.png");
    {
        QWidget* player = Window()->Control(ControlId::Player);
        QImage qr = Grab(player).copy(120, 100, 120, 100).scaled(480, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        Save(qr, "qr-region.png");
    }

    // The help button opens the help at its first topic.
    Click(CmdHelp);
    QWidget* help = nullptr;
    WaitUntil([&help] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("QuorvantHelp") && w->isVisible()) help = w;
        return help != nullptr;
    }, 3000);
    Check(help != nullptr, "the help window opened");
    if (help) {
        auto* browser = help->findChild<QTextBrowser*>();
        Check(browser && browser->toPlainText().contains(QString::fromUtf8("Quorvant ヘルプ")), "the help shows index.htm");
        Pump(300);
        Save(Grab(help), "help.png");
        help->close();
    }

    // Save; with nothing unsaved the exit would be immediate.
    ClickAnswering(CmdSave, "save the movie", ChooseFile(saved));
    Check(QFileInfo::exists(saved), "the movie was saved");
    Check(!Window()->HasUnsavedWork(), "nothing is unsaved after the save");

    // Two QR pictures before one apply, for the photo (now the PNG, 160 x 72) and the disc
    // (its QR picture, 80 x 80): both commands write temp_qr.jpg, and each bitmap keeps the
    // picture made for it, at its own size. With a URL too, applied: the exit button then
    // asks first. Cancel keeps the window and the edits.
    Check(Window()->Slider(ControlId::ImageSlider)->value() == 0, "the photo is selected again");
    int firstPreset = 0, secondPreset = 0;
    ClickAnswering(CmdQr, "QR FIRST for the photo", AnswerQr(QStringLiteral("FIRST"), 2, &firstPreset));
    Check(firstPreset == 72, QStringLiteral("the QR size proposed for the photo (%1)").arg(firstPreset));
    Key(ControlId::ImageSlider, Qt::Key_Right);
    Key(ControlId::ImageSlider, Qt::Key_Right);
    ClickAnswering(CmdQr, "QR SECOND for the disc", AnswerQr(QStringLiteral("SECOND"), 2, &secondPreset));
    Check(secondPreset == 80, QStringLiteral("the QR size proposed for the disc (%1)").arg(secondPreset));
    ClickAnswering(CmdUrl, "a URL after the save", TypeText(QStringLiteral("https://example.org/after-save")));
    Click(CmdApply);
    Check(PlayerSettled(), "the player shows the movie edited after the save");
    Pump(300);
    {
        // The photo's place (20, 10) and the disc's (130, 110), enlarged for the decoder.
        const QImage stage = Grab(Window()->Control(ControlId::Player));
        Save(stage.copy(0, 0, 112, 102).scaled(448, 408, Qt::IgnoreAspectRatio, Qt::FastTransformation), "qr-first.png");
        Save(stage.copy(120, 100, 120, 100).scaled(480, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation),
             "qr-second.png");
    }
    g_answers->Expect("the leave question", AnswerLeave(kLeaveCancelText));
    Click(CmdExit);
    Check(WaitUntil([] { return g_answers->Answered(); }, 3000), "the exit button asks about the unsaved edit");
    Pump(300);
    Check(Window() && Window()->isVisible(), "cancel keeps the window open");
    Check(Window() && Window()->HasUnsavedWork(), "the edit is still unsaved");

    // Leave again, by the close box this time, and save from the question: the save dialog
    // follows, and the window closes once the movie is written.
    const QString last = QDir(g_work).filePath("edited-at-exit.swf");
    g_answers->Expect("the leave question", AnswerLeave(kLeaveSaveText, "save at exit", ChooseFile(last)));
    QWindow* frame = Window()->windowHandle();
    QTimer::singleShot(0, frame, [frame] { frame->close(); });
    Check(WaitUntil([&last] { return QFileInfo::exists(last) && !(Window() && Window()->isVisible()); }, 8000),
          "save in the leave question saved the movie and closed the window");
}

// The window up with the sample opened, as every session begins.
bool OpenSample()
{
    Check(WaitUntil([] { return Window() && Window()->isVisible(); }, 10000), "the editor window is up");
    if (!Window()) return false;
    Check(WaitUntil([] { return Player() && Player()->IsReady(); }, 20000), "the player page is ready");
    ClickAnswering(CmdOpen, "open the sample", ChooseFile(g_sample));
    Check(State(*Window()).document != nullptr, "the sample is loaded");
    Check(PlayerSettled() && StageShows(PhotoX, PhotoY, 250, 165, 50), "the player shows the sample");
    Check(!Window()->HasUnsavedWork(), "nothing is unsaved after the open");
    return State(*Window()).document != nullptr;
}

// A registered picture, not applied, is unsaved work: the close box asks, and discard ends
// the editor without writing anything.
void DiscardSession()
{
    const QString png = QDir(g_work).filePath("pending.png");
    Check(WritePng(png, 40, 30,
                   [](int, int, uint8_t* p) {
                       p[0] = 0;
                       p[1] = 0;
                       p[2] = 255;
                   }),
          "write the PNG input");
    if (!OpenSample()) return;
    ClickAnswering(CmdImage, "a PNG for the photo", ChooseFile(png));
    Check(State(*Window()).document->imageReplacements.Count() == 1, "one picture is registered, not applied");
    Check(Window()->HasUnsavedWork(), "a registration alone is unsaved work");
    g_answers->Expect("the leave question", AnswerLeave(kLeaveDiscardText, {}, nullptr, kUnappliedText));
    QWindow* frame = Window()->windowHandle();
    QTimer::singleShot(0, frame, [frame] { frame->close(); });
    Check(WaitUntil([] { return g_answers->Answered() && !(Window() && Window()->isVisible()); }, 5000),
          "the close box asked, and discard closed the window");
}

// Saved work is nothing unsaved: the exit button ends the editor at once, without a question.
void SavedExitSession()
{
    if (!OpenSample()) return;
    ClickAnswering(CmdUrl, "a new URL", TypeText(QStringLiteral("https://example.org/saved-exit")));
    Click(CmdApply);
    Check(PlayerSettled(), "the player shows the edited movie");
    Check(Window()->HasUnsavedWork(), "an applied edit is unsaved work until it is saved");
    ClickAnswering(CmdSave, "save the movie", ChooseFile(QDir(g_work).filePath("saved-exit.swf")));
    Check(!Window()->HasUnsavedWork(), "nothing is unsaved after the save");
    // No answer is expected: a question box would count as a failure.
    Click(CmdExit);
    Check(WaitUntil([] { return !(Window() && Window()->isVisible()); }, 1000), "the exit button closed the window at once");
}

void StartSession()
{
    g_answers = new DialogAnswers;
    QTimer::singleShot(0, [] {
        const QString session = qEnvironmentVariable("E2E_SESSION");
        if (session == QLatin1String("discard")) DiscardSession();
        else if (session == QLatin1String("saved-exit")) SavedExitSession();
        else Session();
        // The exit button ends the window; should it not, close it.
        QTimer::singleShot(3000, [] {
            if (Window()) {
                Check(false, "the exit button closed the window");
                Window()->reject();
            }
        });
    });
}

}  // namespace

// Runs when the program's QApplication is created: the session then runs inside its loop.
Q_COREAPP_STARTUP_FUNCTION(StartSession)

int main(int argc, char** argv)
{
    g_sample = qEnvironmentVariable("E2E_SAMPLE");
    g_work = qEnvironmentVariable("E2E_WORK");
    g_artefacts = qEnvironmentVariable("E2E_ARTEFACTS");
    if (g_sample.isEmpty() || g_work.isEmpty() || g_artefacts.isEmpty()) {
        std::fprintf(stderr, "set E2E_SAMPLE, E2E_WORK and E2E_ARTEFACTS\n");
        return 2;
    }
    QDir().mkpath(g_artefacts);
    // The program itself, with no movie named on its command line.
    int programArgc = 1;
    PreparePlayerProcess();
    EditorApp app;
    app.Run(programArgc, argv, CreateMoviePlayer);
    (void)argc;
    std::printf("%d passed, %d failed\n", g_checks - g_failures, g_failures);
    return g_failures == 0 && g_checks > 0 ? 0 : 1;
}
