// quorvant-cli apply: registers replacements for the items of a movie, as the editor's
// replacement commands do, and runs the rebuild pass into a new movie file.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/MovieLoading.h"
#include "cli/MovieWriting.h"
#include "cli/PictureCheck.h"
#include "cli/ReplacementFiles.h"
#include "platform/FileAccess.h"
#include "platform/PrivateFolder.h"
#include "platform/Messages.h"
#include "png/Trace.h"
#include "swf/SwfContainer.h"
#include "platform/TextCodec.h"
#include "qr/QrImageWriter.h"
#include "swf/SwfDocument.h"

namespace {

namespace fs = std::filesystem;

struct ApplyOptions {
    std::string movie;
    std::string output;
    std::vector<std::string> images;
    std::vector<std::string> sounds;
    std::vector<std::string> urls;
    std::vector<std::string> texts;
    std::vector<std::string> qrs;
    bool strict = false;
    std::string compress;  // empty: the input's compression
};

// One ID=VALUE option.
struct Request {
    uint16_t id = 0;
    std::string value;
};

// What was registered, to be told and checked once the movie is written.
struct Registered {
    enum Kind { Image, Sound, Url, Text } kind;
    uint16_t id;
    std::string shown;  // what the user gave, as they typed it
    std::string bytes;  // for URLs and texts: the movie bytes
    std::string note;   // said after the item's line
};

// The folder for the QR pictures of one run, made on first use and removed with everything
// in it at the end of the run.
class QrFolder {
public:
    // The folder; empty when it cannot be made.
    const std::string& Path()
    {
        if (folder_.Path().empty()) folder_.Create();
        return folder_.Path();
    }

private:
    PrivateFolder folder_;
};

// Keeps the latest registration of an item: a later option for the same item replaces it.
void Note(std::vector<Registered>& done, Registered entry)
{
    std::erase_if(done, [&entry](const Registered& r) { return r.kind == entry.kind && r.id == entry.id; });
    done.push_back(std::move(entry));
}

int Usage(const std::string& message)
{
    std::cerr << "quorvant-cli apply: " << message << "\n";
    return kExitUsage;
}

void Complain(const std::string& message)
{
    std::cerr << "quorvant-cli apply: " << message << "\n";
}

// Runs a registration of a file; when it failed because the file could not be read, says
// why after the program's own messages.
template <typename Registration>
bool Registers(Registration registration, const std::string& path)
{
    ClearLastFileError();
    if (registration()) return true;
    if (LastFileError().Failed()) Complain("cannot read " + path + ": " + LastFileError().reason);
    return false;
}

std::optional<uint16_t> ParseId(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const unsigned long value = std::stoul(text);
    if (value > 0xFFFF) return {};
    return static_cast<uint16_t>(value);
}

std::optional<int64_t> ParseNumber(const std::string& text)
{
    const size_t digits = text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text.size() > 10 + digits ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return {};
    }
    return std::stoll(text);
}

// Splits ID=VALUE options; false (after a usage message) for one without an ID.
bool ParseRequests(const std::vector<std::string>& options, const char* option, std::vector<Request>& requests)
{
    for (const std::string& text : options) {
        const size_t equals = text.find('=');
        const std::optional<uint16_t> id = equals == std::string::npos ? std::nullopt : ParseId(text.substr(0, equals));
        if (!id) {
            Usage(std::string(option) + " expects ID=VALUE with a character id from 0 to 65535, not \"" + text + "\"");
            return false;
        }
        requests.push_back({*id, text.substr(equals + 1)});
    }
    return true;
}

std::string CodePageName(CodePage codePage)
{
    return codePage == CodePage::Cp932 ? "CP932" : "UTF-8";
}

// The movie bytes of a string the user typed, or nothing (after a message) when the movie's
// code page cannot hold it or it is longer than a record holds.
std::optional<std::string> MovieBytes(const std::string& typed, CodePage codePage, const std::string& what)
{
    std::optional<std::string> bytes = DisplayToBytes(typed, codePage);
    if (!bytes) {
        Complain(what + " has characters that the movie's code page (" + CodePageName(codePage) +
                 ") cannot hold: \"" + typed + "\"");
        return {};
    }
    if (bytes->find('\0') != std::string::npos) {
        Complain(what + " contains a zero byte");
        return {};
    }
    if (bytes->size() > kMaxTextBytes) {
        Complain(what + " is " + std::to_string(bytes->size()) + " bytes long in the movie's code page (" +
                 CodePageName(codePage) + "); at most " + std::to_string(kMaxTextBytes) + " bytes fit");
        return {};
    }
    return bytes;
}

