/*
 * Lets a test queue answers, issue a command to a real editor window and then read what was
 * recorded. The fixture redirects the current folder and two environment variables before a window
 * exists; Open then builds the window around the scripted dialogs and a recording player. The
 * window takes ownership of the dialogs and the factory hands over the player, while the fixture
 * keeps bare pointers that Close clears. The remaining functions build JPEGs and movies in memory,
 * and OpenMovie passes a movie on as a file and a queued answer.
 */
#include "support/AppTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace apptest {

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// An empty queue and a queued nullopt look the same to the caller, and both mean cancel. With a
// path and a nullopt queued, the first call gives the path, the second uses up the nullopt and the
// third finds the queue empty.
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& queue)
{
    if (queue.empty()) return std::nullopt;
    std::optional<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

}  // namespace

bool ScriptedDialogs::AskOpenFileName(const std::string& defaultExtension, const std::string& filter,
                                      std::string& path)
{
    // Recorded before the answer is known, so cancelled dialogs are counted too. On cancel the
    // caller's path stays as it was.
    openCalls.push_back({defaultExtension, filter});
    const std::optional<std::string> answer = Next(openAnswers);
    if (!answer) return false;
    path = *answer;
    return true;
}

bool ScriptedDialogs::AskSaveFileName(std::string& path, const std::string& defaultExtension,
                                      const std::string& filter)
{
    saveCalls.push_back({defaultExtension, filter});
    const std::optional<std::string> answer = Next(saveAnswers);
    if (!answer) return false;
    path = *answer;
    return true;
}

bool ScriptedDialogs::AskText(CodePage, std::string& text)
{
    // The text is both preset and result, so it has to be recorded before an answer overwrites it.
    textPresets.push_back(text);
    const std::optional<std::string> answer = Next(textAnswers);
    if (!answer) return false;
    text = *answer;
    return true;
}

bool ScriptedDialogs::AskQr(QrValues& values)
{
    qrPresets.push_back(values.imageSize);
    const std::optional<QrValues> answer = Next(qrAnswers);
    if (!answer) return false;
    // The answer replaces the whole structure, so the preset is saved first. With a preset of 200,
    // an answer of 0 ends as 200 and an answer of 300 stays 300.
    const int32_t preset = values.imageSize;
    values = *answer;
    if (values.imageSize == 0) values.imageSize = preset;
    return true;
}

void ScriptedDialogs::ShowHelp(const std::string& chmPath, const std::string& topic)
{
    helpShown.emplace_back(chmPath, topic);
}

LeaveAnswer ScriptedDialogs::AskLeave(const std::string& question, bool canSave)
{
    leaveCalls.push_back({question, canSave});
    // This queue holds plain values, since Cancel is itself one of the answers.
    if (leaveAnswers.empty()) return LeaveAnswer::Cancel;
    const LeaveAnswer answer = leaveAnswers.front();
    leaveAnswers.pop_front();
    return answer;
}

WindowFixture::WindowFixture()
{
    startFolder_ = (root_.Path() / "start").string();
    tempFolder_ = (root_.Path() / "tmp").string();
    otherFolder_ = (root_.Path() / "files").string();
    runtimeFolder_ = (root_.Path() / "run").string();
    fs::create_directories(startFolder_);
    fs::create_directories(tempFolder_);
    fs::create_directories(otherFolder_);
    fs::create_directories(runtimeFolder_);
    // The old folder and variables must be read before the changes below, or the destructor would
    // restore the test's own values.
    previousFolder_ = fs::current_path().string();
    // A variable that was not set leaves the optional empty, which keeps it apart from one set to
    // an empty string.
    if (const char* tmpdir = std::getenv("TMPDIR")) previousTmpdir_ = tmpdir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = runtime;
    fs::current_path(startFolder_);
    setenv("TMPDIR", tempFolder_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtimeFolder_.c_str(), 1);
}

