#include "cli/CliMessages.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "platform/ErrorReport.h"
#include "conversion/FileKind.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDomain = "quorvant-cli";

bool g_translate = false;

}  // namespace

const char* Tr(const char* english)
{
    return g_translate ? dgettext(kDomain, english) : english;
}

std::string FillArguments(const char* pattern, const std::string* arguments, size_t count)
{
    std::string out;
    size_t next = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // "%s" takes the next argument, "%2$s" the second.
        size_t index = next;
        const char* q = p + 1;
        if (*q >= '1' && *q <= '9' && q[1] == '$') {
            index = static_cast<size_t>(*q - '1');
            q += 2;
        } else {
            ++next;
        }
        if (*q != 's') {
            out += *p;
            continue;
        }
        if (index < count) out += arguments[index];
        p = q;
    }
    return out;
}

namespace {

std::string ErrorReportEnglish(const Message& m)
{
    switch (m.error) {
    case ErrOutOfMemory: return Tr("not enough memory");
    case ErrPerformance: return Tr("the program is running short of resources; quit and start it again");
    case ErrFileNotFound: return Tr("the file was not found");
    case ErrBadHexData: return Tr("the hexadecimal data is written wrongly");
    case ErrFileOpen: return Fill(Tr("cannot open %s"), m.detail.empty() ? MessageContext().file : m.detail);
    case ErrDataTooLarge: return Tr("the data is too large");
    case ErrBadParameter: return Tr("a parameter is wrong");
    case ErrNoCurrentDirectory: return Tr("the current folder cannot be found");
    case ErrFileSize: return Tr("the file is 4 GiB or larger");
    case ErrTimeSignature: return Tr("the time signature is wrong");
    default: return Fill(Tr("an error occurred in general processing (%s)"), MessageCodeName(m.code, m.error));
    }
}

// The names FileKind gives, for the catalogue.
[[maybe_unused]] constexpr const char* kKindNames[] = {
    N_("a WAV file"),  N_("an AIFF file"), N_("a FLAC file"), N_("an Ogg Vorbis file"), N_("an Opus file"),
    N_("an Ogg file"), N_("an AU file"),   N_("a CAF file"),  N_("a WavPack file"),     N_("an MP3 file"),
    N_("a JPEG file"), N_("a PNG file"),   N_("a GIF file"),  N_("a BMP file"),         N_("a WebP file"),
    N_("a TIFF file"),
};

// The fixed lines the commands say in their own words, for the catalogue.
[[maybe_unused]] constexpr const char* kCommandLineTexts[] = {
    N_("nothing was written"),
};

// What the file of the item is, for the refusals of files the editor does not take.
std::string KindOfItemFile(bool sound)
{
    const std::string& file = MessageContext().file;
    return sound ? SoundFileKind(file) : PictureFileKind(file);
}

std::string Sentence(const Message& m)
{
    switch (m.code) {
    case MessageCode::Plain: return m.text;
    case MessageCode::ErrorReport: return ErrorReportEnglish(m);
    case MessageCode::FilePath: return Fill(Tr("cannot open %s"), m.detail);
    case MessageCode::FileReadFailed: return Tr("the file could not be read");
    case MessageCode::MovieNotSwf: return Tr("not a SWF movie (it starts with neither FWS, CWS nor ZWS)");
    case MessageCode::MovieNotSwfToWrite:
        return Tr("the movie cannot be written: it is not an uncompressed SWF movie, or it ends inside its header");
    case MessageCode::MovieTooLarge: return Fill(Tr("the movie is larger than %s bytes"), m.detail);
    case MessageCode::ZlibInitFailed: return Tr("zlib could not be set up to decompress");
    case MessageCode::ZlibEndFailed: return Tr("zlib could not finish decompressing");
    case MessageCode::ZlibInflateFailed: return Tr("its zlib data is corrupt or cut short");
    case MessageCode::InflateBufferFull: return Tr("its zlib data decompresses to more than its size holds");
    case MessageCode::DeflateInitFailed: return Fill(Tr("zlib could not be set up to compress: %s"), m.detail);
    case MessageCode::DeflateFailed: return Fill(Tr("zlib could not compress: %s"), m.detail);
    case MessageCode::DeflateEndFailed: return Fill(Tr("zlib could not finish compressing: %s"), m.detail);
    case MessageCode::PictureCannotOpen: return Tr("the picture file cannot be opened");
    case MessageCode::PictureProgressiveJpeg: return Tr("a progressive JPEG file; only baseline JPEGs are taken as they are");
    case MessageCode::PictureNotJpegOrPng: {
        // Without --strict every picture that can be read was converted before.
        const std::string kind = KindOfItemFile(false);
        if (!MessageContext().strict) return Tr("not a picture that can be read or converted");
        return kind.empty() ? Tr("neither a JPEG nor a PNG picture; only those are taken as they are")
                            : Fill(Tr("%s; only JPEG and PNG pictures are taken as they are"), Tr(kind.c_str()));
    }
    case MessageCode::PictureUnsupportedPng:
        return Tr("a PNG file of a kind the editor does not take; only 8-bit truecolour PNGs, with or without "
                  "alpha, are taken as they are");
    case MessageCode::PictureTooLarge: return Tr("the picture is too large to be converted");
    case MessageCode::SoundCannotOpen: return Tr("the sound file cannot be opened");
    case MessageCode::SoundUnsupportedMpeg: {
        const std::string kind = KindOfItemFile(true);
        if (kind.empty()) {
            return MessageContext().strict ? Tr("not an MP3 file; only MP3 is taken as it is")
                                           : Tr("not a sound file that can be read or converted");
        }
        if (kind == "an MP3 file") return Tr("no MPEG audio frame of a kind the editor takes was found in the file");
        return Fill(Tr("%s; only MP3 is taken as it is"), Tr(kind.c_str()));
    }
    case MessageCode::SoundUnsupportedRate:
        return Tr("an MP3 file of a sample rate other than 44100, 22050 or 11025 Hz; only those are taken as they are");
    case MessageCode::Shape2Warning:
        return Tr("note: the movie holds DefineShape2 shapes; the editor does not fit their bitmap fills to a "
                  "picture of another size (apply's --fit does)");
    case MessageCode::OldButtonWarning:
        return Tr("warning: the movie holds buttons of the old kind (DefineButton), whose URLs are not listed");
    case MessageCode::EmbeddedTextWarning:
        return Tr("note: the movie holds static texts (DefineText), which the editor cannot replace; "
                  "quorvant-cli texts lists them and apply --static-text replaces them");
    case MessageCode::StreamSoundWarning:
        return Tr("warning: the movie holds streaming sound, which cannot be replaced");
    case MessageCode::UrlRefused: return Tr("it is empty or only \"http://\"");
    case MessageCode::TextEmpty: return Tr("warning: the text is empty; the field is emptied");
    case MessageCode::NoEditText: return Tr("the movie holds no edit texts; nothing can be replaced");
    }
    return m.text;
}

// What the message is about: "bitmap 5 (a.jpg)", or the movie (when `movie`) and the record
// of it that was being read.
std::string About(const Message& message, bool movie)
{
    const CliMessageContext& c = MessageContext();
    if (c.itemId < 0) {
        const MessageSubject& subject = message.subject;
        std::string record;
        if (subject.kind != SubjectKind::None) {
            record = ItemLabel(subject.kind == SubjectKind::Bitmap ? ReplacementKind::Bitmap : ReplacementKind::Sound,
                               subject.id);
        }
        if (!movie) return record;
        return record.empty() ? MessageFile() : MessageFile() + ": " + record;
    }
    const std::string item = ItemLabel(c.itemKind, static_cast<uint16_t>(c.itemId));
    return c.file.empty() ? item : item + " (" + c.file + ")";
}

// The codes the command line says in its own words right after, with the reason.
bool SaidByCommandLine(const Message& m)
{
    switch (m.code) {
    case MessageCode::ErrorReport: return m.error == ErrFileOpen;
    case MessageCode::FilePath:
    case MessageCode::FileReadFailed:
    case MessageCode::MovieNotSwf:
    case MessageCode::MovieTooLarge: return true;
    default: return false;
    }
}

std::string WithAbout(const Message& message, bool movie = true)
{
    const std::string sentence = Sentence(message);
    const std::string about = About(message, movie);
    return about.empty() ? sentence : about + ": " + sentence;
}

}  // namespace

