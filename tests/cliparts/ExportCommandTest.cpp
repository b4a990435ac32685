// quorvant-cli export on fixture movies: the manifest, the files read back by PIL and
// Python's wave module, their SHA-256 by hashlib, the PO file by gettext's own tools; a
// compressed movie, an earlier export, folders, and the shared corpus.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/SwfBuilder.h"
#include "support/TestSupport.h"

using namespace testsupport;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The tests run the command-line program as a separate process on movies built in memory, then
// check the files it writes with independent tools. Shell() runs a command and captures its status
// and text, Cli() puts the program in front, and Independent() has a Python script describe an
// export folder as JSON keyed by relative file name. Fixture supplies a movie whose source bytes
// are known, so exported files can be compared with them. The tests write to temporary folders of
// their own and do not depend on one another.
struct Result {
    // Stays -1 when the pipe cannot be opened or the command is ended by a signal, so it never
    // equals a real exit status.
    int status = -1;
    std::string out;
};

// Runs a shell command; stdout and stderr together.
Result Shell(const std::string& command)
{
    Result result;
    // popen hands the text to the shell, so callers quote their paths. The appended redirection
    // binds to the last command of a pipeline; earlier commands keep their own stderr.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) result.out.append(block, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Result Cli(const std::string& arguments)
{
    return Shell(Quote(QUORVANT_CLI) + " " + arguments);
}

Json ReadJson(const std::string& path)
{
    std::ifstream in(path);
    // parse throws on an absent or malformed file, which fails the calling test.
    return Json::parse(in);
}

// What PIL, wave and hashlib find in the folder.
Json Independent(const std::string& folder)
{
    const Result r = Shell("/usr/bin/python3 " + Quote(READ_EXPORT_SCRIPT) + " " + Quote(folder));
    // The script's output is reported before the parse below, which throws when that output is not
    // JSON.
    EXPECT_EQ(r.status, 0) << r.out;
    return Json::parse(r.out);
}

Bytes Mp3Frame(uint8_t fill)
{
    // The length follows from the header: 144 * 128000 / 44100 is 417.96, cut to 417 because the
    // padding bit is clear.
    Bytes frame(417, fill);  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
    // 0xFF 0xFB is the sync pattern with MPEG-1, Layer III and no checksum. In 0x90 the high
    // nibble selects 128 kbit/s and the low one 44100 Hz without padding.
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x64;
    return frame;
}

Bytes Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Three bytes per pixel, row after row, with no padding at the row ends.
    Bytes rgb;
    for (int i = 0; i < width * height; ++i) {
        rgb.push_back(r);
        rgb.push_back(g);
        rgb.push_back(b);
    }
    return rgb;
}

