#include "swf/format/MovieCompression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/LzmaCodec.h"
#include "platform/ZlibInflate.h"
#include "swf/format/ByteStream.h"
#include "swf/format/SwfContainer.h"

namespace {

constexpr size_t kHeaderBytes = kSwfFixedHeaderBytes;
// "ZWS" adds the length of the LZMA data and the LZMA properties.
constexpr size_t kLzmaHeaderBytes = kHeaderBytes + 4 + kLzmaPropertiesBytes;
// The output grows in steps of this size as it is decoded.
constexpr size_t kOutputStep = 1u << 20;

std::string Bytes(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

enum class Step { More, End, Corrupt, Truncated, NoMemory };

// One decoder of the compressed data behind the header.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes from `in` into `out`, advancing both; `in` holds all the data there is.
    virtual Step Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) = 0;
    // What is wrong with the data, once Run has said Corrupt.
    std::string detail;
};

class ZlibDecoder final : public Decoder {
public:
    bool Ready() const { return inflater_.Ready(); }

    Step Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        switch (inflater_.Run(in, inLeft, out, outLeft)) {
        case InflateStatus::End: return Step::End;
        case InflateStatus::Progress: return inLeft == 0 && outLeft > 0 ? Step::Truncated : Step::More;
        case InflateStatus::NoProgress: return Step::Truncated;
        case InflateStatus::NoMemory: return Step::NoMemory;
        case InflateStatus::NeedsDictionary: detail = "it needs a preset dictionary"; return Step::Corrupt;
        case InflateStatus::Corrupt: break;
        }
        detail = inflater_.Message() ? inflater_.Message() : "invalid data";
        return Step::Corrupt;
    }

private:
    ZlibInflater inflater_;
};

class LzmaDecoder final : public Decoder {
public:
    LzmaDecoder(const uint8_t* properties, uint64_t decodedSize) : lzma_(properties, decodedSize) {}
    LzmaStatus Status() const { return lzma_.Status(); }

    Step Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        switch (lzma_.Decode(in, inLeft, out, outLeft)) {
        case LzmaStatus::Ok: return Step::More;
        case LzmaStatus::End: return Step::End;
        case LzmaStatus::Truncated: return Step::Truncated;
        case LzmaStatus::NoMemory: return Step::NoMemory;
        // With the decoded size known, data that ends early or goes on past it is corrupt too.
        case LzmaStatus::BadProperties:
        case LzmaStatus::Corrupt: detail = "invalid data, or not the length the header gives"; return Step::Corrupt;
        }
        return Step::Corrupt;
    }

private:
    LzmaRawDecoder lzma_;
};

// Decodes the body of `bodySize` bytes after the movie's header (already in `movie`).
bool DecodeBody(Decoder& decoder, const char* what, const uint8_t* data, size_t dataSize, uint32_t bodySize,
                std::vector<uint8_t>& movie, std::string& problem)
{
    const uint8_t* in = data;
    size_t inLeft = dataSize;
    size_t produced = 0;
    Step step = Step::More;
    while (step == Step::More && produced < bodySize) {
        // Memory is taken as the output arrives, not as the header promises it.
        const size_t room = std::min<size_t>(kOutputStep, bodySize - produced);
        movie.resize(kHeaderBytes + produced + room);
        uint8_t* out = movie.data() + kHeaderBytes + produced;
        size_t outLeft = room;
        step = decoder.Run(in, inLeft, out, outLeft);
        produced += room - outLeft;
    }
    movie.resize(kHeaderBytes + produced);
    // All the bytes the header gives are out: the stream must end here.
    if (step == Step::More) {
        uint8_t extra = 0;
        uint8_t* out = &extra;
        size_t outLeft = 1;
        step = decoder.Run(in, inLeft, out, outLeft);
        if (outLeft == 0) {
            problem = std::string("the ") + what + " data holds more than the " + Bytes(bodySize + kHeaderBytes) +
                      " the header gives";
            return false;
        }
    }
    const std::string total = Bytes(produced + kHeaderBytes);
    switch (step) {
    case Step::End:
        if (produced < bodySize) {
            problem = std::string("the ") + what + " data ends after " + total + " of the " +
                      Bytes(bodySize + kHeaderBytes) + " the header gives";
            return false;
        }
        if (inLeft > 0) {
            problem = Bytes(inLeft) + " follow the end of the " + what + " data";
            return false;
        }
        return true;
    case Step::Truncated:
        if (produced == bodySize) {
            problem = std::string("the ") + what + " data is cut short: its end is missing";
            return false;
        }
        problem = std::string("the ") + what + " data is cut short: it stops after " + total + " of the " +
                  Bytes(bodySize + kHeaderBytes) + " the header gives";
        return false;
    case Step::NoMemory: problem = "there is not enough memory to decompress it"; return false;
    case Step::Corrupt:
    case Step::More: break;
    }
    problem = std::string("the ") + what + " data is corrupt (" + decoder.detail + ") after " + total;
    return false;
}

}  // namespace

const char* CompressionName(MovieCompression compression)
{
    switch (compression) {
    case MovieCompression::Zlib: return "zlib";
    case MovieCompression::Lzma: return "lzma";
    case MovieCompression::None: break;
    }
    return "none";
}

std::optional<MovieCompression> CompressionFromName(std::string_view name)
{
    for (MovieCompression c : {MovieCompression::None, MovieCompression::Zlib, MovieCompression::Lzma}) {
        if (name == CompressionName(c)) return c;
    }
    return {};
}

