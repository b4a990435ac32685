// Raw LZMA1 streams as movies hold them: five bytes of properties (the lc/lp/pb byte and a
// 32-bit little-endian dictionary size), then the coded data, with no size field of its own.
// Stands on liblzma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr size_t kLzmaPropertiesBytes = 5;

enum class LzmaStatus {
    Ok,             // progress made; call again with more room or input
    End,            // every byte of the decoded size is out (and the end marker read, if any)
    BadProperties,  // the properties name no LZMA1 stream liblzma can decode
    Corrupt,        // the data is not a valid stream of that size
    Truncated,      // the data ends before the decoded size is reached
    NoMemory,
};

// Decodes one stream whose decoded size is known. The stream may end with an end marker
// after its last byte or not; a marker anywhere else is an error.
class LzmaRawDecoder {
public:
    // The dictionary is never taken larger than the decoded size: no distance can reach
    // further back than the bytes already decoded, and the properties alone cannot make the
    // decoder allocate more than the output.
    LzmaRawDecoder(const uint8_t* properties, uint64_t decodedSize);
    ~LzmaRawDecoder();
    LzmaRawDecoder(const LzmaRawDecoder&) = delete;
    LzmaRawDecoder& operator=(const LzmaRawDecoder&) = delete;

    // Ok once ready; BadProperties or NoMemory when the decoder could not be made.
    LzmaStatus Status() const { return status_; }
    // Decodes from `in` into `out`, advancing both. `in` holds all the data there is.
    LzmaStatus Decode(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft);

private:
    struct State;
    std::unique_ptr<State> state_;
    LzmaStatus status_ = LzmaStatus::NoMemory;
};

// Encodes `size` bytes as one raw LZMA1 stream without end marker (its reader must know the
// size). The properties go to `properties`, the coded data to `coded`. False when liblzma fails.
bool LzmaEncodeRaw(const uint8_t* data, size_t size, uint8_t (&properties)[kLzmaPropertiesBytes],
                   std::vector<uint8_t>& coded);
