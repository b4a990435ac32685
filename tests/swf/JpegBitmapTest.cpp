// Picture files registered as bitmap replacements, and JPEG files written as DefineBitsJPEG2.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/document/DocumentLists.h"
#include "swf/document/SwfDocument.h"

namespace {

using rewritefixtures::PngHead;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::U16;
using testsupport::U32;

// The four refusal texts are compared in full, since the text is what tells one reason for a
// refusal from another: RegisterImage itself returns a plain bool.
const char kCannotOpen[] = "画像ファイルが開けません。";
const char kProgressive[] = "プログレッシブ形式のJPEGファイルは変換できません。";
const char kUnsupportedPng[] = "未対応のPNGフォーマットです。";
const char kNotJpegOrPng[] = "JPEGまたはPNG画像以外は対応していません。";

// Builds on a fixture that supplies the document, the recorded messages and the temporary
// directory. Tests register a file with RegisterImage, then emit for a bitmap record body and
// compare the bytes written.
class JpegBitmapTest : public rewritefixtures::EmitterFileTest {
protected:
    // Starts each test with an empty message list, so that checks for no message or for one exact
    // message see just what the test itself caused.
    JpegBitmapTest() { messages_.Clear(); }

    // Runs EmitJpegBitmap on the body of the movie's own bitmap record. The result is the complete
    // replacement record, header included, or empty when the emitter declines.
    Bytes Emit(const Bytes& body) { return EmitWith(&SwfDocument::EmitJpegBitmap, body); }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A wrong count
    // therefore doesn't stop the test, and callers check the pointer before using it.
    const ImageReplacement* Only()
    {
        EXPECT_EQ(document_.imageReplacements.Count(), 1);
        return document_.imageReplacements.At(0);
    }
};

TEST_F(JpegBitmapTest, BaselineJpegIsRecordedAndWrittenAsDefineBitsJpeg2)
{
    const Bytes jpeg = testsupport::EncodeJpeg(640, 480);
    ASSERT_TRUE(document_.RegisterImage(3, Write("photo.jpg", jpeg)));
    EXPECT_TRUE(messages_.All().empty());
    const ImageReplacement* r = Only();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 3);
    // A JPEG is recorded with source kind 0; the PNG cases further down expect 1 or 3.
    EXPECT_EQ(r->sourceKind, 0);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);

    // Any bitmap record with id 3 (here a DefineBitsLossless2 body) becomes id, FF D9 FF D8, file.
    const Bytes lossless2 = testsupport::LosslessBody(3, 5, 1, 1, {0xFF, 1, 2, 3});
    const Bytes body = Cat({U16(3), {0xFF, 0xD9, 0xFF, 0xD8}, jpeg});
    // The 6 extra bytes are the 16-bit id and the four marker bytes put before the file.
    ASSERT_EQ(body.size(), jpeg.size() + 6);
    // The record changes its code to 21 whatever the old bitmap was. With the body over 62 bytes,
    // the low six bits are 0x3F and a 32-bit length follows. The file's bytes go in unchanged,
    // without decoding.
    EXPECT_EQ(Emit(lossless2), Cat({U16(21 << 6 | 0x3F), U32(static_cast<uint32_t>(body.size())), body}));
    EXPECT_EQ(document_.lastBitmapId, 3);
}

TEST_F(JpegBitmapTest, ShortFilesGetTheShortHeader)
{
    // 56 bytes give a 62-byte body and a short header; 57 bytes give 63 and the long header.
    const Bytes head = testsupport::JpegFrameHeaderOnly(8, 8);
    // Zero bytes bring the file to an exact size around the switch of header form. The frame
    // header at the front is all that registration needs for the picture's size.
    Bytes small = head;
    small.resize(56, 0x00);
    ASSERT_TRUE(document_.RegisterImage(1, Write("small.jpg", small)));
    // 62 is the largest length the six-bit field can state, since 63 there announces the long
    // form. The body passed in is just an id, which is enough for the emitter to find the
    // replacement.
    EXPECT_EQ(Emit(U16(1)), Cat({U16(21 << 6 | 62), U16(1), {0xFF, 0xD9, 0xFF, 0xD8}, small}));
    Bytes larger = head;
    larger.resize(57, 0x00);
    // Registers id 1 a second time, so the next emit has to use the larger file and no longer the
    // small one.
    ASSERT_TRUE(document_.RegisterImage(1, Write("larger.jpg", larger)));
    EXPECT_EQ(Emit(U16(1)), Cat({U16(21 << 6 | 0x3F), U32(63), U16(1), {0xFF, 0xD9, 0xFF, 0xD8}, larger}));
}

TEST_F(JpegBitmapTest, PngFilesByColourType)
{
    struct Case {
        const char* name;
        uint8_t depth;
        uint8_t colourType;
        int expectedKind;  // -1: refused
    } cases[] = {
        {"truecolour", 8, 2, 1},
        {"truecolour, 16-bit samples", 16, 2, 1},
        {"truecolour with alpha", 8, 6, 3},
        {"palette", 8, 3, -1},
        {"grey", 8, 0, -1},
        {"grey with alpha", 8, 4, -1},
        // Read but not reconstructed by the decoder: refused, not written as an empty bitmap.
        {"truecolour with alpha, 16-bit samples", 16, 6, -1},
        {"truecolour, 4-bit samples", 4, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        DocumentLists::ImageReplacements(document_).Clear();
        // The name does not matter: only the content decides.
        const bool registered = document_.RegisterImage(7, Write("picture.jpg", PngHead(300, 200, c.depth, c.colourType)));
        if (c.expectedKind < 0) {
            EXPECT_FALSE(registered);
            EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kUnsupportedPng});
            EXPECT_EQ(document_.imageReplacements.Count(), 0);
        } else {
            ASSERT_TRUE(registered);
            EXPECT_TRUE(messages_.All().empty());
            const ImageReplacement* r = Only();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->sourceKind, c.expectedKind);
            EXPECT_EQ(r->width, 300);
            EXPECT_EQ(r->height, 200);
        }
    }
}