const SoundEntry* FindSound(const SwfDocument& document, uint16_t id)
{
    for (const auto& entry : document.sounds) {
        if (entry->id == id) return entry.get();
    }
    return nullptr;
}

bool ListsUrlOf(const SwfDocument& document, uint16_t buttonId)
{
    for (const auto& entry : document.urls) {
        if (entry->buttonId == buttonId) return true;
    }
    return false;
}

// QR=TEXT[,SIZE[,MARGIN]]: trailing fields that are numbers are the size and the margin.
void SplitQrValue(const std::string& value, std::string& text, std::optional<int64_t>& size, int64_t& margin)
{
    text = value;
    std::vector<int64_t> numbers;
    while (numbers.size() < 2) {
        const size_t comma = text.rfind(',');
        if (comma == std::string::npos) break;
        const std::optional<int64_t> number = ParseNumber(text.substr(comma + 1));
        if (!number) break;
        numbers.insert(numbers.begin(), *number);
        text.resize(comma);
    }
    if (!numbers.empty()) size = numbers[0];
    if (numbers.size() == 2) margin = numbers[1];
}

// Makes the QR picture of the request and registers it; false after a message.
bool RegisterQr(SwfDocument& document, const Request& request, QrFolder& folder, std::vector<Registered>& done)
{
    const int32_t index = document.FindImageById(request.id);
    if (index < 0) {
        Complain("the movie lists no bitmap with id " + std::to_string(request.id));
        return false;
    }
    const ImageEntry& entry = *document.images.At(index);
    std::string text;
    std::optional<int64_t> size;
    int64_t margin = 0;
    SplitQrValue(request.value, text, size, margin);
    // The picture proposed for a bitmap is as large as its smaller side.
    const int64_t side = size.value_or(std::min(entry.width, entry.height));
    const std::string bytes = EncodeQrText(text);
    const std::string what = "the QR text for bitmap " + std::to_string(request.id);
    if (bytes.empty()) {
        Complain(what + " is empty");
        return false;
    }
    if (bytes.size() > static_cast<size_t>(kQrMaxTextBytes) || bytes.find('\0') != std::string::npos) {
        Complain(what + " is " + std::to_string(bytes.size()) + " bytes long or holds a zero byte; at most " +
                 std::to_string(kQrMaxTextBytes) + " bytes can be encoded");
        return false;
    }
    if (side < kQrMinImageSize || side > kQrMaxImageSize) {
        Complain("the QR picture for bitmap " + std::to_string(request.id) + " must be from " +
                 std::to_string(kQrMinImageSize) + " to " + std::to_string(kQrMaxImageSize) + " pixels wide, not " +
                 std::to_string(side) + (size ? "" : " (the bitmap's smaller side); give a size"));
        return false;
    }
    if (margin < 0 || margin > kQrMaxMargin) {
        Complain("the QR margin for bitmap " + std::to_string(request.id) + " must be from 0 to " +
                 std::to_string(kQrMaxMargin) + " modules");
        return false;
    }
    if (folder.Path().empty()) {
        Complain("no temporary folder for the QR pictures");
        return false;
    }
    // Each bitmap gets its own picture: the pictures are read again when the movie is written.
    const std::string path = (fs::path(folder.Path()) / ("temp_qr_" + std::to_string(request.id) + ".jpg")).string();
    std::error_code ec;
    QrImageWriter writer(static_cast<int32_t>(side), path);
    writer.Generate(bytes, static_cast<int32_t>(margin));
    if (!fs::is_regular_file(path, ec)) {
        Complain("the QR picture for bitmap " + std::to_string(request.id) +
                 " could not be made (the text cannot be encoded, or the margin is too wide)");
        return false;
    }
    if (!document.RegisterImage(request.id, path)) return false;
    Note(done, {Registered::Image, request.id, "QR code of \"" + text + "\"", {}, {}});
    return true;
}

int32_t SampleRateOf(uint16_t rateCode)
{
    return rateCode == 1 ? 11025 : rateCode == 2 ? 22050 : 44100;
}

