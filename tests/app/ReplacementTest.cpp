// The replacement commands and the pending-picture table.
#include <QSlider>
#include <filesystem>

#include "app/controls/PreviewPane.h"
#include "support/AppTestSupport.h"
#include "support/RewriteFixtures.h"
#include "swf/text/Font.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;
using rewritefixtures::PngHead;
using testsupport::SwfBuilder;

// Runs the image, sound, URL and text replacement commands against a movie opened in a real
// window. Answers are queued in the fixture's dialogs before a command runs, and the sliders
// decide which item it is for. A registration goes into the document's replacement lists; for
// pictures it is also recorded in the window state, as a pending path and a table of limited size
// that the tests compare with the list. Applying then rewrites the movie, and the last test reads
// the results back from the new document and from a saved file.
const std::string kMovieCheck = "先にFlashファイルを選択して下さい。";

class ReplacementTest : public WindowFixture {
protected:
    void SetUp() override { Open(); }
    EditorWindow& W() { return *window_; }
    // Follows the document pointer at each call, so it needs an open movie. Call it again after
    // opening or applying instead of keeping the reference, as the document may be another one by
    // then.
    SwfDocument& D() { return *State(W()).document; }
};

TEST_F(ReplacementTest, TheImageCommandRegistersThePictureForTheSelectedBitmap)
{
    OpenMovie(BuildMovie(RichAssets()));
    // Position 1 is the second bitmap, whose id is 2; the registration must carry the id and not
    // the position.
    W().Slider(ControlId::ImageSlider)->setValue(1);
    // The bytes are kept to compare them with the copy that the command makes.
    const Bytes jpeg = SolidJpeg(64, 48, 0, 0, 255);
    const std::string picture = Write("photo.jpg", jpeg);
    dialogs_->openAnswers.push_back(picture);
    DispatchButtonCommand(CmdImage);
    ASSERT_EQ(dialogs_->openCalls.size(), 2u);  // the movie's and this one
    EXPECT_EQ(dialogs_->openCalls[1].defaultExtension, "jpg");
    EXPECT_EQ(dialogs_->openCalls[1].filter, "JPEGファイル|*.jpg|");
    ASSERT_EQ(D().imageReplacements.Count(), 1);
    EXPECT_EQ(D().imageReplacements.At(0)->id, 2);
    // What is registered, recorded and shown is a copy of the chosen picture.
    const std::string registered = D().imageReplacements.At(0)->path;
    EXPECT_TRUE(IsWorkingCopy(registered, jpeg));
    // The list, the pending path and the table must all name the same copy. If one still named the
    // chosen file, a later change of that file would show up in only some of them.
    EXPECT_EQ(State(W()).pendingImagePath, registered);
    ASSERT_EQ(State(W()).pendingImageCount, 1u);
    EXPECT_EQ(State(W()).pendingImages[0].id, 2u);
    EXPECT_EQ(State(W()).pendingImages[0].path, registered);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, ASecondPictureForTheSameBitmapReplacesItsRecord)
{
    OpenMovie(BuildMovie(RichAssets()));
    const Bytes jpegA = SolidJpeg(8, 8, 1, 2, 3), jpegB = SolidJpeg(8, 8, 4, 5, 6), jpegC = SolidJpeg(8, 8, 7, 8, 9);
    W().ReplaceImage(Write("a.jpg", jpegA));
    // Taken as a string of its own, because the next choice overwrites the record it comes from.
    const std::string copyA = State(W()).pendingImages[0].path;
    EXPECT_TRUE(IsWorkingCopy(copyA, jpegA));
    W().ReplaceImage(Write("b.jpg", jpegB));
    // Records are found by bitmap id, so a second picture for the same bitmap changes the record
    // and adds none.
    ASSERT_EQ(State(W()).pendingImageCount, 1u);
    EXPECT_TRUE(IsWorkingCopy(State(W()).pendingImages[0].path, jpegB));
    EXPECT_FALSE(fs::exists(copyA));  // the copy nothing names any more is gone
    // Another bitmap gets a record of its own: position 2 has id 3 and lands behind the first
    // record, at index 1.
    W().Slider(ControlId::ImageSlider)->setValue(2);
    W().ReplaceImage(Write("c.jpg", jpegC));
    ASSERT_EQ(State(W()).pendingImageCount, 2u);
    EXPECT_EQ(State(W()).pendingImages[1].id, 3u);
    EXPECT_TRUE(IsWorkingCopy(State(W()).pendingImages[1].path, jpegC));
    EXPECT_EQ(D().imageReplacements.Count(), 2);
}

