// The two message styles of the program and the sinks that show them.
//
// The core never shows a window: it reports through the current Messages sink.
// The editor installs a sink of message boxes, the command-line tool one that
// writes a line per message on stderr, and the tests a recorder.
#pragma once

#include <string>
#include <vector>

enum class MessageKind {
    Plain,        // application-modal box owned by the main window
    ErrorReport,  // system-modal box of ReportError
    Ownerless,    // a direct system box with its own caption and no icon
};

struct Message {
    MessageKind kind;
    std::string text;     // UTF-8
    std::string caption;  // only for Ownerless boxes; empty otherwise
};

class Messages {
public:
    virtual ~Messages() = default;
    virtual void ShowPlainMessage(const std::string& text) = 0;
    virtual void ShowErrorReport(const std::string& text) = 0;
    // An owner-less box with its own caption, an OK button and no icon.
    virtual void ShowOwnerlessMessage(const std::string& caption, const std::string& text) = 0;
};

// The sink the core reports through. Never null: a stderr sink until one is installed.
Messages& CurrentMessages();
// Installs a sink (not owned) and returns the previous one; null restores the default.
Messages* SetCurrentMessages(Messages* sink);

// Shorthands for the core.
void ShowPlainMessage(const std::string& text);
void ShowErrorReport(const std::string& text);

// One line per message on stderr; also keeps them so a caller can list them afterwards.
class StderrMessages : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;
    const std::vector<Message>& Shown() const { return shown_; }

private:
    void Emit(Message message);
    std::vector<Message> shown_;
};

// Keeps every message in order; for tests.
class RecordingMessages : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;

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
