// The document built from files and from memory, and the fixture builder's own bytes.
#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/SwfDocument.h"

using namespace testsupport;

namespace {

TEST(SwfBuilderTest, RectsAndHeadersAreTheFormatsBytes)
{
    // Worked out by hand: n = 15; 0, 11000, 0, 8000 in 15-bit fields.
    EXPECT_EQ(EncodeRect(0, 11000, 0, 8000), (Bytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
    EXPECT_EQ(EncodeRect(0, 11000, 0, 8000), StageRect());
    // n = 1 and four one-bit zeros: 9 bits, two bytes.
    EXPECT_EQ(EncodeRect(0, 0, 0, 0), (Bytes{0x08, 0x00}));
    // A 2-byte body of code 47 gives the header 0x0BC2.
    EXPECT_EQ(TagRecord(47, {1, 2}), (Bytes{0xC2, 0x0B, 1, 2}));
    // 63 bytes need the long form: 0x3F in the low bits, then the length.
    const Bytes record = TagRecord(21, Bytes(63, 0));
    ASSERT_EQ(record.size(), 69u);
    EXPECT_EQ(record[0], 0x7F);
    EXPECT_EQ(record[1], 0x05);
    EXPECT_EQ(record[2], 63);

    const Bytes movie = SwfBuilder(6).End().Build();
    ASSERT_EQ(movie.size(), 8u + 9 + 4 + 2);
    EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 8), (Bytes{'F', 'W', 'S', 6, 23, 0, 0, 0}));
}

}  // namespace
