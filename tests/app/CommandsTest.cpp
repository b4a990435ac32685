// The working-file workflow: open, load, apply, save, help, stop, play and drops.
#include <QLineEdit>
#include <QSlider>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/AppTestSupport.h"

namespace {

using namespace apptest;
using testsupport::ReadFileBytes;
using testsupport::SwfBuilder;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

// Expected when a command needs a movie and none is open, and again when Save finds no working
// file left.
const std::string kMovieCheck = "先にFlashファイルを選択して下さい。";
// 983040 is 960 * 1024, and a movie of exactly that size is still accepted. The tests compare the
// whole text, line break included.
const std::string kTooLarge = "ファイルサイズが大きすぎます。\n可能なサイズは983040バイトまでです。";

// A movie of exactly `size` bytes: one bitmap and a filler record of an unused tag code.
Bytes MovieOfSize(size_t size, uint16_t bitmapId = 1)
{
    const Bytes jpeg = SolidJpeg(16, 16, 10, 200, 10);
    auto build = [&](size_t filler) {
        return SwfBuilder()
            .LongTag(testsupport::swftag::DefineBitsJpeg2, testsupport::DefineBitsJpeg2Body(bitmapId, jpeg))
            .LongTag(255, Bytes(filler, 0))
            .ShowFrame()
            .End()
            .Build();
    };
    // Builds once with an empty filler to learn the fixed part, then adds the difference: if that
    // part were 700 bytes, 983040 would need 982340 bytes of filler. It relies on the long header
    // keeping its size whatever the body, and `size` must not be below `bare`, or the unsigned
    // subtraction wraps.
    const size_t bare = build(0).size();
    return build(size - bare);
}

// Opens the window before each test. Answers to dialogs are queued in dialogs_ beforehand, and
// dialogs_, player_ and Texts() are then read to see what the window asked, played and reported.
class CommandsTest : public WindowFixture {
protected:
    void SetUp() override { Open(); }
    EditorWindow& W() { return *window_; }
    int Max(int id) { return W().Slider(id)->maximum(); }
    int Pos(int id) { return W().Slider(id)->value(); }
    std::string Line(int id) { return W().InfoLine(id)->text().toStdString(); }
};

TEST_F(CommandsTest, CommandsThatNeedAMovieSayFirstSelectAFlashFile)
{
    for (int32_t id : {CmdSave, CmdApply, CmdImage, CmdSound, CmdUrl, CmdText, CmdQr}) {
        ClearMessages();
        DispatchButtonCommand(id);
        EXPECT_EQ(Texts(), std::vector<std::string>{kMovieCheck}) << id;
    }
    // None of them asked anything first.
    EXPECT_TRUE(dialogs_->openCalls.empty());
    EXPECT_TRUE(dialogs_->saveCalls.empty());
    EXPECT_TRUE(dialogs_->textPresets.empty());
    EXPECT_TRUE(dialogs_->qrPresets.empty());
    // The drops of pictures and sounds need a movie as well.
    for (const char* name : {"photo.JPG", "tune.mp3"}) {
        ClearMessages();
        // Three bytes are neither a picture nor a sound, yet the one message is about the missing
        // movie: that check must come before the file is judged.
        W().OnDropFiles({Write(name, {1, 2, 3})});
        EXPECT_EQ(Texts(), std::vector<std::string>{kMovieCheck}) << name;
    }
}

TEST_F(CommandsTest, HelpOpenStopAndPlayWorkWithoutAMovie)
{
    DispatchButtonCommand(CmdHelp);
    ASSERT_EQ(dialogs_->helpShown.size(), 1u);
    EXPECT_EQ(dialogs_->helpShown[0].first, startFolder_ + "/Quorvant.chm");
    EXPECT_EQ(dialogs_->helpShown[0].second, "index.htm");
    DispatchButtonCommand(CmdStop);
    DispatchButtonCommand(CmdPlay);
    EXPECT_EQ(player_->calls, (std::vector<std::string>{"Stop", "Play"}));
    DispatchButtonCommand(CmdOpen);  // cancelled
    // No answer was queued, so the dialog counts as cancelled, but its call is still recorded with
    // extension and filter.
    ASSERT_EQ(dialogs_->openCalls.size(), 1u);
    EXPECT_EQ(dialogs_->openCalls[0].defaultExtension, "swf");
    EXPECT_EQ(dialogs_->openCalls[0].filter, "SWFファイル|*.swf|");
    for (int32_t id : {-1, 12, 100}) DispatchButtonCommand(id);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(State(W()).document, nullptr);
}

TEST_F(CommandsTest, OpenCopiesTheMovieToTheWorkingFileAndListsItsAssets)
{
    const Bytes movie = BuildMovie(RichAssets());
    player_->frames = 12;
    OpenMovie(movie);
    ASSERT_NE(State(W()).document, nullptr);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), movie);
    // The order matters: the dummy movie is loaded before the working file, and the frame count is
    // asked after the play call.
    EXPECT_EQ(player_->calls, (std::vector<std::string>{"Movie " + StartFile("__dummy.swf"), "Movie " + WorkingFile(),
                                                         "Play", "TotalFrames"}));
    // Frames count from 0, so 12 frames give a maximum of 11. The other sliders run over list
    // positions in the same way: 3 pictures give 2.
    EXPECT_EQ(Max(ControlId::FrameSlider), 11);
    EXPECT_EQ(Max(ControlId::ImageSlider), 2);
    EXPECT_EQ(Max(ControlId::SoundSlider), 2);
    EXPECT_EQ(Max(ControlId::UrlSlider), 1);
    EXPECT_EQ(Max(ControlId::TextSlider), 1);
    EXPECT_EQ(Line(ControlId::SoundInfo), "ID =  5  Time = 00:10");
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID =  9  http://example.com/");
    EXPECT_EQ(Line(ControlId::TextInfo), "ID =  4  Hello");
    EXPECT_TRUE(Texts().empty());
}

