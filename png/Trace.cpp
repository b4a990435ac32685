/*
 * Formats trace lines and passes each to one process-wide sink, or to standard output while that
 * sink is empty.
 */
#include "png/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

TraceSink& CurrentSink()
{
    // Built on first use, so tracing also works from other static initialisers.
    static TraceSink sink;
    return sink;
}

void WriteToStdout(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink)
{
    TraceSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void SilenceTrace()
{
    SetTraceSink([](std::string_view) {});
}

void Trace(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args; formatting a long line again needs this copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // The length counts every character, so a %c of a NUL byte stays in the line.
    std::string_view text;
    std::vector<char> large;
    // n leaves out the terminating NUL: 255 characters still fit, 256 take a 257-byte buffer.
    if (static_cast<size_t>(n) < sizeof small) {
        text = std::string_view(small, static_cast<size_t>(n));
    } else {
        large.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = std::string_view(large.data(), static_cast<size_t>(n));
    }
    va_end(again);
    const TraceSink& sink = CurrentSink();
    if (sink) {
        sink(text);
    } else {
        WriteToStdout(text);
    }
}

ScopedTraceCapture::ScopedTraceCapture()
{
    previous_ = SetTraceSink([this](std::string_view text) { text_.append(text); });
}

ScopedTraceCapture::~ScopedTraceCapture()
{
    // Nested captures must end in reverse order, or this reinstalls a sink whose capture is
    // already gone.
    SetTraceSink(std::move(previous_));
}
