// The get-URL actions of a movie wherever they stand, and new URLs for them. Movies and the
// expected rewritten movies are laid out by the fixture builder from the format, every
// length and size worked out by the builder (or by hand where a comment says so), never
// taken from the code under test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/SwfBuilder.h"
#include "swf/actions/UrlRewrite.h"

namespace {

using testsupport::Action;
using testsupport::ActionGetUrl;
using testsupport::ButtonCondition;
using testsupport::ButtonRecord;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::CStr;
using testsupport::DefineButton2Body;
using testsupport::SwfBuilder;
using testsupport::TagRecord;
using testsupport::U16;
using testsupport::U32;
using testsupport::U8;
namespace swftag = testsupport::swftag;

constexpr uint16_t kDefineSprite = 39;
constexpr uint16_t kDoInitAction = 59;
constexpr uint16_t kPlaceObject3 = 70;

Bytes Ended(const Bytes& actions)
{
    return Cat({actions, {0x00}});
}

// DefineSprite: id, frame count, the control tags, End.
Bytes SpriteBody(uint16_t id, uint16_t frames, const Bytes& tags)
{
    return Cat({U16(id), U16(frames), tags, TagRecord(swftag::End, {})});
}

// DefineButton: id, one button record (states, character, depth, an empty MATRIX), the 0
// that ends the records, the actions and their end flag.
Bytes ButtonBody(uint16_t id, uint16_t character, const Bytes& actions)
{
    return Cat({U16(id), U8(0x0F), U16(character), U16(1), U8(0x00), U8(0x00), Ended(actions)});
}

// One clip action record of 32-bit event flags: the flags, the size (key code and actions),
// the key code for a key-press event, the actions and their end flag.
Bytes ClipRecord(uint32_t events, const Bytes& actions, std::optional<uint8_t> keyCode = std::nullopt)
{
    const Bytes key = keyCode ? U8(*keyCode) : Bytes{};
    const Bytes ended = Ended(actions);
    return Cat({U32(events), U32(static_cast<uint32_t>(key.size() + ended.size())), key, ended});
}

// PlaceObject2 of `character` at depth 1 with clip actions (SWF 6 and later): flags
// HasClipActions | HasCharacter, depth, character, reserved, all events, the records, the
// 32-bit end flag.
Bytes ClipPlacementBody(uint16_t character, uint32_t allEvents, const Bytes& records)
{
    return Cat({U8(0x82), U16(1), U16(character), U16(0), U32(allEvents), records, U32(0)});
}

// A 16-bit branch or size field.
Bytes S16(int v)
{
    return U16(static_cast<uint32_t>(static_cast<uint16_t>(v)));
}

// The five places: a DoAction of frame 1, a DoAction inside sprite 5 (in its frame 2), a
// DefineButton 6, a DefineButton2 7 and the clip actions of a PlaceObject2 of sprite 5.
Bytes FivePlaces(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                 const std::string& e)
{
    const Bytes spriteTags = Cat({TagRecord(swftag::ShowFrame, {}),
                                  TagRecord(swftag::DoAction, Ended(ActionGetUrl(b, "_self"))),
                                  TagRecord(swftag::ShowFrame, {})});
    return SwfBuilder(8)
        .FrameCount(2)
        .Tag(swftag::DoAction, Ended(Cat({Action(0x07), ActionGetUrl(a, "_blank")})))
        .Tag(kDefineSprite, SpriteBody(5, 2, spriteTags))
        .Tag(swftag::DefineButton, ButtonBody(6, 5, ActionGetUrl(c, "")))
        .Tag(swftag::DefineButton2,
             DefineButton2Body(7, {ButtonCondition{0x0008, ActionGetUrl(d, "frame1")},
                                   ButtonCondition{0x0001, Action(0x07)}},
                               ButtonRecord(5, 1)))
        .ShowFrame()
        .Tag(swftag::PlaceObject2, ClipPlacementBody(5, 0x00000C00, ClipRecord(0x00000C00, ActionGetUrl(e, "_top"))))
        .ShowFrame()
        .End()
        .Build();
}

// Every URL under http://old/ moves to https://www.new.example/ (17 bytes more).
std::optional<std::string> MoveHost(const GetUrlEntry& entry)
{
    const std::string from = "http://old/";
    if (entry.dynamic || !entry.url || entry.url->rfind(from, 0) != 0) return {};
    return "https://www.new.example/" + entry.url->substr(from.size());
}

UrlRewrite Rewrite(const Bytes& movie, const UrlMapping& mapping = MoveHost)
{
    return RewriteUrls(movie.data(), static_cast<uint32_t>(movie.size()), mapping);
}

std::vector<GetUrlEntry> List(const Bytes& movie)
{
    return ListGetUrls(movie.data(), static_cast<uint32_t>(movie.size()));
}

struct Expected {
    uint16_t tag;
    int32_t id;
    uint32_t frame;
    int32_t sprite;
    std::string url;
    std::string target;
};

TEST(UrlRewriteTest, EveryPlaceIsListedOnceWithItsTagIdFrameAndSprite)
{
    const Bytes movie = FivePlaces("http://old/a", "http://old/b", "http://old/c", "mailto:x@y", "http://old/e");
    const std::vector<Expected> expected = {
        {swftag::DoAction, -1, 1, -1, "http://old/a", "_blank"},
        {swftag::DoAction, -1, 2, 5, "http://old/b", "_self"},
        {swftag::DefineButton, 6, 1, -1, "http://old/c", ""},
        {swftag::DefineButton2, 7, 1, -1, "mailto:x@y", "frame1"},
        {swftag::PlaceObject2, 5, 2, -1, "http://old/e", "_top"},
    };
    const std::vector<GetUrlEntry> got = List(movie);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].place.tag, expected[i].tag);
        EXPECT_EQ(got[i].place.id, expected[i].id);
        EXPECT_EQ(got[i].place.frame, expected[i].frame);
        EXPECT_EQ(got[i].place.sprite, expected[i].sprite);
        EXPECT_FALSE(got[i].dynamic);
        EXPECT_EQ(got[i].url, expected[i].url);
        EXPECT_EQ(got[i].target, expected[i].target);
    }
    EXPECT_EQ(DescribePlace(got[1].place), "DoAction in frame 2 of sprite 5");
    EXPECT_EQ(DescribePlace(got[4].place), "PlaceObject2 of character 5 in frame 2");
}

