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


#include "platform/Messages.h"
#include "png/Trace.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/document/SwfDocument.h"

namespace {

using namespace testsupport;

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
        WriteFileBytes(pictures[0], JpegFrameHeaderOnly(100, 50));
        WriteFileBytes(pictures[1], JpegFrameHeaderOnly(20000, 4000));
        WriteFileBytes(pictures[2], CountingPng(2, 1, 8, 2));
        WriteFileBytes(pictures[3], CountingPng(3, 2, 8, 6));
        // The colour key is the first pixel of the second row: 31 + 7, 31 + 14, 31 + 21.
        WriteFileBytes(pictures[4], CountingPng(3, 2, 8, 2, {0, 38, 0, 45, 0, 52}));
        WriteFileBytes(pictures[5], CountingPng(2, 2, 16, 2));
        WriteFileBytes(mp3, Cat({SilentMp3Frame(), SilentMp3Frame()}));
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
