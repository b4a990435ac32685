// Fuzzes the reading of the strings of a movie's code (ActionScript 1 and 2 blocks, ABC
// files) and their rewriting. The input's first byte chooses how strings change (longer,
// shorter, emptied); a rest that begins with "FWS" is the movie, any other rest is the body of
// one record of a small movie, its kind chosen by the second byte: frame actions, a button, a
// placement with clip actions, a sprite, a DoABC. A movie written again must state its length
// and hold the same strings in the same places, each with the text the mapping gave.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzMovies.h"
#include "platform/Messages.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kCodes[] = {12, 59, 34, 26, 39, 82, 72, 12};

std::optional<std::string> Mapped(uint8_t pick, const std::string& text, uint32_t ordinal)
{
    if ((ordinal + pick) % 3 == 0) return {};
    switch (pick & 3) {
    case 0: return text + std::string(1 + (pick >> 2), 'x');
    case 1: return text.substr(0, text.size() / 2);
    case 2: return std::string(200 + text.size(), 'u');
    default: return std::string();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingMessages messages;
    ScopedMessages scope(messages);
    messages.Clear();
    if (size < 2) return 0;
    const uint8_t pick = data[0];
    const Bytes movie = MovieOfRest(data + 1, size - 1, kCodes);
    const uint32_t n = static_cast<uint32_t>(movie.size());

    const std::vector<CodeString> before = ListCodeStrings(movie.data(), n);
    const CodeStringRewrite r = RewriteCodeStrings(
        movie.data(), n, [pick](const CodeString& s) { return Mapped(pick, s.bytes, s.ordinal); });
    if (r.refused.empty() && !r.movie.empty()) {
        if (StatedLength(r.movie) != r.movie.size()) __builtin_trap();
        const std::vector<CodeString> after = ListCodeStrings(r.movie.data(), static_cast<uint32_t>(r.movie.size()));
        if (after.size() != before.size()) __builtin_trap();
        for (size_t i = 0; i < before.size(); ++i) {
            const CodeString& b = before[i];
            const CodeString& a = after[i];
            if (CodeStringContext(a) != CodeStringContext(b) || a.pooled != b.pooled) __builtin_trap();
            const std::optional<std::string> want = Mapped(pick, b.bytes, b.ordinal);
            if (a.bytes != (want ? *want : b.bytes)) __builtin_trap();
        }
    }

    const std::vector<AbcString> abcBefore = ListAbcStrings(movie.data(), n);
    const AbcStringRewrite a = RewriteAbcStrings(
        movie.data(), n, [pick](const AbcString& s) { return Mapped(pick, s.text, s.index); });
    if (a.refused.empty() && !a.movie.empty()) {
        if (StatedLength(a.movie) != a.movie.size()) __builtin_trap();
        const std::vector<AbcString> after = ListAbcStrings(a.movie.data(), static_cast<uint32_t>(a.movie.size()));
        if (after.size() != abcBefore.size()) __builtin_trap();
        for (size_t i = 0; i < after.size(); ++i) {
            const std::optional<std::string> want = Mapped(pick, abcBefore[i].text, abcBefore[i].index);
            // The methods are named by strings of the same pool, which the mapping may change
            // too: the same number of methods push the string, whatever they are called now.
            if (after[i].text != (want ? *want : abcBefore[i].text) ||
                after[i].pushedBy.size() != abcBefore[i].pushedBy.size()) {
                __builtin_trap();
            }
        }
    }
    messages.Clear();
    return 0;
}
