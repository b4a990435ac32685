#include "conversion/FileKind.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

// Up to 64 bytes from the start of a regular file; fewer at its end, none when it cannot be
// read. Only a regular file is opened: nothing waits on a pipe here, and the file errors that
// the command line reports stay as the failed operation left them.
size_t Head(const std::string& path, unsigned char (&head)[64])
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return n;
}

bool At(const unsigned char* head, size_t size, size_t offset, const char* bytes)
{
    const size_t n = std::strlen(bytes);
    return offset + n <= size && std::memcmp(head + offset, bytes, n) == 0;
}

}  // namespace

std::string SoundFileKind(const std::string& path)
{
    unsigned char h[64];
    const size_t n = Head(path, h);
    if (At(h, n, 0, "RIFF") && At(h, n, 8, "WAVE")) return "a WAV file";
    if (At(h, n, 0, "RF64") && At(h, n, 8, "WAVE")) return "a WAV file";
    if (At(h, n, 0, "FORM") && (At(h, n, 8, "AIFF") || At(h, n, 8, "AIFC"))) return "an AIFF file";
    if (At(h, n, 0, "fLaC")) return "a FLAC file";
    if (At(h, n, 0, "OggS")) {
        // The first page holds the stream's identification header after its 27-byte header
        // and its segment table.
        const size_t body = n > 26 ? 27 + size_t{h[26]} : n;
        if (At(h, n, body, "\x01vorbis")) return "an Ogg Vorbis file";
        if (At(h, n, body, "OpusHead")) return "an Opus file";
        if (At(h, n, body, "\x7f" "FLAC")) return "a FLAC file";
        return "an Ogg file";
    }
    if (At(h, n, 0, ".snd")) return "an AU file";
    if (At(h, n, 0, "caff")) return "a CAF file";
    if (At(h, n, 0, "wvpk")) return "a WavPack file";
    // An ID3v2 tag, or the 11 set bits of an MPEG audio frame's sync word.
    if (At(h, n, 0, "ID3") || (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return "an MP3 file";
    return {};
}

std::string PictureFormatName(const std::string& path)
{
    unsigned char h[64];
    const size_t n = Head(path, h);
    return PictureFormatName(h, n);
}

std::string PictureFormatName(const unsigned char* h, size_t n)
{
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return "JPEG";
    if (At(h, n, 0, "\x89PNG\r\n\x1a\n")) return "PNG";
    if (At(h, n, 0, "GIF87a") || At(h, n, 0, "GIF89a")) return "GIF";
    if (At(h, n, 0, "BM")) return "BMP";
    if (At(h, n, 0, "RIFF") && At(h, n, 8, "WEBP")) return "WebP";
    if (At(h, n, 0, "II*") || (n >= 4 && h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == '*')) return "TIFF";
    return {};
}

std::string PictureFileKind(const std::string& path)
{
    const std::string name = PictureFormatName(path);
    if (name.empty()) return {};
    return "a " + name + " file";
}
