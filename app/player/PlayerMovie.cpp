#include "app/player/PlayerMovie.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace player {
namespace {

constexpr uint16_t ShowFrameCode = 1;
constexpr uint16_t DoActionCode = 12;
constexpr uint16_t FileAttributesCode = 69;
constexpr uint8_t ActionScript3Flag = 0x08;
constexpr size_t HeaderBytes = 8;  // signature, version, file length

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Inflates the body of a "CWS" movie (everything after the 8-byte header) into at most
// `expected` bytes; the stream must end within them.
bool InflateBody(const uint8_t* data, size_t size, size_t expected, Bytes& out)
{
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    // A stream cut short still gives the frames it holds.
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) return false;
    out.resize(produced);
    return produced > 0;
}

// One tag record header at `offset`: its code, and where its body starts and ends.
// False when the header or the body does not fit in the data.
bool ReadRecord(const Bytes& b, size_t offset, uint16_t& code, size_t& bodyStart, size_t& bodyEnd)
{
    if (offset + 2 > b.size()) return false;
    uint16_t head = ReadU16(&b[offset]);
    code = head >> 6;
    size_t length = head & 0x3F;
    bodyStart = offset + 2;
    if (length == 0x3F) {
        if (offset + 6 > b.size()) return false;
        length = ReadU32(&b[offset + 2]);
        bodyStart = offset + 6;
    }
    if (length > b.size() - bodyStart) return false;
    bodyEnd = bodyStart + length;
    return true;
}

}  // namespace

bool ParsePlayerMovie(const Bytes& file, PlayerMovie& movie)
{
    movie = PlayerMovie{};
    if (file.size() < HeaderBytes + 1) return false;
    const char* sig = reinterpret_cast<const char*>(file.data());
    bool fws = std::memcmp(sig, "FWS", 3) == 0;
    bool cws = std::memcmp(sig, "CWS", 3) == 0;
    bool zws = std::memcmp(sig, "ZWS", 3) == 0;
    if (!fws && !cws && !zws) return false;
    if (zws) {
        movie.bytes = file;
        return true;
    }

    Bytes bytes;
    if (fws) {
        bytes = file;
    } else {
        size_t declared = ReadU32(&file[4]);
        if (declared <= HeaderBytes) return false;
        size_t expected = std::min(declared, MaxPlayerMovieBytes) - HeaderBytes;
        Bytes body;
        if (!InflateBody(file.data() + HeaderBytes, file.size() - HeaderBytes, expected, body)) return false;
        bytes.assign(file.begin(), file.begin() + HeaderBytes);
        bytes[0] = 'F';
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteU32(&bytes[4], static_cast<uint32_t>(bytes.size()));
    }

    // The frame RECT: 5 bits of field width, then four fields of that width.
    size_t rectBits = 5 + 4 * static_cast<size_t>(bytes[HeaderBytes] >> 3);
    size_t rectBytes = (rectBits + 7) / 8;
    size_t firstTag = HeaderBytes + rectBytes + 4;
    if (firstTag > bytes.size()) return false;
    movie.frameCount = ReadU16(&bytes[HeaderBytes + rectBytes + 2]);
    movie.firstTag = firstTag;
    movie.uncompressed = true;

    uint16_t code = 0;
    size_t bodyStart = 0;
    size_t bodyEnd = 0;
    if (ReadRecord(bytes, firstTag, code, bodyStart, bodyEnd) && code == FileAttributesCode && bodyEnd > bodyStart)
        movie.actionScript3 = (bytes[bodyStart] & ActionScript3Flag) != 0;
    movie.bytes = std::move(bytes);
    return true;
}

bool LoadPlayerMovie(const std::string& path, PlayerMovie& movie)
{
    movie = PlayerMovie{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    Bytes file;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        if (file.size() + n > MaxPlayerMovieBytes) return false;
        file.insert(file.end(), chunk, chunk + n);
    }
    if (std::ferror(f.get())) return false;
    return ParsePlayerMovie(file, movie);
}

bool AcceptsFirstFrameActions(const PlayerMovie& movie) { return movie.uncompressed && !movie.actionScript3; }

Bytes WithFirstFrameActions(const PlayerMovie& movie, const Bytes& actions)
{
    if (!AcceptsFirstFrameActions(movie)) return movie.bytes;
    const Bytes& b = movie.bytes;
    size_t offset = movie.firstTag;
    uint16_t code = 0;
    size_t bodyStart = 0;
    size_t bodyEnd = 0;
    while (ReadRecord(b, offset, code, bodyStart, bodyEnd)) {
        if (code == 0) break;  // End before any ShowFrame
        if (code == ShowFrameCode) {
            Bytes record;
            size_t length = actions.size() + 1;
            if (length < 63) {
                uint16_t head = static_cast<uint16_t>(DoActionCode << 6 | length);
                record = {static_cast<uint8_t>(head), static_cast<uint8_t>(head >> 8)};
            } else {
                uint16_t head = DoActionCode << 6 | 0x3F;
                record = {static_cast<uint8_t>(head), static_cast<uint8_t>(head >> 8), 0, 0, 0, 0};
                WriteU32(&record[2], static_cast<uint32_t>(length));
            }
            record.insert(record.end(), actions.begin(), actions.end());
            record.push_back(0);  // ActionEndFlag

            Bytes out;
            out.reserve(b.size() + record.size());
            out.insert(out.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(offset));
            out.insert(out.end(), record.begin(), record.end());
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(offset), b.end());
            WriteU32(&out[4], static_cast<uint32_t>(out.size()));
            return out;
        }
        offset = bodyEnd;
    }
    return b;
}

Bytes StopAtFrameActions(int32_t frame)
{
    if (frame <= 0) return {0x07};  // ActionStop
    uint16_t f = static_cast<uint16_t>(frame);
    // ActionGotoFrame (0x81, two bytes: the frame index), ActionStop.
    return {0x81, 0x02, 0x00, static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8), 0x07};
}

Bytes PlayFromFrameActions(int32_t frame)
{
    uint16_t f = static_cast<uint16_t>(frame < 0 ? 0 : frame);
    // ActionGotoFrame, ActionPlay (0x06).
    return {0x81, 0x02, 0x00, static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8), 0x06};
}

}  // namespace player
