// The small dialogs: file dialogs, the text dialog, the About dialog and the QR dialog.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <limits>

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/FileDialogs.h"
#include "app/dialogs/QrDialog.h"
#include "app/dialogs/TextInputDialog.h"
#include "support/AppTestSupport.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Drives the small dialogs without a user and checks what they show, what they hand back and which
// messages they raise. Validation tests skip the event loop: they call OnInitDialog to fill the
// fields from the dialog's public members, type into the fields, call OnOK and read the members
// again. Where a real modal loop matters, a zero-delay timer is queued before the blocking call
// and acts from inside the loop. Text is typed as Unicode and stored as bytes, so length limits
// are checked in bytes of the target encoding.
std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Finds labels at whatever depth, since findChildren searches recursively, so captions can be
// checked without knowing the layout. Labels with no text are left out.
QStringList Labels(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// The order of the members matters: scoped_ is built from messages_, so the recorder has to exist
// first, and reverse destruction ends scoped_ before the recorder goes away.
class DialogTest : public ::testing::Test {
protected:
    RecordingMessages messages_;
    ScopedMessages scoped_{messages_};
};

// ---- TextInputDialog ----

TEST_F(DialogTest, TextDialogHasItsCaptionPromptAndButtons)
{
    TextInputDialog dialog(CodePage::Utf8);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("入力"));
    EXPECT_TRUE(Labels(dialog).contains(QStringLiteral("テキストを入力して下さい。")));
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_EQ(dialog.Field()->objectName(), QStringLiteral("1061"));
    EXPECT_EQ(dialog.size(), QSize(559, 105));  // 319 x 70 dialog units
}

TEST_F(DialogTest, TextDialogConfirmedUnchangedGivesBackItsText)
{
    TextInputDialog dialog(CodePage::Utf8);
    dialog.text = "http://";
    // Has to be queued before exec(), which blocks until the dialog closes; the callback then runs
    // inside the modal loop. Naming the dialog as context drops the callback if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_EQ(dialog.Field()->text(), QStringLiteral("http://"));
        EXPECT_EQ(dialog.Field()->selectedText(), QStringLiteral("http://"));  // ready to be typed over
        // The key goes to the field and not to the button, so this also covers the way Return
        // travels from the text field to OK.
        QTest::keyClick(dialog.Field(), Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.text, "http://");
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(DialogTest, TextDialogCancelledAfterTypingDeliversNothing)
{
    // Runs both ways out: 0 means no key and selects a click on the cancel button, the other value
    // is sent as a key press.
    for (int key : {0, static_cast<int>(Qt::Key_Escape)}) {
        TextInputDialog dialog(CodePage::Utf8);
        dialog.text = "before";
        QTimer::singleShot(0, &dialog, [&dialog, key] {
            dialog.Field()->setText(QStringLiteral("typed"));
            if (key) {
                QTest::keyClick(dialog.Field(), static_cast<Qt::Key>(key));
            } else {
                dialog.CancelButton()->click();
            }
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        // The field held "typed" when the dialog closed, yet the member keeps what it had before
        // exec(), so a caller can go on using it after a cancel.
        EXPECT_EQ(dialog.text, "before");
    }
}

// The limit counts encoded bytes, not characters: あ takes three bytes in UTF-8 and two in code
// page 932. That is why 86 of them are too many for a UTF-8 movie while 127 still fit a Cp932 one.
TEST_F(DialogTest, TextDialogRefusesMoreThan255BytesOfTheMoviesCodePage)
{
    struct Case {
        CodePage codePage;
        std::string typed;
        bool accepted;
        // Bytes expected in dialog.text after an accepted OK, already in the movie's code page. It
        // is not compared for refused cases.
        std::string stored;
    };
    const Case cases[] = {
        {CodePage::Utf8, Repeat("a", 255), true, Repeat("a", 255)},
        {CodePage::Utf8, Repeat("あ", 85), true, Repeat("あ", 85)},   // 255 bytes
        {CodePage::Utf8, Repeat("あ", 86), false, ""},                // 258 bytes
        {CodePage::Cp932, Repeat("あ", 127), true, Repeat("\x82\xa0", 127)},  // 254 bytes
        {CodePage::Cp932, Repeat("あ", 128), false, ""},              // 256 bytes
    };
    for (const Case& c : cases) {
        // The recorder serves all cases of the loop, so a message left by a refused case would
        // fail the next accepted one.
        messages_.Clear();
        TextInputDialog dialog(c.codePage);
        dialog.OnInitDialog();
        dialog.Field()->setText(QString::fromStdString(c.typed));
        dialog.OnOK();
        // A QDialog starts with result 0, which is Rejected, so a refused OnOK that leaves the
        // dialog open also reads as not accepted. The printed size is the UTF-8 length of the
        // typed text, for example 384 for 128 times あ, and tells which case failed.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed.size();
        if (c.accepted) {
            EXPECT_EQ(dialog.text, c.stored);
            EXPECT_TRUE(messages_.All().empty());
        } else {
            EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"255 文字以内で入力してください。"});
            EXPECT_TRUE(dialog.text.empty());
            EXPECT_TRUE(dialog.Field()->hasFocus() || !dialog.isVisible());
        }
    }
}

TEST_F(DialogTest, TextDialogRefusesCharactersTheCodePageCannotHold)
{
    TextInputDialog dialog(CodePage::Cp932);
    dialog.OnInitDialog();
    // The ASCII part would fit; the one emoji, which code page 932 has no bytes for, is enough to
    // have the whole text refused and nothing stored.
    dialog.Field()->setText(QStringLiteral("smile \U0001F600"));
    dialog.OnOK();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Stops the test here unless there is exactly one message, because the next line indexes it.
    ASSERT_EQ(messages_.Texts().size(), 1u);
    EXPECT_NE(messages_.Texts()[0].find("Shift_JIS"), std::string::npos);
    EXPECT_TRUE(dialog.text.empty());
}

TEST_F(DialogTest, TextDialogShowsMovieBytesInTheirCodePage)
{
    TextInputDialog dialog(CodePage::Cp932);
    dialog.text = "\x83\x65\x83\x58\x83\x67";  // テスト
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Field()->text(), QStringLiteral("テスト"));
    // Confirming without an edit has to encode the field back to the same six bytes, two per
    // character, so opening and closing the dialog does not alter a movie's text.
    dialog.OnOK();
    EXPECT_EQ(dialog.text, "\x83\x65\x83\x58\x83\x67");
}