namespace {

void RestoreVariable(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

WindowFixture::~WindowFixture()
{
    // The window goes first, while the folder and variables it ran with are still in force. The
    // process then leaves the start folder before root_, a member, is destroyed after this body.
    Close();
    fs::current_path(previousFolder_);
    RestoreVariable("TMPDIR", previousTmpdir_);
    RestoreVariable("XDG_RUNTIME_DIR", previousRuntime_);
}

EditorWindow& WindowFixture::Open(bool withPlaceholder)
{
    // A placeholder that a test has already put there is kept.
    if (withPlaceholder && !fs::exists(StartFile("__dummy.swf"))) {
        WriteFileBytes(StartFile("__dummy.swf"), SwfBuilder().ShowFrame().End().Build());
    }
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The pointer is taken before ownership moves into the window. If a window is already open,
    // the new one is built completely before the assignment destroys the old one.
    dialogs_ = dialogs.get();
    window_ = std::make_unique<EditorWindow>(
        [this](QWidget*) {
            auto player = std::make_unique<RecordingPlayer>();
            // Set when the window calls the factory, so player_ follows the player made last.
            player_ = player.get();
            return std::unique_ptr<MoviePlayer>(std::move(player));
        },
        std::move(dialogs));
    return *window_;
}

void WindowFixture::Close()
{
    window_.reset();
    // Both objects belonged to the window, so these pointers would dangle after the reset.
    dialogs_ = nullptr;
    player_ = nullptr;
}

::testing::AssertionResult WindowFixture::IsWorkingCopy(const std::string& registered, const Bytes& original) const
{
    if (!window_ || window_->WorkingFolder().empty()) return ::testing::AssertionFailure() << "no working folder";
    const fs::path file(registered);
    // Compares paths as written, without resolving links; a file in a subfolder does not pass.
    if (file.parent_path() != fs::path(window_->WorkingFolder()))
        return ::testing::AssertionFailure() << registered << " is not in " << window_->WorkingFolder();
    if (!fs::is_regular_file(file)) return ::testing::AssertionFailure() << registered << " is no file";
    if (testsupport::ReadFileBytes(registered) != original)
        return ::testing::AssertionFailure() << registered << " does not hold the chosen picture";
    return ::testing::AssertionSuccess();
}

std::string WindowFixture::Write(const std::string& name, const Bytes& bytes) const
{
    const std::string path = OtherFile(name);
    WriteFileBytes(path, bytes);
    return path;
}

void WindowFixture::OpenMovie(const Bytes& movie, const std::string& name)
{
    // The answer must be queued before the command, which would otherwise find the dialog
    // cancelled. Open has to come first, since both pointers are null until then.
    dialogs_->openAnswers.push_back(Write(name, movie));
    window_->OpenMovie();
}

Bytes SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        rgb.push_back(r);
        rgb.push_back(g);
        rgb.push_back(b);
    }
    return EncodeJpeg(width, height, rgb, 95);
}

Bytes SplitJpeg(int width, int height, const uint8_t left[3], const uint8_t right[3])
{
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With an odd width the right part gets the extra column: of 5 columns, 0 and 1 are
            // left and 2 to 4 are right.
            const uint8_t* c = x < width / 2 ? left : right;
            rgb.insert(rgb.end(), c, c + 3);
        }
    }
    return EncodeJpeg(width, height, rgb, 95);
}

// Adds every definition before the single ShowFrame, grouped by kind and in the order of the
// lists.
Bytes BuildMovie(const MovieAssets& assets, uint8_t version)
{
    SwfBuilder movie(version);
    for (const auto& bitmap : assets.bitmaps) {
        movie.LongTag(swftag::DefineBitsJpeg2,
                      DefineBitsJpeg2Body(bitmap.id, SolidJpeg(bitmap.width, bitmap.height, 220, 20, 20)));
    }
    for (const auto& sound : assets.sounds) {
        // The sound data is eight zero bytes whatever sample count is declared, so a sound of 100
        // minutes adds almost nothing to the file.
        movie.Tag(swftag::DefineSound, DefineSoundBody(sound.id, sound.flags, sound.samples, Bytes(8, 0)));
    }
    for (const auto& url : assets.urls) {
        ButtonCondition click;
        click.actions = ActionGetUrl(url.url, "");
        movie.Tag(swftag::DefineButton2, DefineButton2Body(url.buttonId, {click}));
    }
    for (const auto& text : assets.texts) {
        EditTextField field;
        field.id = text.id;
        field.initialText = text.text;
        movie.Tag(swftag::DefineEditText, DefineEditTextBody(field));
    }
    return movie.ShowFrame().End().Build();
}

// The ids differ across all four kinds because SWF characters share one id space. They are not in
// ascending order within the sounds, and one text is outside ASCII.
MovieAssets RichAssets()
{
    MovieAssets assets;
    assets.bitmaps = {{1, 100, 50}, {2, 200, 120}, {3, 480, 240}};
    // Uncompressed 16-bit mono: 44100 Hz for ten seconds; 5512 Hz for 181.4 s; 44100 Hz for 100 minutes.
    assets.sounds = {{5, 0x0E, 441000}, {1234, 0x02, 999877}, {7, 0x0E, 264600000}};
    assets.urls = {{9, "http://example.com/"}, {10, "index.html"}};
    assets.texts = {{4, "Hello"}, {11, "日本語のテキスト"}};
    return assets;
}

}  // namespace apptest