TEST_F(ReplacementTest, ARefusedPictureLeavesThePendingPaneToWhatStaysRegistered)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // A progressive JPEG frame, a grey PNG (colour type 0), a PNG of 16-bit samples with alpha
    // (read but not reconstructed by the decoder) and one wider than a bitmap record holds:
    // the registration refuses them all.
    const Case refused[] = {
        {"progressive.jpg", testsupport::JpegFrameHeaderOnly(16, 16, true)},
        {"grey.png", PngHead(16, 16, 8, 0)},
        {"deep.png", PngHead(16, 16, 16, 6)},
        {"wide.png", PngHead(70000, 1, 8, 2)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        dialogs_->leaveAnswers = {LeaveAnswer::Discard};  // the previous case's registration
        OpenMovie(BuildMovie(RichAssets()));
        const std::string picture = Write(c.name, c.bytes);
        ClearMessages();
        W().ReplaceImage(picture);
        EXPECT_EQ(Texts().size(), 1u);
        EXPECT_EQ(D().imageReplacements.Count(), 0);
        EXPECT_TRUE(State(W()).pendingImagePath.empty());
        EXPECT_EQ(State(W()).pendingImageCount, 0u);
        W().OnPaint();
        const QImage pane = W().Pane(ControlId::PendingPane)->Content();
        EXPECT_EQ(pane, W().Pane(ControlId::PendingPane)->WhiteArea());

        // After an accepted picture, a refused one for the same bitmap leaves the accepted
        // one registered, recorded and shown.
        const std::string accepted = Write("accepted.jpg", SolidJpeg(8, 8, 0, 0, 255));
        W().ReplaceImage(accepted);
        ASSERT_EQ(D().imageReplacements.Count(), 1);
        const std::string registered = D().imageReplacements.At(0)->path;
        W().ReplaceImage(picture);
        ASSERT_EQ(D().imageReplacements.Count(), 1);
        EXPECT_EQ(D().imageReplacements.At(0)->path, registered);
        EXPECT_EQ(State(W()).pendingImagePath, registered);
        ASSERT_EQ(State(W()).pendingImageCount, 1u);
        EXPECT_EQ(State(W()).pendingImages[0].path, registered);
    }
}