TEST_F(CommandsTest, AMovieOfTheLimitLoadsAndOneByteMoreIsRefused)
{
    const Bytes limit = MovieOfSize(983040, 1);
    ASSERT_EQ(limit.size(), 983040u);
    OpenMovie(limit, "limit.swf");
    ASSERT_NE(State(W()).document, nullptr);
    // The whole-file read of exactly the limit says so, and the movie loads all the same.
    EXPECT_EQ(Texts(), std::vector<std::string>{"GENE0100000A データが大きすぎます。"});
    ClearMessages();
    EXPECT_EQ(State(W()).document->images.Count(), 1);
    // Kept for its address alone: a refused open must leave the very same document object in
    // place, not an equal new one.
    const SwfDocument* before = State(W()).document.get();

    const Bytes over = MovieOfSize(983041, 2);
    ASSERT_EQ(over.size(), 983041u);
    OpenMovie(over, "over.swf");
    EXPECT_EQ(Texts(), std::vector<std::string>{kTooLarge});
    // The movie on screen stays, and so does its working file.
    EXPECT_EQ(State(W()).document.get(), before);
    // A refused movie must not reach the working file, which is what Save would move out.
    EXPECT_EQ(ReadFileBytes(WorkingFile()), limit);

    // The same for a dropped movie.
    ClearMessages();
    W().OnDropFiles({Write("over-dropped.swf", over)});
    EXPECT_EQ(Texts(), std::vector<std::string>{kTooLarge});
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), limit);
}

TEST_F(CommandsTest, AppliedButUnsavedEditsSurviveARefusedOpen)
{
    OpenMovie(BuildMovie(RichAssets()));
    dialogs_->textAnswers.push_back("http://new.example/");
    W().ReplaceUrl();
    W().ApplyReplacements();
    // Read after the apply, so these bytes already hold the new URL; getting the originally opened
    // movie back would fail the comparison below.
    const Bytes applied = ReadFileBytes(WorkingFile());
    OpenMovie(MovieOfSize(983041), "big.swf");
    EXPECT_EQ(ReadFileBytes(WorkingFile()), applied);
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID =  9  http://new.example/");
}

TEST_F(CommandsTest, AnOpenWhoseFileCannotBeCopiedKeepsTheMovieOnScreen)
{
    OpenMovie(BuildMovie(RichAssets()));
    dialogs_->textAnswers.push_back("http://kept.example/");
    W().ReplaceUrl();
    const SwfDocument* before = State(W()).document.get();
    const Bytes working = ReadFileBytes(WorkingFile());
    // The registration is given up when asked; the copy fails all the same.
    dialogs_->leaveAnswers = {LeaveAnswer::Discard};
    dialogs_->openAnswers.push_back(OtherFile("no-such-movie.swf"));
    W().OpenMovie();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("no-such-movie.swf"), std::string::npos);
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 1);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), working);
}