// The fixture: a bitmap of each kind, sounds of three formats, a button URL, edit texts.
struct Fixture {
    Bytes jpeg = EncodeJpeg(8, 8, Flat(8, 8, 200, 100, 50), 100);
    Bytes tables;
    Bytes image;
    // One alpha value for each of the 64 pixels. Zero, full and very small values are mixed so
    // that division by alpha meets its special cases.
    Bytes alpha = {255, 0, 128, 64, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8,  //
                   255, 0, 128, 64, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8,  //
                   255, 0, 128, 64, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8,  //
                   255, 0, 128, 64, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes frames = Cat({Mp3Frame(0x11), Mp3Frame(0x22)});
    // Two stereo frames of little-endian 16-bit samples: 16 and -16, then the extremes -32768 and
    // 32767.
    Bytes pcm = {0x10, 0x00, 0xF0, 0xFF, 0x00, 0x80, 0xFF, 0x7F};

    // One picture is split into its coding tables and its image data, which go into separate tags;
    // neither half is a complete JPEG file by itself.
    Fixture() { EncodeJpegAbbreviated(8, 8, Flat(8, 8, 10, 200, 30), tables, image, 100); }

    Bytes Movie(uint8_t version, const std::string& text, const std::string& url) const
    {
        EditTextField field;
        field.id = 20;
        field.fontId = 1;
        field.fontHeight = 240;
        field.initialText = text;
        // This field has no text. It still belongs in the manifest's list but must not produce a
        // PO entry.
        EditTextField empty;
        empty.id = 21;
        empty.initialText = "";
        SwfBuilder builder(version);
        // The sound flags pack format, rate, sample size and channels: 2 << 4 | 3 << 2 | 2 | 1 is
        // MP3, 44100 Hz, 16 bits, stereo. Sound 7 is uncompressed at 11025 Hz and sound 8 is
        // ADPCM. The U16(0) before the MP3 frames is the SeekSamples field, and the stray marker
        // pair before the second JPEG is likewise something the exported file must not contain.
        builder.LongTag(swftag::JpegTables, tables)
            .LongTag(swftag::DefineBits, DefineBitsBody(1, image))
            .LongTag(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(2, Cat({StrayMarkerPair(), jpeg})))
            .LongTag(swftag::DefineBitsJpeg3, DefineBitsJpeg3Body(3, jpeg, alpha))
            // 2 x 1, A R G B premultiplied: opaque red; half-covered 0x40 grey (0x80 unmultiplied)
            .LongTag(swftag::DefineBitsLossless2, LosslessBody(4, 5, 2, 1, {255, 255, 0, 0, 128, 64, 64, 64}))
            // 2 x 1 colour-mapped, 2 colours, the row padded to 4
            .LongTag(swftag::DefineBitsLossless, LosslessBody(5, 3, 2, 1, {9, 8, 7, 250, 251, 252, 1, 0, 0, 0}, 2))
            .LongTag(swftag::DefineSound, DefineSoundBody(6, 2 << 4 | 3 << 2 | 2 | 1, 2304, Cat({U16(0), frames})))
            .LongTag(swftag::DefineSound, DefineSoundBody(7, 3 << 4 | 1 << 2 | 2 | 1, 2, pcm))
            .LongTag(swftag::DefineSound, DefineSoundBody(8, 1 << 4 | 1 << 2 | 2, 100, Bytes(30, 3)))
            .Tag(swftag::DefineButton2, DefineButton2Body(9, {{0x0008, ActionGetUrl(url, "_blank")}}))
            .Tag(swftag::DefineEditText, DefineEditTextBody(field))
            .Tag(swftag::DefineEditText, DefineEditTextBody(empty));
        return builder.ShowFrame().End().Build();
    }
};

// Returns a reference into the list, so the list has to outlive the result.
const Json& EntryOf(const Json& list, int id, const char* key = "id")
{
    for (const Json& e : list) {
        if (e[key] == id) return e;
    }
    // Static, because a reference to a local value would dangle after the return. The failure is
    // recorded without stopping the test.
    static const Json none;
    ADD_FAILURE() << "no entry " << id;
    return none;
}

TEST(ExportCommand, FilesManifestAndTextsOfAFixtureMovie)
{
    TempDir dir;
    const Fixture fixture;
    const std::string movie = dir.File("sample.swf");
    WriteFileBytes(movie, fixture.Movie(8, "Hello \"you\"", "http://example.com/start"));
    const std::string out = dir.File("out");
    const Result r = Cli("export " + Quote(movie) + " -o " + Quote(out) + " --texts-po " + Quote(dir.File("texts.po")));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("sound 8 has no file"), std::string::npos) << r.out;

    const Json manifest = ReadJson(out + "/manifest.json");
    EXPECT_EQ(manifest["manifest"], 1);
    EXPECT_EQ(manifest["movie"], "sample.swf");
    EXPECT_EQ(manifest["signature"], "FWS");
    EXPECT_EQ(manifest["compression"], "none");
    EXPECT_EQ(manifest["version"], 8);
    EXPECT_EQ(manifest["codePage"], "UTF-8");

