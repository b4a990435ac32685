/*
 * Routes the program's messages to whichever sink is installed, and implements a sink that prints
 * and one that only records. The free functions look up the sink at each call, so a change of sink
 * takes effect with the next message. The installed pointer is shared by the whole process and has
 * no lock.
 */
#include "platform/Messages.h"

#include <cstdio>

namespace {

// Not owned; null means the default sink.
Messages* g_current = nullptr;

Messages& DefaultSink()
{
    // Built on first use, so it is ready even for a message sent during static initialization.
    static StderrMessages sink;
    return sink;
}

}  // namespace

Messages& CurrentMessages()
{
    return g_current ? *g_current : DefaultSink();
}

// The result is null when the default was in use; passing it back restores the default, which lets
// scopes nest.
Messages* SetCurrentMessages(Messages* sink)
{
    Messages* previous = g_current;
    g_current = sink;
    return previous;
}

void ShowPlainMessage(const std::string& text)
{
    CurrentMessages().ShowPlainMessage(text);
}

void ShowErrorReport(const std::string& text)
{
    CurrentMessages().ShowErrorReport(text);
}

void StderrMessages::Emit(Message message)
{
    // A message may hold line breaks; it is still one message, so they go out as written.
    std::fprintf(stderr, "%s\n", message.text.c_str());
    // Flushed before the message is stored, so the text is out even if the program dies right
    // after.
    std::fflush(stderr);
    shown_.push_back(std::move(message));
}

void StderrMessages::ShowPlainMessage(const std::string& text)
{
    Emit({MessageKind::Plain, text, {}});
}

void StderrMessages::ShowErrorReport(const std::string& text)
{
    Emit({MessageKind::ErrorReport, text, {}});
}

void StderrMessages::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    // Message holds the text before the caption, the reverse of the parameters; the caption is
    // kept but not printed.
    Emit({MessageKind::Ownerless, text, caption});
}

void RecordingMessages::ShowPlainMessage(const std::string& text)
{
    messages_.push_back({MessageKind::Plain, text, {}});
}

void RecordingMessages::ShowErrorReport(const std::string& text)
{
    messages_.push_back({MessageKind::ErrorReport, text, {}});
}

void RecordingMessages::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    messages_.push_back({MessageKind::Ownerless, text, caption});
}

std::vector<std::string> RecordingMessages::Texts() const
{
    std::vector<std::string> texts;
    texts.reserve(messages_.size());
    for (const Message& m : messages_) texts.push_back(m.text);
    return texts;
}
