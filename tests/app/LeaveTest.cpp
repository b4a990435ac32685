// Leaving the window: unsaved work is asked about first, and nothing is asked without any.
#include <QApplication>
#include <filesystem>

#include "support/AppTestSupport.h"

namespace {

using namespace apptest;
using testsupport::ReadFileBytes;
namespace fs = std::filesystem;

bool Has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

class LeaveTest : public WindowFixture {
protected:
    void SetUp() override
    {
        Open();
        window_->show();
    }
    EditorWindow& W() { return *window_; }
    // Registers a URL for the first button.
    void RegisterUrl(const std::string& url)
    {
        dialogs_->textAnswers.push_back(url);
        W().ReplaceUrl();
        ASSERT_EQ(State(W()).document->urlReplacements.Count(), 1);
    }
};

TEST_F(LeaveTest, WithNothingUnsavedTheWindowClosesAtOnce)
{
    // No movie; a movie just opened; an apply with nothing registered (the same bytes come
    // out); an applied edit that was saved; after that an apply that again writes the saved bytes.
    EXPECT_TRUE(W().close());
    W().show();
    OpenMovie(BuildMovie(RichAssets()));
    EXPECT_TRUE(W().close());
    W().show();
    W().ApplyReplacements();
    EXPECT_TRUE(W().close());
    W().show();
    RegisterUrl("http://saved.example/");
    W().ApplyReplacements();
    dialogs_->saveAnswers.push_back(OtherFile("saved.swf"));
    W().SaveMovie();
    ASSERT_TRUE(fs::exists(OtherFile("saved.swf")));
    EXPECT_TRUE(W().close());
    W().show();
    W().ApplyReplacements();
    ASSERT_TRUE(fs::exists(WorkingFile()));
    EXPECT_TRUE(W().close());
    EXPECT_TRUE(dialogs_->leaveCalls.empty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(LeaveTest, UnappliedReplacementsAskAndCancelKeepsEverything)
{
    OpenMovie(BuildMovie(RichAssets()));
    RegisterUrl("http://pending.example/");
    dialogs_->leaveAnswers = {LeaveAnswer::Cancel};
    EXPECT_FALSE(W().close());
    EXPECT_TRUE(W().isVisible());
    ASSERT_EQ(dialogs_->leaveCalls.size(), 1u);
    const auto& call = dialogs_->leaveCalls[0];
    EXPECT_TRUE(Has(call.question, kUnappliedText)) << call.question;
    EXPECT_FALSE(Has(call.question, kUnsavedMovieText)) << call.question;
    EXPECT_TRUE(Has(call.question, kAskSaveText)) << call.question;
    EXPECT_TRUE(call.canSave);
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 1);
    EXPECT_TRUE(fs::exists(WorkingFile()));

    dialogs_->leaveAnswers = {LeaveAnswer::Discard};
    EXPECT_TRUE(W().close());
    EXPECT_FALSE(W().isVisible());
    EXPECT_TRUE(dialogs_->saveCalls.empty());
}

TEST_F(LeaveTest, AppliedEditsAskAndSaveRunsTheSaveCommand)
{
    OpenMovie(BuildMovie(RichAssets()));
    RegisterUrl("http://applied.example/");
    W().ApplyReplacements();
    const Bytes applied = ReadFileBytes(WorkingFile());
    ASSERT_NE(applied, BuildMovie(RichAssets()));

    // Save, but the save dialog is cancelled: the window stays with its working file.
    dialogs_->leaveAnswers = {LeaveAnswer::Save};
    EXPECT_FALSE(W().close());
    ASSERT_EQ(dialogs_->leaveCalls.size(), 1u);
    EXPECT_TRUE(Has(dialogs_->leaveCalls[0].question, kUnsavedMovieText));
    EXPECT_FALSE(Has(dialogs_->leaveCalls[0].question, kUnappliedText));
    EXPECT_EQ(dialogs_->saveCalls.size(), 1u);
    EXPECT_TRUE(W().isVisible());
    EXPECT_EQ(ReadFileBytes(WorkingFile()), applied);

    // Save into a folder that does not exist: the save reports it and the window stays.
    dialogs_->leaveAnswers = {LeaveAnswer::Save};
    dialogs_->saveAnswers.push_back(OtherFile("no-such-folder/x.swf"));
    EXPECT_FALSE(W().close());
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(W().isVisible());

    // Save to a good place: the movie is written and the window closes.
    dialogs_->leaveAnswers = {LeaveAnswer::Save};
    dialogs_->saveAnswers.push_back(OtherFile("left.swf"));
    EXPECT_TRUE(W().close());
    EXPECT_EQ(ReadFileBytes(OtherFile("left.swf")), applied);
    EXPECT_FALSE(W().isVisible());
}

TEST_F(LeaveTest, AfterASaveOnlyUnappliedReplacementsRemainAndThereIsNothingToSave)
{
    OpenMovie(BuildMovie(RichAssets()));
    dialogs_->saveAnswers.push_back(OtherFile("saved.swf"));
    W().SaveMovie();
    ASSERT_FALSE(fs::exists(WorkingFile()));
    RegisterUrl("http://late.example/");
    dialogs_->leaveAnswers = {LeaveAnswer::Cancel};
    EXPECT_FALSE(W().close());
    ASSERT_EQ(dialogs_->leaveCalls.size(), 1u);
    EXPECT_FALSE(dialogs_->leaveCalls[0].canSave);
    EXPECT_TRUE(Has(dialogs_->leaveCalls[0].question, kAskDiscardText));
}

TEST_F(LeaveTest, TheExitButtonAsksTheSameQuestion)
{
    OpenMovie(BuildMovie(RichAssets()));
    RegisterUrl("http://pending.example/");
    int finished = 0;
    QObject::connect(&W(), &QDialog::finished, [&finished] { ++finished; });
    dialogs_->leaveAnswers = {LeaveAnswer::Cancel, LeaveAnswer::Discard};
    DispatchButtonCommand(CmdExit);
    QApplication::processEvents();
    EXPECT_EQ(dialogs_->leaveCalls.size(), 1u);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(W().isVisible());
    DispatchButtonCommand(CmdExit);
    QApplication::processEvents();
    EXPECT_EQ(dialogs_->leaveCalls.size(), 2u);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(W().isVisible());
}

// Another movie takes the working file's and the document's place: the question of the exit
// comes first, word for word, and its answers mean what they mean there.
TEST_F(LeaveTest, OpenAndDropAskTheExitQuestionBeforeTheyReplaceUnsavedWork)
{
    const Bytes first = BuildMovie(RichAssets());
    OpenMovie(first);
    RegisterUrl("http://pending.example/");
    const SwfDocument* before = State(W()).document.get();
    dialogs_->leaveAnswers = {LeaveAnswer::Cancel};
    ASSERT_FALSE(W().close());
    const std::string exitQuestion = dialogs_->leaveCalls.at(0).question;

    // A file that is no movie, chosen by mistake, and a movie dropped: both cancelled.
    MovieAssets other;
    other.urls = {{21, "http://other.example/"}};
    const Bytes second = BuildMovie(other);
    dialogs_->leaveAnswers = {LeaveAnswer::Cancel, LeaveAnswer::Cancel};
    OpenMovie(SolidJpeg(8, 8, 1, 2, 3), "notes.txt");
    W().OnDropFiles({Write("other.swf", second)});
    ASSERT_EQ(dialogs_->leaveCalls.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(dialogs_->leaveCalls[i].question, exitQuestion);
        EXPECT_TRUE(dialogs_->leaveCalls[i].canSave);
    }
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 1);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), first);
    EXPECT_TRUE(dialogs_->saveCalls.empty());

    // Given up: the dropped movie comes in, and with nothing unsaved the next open asks nothing.
    dialogs_->leaveAnswers = {LeaveAnswer::Discard};
    W().OnDropFiles({Write("other.swf", second)});
    ASSERT_EQ(dialogs_->leaveCalls.size(), 4u);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), second);
    ASSERT_EQ(State(W()).document->urls.Count(), 1);
    EXPECT_EQ(State(W()).document->urls.At(0)->buttonId, 21);
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 0);
    OpenMovie(first);
    EXPECT_EQ(dialogs_->leaveCalls.size(), 4u);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), first);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(LeaveTest, AppliedEditsAreSavedBeforeAnotherMovieOpensWhenTheUserSaysSo)
{
    const Bytes first = BuildMovie(RichAssets());
    OpenMovie(first);
    RegisterUrl("http://applied.example/");
    W().ApplyReplacements();
    const Bytes applied = ReadFileBytes(WorkingFile());
    const SwfDocument* before = State(W()).document.get();

    // A movie too large to open replaces nothing, so nothing is asked.
    OpenMovie(Bytes(983041, 0), "huge.swf");
    EXPECT_TRUE(dialogs_->leaveCalls.empty());
    ClearMessages();

    // Save, with the save dialog cancelled: nothing is opened.
    MovieAssets other;
    other.urls = {{21, "http://other.example/"}};
    const Bytes second = BuildMovie(other);
    dialogs_->leaveAnswers = {LeaveAnswer::Save};
    OpenMovie(second, "second.swf");
    ASSERT_EQ(dialogs_->leaveCalls.size(), 1u);
    EXPECT_TRUE(Has(dialogs_->leaveCalls[0].question, kUnsavedMovieText));
    EXPECT_EQ(dialogs_->saveCalls.size(), 1u);
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), applied);

    // Save to a good place: the edited movie is written, then the other one opens.
    dialogs_->leaveAnswers = {LeaveAnswer::Save};
    dialogs_->saveAnswers.push_back(OtherFile("edited.swf"));
    OpenMovie(second, "second.swf");
    EXPECT_EQ(ReadFileBytes(OtherFile("edited.swf")), applied);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), second);
    ASSERT_EQ(State(W()).document->urls.Count(), 1);
    EXPECT_EQ(State(W()).document->urls.At(0)->buttonId, 21);
    EXPECT_TRUE(Texts().empty());
    // The movie just opened holds no unsaved work.
    EXPECT_TRUE(W().close());
    EXPECT_EQ(dialogs_->leaveCalls.size(), 2u);
}

}  // namespace
