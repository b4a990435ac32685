// Previews made from lossless pixel data and alpha planes, checked pixel by pixel in the
// DIBs the image library holds.
#include <gtest/gtest.h>

#include "support/SwfBuilder.h"
#include "swf/media/BitmapPreview.h"
#include "support/PreviewProbe.h"

using namespace testsupport;

namespace {

// Releases the preview at the end of the test.
struct Held {
    PreviewHandle handle;
    explicit Held(PreviewHandle h) : handle(h) {}
    ~Held() { CurrentImageLibrary().ReleaseDib(handle); }
    operator PreviewHandle() const { return handle; }
};

PreviewHandle Build(const Bytes& data, int32_t width, int32_t height, int bits, int colours, bool alpha)
{
    return BuildLosslessPreview(data.data(), static_cast<uint32_t>(data.size()), width, height, bits, colours, alpha);
}

TEST(BitmapPreviewTest, HeaderOfEveryDepth)
{
    struct Case {
        int bits;
        int colours;
        size_t bytes;
    };
    const Case cases[] = {{24, 0, 3 * 2 * 4}, {16, 0, 8 * 2}, {8, 1, 3 + 4 * 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Held p(Build(Bytes(c.bytes, 0), 3, 2, c.bits, c.colours, false));
        ASSERT_NE(p.handle, 0u);
        const BitmapInfoHeader h = HeaderOf(p);
        EXPECT_EQ(h.size, 40u);
        EXPECT_EQ(h.width, 3);
        EXPECT_EQ(h.height, 2);  // positive: bottom-up rows
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.bitCount, c.bits);
        EXPECT_EQ(h.compression, 0u);
    }
}

TEST(BitmapPreviewTest, TwentyFourBitPixelsWithAndWithoutAlpha)
{
    // A R G B per pixel; two rows, the top one first.
    const Bytes data = {0xFF, 0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66,   // top
                        0x00, 0x77, 0x88, 0x99, 0x01, 0xAA, 0xBB, 0xCC};  // bottom
    {
        SCOPED_TRACE("with alpha: only FF is opaque");
        Held p(Build(data, 2, 2, 24, 0, true));
        EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0x33, 0x22, 0x11}));
        EXPECT_EQ(PixelAt(p, 1, 0), kWhite);
        EXPECT_EQ(PixelAt(p, 0, 1), kWhite);
        EXPECT_EQ(PixelAt(p, 1, 1), kWhite);
    }
    {
        SCOPED_TRACE("without alpha: the first byte is padding");
        Held p(Build(data, 2, 2, 24, 0, false));
        EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0x33, 0x22, 0x11}));
        EXPECT_EQ(PixelAt(p, 1, 0), (Bgr{0x66, 0x55, 0x44}));
        EXPECT_EQ(PixelAt(p, 0, 1), (Bgr{0x99, 0x88, 0x77}));
        EXPECT_EQ(PixelAt(p, 1, 1), (Bgr{0xCC, 0xBB, 0xAA}));
        // Width 2 at 3 bytes a pixel: rows of 8 bytes, the last two are padding.
        const uint8_t* bottomInMemory = DibRow(p, 1);
        EXPECT_EQ(Bytes(bottomInMemory, bottomInMemory + 6), (Bytes{0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA}));
    }
}

TEST(BitmapPreviewTest, FifteenBitRowsAreSwappedWholeRowsAtATime)
{
    // Width 3: 6 bytes of pixels padded to 8; the padding pixel is swapped as well.
    const Bytes data = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x12, 0x34};
    Held p(Build(data, 3, 1, 16, 0, false));
    ASSERT_NE(p.handle, 0u);
    EXPECT_EQ(Bytes(DibRow(p, 0), DibRow(p, 0) + 8), (Bytes{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x34, 0x12}));
}

