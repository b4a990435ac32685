// New URLs of buttons and new initial texts of edit-text fields: the records written again
// with their lengths, offsets and bounds brought up to date. Expected records are laid out
// by the fixture builder from the format.
#include <gtest/gtest.h>

#include <memory>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

namespace {

using rewritefixtures::WriterBytes;
using testsupport::Action;
using testsupport::ActionGetUrl;
using testsupport::ButtonCondition;
using testsupport::ButtonRecord;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::DefineButton2Body;
using testsupport::DefineEditTextBody;
using testsupport::EditTextField;
using testsupport::EncodeRect;
using testsupport::TagRecord;
using testsupport::U16;

class TextUrlTest : public rewritefixtures::EmitterTest {
protected:
    Bytes Button(const Bytes& body) { return EmitWith(&SwfDocument::EmitButton, body); }
    Bytes EditText(const Bytes& body) { return EmitWith(&SwfDocument::EmitEditText, body); }

    void ListEditText(uint16_t id, uint16_t fontHeight)
    {
        auto entry = std::make_unique<EditTextEntry>();
        entry->id = id;
        entry->fontHeight = fontHeight;
        DocumentLists::EditTexts(document_).Add(std::move(entry));
    }
};

const std::string kOldUrl = "http://a.example/";     // 17 bytes
const std::string kNewUrl = "http://www.b.example/";  // 21 bytes
const std::string kLongerUrl = "http://a.example/0123456789";  // 10 bytes longer

TEST_F(TextUrlTest, ButtonLengthsGrowWithTheUrl)
{
    // With two records in front, the actions start well behind the offset field, so the first
    // condition is found by following that offset.
    const Bytes records = Cat({ButtonRecord(3, 1), ButtonRecord(4, 2, 0x08)});
    // This condition holds no get-URL, so its bytes must come out unchanged although they now
    // start 10 bytes later.
    const Bytes second = Cat({Action(0x07), Action(0x96, {0x00, 'x', 0x00})});  // Stop; Push "x"
    const Bytes input = DefineButton2Body(
        12, {ButtonCondition{0x0008, ActionGetUrl(kOldUrl, "_blank")}, ButtonCondition{0x0001, second}}, records);
    document_.RegisterUrl(12, kLongerUrl);

    const Bytes expected = DefineButton2Body(
        12, {ButtonCondition{0x0008, ActionGetUrl(kLongerUrl, "_blank")}, ButtonCondition{0x0001, second}}, records);
    EXPECT_EQ(Button(input), TagRecord(34, expected));

    // Worked out from the layout: the action, the first condition and the body grow by 10.
    ASSERT_EQ(expected.size(), input.size() + 10);
    // The offset at byte 3, after the two-byte id and the flags byte, counts from its own
    // position, hence the 3 added. A condition starts with its size and two bytes of events, so
    // the action code stands at +4 and its length at +5. That length goes from 17 + 1 + 6 + 1 = 25
    // to 35, and the condition size from 2 + 2 + 28 + 1 = 33 to 43.
    const size_t firstCond = 3 + (input[3] | input[4] << 8);
    EXPECT_EQ(expected[firstCond] | expected[firstCond + 1] << 8, (input[firstCond] | input[firstCond + 1] << 8) + 10);
    EXPECT_EQ(expected[firstCond + 5] | expected[firstCond + 6] << 8,
              (input[firstCond + 5] | input[firstCond + 6] << 8) + 10);
}

// The replacement is chosen by button id, not by the URL it displaces: "other" is replaced just as
// kOldUrl is, and so is the action in the second condition.
TEST_F(TextUrlTest, EveryGetUrlGetsTheUrlAndKeepsItsTarget)
{
    const Bytes input = DefineButton2Body(
        2, {ButtonCondition{0x0008, Cat({ActionGetUrl(kOldUrl, "_self"), ActionGetUrl("other", "")})},
            ButtonCondition{0x0100, ActionGetUrl(kOldUrl, "frame1")}},
        ButtonRecord(1, 1), 0x01);  // track-as-menu set
    document_.RegisterUrl(2, kNewUrl);
    const Bytes expected = DefineButton2Body(
        2, {ButtonCondition{0x0008, Cat({ActionGetUrl(kNewUrl, "_self"), ActionGetUrl(kNewUrl, "")})},
            ButtonCondition{0x0100, ActionGetUrl(kNewUrl, "frame1")}},
        ButtonRecord(1, 1), 0x01);
    // The three new actions alone take 31 + 26 + 32 = 89 bytes, past the 62 that a short header
    // can state, so the body starts at byte 6.
    const Bytes written = Button(input);
    EXPECT_EQ(written, TagRecord(34, expected));
    ASSERT_GT(written.size(), 8u);
    EXPECT_EQ(written[6 + 2], 0x01);  // the flags byte, after the long header and the id
}

TEST_F(TextUrlTest, OtherActionsAreCopied)
{
    // ActionGetURL2 (0x9A) and ActionGotoFrame (0x81) around a get-URL.
    const Bytes actions = Cat({Action(0x9A, {0x40}), ActionGetUrl(kOldUrl, ""), Action(0x81, {0x05, 0x00}), Action(0x06)});
    const Bytes input = DefineButton2Body(7, {ButtonCondition{0x0008, actions}});
    // A URL of 1 byte in place of 17 makes the action 16 bytes shorter, so this also covers
    // lengths that shrink and later actions that move forward.
    document_.RegisterUrl(7, "u");
    const Bytes expectedActions =
        Cat({Action(0x9A, {0x40}), ActionGetUrl("u", ""), Action(0x81, {0x05, 0x00}), Action(0x06)});
    EXPECT_EQ(Button(input), TagRecord(34, DefineButton2Body(7, {ButtonCondition{0x0008, expectedActions}})));
}

TEST_F(TextUrlTest, ButtonsAreDeclinedWhenNothingFitsOrNothingIsRegistered)
{
    const Bytes good = DefineButton2Body(5, {ButtonCondition{0x0008, ActionGetUrl(kOldUrl, "")}});
    EXPECT_TRUE(Button(good).empty());  // no replacement for button 5
    document_.RegisterUrl(5, kNewUrl);
    // Shows that button 5 is accepted once registered, so the empty results below come from the
    // damaged bodies and not from a missing replacement.
    ASSERT_FALSE(Button(good).empty());

    // The bodies all carry id 5 to match the registration. In the ones laid out by hand an action
    // offset of 3 leads to byte 6, just past the 0 that ends the button records, while 400 leads
    // to byte 403 of a 15-byte body. A condition size of 6 leaves 6 - 4 = 2 bytes for actions, too
    // few for the 6-byte get-URL that follows.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"no actions", DefineButton2Body(5, {}, ButtonRecord(1, 1))},
        {"action offset past the end", Cat({U16(5), {0x00}, U16(400), Bytes(10, 0)})},
        {"condition cut short", Bytes(good.begin(), good.begin() + 7)},
        {"no end flag", Bytes(good.begin(), good.end() - 1)},
        {"get-URL without its terminators",
         Cat({U16(5), {0x00}, U16(3), {0x00}, U16(0), U16(8), {0x83}, U16(3), {'a', 'b', 'c'}, {0x00}})},
        {"action length past the end", Cat({U16(5), {0x00}, U16(3), {0x00}, U16(0), U16(8), {0x83}, U16(200), {0x00}})},
        {"condition size past the end",
         Cat({U16(5), {0x00}, U16(3), {0x00}, U16(90), U16(8), ActionGetUrl("a", ""), {0x00}})},
        {"actions overrunning their condition",
         Cat({U16(5), {0x00}, U16(3), {0x00}, U16(6), U16(8), ActionGetUrl("a", ""), {0x00}, U16(0), U16(8), {0x00}})},
        {"three bytes", {0x05, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Button(c.body).empty());
    }
}

// Push "x"; Not; If (offset); GetURL url, ""; Stop: the If jumps over the get-URL action.
Bytes BranchOverGetUrl(int16_t offset, const std::string& url)
{
    return Cat({Action(0x96, {0x00, 'x', 0x00}), Action(0x12), Action(0x9D, U16(static_cast<uint16_t>(offset))),
                ActionGetUrl(url, ""), Action(0x07)});
}

TEST_F(TextUrlTest, BranchesOverTheUrlFollowIt)
{
    // The get-URL action of the 20-byte URL is 3 + 20 + 1 + 1 = 25 bytes long: the If's
    // offset, counted from its own end, is 25 to land on Stop. The 30-byte URL makes it 35.
    const std::string oldUrl = "http://old.example/a";
    const std::string newUrl = "http://new.example/longer/path";
    const Bytes input = DefineButton2Body(
        8, {ButtonCondition{0x0008, BranchOverGetUrl(25, oldUrl)}, ButtonCondition{0x0001, Action(0x07)}});
    document_.RegisterUrl(8, newUrl);
    const Bytes expected = DefineButton2Body(
        8, {ButtonCondition{0x0008, BranchOverGetUrl(35, newUrl)}, ButtonCondition{0x0001, Action(0x07)}});
    EXPECT_EQ(Button(input), TagRecord(34, expected));

    // A branch into the URL's own bytes cannot follow it: the button is copied as it was.
    const Bytes into = DefineButton2Body(8, {ButtonCondition{0x0008, BranchOverGetUrl(4, oldUrl)}});
    EXPECT_TRUE(Button(into).empty());
}

TEST_F(TextUrlTest, RegistrationKeepsOneRecordPerItem)
{
    document_.RegisterUrl(1, "a");
    document_.RegisterUrl(2, "b");
    // Registering button 1 again drops its first record and puts the new one at the end, so the
    // list reads 2, 1 and the URL "c" is found at index 1.
    document_.RegisterUrl(1, "c");
    ASSERT_EQ(document_.urlReplacements.Count(), 2);
    EXPECT_EQ(document_.urlReplacements.At(1)->buttonId, 1);
    EXPECT_EQ(document_.urlReplacements.At(1)->url, "c");

    // The long text goes first so that any remainder of it would show behind "short".
    document_.RegisterText(4, std::string(300, 'x'));
    document_.RegisterText(4, "short");
    ASSERT_EQ(document_.textReplacements.Count(), 1);
    EXPECT_EQ(document_.textReplacements.At(0)->text, "short");
    // Texts are cut to 255 bytes when they are registered, not when the field is written.
    document_.RegisterText(5, std::string(300, 'x'));
    EXPECT_EQ(document_.textReplacements.At(1)->text, std::string(255, 'x'));
}

EditTextField FieldWithFont(const std::string& oldText)
{
    EditTextField field;
    field.id = 8;
    // The arguments are xmin, xmax, ymin, ymax. No width expected from this field equals 2000, so
    // a width left as it was makes the comparison fail.
    field.bounds = EncodeRect(0, 2000, 0, 400);
    field.fontId = 1;
    field.fontHeight = 240;
    field.variableName = "v";
    field.initialText = oldText;
    return field;
}

// The new width is the number of cells times the font height: 5 * 240 = 1200 for "abcde". A
// carriage return at the end adds no width, so "abcd\r" gives 4 * 240 = 960, yet it stays in the
// written text.
TEST_F(TextUrlTest, EditTextWidthFollowsTheNewText)
{
    ListEditText(8, 240);
    struct Case {
        const char* name;
        std::string text;
        int32_t xmax;
    } cases[] = {
        {"five letters", "abcde", 1200},
        {"five bytes ending in a carriage return", "abcd\r", 960},
        {"empty", "", 0},
        {"a lone carriage return", "\r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document_.RegisterText(8, c.text);
        EditTextField expected = FieldWithFont(c.text);
        expected.bounds = EncodeRect(0, c.xmax, 0, 400);
        EXPECT_EQ(EditText(DefineEditTextBody(FieldWithFont("old text"))), TagRecord(37, DefineEditTextBody(expected)));
    }
}

TEST_F(TextUrlTest, EditTextKeepsColourMaximumLengthAndLayout)
{
    ListEditText(3, 200);
    EditTextField input;
    input.id = 3;
    // A left edge other than 0 shows that the width is added to xmin: -100 + 7 * 200 = 1300. The y
    // values stay as they are.
    input.bounds = EncodeRect(-100, 900, 20, 420);
    input.fontId = 2;
    input.fontHeight = 200;
    input.textColor = 0x11223344;
    input.maxLength = 40;
    input.layout = true;
    input.variableName = "name";
    input.initialText = "x";
    input.extraFlags1 = 0x48;  // word wrap, read-only
    input.extraFlags2 = 0x08;  // border
    document_.RegisterText(3, "hello!!");
    EditTextField expected = input;
    expected.bounds = EncodeRect(-100, -100 + 7 * 200, 20, 420);
    expected.initialText = "hello!!";
    EXPECT_EQ(EditText(DefineEditTextBody(input)), TagRecord(37, DefineEditTextBody(expected)));
}

TEST_F(TextUrlTest, EditTextWithoutHasTextTakesTheText)
{
    ListEditText(8, 240);
    EditTextField input = FieldWithFont("");
    // An absent text differs from an empty one: without a value the builder leaves out the HasText
    // flag as well as the string.
    input.initialText.reset();
    input.extraFlags1 = 0x08;  // read-only stays
    document_.RegisterText(8, "abc");
    // HasText is set, and the text follows the variable name.
    EditTextField expected = input;
    expected.bounds = EncodeRect(0, 720, 0, 400);
    expected.initialText = "abc";
    EXPECT_EQ(EditText(DefineEditTextBody(input)), TagRecord(37, DefineEditTextBody(expected)));

    // A field without a font and without a text gets it as well, at its own width.
    ListEditText(6, 0);
    EditTextField bare;
    bare.id = 6;
    bare.variableName = "v";
    document_.RegisterText(6, "xyz");
    EditTextField bareExpected = bare;
    bareExpected.initialText = "xyz";
    EXPECT_EQ(EditText(DefineEditTextBody(bare)), TagRecord(37, DefineEditTextBody(bareExpected)));
}

TEST_F(TextUrlTest, EditTextWidthCountsDisplayCells)
{
    ListEditText(8, 240);
    struct Case {
        const char* name;
        uint8_t version;
        std::string text;
        int32_t cells;  // by East Asian Width: W and F take two, the rest one
    } cases[] = {
        {"kanji (W) in UTF-8", 8, "\xE6\xBC\xA2\xE5\xAD\x97", 4},
        {"half-width katakana (H)", 8, "\xEF\xBD\xB1\xEF\xBD\xB2", 2},
        {"full-width Latin A (F) and ideographic space (F)", 8, "\xEF\xBC\xA1\xE3\x80\x80", 4},
        {"accented Latin (N, two bytes)", 8, "\xC3\xA9t\xC3\xA9", 3},
        {"emoji outside the BMP (W)", 8, "\xF0\x9F\x98\x80!", 3},
        {"hangul syllable (W) and a trailing carriage return", 6, "\xEA\xB0\x80\r", 2},
        {"bytes that are not UTF-8 count one each", 8, "a\xFF\xE6\xBC", 4},
        {"Japanese code page: a byte a cell", 5, "\x8A\xBF\x8E\x9A\xB1", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte 3 of the file header is the SWF version, which decides how the text is counted: as
        // UTF-8 in the cases of versions 6 and 8, byte by byte in the one of version 5. A sequence
        // cut short also falls back to bytes, so "a", 0xFF, 0xE6, 0xBC make 4 cells.
        document_.data[3] = c.version;
        document_.RegisterText(8, c.text);
        EditTextField expected = FieldWithFont(c.text);
        expected.bounds = EncodeRect(0, c.cells * 240, 0, 400);
        EXPECT_EQ(EditText(DefineEditTextBody(FieldWithFont("old"))), TagRecord(37, DefineEditTextBody(expected)));
    }
}

TEST_F(TextUrlTest, EditTextWithoutFontKeepsItsWidth)
{
    ListEditText(6, 0);  // names no font
    EditTextField input;
    input.id = 6;
    input.bounds = EncodeRect(40, 2040, 0, 300);
    input.variableName = "t";
    input.initialText = "old";
    document_.RegisterText(6, "a longer new text");
    EditTextField expected = input;
    expected.initialText = "a longer new text";
    EXPECT_EQ(EditText(DefineEditTextBody(input)), TagRecord(37, DefineEditTextBody(expected)));
}

TEST_F(TextUrlTest, EditTextWithFontClass)
{
    ListEditText(9, 100);
    EditTextField input;
    input.id = 9;
    input.fontClass = "MyFont";
    input.fontHeight = 100;
    input.maxLength = 9;
    input.variableName = "";
    input.initialText = "old";
    document_.RegisterText(9, "1234");
    EditTextField expected = input;
    // The width is 4 * 100 = 400. The input sets no bounds, so the other three values must agree
    // with the fixture's default rectangle.
    expected.bounds = EncodeRect(0, 400, 0, 400);
    expected.initialText = "1234";
    EXPECT_EQ(EditText(DefineEditTextBody(input)), TagRecord(37, DefineEditTextBody(expected)));
}

TEST_F(TextUrlTest, EditTextsAreDeclinedWhenFieldsAreMissing)
{
    ListEditText(8, 240);
    const Bytes good = DefineEditTextBody(FieldWithFont("old"));
    EXPECT_TRUE(EditText(good).empty());  // nothing registered
    document_.RegisterText(8, "new");
    ASSERT_FALSE(EditText(good).empty());

    // After the font fields only the end byte of the empty variable name is left, too little for
    // the 9 bytes of layout that the flags promise.
    EditTextField announcesLayout = FieldWithFont("old");
    announcesLayout.forceFlags2 = 0x20;  // HasLayout, but no layout bytes
    announcesLayout.variableName = "";
    announcesLayout.initialText.reset();
    announcesLayout.forceFlags1 = 0x81;
    // The good body ends in "v", 0, "old", 0, so taking 5 bytes off leaves the "v" without its
    // zero. In the last case 0xF8 starts with five set bits, which announce 31 bits for each of
    // four values: 5 + 124 = 129 bits, or 17 bytes, where two are present.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"RECT only", Cat({U16(8), EncodeRect(0, 2000, 0, 400)})},
        {"one flags byte", Cat({U16(8), EncodeRect(0, 2000, 0, 400), {0x81}})},
        {"font announced, not there", Cat({U16(8), EncodeRect(0, 2000, 0, 400), {0x01, 0x00}, {0x01}})},
        {"layout announced, not there", DefineEditTextBody(announcesLayout)},
        {"variable name without its end", Bytes(good.begin(), good.end() - 5)},
        {"font class without its end", Cat({U16(8), EncodeRect(0, 2000, 0, 400), {0x00, 0x80}, {'F', 'o'}})},
        {"RECT running off", {0x08, 0x00, 0xF8, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(EditText(c.body).empty());
    }
}

// An empty string still writes its zero, so the second call adds exactly one byte.
TEST_F(TextUrlTest, PutStringEndsWithAZero)
{
    StreamPtr out(CreateMemoryWriter());
    PutString(out.get(), "ab");
    PutString(out.get(), "");
    EXPECT_EQ(WriterBytes(out.get()), (Bytes{'a', 'b', 0, 0}));
}

}  // namespace
