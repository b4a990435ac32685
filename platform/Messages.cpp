#include "platform/Messages.h"

#include <cstdio>

namespace {

Messages* g_current = nullptr;
MessageSubject g_subject;
StderrRendering g_rendering = nullptr;

Messages& DefaultSink()
{
    // Built on first use, so it is ready even for a message sent during static initialization.
    static StderrMessages sink;
    return sink;
}

struct CodeName {
    MessageCode code;
    const char* name;
};

// One entry per code, in the enumeration's order.
constexpr CodeName kCodeNames[] = {
    {MessageCode::Plain, "plain"},
    {MessageCode::ErrorReport, "error-report"},
    {MessageCode::FilePath, "file.path"},
    {MessageCode::FileReadFailed, "file.read-failed"},
    {MessageCode::MovieNotSwf, "movie.not-swf"},
    {MessageCode::MovieNotSwfToWrite, "movie.not-swf-to-write"},
    {MessageCode::MovieTooLarge, "movie.too-large"},
    {MessageCode::ZlibInitFailed, "zlib.init-failed"},
    {MessageCode::ZlibEndFailed, "zlib.end-failed"},
    {MessageCode::ZlibInflateFailed, "zlib.inflate-failed"},
    {MessageCode::InflateBufferFull, "zlib.buffer-full"},
    {MessageCode::DeflateInitFailed, "zlib.deflate-init-failed"},
    {MessageCode::DeflateFailed, "zlib.deflate-failed"},
    {MessageCode::DeflateEndFailed, "zlib.deflate-end-failed"},
    {MessageCode::PictureCannotOpen, "picture.cannot-open"},
    {MessageCode::PictureProgressiveJpeg, "picture.progressive-jpeg"},
    {MessageCode::PictureNotJpegOrPng, "picture.not-jpeg-or-png"},
    {MessageCode::PictureUnsupportedPng, "picture.unsupported-png"},
    {MessageCode::PictureTooLarge, "picture.too-large"},
    {MessageCode::SoundCannotOpen, "sound.cannot-open"},
    {MessageCode::SoundUnsupportedMpeg, "sound.unsupported-mpeg"},
    {MessageCode::SoundUnsupportedRate, "sound.unsupported-rate"},
    {MessageCode::Shape2Warning, "analysis.define-shape2"},
    {MessageCode::OldButtonWarning, "analysis.old-button"},
    {MessageCode::EmbeddedTextWarning, "analysis.embedded-font-text"},
    {MessageCode::StreamSoundWarning, "analysis.streaming-sound"},
    {MessageCode::UrlRefused, "url.empty"},
    {MessageCode::TextEmpty, "text.empty"},
    {MessageCode::NoEditText, "text.none-in-movie"},
};

constexpr bool CodeNamesInOrder()
{
    for (size_t i = 0; i < std::size(kCodeNames); ++i) {
        if (static_cast<size_t>(kCodeNames[i].code) != i) return false;
    }
    return std::size(kCodeNames) == static_cast<size_t>(MessageCode::NoEditText) + 1;
}
static_assert(CodeNamesInOrder());

}  // namespace

std::string MessageCodeName(MessageCode code, uint32_t error)
{
    if (code == MessageCode::ErrorReport) {
        char name[16];
        std::snprintf(name, sizeof name, "GENE%08X", static_cast<unsigned>(error));
        return name;
    }
    return kCodeNames[static_cast<size_t>(code)].name;
}

void Messages::Show(const Message& message)
{
    switch (message.kind) {
    case MessageKind::Plain: ShowPlainMessage(message.text); break;
    case MessageKind::ErrorReport: ShowErrorReport(message.text); break;
    case MessageKind::Ownerless: ShowOwnerlessMessage(message.caption, message.text); break;
    }
}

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

void ShowPlainMessage(MessageCode code, const std::string& text, const std::string& detail)
{
    ShowMessage({MessageKind::Plain, text, {}, code, 0, detail, {}});
}

void ShowMessage(const Message& message)
{
    Message shown = message;
    shown.subject = g_subject;
    CurrentMessages().Show(shown);
}

namespace {
std::string g_messageFile;
}

void SetMessageFile(const std::string& path)
{
    g_messageFile = path;
}

const std::string& MessageFile()
{
    return g_messageFile;
}

const MessageSubject& CurrentMessageSubject()
{
    return g_subject;
}

ScopedMessageSubject::ScopedMessageSubject(SubjectKind kind, uint16_t id) : previous_(g_subject)
{
    g_subject = {kind, id};
}

ScopedMessageSubject::~ScopedMessageSubject()
{
    g_subject = previous_;
}

void SetStderrRendering(StderrRendering rendering)
{
    g_rendering = rendering;
}

std::vector<std::string> RenderForStderr(const Message& message)
{
    if (g_rendering) return g_rendering(message);
    return {message.text};
}

void StderrMessages::Show(const Message& message)
{
    // A message may hold line breaks; it is still one message, so they go out as written.
    for (const std::string& line : RenderForStderr(message)) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    shown_.push_back(message);
}

void StderrMessages::ShowPlainMessage(const std::string& text)
{
    Show({MessageKind::Plain, text, {}, MessageCode::Plain, 0, {}, {}});
}

void StderrMessages::ShowErrorReport(const std::string& text)
{
    Show({MessageKind::ErrorReport, text, {}, MessageCode::ErrorReport, 0, {}, {}});
}

void StderrMessages::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    Show({MessageKind::Ownerless, text, caption, MessageCode::Plain, 0, {}, {}});
}

void RecordingMessages::Show(const Message& message)
{
    messages_.push_back(message);
}

void RecordingMessages::ShowPlainMessage(const std::string& text)
{
    messages_.push_back({MessageKind::Plain, text, {}, MessageCode::Plain, 0, {}, {}});
}

void RecordingMessages::ShowErrorReport(const std::string& text)
{
    messages_.push_back({MessageKind::ErrorReport, text, {}, MessageCode::ErrorReport, 0, {}, {}});
}

void RecordingMessages::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    messages_.push_back({MessageKind::Ownerless, text, caption, MessageCode::Plain, 0, {}, {}});
}

std::vector<std::string> RecordingMessages::Texts() const
{
    std::vector<std::string> texts;
    texts.reserve(messages_.size());
    for (const Message& m : messages_) texts.push_back(m.text);
    return texts;
}