CliMessageContext& MessageContext()
{
    static CliMessageContext context;
    return context;
}

ScopedMessageItem::ScopedMessageItem(ReplacementKind kind, uint16_t id, std::string file) : previous_(MessageContext())
{
    MessageContext().itemKind = kind;
    MessageContext().itemId = id;
    MessageContext().file = std::move(file);
}

ScopedMessageItem::~ScopedMessageItem()
{
    MessageContext().itemKind = previous_.itemKind;
    MessageContext().itemId = previous_.itemId;
    MessageContext().file = std::move(previous_.file);
}

std::string ItemLabel(ReplacementKind kind, uint16_t id)
{
    const std::string n = std::to_string(id);
    switch (kind) {
    case ReplacementKind::Bitmap:
    case ReplacementKind::Qr: return Fill(Tr("bitmap %s"), n);
    case ReplacementKind::Sound: return Fill(Tr("sound %s"), n);
    case ReplacementKind::Url: return Fill(Tr("the URL of button %s"), n);
    case ReplacementKind::Text: return Fill(Tr("edit text %s"), n);
    }
    return n;
}

void InitCliLocale()
{
    // Only the messages follow the user's language: numbers and character classes stay as the
    // program and its file formats expect them.
    if (!std::setlocale(LC_MESSAGES, "")) return;
    // libgettextpo's own messages come in the same language: in UTF-8 too, not as "?" for
    // every character the C character set lacks.
    bind_textdomain_codeset("gettext-tools", "UTF-8");
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    fs::path catalogues;
    if (!ec) {
        const fs::path built = program.parent_path() / "locale";
        const fs::path installed = program.parent_path().parent_path() / "share" / "locale";
        catalogues = fs::is_directory(built, ec) ? built : installed;
    }
    if (catalogues.empty() || !bindtextdomain(kDomain, catalogues.c_str())) return;
    bind_textdomain_codeset(kDomain, "UTF-8");
    g_translate = true;
}