// Why the item did not come out as registered; empty when it did.
std::string CheckWritten(const SwfDocument& document, const SwfDocument& result, Registered& r)
{
    switch (r.kind) {
    case Registered::Image: {
        const ImageReplacement& want = *document.imageReplacements.At(document.FindImageReplacement(r.id));
        const int32_t i = result.FindImageById(r.id);
        const ImageEntry* got = result.images.At(i);
        const uint8_t kind = want.sourceKind == SourceJpeg ? ImageKindJpeg2 : ImageKind24Bit;
        if (got && got->kind == kind && got->width == want.width && got->height == want.height) return {};
        return "its picture could not be read or decoded when the movie was written";
    }
    case Registered::Sound: {
        const SoundReplacement& want = *document.soundReplacements.At(document.FindSoundReplacement(r.id));
        const SoundEntry* got = FindSound(result, r.id);
        if (got && got->formatName == "MP3" && got->rate == SampleRateOf(want.rateCode)) return {};
        return "its MP3 file could not be read when the movie was written";
    }
    case Registered::Url:
        for (const auto& entry : result.urls) {
            if (entry->buttonId == r.id && entry->url != r.bytes) return "the button's actions could not be rewritten";
        }
        return {};
    case Registered::Text: {
        const EditTextEntry* got = result.editTexts.At(result.FindEditTextById(r.id));
        if (got && got->initialText == r.bytes) return {};
        return "the field could not be rewritten";
    }
    }
    return {};
}

std::string Describe(const SwfDocument& document, const Registered& r, CodePage codePage)
{
    const std::string id = std::to_string(r.id);
    switch (r.kind) {
    case Registered::Image: {
        const ImageReplacement& want = *document.imageReplacements.At(document.FindImageReplacement(r.id));
        const char* kind = want.sourceKind == SourceJpeg            ? "JPEG"
                           : want.sourceKind == SourcePngTruecolour ? "PNG"
                                                                    : "PNG with alpha";
        return "bitmap " + id + ": " + r.shown + " (" + kind + ", " + std::to_string(want.width) + " x " +
               std::to_string(want.height) + ")";
    }
    case Registered::Sound: {
        const SoundReplacement& want = *document.soundReplacements.At(document.FindSoundReplacement(r.id));
        return "sound " + id + ": " + r.shown + " (MP3, " + std::to_string(SampleRateOf(want.rateCode)) + " Hz, " +
               (want.stereo ? "stereo" : "mono") + ")";
    }
    case Registered::Url: return "URL of button " + id + ": " + BytesToDisplay(r.bytes, codePage);
    case Registered::Text: return "text " + id + ": \"" + BytesToDisplay(r.bytes, codePage) + "\"";
    }
    return {};
}