TEST_F(JpegBitmapTest, PngsLargerThanTheRecordHoldsAreRefused)
{
    const char kTooLarge[] = "画像が大きすぎて変換できません。";
    struct Case {
        const char* name;
        uint32_t width, height;
        bool registered;
    } cases[] = {
        {"65535 x 1: the widest a record holds", 65535, 1, true},
        {"1 x 65535", 1, 65535, true},
        {"65536 x 1", 65536, 1, false},
        {"1 x 70000", 1, 70000, false},
        {"9000 x 9000: more than the decoder's pixel buffer holds", 9000, 9000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        DocumentLists::ImageReplacements(document_).Clear();
        EXPECT_EQ(document_.RegisterImage(7, Write("large.png", PngHead(c.width, c.height, 8, 2))), c.registered);
        if (c.registered) {
            EXPECT_TRUE(messages_.All().empty());
        } else {
            EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kTooLarge});
            EXPECT_EQ(document_.imageReplacements.Count(), 0);
        }
    }
}

// A refused file must not disturb what is already registered for the same id. An entry dropped
// before the new file was examined would lose the user's earlier choice.
TEST_F(JpegBitmapTest, RefusalsKeepAnEarlierRegistration)
{
    const std::string earlier = Write("earlier.jpg", testsupport::JpegFrameHeaderOnly(20, 10));
    ASSERT_TRUE(document_.RegisterImage(2, earlier));
    // A file of 60 bytes in which nothing but the leading "BM" is set, so it is refused for its
    // first bytes and not for being short.
    Bytes bmp = testsupport::Str("BM");
    bmp.resize(60, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"progressive JPEG", testsupport::JpegFrameHeaderOnly(20, 10, true), kProgressive},
        {"GIF", Cat({testsupport::Str("GIF89a"), Bytes(30, 0)}), kNotJpegOrPng},
        {"BMP", bmp, kNotJpegOrPng},
        {"empty file", {}, kNotJpegOrPng},
        {"PNG signature only", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, kUnsupportedPng},
        // Starts like a JPEG but has no frame header: there is no size for the shape.
        {"JPEG without a frame header", {0xFF, 0xD8, 0xFF, 0xD9}, kNotJpegOrPng},
    };
    // Each case tries id 2 again and overwrites the same refused.jpg. The list must still hold one
    // entry, with the path of the first file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        EXPECT_FALSE(document_.RegisterImage(2, Write("refused.jpg", c.bytes)));
        EXPECT_EQ(messages_.Texts(), std::vector<std::string>{c.message});
        const ImageReplacement* r = Only();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->path, earlier);
    }
    messages_.Clear();
    // A file that cannot be opened has its own message, apart from those for unsuitable content.
    EXPECT_FALSE(document_.RegisterImage(2, dir_.File("missing.jpg")));
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kCannotOpen});
}

TEST_F(JpegBitmapTest, ASecondRegistrationComesLast)
{
    const std::string a = Write("a.jpg", testsupport::JpegFrameHeaderOnly(1, 2));
    const std::string b = Write("b.jpg", testsupport::JpegFrameHeaderOnly(3, 4));
    ASSERT_TRUE(document_.RegisterImage(1, a));
    ASSERT_TRUE(document_.RegisterImage(2, a));
    // Registering id 1 again removes its entry and appends a new one, so the order goes from 1, 2
    // to 2, 1. The old entry isn't updated in place, and an index kept across a registration may
    // then point to another id.
    ASSERT_TRUE(document_.RegisterImage(1, b));
    ASSERT_EQ(document_.imageReplacements.Count(), 2);
    EXPECT_EQ(document_.imageReplacements.At(0)->id, 2);
    EXPECT_EQ(document_.imageReplacements.At(1)->id, 1);
    EXPECT_EQ(document_.imageReplacements.At(1)->path, b);
    // The size comes from b.jpg too, so path and size always change together.
    EXPECT_EQ(document_.imageReplacements.At(1)->width, 3);
    EXPECT_EQ(document_.imageReplacements.At(1)->height, 4);
}

// Even when it writes nothing, the emitter stores the id it read in lastBitmapId. Output and
// claimed id are therefore checked separately.
TEST_F(JpegBitmapTest, DeclinesButClaimsTheShape)
{
    // Set to a value that differs from 9, so the check below can't pass on a leftover.
    document_.lastBitmapId = 0;
    EXPECT_TRUE(Emit(U16(9)).empty());  // nothing registered for 9
    EXPECT_EQ(document_.lastBitmapId, 9);

    const std::string path = Write("gone.jpg", testsupport::JpegFrameHeaderOnly(5, 5));
    ASSERT_TRUE(document_.RegisterImage(4, path));
    // Registration keeps the path, and the file is opened again when the record is written. A file
    // deleted in between makes the emitter decline.
    std::remove(path.c_str());
    EXPECT_TRUE(Emit(U16(4)).empty());
    EXPECT_EQ(document_.lastBitmapId, 4);

    // The id takes two bytes. With one byte there is nothing to look up, and the emitter has to
    // return before reading past the body.
    EXPECT_TRUE(Emit({0x04}).empty());  // no room for an id
}

}  // namespace
