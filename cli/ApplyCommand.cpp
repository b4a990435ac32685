// quorvant-cli apply: registers replacements for the items of a movie, as the editor's
// replacement commands do, and runs the rebuild pass into a new movie file.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliMessages.h"
#include "cli/CodeStringsPo.h"
#include "cli/DryRunReport.h"
#include "cli/EditTextFields.h"
#include "cli/KindOptions.h"
#include "cli/FolderBatch.h"
#include "cli/FolderDiff.h"
#include "cli/GlyphOptions.h"
#include "cli/Manifest.h"
#include "cli/ManifestApply.h"
#include "cli/MovieLoading.h"
#include "cli/MovieWriting.h"
#include "cli/PictureCheck.h"
#include "cli/ReplacementFiles.h"
#include "cli/StaticTextApply.h"
#include "cli/UrlRules.h"
#include "platform/FileAccess.h"
#include "conversion/FileKind.h"
#include "platform/PrivateFolder.h"
#include "platform/Messages.h"
#include "png/PngImage.h"
#include "png/Trace.h"
#include "swf/format/SwfContainer.h"
#include "platform/TextCodec.h"
#include "qr/QrEncoder.h"
#include "qr/QrImageWriter.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/document/SwfDocument.h"
#include "swf/text/FontGlyphs.h"