TEST(UrlRewriteTest, RewrittenMovieIsTheMovieBuiltWithTheNewUrls)
{
    // The builder lays the movie out again with the new URLs: every action length, the sprite's
    // record, the condition size, the clip action record size, the tag lengths (two of them
    // now past the short header) and the file length follow from it, not from the rewrite.
    const Bytes movie = FivePlaces("http://old/a", "http://old/b", "http://old/c", "mailto:x@y", "http://old/e");
    const UrlRewrite r = Rewrite(movie);
    EXPECT_TRUE(r.refused.empty());
    ASSERT_EQ(r.changes.size(), 4u);
    EXPECT_EQ(r.changes[0].from, "http://old/a");
    EXPECT_EQ(r.changes[0].to, "https://www.new.example/a");
    EXPECT_EQ(r.changes[0].target, "_blank");
    EXPECT_EQ(r.movie, FivePlaces("https://www.new.example/a", "https://www.new.example/b",
                                  "https://www.new.example/c", "mailto:x@y", "https://www.new.example/e"));
    // Shorter URLs shrink every length again.
    const UrlRewrite back = Rewrite(r.movie, [](const GetUrlEntry& e) -> std::optional<std::string> {
        if (e.url->rfind("https://www.new.example/", 0) != 0) return {};
        return "http://old/" + e.url->substr(24);
    });
    EXPECT_EQ(back.movie, movie);
}