    // Every list's entries hold the keys `list --json` gives, and images and sounds the file;
    // "preview" is left out (no picture is decoded for one, so it could not mean what list's does).
    const Result listed = Cli("list --json " + Quote(movie) + " 2>/dev/null");
    ASSERT_EQ(listed.status, 0);
    const Json list = Json::parse(listed.out.substr(listed.out.find('{')));
    for (const char* name : {"images", "sounds", "urls", "editTexts"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(manifest[name].size(), list[name].size());
        for (size_t i = 0; i < list[name].size(); ++i) {
            for (const auto& [key, value] : list[name][i].items()) {
                if (key == "preview") {
                    EXPECT_FALSE(manifest[name][i].contains(key));
                    continue;
                }
                ASSERT_TRUE(manifest[name][i].contains(key)) << key;
                EXPECT_EQ(manifest[name][i][key], value) << key;
            }
        }
    }

    const Json files = Independent(out);
    struct Want {
        const char* list;
        int id;
        const char* file;
    };
    const Want wants[] = {{"images", 1, "images/1.jpg"}, {"images", 2, "images/2.jpg"}, {"images", 3, "images/3.png"},
                          {"images", 4, "images/4.png"}, {"images", 5, "images/5.png"}, {"sounds", 6, "sounds/6.mp3"},
                          {"sounds", 7, "sounds/7.wav"}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.file);
        const Json& entry = EntryOf(manifest[w.list], w.id);
        EXPECT_EQ(entry["file"], w.file);
        ASSERT_TRUE(files.contains(w.file));
        EXPECT_EQ(entry["sha256"], files[w.file]["sha256"]);
    }
    const Json& adpcm = EntryOf(manifest["sounds"], 8);
    EXPECT_TRUE(adpcm["file"].is_null());
    EXPECT_TRUE(adpcm["sha256"].is_null());
    EXPECT_EQ(adpcm["formatName"], "ADPCM");
    EXPECT_EQ(files.size(), 8u);  // with manifest.json

    // JPEG files open as JPEG; their bytes are the JPEG data the records hold.
    EXPECT_EQ(files["images/1.jpg"]["format"], "JPEG");
    EXPECT_EQ(files["images/1.jpg"]["width"], 8);
    EXPECT_EQ(ReadFileBytes(out + "/images/2.jpg"), fixture.jpeg);
    // The DefineBits picture: flat (10, 200, 30) at quality 100, within JPEG's rounding.
    const Json& bits = files["images/1.jpg"]["pixels"];
    for (size_t i = 0; i < bits.size(); i += 4) {
        EXPECT_NEAR(bits[i].get<int>(), 10, 3);
        EXPECT_NEAR(bits[i + 1].get<int>(), 200, 3);
        EXPECT_NEAR(bits[i + 2].get<int>(), 30, 3);
    }

    // The JPEG3 with alpha: PIL's alpha is the plane; its colours are the JPEG's (as PIL
    // decodes the JPEG file on its own) divided by alpha.
    WriteFileBytes(dir.File("alone.jpg"), fixture.jpeg);
    fs::create_directories(dir.File("alone"));
    fs::rename(dir.File("alone.jpg"), dir.File("alone/alone.jpg"));
    const Json alone = Independent(dir.File("alone"));
    const Json& jpegPixels = alone["alone.jpg"]["pixels"];
    const Json& png3 = files["images/3.png"];
    EXPECT_EQ(png3["mode"], "RGBA");
    ASSERT_EQ(png3["pixels"].size(), 8u * 8 * 4);
    for (size_t i = 0; i < 64; ++i) {
        const int a = fixture.alpha[i];
        EXPECT_EQ(png3["pixels"][i * 4 + 3], a) << i;
        for (size_t k = 0; k < 3; ++k) {
            const int c = jpegPixels[i * 4 + k];
            const int want = a == 0 ? 0 : std::min(255, (c * 255 * 2 + a) / (2 * a));
            EXPECT_EQ(png3["pixels"][i * 4 + k], want) << i << " " << k;
        }
    }
    // Lossless2: opaque red, then 0x40 of alpha 0x80 is 0x80.
    EXPECT_EQ(files["images/4.png"]["mode"], "RGBA");
    EXPECT_EQ(files["images/4.png"]["pixels"], Json({255, 0, 0, 255, 128, 128, 128, 128}));
    // Lossless colour-mapped: indices 1 and 0 of the table, no alpha.
    EXPECT_EQ(files["images/5.png"]["mode"], "RGB");
    EXPECT_EQ(files["images/5.png"]["pixels"], Json({250, 251, 252, 255, 9, 8, 7, 255}));