TEST_F(ReplacementTest, APictureThatCannotBeCopiedIsNotRegistered)
{
    OpenMovie(BuildMovie(RichAssets()));
    const std::string picture = Write("photo.jpg", SolidJpeg(8, 8, 0, 0, 255));
    fs::remove_all(W().WorkingFolder());  // no copy can be made there
    ClearMessages();
    W().ReplaceImage(picture);
    ASSERT_EQ(Texts().size(), 1u);
    // The message holds both the sentence and the path of the picture, so each is searched for
    // instead of comparing the whole text.
    EXPECT_NE(Texts()[0].find("画像ファイルを作業フォルダにコピーできませんでした。"), std::string::npos);
    EXPECT_NE(Texts()[0].find(picture), std::string::npos);
    EXPECT_EQ(D().imageReplacements.Count(), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
}

TEST_F(ReplacementTest, PicturesForMoreThan32BitmapsAreRegisteredAndTheTableKeepsItsFirst32)
{
    MovieAssets assets;
    // Two bitmaps more than the table has room for. The ids run from 1 to 34, so position i has id
    // i + 1.
    for (uint16_t id = 1; id <= 34; ++id) assets.bitmaps.push_back({id, 4, 4});
    OpenMovie(BuildMovie(assets));
    ASSERT_EQ(D().images.Count(), 34);
    const Bytes jpeg = SolidJpeg(4, 4, 9, 9, 9);
    const std::string picture = Write("p.jpg", jpeg);
    // One file serves all the bitmaps; what differs between the registrations is the selected id.
    for (int i = 0; i < 34; ++i) {
        W().Slider(ControlId::ImageSlider)->setValue(i);
        W().ReplaceImage(picture);
    }
    // The replacement list has no such limit: bitmaps 33 and 34 are registered there although the
    // table is full, so an apply must work from the list.
    EXPECT_EQ(D().imageReplacements.Count(), 34);
    EXPECT_EQ(State(W()).pendingImageCount, 32u);
    // The ids show that the first 32 records stay in order and that later ones push none of them
    // out.
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(State(W()).pendingImages[i].id, i + 1);
    // The 33rd bitmap is shown all the same and a known one can still change its record.
    EXPECT_EQ(State(W()).pendingImagePath, D().imageReplacements.At(33)->path);
    EXPECT_TRUE(IsWorkingCopy(State(W()).pendingImagePath, jpeg));
    const Bytes otherJpeg = SolidJpeg(4, 4, 90, 9, 9);
    // Position 5 is bitmap 6, which already has a record. A full table still lets it change, and
    // the count stays at 32.
    W().Slider(ControlId::ImageSlider)->setValue(5);
    W().ReplaceImage(Write("q.jpg", otherJpeg));
    EXPECT_TRUE(IsWorkingCopy(State(W()).pendingImages[5].path, otherJpeg));
    EXPECT_EQ(State(W()).pendingImageCount, 32u);
}

TEST_F(ReplacementTest, ImageAndSoundCommandsOnAMovieWithoutSuchItemsAskAndDoNothing)
{
    // A movie with only a text has neither a bitmap nor a sound to select.
    MovieAssets assets;
    assets.texts = {{1, "x"}};
    OpenMovie(BuildMovie(assets));
    dialogs_->openAnswers.push_back(Write("photo.jpg", SolidJpeg(8, 8, 1, 1, 1)));
    DispatchButtonCommand(CmdImage);
    dialogs_->openAnswers.push_back(Write("tune.mp3", rewritefixtures::Mpeg1File(4)));
    DispatchButtonCommand(CmdSound);
    // One dialog for opening the movie and one for each command: the file is asked for even though
    // there is nothing to replace, and the answer is then dropped without a message.
    EXPECT_EQ(dialogs_->openCalls.size(), 3u);
    EXPECT_EQ(dialogs_->openCalls[2].filter, "MP3ファイル|*.mp3|");
    EXPECT_EQ(dialogs_->openCalls[2].defaultExtension, "mp3");
    EXPECT_EQ(D().imageReplacements.Count(), 0);
    EXPECT_EQ(D().soundReplacements.Count(), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, TheSoundCommandAndAnMp3DropRegisterForTheSelectedSound)
{
    OpenMovie(BuildMovie(RichAssets()));
    // The third sound has id 7 and the first has id 5, as the two registrations below show.
    W().Slider(ControlId::SoundSlider)->setValue(2);
    dialogs_->openAnswers.push_back(Write("tune.mp3", rewritefixtures::Mpeg1File(4)));
    DispatchButtonCommand(CmdSound);
    ASSERT_EQ(D().soundReplacements.Count(), 1);
    EXPECT_EQ(D().soundReplacements.At(0)->id, 7);
    W().Slider(ControlId::SoundSlider)->setValue(0);
    // The extension in capitals is recognised as well, and a dropped file goes to the selected
    // sound without a dialog.
    W().OnDropFiles({Write("other.MP3", rewritefixtures::Mpeg1File(4))});
    ASSERT_EQ(D().soundReplacements.Count(), 2);
    // Entries stand in the order they were registered and not by id, so 5 comes after 7.
    EXPECT_EQ(D().soundReplacements.At(1)->id, 5);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, UrlDialogStartsWithTheSchemeAndRefusesItUnchanged)
{
    OpenMovie(BuildMovie(RichAssets()));
    // Answers are queued before the command that uses them. This one is the preset sent back
    // unchanged, which counts as no URL.
    dialogs_->textAnswers.push_back("http://");
    DispatchButtonCommand(CmdUrl);
    ASSERT_EQ(dialogs_->textPresets.size(), 1u);
    EXPECT_EQ(dialogs_->textPresets[0], "http://");
    EXPECT_EQ(Texts(), std::vector<std::string>{"URLを正しく入力して下さい。"});
    // An empty answer is refused with a message too, unlike an empty text, which is registered.
    dialogs_->textAnswers.push_back("");
    W().ReplaceUrl();
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(D().urlReplacements.Count(), 0);
    // With no answer queued the dialog counts as cancelled, so the number of messages stays at 2.
    W().ReplaceUrl();  // cancelled
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(D().urlReplacements.Count(), 0);
}

TEST_F(ReplacementTest, AnyOtherUrlIsRegisteredForTheSelectedButton)
{
    OpenMovie(BuildMovie(RichAssets()));
    W().Slider(ControlId::UrlSlider)->setValue(1);
    // A relative address without a scheme is accepted and stored as typed.
    dialogs_->textAnswers.push_back("index.html");
    W().ReplaceUrl();
    ASSERT_EQ(D().urlReplacements.Count(), 1);
    // The entry names the button by its id, 10, and not by the slider position 1.
    EXPECT_EQ(D().urlReplacements.At(0)->buttonId, 10);
    EXPECT_EQ(D().urlReplacements.At(0)->url, "index.html");
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, UrlCommandOnAMovieWithoutButtonsRegistersNothing)
{
    MovieAssets assets;
    assets.texts = {{1, "x"}};
    OpenMovie(BuildMovie(assets));
    dialogs_->textAnswers.push_back("http://example.org/");
    W().ReplaceUrl();
    EXPECT_EQ(D().urlReplacements.Count(), 0);
    // The answer is dropped silently here, while the text command reports that there is nothing to
    // replace.
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, AnEmptyTextIsWarnedAboutAndThenRegistered)
{
    OpenMovie(BuildMovie(RichAssets()));
    W().Slider(ControlId::TextSlider)->setValue(1);
    dialogs_->textAnswers.push_back("");
    DispatchButtonCommand(CmdText);
    ASSERT_EQ(dialogs_->textPresets.size(), 1u);
    EXPECT_EQ(dialogs_->textPresets[0], "");
    // The message is a warning and not a refusal: the same call goes on and registers the empty
    // text, which will clear the field.
    EXPECT_EQ(Texts(), std::vector<std::string>{"テキストが未入力です。続行するとテキストが消去されます。"});
    ASSERT_EQ(D().textReplacements.Count(), 1);
    EXPECT_EQ(D().textReplacements.At(0)->id, 11);
    EXPECT_EQ(D().textReplacements.At(0)->text, "");
}

TEST_F(ReplacementTest, TextCommandWithoutEditTextsSaysItCannotReplace)
{
    MovieAssets assets;
    assets.bitmaps = {{1, 4, 4}};
    OpenMovie(BuildMovie(assets));
    dialogs_->textAnswers.push_back("text");
    W().ReplaceText();
    EXPECT_EQ(Texts(), std::vector<std::string>{"SWF内にテキストがありませんでした。置き換えはできません。"});
    ClearMessages();
    dialogs_->textAnswers.push_back("");
    W().ReplaceText();
    // The order matters: the empty text is warned about first, and only then is the missing text
    // field found.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"テキストが未入力です。続行するとテキストが消去されます。",
                                                 "SWF内にテキストがありませんでした。置き換えはできません。"}));
    EXPECT_EQ(D().textReplacements.Count(), 0);
    ClearMessages();
    // No answer is queued any more, so cancelling ends the command before either message.
    W().ReplaceText();  // cancelled: nothing at all
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ReplacementTest, EveryKindOfReplacementSurvivesApplyIntoTheRewrittenMovie)
{
    OpenMovie(BuildMovie(RichAssets()));
    W().ReplaceImage(Write("photo.jpg", SolidJpeg(30, 20, 0, 0, 255)));
    W().ReplaceSound(Write("tune.mp3", rewritefixtures::Mpeg1File(10)));
    dialogs_->textAnswers.push_back("http://applied.example/");
    W().ReplaceUrl();
    dialogs_->textAnswers.push_back("Applied");
    W().ReplaceText();
    // Stops here if a registration failed, so that its message is not taken for one of the apply.
    ASSERT_TRUE(Texts().empty());
    W().ApplyReplacements();
    ASSERT_TRUE(Texts().empty());
    ASSERT_EQ(D().images.Count(), 3);
    // The size of the new picture, 30 x 20, has replaced that of the first bitmap. The document
    // read here is the one the window holds after the apply.
    EXPECT_EQ(D().images.At(0)->width, 30);
    EXPECT_EQ(D().images.At(0)->height, 20);
    ASSERT_EQ(D().sounds.Count(), 3);
    EXPECT_EQ(D().sounds.At(0)->formatName, "MP3");
    EXPECT_EQ(D().urls.At(0)->url, "http://applied.example/");
    EXPECT_EQ(D().editTexts.At(0)->initialText, "Applied");
    // And it is what a save writes.
    const std::string saved = OtherFile("out.swf");
    dialogs_->saveAnswers.push_back(saved);
    W().SaveMovie();
    // Reads the saved file into a separate document, so the check does not depend on what the
    // window keeps in memory.
    SwfDocument reread(saved);
    EXPECT_EQ(reread.urls.At(0)->url, "http://applied.example/");
}

