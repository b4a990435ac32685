// The PNG decoder's trace lines. They go to standard output unless a caller installs
// another sink: the tests capture them, the command-line tool drops them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Receives one formatted trace line (with its newline) at a time.
using TraceSink = std::function<void(std::string_view text)>;

// Installs a sink and returns the previous one; an empty sink restores standard output.
TraceSink SetTraceSink(TraceSink sink);
// Installs a sink that drops every line.
void SilenceTrace();

// Formats a trace line as printf does and hands it to the current sink.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every trace line while it lives and restores the previous sink afterwards.
class ScopedTraceCapture {
public:
    ScopedTraceCapture();
    ~ScopedTraceCapture();
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
    TraceSink previous_;
};
