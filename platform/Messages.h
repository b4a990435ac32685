// The two message styles of the program and the sinks that show them.
//
// The core never shows a window: it reports through the current Messages sink.
// The editor installs a sink of message boxes, the command-line tool one that
// writes a line per message on stderr, and the tests a recorder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class MessageKind {
    Plain,        // application-modal box owned by the main window
    ErrorReport,  // system-modal box of ReportError
    Ownerless,    // a direct system box with its own caption and no icon
};

// What a message is about, stable across versions and languages: the command line shows its
// own English line for each, and its JSON carries the code's name beside the editor's text.
enum class MessageCode : uint8_t {
    Plain,  // a text without a code of its own
    ErrorReport,  // a "GENE%08X" report; the code is in Message::error
    FilePath,  // the name of the file that could not be opened, after the file-open report
    FileReadFailed,
    MovieNotSwf,
    MovieNotSwfToWrite,
    MovieTooLarge,  // detail: the limit in bytes
    ZlibInitFailed,
    ZlibEndFailed,
    ZlibInflateFailed,
    InflateBufferFull,
    DeflateInitFailed,  // detail: zlib's own words
    DeflateFailed,
    DeflateEndFailed,
    PictureCannotOpen,
    PictureProgressiveJpeg,
    PictureNotJpegOrPng,
    PictureUnsupportedPng,
    PictureTooLarge,
    SoundCannotOpen,
    SoundUnsupportedMpeg,
    SoundUnsupportedRate,
    Shape2Warning,
    OldButtonWarning,
    EmbeddedTextWarning,
    StreamSoundWarning,
    UrlRefused,
    TextEmpty,
    NoEditText,
};

// The record of the movie the messages of the moment are about, while the core reads one.
enum class SubjectKind : uint8_t { None, Bitmap, Sound };
struct MessageSubject {
    SubjectKind kind = SubjectKind::None;
    uint16_t id = 0;
};
const MessageSubject& CurrentMessageSubject();
// Names the record for the lifetime of the scope.
class ScopedMessageSubject {
public:
    ScopedMessageSubject(SubjectKind kind, uint16_t id);
    ~ScopedMessageSubject();
    ScopedMessageSubject(const ScopedMessageSubject&) = delete;
    ScopedMessageSubject& operator=(const ScopedMessageSubject&) = delete;

private:
    MessageSubject previous_;
};

// The code's stable name: "movie.not-swf", ...; for error reports "GENE01000007".
std::string MessageCodeName(MessageCode code, uint32_t error = 0);

struct Message {
    MessageKind kind;
    std::string text;     // UTF-8, the editor's text
    std::string caption;  // only for Ownerless boxes; empty otherwise
    MessageCode code = MessageCode::Plain;
    uint32_t error = 0;   // for ErrorReport: the error code
    std::string detail;   // what the text names besides its fixed words: a path, a limit, zlib's words
    MessageSubject subject = {};  // the record being read when it was shown (set by ShowMessage)
};

class Messages {
public:
    virtual ~Messages() = default;
    virtual void ShowPlainMessage(const std::string& text) = 0;
    virtual void ShowErrorReport(const std::string& text) = 0;
    // An owner-less box with its own caption, an OK button and no icon.
    virtual void ShowOwnerlessMessage(const std::string& caption, const std::string& text) = 0;
    // Every message of the core comes through here with its code; a sink that shows only the
    // text leaves it to the three above.
    virtual void Show(const Message& message);
};

// The sink the core reports through. Never null: a stderr sink until one is installed.
Messages& CurrentMessages();
// Installs a sink (not owned) and returns the previous one; null restores the default.
Messages* SetCurrentMessages(Messages* sink);

// Shorthands for the core.
void ShowPlainMessage(const std::string& text);
void ShowErrorReport(const std::string& text);
// A plain message with its code; `text` is the editor's text.
void ShowPlainMessage(MessageCode code, const std::string& text, const std::string& detail = {});
void ShowMessage(const Message& message);

// The file the messages of the moment are about (the movie being read), for sinks that name
// it; empty when none is named.
void SetMessageFile(const std::string& path);
const std::string& MessageFile();

// How a message reaches stderr: the lines a StderrMessages sink writes for it. By default the
// text as it is; the command line installs its own rendering (null restores the default).
using StderrRendering = std::vector<std::string> (*)(const Message& message);
void SetStderrRendering(StderrRendering rendering);
std::vector<std::string> RenderForStderr(const Message& message);

// One line per message on stderr; also keeps them so a caller can list them afterwards.
class StderrMessages : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;
    void Show(const Message& message) override;
    const std::vector<Message>& Shown() const { return shown_; }

private:
    std::vector<Message> shown_;
};

// Keeps every message in order; for tests.
class RecordingMessages : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;
    void Show(const Message& message) override;

    const std::vector<Message>& All() const { return messages_; }
    std::vector<std::string> Texts() const;
    void Clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
};

// Installs a sink for the lifetime of the scope and restores the previous one.
class ScopedMessages {
public:
    explicit ScopedMessages(Messages& sink) : previous_(SetCurrentMessages(&sink)) {}
    ~ScopedMessages() { SetCurrentMessages(previous_); }
    ScopedMessages(const ScopedMessages&) = delete;
    ScopedMessages& operator=(const ScopedMessages&) = delete;

private:
    Messages* previous_;
};