TEST_F(CommandsTest, ApplyRebuildsReloadsAndResetsTheSelection)
{
    OpenMovie(BuildMovie(RichAssets()));
    // Positions other than 0, so that the reset after the apply can be seen.
    W().Slider(ControlId::ImageSlider)->setValue(2);
    W().Slider(ControlId::SoundSlider)->setValue(1);
    State(W()).pendingImagePath = Write("p.jpg", SolidJpeg(8, 8, 0, 0, 255));
    State(W()).pendingImageCount = 1;
    // The pending picture is put in by hand and not registered with the document, so the rebuilt
    // movie must equal the original byte for byte.
    State(W()).pendingImages[0] = {3, State(W()).pendingImagePath};
    // The rebuild writes the working file anew from the document.
    WriteFileBytes(WorkingFile(), {1, 2, 3});
    // Drops the calls made while opening, so front() is the first call of the apply.
    player_->calls.clear();
    DispatchButtonCommand(CmdApply);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), BuildMovie(RichAssets()));
    EXPECT_EQ(Pos(ControlId::ImageSlider), 0);
    EXPECT_EQ(Pos(ControlId::SoundSlider), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
    EXPECT_EQ(State(W()).document->images.Count(), 3);
    EXPECT_EQ(player_->calls.front(), "Movie " + StartFile("__dummy.swf"));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(CommandsTest, ApplyListsTheReplacementsOfTheRewrittenMovie)
{
    OpenMovie(BuildMovie(RichAssets()));
    dialogs_->textAnswers.push_back("http://rewritten.example/");
    W().ReplaceUrl();
    // Position 1 is the second text, ID 11; the first one, ID 4, is not touched.
    W().Slider(ControlId::TextSlider)->setValue(1);
    dialogs_->textAnswers.push_back("New text");
    W().ReplaceText();
    W().ApplyReplacements();
    EXPECT_EQ(Line(ControlId::UrlInfo), "ID =  9  http://rewritten.example/");
    // The apply builds the lists anew, so the second text is selected again before its line is
    // read.
    W().Slider(ControlId::TextSlider)->setValue(1);
    W().ShowTextInfo(1);
    EXPECT_EQ(Line(ControlId::TextInfo), "ID = 11  New text");
    // The new document starts with empty replacement lists.
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 0);
    EXPECT_EQ(State(W()).document->textReplacements.Count(), 0);
}

TEST_F(CommandsTest, AFailedRebuildKeepsTheRegistrationsAndThePendingPictures)
{
    OpenMovie(BuildMovie(RichAssets()));
    const std::string picture = Write("pending.jpg", SolidJpeg(40, 30, 0, 0, 255));
    W().ReplaceImage(picture);
    // Taken from the window rather than from `picture`, so the test does not assume the two paths
    // are equal.
    const std::string registered = State(W()).pendingImagePath;
    dialogs_->textAnswers.push_back("http://kept.example/");
    W().ReplaceUrl();
    ASSERT_EQ(State(W()).document->imageReplacements.Count(), 1);
    const SwfDocument* before = State(W()).document.get();
    ClearMessages();
    fs::remove_all(W().WorkingFolder());  // the working file's folder is gone: nothing can be written there
    W().ApplyReplacements();
    EXPECT_FALSE(Texts().empty());  // the rebuild reported it
    // A rebuild that fails before the reload must leave everything needed to try again: document,
    // registrations and pending picture.
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 1);
    EXPECT_EQ(State(W()).document->urlReplacements.Count(), 1);
    EXPECT_EQ(State(W()).pendingImageCount, 1u);
    EXPECT_EQ(State(W()).pendingImagePath, registered);
}

TEST_F(CommandsTest, OpeningAnotherMovieForgetsThePicturesChosenForThePreviousOne)
{
    OpenMovie(BuildMovie(RichAssets()));
    W().ReplaceImage(Write("chosen.jpg", SolidJpeg(40, 30, 0, 0, 255)));
    ASSERT_EQ(State(W()).pendingImageCount, 1u);
    dialogs_->leaveAnswers = {LeaveAnswer::Discard};
    OpenMovie(BuildMovie(RichAssets()));
    ASSERT_NE(State(W()).document, nullptr);
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
    EXPECT_EQ(W().FindPendingImage(State(W()).document->images.At(0)->id), -1);
}