// ---- AboutDialog ----

TEST_F(DialogTest, AboutDialogHasItsCaptionVersionLineAndOk)
{
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vantrelのﾊﾞｰｼﾞｮﾝ情報"));
    // The version is the project's, as CMake has it.
    EXPECT_EQ(AboutVersionLine(), QStringLiteral("Quorvant Version " QUORVANT_PROJECT_VERSION));
    EXPECT_TRUE(Labels(dialog).contains(AboutVersionLine()));
    const auto buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
    // Without this key press exec() would not return. It is sent to the dialog itself, as there is
    // no input field to take it.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    dialog.exec();
    EXPECT_FALSE(dialog.isVisible());
}

// ---- QrDialog ----

TEST_F(DialogTest, QrDialogHasItsCaptionLabelsAndFields)
{
    QrDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("QRコード文字列"));
    const QStringList labels = Labels(dialog);
    for (const char* text : {"QR文字列", "画像サイズ", "マージン"}) EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(dialog.TextField()->objectName(), QStringLiteral("1061"));
    EXPECT_EQ(dialog.SizeField()->objectName(), QStringLiteral("1062"));
    EXPECT_EQ(dialog.MarginField()->objectName(), QStringLiteral("1063"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);  // no cancel button: close or Escape
}

TEST_F(DialogTest, QrDialogOpensWithAnEmptyTextAndMarginZeroEveryTime)
{
    QrDialog dialog;
    // Set before OnInitDialog, which copies the size into its field. The text and margin fields
    // are not filled from values.
    dialog.values.imageSize = 120;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.TextField()->text(), QString());
    EXPECT_EQ(dialog.SizeField()->text(), QStringLiteral("120"));
    EXPECT_EQ(dialog.MarginField()->text(), QStringLiteral("0"));
    dialog.TextField()->setText(QStringLiteral("hello"));
    // The leading blank is deliberate: the field's text goes through a number parser that skips
    // it, giving 64.
    dialog.SizeField()->setText(QStringLiteral(" 64"));
    dialog.MarginField()->setText(QStringLiteral("4"));
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.values.text, "hello");
    EXPECT_EQ(dialog.values.imageSize, 64);
    EXPECT_EQ(dialog.values.margin, 4);

    // Opens the same object a second time. values still holds "hello" and margin 4 from the OK
    // above, but the fields start empty and at 0; the size alone carries over, as 64.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.TextField()->text(), QString());
    EXPECT_EQ(dialog.MarginField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.SizeField()->text(), QStringLiteral("64"));
}

