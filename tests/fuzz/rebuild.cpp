// Fuzzes the rebuild pass: an arbitrary movie, a replacement registered for every item it
// lists, the pass written into a temporary file, and the result analysed again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "swf/SwfDocument.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string base = folder && *folder ? folder : "/tmp";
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
    std::string smallJpeg = TempPath("small.jpg");
    std::string hugeJpeg = TempPath("huge.jpg");  // wider than one shape edge can span
    std::string png = TempPath("picture.png");
    std::string mp3 = TempPath("sound.mp3");
    std::string out = TempPath("out.swf");

    Fixtures()
    {
        WriteFile(smallJpeg, JpegHead(100, 50));
        WriteFile(hugeJpeg, JpegHead(20000, 4000));
        WriteFile(png, kPng);
        WriteFile(mp3, Mp3());
    }
    ~Fixtures()
    {
        for (const std::string* path : {&smallJpeg, &hugeJpeg, &png, &mp3, &out}) std::remove(path->c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixtures fixtures;
    static RecordingMessages messages;
    ScopedMessages scope(messages);
    messages.Clear();

    SwfDocument document(data, static_cast<uint32_t>(size));
    // The first byte picks among the replacements, so that every kind is met.
    const uint8_t pick = size > 0 ? data[0] : 0;
    const std::string& picture = pick & 1 ? fixtures.png : pick & 2 ? fixtures.hugeJpeg : fixtures.smallJpeg;
    const std::string url = pick & 4 ? std::string(255, 'u') : "http://quorvant.example/";
    const std::string text = pick & 8 ? std::string(254, 't') + "\r" : pick & 16 ? "" : "text";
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
