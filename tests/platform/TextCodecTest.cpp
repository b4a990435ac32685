// Movie text: CP932 bytes worked out from the JIS X 0208 table (row/cell to Shift_JIS by
// hand), UTF-8 bytes from the Unicode code points.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

// 日 (JIS 0x467C), 本 (0x4B5C), 語 (0x386C) in Shift_JIS.
const std::string kNihongoCp932 = "\x93\xFA\x96\x7B\x8C\xEA";
// U+65E5 U+672C U+8A9E in UTF-8.
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
// U+1F600, which has no CP932 form.
const std::string kGrinningFace = "\xF0\x9F\x98\x80";

// Versions 5 and 6 are the two sides of the change; 1 and 10 check that it holds further out.
TEST(TextCodec, CodePageFollowsTheSwfVersion)
{
    EXPECT_EQ(CodePageForVersion(1), CodePage::Cp932);
    EXPECT_EQ(CodePageForVersion(5), CodePage::Cp932);
    EXPECT_EQ(CodePageForVersion(6), CodePage::Utf8);
    EXPECT_EQ(CodePageForVersion(10), CodePage::Utf8);
}

// Bytes as a movie stores them, and the UTF-8 text expected for them. A byte that cannot be
// decoded is expected as a backslash, x and two upper-case hex digits.
struct DisplayCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

TEST(TextCodec, Cp932BytesToDisplay)
{
    // A Shift_JIS trail byte is 0x40 or higher, so a space (0x20) or a digit (0x31) after 0x81
    // must stay a character of its own. The literal "\x81" "1" is split because the hex escape
    // would otherwise take in the 1.
    const DisplayCase cases[] = {
        {"empty", "", ""},
        {"ASCII", "http://a.b/c?d=1", "http://a.b/c?d=1"},
        {"kanji", kNihongoCp932, kNihongoUtf8},
        {"half-width katakana ｱ", "\xB1", "\xEF\xBD\xB1"},
        {"lone lead byte at the end", "A\x81", "A\\x81"},
        {"lead byte before a space: the space survives", "\x81 x", "\\x81 x"},
        {"lead byte before a digit, then kanji", "\x81" "1\x93\xFA", "\\x81" "1\xE6\x97\xA5"},
        {"lead and trail that make a pair are one character (％)", "\x81\x93", "\xEF\xBC\x85"},
        {"bytes with no character", "\x80\xA0\xFF", "\\x80\\xA0\\xFF"},
        {"kanji, bad byte, kanji", "\x93\xFA\xFD\x96\x7B", "\xE6\x97\xA5\\xFD\xE6\x9C\xAC"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesToDisplay(c.bytes, CodePage::Cp932), c.shown);
    }
}

TEST(TextCodec, Utf8BytesToDisplay)
{
    // Each byte of a bad sequence is escaped separately. In the CP932 case 0x7B is plain ASCII, so
    // it shows as an opening brace between the escapes.
    const DisplayCase cases[] = {
        {"empty", "", ""},
        {"kanji", kNihongoUtf8, kNihongoUtf8},
        {"four-byte character", kGrinningFace, kGrinningFace},
        {"stray continuation byte", "a\x80z", "a\\x80z"},
        {"sequence cut at the end", "\xE6\x97", "\\xE6\\x97"},
        {"sequence cut by ASCII", "\xE6\x97Q", "\\xE6\\x97Q"},
        {"overlong NUL", "\xC0\x80", "\\xC0\\x80"},
        {"surrogate U+D800", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"CP932 bytes in a UTF-8 movie", kNihongoCp932, "\\x93\\xFA\\x96{\\x8C\\xEA"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesToDisplay(c.bytes, CodePage::Utf8), c.shown);
    }
}

TEST(TextCodec, DisplayToBytes)
{
    struct Case {
        const char* name;
        std::string typed;
        CodePage codePage;
        // nullopt means the text is refused; an empty string is a successful result, as the last
        // case checks.
        std::optional<std::string> bytes;
    };
    // Windows' own CP932 table gives 81 60 to U+FF5E, so the wave dash U+301C needs its own case.
    // Invalid UTF-8 is refused even when the target is UTF-8 and no conversion is needed.
    const Case cases[] = {
        {"ASCII to CP932", "abc", CodePage::Cp932, "abc"},
        {"kanji to CP932", kNihongoUtf8, CodePage::Cp932, kNihongoCp932},
        {"half-width katakana to CP932", "\xEF\xBD\xB1", CodePage::Cp932, "\xB1"},
        {"wave dash U+301C to CP932", "\xE3\x80\x9C", CodePage::Cp932, "\x81\x60"},
        {"emoji has no CP932 form", kGrinningFace, CodePage::Cp932, std::nullopt},
        {"one character without a form refuses the whole text", "ab" + kGrinningFace + "c", CodePage::Cp932,
         std::nullopt},
        {"e-acute has no CP932 form", "\xC3\xA9", CodePage::Cp932, std::nullopt},
        {"kanji to UTF-8", kNihongoUtf8, CodePage::Utf8, kNihongoUtf8},
        {"emoji to UTF-8", kGrinningFace, CodePage::Utf8, kGrinningFace},
        {"typed text that is not UTF-8 (CP932)", "\xFF", CodePage::Cp932, std::nullopt},
        {"typed text that is not UTF-8 (UTF-8)", "a\xE6\x97", CodePage::Utf8, std::nullopt},
        {"empty", "", CodePage::Cp932, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayToBytes(c.typed, c.codePage), c.bytes);
    }
}

TEST(TextCodec, QrTextIsCp932WhenItCanBe)
{
    EXPECT_EQ(EncodeQrText(kNihongoUtf8), kNihongoCp932);
    EXPECT_EQ(EncodeQrText("HELLO 123"), "HELLO 123");
    // One character without a CP932 form keeps the whole text in UTF-8, kanji included, so the two
    // encodings are never mixed in one result.
    EXPECT_EQ(EncodeQrText(kNihongoUtf8 + kGrinningFace), kNihongoUtf8 + kGrinningFace);
    EXPECT_EQ(EncodeQrText("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(TextCodec, LongTextsConvertWhole)
{
    // Longer than any one chunk of the converter.
    std::string cp932, utf8;
    // Gives 2,400 bytes of CP932 and 3,600 of UTF-8.
    for (int i = 0; i < 400; ++i) {
        cp932 += kNihongoCp932;
        utf8 += kNihongoUtf8;
    }
    // A lone lead byte after the last whole character: it must still come out as an escape at the
    // end of a long text.
    cp932 += "\x81";
    EXPECT_EQ(BytesToDisplay(cp932, CodePage::Cp932), utf8 + "\\x81");
    // The added lead byte has no counterpart in utf8, so it is cut off before comparing.
    EXPECT_EQ(DisplayToBytes(utf8, CodePage::Cp932), cp932.substr(0, cp932.size() - 1));
}

}  // namespace
