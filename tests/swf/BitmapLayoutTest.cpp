// The fields before the pixel data of the lossless and DefineBitsJPEG3 records, on bodies
// written byte by byte.
#include "swf/format/RecordLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "swf/format/TagCode.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ReadLosslessLayout, RowsAndTablesOfTheThreeFormats)
{
    const struct {
        const char* name;
        uint16_t code;
        Bytes body;  // id 1, then the fields
        LosslessRead read;
        uint32_t colours, tableBytes, stride, dataAt;
        uint64_t inflated;
    } cases[] = {
        // 5 x 2, 3 colours without alpha: 9 table bytes, rows of 8 bytes.
        {"colour-mapped", TagDefineBitsLossless, {1, 0, 3, 5, 0, 2, 0, 2, 0x78}, LosslessRead::Whole, 3, 9, 8, 8, 25},
        // With alpha a table entry has 4 bytes.
        {"colour-mapped with alpha", TagDefineBitsLossless2, {1, 0, 3, 5, 0, 2, 0, 2}, LosslessRead::Whole, 3, 12, 8, 8,
         28},
        {"256 colours", TagDefineBitsLossless, {1, 0, 3, 1, 0, 1, 0, 0xFF}, LosslessRead::Whole, 256, 768, 4, 8, 772},
        // 3 x 4 at 15 bits: 6 bytes a row, padded to 8.
        {"15-bit", TagDefineBitsLossless, {1, 0, 4, 3, 0, 4, 0}, LosslessRead::Whole, 0, 0, 8, 7, 32},
        {"24-bit", TagDefineBitsLossless2, {1, 0, 5, 3, 0, 4, 0}, LosslessRead::Whole, 0, 0, 12, 7, 48},
        {"unknown format", TagDefineBitsLossless, {1, 0, 7, 3, 0, 4, 0}, LosslessRead::Whole, 0, 0, 0, 7, 0},
        {"no colour count", TagDefineBitsLossless, {1, 0, 3, 5, 0, 2, 0}, LosslessRead::Size, 0, 0, 0, 0, 0},
        {"cut in the height", TagDefineBitsLossless, {1, 0, 5, 3, 0, 4}, LosslessRead::Format, 0, 0, 0, 0, 0},
        {"id only", TagDefineBitsLossless, {1, 0}, LosslessRead::Nothing, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LosslessLayout layout = ReadLosslessLayout(c.code, c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_EQ(layout.read, c.read);
        EXPECT_EQ(layout.lossless2, c.code == TagDefineBitsLossless2);
        EXPECT_EQ(layout.colours, c.colours);
        EXPECT_EQ(layout.tableBytes, c.tableBytes);
        EXPECT_EQ(layout.stride, c.stride);
        EXPECT_EQ(layout.dataAt, c.dataAt);
        EXPECT_EQ(layout.InflatedSize(), c.inflated);
        if (c.read >= LosslessRead::Format) {
            EXPECT_EQ(layout.format, c.body[2]);
        }
        if (c.read >= LosslessRead::Size) {
            EXPECT_EQ(layout.width, c.body[3]);
            EXPECT_EQ(layout.height, c.body[5]);
        }
    }
}

TEST(ReadJpeg3Layout, AlphaFollowsTheDeclaredJpegLengthCutToTheBody)
{
    Jpeg3Layout layout;
    // id, AlphaDataOffset 3, three JPEG bytes, two alpha bytes.
    const Bytes body = {1, 0, 3, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0x78, 0x9C};
    ASSERT_TRUE(ReadJpeg3Layout(TagDefineBitsJpeg3, body.data(), static_cast<uint32_t>(body.size()), layout));
    EXPECT_EQ(layout.jpegAt, 6u);
    EXPECT_EQ(layout.declared, 3u);
    EXPECT_EQ(layout.jpegLength, 3u);
    EXPECT_EQ(layout.alphaAt, 9u);

    // An offset past the body: all of it is JPEG data and the alpha plane is empty.
    const Bytes past = {1, 0, 0x10, 0x27, 0, 0, 0xFF, 0xD8, 0xFF};
    ASSERT_TRUE(ReadJpeg3Layout(TagDefineBitsJpeg3, past.data(), static_cast<uint32_t>(past.size()), layout));
    EXPECT_EQ(layout.declared, 10000u);
    EXPECT_EQ(layout.jpegLength, 3u);
    EXPECT_EQ(layout.alphaAt, 9u);

    const Bytes cut = {1, 0, 3, 0, 0};
    EXPECT_FALSE(ReadJpeg3Layout(TagDefineBitsJpeg3, cut.data(), static_cast<uint32_t>(cut.size()), layout));
}

TEST(ReadJpeg3Layout, DefineBitsJpeg4HasItsDeblockingParameterBeforeTheJpegData)
{
    Jpeg3Layout layout;
    // id, AlphaDataOffset 2, deblocking 0x0100, two JPEG bytes, one alpha byte.
    const Bytes body = {1, 0, 2, 0, 0, 0, 0x00, 0x01, 0xFF, 0xD8, 0x78};
    ASSERT_TRUE(ReadJpeg3Layout(TagDefineBitsJpeg4, body.data(), static_cast<uint32_t>(body.size()), layout));
    EXPECT_EQ(layout.jpegAt, 8u);
    EXPECT_EQ(layout.jpegLength, 2u);
    EXPECT_EQ(layout.alphaAt, 10u);
    // Cut inside the deblocking parameter.
    EXPECT_FALSE(ReadJpeg3Layout(TagDefineBitsJpeg4, body.data(), 7, layout));
}

}  // namespace
