// Stand-ins for the editor window's surroundings: scripted answers to its dialogs, a player
// that records what it is asked, and a fixture that runs a window in folders of its own.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/EditorDialogs.h"
#include "app/player/MoviePlayer.h"
#include "app/window/EditorWindow.h"
#include "platform/Messages.h"
#include "support/EditorWindowTestAccess.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace apptest {

using testsupport::Bytes;

// Answers the dialogs from queues; a dialog without a scripted answer is cancelled.
class ScriptedDialogs : public EditorDialogs {
public:
    struct FileCall {
        std::string defaultExtension;
        std::string filter;
    };

    bool AskOpenFileName(const std::string& defaultExtension, const std::string& filter, std::string& path) override;
    bool AskSaveFileName(std::string& path, const std::string& defaultExtension, const std::string& filter) override;
    bool AskText(CodePage codePage, std::string& text) override;
    bool AskQr(QrValues& values) override;
    void ShowAbout() override { ++aboutShown; }
    void ShowHelp(const std::string& chmPath, const std::string& topic) override;
    LeaveAnswer AskLeave(const std::string& question, bool canSave) override;

    // Answers: a path confirms, nullopt cancels.
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> textAnswers;  // movie bytes
    std::deque<std::optional<QrValues>> qrAnswers;        // imageSize 0 keeps the preset
    std::deque<LeaveAnswer> leaveAnswers;                 // none left: cancel

    // What was asked.
    std::vector<FileCall> openCalls;
    std::vector<FileCall> saveCalls;
    std::vector<std::string> textPresets;
    std::vector<int32_t> qrPresets;
    int aboutShown = 0;
    std::vector<std::pair<std::string, std::string>> helpShown;
    struct LeaveCall {
        std::string question;
        bool canSave;
    };
    std::vector<LeaveCall> leaveCalls;
};

// Records every call as a line: "Movie PATH", "Play", "Stop", "TotalFrames", "GotoFrame N".
class RecordingPlayer : public MoviePlayer {
public:
    void Movie(const std::string& path) override { calls.push_back("Movie " + path); }
    void Play() override { calls.push_back("Play"); }
    void Stop() override { calls.push_back("Stop"); }
    int32_t TotalFrames() override
    {
        calls.push_back("TotalFrames");
        return frames;
    }
    void GotoFrame(int32_t frame) override { calls.push_back("GotoFrame " + std::to_string(frame)); }

    std::vector<std::string> calls;
    int32_t frames = 1;
};

// A window started in a folder of its own, with a temporary folder ($TMPDIR) and a runtime
// folder ($XDG_RUNTIME_DIR) of its own, the messages recorded, the dialogs scripted and the
// player recording.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    // Creates the window (the placeholder movie is put in the start folder first unless
    // `withPlaceholder` is false).
    EditorWindow& Open(bool withPlaceholder = true);
    // Destroys the window.
    void Close();

    std::string StartFile(const std::string& name) const { return startFolder_ + "/" + name; }
    std::string TempFile(const std::string& name) const { return tempFolder_ + "/" + name; }
    std::string OtherFile(const std::string& name) const { return otherFolder_ + "/" + name; }
    // Writes bytes to a file in the folder of other files and gives its path.
    std::string Write(const std::string& name, const Bytes& bytes) const;
    // Writes the movie and opens it through the open command.
    void OpenMovie(const Bytes& movie, const std::string& name = "movie.swf");
    // Passes when `registered` names a file of its own in the window's working folder that
    // holds the bytes `original` held when it was chosen.
    ::testing::AssertionResult IsWorkingCopy(const std::string& registered, const Bytes& original) const;
    // The plain messages shown so far, and forgetting them.
    std::vector<std::string> Texts() const { return messages_.Texts(); }
    void ClearMessages() { messages_.Clear(); }

    // The open window's working file, in its private folder.
    std::string WorkingFile() const { return window_ ? State(*window_).workingFile : std::string(); }

    testsupport::TempDir root_;
    std::string startFolder_;
    std::string tempFolder_;
    std::string runtimeFolder_;  // $XDG_RUNTIME_DIR, where the working folder goes
    std::string otherFolder_;
    RecordingMessages messages_;
    ScopedMessages scopedMessages_{messages_};
    ScriptedDialogs* dialogs_ = nullptr;
    RecordingPlayer* player_ = nullptr;
    std::unique_ptr<EditorWindow> window_;

private:
    std::string previousFolder_;
    std::optional<std::string> previousTmpdir_;
    std::optional<std::string> previousRuntime_;
};

// ---- fixture movies ----

// A baseline JPEG of one colour.
Bytes SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);
// A baseline JPEG whose left half is one colour and right half another.
Bytes SplitJpeg(int width, int height, const uint8_t left[3], const uint8_t right[3]);

// The assets of a movie built by RichMovie().
struct MovieAssets {
    struct Bitmap {
        uint16_t id;
        int width;
        int height;
    };
    struct Sound {
        uint16_t id;
        uint8_t flags;
        uint32_t samples;
    };
    struct Url {
        uint16_t buttonId;
        std::string url;
    };
    struct Text {
        uint16_t id;
        std::string text;
    };
    std::vector<Bitmap> bitmaps;
    std::vector<Sound> sounds;
    std::vector<Url> urls;
    std::vector<Text> texts;
};

// A movie with the bitmaps (solid red DefineBitsJPEG2), sounds, buttons and edit texts.
Bytes BuildMovie(const MovieAssets& assets, uint8_t version = 8);
// Three bitmaps, three sounds, two URLs, two edit texts.
MovieAssets RichAssets();

}  // namespace apptest