TEST_F(DialogTest, QrDialogEscapeCancels)
{
    QrDialog dialog;
    dialog.values.imageSize = 50;
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.TextField()->setText(QStringLiteral("abc"));
        QTest::keyClick(dialog.TextField(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// Leading white space is skipped, one sign is taken and digits are read up to the first other
// character, so "12abc" gives 12 and text without digits gives 0. Values beyond 32 bits are
// clamped to the nearest limit: merely cutting 99999999999 down to 32 bits would give 1215752191
// instead of the maximum.
TEST(QrNumbers, AreReadAsDecimalNumbersTheWayTheCLibraryReadsThem)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},  {" 42", 42},   {"\t\n 5", 5},     {"+7", 7},     {"-3", -3}, {"12abc", 12},
        {"4 2", 4},  {"abc", 0},    {"", 0},           {"-", 0},      {"  -0", 0}, {"007", 7},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << '"' << text << '"';
}

// Accepted are sizes 1 to 4096, margins 0 to 255 and texts up to 1023 encoded bytes. The case of
// 511 times あ shows that the length is taken after conversion: it is 1022 bytes in Shift_JIS but
// would be 1533 in UTF-8.
TEST_F(DialogTest, QrDialogRefusesSizesOutsideTheAcceptedRangeAndOverlongTexts)
{
    struct Case {
        std::string text, size, margin;
        bool accepted;
    };
    const Case cases[] = {
        {"x", "1", "0", true},
        {"x", "4096", "255", true},
        {"x", "0", "0", false},
        {"x", "-5", "0", false},
        {"x", "4097", "0", false},
        {"x", "100", "-1", false},
        {"x", "100", "256", false},
        {"", "0", "-9", true},                        // an empty text ends the command anyway
        {Repeat("a", 1023), "100", "0", true},        // 1023 bytes
        {Repeat("あ", 511), "100", "0", true},        // 1022 bytes of Shift_JIS
        {Repeat("あ", 512), "100", "0", false},       // 1024 bytes
    };
    for (const Case& c : cases) {
        messages_.Clear();
        QrDialog dialog;
        dialog.OnInitDialog();
        dialog.TextField()->setText(QString::fromStdString(c.text));
        dialog.SizeField()->setText(QString::fromStdString(c.size));
        dialog.MarginField()->setText(QString::fromStdString(c.margin));
        dialog.OnOK();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.size << " " << c.margin << " " << c.text.size();
        // Ties the message to the outcome in both directions: a refusal has to say something and
        // an accepted dialog has to stay silent.
        EXPECT_EQ(messages_.All().empty(), c.accepted) << c.size << " " << c.margin;
    }
    // Repeats the overlong text to check the wording. Exactly one message is expected, with the
    // size and margin fields left as OnInitDialog filled them.
    messages_.Clear();
    QrDialog dialog;
    dialog.OnInitDialog();
    dialog.TextField()->setText(QString::fromStdString(Repeat("あ", 512)));
    dialog.OnOK();
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"1023 文字以内で入力してください。"});
}