TEST_F(CommandsTest, AnApplyTooLargeToLoadKeepsTheDocumentButClearsThePendingPictures)
{
    // 983000 bytes, and a replacement that makes the rewritten movie larger than the limit.
    OpenMovie(MovieOfSize(983000));
    // Only 40 bytes are left below the limit (983040 - 983000), so a 400 x 400 picture in place of
    // the 16 x 16 one pushes the rebuilt movie over it.
    const std::string big = Write("big.jpg", SolidJpeg(400, 400, 1, 2, 3));
    W().ReplaceImage(big);
    ASSERT_EQ(State(W()).document->imageReplacements.Count(), 1);
    const SwfDocument* before = State(W()).document.get();
    ClearMessages();
    W().ApplyReplacements();
    // The rebuild itself succeeded and left its large file; it is the reload that is refused. That
    // is why the pending pictures are cleared here, unlike after a failed rebuild.
    ASSERT_GT(fs::file_size(WorkingFile()), 983040u);
    EXPECT_EQ(Texts(), std::vector<std::string>{kTooLarge});
    EXPECT_EQ(State(W()).document.get(), before);
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 1);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
    EXPECT_TRUE(State(W()).pendingImagePath.empty());
}

TEST_F(CommandsTest, SaveMovesTheWorkingFileOutAndASecondSaveFindsNone)
{
    const Bytes movie = BuildMovie(RichAssets());
    OpenMovie(movie);
    const std::string target = OtherFile("saved.swf");
    dialogs_->saveAnswers.push_back(target);
    DispatchButtonCommand(CmdSave);
    ASSERT_EQ(dialogs_->saveCalls.size(), 1u);
    EXPECT_EQ(dialogs_->saveCalls[0].defaultExtension, "swf");
    EXPECT_EQ(dialogs_->saveCalls[0].filter, "FLASH Shock Wave files|*.swf|");
    EXPECT_EQ(ReadFileBytes(target), movie);
    EXPECT_FALSE(fs::exists(WorkingFile()));
    EXPECT_TRUE(Texts().empty());
    // With the working file gone, the second save stops before the dialog: the count of save calls
    // stays at 1.
    DispatchButtonCommand(CmdSave);
    EXPECT_EQ(Texts(), std::vector<std::string>{kMovieCheck});
    EXPECT_EQ(dialogs_->saveCalls.size(), 1u);
    // Nothing but the saved movie was left in its folder.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(otherFolder_)) files += entry.path().filename() == "saved.swf";
    EXPECT_EQ(files, 1);
}

TEST_F(CommandsTest, SaveWritesTheWorkingFileWithoutUnappliedReplacements)
{
    const Bytes movie = BuildMovie(RichAssets());
    OpenMovie(movie);
    dialogs_->textAnswers.push_back("http://not-applied.example/");
    W().ReplaceUrl();
    const std::string target = OtherFile("saved.swf");
    WriteFileBytes(target, {9, 9, 9});  // an earlier file of that name is replaced whole
    dialogs_->saveAnswers.push_back(target);
    W().SaveMovie();
    // The registered URL lives in the document until an apply, so the saved bytes are those of the
    // opened movie.
    EXPECT_EQ(ReadFileBytes(target), movie);
}

TEST_F(CommandsTest, ASaveThatCannotBeWrittenKeepsTheWorkingFile)
{
    const Bytes movie = BuildMovie(RichAssets());
    OpenMovie(movie);
    const std::string missingFolder = OtherFile("no-such-folder/saved.swf");
    fs::create_directories(OtherFile("a-folder"));
    for (const std::string& target : {missingFolder, OtherFile("a-folder")}) {
        ClearMessages();
        dialogs_->saveAnswers.push_back(target);
        W().SaveMovie();
        ASSERT_EQ(Texts().size(), 1u) << target;
        EXPECT_NE(Texts()[0].find(target), std::string::npos);
        // A save moves the working file, so it must not disappear before the target is written;
        // the later save depends on it.
        EXPECT_EQ(ReadFileBytes(WorkingFile()), movie) << target;
    }
    EXPECT_TRUE(fs::is_directory(OtherFile("a-folder")));
    // A later save to a good place still works.
    dialogs_->saveAnswers.push_back(OtherFile("good.swf"));
    W().SaveMovie();
    EXPECT_EQ(ReadFileBytes(OtherFile("good.swf")), movie);
}