TEST(BitmapPreviewTest, ColourTable)
{
    // Three entries; width 3 so rows are 4 bytes; one row.
    const Bytes rgb = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, /* indices */ 2, 1, 0, 9};
    Held p(Build(rgb, 3, 1, 8, 3, false));
    ASSERT_NE(p.handle, 0u);
    const DibAccess dib = CurrentImageLibrary().DescribeDib(p);
    ASSERT_NE(dib.colours, nullptr);
    EXPECT_EQ(dib.colours[0].blue, 0x30);
    EXPECT_EQ(dib.colours[0].green, 0x20);
    EXPECT_EQ(dib.colours[0].red, 0x10);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(dib.colours[k].reserved, 0xFF) << k;
    // Entries past the table are white.
    EXPECT_EQ(dib.colours[3].blue, 0xFF);
    EXPECT_EQ(dib.colours[255].red, 0xFF);
    EXPECT_EQ(Bytes(DibRow(p, 0), DibRow(p, 0) + 4), (Bytes{2, 1, 0, 9}));
    EXPECT_EQ(PixelAt(p, 0, 0), (Bgr{0x90, 0x80, 0x70}));

    // With alpha only entries whose alpha is FF are taken.
    const Bytes rgba = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFE, /* indices */ 0, 1, 0, 0};
    Held q(Build(rgba, 3, 1, 8, 2, true));
    ASSERT_NE(q.handle, 0u);
    EXPECT_EQ(PixelAt(q, 0, 0), (Bgr{0x30, 0x20, 0x10}));
    EXPECT_EQ(PixelAt(q, 1, 0), kWhite);
}

TEST(BitmapPreviewTest, MissingDataReadsAsZero)
{
    // Two of four pixels present: the rest are black (0 0 0) without alpha.
    const Bytes half = {0x00, 0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66};
    Held p(Build(half, 2, 2, 24, 0, false));
    ASSERT_NE(p.handle, 0u);
    EXPECT_EQ(PixelAt(p, 1, 0), (Bgr{0x66, 0x55, 0x44}));
    EXPECT_EQ(PixelAt(p, 0, 1), (Bgr{0, 0, 0}));
    Held none(BuildLosslessPreview(nullptr, 0, 2, 2, 24, 0, true));
    EXPECT_EQ(PixelAt(none, 0, 0), kWhite);
}

TEST(BitmapPreviewTest, NoPreviewForOtherDepthsOrEmptyPictures)
{
    const Bytes data(64, 0);
    EXPECT_EQ(Build(data, 2, 2, 32, 0, false), 0u);
    EXPECT_EQ(Build(data, 2, 2, 4, 0, false), 0u);
    EXPECT_EQ(Build(data, 0, 2, 24, 0, false), 0u);
    EXPECT_EQ(Build(data, 2, 0, 8, 1, false), 0u);
    EXPECT_EQ(Build(data, 8192, 4096, 24, 0, false), 0u);  // above kMaxPreviewPixels
}

TEST(BitmapPreviewTest, WhitenTransparentUsesTopRowFirstAlpha)
{
    const Bytes black(3 * 2 * 4, 0x00);
    Held p(Build(black, 3, 2, 24, 0, false));
    ASSERT_NE(p.handle, 0u);
    // Top row: opaque, half, clear; bottom row: opaque, then the plane ends.
    const Bytes alpha = {0xFF, 0x80, 0x00, 0xFF};
    WhitenTransparent(p, alpha.data(), static_cast<uint32_t>(alpha.size()));
    const Bgr black3{0, 0, 0};
    EXPECT_EQ(PixelAt(p, 0, 0), black3);
    EXPECT_EQ(PixelAt(p, 1, 0), kWhite);
    EXPECT_EQ(PixelAt(p, 2, 0), kWhite);
    EXPECT_EQ(PixelAt(p, 0, 1), black3);
    EXPECT_EQ(PixelAt(p, 1, 1), kWhite);  // no alpha byte: counted as 0
    EXPECT_EQ(PixelAt(p, 2, 1), kWhite);

    // An 8-bit picture has no colour bytes to paint and is left as it is; 0 is no picture.
    const Bytes indexed = {0x00, 0x00, 0x00, /* index */ 0, 0, 0, 0};
    Held q(Build(indexed, 1, 1, 8, 1, false));
    WhitenTransparent(q, alpha.data() + 2, 1);
    EXPECT_EQ(DibRow(q, 0)[0], 0);
    WhitenTransparent(0, alpha.data(), 4);
}

TEST(BitmapPreviewTest, DecodeJpegPreviewDecodesCompleteStreams)
{
    const Bytes jpeg = EncodeJpeg(10, 6);
    Held p(DecodeJpegPreview(jpeg.data(), static_cast<uint32_t>(jpeg.size())));
    ASSERT_NE(p.handle, 0u);
    EXPECT_EQ(HeaderOf(p).width, 10);
    EXPECT_EQ(HeaderOf(p).height, 6);
    const Bytes garbage = {0xFF, 0xD8, 0x00, 0x01, 0x02};
    EXPECT_EQ(DecodeJpegPreview(garbage.data(), static_cast<uint32_t>(garbage.size())), 0u);
}

}  // namespace
