// libFuzzer target: the command line's option parsing and its sub-commands, apply above all,
// on a small movie and replacement files in a private folder. The input's first byte picks
// the sub-command; the rest, split at zero bytes, gives the arguments after it. A one-byte
// argument below 0x20 stands for a word of the table below (an option, a fixture's name,
// ID=FILE); any other argument is taken as it is, except that it can name nothing outside the
// folder: a '/' becomes '_' and ".." becomes "._".
//
// Everything runs in a folder made for the process (on /dev/shm when there is one, so that
// the fsync of every output costs nothing), which is also TMPDIR; before each input the
// fixtures are written again and whatever the previous input left is removed. What the
// program prints goes nowhere: its stdout and stderr streams are swapped for /dev/null
// around each run, while the sanitizers and libFuzzer keep the real standard error.
//
// Seeds: tests/fuzz/seeds/command_line.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "cli/CliCommand.h"
#include "swf/MovieCompression.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kCommands[] = {"apply", "list", "convert", "preview", "qr", "urls", "apply", "apply"};

const char* const kWords[] = {
    "-o",          "--image",      "--sound",        "--url",         "--text",
    "--qr",        "--compress",   "--strict",       "--trace",       "--json",
    "--help",      "movie.fws",    "movie.cws",      "movie.zws",     "out.swf",
    "-",           "1=picture.png", "5=alpha.png",   "3=photo.jpg",   "7=sound.mp3",
    "9=http://quorvant.example/",  "11=a new text",  "none",          "zlib",
    "lzma",        "--size",       "--margin",       "--url-replace", "0",
    "out.png",     "1=notes.txt",  "5=folder",
};
static_assert(sizeof kWords / sizeof kWords[0] == 32);

constexpr size_t kMaxArguments = 32;
constexpr size_t kMaxArgumentBytes = 512;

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

// A PNG of `width` x `height` (truecolour, with alpha when `alpha`) whose samples count up.
Bytes MakePng(uint32_t width, uint32_t height, bool alpha)
{
    const uint32_t channels = alpha ? 4 : 3;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t i = 0; i < width * channels; ++i) raw.push_back(static_cast<uint8_t>(y * 31 + i * 7));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) __builtin_trap();
    packed.resize(packedSize);
    Bytes png = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

// A baseline JPEG of 16 x 8 grey-to-red pixels made with libjpeg.
Bytes MakeJpeg()
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(16 * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(cinfo.next_scanline * 30 + i * 5);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// Two MPEG-1 Layer III frames, 128 kbit/s, 44100 Hz: 417 bytes each.
Bytes MakeMp3()
{
    Bytes bytes;
    for (int i = 0; i < 2; ++i) {
        const Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        bytes.resize(bytes.size() + 413, 0x00);
    }
    return bytes;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A stream buffer that keeps nothing.
class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Sandbox {
    fs::path root;
    fs::path work;  // the current folder of every run, where the fixtures are
    fs::path temporary;
    std::vector<std::pair<std::string, Bytes>> fixtures;
    fs::path start;  // the fuzzer's own current folder, given back after every run
    std::FILE* null = nullptr;
    NullBuffer nothing;

    Sandbox()
    {
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
        std::error_code ec;
        start = fs::current_path(ec);
        std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path(ec)) / "quorvant-fuzz-cli-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        root = pattern;
        work = root / "work";
        temporary = root / "tmp";
        const Bytes movie = ReadAll(QUORVANT_SOURCE_DIR "/samples/sample.swf");
        if (movie.size() < 16) __builtin_trap();
        Bytes cws, zws;
        std::string problem;
        if (!CompressMovie(movie.data(), movie.size(), MovieCompression::Zlib, cws, problem) ||
            !CompressMovie(movie.data(), movie.size(), MovieCompression::Lzma, zws, problem)) {
            __builtin_trap();
        }
        // No fixture is named *.swf: a folder of movies stays empty.
        fixtures = {{"movie.fws", movie},         {"movie.cws", cws},     {"movie.zws", zws},
                    {"picture.png", MakePng(2, 1, false)}, {"alpha.png", MakePng(3, 2, true)},
                    {"photo.jpg", MakeJpeg()},    {"sound.mp3", MakeMp3()}, {"notes.txt", {'n', 'o', 't', 'e', 's'}}};
        null = std::fopen("/dev/null", "w");
        if (!null) __builtin_trap();
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    ~Sandbox()
    {
        std::error_code ignored;
        fs::current_path(start, ignored);
        fs::remove_all(root, ignored);
    }

    // The fixtures as they were, and nothing else.
    void Reset()
    {
        std::error_code ec;
        fs::current_path(root, ec);
        fs::remove_all(work, ec);
        fs::remove_all(temporary, ec);
        fs::create_directories(work / "folder");
        fs::create_directories(temporary);
        for (const auto& [name, bytes] : fixtures) WriteAll(work / name, bytes);
        fs::current_path(work, ec);
        if (ec) __builtin_trap();
    }
};

// The argument as the command line gets it: a word of the table, or the bytes with every way
// out of the folder taken away.
std::string Argument(const uint8_t* data, size_t size)
{
    if (size == 1 && data[0] < 0x20) return kWords[data[0] % (sizeof kWords / sizeof kWords[0])];
    std::string text(reinterpret_cast<const char*>(data), std::min(size, kMaxArgumentBytes));
    for (char& c : text) {
        if (c == '/') c = '_';
    }
    for (size_t at; (at = text.find("..")) != std::string::npos;) text[at + 1] = '_';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sandbox sandbox;
    if (size == 0) return 0;

    std::vector<std::string> arguments = {"quorvant-cli", kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])]};
    size_t start = 1;
    while (start <= size && arguments.size() < kMaxArguments) {
        size_t end = start;
        while (end < size && data[end] != 0) ++end;
        if (end > start) {
            const std::string argument = Argument(data + start, end - start);
            // Regular expressions of the URL rules are std::regex patterns, whose matching time
            // grows without bound on purpose-made patterns; their own target fuzzes the rules.
            if (argument.rfind("--url-regex", 0) != 0) arguments.push_back(argument);
        }
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    sandbox.Reset();
    std::FILE* const out = stdout;
    std::FILE* const err = stderr;
    std::streambuf* const cout = std::cout.rdbuf(&sandbox.nothing);
    std::streambuf* const cerr = std::cerr.rdbuf(&sandbox.nothing);
    stdout = sandbox.null;
    stderr = sandbox.null;
    const int status = RunCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    stdout = out;
    stderr = err;
    std::cout.rdbuf(cout);
    std::cerr.rdbuf(cerr);
    std::clearerr(sandbox.null);
    // libFuzzer names its corpus and crash files relative to the folder it started in.
    std::error_code ec;
    fs::current_path(sandbox.start, ec);
    if (status != 0 && status != 1 && status != 2) __builtin_trap();
    return 0;
}
