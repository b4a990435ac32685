#include "app/player/PlayerMovie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/ZlibInflate.h"
#include "swf/format/BodyReader.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagBuffer.h"
#include "swf/format/TagCode.h"

namespace player {
namespace {

constexpr uint8_t ActionScript3Flag = 0x08;
constexpr size_t HeaderBytes = kSwfFixedHeaderBytes;

// Inflates the body of a "CWS" movie (everything after the 8-byte header) into at most
// `expected` bytes; the stream must end within them.
bool InflateBody(const uint8_t* data, size_t size, size_t expected, Bytes& out)
{
    out.assign(expected, 0);
    const InflateResult result = InflateInto(data, size, out.data(), out.size());
    // A stream cut short still gives the frames it holds.
    if (result.damaged) return false;
    out.resize(result.produced);
    return result.produced > 0;
}

// A whole record: header (short or long form) and body.
Bytes RecordOf(uint16_t code, const Bytes& body)
{
    TagBuffer tag(code);
    WriteBytes(tag.Body(), body.data(), static_cast<int32_t>(body.size()));
    StreamPtr out(CreateMemoryWriter());
    tag.WriteTo(out.get());
    auto* memory = static_cast<MemoryWriter*>(out.get());
    return Bytes(memory->Data(), memory->Data() + memory->Size());
}

// A DoAction record holding `actions` and the end flag.
Bytes DoActionRecord(const Bytes& actions)
{
    Bytes body = actions;
    body.push_back(0);  // ActionEndFlag
    return RecordOf(TagDoAction, body);
}

constexpr uint32_t DoAbcLazyInitialize = 1;

// ---- ABC (ActionScript byte code) writing ----

void PutU30(Bytes& b, uint32_t v)
{
    // Seven bits a byte, low bits first; the high bit says another byte follows.
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v != 0) byte |= 0x80;
        b.push_back(byte);
    } while (v != 0);
}