namespace {

namespace fs = std::filesystem;

struct ApplyOptions {
    std::string movie;
    std::string output;
    // The ID=VALUE options of each kind of replacement, in the order given.
    std::array<std::vector<std::string>, kReplacementKindCount> values;
    bool strict = false;
    std::string compress;  // empty: the input's compression
    std::shared_ptr<UrlRules> urlRules = std::make_shared<UrlRules>();
    std::string manifest;  // an exported folder's manifest.json
    std::string po;        // a translated PO file
    bool dryRun = false;
    bool json = false;     // with dryRun: one JSON object on stdout
    // Folder mode: every movie of inDir with its export's manifest, written to outDir.
    std::string inDir;
    std::string outDir;
    int jobs = 0;
    std::string fit = "adopt";
    std::string report;    // folder mode: the before/after page of the batch
    // What a PO entry whose msgid is no longer the movie's text does: skip, apply or refuse.
    std::string poStale = "skip";
    bool inPlace = false;    // folder mode: --out-dir may be --in-dir
    bool jsonLines = false;  // with json: the object on one line (folder mode)
    GlyphCliOptions glyphs;
    std::vector<std::string> staticTexts;  // --static-text ID=TEXT
};

// One ID=VALUE option.
struct Request {
    uint16_t id = 0;
    std::string value;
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

const CliContext kCli("apply");

int Usage(const std::string& message)
{
    return kCli.Fail(message, kExitUsage);
}

void Complain(const std::string& message)
{
    // The fixed lines are in the catalogue; the others are said in English.
    kCli.Say(Translated(message.c_str()));
}

// The last line of a run that was refused: a dry run does not end as if it had gone well.
std::string NothingWritten(const ApplyOptions& options)
{
    return options.dryRun ? "the dry run failed: this apply would be refused, and write nothing"
                          : "nothing was written";
}

// Whether a PO entry's translation is registered. Not when the movie holds that text already,
// nor when the movie's text is no longer the entry's msgid (the PO file is older than the
// movie) unless --po-stale apply; said in `warnings`. A translation longer than the field's
// MaxLength, which the field would cut, is one of the `problems`.
bool TakePoChange(const ApplyOptions& options, const SwfDocument& document, CodePage codePage,
                  const std::map<uint16_t, EditTextFieldInfo>& fields, const ExportedChange& change,
                  std::vector<std::string>& warnings, std::vector<std::string>& problems)
{
    std::vector<std::string> current;
    if (change.kind == ReplacementKind::Text) {
        if (const EditTextEntry* entry = document.editTexts.At(document.FindEditTextById(change.id))) {
            current.push_back(BytesToDisplay(entry->initialText, codePage));
        }
    } else {
        for (const auto& entry : document.urls) {
            if (entry->buttonId == change.id) current.push_back(BytesToDisplay(entry->url, codePage));
        }
    }
    // An item the movie does not list is told when it is registered.
    if (current.empty()) return true;
    if (std::all_of(current.begin(), current.end(), [&](const std::string& text) { return text == change.value; })) {
        return false;
    }
    const std::string where = options.po + ": " + change.context + ": ";
    if (std::find(current.begin(), current.end(), change.msgid) == current.end()) {
        const std::string stale = where + "the movie's text changed since the PO file was made";
        if (options.poStale == "refuse") {
            problems.push_back(stale + " (--po-stale refuse)");
            return false;
        }
        if (options.poStale != "apply") {
            warnings.push_back(stale + "; not applied (--po-stale apply applies it)");
            return false;
        }
        warnings.push_back(stale + "; applied all the same (--po-stale apply)");
    }
    if (change.kind == ReplacementKind::Text) {
        const auto field = fields.find(change.id);
        const size_t characters = Utf8Characters(change.value);
        if (field != fields.end() && field->second.maxLength && characters > *field->second.maxLength) {
            problems.push_back(where + "the translation is " + std::to_string(characters) +
                               " characters long; the field holds at most " +
                               std::to_string(*field->second.maxLength) +
                               " (its MaxLength) and would cut it; the entry is refused");
            return false;
        }
    }
    return true;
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
bool ParseRequests(const std::vector<std::string>& options, const std::string& option, std::vector<Request>& requests)
{
    for (const std::string& text : options) {
        const size_t equals = text.find('=');
        const std::optional<uint16_t> id = equals == std::string::npos ? std::nullopt : ParseId(text.substr(0, equals));
        if (!id) {
            Usage(option + " expects ID=VALUE with a character id from 0 to 65535, not \"" + text + "\"");
            return false;
        }
        requests.push_back({*id, text.substr(equals + 1)});
    }
    return true;
}

// Adds the requests of an exported folder's manifest and of a PO file in front of the
// options' own: an option for the same item wins. False after the problems were told.
bool AddExportedRequests(const ApplyOptions& options, const SwfDocument& document, CodePage codePage,
                         std::array<std::vector<Request>, kReplacementKindCount>& requests,
                         std::map<uint16_t, std::string>& staticTexts)
{
    std::vector<ExportedChange> changes;
    std::vector<std::string> problems;
    bool ok = true;
    std::vector<std::string> warnings;
    if (!options.manifest.empty()) ok = ReadManifestChanges(options.manifest, codePage, changes, problems) && ok;
    // The PO file's translations come after the manifest's strings and win over them.
    if (!options.po.empty()) ok = ReadPoChanges(options.po, changes, problems, warnings) && ok;
    std::array<std::vector<Request>, kReplacementKindCount> found;
    const std::map<uint16_t, EditTextFieldInfo> fields = EditTextFields(document.Data(), document.Size());
    // Nothing is taken from files that could not be read.
    if (!ok) changes.clear();
    const std::map<uint16_t, std::string> currentStatic =
        changes.empty() ? std::map<uint16_t, std::string>() : CurrentStaticTexts(document.Data(), document.Size());
    std::map<uint16_t, std::string> foundStatic;
    for (const ExportedChange& change : changes) {
        if (change.staticText) {
            if (TakeStaticTextChange(change, currentStatic, options.po, options.poStale, warnings, problems)) {
                foundStatic[change.id] = change.value;
            }
            continue;
        }
        // A bitmap's picture or QR option wins over the file of the manifest alike.
        auto given = [&](ReplacementKind kind) {
            const std::vector<Request>& list = requests[KindIndex(kind)];
            return std::any_of(list.begin(), list.end(), [&change](const Request& r) { return r.id == change.id; });
        };
        const bool overridden =
            given(change.kind) || (change.kind == ReplacementKind::Bitmap && given(ReplacementKind::Qr));
        if (overridden) continue;
        if (change.fromPo && !TakePoChange(options, document, codePage, fields, change, warnings, problems)) {
            continue;
        }
        std::vector<Request>& list = found[KindIndex(change.kind)];
        std::erase_if(list, [&change](const Request& r) { return r.id == change.id; });
        list.push_back({change.id, change.value});
    }
    for (const std::string& warning : warnings) Complain("warning: " + warning);
    for (const std::string& problem : problems) Complain(problem);
    if (!ok || !problems.empty()) return false;
    for (size_t k = 0; k < found.size(); ++k) requests[k].insert(requests[k].begin(), found[k].begin(), found[k].end());
    // The --static-text options win over the files.
    for (const auto& [id, text] : foundStatic) staticTexts.emplace(id, text);
    return true;
}


// The movie bytes of a string the user typed, or nothing (after a message) when the movie's
// code page cannot hold it or it is longer than a record holds (`maxBytes`).
std::optional<std::string> MovieBytes(const std::string& typed, CodePage codePage, const std::string& what,
                                      size_t maxBytes)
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
    if (bytes->size() > maxBytes) {
        Complain(what + " is " + std::to_string(bytes->size()) + " bytes long in the movie's code page (" +
                 CodePageName(codePage) + "); at most " + std::to_string(maxBytes) + " bytes fit");
        return {};
    }
    return bytes;
}

// ID=TEXT[,SIZE[,MARGIN]] of --qr: the fields are split at commas; "\," is a comma of the
// text and "\\" a backslash (any other backslash stays as it is). SIZE and MARGIN must be
// numbers. False with `problem` set when they are not, or when there are more fields.
bool SplitQrValue(const std::string& value, std::string& text, std::optional<int64_t>& size, int64_t& margin,
                  std::string& problem)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size() && (value[i + 1] == ',' || value[i + 1] == '\\')) {
            fields.back() += value[++i];
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    text = fields[0];
    if (fields.size() > 3) {
        problem = "--qr expects ID=TEXT[,SIZE[,MARGIN]], not \"" + value +
                  "\": write \\, for a comma of the text and \\\\ for a backslash";
        return false;
    }
    static const char* const kNames[] = {"", "size", "margin"};
    for (size_t f = 1; f < fields.size(); ++f) {
        const std::optional<int64_t> number = fields[f].empty() ? std::nullopt : ParseNumber(fields[f]);
        if (!number) {
            problem = std::string("the QR ") + kNames[f] + " \"" + fields[f] + "\" in --qr \"" + value +
                      "\" is not a number (write \\, for a comma of the text)";
            return false;
        }
        if (f == 1) size = *number;
        if (f == 2) margin = *number;
    }
    return true;
}

// What the registrations of one run share.
struct ApplyRun {
    SwfDocument& document;
    CodePage codePage;
    ReplacementFiles& files;
    QrFolder& qrFolder;
    std::vector<Registered>& done;
};

// The decoded pictures kept for the rebuild hold at most this many bytes of pixels together;
// the pictures beyond are decoded again when the movie is written.
constexpr uint64_t kMaxKeptPixelBytes = uint64_t{256} << 20;

uint64_t KeptPixelBytes(const SwfDocument& document)
{
    uint64_t bytes = 0;
    for (const auto& replacement : document.imageReplacements) {
        if (replacement->decoded) bytes += replacement->decoded->PixelBytes();
    }
    return bytes;
}

// The files' bytes kept for the rebuild hold at most this many bytes together.
constexpr uint64_t kMaxKeptFileBytes = uint64_t{256} << 20;

uint64_t KeptFileBytes(const SwfDocument& document)
{
    uint64_t bytes = 0;
    for (const auto& replacement : document.imageReplacements) {
        if (replacement->bytes) bytes += replacement->bytes->size();
    }
    return bytes;
}

bool RegisterBitmap(ApplyRun& run, const Request& r)
{
    SwfDocument& document = run.document;
    std::optional<PictureFile> picture = run.files.Picture(r.id, r.value);
    if (!picture) return false;
    // Pixels a conversion decoded go to the lossless record as they are: decoded in full
    // already, they need no check.
    if (picture->pixels) {
        if (!Registers([&] { return document.RegisterImagePixels(r.id, std::move(picture->pixels), picture->alpha); },
                       r.value)) {
            return false;
        }
        Note(run.done, {ReplacementKind::Bitmap, r.id, r.value, {}, {}, picture->format});
        return true;
    }
    // The bytes read once are registered, checked and written; a file that could not be read
    // is registered by name, and the registration says why it cannot be. Beyond what is kept
    // of the files together, a file of the user's is read again when the movie is written.
    const std::shared_ptr<const std::vector<uint8_t>> bytes = picture->bytes;
    const bool keep = bytes && (picture->readThrough || KeptFileBytes(document) + bytes->size() <= kMaxKeptFileBytes);
    const bool registered = Registers(
        [&] {
            return keep ? document.RegisterImageBytes(r.id, picture->path, bytes)
                        : document.RegisterImage(r.id, picture->path);
        },
        r.value);
    if (!registered) return false;
    // What the registration accepts from the file's head must also decode in full. A JPEG a
    // conversion made has been read through already (its coefficients, every scan, damage
    // refused), so it is not decoded again only to be checked.
    std::shared_ptr<PngImage> decoded;
    std::string problem;
    if (!picture->readThrough) {
        problem = bytes ? PictureDecodeProblem(*bytes, &decoded, &run.files.Budget())
                        : PictureDecodeProblem(picture->path, &decoded, &run.files.Budget());
    }
    if (!problem.empty()) {
        document.RemoveImageReplacement(document.FindImageReplacement(r.id));
        Complain("the picture for bitmap " + std::to_string(r.id) + " (" + r.value + ") is refused: " + problem);
        return false;
    }
    // The rebuild takes the decoded pixels instead of decoding the file again, as long as
    // those kept stay within their budget.
    if (decoded && KeptPixelBytes(document) + decoded->PixelBytes() <= kMaxKeptPixelBytes) {
        document.KeepDecodedPicture(r.id, std::move(decoded));
    }
    Note(run.done, {ReplacementKind::Bitmap, r.id, r.value, {}, {}, picture->format});
    return true;
}

// Makes the QR picture of the request and registers it.
bool RegisterQr(ApplyRun& run, const Request& request)
{
    SwfDocument& document = run.document;
    const ImageEntry& entry = *document.images.At(document.FindImageById(request.id));
    std::string text;
    std::optional<int64_t> size;
    int64_t margin = 0;
    std::string problem;
    if (!SplitQrValue(request.value, text, size, margin, problem)) {
        Complain(problem);
        return false;
    }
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
    if (!QrImageSizeFits(side)) {
        Complain("the QR picture for bitmap " + std::to_string(request.id) + " must be from " +
                 std::to_string(kQrMinImageSize) + " to " + std::to_string(kQrMaxImageSize) + " pixels wide, not " +
                 std::to_string(side) + (size ? "" : " (the bitmap's smaller side); give a size"));
        return false;
    }
    if (!QrMarginFits(margin)) {
        Complain("the QR margin for bitmap " + std::to_string(request.id) + " must be from 0 to " +
                 std::to_string(kQrMaxMargin) + " modules");
        return false;
    }
    // A picture with fewer pixels than the symbol has modules cannot be read.
    {
        auto encoder = std::make_unique<QrEncoder>();
        if (encoder->Encode(QrEncodeOptions{}, bytes.c_str(), 0)) {
            const int64_t least = int64_t{encoder->symbolSize} + 2 * margin;
            if (side < least) {
                Complain("the QR picture for bitmap " + std::to_string(request.id) + " is refused: " +
                         (size ? "the size " : "the bitmap's smaller side ") + std::to_string(side) +
                         " is smaller than the " + std::to_string(encoder->symbolSize) +
                         "-module symbol with its margins: at least " + std::to_string(least) + " pixels" +
                         (size ? "" : "; give a size"));
                return false;
            }
        }
    }
    if (run.qrFolder.Path().empty()) {
        Complain("no temporary folder for the QR pictures");
        return false;
    }
    // Each bitmap gets its own picture: the pictures are read again when the movie is written.
    const std::string path =
        (fs::path(run.qrFolder.Path()) / ("temp_qr_" + std::to_string(request.id) + ".jpg")).string();
    std::error_code ec;
    QrImageWriter writer(static_cast<int32_t>(side), path);
    writer.Generate(bytes, static_cast<int32_t>(margin));
    if (!fs::is_regular_file(path, ec)) {
        Complain("the QR picture for bitmap " + std::to_string(request.id) +
                 " could not be made (the text cannot be encoded, or the margin is too wide)");
        return false;
    }
    if (!document.RegisterImage(request.id, path)) return false;
    Note(run.done, {ReplacementKind::Bitmap, request.id, "QR code of \"" + text + "\"", {}, {}, {}});
    return true;
}

bool RegisterSound(ApplyRun& run, const Request& r)
{
    const std::optional<std::string> file = run.files.Sound(r.id, r.value);
    if (!file) return false;
    if (!Registers([&] { return run.document.RegisterSound(r.id, *file); }, r.value)) return false;
    // A converted sound's record counts the source's samples and skips the encoding's delay.
    if (const SoundTiming* timing = run.files.ConvertedTiming(*file)) {
        run.document.SetSoundTiming(r.id, timing->sampleCount, timing->seekSamples);
    }
    Note(run.done, {ReplacementKind::Sound, r.id, r.value, {}, {}, {}});
    return true;
}

bool RegisterUrl(ApplyRun& run, const Request& r)
{
    // The editor refuses an empty URL and one that is only its input's preset prefix.
    if (IsRefusedUrl(r.value)) {
        ShowPlainMessage(MessageCode::UrlRefused, kUrlMessage);
        return false;
    }
    const std::optional<std::string> bytes = MovieBytes(r.value, run.codePage, "the URL for button " + std::to_string(r.id),
                                                        KindInfo(ReplacementKind::Url).maxBytes);
    if (!bytes) return false;
    // The URL is written once the movie is rebuilt, by the same rewriting as the URL rules'.
    Note(run.done, {ReplacementKind::Url, r.id, r.value, *bytes, {}, {}});
    return true;
}

bool RegisterText(ApplyRun& run, const Request& r)
{
    const std::optional<std::string> bytes = MovieBytes(r.value, run.codePage, "the text for edit text " + std::to_string(r.id),
                                                        KindInfo(ReplacementKind::Text).maxBytes);
    if (!bytes) return false;
    // An empty text empties the field; the editor warns about it and goes on.
    if (bytes->empty()) ShowPlainMessage(MessageCode::TextEmpty, kEmptyTextMessage);
    run.document.RegisterText(r.id, *bytes);
    Note(run.done, {ReplacementKind::Text, r.id, r.value, *bytes, {}, {}});
    return true;
}


int32_t SampleRateOf(uint16_t rateCode)
{
    return rateCode == 1 ? 11025 : rateCode == 2 ? 22050 : 44100;
}

// Why an item did not come out as registered in the movie written; empty when it did.
std::string BitmapWritten(const SwfDocument& document, const SwfDocument& result, const Registered& r)
{
    const ImageReplacement& want = *document.imageReplacements.At(document.FindImageReplacement(r.id));
    const ImageEntry* got = result.images.At(result.FindImageById(r.id));
    const uint8_t kind = want.sourceKind == SourceJpeg ? ImageKindJpeg2 : ImageKind24Bit;
    // A JPEG in place of a DefineBitsJPEG4 stays one.
    const bool kindWritten = got && (got->kind == kind || (kind == ImageKindJpeg2 && got->kind == ImageKindJpeg4));
    if (kindWritten && got->width == want.width && got->height == want.height) return {};
    return "its picture could not be read or decoded when the movie was written";
}

std::string SoundWritten(const SwfDocument& document, const SwfDocument& result, const Registered& r)
{
    const SoundReplacement& want = *document.soundReplacements.At(document.FindSoundReplacement(r.id));
    const SoundEntry* got = result.sounds.At(result.FindSoundById(r.id));
    if (got && got->formatName == "MP3" && got->rate == SampleRateOf(want.rateCode)) return {};
    return "its MP3 file could not be read when the movie was written";
}

std::string UrlWritten(const SwfDocument&, const SwfDocument& result, const Registered& r)
{
    for (const auto& entry : result.urls) {
        if (entry->buttonId == r.id && entry->url != r.bytes) return "the button's actions could not be rewritten";
    }
    return {};
}

std::string TextWritten(const SwfDocument&, const SwfDocument& result, const Registered& r)
{
    const EditTextEntry* got = result.editTexts.At(result.FindEditTextById(r.id));
    if (got && got->initialText == r.bytes) return {};
    return "the field could not be rewritten";
}

// The line that tells a registered item.
std::string DescribeBitmap(const SwfDocument& document, const Registered& r, CodePage)
{
    const ImageReplacement& want = *document.imageReplacements.At(document.FindImageReplacement(r.id));
    const char* kind = want.sourceKind == SourceJpeg            ? "JPEG"
                       : want.sourceKind == SourcePngTruecolour ? "PNG"
                                                                : "PNG with alpha";
    // A GIF, WebP or BMP file is named as what it is, beside what it was stored as.
    const std::string given = r.kind != ReplacementKind::Bitmap ? std::string()
                              : r.format                        ? *r.format
                                                                : PictureFormatName(r.shown);
    const bool other = !given.empty() && given != (want.sourceKind == SourceJpeg ? "JPEG" : "PNG");
    return "bitmap " + std::to_string(r.id) + ": " + r.shown + " (" + (other ? given + ", stored as " : "") + kind +
           ", " + std::to_string(want.width) + " x " + std::to_string(want.height) + ")";
}

std::string DescribeSound(const SwfDocument& document, const Registered& r, CodePage)
{
    const SoundReplacement& want = *document.soundReplacements.At(document.FindSoundReplacement(r.id));
    return "sound " + std::to_string(r.id) + ": " + r.shown + " (MP3, " + std::to_string(SampleRateOf(want.rateCode)) +
           " Hz, " + (want.stereo ? "stereo" : "mono") + ")";
}

std::string DescribeUrl(const SwfDocument&, const Registered& r, CodePage codePage)
{
    return "URL of button " + std::to_string(r.id) + ": " + BytesToDisplay(r.bytes, codePage);
}

std::string DescribeText(const SwfDocument&, const Registered& r, CodePage codePage)
{
    return "text " + std::to_string(r.id) + ": \"" + BytesToDisplay(r.bytes, codePage) + "\"";
}

// What apply does with each kind of replacement, in the order of the kinds' table. The
// registration runs once the item is known to be in the movie and says why it refuses.
struct ApplyKind {
    ReplacementKind kind;
    bool (*registers)(ApplyRun& run, const Request& request);
    std::string (*written)(const SwfDocument& document, const SwfDocument& result, const Registered& r);
    std::string (*describe)(const SwfDocument& document, const Registered& r, CodePage codePage);
};

constexpr std::array<ApplyKind, kReplacementKindCount> kApplyKinds{{
    {ReplacementKind::Bitmap, RegisterBitmap, BitmapWritten, DescribeBitmap},
    {ReplacementKind::Qr, RegisterQr, BitmapWritten, DescribeBitmap},
    {ReplacementKind::Sound, RegisterSound, SoundWritten, DescribeSound},
    {ReplacementKind::Url, RegisterUrl, UrlWritten, DescribeUrl},
    {ReplacementKind::Text, RegisterText, TextWritten, DescribeText},
}};

constexpr bool ApplyKindsInOrder()
{
    for (size_t i = 0; i < kApplyKinds.size(); ++i) {
        if (KindIndex(kApplyKinds[i].kind) != i) return false;
    }
    return true;
}
static_assert(ApplyKindsInOrder());

const ApplyKind& ApplyKindOf(ReplacementKind kind)
{
    return kApplyKinds[KindIndex(kind)];
}

std::string CheckWritten(const SwfDocument& document, const SwfDocument& result, const Registered& r)
{
    return ApplyKindOf(r.kind).written(document, result, r);
}

std::string Describe(const SwfDocument& document, const Registered& r, CodePage codePage)
{
    return ApplyKindOf(r.kind).describe(document, r, codePage);
}

// The run, step by step in the order the movie is built. Each step says its own refusals and
// returns false when the run ends there; what it found goes into the run's ApplyOutcome.

using Requests = std::array<std::vector<Request>, kReplacementKindCount>;

// The requests of the options, checked before the movie is opened: kExitOk, or kExitUsage
// after the usage messages.
int ParseApplyRequests(const ApplyOptions& options, Requests& requests, std::map<uint16_t, std::string>& staticTexts)
{
    if (options.poStale != "skip" && options.poStale != "apply" && options.poStale != "refuse") {
        return Usage("--po-stale expects skip, apply or refuse, not \"" + options.poStale + "\"");
    }
    if (const std::string problem = GlyphOptionsProblem(options.glyphs); !problem.empty()) return Usage(problem);
    for (const ReplacementKindInfo& kind : ReplacementKinds()) {
        const size_t k = KindIndex(kind.kind);
        if (!ParseRequests(options.values[k], OptionOf(kind.kind).option, requests[k])) return kExitUsage;
    }
    for (const Request& r : requests[KindIndex(ReplacementKind::Qr)]) {
        std::string text;
        std::optional<int64_t> size;
        int64_t margin = 0;
        std::string problem;
        if (!SplitQrValue(r.value, text, size, margin, problem)) return Usage(problem);
    }
    if (std::string problem; !ParseStaticTextOptions(options.staticTexts, staticTexts, problem)) return Usage(problem);
    for (const std::string& problem : options.urlRules->usage) Usage(problem);
    if (!options.urlRules->usage.empty()) return kExitUsage;
    return kExitOk;
}

// The movie, opened as the editor opens one: its size limit and its judgement of what a
// movie is. Its document is null after the reason was said.
LoadedMovie LoadApplyMovie(const ApplyOptions& options)
{
    // Both fits scale the bitmap fills of DefineShape2 shapes, which the editor warns it does not.
    MessageContext().strict = options.strict;
    MessageContext().fitHandlesShape2 = true;
    // No preview is shown, so none is decoded.
    LoadedMovie loaded = LoadMovie(options.movie, SwfDocument::Previews::Skipped);
    if (!loaded.failure.empty()) {
        Complain(loaded.failure);
        loaded.document.reset();
    }
    return loaded;
}

// Sends the PNG decoder's trace lines to stderr for its lifetime, when `on`: with "-o -" the
// movie itself goes to stdout.
class TraceToStderr {
public:
    explicit TraceToStderr(bool on) : active_(on)
    {
        if (active_) previous_ = SetTraceSink([](std::string_view line) { std::cerr << line; });
    }
    ~TraceToStderr()
    {
        if (active_) SetTraceSink(previous_);
    }
    TraceToStderr(const TraceToStderr&) = delete;
    TraceToStderr& operator=(const TraceToStderr&) = delete;

private:
    bool active_;
    TraceSink previous_;
};

// Registers every request, so that one run reports every refusal; then the glyphs the new
// texts need and the fit of the shapes.
bool RegisterRequests(const ApplyOptions& options, ApplyRun& run, const Requests& requests,
                      const std::map<uint16_t, std::string>& staticTexts)
{
    SwfDocument& document = run.document;
    bool refused = false;
    for (const ReplacementKindInfo& kind : ReplacementKinds()) {
        for (const Request& r : requests[KindIndex(kind.kind)]) {
            const bool file = kind.kind == ReplacementKind::Bitmap || kind.kind == ReplacementKind::Sound;
            ScopedMessageItem about(kind.kind, r.id, file ? r.value : std::string());
            if (!ListInfo(kind.list).holds(document, r.id)) {
                Complain("the movie lists no " + std::string(kind.item) + " with id " + std::to_string(r.id));
                refused = true;
            } else if (!ApplyKindOf(kind.kind).registers(run, r)) {
                refused = true;
            }
        }
    }
    if (refused) {
        Complain(NothingWritten(options));
        return false;
    }
    // CLI11 took only the names FitChoice knows.
    document.pictureFit = options.fit == "keep" ? PictureFit::Keep : PictureFit::Adopt;
    // Texts into fields drawn with embedded fonts get the glyphs they lack, or are refused.
    if (!PrepareGlyphs(document, options.glyphs, kCli.Lead(), StaticTextCharacters(staticTexts))) {
        Complain("nothing was written");
        return false;
    }
    for (const auto& r : document.imageReplacements) {
        const ImageEntry* old = document.images.At(document.FindImageById(r->id));
        // A PNG or GIF file in a JPEG record is measured by its own header.
        if (old && (old->width <= 0 || old->height <= 0) && (old->dataWidth <= 0 || old->dataHeight <= 0)) {
            Complain("warning: the size of bitmap " + std::to_string(r->id) +
                     " in the movie is unknown; the fills of the shapes showing it are left as they are");
        }
    }
    return true;
}

// The rebuild pass, once, into memory.
bool BuildMovie(const ApplyOptions& options, SwfDocument& document, ApplyOutcome& outcome)
{
    // Records copied unchanged stay where they are in the movie read until they are written.
    outcome.built.reset(new PieceWriter(document.Data(), document.Size()));
    const bool built = document.RebuildInto(outcome.built.get());
    if (!built || outcome.Built().Failed()) {
        Complain(NothingWritten(options));
        return false;
    }
    return true;
}

// The translated strings of the code, then the buttons' new URLs and the URL rules, rewrite
// the rebuilt movie, through one rewriting that brings every size and branch that spans a
// string up to date; the buttons keep their own URLs. The URL rules see the strings
// translated.
bool RewriteStrings(const ApplyOptions& options, ApplyOutcome& outcome)
{
    PieceWriter& movie = outcome.Built();
    std::map<uint16_t, std::string> buttonUrls;
    for (const Registered& r : outcome.done) {
        if (r.kind == ReplacementKind::Url) buttonUrls[r.id] = r.bytes;
    }
    if (!options.po.empty()) {
        movie.Flatten(outcome.rewritten);
        if (!ApplyPoCodeStrings(options.po, outcome.rewritten, outcome.urlLines, outcome.codeStrings)) {
            Complain("nothing was written");
            return false;
        }
        if (outcome.codeStrings == 0) outcome.rewritten.clear();
    }
    if (!options.urlRules->rules.empty() || !buttonUrls.empty()) {
        if (outcome.rewritten.empty()) movie.Flatten(outcome.rewritten);
        if (!RewriteMovieUrls(*options.urlRules, buttonUrls, outcome.rewritten, outcome.urlLines,
                              outcome.urlsRewritten, options.dryRun ? &outcome.dry.urls : nullptr)) {
            Complain("nothing was written");
            return false;
        }
    }
    return true;
}

// The final movie read back and checked: an item that did not come out as registered fails
// the run before anything is written, and the bytes checked are the bytes written.
bool VerifyWritten(const ApplyOptions& options, const SwfDocument& document, CodePage codePage, ApplyOutcome& outcome)
{
    // Each static text reads back as the text it was given.
    if (!outcome.staticTexts.empty()) {
        const std::map<uint16_t, std::string> got =
            CurrentStaticTexts(outcome.FinalBytes(), static_cast<uint32_t>(outcome.FinalSize()));
        bool failed = false;
        for (const auto& [id, text] : outcome.staticTexts) {
            const auto it = got.find(id);
            std::string wanted = text;
            std::erase(wanted, '\r');
            // A text with shaped lines reads back as the glyphs laid out, in the order drawn.
            if (document.glyphPlan) {
                if (const auto laid = document.glyphPlan->staticReadings.find(id);
                    laid != document.glyphPlan->staticReadings.end()) {
                    wanted = laid->second;
                }
            }
            if (it == got.end() || it->second != wanted) {
                Complain("static text " + std::to_string(id) + " was not replaced: it does not read back as \"" +
                         text + "\"");
                failed = true;
            }
        }
        if (failed) {
            Complain(NothingWritten(options));
            return false;
        }
    }
    if (outcome.done.empty()) return true;
    // The result's own analysis repeats what the movie's showed; it stays quiet.
    RecordingMessages quiet;
    {
        ScopedMessages scope(quiet);
        outcome.result = std::make_unique<SwfDocument>(outcome.FinalBytes(), static_cast<uint32_t>(outcome.FinalSize()),
                                                       SwfDocument::Previews::Skipped);
    }
    bool failed = false;
    for (const Registered& r : outcome.done) {
        const std::string why = CheckWritten(document, *outcome.result, r);
        if (!why.empty()) {
            Complain(Describe(document, r, codePage) + " was not replaced: " + why);
            failed = true;
        }
    }
    if (failed) {
        Complain(NothingWritten(options));
        return false;
    }
    return true;
}

// The checked movie in the compression asked for; uncompressed, its bytes as they are.
bool PackWritten(MovieCompression compression, ApplyOutcome& outcome)
{
    outcome.compression = compression;
    if (compression == MovieCompression::None) return true;
    return PackMovie("apply", outcome.FinalBytes(), outcome.FinalSize(), compression, outcome.packed);
}

// The movie into its file, or to standard output.
bool WriteApplied(const ApplyOptions& options, bool toStdout, const ApplyOutcome& outcome)
{
    // The rebuilt movie goes out piece by piece, compressed or rewritten in one block.
    std::vector<PieceWriter::Span> spans;
    if (outcome.WritesPieces()) {
        spans = outcome.Built().Spans();
    } else {
        spans.push_back({outcome.WrittenBytes(), outcome.WrittenSize()});
    }
    if (toStdout) {
        std::cout.flush();
        bool written = true;
        for (const PieceWriter::Span& span : spans) {
            written = written && std::fwrite(span.data, 1, span.size, stdout) == span.size;
        }
        if (!written || std::fflush(stdout) != 0) {
            Complain("cannot write standard output: " + ErrorFromErrno(errno).reason);
            return false;
        }
    } else if (!WriteMovieFile(options.output, spans)) {
        Complain("cannot write " + options.output + ": " + LastFileError().reason);
        return false;
    }
    return true;
}

// What the run did, once it went well: the lines of the URL rules and code strings on stderr,
// a line a replaced item, and the last line on `report`; for a dry run each item's change,
// which with --json goes into the JSON object instead.
void ReportApply(const ApplyOptions& options, bool toStdout, const SwfDocument& document, CodePage codePage,
                 ApplyOutcome& outcome, std::ostream& report)
{
    for (const std::string& line : outcome.urlLines) std::cerr << line << "\n";
    const bool rules = !options.urlRules->rules.empty();
    if (options.dryRun) {
        std::ostream* lines = options.json ? nullptr : &report;
        for (const Registered& r : outcome.done) {
            ReportDryRun(document, outcome.result.get(), outcome.FinalBytes(), outcome.FinalSize(), r,
                         Describe(document, r, codePage) + r.note, codePage, lines, outcome.dry);
        }
        for (const auto& [id, text] : outcome.staticTexts) ReportDryRunStaticText(id, text, lines, outcome.dry);
        outcome.dry.built = true;
        outcome.dry.bytes = outcome.WrittenSize();
        outcome.dry.compression = CompressionName(outcome.compression);
        if (lines) {
            ReportApplied(*lines, true, options.output.empty() ? std::string(Tr("the movie")) : options.output,
                          outcome, rules);
        }
        return;
    }
    for (const Registered& r : outcome.done) report << Describe(document, r, codePage) << r.note << "\n";
    for (const auto& [id, text] : outcome.staticTexts) report << StaticTextLine(id, text) << "\n";
    ReportApplied(report, false, toStdout ? std::string(Tr("standard output")) : options.output, outcome,
                  rules);
}

int RunApply(const ApplyOptions& options, ApplyOutcome& outcome)
{
    Requests requests;
    if (const int status = ParseApplyRequests(options, requests, outcome.staticTexts); status != kExitOk) {
        return status;
    }
    LoadedMovie loaded = LoadApplyMovie(options);
    if (!loaded.document) return kExitFailure;
    SwfDocument& document = *loaded.document;
    const CodePage codePage = CodePageForVersion(document.Version());
    if (!AddExportedRequests(options, document, codePage, requests, outcome.staticTexts)) {
        Complain(NothingWritten(options));
        return kExitFailure;
    }
    // "-o -" sends the movie to standard output; the lines about the run, and the PNG
    // decoder's trace lines of the pictures decoded from here on, then go to stderr.
    const bool toStdout = options.output == "-" && !options.dryRun;
    std::ostream& report = toStdout ? std::cerr : std::cout;
    const TraceToStderr trace(toStdout && CliOptions().trace);

    ReplacementFiles files(options.strict, CliOptions().decodeBudgetMiB << 20);
    QrFolder qrFolder;
    ApplyRun run{document, codePage, files, qrFolder, outcome.done};
    // CLI11 took only the names CompressionChoice knows.
    const MovieCompression compression = CompressionFromName(options.compress).value_or(loaded.compression);
    const bool done = RegisterRequests(options, run, requests, outcome.staticTexts) &&
                      BuildMovie(options, document, outcome) && RewriteStrings(options, outcome) &&
                      MovieWithinLimit("apply", outcome.FinalSize()) &&
                      VerifyWritten(options, document, codePage, outcome) && PackWritten(compression, outcome) &&
                      (options.dryRun || WriteApplied(options, toStdout, outcome));
    if (!done) return kExitFailure;
    ReportApply(options, toStdout, document, codePage, outcome, report);
    return kExitOk;
}

// One movie, or with --dry-run --json one JSON object of what the run found and said.
int RunApplyCommand(const ApplyOptions& options)
{
    if (options.movie.empty()) return Usage("MOVIE is needed (or --in-dir MOVIES for a folder)");
    if (options.output.empty() && !options.dryRun) return Usage("-o OUT is needed (or --dry-run)");
    ApplyOutcome outcome;
    if (!options.json) return RunApply(options, outcome);
    int status;
    std::vector<std::string> messages;
    nlohmann::ordered_json details;
    {
        MessageLog log;
        status = RunApply(options, outcome);
        messages = log.Lines();
        details = log.Details();
    }
    const nlohmann::ordered_json out = DryRunJson(options.movie, options.output, status, outcome.dry,
                                                  !options.urlRules->rules.empty(), messages, details);
    std::cout << out.dump(options.jsonLines ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
    return status;
}

// Folder mode: each MOVIES/NAME.swf with EXPORTS/NAME/manifest.json (and the PO file of that
// folder when named and there) into OUT/NAME.swf, one child process per movie.
int RunApplyFolder(const ApplyOptions& options)
{
    if (!options.movie.empty() || !options.output.empty()) {
        return Usage("a folder is applied with --in-dir MOVIES --manifest EXPORTS --out-dir OUT (without MOVIE and -o)");
    }
    if (options.manifest.empty()) return Usage("--in-dir needs --manifest EXPORTS, the folder the movies were exported to");
    if (options.outDir.empty() && !options.dryRun && !options.inPlace) {
        return Usage("--in-dir needs --out-dir OUT (or --in-place, or --dry-run)");
    }
    if (!options.po.empty() && !IsPlainFileName(options.po)) {
        return Usage("with --in-dir, --po names a file (no folder) in each movie's export folder");
    }
    std::vector<BatchMovie> movies;
    std::string problem;
    if (!ListFolderMovies(options.inDir, movies, problem)) {
        Complain(problem);
        return kExitFailure;
    }
    // Writing into the movies' own folder replaces the originals: only when asked for.
    ApplyOptions folderOptions = options;
    if (options.inPlace && options.outDir.empty()) folderOptions.outDir = options.inDir;
    std::error_code same;
    const bool inPlace = !folderOptions.outDir.empty() && fs::equivalent(options.inDir, folderOptions.outDir, same);
    if (inPlace && !options.inPlace) {
        return Usage("--out-dir " + options.outDir + " is the folder of the movies (--in-dir): the movies there would "
                     "be replaced; give --in-place to write over them");
    }
    if (options.inPlace && !inPlace) {
        return Usage("--in-place writes the movies back into --in-dir; leave out --out-dir or give that folder");
    }
    if (!options.dryRun && !MakeOutputFolder(folderOptions.outDir, problem)) {
        Complain(problem);
        return kExitFailure;
    }
    RefuseLeadingOutside(movies, options.manifest, "", "the export folder");
    if (!folderOptions.outDir.empty() && !options.inPlace) {
        RefuseLeadingOutside(movies, folderOptions.outDir, ".swf", "the output");
    }
    if (!options.report.empty() && options.dryRun) return Usage("--report compares written movies: not with --dry-run");
    if (!options.report.empty() && options.inPlace)
        return Usage("--report compares each movie before and after: not with --in-place, which writes over them");
    // With a report, each movie that fails leaves a note of it in a folder of ours.
    PrivateFolder failures;
    if (!options.report.empty() && !failures.Create()) {
        Complain("cannot make a working folder");
        return kExitFailure;
    }
    FolderBatchOptions batch;
    batch.jobs = options.jobs;
    batch.command = kCli.Prefix();
    // One JSON object a movie, a line each.
    batch.jsonLines = options.json;
    const int status = RunFolderBatch(
        movies,
        [&options = folderOptions, &failures](const BatchMovie& movie) {
            ApplyOptions one = options;
            one.jsonLines = options.json;
            one.inDir.clear();
            one.movie = movie.path;
            const fs::path exported = fs::path(options.manifest) / movie.stem;
            one.manifest = (exported / kManifestFileName).string();
            std::error_code missing;
            one.po = !options.po.empty() && fs::exists(exported / options.po, missing) ? (exported / options.po).string()
                                                                                       : std::string();
            // In place, each movie is written over itself, under its own name.
            one.output = options.outDir.empty() ? std::string()
                         : options.inPlace     ? movie.path
                                               : (fs::path(options.outDir) / (movie.stem + ".swf")).string();
            const int applied = RunApplyCommand(one);
            if (applied != kExitOk && !failures.Path().empty())
                std::ofstream(failures.File(movie.stem + ".failed")) << applied;
            return applied;
        },
        batch);
    if (options.report.empty()) return status;
    // The report: each movie before and after, its first frame drawn, failures first.
    std::vector<FolderPair> pairs;
    for (const BatchMovie& movie : movies) {
        FolderPair pair{movie.name, movie.path, (fs::path(options.outDir) / (movie.stem + ".swf")).string(), {}};
        std::error_code missing;
        if (fs::exists(failures.File(movie.stem + ".failed"), missing))
            pair.failure = movie.name + ": apply failed; nothing was written (its messages are above)";
        pairs.push_back(std::move(pair));
    }
    FolderCompareOptions compare;
    compare.command = kCli.Prefix() + " --report";
    compare.jobs = options.jobs;
    compare.printDifferences = false;
    compare.render = true;
    compare.selection.frames = "1";
    compare.selection.size = "";
    compare.html = options.report;
    compare.title = "Quorvant: " + options.inDir + " applied into " + options.outDir;
    const int compared = CompareFolder(pairs, compare);
    return status != kExitOk || compared == kExitUsage ? kExitFailure : kExitOk;
}

const CliCommandEntry kApplyCommand(
    "apply", "Replaces bitmaps, sounds, button URLs and edit texts of a movie and writes the new movie",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ApplyOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie to read (FWS, CWS or ZWS)");
        sub.add_option("-o,--output", options->output,
                       "The movie to write (may be MOVIE itself; - for standard output); needed unless --dry-run");
        // Each occurrence takes one value, so an option may come before MOVIE.
        for (const ReplacementKindInfo& kind : ReplacementKinds()) {
            const KindOption& option = OptionOf(kind.kind);
            sub.add_option(option.option, options->values[KindIndex(kind.kind)], option.help)->allow_extra_args(false);
        }
        sub.add_option("--static-text", options->staticTexts,
                       "ID=TEXT: a new text for static text ID (DefineText, DefineText2; `quorvant-cli texts` lists "
                       "them), lines separated by \\n (\\\\ for a backslash): each line keeps the font, height, "
                       "colour and place of the line it replaces and its alignment; missing glyphs are added as for "
                       "--text")
            ->allow_extra_args(false);
        AddUrlRuleOptions(sub, options->urlRules);
        sub.add_option("--compress", options->compress,
                       "none, zlib or lzma: the compression of the movie written (default: the input's)")
            ->check(CompressionChoice());
        sub.add_option("--manifest", options->manifest,
                       "DIR/manifest.json of `quorvant-cli export`: every picture or sound file whose content and every "
                       "URL or text whose string differs from what the manifest recorded is replaced (with --in-dir: the "
                       "folder EXPORTS of the exports, EXPORTS/NAME/manifest.json for each movie NAME.swf)");
        sub.add_option("--po", options->po,
                       "FILE.po: every translated entry (msgctxt edittext:ID, url:BUTTONID or text:ID) replaces that edit "
                       "text, URL or static text, and every translated string of the code (as:... and abc:..., from "
                       "export --code-strings) that string, with every size and branch that spans it; untranslated and "
                       "fuzzy entries change nothing, nor does a translation that is the movie's text already; a msgstr "
                       "holding a zero byte, or longer than the field's MaxLength, is refused (with --in-dir: a file "
                       "name in each export's folder)");
        auto* dryRun = sub.add_flag("--dry-run", options->dryRun,
                                    "Register and check everything, write nothing, and say what would be replaced");
        sub.add_flag("--json", options->json,
                     "With --dry-run: print one JSON object (with --in-dir: one a movie, a line each: JSON Lines): movie, output, ok, exitStatus, bytes, compression, items "
                     "(kind, id, file, oldSize and newSize in bytes, old and new, line), with URL rules urls (url, newUrl, "
                     "target, their ...Hex, where), messages (as strings) and messageDetails (for each message: "
                     "text, a stable code, \"cli\" for the command line's own lines, and the english line)")
            ->needs(dryRun);
        sub.add_option("--fit", options->fit,
                       "adopt or keep: how the shapes showing a replaced bitmap follow the new picture. adopt "
                       "(default): a DefineShape after the bitmap is rebuilt as a rectangle of the new picture's "
                       "size; in DefineShape2, 3 and 4 the fill is scaled so that the whole new picture is shown from "
                       "the same origin, and the shape's edges stay as they are. keep: the new picture takes the "
                       "place and size on stage of the old one: every shape's bitmap fill (DefineShape 1 to 4, "
                       "DefineMorphShape 1 and 2) is scaled by old size / new size, and nothing else of the shape "
                       "changes")
            ->check(FitChoice());
        AddGlyphOptions(sub, options->glyphs);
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
            std::string(kUrlRulesHelp) + "\n" + std::string(kMovieFilesHelp) +
            "\nThe movie is written in the input's compression unless --compress names another. "
            "LZMA-compressed movies are read by players from SWF version 13 on; asked for an older version, "
            "apply says so in a warning and writes the movie all the same.");
        AddFolderOptions(sub, options->inDir,
                         "Apply to every movie (*.swf) directly in this folder, each with EXPORTS/NAME/manifest.json "
                         "of --manifest EXPORTS (and EXPORTS/NAME/FILE for --po FILE, when there)",
                         options->outDir, "With --in-dir: the folder the movies are written to, as NAME.swf");
        sub.add_option("--report", options->report,
                       "With --in-dir: write REPORT.html, a page with a row per movie (failures first): its first frame "
                       "before and after, and what changed");
        AddJobsOption(sub, options->jobs, "With --in-dir: movies applied at once, 1 to 1024 (default: one per core)");
        sub.add_flag("--in-place", options->inPlace,
                     "With --in-dir: write the movies back into --in-dir, over the originals (without it, an "
                     "--out-dir that is --in-dir is refused)");
        sub.add_option("--po-stale", options->poStale,
                       "skip, apply or refuse: what a PO entry does whose msgid is no longer the movie's text (the "
                       "movie changed since the PO file was made). skip (default): it is not applied, with a warning; "
                       "apply: it is applied all the same, with a warning; refuse: nothing is written");
        return [options] {
            if (!options->inDir.empty()) return RunApplyFolder(*options);
            if (!options->outDir.empty() || options->jobs != 0 || options->inPlace || !options->report.empty()) {
                return Usage("--out-dir, --in-place, --report and -j go with --in-dir");
            }
            return RunApplyCommand(*options);
        };
    });

}  // namespace

const CliCommandEntry& ApplyCommand()
{
    return kApplyCommand;
}