int RunApply(const ApplyOptions& options)
{
    std::optional<MovieCompression> compression;
    if (!options.compress.empty()) {
        compression = CompressionFromName(options.compress);
        if (!compression) return Usage("--compress expects none, zlib or lzma, not \"" + options.compress + "\"");
    }
    std::vector<Request> images, sounds, urls, texts, qrs;
    if (!ParseRequests(options.images, "--image", images) || !ParseRequests(options.sounds, "--sound", sounds) ||
        !ParseRequests(options.urls, "--url", urls) || !ParseRequests(options.texts, "--text", texts) ||
        !ParseRequests(options.qrs, "--qr", qrs)) {
        return kExitUsage;
    }
    // Opened as the editor opens a movie: its size limit and its judgement of what a movie is.
    LoadedMovie loaded = LoadMovie(options.movie);
    if (!loaded.failure.empty()) {
        Complain(loaded.failure);
        return kExitFailure;
    }
    SwfDocument& document = *loaded.document;
    const CodePage codePage = CodePageForVersion(document.Version());
    const MovieCompression outputCompression = compression.value_or(loaded.compression);

    // Every request is tried, so that one run reports every refusal.
    bool refused = false;
    std::vector<Registered> done;
    ReplacementFiles files(options.strict);
    for (const Request& r : images) {
        std::optional<std::string> file;
        if (document.FindImageById(r.id) < 0) {
            Complain("the movie lists no bitmap with id " + std::to_string(r.id));
            refused = true;
        } else if (!(file = files.Picture(r.id, r.value))) {
            refused = true;
        } else if (!Registers([&] { return document.RegisterImage(r.id, *file); }, r.value)) {
            refused = true;
        } else if (const std::string problem = PictureDecodeProblem(*file); !problem.empty()) {
            // What the registration accepts from the file's head must also decode in full.
            document.RemoveImageReplacement(document.FindImageReplacement(r.id));
            Complain("the picture for bitmap " + std::to_string(r.id) + " (" + r.value + ") is refused: " + problem);
            refused = true;
        } else {
            Note(done, {Registered::Image, r.id, r.value, {}, {}});
        }
    }
    QrFolder qrFolder;
    for (const Request& r : qrs) {
        if (!RegisterQr(document, r, qrFolder, done)) refused = true;
    }
    for (const Request& r : sounds) {
        std::optional<std::string> file;
        if (!FindSound(document, r.id)) {
            Complain("the movie lists no sound with id " + std::to_string(r.id));
            refused = true;
        } else if (!(file = files.Sound(r.id, r.value))) {
            refused = true;
        } else if (Registers([&] { return document.RegisterSound(r.id, *file); }, r.value)) {
            Note(done, {Registered::Sound, r.id, r.value, {}, {}});
        } else {
            refused = true;
        }
    }
    for (const Request& r : urls) {
        const std::string what = "the URL for button " + std::to_string(r.id);
        if (!ListsUrlOf(document, r.id)) {
            Complain("the movie lists no URL of a button with id " + std::to_string(r.id));
            refused = true;
            continue;
        }
        // The editor refuses an empty URL and one that is only its input's preset prefix.
        if (r.value.empty() || r.value == "http://") {
            ShowPlainMessage("URLを正しく入力して下さい。");
            refused = true;
            continue;
        }
        const std::optional<std::string> bytes = MovieBytes(r.value, codePage, what);
        if (!bytes) {
            refused = true;
            continue;
        }
        document.RegisterUrl(r.id, *bytes);
        Note(done, {Registered::Url, r.id, r.value, *bytes, {}});
    }
    for (const Request& r : texts) {
        if (document.FindEditTextById(r.id) < 0) {
            Complain("the movie lists no edit text with id " + std::to_string(r.id));
            refused = true;
            continue;
        }
        const std::optional<std::string> bytes = MovieBytes(r.value, codePage, "the text for edit text " + std::to_string(r.id));
        if (!bytes) {
            refused = true;
            continue;
        }
        // An empty text empties the field; the editor warns about it and goes on.
        if (bytes->empty()) ShowPlainMessage("テキストが未入力です。続行するとテキストが消去されます。");
        document.RegisterText(r.id, *bytes);
        Note(done, {Registered::Text, r.id, r.value, *bytes, {}});
    }
    if (refused) {
        Complain("nothing was written");
        return kExitFailure;
    }

    // "-o -" sends the movie to standard output; the lines about the run then go to stderr.
    const bool toStdout = options.output == "-";
    std::ostream& report = toStdout ? std::cerr : std::cout;
    TraceSink previousTrace;
    if (toStdout && CliOptions().trace) {
        previousTrace = SetTraceSink([](std::string_view line) { std::cerr << line; });
    }

    // The pass runs once, into memory. Its result is read back and checked: an item that did
    // not come out as registered fails the run before anything is written, and the bytes
    // checked are the bytes written.
    StreamPtr out(CreateMemoryWriter());
    const bool built = document.RebuildInto(out.get());
    if (toStdout && CliOptions().trace) SetTraceSink(previousTrace);
    auto* movie = static_cast<MemoryWriter*>(out.get());
    if (!built || movie->Failed()) {
        Complain("nothing was written");
        return kExitFailure;
    }
    if (!done.empty()) {
        // The result's own analysis repeats what the movie's showed; it stays quiet.
        RecordingMessages quiet;
        std::unique_ptr<SwfDocument> result;
        {
            ScopedMessages scope(quiet);
            result = std::make_unique<SwfDocument>(movie->Data(), static_cast<uint32_t>(movie->Size()));
        }
        bool failed = false;
        for (Registered& r : done) {
            const std::string why = CheckWritten(document, *result, r);
            if (!why.empty()) {
                Complain(Describe(document, r, codePage) + " was not replaced: " + why);
                failed = true;
            }
        }
        if (failed) {
            Complain("nothing was written");
            return kExitFailure;
        }
    }

    // The checked movie in the compression asked for.
    std::vector<uint8_t> packed;
    if (!PackMovie("apply", movie->Data(), static_cast<size_t>(movie->Size()), outputCompression, packed)) {
        return kExitFailure;
    }
    const size_t written = packed.size();
    if (toStdout) {
        std::cout.flush();
        if (std::fwrite(packed.data(), 1, written, stdout) != written || std::fflush(stdout) != 0) {
            Complain("cannot write standard output: " + ErrorFromErrno(errno).reason);
            return kExitFailure;
        }
    } else if (!WriteMovieFile(options.output, packed.data(), written)) {
        Complain("cannot write " + options.output + ": " + LastFileError().reason);
        return kExitFailure;
    }
    for (const Registered& r : done) report << Describe(document, r, codePage) << r.note << "\n";
    report << "wrote " << (toStdout ? std::string("standard output") : options.output) << " (" << written
           << " bytes, compression " << CompressionName(outputCompression) << "), " << done.size()
           << (done.size() == 1 ? " item" : " items") << " replaced\n";
    return kExitOk;
}

