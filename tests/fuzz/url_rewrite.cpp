// Fuzzes the walk over a movie's action blocks and the rewriting of its get-URL actions. The
// input's first byte chooses how URLs change (longer, shorter, much longer); a rest that
// begins with "FWS" is the movie, any other rest is the body of one record of a small movie,
// its kind chosen by the second byte: frame actions, a button, a placement with clip
// actions, a sprite. A movie written again must state its length and hold the same get-URL
// actions in the same places, each with the URL the mapping gave and its own target.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzMovies.h"
#include "platform/Messages.h"
#include "swf/actions/UrlRewrite.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kCodes[] = {12, 59, 7, 34, 26, 70, 39, 12};

std::optional<std::string> Mapped(uint8_t pick, const GetUrlEntry& e)
{
    if (e.dynamic || !e.url) return {};
    switch (pick & 3) {
    case 0: return *e.url + std::string(1 + (pick >> 2), 'x');
    case 1: return e.url->substr(0, 1);
    case 2: return std::string(300 + e.url->size(), 'u');
    default: return {};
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

    const std::vector<GetUrlEntry> before = ListGetUrls(movie.data(), n);
    const UrlRewrite r = RewriteUrls(movie.data(), n, [pick](const GetUrlEntry& e) { return Mapped(pick, e); });
    if (!r.refused.empty() || r.movie.empty()) return 0;

    const uint32_t m = static_cast<uint32_t>(r.movie.size());
    if (StatedLength(r.movie) != m) __builtin_trap();
    const std::vector<GetUrlEntry> after = ListGetUrls(r.movie.data(), m);
    if (after.size() != before.size()) __builtin_trap();
    for (size_t i = 0; i < before.size(); ++i) {
        const GetUrlEntry& b = before[i];
        const GetUrlEntry& a = after[i];
        if (a.dynamic != b.dynamic || a.place.tag != b.place.tag || a.place.frame != b.place.frame ||
            a.place.sprite != b.place.sprite || a.place.id != b.place.id) {
            __builtin_trap();
        }
        if (b.dynamic) continue;
        const std::optional<std::string> want = Mapped(pick, b);
        if (a.url != (want ? want : b.url) || a.target != b.target) __builtin_trap();
    }
    messages.Clear();
    return 0;
}