TEST(UrlRewriteTest, NothingMatchingLeavesTheMovieAlone)
{
    const Bytes movie = FivePlaces("a", "b", "c", "d", "e");
    const UrlRewrite r = Rewrite(movie);
    EXPECT_TRUE(r.movie.empty());
    EXPECT_TRUE(r.changes.empty());
    EXPECT_TRUE(r.refused.empty());
}

TEST(UrlRewriteTest, DoInitActionAndPlaceObject3AndShortEventFlags)
{
    // DoInitAction of sprite 9; a PlaceObject3 with a class name, a blur filter, a blend mode
    // and a key-press clip event carrying its key code.
    const Bytes filters = Cat({U8(1), U8(1), U32(0x10000), U32(0x10000), U8(0x08)});  // one blur, 9 bytes
    const auto place3 = [&](const std::string& url) {
        return Cat({U8(0x82), U8(0x01 | 0x02 | 0x08), U16(2), CStr("Cls"), U16(9), filters, U8(3), U16(0),
                    U32(0x00020000), ClipRecord(0x00020000, ActionGetUrl(url, "t"), 0x41), U32(0)});
    };
    const auto movie = [&](const std::string& u1, const std::string& u2) {
        return SwfBuilder(8)
            .Tag(kDoInitAction, Cat({U16(9), Ended(ActionGetUrl(u1, ""))}))
            .Tag(kPlaceObject3, place3(u2))
            .ShowFrame()
            .End()
            .Build();
    };
    const std::vector<GetUrlEntry> got = List(movie("http://old/1", "http://old/2"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].place.tag, kDoInitAction);
    EXPECT_EQ(got[0].place.id, 9);
    EXPECT_EQ(got[1].place.tag, kPlaceObject3);
    EXPECT_EQ(got[1].place.id, 9);
    EXPECT_EQ(got[1].url, "http://old/2");
    EXPECT_EQ(Rewrite(movie("http://old/1", "http://old/2")).movie,
              movie("https://www.new.example/1", "https://www.new.example/2"));

    // Up to SWF 5 the event flags are 16 bits wide and no record carries a key code.
    const auto v5 = [](const std::string& url) {
        const Bytes ended = Ended(ActionGetUrl(url, ""));
        const Bytes record = Cat({U16(0x0001), U32(static_cast<uint32_t>(ended.size())), ended});
        return SwfBuilder(5)
            .Tag(swftag::PlaceObject2, Cat({U8(0x82), U16(1), U16(3), U16(0), U16(0x0001), record, U16(0)}))
            .End()
            .Build();
    };
    ASSERT_EQ(List(v5("http://old/x")).size(), 1u);
    EXPECT_EQ(Rewrite(v5("http://old/x")).movie, v5("https://www.new.example/x"));
}

// A DoAction movie of the given actions.
Bytes FrameMovie(const Bytes& actions)
{
    return SwfBuilder(8).Tag(swftag::DoAction, Ended(actions)).ShowFrame().End().Build();
}

