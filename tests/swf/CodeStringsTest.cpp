// The strings of a movie's code and new strings for them. The blocks and the expected blocks
// are written out byte by byte here, every length, branch offset and code size worked out by
// hand from the action record format.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/SwfBuilder.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

namespace {

using testsupport::Bytes;
using testsupport::Cat;
using testsupport::SwfBuilder;

Bytes MovieOf(const Bytes& doAction, uint8_t version = 8)
{
    return SwfBuilder(version).Tag(12, doAction).ShowFrame().End().Build();
}

// The DoAction body of a movie built by MovieOf: the first record, after its short or long
// header.
Bytes DoActionOf(const Bytes& movie)
{
    const size_t at = SwfBuilder(movie[3]).FirstTagOffset();
    const uint32_t head = movie[at] | movie[at + 1] << 8;
    uint32_t length = head & 0x3F;
    size_t body = at + 2;
    if (length == 0x3F) {
        length = movie[at + 2] | movie[at + 3] << 8 | movie[at + 4] << 16 | static_cast<uint32_t>(movie[at + 5]) << 24;
        body = at + 6;
    }
    return Bytes(movie.begin() + static_cast<std::ptrdiff_t>(body),
                 movie.begin() + static_cast<std::ptrdiff_t>(body + length));
}

CodeStringMapping Exchange(const std::string& from, const std::string& to)
{
    return [from, to](const CodeString& s) -> std::optional<std::string> {
        if (s.bytes == from) return to;
        return {};
    };
}

// Pool "hi", "name"; Push c1 (name), "xy"; SetVariable; Push true; If +6 over Push c0 and
// Trace to the Jump; the Jump back to the Push true.
const Bytes kBlock = {
    0x88, 0x0A, 0x00, 0x02, 0x00, 'h', 'i', 0x00, 'n', 'a', 'm', 'e', 0x00,  //  0: 13 bytes
    0x96, 0x06, 0x00, 0x08, 0x01, 0x00, 'x', 'y', 0x00,                      // 13: 9 bytes
    0x1D,                                                                    // 22
    0x96, 0x02, 0x00, 0x05, 0x01,                                            // 23
    0x9D, 0x02, 0x00, 0x06, 0x00,                                            // 28: If +6 -> 39
    0x96, 0x02, 0x00, 0x08, 0x00,                                            // 33
    0x26,                                                                    // 38
    0x99, 0x02, 0x00, 0xEB, 0xFF,                                            // 39: Jump -21, from 44 to 23
    0x00,                                                                    // 44
};

}  // namespace

// The pool entry "hi" (2 bytes) becomes "hello" (5): the pool grows by 3, every action after
// it moves by 3, and neither branch spans the pool, so their offsets stay; the strings are
// read with their uses.
TEST(CodeStrings, APoolEntryGrowsAndTheBranchesAfterItKeepTheirOffsets)
{
    const Bytes movie = MovieOf(kBlock);
    const std::vector<CodeString> strings = ListCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0].bytes, "hi");
    EXPECT_TRUE(strings[0].pooled);
    EXPECT_EQ(strings[0].references, 1u);
    ASSERT_EQ(strings[0].uses.size(), 1u);
    EXPECT_EQ(strings[0].uses[0].role, CodeStringRole::Shown);  // Trace
    EXPECT_EQ(strings[1].bytes, "name");
    EXPECT_TRUE(strings[1].Identifier());  // SetVariable's name
    EXPECT_EQ(strings[2].bytes, "xy");
    ASSERT_EQ(strings[2].uses.size(), 1u);
    EXPECT_EQ(strings[2].uses[0].role, CodeStringRole::Value);
    EXPECT_EQ(strings[2].at, 19u);
    EXPECT_EQ(CodeStringContext(strings[2]), "as:DoAction:f1:b0:2");

    const CodeStringRewrite r = RewriteCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                   Exchange("hi", "hello"));
    ASSERT_TRUE(r.refused.empty());
    ASSERT_EQ(r.changes.size(), 1u);
    Bytes want = {0x88, 0x0D, 0x00, 0x02, 0x00, 'h', 'e', 'l', 'l', 'o', 0x00, 'n', 'a', 'm', 'e', 0x00};
    want.insert(want.end(), kBlock.begin() + 13, kBlock.end());
    EXPECT_EQ(DoActionOf(r.movie), want);
    EXPECT_EQ(r.movie.size(), movie.size() + 3);
    const uint32_t length = r.movie[4] | r.movie[5] << 8 | r.movie[6] << 16 | static_cast<uint32_t>(r.movie[7]) << 24;
    EXPECT_EQ(length, r.movie.size());
}

