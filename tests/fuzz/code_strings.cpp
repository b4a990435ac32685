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

#include "platform/Messages.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kCodes[] = {12, 59, 34, 26, 39, 82, 72, 12};

void PutLe(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes WrapRecord(uint8_t version, uint16_t code, const uint8_t* body, size_t length)
{
    Bytes movie = {'F', 'W', 'S', version, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    PutLe(movie, static_cast<uint32_t>(code) << 6 | 0x3F, 2);
    PutLe(movie, static_cast<uint32_t>(length), 4);
    movie.insert(movie.end(), body, body + length);
    PutLe(movie, 0, 2);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return movie;
}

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

uint32_t FileLength(const Bytes& m)
{
    return m[4] | m[5] << 8 | m[6] << 16 | static_cast<uint32_t>(m[7]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingMessages messages;
    ScopedMessages scope(messages);
    messages.Clear();
    if (size < 2) return 0;
    const uint8_t pick = data[0];
    Bytes movie;
    if (size >= 4 && data[1] == 'F' && data[2] == 'W' && data[3] == 'S') {
        movie.assign(data + 1, data + size);
    } else {
        const uint8_t kind = data[1];
        movie = WrapRecord(kind & 0x80 ? 5 : 8, kCodes[kind & 7], data + 2, size - 2);
    }
    const uint32_t n = static_cast<uint32_t>(movie.size());

    const std::vector<CodeString> before = ListCodeStrings(movie.data(), n);
    const CodeStringRewrite r = RewriteCodeStrings(
        movie.data(), n, [pick](const CodeString& s) { return Mapped(pick, s.bytes, s.ordinal); });
    if (r.refused.empty() && !r.movie.empty()) {
        if (FileLength(r.movie) != r.movie.size()) __builtin_trap();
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
        if (FileLength(a.movie) != a.movie.size()) __builtin_trap();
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
