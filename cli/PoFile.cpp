#include "cli/PoFile.h"

#include "cli/CliMessages.h"

#include <gettext-po.h>
#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/PrivateFolder.h"

namespace {

// The library reports through a handler of plain functions and has state of its own: one
// call at a time, and the handler's findings kept here.
std::mutex g_poMutex;
std::string g_problem;
bool g_failed = false;

void NoteProblem(int severity, const char* filename, size_t lineno, size_t column, const char* text)
{
    // A warning leaves g_failed alone, so it does not void the result.
    if (severity == PO_SEVERITY_WARNING) return;
    std::string where;
    if (filename) {
        where = filename;
        if (lineno != static_cast<size_t>(-1)) {
            where += ":" + std::to_string(lineno);
            if (column != static_cast<size_t>(-1)) where += ":" + std::to_string(column);
        }
        where += ": ";
    }
    std::string message = text ? text : "error";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // The first problem is the one told to the user; later ones only keep g_failed set.
    if (g_problem.empty()) g_problem = where + message;
    g_failed = true;
}

void OnError(int severity, po_message_t, const char* filename, size_t lineno, size_t column, int,
             const char* text)
{
    NoteProblem(severity, filename, lineno, column, text);
}

// For problems that concern two places, such as a duplicate definition. Both texts are joined, but
// only the first place is named.
void OnError2(int severity, po_message_t, const char* filename1, size_t lineno1, size_t column1, int,
              const char* text1, po_message_t, const char*, size_t, size_t, int, const char* text2)
{
    std::string text = std::string(text1 ? text1 : "") + " " + (text2 ? text2 : "");
    NoteProblem(severity, filename1, lineno1, column1, text.c_str());
}

const po_xerror_handler kHandler = {OnError, OnError2};

// The handler returns after every problem, the fatal ones too: the library's reading and
// writing then finish what they hold and return, and a problem noted makes the result void.
// (The library's default handler would end the program instead.)
po_file_t ReadFile(const char* path)
{
    return po_file_read(path, &kHandler);
}

bool WriteFile(po_file_t file, const char* path)
{
    return po_file_write(file, path, &kHandler) != nullptr;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

// The charset the header's Content-Type names; empty when none.
std::string HeaderCharset(const std::string& header)
{
    // The library allocates the field's value for the caller, so it is copied and then freed.
    char* field = po_header_field(header.c_str(), "Content-Type");
    if (!field) return {};
    std::string value = field;
    std::free(field);
    const size_t at = value.find("charset=");
    if (at == std::string::npos) return {};
    // Skips the 8 characters of "charset=": "text/plain; charset=EUC-JP" gives "EUC-JP".
    return Trim(value.substr(at + 8));
}

// True when the texts can be used as they are: no charset named, UTF-8 itself, ASCII as a subset
// of it, or "CHARSET", the unfilled placeholder of PO templates.
bool IsUtf8Name(const std::string& charset)
{
    std::string lower;
    for (char c : charset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "charset" || lower == "ascii" ||
           lower == "us-ascii";
}

bool ToUtf8(iconv_t converter, const std::string& text, std::string& out)
{
    out.clear();
    if (text.empty()) return true;
    // Puts the converter back into its initial state, since it is shared by all texts of a file
    // and an earlier one may have left a shift state behind.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> input(text.begin(), text.end());
    char* in = input.data();
    size_t inLeft = input.size();
    // Four output bytes for each input byte and 16 spare: a text of 10 bytes starts with a buffer
    // of 56.
    std::vector<char> buffer(text.size() * 4 + 16);
    for (;;) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // Each try works on copies of the input position, so after E2BIG the whole text is
        // converted again into a buffer twice as large.
        char* inPtr = in;
        size_t left = inLeft;
        const size_t result = iconv(converter, &inPtr, &left, &outPtr, &outLeft);
        if (result != static_cast<size_t>(-1)) {
            out.assign(buffer.data(), buffer.size() - outLeft);
            return true;
        }
        // Other errors mean a byte sequence that is invalid or cut off in this charset.
        if (errno != E2BIG) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool ReadMessages(po_file_t file, PoCatalog& catalog)
{
    const char* const* domains = po_file_domains(file);
    for (const char* const* domain = domains; domain && *domain; ++domain) {
        po_message_iterator_t iterator = po_message_iterator(file, *domain);
        for (po_message_t message = po_next_message(iterator); message; message = po_next_message(iterator)) {
            if (po_message_is_obsolete(message)) continue;
            const char* context = po_message_msgctxt(message);
            const char* msgid = po_message_msgid(message);
            const char* msgstr = po_message_msgstr(message);
            if (po_message_msgid_plural(message)) msgstr = po_message_msgstr_plural(message, 0);
            if (!context && msgid && *msgid == '\0') {
                if (catalog.header.empty() && msgstr) catalog.header = msgstr;
                continue;
            }
            PoEntry entry;
            entry.context = context ? context : "";
            entry.msgid = msgid ? msgid : "";
            entry.msgstr = msgstr ? msgstr : "";
            entry.fuzzy = po_message_is_fuzzy(message) != 0;
            if (const char* comment = po_message_extracted_comments(message)) entry.comment = comment;
            catalog.entries.push_back(std::move(entry));
        }
        po_message_iterator_free(iterator);
    }
    return true;
}

// A movie's texts make PO files of a few hundred kilobytes at most.
constexpr size_t kMaxPoFileBytes = size_t{64} << 20;

// The contexts of the entries whose msgstr, as written in the file, holds a zero byte: an
// escape of value 0 (\0, \000, \x00) or a zero byte itself. The library gives the text up
// to there only. A plain scan of the file's lines: keywords at the start of a line, strings
// continued on the lines that start with a quote.
std::set<std::string> ContextsWithNulMsgstr(const std::string& file)
{
    std::set<std::string> found;
    std::string context;
    std::string field;  // the keyword the current string belongs to
    size_t at = 0;
    // The string literals of a line from `from`: their text with the simple escapes undone,
    // and whether an escape or a byte in them is zero.
    auto literals = [](const std::string& line, size_t from, bool& zero) {
        std::string text;
        bool inside = false;
        for (size_t i = from; i < line.size(); ++i) {
            const char c = line[i];
            if (!inside) {
                if (c == '"') inside = true;
                continue;
            }
            if (c == '"') {
                inside = false;
            } else if (c == '\0') {
                zero = true;
            } else if (c == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                if (e >= '0' && e <= '7') {
                    unsigned value = 0;
                    size_t n = 0;
                    for (; n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++n, ++i) {
                        value = value * 8 + static_cast<unsigned>(line[i] - '0');
                    }
                    --i;
                    if ((value & 0xFF) == 0) zero = true;
                    text += static_cast<char>(value);
                } else if (e == 'x') {
                    unsigned value = 0;
                    size_t n = 0;
                    while (i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                        const char h = line[++i];
                        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                        ++n;
                    }
                    if (n > 0 && (value & 0xFF) == 0) zero = true;
                    text += static_cast<char>(value);
                } else {
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            } else {
                text += c;
            }
        }
        return text;
    };
    while (at < file.size()) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos) end = file.size();
        const std::string line = file.substr(at, end - at);
        at = end + 1;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        bool zero = false;
        if (line[start] == '"') {
            literals(line, start, zero);
        } else {
            const size_t keywordEnd = line.find_first_of(" \t\"", start);
            const std::string keyword = line.substr(start, keywordEnd == std::string::npos ? std::string::npos : keywordEnd - start);
            // A msgid not after a msgctxt starts an entry without one.
            if (keyword == "msgid" && field != "msgctxt") context.clear();
            field = keyword;
            const std::string text = literals(line, start + keyword.size(), zero);
            if (keyword == "msgctxt") {
                context = text;
                continue;
            }
        }
        if (zero && field.rfind("msgstr", 0) == 0) found.insert(context);
    }
    return found;
}

// A temporary name beside `path` for the library to write to.
std::string TemporaryBeside(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::path(path).parent_path();
    // A bare file name such as "movie.po" has no parent path; its folder is the current one.
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ".quorvant-po-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file as well as the name, so from here on WritePoFile has to remove it.
    // On failure the empty result sends the caller to errno.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by this macro, Clang through __has_feature. The latter is
// tested in a nested #if because a compiler without it could not parse the expression.
#define QUORVANT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANT_LEAK_CHECKED 1
#endif
#endif
#ifdef QUORVANT_LEAK_CHECKED
// The library's PO parser keeps some of the strings it reads for good (in its own string
// lists); those are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker's runtime looks this function up by its name and ignores leaks whose stack
    // matches the pattern.
    return "leak:libgettextpo.so\n";
}
#endif

std::string EditTextContext(unsigned id)
{
    return "edittext:" + std::to_string(id);
}

std::string StaticTextContext(unsigned id)
{
    return "text:" + std::to_string(id);
}

std::string UrlContext(unsigned buttonId)
{
    return "url:" + std::to_string(buttonId);
}

bool ParseTextContext(const std::string& context, std::string& kind, unsigned& id)
{
    const size_t colon = context.find(':');
    if (colon == std::string::npos) return false;
    const std::string head = context.substr(0, colon);
    const std::string number = context.substr(colon + 1);
    if (head != "edittext" && head != "url" && head != "text") return false;
    if (number.empty() || number.size() > 5) return false;
    unsigned value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // No leading zeros: one context per id.
    if (number.size() > 1 && number[0] == '0') return false;
    if (value > 65535) return false;
    kind = head;
    id = value;
    return true;
}

std::string MovieCatalogHeader(const std::string& movieName, const std::string& language)
{
    return "Project-Id-Version: " + movieName + "\n" + (language.empty() ? std::string() : "Language: " + language + "\n") +
           "MIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=UTF-8\n"
           "Content-Transfer-Encoding: 8bit\n";
}

bool WritePoFile(const std::string& path, const PoCatalog& catalog, std::string& problem)
{
    const std::string temporary = TemporaryBeside(path);
    if (temporary.empty()) {
        problem = Fill(Tr("cannot write %s: %s"), path, std::strerror(errno));
        return false;
    }
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(g_poMutex);
        g_problem.clear();
        g_failed = false;
        po_file_t file = po_file_create();
        po_message_iterator_t iterator = po_message_iterator(file, nullptr);

        std::string header = catalog.header;
        if (header.find("Content-Type:") == std::string::npos)
            header += "Content-Type: text/plain; charset=UTF-8\n";
        if (header.find("Content-Transfer-Encoding:") == std::string::npos)
            header += "Content-Transfer-Encoding: 8bit\n";
        po_message_t head = po_message_create();
        po_message_set_msgid(head, "");
        po_message_set_msgstr(head, header.c_str());
        if (!catalog.headerComment.empty()) {
            std::string comment = catalog.headerComment;
            if (comment.back() != '\n') comment += '\n';
            po_message_set_comments(head, comment.c_str());
        }
        po_message_insert(iterator, head);

        std::set<std::pair<std::string, std::string>> seen;
        for (size_t i = 0; i < catalog.entries.size(); ++i) {
            const PoEntry& entry = catalog.entries[i];
            if (!seen.insert({entry.context, entry.msgid}).second) continue;
            po_message_t message = po_message_create();
            if (!entry.context.empty()) po_message_set_msgctxt(message, entry.context.c_str());
            po_message_set_msgid(message, entry.msgid.c_str());
            po_message_set_msgstr(message, entry.msgstr.c_str());
            if (entry.fuzzy) po_message_set_fuzzy(message, 1);
            std::string comment = entry.comment;
            if (const auto c = catalog.comments.find(i); c != catalog.comments.end())
                comment += (comment.empty() ? "" : "\n") + c->second;
            if (!comment.empty()) po_message_set_extracted_comments(message, comment.c_str());
            po_message_insert(iterator, message);
        }
        po_message_iterator_free(iterator);
        written = WriteFile(file, temporary.c_str()) && !g_failed;
        if (!written) {
            problem = g_problem.empty() ? Fill(Tr("cannot write %s"), path)
                                        : Fill(Tr("cannot write %s: %s"), path, g_problem);
        }
        po_file_free(file);
    }
    if (!written) {
        std::remove(temporary.c_str());
        return false;
    }
    // The bytes go to the output the way every output of the program does.
    std::vector<uint8_t> bytes;
    {
        std::FILE* in = std::fopen(temporary.c_str(), "rb");
        if (in) {
            uint8_t block[8192];
            size_t n;
            while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
            std::fclose(in);
        }
        std::remove(temporary.c_str());
        if (!in) {
            problem = Fill(Tr("cannot write %s: %s"), path, std::strerror(errno));
            return false;
        }
    }
    if (!WriteFileAtomically(path, bytes.data(), bytes.size())) {
        problem = Fill(Tr("cannot write %s: %s"), path, LastFileError().reason);
        return false;
    }
    return true;
}

bool ReadPoFile(const std::string& path, PoCatalog& catalog, std::string& problem)
{
    catalog = PoCatalog{};
    // Only a regular file is read (never a FIFO or a device).
    std::vector<uint8_t> bytes;
    {
        std::FILE* in = OpenRegularFile(path);
        if (!in) {
            problem = Fill(Tr("cannot read %s: %s"), path, LastFileError().reason);
            return false;
        }
        uint8_t block[8192];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0 && bytes.size() <= kMaxPoFileBytes) {
            bytes.insert(bytes.end(), block, block + n);
        }
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (bytes.size() > kMaxPoFileBytes) {
            problem = Fill(Tr("%s is larger than %s bytes"), path, kMaxPoFileBytes);
            return false;
        }
        if (failed) {
            problem = Fill(Tr("cannot read %s: %s"), path, std::strerror(errno));
            return false;
        }
    }
    const std::string text(bytes.begin(), bytes.end());
    const std::set<std::string> nulContexts = ContextsWithNulMsgstr(text);
    // The library takes no byte order mark: a file that starts with one is read without it,
    // from a copy in a private folder (the lines stay where they were).
    PrivateFolder copyFolder;
    std::string readPath = path;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        if (!copyFolder.Create()) {
            problem = Fill(Tr("cannot read %s: no private temporary folder for a copy without its byte order mark"), path);
            return false;
        }
        readPath = copyFolder.File("unmarked.po");
        if (!WriteFileAtomically(readPath, bytes.data() + 3, bytes.size() - 3)) {
            problem = Fill(Tr("cannot read %s: %s"), path, LastFileError().reason);
            return false;
        }
    }