    // Sounds: the MP3 frames without SeekSamples; the WAV's samples and format.
    EXPECT_EQ(ReadFileBytes(out + "/sounds/6.mp3"), fixture.frames);
    const Json& wav = files["sounds/7.wav"];
    EXPECT_EQ(wav["channels"], 2);
    EXPECT_EQ(wav["bits"], 16);
    EXPECT_EQ(wav["rate"], 11025);
    EXPECT_EQ(wav["frames"], "1000f0ff0080ff7f");

    // The PO file: valid for msgfmt; with every msgid copied to its msgstr by msgen, Python's
    // gettext finds each text under its context. The empty edit text has no entry.
    const std::string po = dir.File("texts.po");
    Result check = Shell("msgfmt --check --statistics -o /dev/null " + Quote(po));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("0 translated messages, 2 untranslated messages"), std::string::npos) << check.out;
    check = Shell("msgen " + Quote(po) + " | msgfmt -o " + Quote(dir.File("texts.mo")) + " -");
    ASSERT_EQ(check.status, 0) << check.out;
    check = Shell("/usr/bin/python3 -c " +
                  Quote("import gettext,sys\n"
                        "t=gettext.GNUTranslations(open(sys.argv[1],'rb'))\n"
                        "print(t.pgettext('edittext:20','Hello \"you\"') == 'Hello \"you\"')\n"
                        "print(t.pgettext('url:9','http://example.com/start') == 'http://example.com/start')\n"
                        "print(t.info()['project-id-version'])\n") +
                  " " + Quote(dir.File("texts.mo")));
    EXPECT_EQ(check.out, "True\nTrue\nsample.swf\n");
    EXPECT_EQ(Shell("grep -c 'msgctxt' " + Quote(po)).out, "2\n");
}

