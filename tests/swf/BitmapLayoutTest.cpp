// The fields before the pixel data of the lossless and DefineBitsJPEG3 records, on bodies
// written byte by byte.
#include "swf/format/RecordLayout.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "swf/format/TagCode.h"
#include "swf/media/LosslessBitmap.h"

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

// The colours of the three formats as the previews and export read them, worked out from the
// layouts: the colour table's entries (R, G, B[, A]), 15-bit pixels high byte first, 32-bit
// pixels A, R, G, B.
TEST(LosslessPixels, ColoursOfTheThreeFormats)
{
    using C = std::tuple<int, int, int, int>;
    const auto rgba = [](LosslessColour c) { return C{c.red, c.green, c.blue, c.alpha}; };
    {
        SCOPED_TRACE("colour-mapped with alpha: 2 entries, one row of 3 indices padded to 4");
        const Bytes body = {1, 0, 3, 3, 0, 1, 0, 1};
        const LosslessLayout layout = ReadLosslessLayout(TagDefineBitsLossless2, body.data(), 8);
        const Bytes data = {10, 20, 30, 40, 50, 60, 70, 255, 1, 0, 2, 0};
        const LosslessPixels pixels(layout, data.data());
        EXPECT_TRUE(pixels.HasAlpha());
        EXPECT_EQ(rgba(pixels.At(0, 0)), (C{50, 60, 70, 255}));
        EXPECT_EQ(rgba(pixels.At(1, 0)), (C{10, 20, 30, 40}));
        EXPECT_EQ(rgba(pixels.At(2, 0)), (C{0, 0, 0, 0}));  // index 2 lies past the table
        // Straight colours: 10 * 255 / 40 rounds to 64, 20 to 128, 30 to 191.
        EXPECT_EQ(rgba(Unpremultiplied(pixels.At(1, 0))), (C{64, 128, 191, 40}));
    }
    {
        SCOPED_TRACE("colour-mapped without alpha");
        const Bytes body = {1, 0, 3, 1, 0, 1, 0, 0};
        const LosslessLayout layout = ReadLosslessLayout(TagDefineBitsLossless, body.data(), 8);
        const Bytes data = {10, 20, 30, 5, 0, 0, 0};
        const LosslessPixels pixels(layout, data.data());
        EXPECT_FALSE(pixels.HasAlpha());
        EXPECT_EQ(rgba(pixels.At(0, 0)), (C{0, 0, 0, 255}));  // past the table: black
    }
    {
        SCOPED_TRACE("15-bit: 0 11111 00001 10000 and 0 00000 11111 00000; no alpha even in DefineBitsLossless2");
        const Bytes body = {1, 0, 4, 2, 0, 1, 0};
        const LosslessLayout layout = ReadLosslessLayout(TagDefineBitsLossless2, body.data(), 7);
        Bytes data = {0x7C, 0x30, 0x03, 0xE0};
        data.resize(16);  // zero bytes after the pixels, as far as any format's reading could reach
        const LosslessPixels pixels(layout, data.data());
        EXPECT_FALSE(pixels.HasAlpha());
        EXPECT_EQ(rgba(pixels.At(0, 0)), (C{255, 8, 132, 255}));
        EXPECT_EQ(rgba(pixels.At(1, 0)), (C{0, 255, 0, 255}));
    }
    {
        SCOPED_TRACE("32-bit, two rows of one pixel");
        const Bytes body = {1, 0, 5, 1, 0, 2, 0};
        const Bytes data = {0x80, 0x40, 0x20, 0x10, 0x00, 1, 2, 3};
        const LosslessPixels with(ReadLosslessLayout(TagDefineBitsLossless2, body.data(), 7), data.data());
        EXPECT_EQ(rgba(with.At(0, 0)), (C{0x40, 0x20, 0x10, 0x80}));
        EXPECT_EQ(rgba(with.At(0, 1)), (C{1, 2, 3, 0}));
        EXPECT_EQ(rgba(Unpremultiplied(with.At(0, 1))), (C{0, 0, 0, 0}));
        // Without alpha the first byte is padding.
        const LosslessPixels without(ReadLosslessLayout(TagDefineBitsLossless, body.data(), 7), data.data());
        EXPECT_EQ(rgba(without.At(0, 0)), (C{0x40, 0x20, 0x10, 255}));
    }
}

}  // namespace
