// The compiled help file as libchm reads it, and the viewer window showing its topics.
#include <gtest/gtest.h>

#include <chm_lib.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTreeWidget>
#include <QWidget>

#include <string>

#include "app/help/HelpViewer.h"

namespace {

// Checks the help file at two levels: its objects are read directly through libchm, then
// ShowHelpTopic opens it and the widgets it makes are inspected. ReadObject gives an empty string
// when the file cannot be opened or the name does not resolve, so a caller's test for content
// covers both. The window tests call ShowHelpTopic first, then look for the window among the
// application's top-level widgets, and close it at the end so that the next lookup cannot find it.
std::string ReadObject(const char* name)
{
    chmFile* f = chm_open(QUORVANT_HELP_FILE);
    if (!f) return {};
    chmUnitInfo unit{};
    std::string out;
    if (chm_resolve_object(f, name, &unit) == CHM_RESOLVE_SUCCESS) {
        out.resize(static_cast<size_t>(unit.length));
        LONGINT64 got = chm_retrieve_object(f, &unit, reinterpret_cast<unsigned char*>(out.data()), 0,
                                            static_cast<LONGINT64>(unit.length));
        // A short read trims the string to the bytes that arrived, so the zeros from the first
        // resize never pass as content.
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    }
    chm_close(f);
    return out;
}

TEST(HelpFile, IsACompiledHelpFileHoldingEveryPage)
{
    for (const char* page : {"/index.htm", "/window.htm", "/usage.htm", "/commands.htm", "/formats.htm",
                             "/messages.htm", "/style.css", "/toc.hhc"}) {
        EXPECT_FALSE(ReadObject(page).empty()) << page;
    }
    EXPECT_NE(ReadObject("/index.htm").find("Quorvant ヘルプ"), std::string::npos);
    // The screenshot: the PNG signature and an IHDR of 797 x 670 (00 00 03 1D, 00 00 02 9E).
    std::string png = ReadObject("/images/window.png");
    // 8 signature bytes, 4 of chunk length, 4 of chunk type, then width and height: 8 + 4 + 4 + 4
    // + 4 = 24.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The explicit length matters: the literal starts with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(png.substr(16, 8), std::string("\x00\x00\x03\x1d\x00\x00\x02\x9e", 8));
    // The table of contents is in the code page of the file's language: "画面の構成" in
    // Shift_JIS is 89 E6 96 CA 82 CC 8D 5C 90 AC.
    EXPECT_NE(ReadObject("/toc.hhc").find("\x89\xe6\x96\xca\x82\xcc\x8d\x5c\x90\xac"), std::string::npos);
}

class HelpViewer : public ::testing::Test {
protected:
    // A closed window may still be listed, hence the visibility check; null means that none is
    // showing.
    static QWidget* Viewer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("QuorvantHelp") && w->isVisible()) return w;
        return nullptr;
    }
    // A QWidget needs a living QApplication, so main creates that before the tests run.
    QWidget owner;
};

TEST_F(HelpViewer, ShowsTheTopicWithItsPictureAndContents)
{
    ShowHelpTopic(&owner, QUORVANT_HELP_FILE, "index.htm");
    QWidget* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* browser = viewer->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("Quorvant は Flash ムービー")));
    QVariant picture = browser->loadResource(QTextDocument::ImageResource, QUrl("chm:///images/window.png"));
    EXPECT_EQ(picture.value<QImage>().size(), QSize(797, 670));

    auto* contents = viewer->findChild<QTreeWidget*>();
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->topLevelItemCount(), 1);
    QTreeWidgetItem* top = contents->topLevelItem(0);
    EXPECT_EQ(top->text(0), QString::fromUtf8("Quorvant ヘルプ"));
    // Stops here on a wrong count, since child(0) would be null for an empty item.
    ASSERT_EQ(top->childCount(), 5);
    EXPECT_EQ(top->child(0)->text(0), QString::fromUtf8("画面の構成"));

    // A link inside the file is followed; one that leaves it is not.
    browser->setSource(browser->source().resolved(QUrl("commands.htm")));
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("ドラッグ＆ドロップ")));
    // Taken after the first jump, so the refused link must leave the commands page showing.
    const QUrl here = browser->source();
    browser->setSource(QUrl("https://example.com/"));
    EXPECT_EQ(browser->source(), here);
    viewer->close();
}

TEST_F(HelpViewer, AMissingFileShowsThatItCannotBeOpened)
{
    // A window is expected even here, with the failure told in its text.
    ShowHelpTopic(&owner, "/nonexistent/Quorvant.chm", "index.htm");
    QWidget* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* browser = viewer->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("/nonexistent/Quorvant.chm")));
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("開けません")));
    viewer->close();
}

TEST_F(HelpViewer, AnUnknownTopicSaysSo)
{
    ShowHelpTopic(&owner, QUORVANT_HELP_FILE, "nosuchpage.htm");
    QWidget* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* browser = viewer->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("nosuchpage.htm")));
    viewer->close();
}

// Each page takes the file's style sheet: a table's header cells have their own background
// and the table its borders, so that the header stands over its columns; and the message
// page lists the picture-size refusal.
TEST_F(HelpViewer, PagesTakeTheStyleSheetAndTheMessagePageListsThePictureSizeRefusal)
{
    for (const char* topic : {"formats.htm", "messages.htm", "commands.htm", "window.htm"}) {
        SCOPED_TRACE(topic);
        ShowHelpTopic(&owner, QUORVANT_HELP_FILE, topic);
        QWidget* viewer = Viewer();
        ASSERT_NE(viewer, nullptr);
        auto* browser = viewer->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        QTextTable* table = nullptr;
        for (QTextBlock block = browser->document()->begin(); block.isValid() && !table; block = block.next())
            table = QTextCursor(block).currentTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(0xee, 0xe6, 0xd2));
        EXPECT_EQ(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
        EXPECT_GT(table->cellAt(1, 0).format().toTableCellFormat().leftBorder(), 0.0);
        if (std::string(topic) == "messages.htm")
            EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("画像が大きすぎて変換できません。")));
        viewer->close();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The viewer needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin during construction, so the variable must be set by now; a
    // value from the environment is kept.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
