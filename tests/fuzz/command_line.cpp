// libFuzzer target: the command line's option parsing and its sub-commands, apply above all,
// on a small movie and replacement files in a private folder. The input's first byte picks
// the sub-command; the rest, split at zero bytes, gives the arguments after it. A one-byte
// argument below 0x28 stands for a word of the table below (an option, a fixture's name,
// ID=FILE); any other argument is taken as it is, except that it can name nothing outside the
// folder: a '/' becomes '_' and ".." becomes "._".
//
// Everything runs in a folder made for the process (on /dev/shm when there is one, so that
// the fsync of every output costs nothing), which is also TMPDIR; before each input the
// fixtures are written again and whatever the previous input left is removed. What the
// program prints goes nowhere: its stdout and stderr streams are swapped for /dev/null
// around each run, while the sanitizers and libFuzzer keep the real standard error.
//
// Seeds: tests/fuzz/seeds/command_line (list, convert, apply with options, export, and apply of
// the export's manifest and PO file).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/MovieExport.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/format/MovieCompression.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

const char* const kCommands[] = {"apply", "list", "convert", "preview", "qr", "urls", "export", "apply"};

const char* const kWords[] = {
    "-o",          "--image",      "--sound",        "--url",         "--text",
    "--qr",        "--compress",   "--strict",       "--trace",       "--json",
    "--help",      "movie.fws",    "movie.cws",      "movie.zws",     "out.swf",
    "-",           "1=picture.png", "5=alpha.png",   "3=photo.jpg",   "7=sound.mp3",
    "9=http://quorvant.example/",  "11=a new text",  "none",          "zlib",
    "lzma",        "--size",       "--margin",       "--url-replace", "0",
    "out.png",     "1=notes.txt",  "5=folder",
    // 0x20 on: the round trip through an export made of movie.fws.
    "--manifest",  "exported/manifest.json",  "--po",  "texts.po",  "--dry-run",  "--texts-po",  "--force",
    "exported",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
static_assert(kWordCount == 40);

constexpr size_t kMaxArguments = 32;
constexpr size_t kMaxArgumentBytes = 512;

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
        const Bytes movie = ReadFileBytes(QUORVANT_SOURCE_DIR "/samples/sample.swf");
        if (movie.size() < 16) __builtin_trap();
        Bytes cws, zws;
        std::string problem;
        if (!CompressMovie(movie.data(), movie.size(), MovieCompression::Zlib, cws, problem) ||
            !CompressMovie(movie.data(), movie.size(), MovieCompression::Lzma, zws, problem)) {
            __builtin_trap();
        }
        // No fixture is named *.swf: a folder of movies stays empty.
        fixtures = {{"movie.fws", movie},         {"movie.cws", cws},     {"movie.zws", zws},
                    {"picture.png", CountingPng(2, 1, 8, 2)}, {"alpha.png", CountingPng(3, 2, 8, 6)},
                    {"photo.jpg", EncodeJpeg(16, 8)}, {"sound.mp3", Cat({SilentMp3Frame(), SilentMp3Frame()})}, {"notes.txt", {'n', 'o', 't', 'e', 's'}}};
        // An export of movie.fws with its PO file, as `apply --manifest` and `--po` read them.
        Reset();
        {
            RecordingMessages quiet;
            ScopedMessages scope(quiet);
            if (ExportMovie((work / "movie.fws").string(), work / "exported", (work / "texts.po").string(), false, true) != 0)
                __builtin_trap();
        }
        for (const auto& entry : fs::recursive_directory_iterator(work / "exported")) {
            if (entry.is_regular_file())
                fixtures.emplace_back(fs::relative(entry.path(), work).string(), ReadFileBytes(entry.path().string()));
        }
        fixtures.emplace_back("texts.po", ReadFileBytes((work / "texts.po").string()));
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
        for (const auto& [name, bytes] : fixtures) {
            fs::create_directories((work / name).parent_path(), ec);
            WriteFileBytes((work / name).string(), bytes);
        }
        fs::current_path(work, ec);
        if (ec) __builtin_trap();
    }
};

// The argument as the command line gets it: a word of the table, or the bytes with every way
// out of the folder taken away.
std::string Argument(const uint8_t* data, size_t size)
{
    if (size == 1 && data[0] < kWordCount) return kWords[data[0]];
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
            // The URL rules' regular expressions match in linear time: they are fuzzed too.
            arguments.push_back(Argument(data + start, end - start));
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
