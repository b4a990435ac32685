// Fuzzes the rebuild pass: an arbitrary movie, a replacement registered for every item it
// lists, the pass written into a temporary file, and the result analysed again. The input's
// first byte chooses the replacements (picture kind, URL and text lengths) and how shapes
// follow the pictures; the movie is the rest, so every picture kind meets every movie.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/Messages.h"
#include "png/Trace.h"
#include "swf/SwfDocument.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name)
{
    // The rebuild fsyncs what it writes: on /dev/shm, when there is one, that costs nothing, so
    // the fuzzer spends its time in the code rather than waiting on the disk.
    const char* folder = std::getenv("TMPDIR");
    struct stat shm {};
    std::string base = folder && *folder ? folder : (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp");
    if (base.back() != '/') base += '/';
    return base + "quorvant-fuzz-rebuild-" + std::to_string(getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A JPEG that holds just a frame header of the given size: enough for the registration and
// the record, not for a decoder.
Bytes JpegHead(int width, int height)
{
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
}

// A 2 x 1 truecolour PNG, red and blue.
const Bytes kPng = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                    0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                    0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff, 0xe2, 0x23,
                    0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void PutBigEndian32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG of `width` x `height` whose scanlines (filter byte 0, then pixel bytes) count up.
Bytes MakePng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& transparency)
{
    const uint32_t channels = colourType == 6 ? 4 : 3;
    const uint32_t lineBytes = 1 + width * channels * bitDepth / 8;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t i = 1; i < lineBytes; ++i) raw.push_back(static_cast<uint8_t>(y * 31 + i * 7));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) __builtin_trap();
    packed.resize(packedSize);

    Bytes png = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    if (!transparency.empty()) PutChunk(png, "tRNS", transparency);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

// Two MPEG-1 Layer III frames, 128 kbit/s, 44100 Hz: 417 bytes each.
Bytes Mp3()
{
    Bytes bytes;
    for (int i = 0; i < 2; ++i) {
        const Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        bytes.resize(bytes.size() + 413, 0x00);
    }
    return bytes;
}

struct Fixtures {
    // The replacement pictures, one of each kind the registration takes.
    std::vector<std::string> pictures = {
        TempPath("small.jpg"),  TempPath("huge.jpg"),  // wider than one shape edge can span
        TempPath("rgb.png"),    TempPath("rgba.png"), TempPath("keyed.png"), TempPath("rgb16.png"),
    };
    std::string mp3 = TempPath("sound.mp3");
    std::string out = TempPath("out.swf");

    Fixtures()
    {
        SilenceTrace();
        WriteFile(pictures[0], JpegHead(100, 50));
        WriteFile(pictures[1], JpegHead(20000, 4000));
        WriteFile(pictures[2], kPng);
        WriteFile(pictures[3], MakePng(3, 2, 8, 6, {}));
        // The colour key is the first pixel of the second row: 31 + 7, 31 + 14, 31 + 21.
        WriteFile(pictures[4], MakePng(3, 2, 8, 2, {0, 38, 0, 45, 0, 52}));
        WriteFile(pictures[5], MakePng(2, 2, 16, 2, {}));
        WriteFile(mp3, Mp3());
    }
    ~Fixtures()
    {
        for (const std::string& path : pictures) std::remove(path.c_str());
        for (const std::string* path : {&mp3, &out}) std::remove(path->c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixtures fixtures;
    static RecordingMessages messages;
    ScopedMessages scope(messages);
    messages.Clear();

    if (size == 0) return 0;
    const uint8_t pick = data[0];
    SwfDocument document(data + 1, static_cast<uint32_t>(size - 1));
    const std::string& picture = fixtures.pictures[(pick & 7) % fixtures.pictures.size()];
    const std::string url = pick & 8 ? std::string(255, 'u') : "http://quorvant.example/";
    const std::string text = pick & 16 ? std::string(254, 't') + "\r" : pick & 32 ? "" : "text";
    // The two high bits choose how the shapes follow the pictures: the editor's way, adopt or keep.
    document.pictureFit = static_cast<PictureFit>((pick >> 6) % 3);
    for (const auto& e : document.images) document.RegisterImage(e->id, picture);
    for (const auto& e : document.sounds) document.RegisterSound(e->id, fixtures.mp3);
    for (const auto& e : document.urls) document.RegisterUrl(e->buttonId, url);
    for (const auto& e : document.editTexts) document.RegisterText(e->id, text);

    if (document.Rebuild(fixtures.out)) {
        SwfDocument again(fixtures.out);
        // An uncompressed movie states its real length.
        const uint32_t n = again.Size();
        if (n >= 8 && again.Data()[0] == 'F') {
            const uint32_t field = again.Data()[4] | again.Data()[5] << 8 | again.Data()[6] << 16 |
                                   static_cast<uint32_t>(again.Data()[7]) << 24;
            if (field != n) __builtin_trap();
        }
    }
    messages.Clear();
    return 0;
}