const CliCommandRegistrar kApplyCommand(
    "apply", "Replaces bitmaps, sounds, button URLs and edit texts of a movie and writes the new movie",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ApplyOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read (FWS, CWS or ZWS)")->required();
        sub.add_option("-o,--output", options->output, "The movie to write (may be MOVIE itself; - for standard output)")
            ->required();
        // Each occurrence takes one value, so an option may come before MOVIE.
        sub.add_option("--image", options->images,
                       "ID=FILE: a picture for bitmap ID: JPEG, PNG, GIF (its first frame), BMP or WebP")
            ->allow_extra_args(false);
        sub.add_option("--sound", options->sounds,
                       "ID=FILE: a sound for sound ID: MP3, WAV, FLAC, Ogg Vorbis, Opus or another kind libsndfile reads")
            ->allow_extra_args(false);
        sub.add_option("--url", options->urls, "ID=URL: a new URL for the get-URL actions of button ID")
            ->allow_extra_args(false);
        sub.add_option("--text", options->texts, "ID=TEXT: a new initial text for edit text ID (may be empty)")
            ->allow_extra_args(false);
        sub.add_option("--compress", options->compress,
                       "none, zlib or lzma: the compression of the movie written (default: the input's)");
        sub.add_option("--qr", options->qrs,
                       "ID=TEXT[,SIZE[,MARGIN]]: a QR Code picture of TEXT for bitmap ID, SIZE pixels square "
                       "(default: the bitmap's smaller side) with MARGIN white modules (default 0)")
            ->allow_extra_args(false);
        sub.add_flag("--strict", options->strict,
                     "Take only what the editor takes: baseline JPEGs, truecolour PNGs and MP3 files of 44100, "
                     "22050 or 11025 Hz, and refuse everything else with the editor's messages");
        sub.footer(
            "Pictures and sounds the editor would refuse are converted first, each conversion said on stderr: "
            "progressive and other non-baseline JPEGs are transcoded losslessly to baseline, CMYK JPEGs become RGB "
            "JPEGs of quality 95, PNGs of other colour types and depths, GIF, BMP and WebP pictures become lossless "
            "bitmaps (with alpha when they have transparent pixels); sounds at other rates or in other formats are "
            "resampled to 44100, 22050 or 11025 Hz (the nearest not above their own) and encoded as MP3 at 128 "
            "kbit/s (64 for mono). "
            "IDs are character ids as `quorvant-cli list` shows them (for --url the button id). Texts and URLs "
            "are converted to the movie's code page: CP932 for SWF version 5 and lower, UTF-8 from version 6. "
            "Exit status: 0 when everything was replaced and written, 1 when a replacement was refused or the "
            "movie could not be read or written (nothing is written then), 2 for a usage error.\n" +
            std::string(kMovieFilesHelp) +
            "\nThe movie is written in the input's compression unless --compress names another. "
            "LZMA-compressed movies are read by players from SWF version 13 on; asked for an older version, "
            "apply says so in a warning and writes the movie all the same.");
        return [options] { return RunApply(*options); };
    });

}  // namespace