TEST(UrlRewriteTest, BranchesAndCodeSizesThatSpanTheUrlFollowIt)
{
    // Offsets worked out by hand. GetURL "http://old/x" "" is 3 + 12 + 1 + 1 = 17 bytes; the
    // new one "https://www.new.example/x" 3 + 25 + 2 = 30, 13 more.
    const Bytes getOld = ActionGetUrl("http://old/x", "");
    const Bytes getNew = ActionGetUrl("https://www.new.example/x", "");
    ASSERT_EQ(getOld.size(), 17u);
    ASSERT_EQ(getNew.size(), 30u);
    const Bytes stop = Action(0x07);
    struct Case {
        const char* name;
        Bytes before;
        Bytes after;
    };
    const std::vector<Case> cases = {
        // Jump over the GetURL and a Stop: 17 + 1 = 18, then 31.
        {"jump forward", Cat({Action(0x99, S16(18)), getOld, stop, stop}),
         Cat({Action(0x99, S16(31)), getNew, stop, stop})},
        // If at the end back to the start: from its end (17 + 1 + 5 = 23) to 0, then 36.
        {"if backward", Cat({getOld, stop, Action(0x9D, S16(-23))}), Cat({getNew, stop, Action(0x9D, S16(-36))})},
        // A jump that does not span the GetURL keeps its offset.
        {"jump elsewhere", Cat({getOld, Action(0x99, S16(1)), stop, stop}),
         Cat({getNew, Action(0x99, S16(1)), stop, stop})},
        // DefineFunction "f" with no parameters, its body the GetURL: code size 17, then 30.
        {"function", Cat({Action(0x9B, Cat({CStr("f"), U16(0), U16(17)})), getOld, stop}),
         Cat({Action(0x9B, Cat({CStr("f"), U16(0), U16(30)})), getNew, stop})},
        // DefineFunction2 "g", one parameter in register 1 named "p".
        {"function2",
         Cat({Action(0x8E, Cat({CStr("g"), U16(1), U8(2), U16(0), U8(1), CStr("p"), U16(18)})), stop, getOld}),
         Cat({Action(0x8E, Cat({CStr("g"), U16(1), U8(2), U16(0), U8(1), CStr("p"), U16(31)})), stop, getNew})},
        // With around a Stop and the GetURL.
        {"with", Cat({Action(0x94, U16(18)), stop, getOld, stop}), Cat({Action(0x94, U16(31)), stop, getNew, stop})},
        // Try: a try block of a Stop, a catch block of the GetURL, a finally block of a Stop.
        {"try", Cat({Action(0x8F, Cat({U8(0x03), U16(1), U16(17), U16(1), CStr("e")})), stop, getOld, stop}),
         Cat({Action(0x8F, Cat({U8(0x03), U16(1), U16(30), U16(1), CStr("e")})), stop, getNew, stop})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UrlRewrite r = Rewrite(FrameMovie(c.before));
        EXPECT_TRUE(r.refused.empty()) << r.refused[0];
        EXPECT_EQ(r.movie, FrameMovie(c.after));
    }
}

TEST(UrlRewriteTest, BlocksThatCannotBeWrittenAgainAreRefused)
{
    const Bytes getOld = ActionGetUrl("http://old/x", "");
    struct Case {
        const char* name;
        Bytes movie;
        const char* why;
    };
    // A branch into the middle of the GetURL: from the jump's end (5) to 5 + 4.
    const Bytes intoUrl = FrameMovie(Cat({Action(0x99, S16(4)), getOld}));
    // A GetURL whose target has no end byte.
    const Bytes unended = FrameMovie(Action(0x83, Cat({CStr("http://old/x"), testsupport::Str("t")})));
    // A backward jump that fits its 16 bits now and not with 13 bytes more: a GetURL, 32745
    // Stop actions and a Jump back over all of them, -(17 + 32745 + 5) = -32767, then -32780.
    Bytes longBlock = getOld;
    testsupport::Append(longBlock, testsupport::Repeat(0x07, 32745));
    testsupport::Append(longBlock, Action(0x99, S16(-(17 + 32745 + 5))));
    const Bytes farJump = FrameMovie(longBlock);
    // An action whose length runs past the block after the GetURL.
    Bytes cut = Cat({getOld, U8(0x96), U16(40), U8(0)});
    const Bytes runsOff = SwfBuilder(8).Tag(swftag::DoAction, cut).End().Build();
    const std::vector<Case> cases = {
        {"into the url", intoUrl, "ends inside a get-URL action"},
        {"unended target", unended, "does not end its strings"},
        {"far jump", farJump, "more than its 16-bit field holds"},
        {"runs off", runsOff, "do not lie whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UrlRewrite r = Rewrite(c.movie);
        ASSERT_EQ(r.refused.size(), 1u);
        EXPECT_NE(r.refused[0].find(c.why), std::string::npos) << r.refused[0];
        EXPECT_NE(r.refused[0].find("DoAction in frame 1"), std::string::npos) << r.refused[0];
    }
}

TEST(UrlRewriteTest, ConditionThatOutgrowsItsSizeIsRefused)
{
    // The first condition holds 65000 bytes of actions (size 65005); a URL of 600 bytes in place
    // of 12 makes it 65593, past its 16 bits.
    const Bytes pad = Action(0x96, testsupport::Repeat(0x02, 65000 - 17 - 3));  // Push null...
    const Bytes body = DefineButton2Body(3, {ButtonCondition{0x0008, Cat({ActionGetUrl("http://old/x", ""), pad})},
                                             ButtonCondition{0x0001, Action(0x07)}});
    const Bytes movie = SwfBuilder(8).Tag(swftag::DefineButton2, body).End().Build();
    const UrlRewrite r = Rewrite(movie, [](const GetUrlEntry&) { return std::string(600, 'u'); });
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_NE(r.refused[0].find("16-bit size"), std::string::npos) << r.refused[0];
}

TEST(UrlRewriteTest, GetUrl2IsListedWithTheLiteralsPushedBeforeIt)
{
    // Push "http://d/" "_blank"; GetURL2. Then a constant pool of "x", "http://pool/" and
    // Push constant8 1, constant16 0; GetURL2. Then Push register 1, "t"; GetURL2 (the URL
    // comes from a register). Then GetURL2 after a Stop: nothing known.
    const Bytes pushTwo = Action(0x96, Cat({U8(0), CStr("http://d/"), U8(0), CStr("_blank")}));
    const Bytes pool = Action(0x88, Cat({U16(2), CStr("x"), CStr("http://pool/")}));
    const Bytes pushPool = Action(0x96, Cat({U8(8), U8(1), U8(9), U16(0)}));
    const Bytes pushRegister = Action(0x96, Cat({U8(4), U8(1), U8(0), CStr("t")}));
    const Bytes getUrl2 = Action(0x9A, U8(0x40));
    const Bytes movie = FrameMovie(
        Cat({pushTwo, getUrl2, pool, pushPool, getUrl2, pushRegister, getUrl2, Action(0x07), getUrl2}));
    const std::vector<GetUrlEntry> got = List(movie);
    ASSERT_EQ(got.size(), 4u);
    for (const GetUrlEntry& e : got) EXPECT_TRUE(e.dynamic);
    EXPECT_EQ(got[0].url, "http://d/");
    EXPECT_EQ(got[0].target, "_blank");
    EXPECT_EQ(got[1].url, "http://pool/");
    EXPECT_EQ(got[1].target, "x");
    EXPECT_EQ(got[2].url, std::nullopt);
    EXPECT_EQ(got[2].target, "t");
    EXPECT_EQ(got[3].url, std::nullopt);
    EXPECT_EQ(got[3].target, std::nullopt);
    // Dynamic URLs are never offered for rewriting.
    const UrlRewrite r = Rewrite(movie, [](const GetUrlEntry& e) -> std::optional<std::string> {
        EXPECT_FALSE(e.dynamic);
        return "z";
    });
    EXPECT_TRUE(r.changes.empty());
}

TEST(UrlRewriteTest, CutAndOddMoviesAreWalkedWithoutHarm)
{
    const Bytes movie = FivePlaces("http://old/a", "http://old/b", "http://old/c", "http://old/d", "http://old/e");
    // Every prefix of the movie (its length field left as it is): the walk lists at most what
    // the whole movie holds and a rewrite never reads past the end.
    for (size_t n = 0; n <= movie.size(); n += 3) {
        const Bytes cut(movie.begin(), movie.begin() + static_cast<long>(n));
        EXPECT_LE(List(cut).size(), 5u);
        const UrlRewrite r = Rewrite(cut);
        if (!r.movie.empty()) {
            EXPECT_GE(r.movie.size(), n);
        }
    }
    // A compressed movie has no tag records to walk.
    Bytes cws = movie;
    cws[0] = 'C';
    EXPECT_TRUE(List(cws).empty());
}

}  // namespace