// "xy" becomes "x" inside the span of the Jump back: the Jump spans one byte less; the If's
// span holds no change and keeps its offset.
TEST(CodeStrings, AShorterPushLiteralInsideABackwardJumpShortensIt)
{
    const Bytes laid = {
        0x88, 0x0A, 0x00, 0x02, 0x00, 'h', 'i', 0x00, 'n', 'a', 'm', 'e', 0x00,  //  0
        0x96, 0x02, 0x00, 0x05, 0x01,                                            // 13: Push true
        0x96, 0x06, 0x00, 0x08, 0x01, 0x00, 'x', 'y', 0x00,                      // 18: Push c1, "xy"
        0x1D,                                                                    // 27: SetVariable
        0x96, 0x02, 0x00, 0x05, 0x01,                                            // 28: Push true
        0x9D, 0x02, 0x00, 0x06, 0x00,                                            // 33: If +6 -> 44
        0x96, 0x02, 0x00, 0x08, 0x00,                                            // 38: Push c0
        0x26,                                                                    // 43: Trace
        0x99, 0x02, 0x00, 0xDC, 0xFF,                                            // 44: Jump -36, 49 -> 13
        0x00,                                                                    // 49
    };
    const Bytes movie = MovieOf(laid);
    const CodeStringRewrite r = RewriteCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                   Exchange("xy", "x"));
    ASSERT_TRUE(r.refused.empty());
    const Bytes want = {
        0x88, 0x0A, 0x00, 0x02, 0x00, 'h', 'i', 0x00, 'n', 'a', 'm', 'e', 0x00,
        0x96, 0x02, 0x00, 0x05, 0x01,
        0x96, 0x05, 0x00, 0x08, 0x01, 0x00, 'x', 0x00,  // 18: 8 bytes now
        0x1D,                                           // 26
        0x96, 0x02, 0x00, 0x05, 0x01,                   // 27
        0x9D, 0x02, 0x00, 0x06, 0x00,                   // 32: If +6 -> 43
        0x96, 0x02, 0x00, 0x08, 0x00,                   // 37
        0x26,                                           // 42
        0x99, 0x02, 0x00, 0xDD, 0xFF,                   // 43: Jump -35, 48 -> 13
        0x00,
    };
    EXPECT_EQ(DoActionOf(r.movie), want);
}

// DefineFunction's code size and With's size grow with a string inside them; a pool entry that
// two Push actions name is changed once.
TEST(CodeStrings, FunctionAndWithSizesFollowTheStringsInside)
{
    const Bytes laid = {
        0x88, 0x04, 0x00, 0x01, 0x00, 'a', 0x00,        //  0: pool "a"
        0x9B, 0x08, 0x00, 'f', 0x00, 0x01, 0x00, 'p', 0x00, 0x07, 0x00,  // 7: DefineFunction f(p), 7 bytes
        0x96, 0x03, 0x00, 0x00, 'i', 0x00,              // 18: Push "i"   (6)
        0x26,                                           // 24: Trace
        0x96, 0x02, 0x00, 0x08, 0x00,                   // 25: Push c0
        0x94, 0x02, 0x00, 0x06, 0x00,                   // 30: With, 6 bytes
        0x96, 0x02, 0x00, 0x08, 0x00,                   // 35: Push c0
        0x26,                                           // 40: Trace
        0x00,                                           // 41
    };
    const Bytes movie = MovieOf(laid);
    const std::vector<CodeString> strings = ListCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0].references, 2u);

    const CodeStringRewrite r = RewriteCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                   [](const CodeString& s) -> std::optional<std::string> {
                                                       if (s.bytes == "i") return std::string("inside");
                                                       if (s.bytes == "a") return std::string("");
                                                       return {};
                                                   });
    ASSERT_TRUE(r.refused.empty());
    EXPECT_EQ(r.changes.size(), 2u);
    const Bytes want = {
        0x88, 0x03, 0x00, 0x01, 0x00, 0x00,             //  0: pool ""
        0x9B, 0x08, 0x00, 'f', 0x00, 0x01, 0x00, 'p', 0x00, 0x0C, 0x00,  // 6: code size 12
        0x96, 0x08, 0x00, 0x00, 'i', 'n', 's', 'i', 'd', 'e', 0x00,      // 17: Push "inside" (11)
        0x26,
        0x96, 0x02, 0x00, 0x08, 0x00,
        0x94, 0x02, 0x00, 0x06, 0x00,                   // With keeps 6: its block holds no change
        0x96, 0x02, 0x00, 0x08, 0x00,
        0x26,
        0x00,
    };
    EXPECT_EQ(DoActionOf(r.movie), want);
}