    std::lock_guard<std::mutex> lock(g_poMutex);
    g_problem.clear();
    g_failed = false;
    po_file_t file = ReadFile(readPath.c_str());
    if (!file || g_failed) {
        problem = g_problem.empty() ? Fill(Tr("%s is not a valid PO file"), path) : g_problem;
        // The library names the copy; the user knows the file.
        if (readPath != path) {
            for (size_t at; (at = problem.find(readPath)) != std::string::npos;) problem.replace(at, readPath.size(), path);
        }
        if (file) po_file_free(file);
        return false;
    }
    ReadMessages(file, catalog);
    po_file_free(file);
    for (PoEntry& entry : catalog.entries) entry.msgstrHoldsNul = nulContexts.count(entry.context) != 0;

    const std::string charset = HeaderCharset(catalog.header);
    if (!IsUtf8Name(charset)) {
        iconv_t converter = iconv_open("UTF-8", charset.c_str());
        if (converter == reinterpret_cast<iconv_t>(-1)) {
            problem = Fill(Tr("%s: the charset %s of its header is not known"), path, charset);
            return false;
        }
        bool ok = true;
        std::string converted;
        auto convert = [&](std::string& field) {
            if (ok && ToUtf8(converter, field, converted)) {
                field = converted;
            } else {
                ok = false;
            }
        };
        convert(catalog.header);
        for (PoEntry& entry : catalog.entries) {
            convert(entry.context);
            convert(entry.msgid);
            convert(entry.msgstr);
        }
        iconv_close(converter);
        if (!ok) {
            problem = Fill(Tr("%s: a text is not valid %s"), path, charset);
            return false;
        }
    }
    return true;
}
