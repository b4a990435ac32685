// Fuzzes the MP3 frame scan over arbitrary files: every frame it gives must be a Layer III
// frame of a known length that the file really holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "swf/media/Mp3File.h"

namespace {

// The input as a file: an anonymous in-memory file, opened again through its /proc name.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("mp3", 0)) {}
    ~MemoryFile()
    {
        if (fd_ >= 0) close(fd_);
    }
    std::string Fill(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) __builtin_trap();
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) __builtin_trap();
            done += static_cast<size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    Mp3File mp3;
    if (!mp3.Open(file.Fill(data, size))) __builtin_trap();
    static Mp3Frame frame;
    size_t bytes = 0;
    while (mp3.NextFrame(frame)) {
        const int32_t length = frame.Length();
        if (frame.layer != 1 || frame.version == 1 || !frame.IsValid()) __builtin_trap();
        if (length < 4 || length > Mp3Frame::kMaxFrameBytes) __builtin_trap();
        if (frame.data[0] != 0xFF || (frame.data[1] & 0xE0) != 0xE0) __builtin_trap();
        bytes += static_cast<size_t>(length);
        // Frames never overlap, so they cannot hold more than the file.
        if (bytes > size) __builtin_trap();
    }
    return 0;
}
