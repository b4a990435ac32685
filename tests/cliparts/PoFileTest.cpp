// PO files written and read with libgettextpo, checked against gettext's own msgfmt and
// Python's gettext module, and read from files written here by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "cli/PoFile.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// Runs the command through the shell and returns its stdout and stderr together. The redirection
// is appended at the end, so in a pipeline it would cover only the last command. The status is the
// raw value from pclose: 0 means a clean exit, but an exit code of 1 typically arrives as 256, so
// callers should compare with 0 only. If no pipe can be opened, it is -1 and the text is empty.
std::string RunShell(const std::string& command, int& status)
{
    std::string out;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    // Output of any length is collected block by block: 5000 bytes come as 4096 and then 904.
    // Appending by count keeps zero bytes too.
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
    // Waits for the command to end, which also makes the files it wrote ready for the next step.
    status = ::pclose(pipe);
    return out;
}

// Binary mode writes the bytes exactly as given, which the Latin-1 test relies on. The stream
// closes at the end of the statement, so the file can be read right after the call.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PoContexts, MadeAndTakenApart)
{
    EXPECT_EQ(EditTextContext(12), "edittext:12");
    EXPECT_EQ(UrlContext(65535), "url:65535");
    struct Case {
        const char* context;
        bool ok;
        const char* kind;
        unsigned id;
    };
    // The accepted rows cover both ends of the id range, 0 and 65535. The refused ones go one past
    // it, leave out the number or the colon, add a leading zero, a sign or trailing text, or use
    // an unknown or upper-case kind. Thus "url:0" style zeros are fine, but "url:07" isn't, which
    // leaves one spelling for each id.
    const Case cases[] = {
        {"edittext:0", true, "edittext", 0}, {"edittext:7", true, "edittext", 7}, {"url:65535", true, "url", 65535},
        {"url:65536", false, "", 0},         {"url:", false, "", 0},              {"url:07", false, "", 0},
        {"url:1x", false, "", 0},            {"image:3", false, "", 0},           {"edittext", false, "", 0},
        {"URL:3", false, "", 0},             {"url:-1", false, "", 0},            {"url:123456", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string kind;
        // No row expects 99, so an accepted context whose id was never stored would be noticed.
        unsigned id = 99;
        EXPECT_EQ(ParseTextContext(c.context, kind, id), c.ok) << c.context;
        // For a refused context only the return value is checked; callers shouldn't count on what
        // kind and id then hold.
        if (c.ok) {
            EXPECT_EQ(kind, c.kind) << c.context;
            EXPECT_EQ(id, c.id) << c.context;
        }
    }
}

// What the writer makes passes msgfmt --check; msgfmt counts the translated and untranslated
// messages, and Python's gettext finds every translation under its context.
TEST(PoWriter, GettextReadsWhatIsWritten)
{
    TempDir dir;
    PoCatalog catalog;
    catalog.header = MovieCatalogHeader("sample movie.swf");
    catalog.headerComment = "Texts of sample movie.swf";
    // Five entries but four messages, because a message is identified by context and msgid
    // together. Both url:9 entries are the same message, and the first one, with its translation,
    // is the one expected in the file. The first entry carries a quote, a newline, a tab and a
    // backslash, each of which needs escaping in a PO string.
    catalog.entries = {
        {"edittext:3", "Hello \"world\"\nsecond line\ttab \\ backslash", "", false},
        {"edittext:4", "こんにちは", "今日は", false},
        {"url:9", "http://example.com/?a=1&b=2", "http://example.org/", false},
        {"url:9", "http://example.com/?a=1&b=2", "", false},  // the same message again: written once
        {"url:10", "mailto:x@example.com", "", false},
    };
    const std::string path = dir.File("texts.po");
    std::string problem;
    ASSERT_TRUE(WritePoFile(path, catalog, problem)) << problem;

    int status = 0;
    // Besides checking, this compiles texts.mo, which the Python script below reads.
    const std::string check = RunShell("msgfmt --check --statistics -o " + dir.File("texts.mo") + " '" + path + "'", status);
    EXPECT_EQ(status, 0) << check;
    // The translated ones are edittext:4 and url:9, the others edittext:3 and url:10. The header
    // isn't counted, and a second url:9 would make msgfmt fail.
    EXPECT_NE(check.find("2 translated messages, 2 untranslated messages"), std::string::npos) << check;

    // pgettext returns the msgid itself when it finds no translation, so both lookups use messages
    // whose translation differs from the msgid. The last two lines show that the header's project
    // name and charset survive compilation.
    const std::string script =
        "import gettext,sys\n"
        "t=gettext.GNUTranslations(open(sys.argv[1],'rb'))\n"
        "print(t.pgettext('edittext:4','こんにちは'))\n"
        "print(t.pgettext('url:9','http://example.com/?a=1&b=2'))\n"
        "print(t.info()['project-id-version'])\n"
        "print(t.charset())\n";
    WriteText(dir.File("read.py"), script);
    const std::string read = RunShell("/usr/bin/python3 " + dir.File("read.py") + " " + dir.File("texts.mo"), status);
    EXPECT_EQ(status, 0) << read;
    EXPECT_EQ(read, "今日は\nhttp://example.org/\nsample movie.swf\nUTF-8\n");

    // The untranslated messages, with their contexts, as msgattrib lists them.
    const std::string untranslated = RunShell("msgattrib --untranslated --no-wrap '" + path + "'", status);
    EXPECT_EQ(status, 0) << untranslated;
    // A text with a line break is written as an empty first string followed by one string per
    // line, so the search pattern spans several lines of output.
    EXPECT_NE(untranslated.find("msgctxt \"edittext:3\"\nmsgid \"\"\n\"Hello \\\"world\\\"\\n\"\n"), std::string::npos)
        << untranslated;
    EXPECT_NE(untranslated.find("msgctxt \"url:10\"\nmsgid \"mailto:x@example.com\"\nmsgstr \"\""), std::string::npos)
        << untranslated;
    EXPECT_NE(untranslated.find("# Texts of sample movie.swf"), std::string::npos) << untranslated;

    // And it reads back as written.
    PoCatalog back;
    ASSERT_TRUE(ReadPoFile(path, back, problem)) << problem;
    // The repeated url:9 entry is gone, so positions after it move up by one: back.entries[3] is
    // catalog.entries[4], the url:10 message.
    ASSERT_EQ(back.entries.size(), 4u);
    EXPECT_EQ(back.entries[0].msgid, catalog.entries[0].msgid);
    EXPECT_EQ(back.entries[1].msgstr, "今日は");
    EXPECT_EQ(back.entries[3].context, "url:10");
    EXPECT_NE(back.header.find("Project-Id-Version: sample movie.swf\n"), std::string::npos) << back.header;
}

TEST(PoWriter, AnUnwritableOutputIsReportedAndLeavesNothing)
{
    TempDir dir;
    PoCatalog catalog;
    catalog.header = MovieCatalogHeader("m.swf");
    std::string problem;
    // The folder "absent" doesn't exist, so the output file can't be created there; the writer
    // must not create the folder either.
    EXPECT_FALSE(WritePoFile(dir.File("absent/texts.po"), catalog, problem));
    EXPECT_NE(problem.find("absent/texts.po"), std::string::npos) << problem;
    EXPECT_FALSE(std::filesystem::exists(dir.File("absent")));
    int count = 0;
    // Counting everything in the temporary folder also catches a leftover file under some other
    // name.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++count;
    EXPECT_EQ(count, 0);
}

// A file as an editor or a translation tool leaves it: comments, fuzzy and obsolete entries,
// strings over several lines, escapes, a message without context.
TEST(PoReader, ReadsTheEntriesOfAHandWrittenFile)
{
    TempDir dir;
    const std::string path = dir.File("edited.po");
    WriteText(path,
              "# translator's comment\n"
              "msgid \"\"\n"
              "msgstr \"\"\n"
              "\"Project-Id-Version: m.swf\\n\"\n"
              "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
              "\n"
              "#. extracted\n"
              "msgctxt \"edittext:1\"\n"
              "msgid \"Start\"\n"
              "msgstr \"Anfang\"\n"
              "\n"
              "#, fuzzy\n"
              "msgctxt \"edittext:2\"\n"
              "msgid \"Stop\"\n"
              "msgstr \"Halt\"\n"
              "\n"
              "msgctxt \"url:5\"\n"
              "msgid \"\"\n"
              "\"http://a.example/\"\n"
              "\"long\"\n"
              "msgstr \"\"\n"
              "\"http://b.example/\\\"q\\\"\\t\"\n"
              "\n"
              "msgctxt \"edittext:3\"\n"
              "msgid \"Untouched\"\n"
              "msgstr \"\"\n"
              "\n"
              "msgid \"no context\"\n"
              "msgstr \"kein Kontext\"\n"
              "\n"
              "#~ msgctxt \"edittext:4\"\n"
              "#~ msgid \"Old\"\n"
              "#~ msgstr \"Alt\"\n");
    PoCatalog catalog;
    std::string problem;
    ASSERT_TRUE(ReadPoFile(path, catalog, problem)) << problem;
    // The entry with an empty msgid and no context is the header. It is returned in its own field
    // with the escapes resolved, and its strings are joined into one.
    EXPECT_EQ(catalog.header, "Project-Id-Version: m.swf\nContent-Type: text/plain; charset=UTF-8\n");
    // The file holds seven blocks; the header and the obsolete "#~" entry are not among the
    // entries, which leaves five.
    ASSERT_EQ(catalog.entries.size(), 5u);
    struct Want {
        const char* context;
        const char* msgid;
        const char* msgstr;
        bool fuzzy;
        bool translated;
    };
    const Want want[] = {
        {"edittext:1", "Start", "Anfang", false, true},
        {"edittext:2", "Stop", "Halt", true, false},
        {"url:5", "http://a.example/long", "http://b.example/\"q\"\t", false, true},
        {"edittext:3", "Untouched", "", false, false},
        {"", "no context", "kein Kontext", false, true},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(catalog.entries[i].context, want[i].context);
        EXPECT_EQ(catalog.entries[i].msgid, want[i].msgid);
        EXPECT_EQ(catalog.entries[i].msgstr, want[i].msgstr);
        EXPECT_EQ(catalog.entries[i].fuzzy, want[i].fuzzy);
        EXPECT_EQ(catalog.entries[i].Translated(), want[i].translated);
    }
}

TEST(PoReader, TextsOfAnotherCharsetComeAsUtf8)
{
    TempDir dir;
    const std::string path = dir.File("latin1.po");
    // The byte E9 is é in ISO-8859-1 but not valid UTF-8 on its own here, so the reader has to go
    // by the charset in the header. The hex escape ends at the backslash after it; a hex digit
    // there would be taken as part of it.
    WriteText(path,
              "msgid \"\"\n"
              "msgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"
              "\n"
              "msgctxt \"edittext:1\"\n"
              "msgid \"Cafe\"\n"
              "msgstr \"Caf\xE9\"\n");
    PoCatalog catalog;
    std::string problem;
    ASSERT_TRUE(ReadPoFile(path, catalog, problem)) << problem;
    ASSERT_EQ(catalog.entries.size(), 1u);
    // The single byte E9 has become the two UTF-8 bytes C3 A9.
    EXPECT_EQ(catalog.entries[0].msgstr, "Caf\xC3\xA9");
}

// Editors on some systems start a UTF-8 file with a byte order mark; the library alone calls
// that a syntax error.
TEST(PoReader, AByteOrderMarkAtTheStartIsSkipped)
{
    TempDir dir;
    const std::string path = dir.File("marked.po");
    WriteText(path,
              "\xEF\xBB\xBFmsgid \"\"\n"
              "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
              "\n"
              "msgctxt \"edittext:1\"\n"
              "msgid \"Start\"\n"
              "msgstr \"Anfang\"\n");
    PoCatalog catalog;
    std::string problem;
    ASSERT_TRUE(ReadPoFile(path, catalog, problem)) << problem;
    ASSERT_EQ(catalog.entries.size(), 1u);
    EXPECT_EQ(catalog.entries[0].msgstr, "Anfang");
    // A marked file that is broken is told by its own name and line.
    const std::string broken = dir.File("broken.po");
    WriteText(broken, "\xEF\xBB\xBFmsgid \"\"\nmsgstr \"\"\n\nmsgctxt \"a\"\nmsgidd \"b\"\nmsgstr \"\"\n");
    EXPECT_FALSE(ReadPoFile(broken, catalog, problem));
    EXPECT_EQ(problem.rfind(broken + ":5", 0), 0u) << problem;
}

// The library gives a msgstr up to its first zero byte; the reader says which msgstr had one.
TEST(PoReader, AZeroByteInAMsgstrIsMarked)
{
    TempDir dir;
    struct Case {
        const char* entry;  // the lines after msgctxt "edittext:1"
        bool marked;
    };
    const Case cases[] = {
        {"msgid \"a\"\nmsgstr \"b\\0c\"\n", true},
        {"msgid \"a\"\nmsgstr \"b\\000\"\n", true},
        {"msgid \"a\"\nmsgstr \"b\\08\"\n", true},     // \0, then the digit 8
        {"msgid \"a\"\nmsgstr \"b\\x00\"\n", true},
        {"msgid \"a\"\nmsgstr \"b\"\n\"\\0\"\n", true},  // on a continuation line
        {"msgid \"a\"\nmsgstr \"b\\\\0\"\n", false},  // a backslash, then the digit 0
        {"msgid \"a\"\nmsgstr \"b\\01\"\n", false},     // the byte 1
        {"msgid \"a\"\nmsgstr \"b\\x10\"\n", false},
        {"msgid \"a\"\nmsgstr \"b\"\n# \\0 in a comment\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string path = dir.File("nul.po");
        WriteText(path, std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                    "msgctxt \"edittext:2\"\nmsgid \"x\"\nmsgstr \"y\"\n\n"
                                    "msgctxt \"edittext:1\"\n") +
                            c.entry);
        PoCatalog catalog;
        std::string problem;
        ASSERT_TRUE(ReadPoFile(path, catalog, problem)) << problem;
        ASSERT_EQ(catalog.entries.size(), 2u);
        EXPECT_FALSE(catalog.entries[0].msgstrHoldsNul);
        EXPECT_EQ(catalog.entries[1].msgstrHoldsNul, c.marked);
    }
}

// The translator's comment and the language go where gettext's tools read them.
TEST(PoWriter, CommentsAndLanguageAreGettexts)
{
    TempDir dir;
    PoCatalog catalog;
    catalog.header = MovieCatalogHeader("m.swf", "pt_BR");
    PoEntry entry("edittext:3", "Hello", "Olá");
    entry.comment = "HTML text, font 2, 12 px";
    catalog.entries.push_back(entry);
    const std::string path = dir.File("texts.po");
    std::string problem;
    ASSERT_TRUE(WritePoFile(path, catalog, problem)) << problem;
    int status = 0;
    const std::string compiled =
        RunShell("msgfmt --check -o " + dir.File("texts.mo") + " '" + path + "'", status);
    EXPECT_EQ(status, 0) << compiled;
    WriteText(dir.File("read.py"),
              "import gettext,sys\n"
              "t=gettext.GNUTranslations(open(sys.argv[1],'rb'))\n"
              "print(t.info()['language'])\n");
    EXPECT_EQ(RunShell("/usr/bin/python3 " + dir.File("read.py") + " " + dir.File("texts.mo"), status), "pt_BR\n");
    // msggrep finds the entry by its extracted comment ("#.").
    const std::string found = RunShell("msggrep --extracted-comment -e 'HTML text' '" + path + "'", status);
    EXPECT_NE(found.find("#. HTML text, font 2, 12 px\nmsgctxt \"edittext:3\""), std::string::npos) << found;
    PoCatalog back;
    ASSERT_TRUE(ReadPoFile(path, back, problem)) << problem;
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].comment, "HTML text, font 2, 12 px\n");
}