const char* SignatureOf(MovieCompression compression)
{
    switch (compression) {
    case MovieCompression::Zlib: return "CWS";
    case MovieCompression::Lzma: return "ZWS";
    case MovieCompression::None: break;
    }
    return "FWS";
}

std::optional<MovieCompression> CompressionOfFile(const uint8_t* file, size_t size)
{
    if (size < 3) return {};
    for (MovieCompression c : {MovieCompression::None, MovieCompression::Zlib, MovieCompression::Lzma}) {
        if (std::memcmp(file, SignatureOf(c), 3) == 0) return c;
    }
    return {};
}

bool DecompressMovie(const uint8_t* file, size_t size, uint32_t limit, std::vector<uint8_t>& movie,
                     std::string& problem)
{
    movie.clear();
    const std::optional<MovieCompression> compression = CompressionOfFile(file, size);
    if (!compression) {
        problem = "it is not a SWF movie";
        return false;
    }
    if (*compression == MovieCompression::None) {
        if (size > limit) {
            problem = "it is " + Bytes(size) + " long; at most " + Bytes(limit) + " are read";
            return false;
        }
        movie.assign(file, file + size);
        return true;
    }
    const size_t headerBytes = *compression == MovieCompression::Lzma ? kLzmaHeaderBytes : kHeaderBytes;
    if (size < headerBytes) {
        problem = "it ends inside its header";
        return false;
    }
    const uint32_t length = GetLe(file + kSwfFileLengthOffset, 4);
    if (length <= kHeaderBytes) {
        problem = "the header gives a length of " + Bytes(length) + ", too short for a movie";
        return false;
    }
    // A longer movie, or a small file claiming to be one, is refused before anything is decoded.
    if (length > limit) {
        problem = "it decompresses to " + Bytes(length) + " (the header's length); at most " + Bytes(limit) +
                  " are read";
        return false;
    }
    if (*compression == MovieCompression::Lzma) {
        const uint32_t dataLength = GetLe(file + kHeaderBytes, 4);
        if (dataLength != size - kLzmaHeaderBytes) {
            problem = "the header gives " + Bytes(dataLength) + " of LZMA data, but the file holds " +
                      Bytes(size - kLzmaHeaderBytes);
            return false;
        }
    }
    movie.reserve(length);
    movie.assign(file, file + kHeaderBytes);
    std::memcpy(movie.data(), "FWS", 3);

    bool decoded = false;
    if (*compression == MovieCompression::Zlib) {
        ZlibDecoder decoder;
        if (!decoder.Ready()) {
            problem = "zlib could not be initialised";
        } else {
            decoded = DecodeBody(decoder, "zlib", file + kHeaderBytes, size - kHeaderBytes, length - kHeaderBytes,
                                 movie, problem);
        }
    } else {
        const size_t held = size - kLzmaHeaderBytes;
        LzmaDecoder decoder(file + kHeaderBytes + 4, length - kHeaderBytes);
        if (decoder.Status() == LzmaStatus::BadProperties) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", file[kHeaderBytes + 4]);
            problem = std::string("the LZMA properties are not known (lc/lp/pb byte ") + hex +
                      "; lc + lp must be at most 4)";
        } else if (decoder.Status() != LzmaStatus::Ok) {
            problem = "there is not enough memory to decompress it";
        } else {
            decoded = DecodeBody(decoder, "LZMA", file + kLzmaHeaderBytes, held, length - kHeaderBytes, movie,
                                 problem);
        }
    }
    if (!decoded) {
        movie.clear();
        movie.shrink_to_fit();
    }
    return decoded;
}

bool CompressMovie(const uint8_t* movie, size_t size, MovieCompression compression, std::vector<uint8_t>& file,
                   std::string& problem)
{
    file.clear();
    if (size <= kHeaderBytes) {
        problem = "the movie is too short to hold a movie header";
        return false;
    }
    if (size > UINT32_MAX) {
        problem = "the movie is longer than its header's length field can say";
        return false;
    }
    if (compression == MovieCompression::None) {
        file.assign(movie, movie + size);
        return true;
    }
    const uint8_t* body = movie + kHeaderBytes;
    const size_t bodySize = size - kHeaderBytes;
    uint8_t header[kHeaderBytes];
    std::memcpy(header, SignatureOf(compression), 3);
    header[kSwfVersionOffset] = movie[kSwfVersionOffset];
    PatchLe(header + kSwfFileLengthOffset, static_cast<uint32_t>(size), 4);

    if (compression == MovieCompression::Zlib) {
        uLongf packed = compressBound(static_cast<uLong>(bodySize));
        file.resize(kHeaderBytes + packed);
        if (compress2(file.data() + kHeaderBytes, &packed, body, static_cast<uLong>(bodySize), 9) != Z_OK) {
            problem = "zlib could not compress the movie";
            file.clear();
            return false;
        }
        file.resize(kHeaderBytes + packed);
        std::memcpy(file.data(), header, kHeaderBytes);
        return true;
    }
    uint8_t properties[kLzmaPropertiesBytes];
    std::vector<uint8_t> coded;
    if (!LzmaEncodeRaw(body, bodySize, properties, coded) || coded.size() > UINT32_MAX) {
        problem = "liblzma could not compress the movie";
        return false;
    }
    file.resize(kLzmaHeaderBytes + coded.size());
    std::memcpy(file.data(), header, kHeaderBytes);
    PatchLe(file.data() + kHeaderBytes, static_cast<uint32_t>(coded.size()), 4);
    std::memcpy(file.data() + kHeaderBytes + 4, properties, kLzmaPropertiesBytes);
    std::memcpy(file.data() + kLzmaHeaderBytes, coded.data(), coded.size());
    return true;
}
