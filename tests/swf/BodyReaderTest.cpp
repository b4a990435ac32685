// The bounded reader over a record body.
#include "swf/format/BodyReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BodyReader, ReadsLittleEndianFieldsInOrder)
{
    const std::vector<uint8_t> body = {0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    BodyReader reader(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(reader.U8(), 0x7Fu);
    EXPECT_EQ(reader.U16(), 0x1234u);
    EXPECT_EQ(reader.U32(), 0x12345678u);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(BodyReader, AFieldRunningOffTheEndReadsZeroAndTheFlagStays)
{
    const std::vector<uint8_t> body = {0x01, 0x02, 0x03};
    BodyReader reader(body.data(), static_cast<uint32_t>(body.size()));
    reader.Skip(1);
    EXPECT_EQ(reader.U32(), 0u);  // three bytes are not four
    EXPECT_TRUE(reader.Overrun());
    // Nothing after the overrun reads the bytes that were left, and the flag stays set.
    EXPECT_EQ(reader.U8(), 0u);
    EXPECT_TRUE(reader.Overrun());
    reader.Seek(0);
    EXPECT_EQ(reader.U8(), 0x01u);
    EXPECT_TRUE(reader.Overrun());
}

TEST(BodyReader, StringsEndAtTheirZeroByteOrAtTheEnd)
{
    const std::vector<uint8_t> body = {'a', 'b', 'c', 0, 'x', 'y'};
    BodyReader reader(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(reader.StringEnd(), 3u);
    EXPECT_EQ(reader.String(2), "ab");  // cut to the limit, the rest passed over
    EXPECT_EQ(reader.Position(), 4u);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.StringEnd(), 6u);  // no terminator before the end
    EXPECT_EQ(reader.String(), "xy");
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.String(), "");
}

TEST(BodyReader, ASliceStopsAtItsOwnEnd)
{
    const std::vector<uint8_t> body = {0x05, 0x00, 0x06, 0x00, 0x07};
    BodyReader reader(body.data(), static_cast<uint32_t>(body.size()));
    BodyReader slice = reader.Slice(3);
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_EQ(slice.U16(), 5u);
    EXPECT_EQ(slice.U16(), 0u);  // byte 4 lies outside the slice
    EXPECT_TRUE(slice.Overrun());
    EXPECT_FALSE(reader.Overrun());
    // A slice longer than what is left holds what is left and overruns its parent.
    BodyReader rest = reader.Slice(10);
    EXPECT_EQ(rest.Length(), 2u);
    EXPECT_TRUE(reader.Overrun());
}

TEST(BodyReader, RectThatRunsOffGivesZerosAndOverrun)
{
    // Nbits 2: 5 + 4 * 2 = 13 bits in two bytes; xmin 1, xmax -1, ymin 0, ymax 1.
    const std::vector<uint8_t> whole = {0b00010011, 0b10001000, 0xAA};
    BodyReader reader(whole.data(), static_cast<uint32_t>(whole.size()));
    const SwfRect rect = reader.Rect();
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.Position(), 2u);
    EXPECT_EQ(rect.xmin, 1);
    EXPECT_EQ(rect.xmax, -1);
    EXPECT_EQ(rect.ymin, 0);
    EXPECT_EQ(rect.ymax, 1);

    BodyReader cut(whole.data(), 1);
    const SwfRect none = cut.Rect();
    EXPECT_TRUE(cut.Overrun());
    EXPECT_EQ(none.xmin, 0);
    EXPECT_EQ(none.xmax, 0);
}

}  // namespace