TEST_F(CommandsTest, ASaveThroughALinkWritesItsTargetAndOutputsThatAreNoFilesAreRefused)
{
    const Bytes movie = BuildMovie(RichAssets());
    OpenMovie(movie);
    // A link to a regular file: the file gets the movie, the link stays.
    fs::create_directories(OtherFile("kept"));
    WriteFileBytes(OtherFile("kept/real.swf"), {1, 2, 3});
    // The link text is relative and is resolved from the link's own folder, not from the current
    // one.
    fs::create_symlink("kept/real.swf", OtherFile("link.swf"));
    dialogs_->saveAnswers.push_back(OtherFile("link.swf"));
    W().SaveMovie();
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(fs::is_symlink(OtherFile("link.swf")));
    EXPECT_EQ(ReadFileBytes(OtherFile("kept/real.swf")), movie);

    // A FIFO, a link to nothing: refused with the reason, the working file kept.
    W().ApplyReplacements();
    // The first save moved the working file out; the apply writes it again, and these bytes are
    // the reference for both refusals.
    const Bytes working = ReadFileBytes(WorkingFile());
    ASSERT_EQ(::mkfifo(OtherFile("fifo.swf").c_str(), 0600), 0);
    fs::create_symlink("kept/missing.swf", OtherFile("dangling.swf"));
    const std::pair<std::string, std::string> refused[] = {
        {OtherFile("fifo.swf"), "not a regular file"},
        {OtherFile("dangling.swf"), "a symbolic link to a missing file"},
    };
    for (const auto& [target, reason] : refused) {
        ClearMessages();
        dialogs_->saveAnswers.push_back(target);
        W().SaveMovie();
        EXPECT_EQ(Texts(), std::vector<std::string>{SaveFailedMessage(target, reason)}) << target;
        EXPECT_EQ(ReadFileBytes(WorkingFile()), working) << target;
    }
    // The refusals leave the targets alone: the FIFO is not replaced by a file, and nothing is
    // created through the dangling link.
    EXPECT_TRUE(fs::is_fifo(OtherFile("fifo.swf")));
    EXPECT_FALSE(fs::exists(OtherFile("kept/missing.swf")));
}

TEST_F(CommandsTest, ASaveOverAFileTheUserMayNotWriteIsRefused)
{
    // Permission bits do not stop root, so the save would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    OpenMovie(BuildMovie(RichAssets()));
    WriteFileBytes(OtherFile("readonly.swf"), {1, 2, 3});
    ::chmod(OtherFile("readonly.swf").c_str(), 0444);
    // A rename over the file would need rights on the folder alone and would succeed, so the
    // refusal has to come from the file's own mode.
    dialogs_->saveAnswers.push_back(OtherFile("readonly.swf"));
    W().SaveMovie();
    EXPECT_EQ(Texts(), std::vector<std::string>{SaveFailedMessage(OtherFile("readonly.swf"), "Permission denied")});
    EXPECT_EQ(ReadFileBytes(OtherFile("readonly.swf")), (Bytes{1, 2, 3}));
    EXPECT_TRUE(fs::exists(WorkingFile()));
}

TEST_F(CommandsTest, TheWorkingFileIsPrivateAndALinkAtItsNameIsNeverFollowed)
{
    const Bytes movie = BuildMovie(RichAssets());
    const mode_t previous = ::umask(0);
    OpenMovie(movie);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::lstat(WorkingFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);  // at most read-write for the user, whatever the umask

    // A link planted at the working file's name: neither opening nor applying writes through it.
    const std::string victim = Write("victim.txt", {'v'});
    for (int round = 0; round < 2; ++round) {
        fs::remove(WorkingFile());
        fs::create_symlink(victim, WorkingFile());
        if (round == 0) {
            // The link's target is not the movie opened, so the open asks first.
            dialogs_->leaveAnswers = {LeaveAnswer::Discard};
            OpenMovie(movie);
        } else {
            W().ApplyReplacements();
        }
        EXPECT_EQ(ReadFileBytes(victim), Bytes{'v'}) << round;
        EXPECT_FALSE(fs::is_symlink(WorkingFile())) << round;
        EXPECT_EQ(ReadFileBytes(WorkingFile()), movie) << round;
    }
}

TEST_F(CommandsTest, AMovieThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    OpenMovie(BuildMovie(RichAssets()));
    const SwfDocument* before = State(W()).document.get();
    ASSERT_EQ(::mkfifo(OtherFile("movie.fifo.swf").c_str(), 0600), 0);
    ClearMessages();
    dialogs_->openAnswers.push_back(OtherFile("movie.fifo.swf"));
    W().OpenMovie();  // a FIFO would keep a reader waiting for a writer that never comes
    EXPECT_EQ(Texts(), std::vector<std::string>{CopyFailedMessage(OtherFile("movie.fifo.swf"))});
    EXPECT_EQ(State(W()).document.get(), before);
}