void UseEnglishMessages()
{
    g_translate = false;
}

const char* Translated(const char* english)
{
    return Tr(english);
}

std::string EnglishText(const Message& message)
{
    const bool translate = g_translate;
    g_translate = false;
    // The JSON is about one movie already: only an item is named.
    std::string text = WithAbout(message, false);
    g_translate = translate;
    return text;
}

std::vector<std::string> RenderCliMessage(const Message& message)
{
    const CliMessageContext& c = MessageContext();
    std::vector<std::string> lines;
    // A warning that does not hold here is not shown at all, --strict or not.
    if (message.code == MessageCode::Shape2Warning && c.fitHandlesShape2) return lines;
    if (SaidByCommandLine(message)) {
        if (c.strict) lines.push_back(message.text);
        return lines;
    }
    const std::string prefix = c.command.empty() ? std::string() : c.command + ": ";
    lines.push_back(prefix + WithAbout(message));
    if (c.strict && message.code != MessageCode::Plain) lines.push_back(message.text);
    return lines;
}

nlohmann::ordered_json MessageDetail(const Message& message)
{
    return {{"text", message.text}, {"code", MessageCodeName(message.code, message.error)},
            {"english", EnglishText(message)}};
}

nlohmann::ordered_json CommandLineDetail(const std::string& line)
{
    return {{"text", line}, {"code", "cli"}, {"english", line}};
}
