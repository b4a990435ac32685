// The most bytes of pixels that decoding may produce for one movie (its bitmaps taken out,
// the pictures given to replace them converted and checked). Past it, the item that would
// pass it is refused by name instead of being decoded: a small file can describe pictures
// that take minutes to decode.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kDefaultDecodeBudgetMiB = 256;

class DecodeBudget {
public:
    explicit DecodeBudget(uint64_t bytes = kDefaultDecodeBudgetMiB << 20) : limit_(bytes) {}
    static DecodeBudget OfMiB(uint64_t mib) { return DecodeBudget(mib << 20); }

    // Counts `bytes` more; false, counting nothing, when they would pass the budget.
    bool Take(uint64_t bytes)
    {
        if (bytes > limit_ - used_) return false;
        used_ += bytes;
        return true;
    }
    uint64_t Limit() const { return limit_; }
    uint64_t Used() const { return used_; }
    // "1024 MiB"
    std::string LimitText() const { return std::to_string(limit_ >> 20) + " MiB"; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};