TEST_F(CommandsTest, DropsTakeOneFileAndMatchTheExtensionInAnyCase)
{
    const Bytes movie = BuildMovie(RichAssets());
    W().OnDropFiles({Write("movie.SWF", movie)});
    ASSERT_NE(State(W()).document, nullptr);
    EXPECT_EQ(ReadFileBytes(WorkingFile()), movie);

    W().OnDropFiles({Write("photo.JPG", SolidJpeg(30, 20, 0, 0, 255))});
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 1);
    EXPECT_EQ(State(W()).pendingImageCount, 1u);

    // This is a valid JPEG, so the extension alone decides: .jpeg, .png and a name without one are
    // ignored, with no message and no new registration.
    W().OnDropFiles({Write("photo.jpeg", SolidJpeg(30, 20, 0, 0, 255))});
    W().OnDropFiles({Write("picture.png", {1})});
    W().OnDropFiles({Write("noextension", {1})});
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 1);
    EXPECT_EQ(State(W()).pendingImageCount, 1u);
    EXPECT_TRUE(Texts().empty());

    // Both are valid movies, yet neither is taken; an empty drop below gets the same message, so
    // anything but one file is refused.
    W().OnDropFiles({Write("a.swf", movie), Write("b.swf", movie)});
    EXPECT_EQ(Texts(), std::vector<std::string>{"ファイルは一つずつしかドロップできません。"});
    ClearMessages();
    W().OnDropFiles({});
    EXPECT_EQ(Texts(), std::vector<std::string>{"ファイルは一つずつしかドロップできません。"});
    EXPECT_EQ(State(W()).document->imageReplacements.Count(), 1);
}

TEST_F(CommandsTest, ACompressedMovieListsNothing)
{
    Bytes movie = BuildMovie(RichAssets());
    movie[0] = 'C';  // "CWS": recognised, never decompressed
    OpenMovie(movie, "compressed.swf");
    ASSERT_NE(State(W()).document, nullptr);
    // Just the first byte differs, so the records are still readable and the empty lists must come
    // from the signature.
    for (int id : {ControlId::ImageSlider, ControlId::SoundSlider, ControlId::UrlSlider, ControlId::TextSlider})
        EXPECT_EQ(Max(id), 0) << id;
    EXPECT_EQ(Line(ControlId::SoundInfo), "");
    EXPECT_EQ(Line(ControlId::UrlInfo), "");
    EXPECT_EQ(Line(ControlId::TextInfo), "");
    ClearMessages();
    W().ReplaceImage(Write("photo.jpg", SolidJpeg(8, 8, 1, 1, 1)));
    W().ReplaceSound(Write("tune.mp3", {1, 2, 3}));
    dialogs_->textAnswers.push_back("http://x.example/");
    W().ReplaceUrl();
    dialogs_->textAnswers.push_back("text");
    W().ReplaceText();
    // Four replacements are tried and one message comes, about missing texts; the other three
    // leave no message and no registration.
    EXPECT_EQ(Texts(), std::vector<std::string>{"SWF内にテキストがありませんでした。置き換えはできません。"});
    EXPECT_EQ(State(W()).document->imageReplacements.Count() + State(W()).document->soundReplacements.Count() +
                  State(W()).document->urlReplacements.Count() + State(W()).document->textReplacements.Count(),
              0);
    EXPECT_EQ(State(W()).pendingImageCount, 0u);
}

TEST_F(CommandsTest, TheFrameSliderReloadsTheMovieAndGoesToItsFrame)
{
    auto* frame = W().Slider(ControlId::FrameSlider);
    // triggerAction emits Qt's actionTriggered as a user's step does, which a plain setValue would
    // not.
    frame->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(player_->calls.empty());  // no movie: only the slider moves
    player_->frames = 5;
    OpenMovie(BuildMovie(RichAssets()));
    player_->calls.clear();
    // From position 0 a single step goes to 1; with 5 frames the maximum is 4, hence GotoFrame 1
    // and then GotoFrame 4.
    frame->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    frame->triggerAction(QAbstractSlider::SliderToMaximum);
    const std::string dummy = "Movie " + StartFile("__dummy.swf");
    const std::string working = "Movie " + WorkingFile();
    EXPECT_EQ(player_->calls, (std::vector<std::string>{dummy, working, "GotoFrame 1", dummy, working, "GotoFrame 4"}));
}

}  // namespace
