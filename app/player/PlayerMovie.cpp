#include "app/player/PlayerMovie.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "swf/BodyReader.h"
#include "swf/SwfContainer.h"
#include "swf/TagBuffer.h"
#include "swf/TagCode.h"

namespace player {
namespace {

constexpr uint8_t ActionScript3Flag = 0x08;
constexpr size_t HeaderBytes = 8;  // signature, version, file length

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

// A DoAction record holding `actions` and the end flag.
Bytes DoActionRecord(const Bytes& actions)
{
    TagBuffer tag(TagDoAction);
    WriteBytes(tag.Body(), actions.data(), static_cast<int32_t>(actions.size()));
    PutU8(tag.Body(), 0);  // ActionEndFlag
    StreamPtr out(CreateMemoryWriter());
    tag.WriteTo(out.get());
    auto* memory = static_cast<MemoryWriter*>(out.get());
    return Bytes(memory->Data(), memory->Data() + memory->Size());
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
        BodyReader header(file.data(), HeaderBytes);
        header.Seek(4);
        size_t declared = header.U32();
        if (declared <= HeaderBytes) return false;
        size_t expected = std::min(declared, MaxPlayerMovieBytes) - HeaderBytes;
        Bytes body;
        if (!InflateBody(file.data() + HeaderBytes, file.size() - HeaderBytes, expected, body)) return false;
        bytes.assign(file.begin(), file.begin() + HeaderBytes);
        bytes[0] = 'F';
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteU32(&bytes[4], static_cast<uint32_t>(bytes.size()));
    }

    // The frame RECT, then the frame rate and the frame count.
    const size_t rectBytes = FrameRectSize(bytes[HeaderBytes]);
    const size_t firstTag = HeaderBytes + rectBytes + 4;
    if (firstTag > bytes.size()) return false;
    BodyReader counts(bytes.data() + HeaderBytes + rectBytes, 4);
    counts.Skip(2);
    movie.frameCount = counts.U16();
    movie.firstTag = firstTag;
    movie.uncompressed = true;

    TagWalk walk(bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(firstTag));
    if (walk.Next() && walk.Code() == TagFileAttributes && walk.Length() > 0)
        movie.actionScript3 = (walk.Body()[0] & ActionScript3Flag) != 0;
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
    TagWalk walk(b.data(), static_cast<uint32_t>(b.size()), static_cast<uint32_t>(movie.firstTag));
    while (walk.Next()) {
        if (walk.Code() == TagEnd) break;  // End before any ShowFrame
        if (walk.Code() == TagShowFrame) {
            const size_t offset = walk.Offset();
            const Bytes record = DoActionRecord(actions);
            Bytes out;
            out.reserve(b.size() + record.size());
            out.insert(out.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(offset));
            out.insert(out.end(), record.begin(), record.end());
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(offset), b.end());
            WriteU32(&out[4], static_cast<uint32_t>(out.size()));
            return out;
        }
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