// A text typed into a field drawn with an embedded font that lacks its characters: the apply
// adds their glyphs from the system's fonts, says nothing more, and keeps the editor's width.
TEST_F(ReplacementTest, ApplyAddsTheGlyphsATextLacks)
{
    using namespace testsupport;
    Font2Fixture font;
    font.id = 1;
    font.flags = 0x80 | 0x04;  // layout, wide codes
    font.name = "Sans";
    font.glyphs = {{'A', SquareGlyphShape(0, -700, 600), 700, EncodeRect(0, 600, -700, -100)}};
    font.ascent = 900;
    font.descent = 200;
    EditTextField field;
    field.id = 2;
    field.fontId = 1;
    field.fontHeight = 240;
    field.initialText = "A";
    field.extraFlags2 = 0x01;  // UseOutlines
    const Bytes records = Cat({TagRecord(swftag::DefineFont2, DefineFont2Body(font)),
                               TagRecord(swftag::DefineEditText, DefineEditTextBody(field)), ShowFrameRecord(),
                               EndRecord()});
    OpenMovie(Movie(8, 200, 100, 0x0C00, 1, records));
    dialogs_->textAnswers.push_back("A日本");
    W().ReplaceText();
    ASSERT_TRUE(Texts().empty());
    W().ApplyReplacements();
    EXPECT_TRUE(Texts().empty());
    ASSERT_EQ(D().editTexts.Count(), 1);
    EXPECT_EQ(D().editTexts.At(0)->initialText, "A日本");
    // 1 + 2 + 2 display cells of 240 twips.
    EXPECT_EQ(D().editTexts.At(0)->right - D().editTexts.At(0)->left, 5 * 240);
    const FontTable fonts = ReadMovieFonts(D().Data(), D().Size());
    ASSERT_TRUE(fonts.Find(1));
    EXPECT_EQ(fonts.Find(1)->Covered(), U"A\u65e5\u672c");
}

}  // namespace