// A Jump that lands inside a Push whose strings change cannot be remapped: refused, nothing
// given back.
TEST(CodeStrings, ABranchIntoAChangingPushIsRefused)
{
    const Bytes laid = {
        0x99, 0x02, 0x00, 0x05, 0x00,                         // 0: Jump +5 -> 10, inside the Push
        0x96, 0x07, 0x00, 0x00, 'a', 0x00, 0x00, 'b', 'c', 0x00,  // 5: Push "a", "bc"
        0x26, 0x00,
    };
    const Bytes movie = MovieOf(laid);
    const CodeStringRewrite r = RewriteCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                   Exchange("a", "aaa"));
    EXPECT_TRUE(r.movie.empty());
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_NE(r.refused[0].find("inside an action whose strings change"), std::string::npos) << r.refused[0];
}

// Cut movies and blocks never read past their end; what they hold is listed as far as it goes.
TEST(CodeStrings, CutMoviesAreReadAsFarAsTheyGo)
{
    const Bytes movie = MovieOf(kBlock);
    for (size_t n = 0; n <= movie.size(); ++n) {
        const Bytes cut(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(n));
        const std::vector<CodeString> strings = ListCodeStrings(cut.data(), static_cast<uint32_t>(cut.size()));
        EXPECT_LE(strings.size(), 3u);
        const CodeStringRewrite r =
            RewriteCodeStrings(cut.data(), static_cast<uint32_t>(cut.size()), Exchange("xy", "longer"));
        if (!r.movie.empty()) {
            EXPECT_EQ(r.movie.size(), cut.size() + 4);
        }
    }
}

// An ABC file of strings 1 "hi" (pushed by method 0's code) and 2 "Name" (a multiname's name):
// the pool is written again with the new string and its u30 length, the rest as it was.
TEST(AbcStrings, APushedStringChangesThePoolOnly)
{
    const Bytes abc = {
        0x10, 0x00, 0x2E, 0x00,                   // version 46.16
        0x00, 0x00, 0x00,                         // no ints, uints, doubles
        0x03, 0x02, 'h', 'i', 0x04, 'N', 'a', 'm', 'e',  // strings 1, 2
        0x02, 0x16, 0x00,                         // namespace 1: package, no name
        0x00,                                     // no namespace sets
        0x02, 0x07, 0x01, 0x02,                   // multiname 1: QName(ns 1, "Name")
        0x01, 0x00, 0x00, 0x00, 0x00,             // method 0: no parameters, no name, no flags
        0x00, 0x00,                               // no metadata, no classes
        0x01, 0x00, 0x00,                         // script: method 0, no traits
        0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x04, 0x2C, 0x01, 0x29, 0x47, 0x00, 0x00,  // body: pushstring 1, pop, returnvoid
    };
    const Bytes doAbc = Cat({{0x01, 0x00, 0x00, 0x00, 'm', 0x00}, abc});
    const Bytes movie = SwfBuilder(10).Tag(82, doAbc).ShowFrame().End().Build();
    const std::vector<AbcString> strings = ListAbcStrings(movie.data(), static_cast<uint32_t>(movie.size()));
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0].text, "hi");
    EXPECT_EQ(strings[0].pushedBy, std::vector<std::string>{"script 0 initialiser"});
    EXPECT_FALSE(strings[0].Identifier());
    EXPECT_TRUE(strings[1].Identifier());
    EXPECT_EQ(AbcStringContext(strings[1]), "abc:0:2");

    // 130 bytes: a two-byte u30 length, 0x82 0x01.
    const std::string longer(130, 'z');
    const AbcStringRewrite r = RewriteAbcStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                 [&](const AbcString& s) -> std::optional<std::string> {
                                                     if (s.index == 1) return longer;
                                                     return {};
                                                 });
    ASSERT_TRUE(r.refused.empty());
    const Bytes wantBody = Cat({{0x01, 0x00, 0x00, 0x00, 'm', 0x00}, Bytes(abc.begin(), abc.begin() + 7),
                                {0x03, 0x82, 0x01}, Bytes(longer.begin(), longer.end()), {0x04, 'N', 'a', 'm', 'e'},
                                Bytes(abc.begin() + 16, abc.end())});
    EXPECT_EQ(r.movie, SwfBuilder(10).Tag(82, wantBody).ShowFrame().End().Build());

    for (size_t n = 0; n <= movie.size(); ++n) {
        const Bytes cut(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_LE(ListAbcStrings(cut.data(), static_cast<uint32_t>(cut.size())).size(), 2u);
    }
}