void PutAbcString(Bytes& b, const std::string& s)
{
    PutU30(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// A method body of one register (`this`) and no exceptions or traits.
void PutMethodBody(Bytes& b, uint32_t method, uint32_t maxStack, uint32_t initScope, uint32_t maxScope,
                   const Bytes& code)
{
    PutU30(b, method);
    PutU30(b, maxStack);
    PutU30(b, 1);  // local_count
    PutU30(b, initScope);
    PutU30(b, maxScope);
    PutU30(b, static_cast<uint32_t>(code.size()));
    b.insert(b.end(), code.begin(), code.end());
    PutU30(b, 0);  // exceptions
    PutU30(b, 0);  // traits
}

// "a.b.C" -> ("a.b", "C"); "C" -> ("", "C"); "a.b::C" likewise.
std::pair<std::string, std::string> SplitClassName(const std::string& name)
{
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos) return {name.substr(0, colons), name.substr(colons + 2)};
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {std::string(), name};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The entries of a SymbolClass body; false when it is damaged.
struct SymbolEntry {
    uint16_t id;
    std::string name;
};
bool ReadSymbolClass(const uint8_t* body, uint32_t length, std::vector<SymbolEntry>& entries)
{
    BodyReader r(body, length);
    const uint16_t count = r.U16();
    for (uint32_t i = 0; i < count && !r.Overrun(); ++i) {
        SymbolEntry e;
        e.id = r.U16();
        if (r.StringEnd() >= r.Length()) return false;  // a name without its end byte
        e.name = r.String();
        entries.push_back(std::move(e));
    }
    return !r.Overrun() && r.Remaining() == 0;
}

Bytes SymbolClassBody(const std::vector<SymbolEntry>& entries)
{
    Bytes body;
    PutLe(body, static_cast<uint32_t>(entries.size()), 2);
    for (const SymbolEntry& e : entries) {
        PutLe(body, e.id, 2);
        body.insert(body.end(), e.name.begin(), e.name.end());
        body.push_back(0);
    }
    return body;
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
        size_t declared = GetLe(file.data() + kSwfFileLengthOffset, 4);
        if (declared <= HeaderBytes) return false;
        size_t expected = std::min(declared, MaxPlayerMovieBytes) - HeaderBytes;
        Bytes body;
        if (!InflateBody(file.data() + HeaderBytes, file.size() - HeaderBytes, expected, body)) return false;
        bytes.assign(file.begin(), file.begin() + HeaderBytes);
        bytes[0] = 'F';
        bytes.insert(bytes.end(), body.begin(), body.end());
        PatchLe(&bytes[kSwfFileLengthOffset], static_cast<uint32_t>(bytes.size()), 4);
    }

    SwfHeader header;
    if (!ReadSwfHeader(bytes.data(), bytes.size(), header)) return false;
    movie.frameCount = header.frameCount;
    movie.firstTag = header.firstTag;
    movie.uncompressed = true;

    TagWalk walk(bytes.data(), static_cast<uint32_t>(bytes.size()), header.firstTag);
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
            PatchLe(&out[kSwfFileLengthOffset], static_cast<uint32_t>(out.size()), 4);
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

Bytes FrameStartAbc(const std::string& baseClass, int32_t frame, bool stopped)
{
    const auto [basePackage, baseName] =
        baseClass.empty() ? std::pair<std::string, std::string>("flash.display", "MovieClip") : SplitClassName(baseClass);
    const auto [ourPackage, ourName] = SplitClassName(FrameStartClassName);
    const bool stopOnly = stopped && frame <= 0;
    const int32_t frameNumber = (frame < 0 ? 0 : frame) + 1;  // the timeline counts from 1

    Bytes abc;
    PutLe(abc, 16, 2);  // minor_version
    PutLe(abc, 46, 2);  // major_version

    // Constant pool. Every count is one more than the entries written (entry 0 is implied).
    PutU30(abc, 2);  // ints: 1 = the frame number
    PutU30(abc, static_cast<uint32_t>(frameNumber));
    PutU30(abc, 0);  // uints
    PutU30(abc, 0);  // doubles
    const std::string strings[] = {
        "",                                                 // 1: the public namespace's name
        "flash.display",                                    // 2
        "MovieClip",                                        // 3
        basePackage,                                        // 4
        baseName,                                           // 5
        ourPackage,                                         // 6
        ourName,                                            // 7
        stopOnly ? "stop" : stopped ? "gotoAndStop" : "gotoAndPlay",  // 8
    };
    PutU30(abc, static_cast<uint32_t>(std::size(strings) + 1));
    for (const std::string& text : strings) PutAbcString(abc, text);
    constexpr uint8_t PackageNamespace = 0x16;
    const uint32_t namespaces[] = {1, 2, 4, 6};  // 1 public, 2 flash.display, 3 the base's, 4 ours
    PutU30(abc, static_cast<uint32_t>(std::size(namespaces) + 1));
    for (uint32_t name : namespaces) {
        abc.push_back(PackageNamespace);
        PutU30(abc, name);
    }
    PutU30(abc, 0);  // namespace sets
    constexpr uint8_t QName = 0x07;
    const std::pair<uint32_t, uint32_t> multinames[] = {
        {2, 3},  // 1 flash.display::MovieClip
        {3, 5},  // 2 the base class
        {4, 7},  // 3 our class
        {1, 8},  // 4 the public method we call
    };
    PutU30(abc, static_cast<uint32_t>(std::size(multinames) + 1));
    for (const auto& [ns, name] : multinames) {
        abc.push_back(QName);
        PutU30(abc, ns);
        PutU30(abc, name);
    }

    // Methods 0 (the script's initialiser), 1 (the class's) and 2 (the constructor): no
    // parameters, any return type, no name, no flags.
    PutU30(abc, 3);
    for (int i = 0; i < 3; ++i) abc.insert(abc.end(), {0x00, 0x00, 0x00, 0x00});
    PutU30(abc, 0);  // metadata

    // One class: our name, the base class, not sealed (the base may be dynamic), no
    // interfaces, constructor 2, no instance traits; class initialiser 1, no class traits.
    PutU30(abc, 1);
    abc.insert(abc.end(), {0x03, 0x02, 0x00, 0x00, 0x02, 0x00});
    abc.insert(abc.end(), {0x01, 0x00});

    // One script: initialiser 0, one trait: class 0 under our name (kind 4, slot 0).
    PutU30(abc, 1);
    abc.insert(abc.end(), {0x00, 0x01, 0x03, 0x04, 0x00, 0x00});

    // Bodies.
    PutU30(abc, 3);
    // The script: getlocal0, pushscope (the global object), getlocal0, getlex base,
    // newclass 0, initproperty ours, returnvoid.
    PutMethodBody(abc, 0, 2, 0, 1, {0xD0, 0x30, 0xD0, 0x60, 0x02, 0x58, 0x00, 0x68, 0x03, 0x47});
    // The class initialiser: returnvoid.
    PutMethodBody(abc, 1, 1, 0, 0, {0x47});
    // The constructor: getlocal0, constructsuper 0; getlocal0, getlex MovieClip, istypelate,
    // iffalse past the call; getlocal0, [pushint frame,] callpropvoid method; returnvoid.
    Bytes call = {0xD0};
    if (!stopOnly) call.insert(call.end(), {0x2D, 0x01});
    call.insert(call.end(), {0x4F, 0x04, static_cast<uint8_t>(stopOnly ? 0 : 1)});
    Bytes ctor = {0xD0, 0x49, 0x00, 0xD0, 0x60, 0x01, 0xB3, 0x12};
    PutLe(ctor, static_cast<uint32_t>(call.size()), 3);  // s24 offset from the next instruction
    ctor.insert(ctor.end(), call.begin(), call.end());
    ctor.push_back(0x47);
    PutMethodBody(abc, 2, 2, 0, 0, ctor);
    return abc;
}

Bytes WithFrameStartClass(const PlayerMovie& movie, int32_t frame, bool stopped)
{
    if (!movie.uncompressed || !movie.actionScript3) return movie.bytes;
    const Bytes& b = movie.bytes;
    // The first frame's records, with the root's class taken out of its SymbolClass records.
    Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(movie.firstTag));
    std::string rootClass;
    TagWalk walk(b.data(), static_cast<uint32_t>(b.size()), static_cast<uint32_t>(movie.firstTag));
    while (walk.Next()) {
        if (walk.Code() == TagEnd) return b;  // End before any ShowFrame
        if (walk.Code() == TagShowFrame) {
            Bytes doAbc;
            PutLe(doAbc, DoAbcLazyInitialize, 4);
            doAbc.insert(doAbc.end(), FrameStartClassName, FrameStartClassName + std::strlen(FrameStartClassName));
            doAbc.push_back(0);
            const Bytes abc = FrameStartAbc(rootClass, frame, stopped);
            doAbc.insert(doAbc.end(), abc.begin(), abc.end());
            const Bytes doAbcRecord = RecordOf(TagDoAbc, doAbc);
            const Bytes symbolRecord = RecordOf(TagSymbolClass, SymbolClassBody({{0, FrameStartClassName}}));
            out.insert(out.end(), doAbcRecord.begin(), doAbcRecord.end());
            out.insert(out.end(), symbolRecord.begin(), symbolRecord.end());
            out.insert(out.end(), b.begin() + walk.Offset(), b.end());
            PatchLe(&out[kSwfFileLengthOffset], static_cast<uint32_t>(out.size()), 4);
            return out;
        }
        if (walk.Code() == TagSymbolClass) {
            std::vector<SymbolEntry> entries;
            if (!ReadSymbolClass(walk.Body(), walk.Length(), entries)) return b;
            std::vector<SymbolEntry> kept;
            for (SymbolEntry& e : entries) {
                if (e.id == 0) rootClass = e.name;
                else kept.push_back(std::move(e));
            }
            if (kept.size() != entries.size()) {
                if (!kept.empty()) {
                    const Bytes record = RecordOf(TagSymbolClass, SymbolClassBody(kept));
                    out.insert(out.end(), record.begin(), record.end());
                }
                continue;
            }
        }
        out.insert(out.end(), walk.Record(), walk.Record() + walk.RecordSize());
    }
    return b;
}

Bytes StartingAtFrame(const PlayerMovie& movie, int32_t frame, bool stopped)
{
    if (movie.actionScript3) return WithFrameStartClass(movie, frame, stopped);
    return WithFirstFrameActions(movie, stopped ? StopAtFrameActions(frame) : PlayFromFrameActions(frame));
}

}  // namespace player
