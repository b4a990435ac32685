// Tag records under construction: the short header for bodies under 63 bytes, the long one
// otherwise, whatever the tag code.
#include "swf/format/TagBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Written(ByteStream* s)
{
    auto* w = static_cast<MemoryWriter*>(s);
    return Bytes(w->Data(), w->Data() + w->Size());
}

TEST(TagBuffer, HeaderFormFollowsTheBodySize)
{
    const struct {
        uint16_t code;
        int bodyBytes;
        Bytes header;
    } cases[] = {
        // code << 6 | length, little-endian.
        {1, 0, {0x40, 0x00}},                            // ShowFrame
        {2, 62, {0xBE, 0x00}},                           // 2 << 6 | 62
        {2, 63, {0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}},   // 2 << 6 | 63, then 63
        {1, 63, {0x7F, 0x00, 0x3F, 0x00, 0x00, 0x00}},   // any code alike
        {21, 1000, {0x7F, 0x05, 0xE8, 0x03, 0x00, 0x00}},  // 21 << 6 | 63 = 0x57F
        {1023, 5, {0xC5, 0xFF}},                          // the largest code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ", body " << c.bodyBytes);
        TagBuffer* tag = CreateTagBuffer(c.code);
        EXPECT_EQ(tag->Code(), c.code);
        Bytes body;
        for (int i = 0; i < c.bodyBytes; ++i) body.push_back(static_cast<uint8_t>(i + 1));
        WriteBytes(tag->Body(), body.data(), static_cast<int32_t>(body.size()));
        const int32_t expectedSize = static_cast<int32_t>(c.header.size() + body.size());
        EXPECT_EQ(tag->EncodedSize(), expectedSize);

        ByteStream* out = CreateMemoryWriter();
        PutU8(out, 0xAA);  // whatever was in the output before
        tag->WriteTo(out);
        Bytes expected = {0xAA};
        expected.insert(expected.end(), c.header.begin(), c.header.end());
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(Written(out), expected);

        // Writing again gives the same record.
        tag->WriteTo(out);
        EXPECT_EQ(static_cast<int32_t>(Written(out).size()), 1 + 2 * expectedSize);
        DestroyStream(out);
        DestroyTagBuffer(tag);
    }
}

TEST(TagBuffer, BodyPatchedAfterASeekKeepsItsSize)
{
    TagBuffer* tag = CreateTagBuffer(26);
    PutU16LE(tag->Body(), 0);  // a count known only later
    PutU32LE(tag->Body(), 0x11223344);
    tag->Body()->Seek(0);
    PutU16LE(tag->Body(), 7);
    EXPECT_EQ(tag->EncodedSize(), 8);
    ByteStream* out = CreateMemoryWriter();
    tag->WriteTo(out);
    EXPECT_EQ(Written(out), (Bytes{0x86, 0x06, 0x07, 0x00, 0x44, 0x33, 0x22, 0x11}));  // 26 << 6 | 6
    DestroyStream(out);
    DestroyTagBuffer(tag);
}

}  // namespace