TEST(ExportCommand, AnSwf5MovieGivesItsCp932TextsAsUtf8)
{
    TempDir dir;
    const Fixture fixture;
    const std::string movie = dir.File("old.swf");
    // こんにちは in Shift_JIS.
    WriteFileBytes(movie, fixture.Movie(5, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", "http://example.jp/"));
    // The PO file is placed inside the output folder here, so both kinds of output have to share
    // it.
    const Result r = Cli("export " + Quote(movie) + " -o " + Quote(dir.File("out")) + " --texts-po " +
                         Quote(dir.File("out/old.po")));
    ASSERT_EQ(r.status, 0) << r.out;
    const Json manifest = ReadJson(dir.File("out/manifest.json"));
    // The movie's version decides the code page: 5 gives CP932, where the fixture of version 8
    // gave UTF-8.
    EXPECT_EQ(manifest["codePage"], "CP932");
    EXPECT_EQ(EntryOf(manifest["editTexts"], 20)["initialText"], "こんにちは");
    const Result po = Shell("msgen " + Quote(dir.File("out/old.po")) + " | msgfmt -o " + Quote(dir.File("old.mo")) +
                            " - && /usr/bin/python3 -c " +
                            Quote("import gettext,sys\nt=gettext.GNUTranslations(open(sys.argv[1],'rb'))\n"
                                  "print(t.pgettext('edittext:20','こんにちは'))\n") +
                            " " + Quote(dir.File("old.mo")));
    EXPECT_EQ(po.out, "こんにちは\n");
}

Bytes ZlibMovie(const Bytes& movie)
{
    // The first 8 bytes (signature, version and length) stay uncompressed in a CWS movie.
    // compressBound gives the worst-case size for the rest, so compress2 has room enough.
    uLongf size = compressBound(movie.size() - 8);
    Bytes out(8 + size);
    std::copy(movie.begin(), movie.begin() + 8, out.begin());
    out[0] = 'C';
    compress2(out.data() + 8, &size, movie.data() + 8, movie.size() - 8, 9);
    // compress2 has replaced size with the length actually written, and the unused tail is cut
    // off.
    out.resize(8 + size);
    return out;
}

TEST(ExportCommand, ACompressedMovieGivesTheFilesOfItsUncompressedForm)
{
    TempDir dir;
    const Fixture fixture;
    const Bytes plain = fixture.Movie(8, "x", "http://a.example/");
    WriteFileBytes(dir.File("plain.swf"), plain);
    WriteFileBytes(dir.File("packed.swf"), ZlibMovie(plain));
    ASSERT_EQ(Cli("export " + Quote(dir.File("plain.swf")) + " -o " + Quote(dir.File("a"))).status, 0);
    const Result r = Cli("export " + Quote(dir.File("packed.swf")) + " -o " + Quote(dir.File("b")));
    ASSERT_EQ(r.status, 0) << r.out;
    const Json manifest = ReadJson(dir.File("b/manifest.json"));
    EXPECT_EQ(manifest["signature"], "CWS");
    EXPECT_EQ(manifest["compression"], "zlib");
    Json a = Independent(dir.File("a"));
    Json b = Independent(dir.File("b"));
    // The manifests differ by design in signature and compression, so they are taken out before
    // the two folders are compared.
    a.erase("manifest.json");
    b.erase("manifest.json");
    EXPECT_EQ(a.size(), 7u);
    EXPECT_EQ(a, b);
}

TEST(ExportCommand, AnEarlierExportIsKeptUnlessForced)
{
    TempDir dir;
    const Fixture fixture;
    WriteFileBytes(dir.File("m.swf"), fixture.Movie(8, "x", "http://a.example/"));
    const std::string out = dir.File("out");
    ASSERT_EQ(Cli("export " + Quote(dir.File("m.swf")) + " -o " + Quote(out)).status, 0);
    // Different contents make an overwrite visible, which an identical second export would hide.
    WriteFileBytes(out + "/images/2.jpg", Str("edited by the user"));
    Result r = Cli("export " + Quote(dir.File("m.swf")) + " -o " + Quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("--force"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(out + "/images/2.jpg"), Str("edited by the user"));
    // A PO file of the same name is kept too.
    WriteFileBytes(dir.File("t.po"), Str("mine"));
    // The output folder is a new one, so the existing PO file is the one thing that can make this
    // export refuse.
    r = Cli("export " + Quote(dir.File("m.swf")) + " -o " + Quote(dir.File("other")) + " --texts-po " +
            Quote(dir.File("t.po")));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(ReadFileBytes(dir.File("t.po")), Str("mine"));
    r = Cli("export --force " + Quote(dir.File("m.swf")) + " -o " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.out;
    // With --force the user's edit is replaced by the original JPEG bytes.
    EXPECT_EQ(ReadFileBytes(out + "/images/2.jpg"), fixture.jpeg);
}

TEST(ExportCommand, BadInputAndUsage)
{
    TempDir dir;
    WriteFileBytes(dir.File("not.swf"), Str("hello, this is no movie"));
    struct Case {
        std::string arguments;
        // Status 1 stands for input that could not be processed, 2 for a command line that is
        // wrong in itself.
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"export " + Quote(dir.File("not.swf")) + " -o " + Quote(dir.File("o1")), 1, "not a SWF movie"},
        {"export " + Quote(dir.File("absent.swf")) + " -o " + Quote(dir.File("o2")), 1, "absent.swf"},
        {"export " + Quote(dir.File("not.swf")), 2, "-o DIR"},
        {"export --in-dir " + Quote(dir.Path().string()), 2, "--out-dir"},
        {"export --in-dir " + Quote(dir.Path().string()) + " --out-dir x --texts-po a/b.po", 2, "names a file"},
        {"export " + Quote(dir.File("not.swf")) + " -o x -j 2", 2, "-j"},
        {"export --in-dir " + Quote(dir.File("absent")) + " --out-dir " + Quote(dir.File("o3")), 1, "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = Cli(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // A rejected movie must not leave a manifest that would pass for a finished export.
    EXPECT_FALSE(fs::exists(dir.File("o1/manifest.json")));
}

TEST(ExportCommand, AFolderOfMoviesOneOfThemBroken)
{
    TempDir dir;
    const Fixture fixture;
    const fs::path movies = dir.Path() / "movies";
    fs::create_directories(movies);
    WriteFileBytes((movies / "one.swf").string(), fixture.Movie(8, "one", "http://1.example/"));
    // This movie covers two things at once: an extension in other letter case and a compressed
    // body.
    WriteFileBytes((movies / "Two.SWF").string(), ZlibMovie(fixture.Movie(6, "two", "http://2.example/")));
    // Three bytes carry the signature but no complete header, so this file is taken up as a movie
    // and then fails.
    WriteFileBytes((movies / "broken.swf").string(), Str("FWS"));
    WriteFileBytes((movies / "readme.txt").string(), Str("not a movie"));
    const std::string out = dir.File("exports");
    const Result r = Cli("export --in-dir " + Quote(movies.string()) + " --out-dir " + Quote(out) +
                         " -j 2 --texts-po texts.po");
    // One failure makes the whole run end with 1, although the other movies are exported in full.
    EXPECT_EQ(r.status, 1) << r.out;
    // The match starts at the bracket and leaves out what precedes it, since two parallel jobs
    // have no fixed finishing order.
    EXPECT_NE(r.out.find("] broken.swf: failed (exit 1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] one.swf: ok ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] Two.SWF: ok ("), std::string::npos) << r.out;
    // The total is 3 because readme.txt is not counted as a movie.
    EXPECT_NE(r.out.find("quorvant-cli export: 3 movies, 2 ok, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("quorvant-cli export: failed: broken.swf"), std::string::npos) << r.out;
    EXPECT_EQ(ReadJson(out + "/one/manifest.json")["movie"], "one.swf");
    EXPECT_EQ(ReadJson(out + "/Two/manifest.json")["compression"], "zlib");
    // In folder mode the PO name is a bare file name, placed in the folder of the movie it belongs
    // to; that is why a/b.po is refused as a usage error above.
    EXPECT_TRUE(fs::exists(out + "/Two/texts.po"));
    EXPECT_EQ(ReadFileBytes(out + "/one/images/2.jpg"), fixture.jpeg);
    EXPECT_FALSE(fs::exists(out + "/readme"));
    EXPECT_FALSE(fs::exists(out + "/broken/manifest.json"));
}

// Every movie of the shared corpus is exported, each file of each manifest is there with its
// digest, and the manifest lists what `list --json` lists.
TEST(ExportCommand, EveryMovieOfTheCorpus)
{
    const fs::path corpus = CorpusDir("movies");
    if (corpus.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    TempDir dir;
    const std::string out = dir.File("exports");
    const Result r = Cli("export --in-dir " + Quote(corpus.string()) + " --out-dir " + Quote(out) + " -j 2");
    // Just the last 4000 characters are shown, as the output of a large corpus would bury the
    // summary at its end.
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    int movies = 0;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".swf") continue;
        ++movies;
        const std::string folder = out + "/" + entry.path().stem().string();
        ASSERT_TRUE(fs::exists(folder + "/manifest.json")) << name;
        const Json manifest = ReadJson(folder + "/manifest.json");
        EXPECT_EQ(manifest["movie"], name);
        for (const char* list : {"images", "sounds"}) {
            for (const Json& item : manifest[list]) {
                if (item["file"].is_null()) continue;
                ++files;
                EXPECT_TRUE(fs::is_regular_file(folder + "/" + item["file"].get<std::string>())) << name;
                // A SHA-256 digest has 32 bytes, so its hexadecimal form has 64 characters.
                EXPECT_EQ(item["sha256"].get<std::string>().size(), 64u);
            }
        }
    }
    // An empty corpus folder would otherwise pass without a check having been made.
    EXPECT_GT(movies, 0);
    // hashlib agrees with the digests of the first movies' files.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        // Five folders are enough to compare digests without starting Python for the whole corpus.
        // Directory order is unspecified, so which five they are can vary.
        if (checked++ == 5) break;
        const Json manifest = ReadJson((entry.path() / "manifest.json").string());
        const Json independent = Independent(entry.path().string());
        for (const char* list : {"images", "sounds"}) {
            for (const Json& item : manifest[list]) {
                if (item["file"].is_null()) continue;
                EXPECT_EQ(item["sha256"], independent[item["file"].get<std::string>()]["sha256"]);
            }
        }
    }
    std::printf("%d movies, %d files\n", movies, files);
}

}  // namespace