TEST_F(DialogTest, QrTextIsShiftJisWhenItCanBeAndUtf8Otherwise)
{
    // The encoding is chosen for the text as a whole: テスト fits Shift_JIS and becomes two bytes per
    // character, while a single emoji keeps the entire second text in UTF-8.
    for (const auto& [typed, bytes] : {std::pair<std::string, std::string>{"テスト", "\x83\x65\x83\x58\x83\x67"},
                                       {"smile \U0001F600", "smile \U0001F600"}}) {
        QrDialog dialog;
        // Has to be in range and set before OnInitDialog, which puts it into the size field; OnOK
        // checks that field along with the text.
        dialog.values.imageSize = 10;
        dialog.OnInitDialog();
        dialog.TextField()->setText(QString::fromStdString(typed));
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.values.text, bytes);
    }
}

// ---- file dialogs ----

TEST(FileDialogs, FiltersBecomeQtFilters)
{
    EXPECT_EQ(QtFilterFromPairs("SWFファイル|*.swf|"), QStringLiteral("SWFファイル (*.swf)"));
    EXPECT_EQ(QtFilterFromPairs("FLASH Shock Wave files|*.swf|"), QStringLiteral("FLASH Shock Wave files (*.swf)"));
    // The input alternates name and patterns, each closed by a bar. Semicolons between patterns
    // turn into spaces, and two semicolons separate the finished filters, so "B|*.b;*.c|" becomes
    // "B (*.b *.c)".
    EXPECT_EQ(QtFilterFromPairs("A|*.a|B|*.b;*.c|"), QStringLiteral("A (*.a);;B (*.b *.c)"));
}

// Answers the file dialog that opens next with `name` in `folder`.
void AnswerFileDialog(const QString& path, bool* askedToOverwrite = nullptr)
{
    // Captures by value because the callback runs after this function has returned, inside the
    // dialog's modal loop. The flag behind askedToOverwrite has to live until then.
    QTimer::singleShot(0, [path, askedToOverwrite] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (askedToOverwrite) {
            // Queued before accept(), because an overwrite question opens its own modal loop
            // inside that call and would wait there for an answer. Yes is clicked so that the save
            // goes on.
            QTimer::singleShot(0, [askedToOverwrite] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                *askedToOverwrite = box != nullptr;
                if (box) box->button(QMessageBox::Yes)->click();
            });
        }
        dialog->selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the file dialog's own handling still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST(FileDialogs, SavingUnderANameWithoutExtensionAddsTheDefaultOne)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // Queued before AskSaveFileName, which does not return until the dialog is answered.
    AnswerFileDialog(folder + QStringLiteral("/movie"));
    std::string path;
    ASSERT_TRUE(AskSaveFileName(path, "swf", "FLASH Shock Wave files|*.swf|"));
    EXPECT_EQ(path, dir.File("movie.swf"));
}

TEST(FileDialogs, SavingOverAnExistingFileAsksFirst)
{
    testsupport::TempDir dir;
    // The content does not matter; the file has to exist under the chosen name to bring up the
    // question.
    testsupport::WriteFileBytes(dir.File("exists.swf"), {1});
    bool asked = false;
    AnswerFileDialog(QString::fromStdString(dir.File("exists.swf")), &asked);
    std::string path;
    ASSERT_TRUE(AskSaveFileName(path, "swf", "FLASH Shock Wave files|*.swf|"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(path, dir.File("exists.swf"));
}

TEST(FileDialogs, OpeningANameThatDoesNotExistGivesThatPath)
{
    testsupport::TempDir dir;
    AnswerFileDialog(QString::fromStdString(dir.File("missing.swf")));
    std::string path;
    int filterIndex = 0;
    ASSERT_TRUE(AskOpenFileName("swf", "SWFファイル|*.swf|", path, nullptr, &filterIndex));
    EXPECT_EQ(path, dir.File("missing.swf"));
    // The index counts from 1, and the start value 0 shows that the call has written it.
    EXPECT_EQ(filterIndex, 1);
}

TEST(FileDialogs, ACancelledDialogGivesNothing)
{
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    // Starts with a value other than empty, so the test can tell a path left alone from one that
    // was cleared.
    std::string path = "unchanged";
    EXPECT_FALSE(AskOpenFileName("jpg", "JPEGファイル|*.jpg|", path));
    EXPECT_EQ(path, "unchanged");
}

}  // namespace