// Broken files are refused with the file and line, and the program goes on.
TEST(PoReader, BrokenFilesAreRefusedWithWhereAndWhy)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
    };
    // In turn: a string without its closing quote, a misspelled keyword, the same context and
    // msgid defined twice, and a msgid with no msgstr after it.
    const Case cases[] = {
        {"unterminated", "msgctxt \"edittext:1\"\nmsgid \"Start\nmsgstr \"x\"\n"},
        {"keyword", "msgctxt \"edittext:1\"\nmsgidd \"Start\"\nmsgstr \"x\"\n"},
        {"duplicate", "msgctxt \"a\"\nmsgid \"b\"\nmsgstr \"\"\n\nmsgctxt \"a\"\nmsgid \"b\"\nmsgstr \"\"\n"},
        {"nomsgstr", "msgid \"b\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".po");
        WriteText(path, c.text);
        PoCatalog catalog;
        std::string problem;
        // Reaching the next case also shows that the refusal comes back as a return value instead
        // of ending the process.
        EXPECT_FALSE(ReadPoFile(path, catalog, problem));
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
    }
    PoCatalog catalog;
    std::string problem;
    // A file that can't be opened is reported the same way as one that can't be parsed, by false
    // and a message with its path.
    EXPECT_FALSE(ReadPoFile(dir.File("absent.po"), catalog, problem));
    EXPECT_NE(problem.find("absent.po"), std::string::npos) << problem;
    // A folder exists but can't be read as text, so testing for existence alone wouldn't be enough
    // to refuse it.
    EXPECT_FALSE(ReadPoFile(dir.Path().string(), catalog, problem));
}

}  // namespace
