// The PNG decoder over whole files: files written by libpng for every colour type and bit
// depth it reconstructs, with every filter, interlaced and not, and files laid out by hand
// for the chunk rules and the edge cases of reconstruction.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "support/PngFixtures.h"
#include "png/PngImage.h"
#include "png/PngInflater.h"
#include "png/Trace.h"
#include "support/TestSupport.h"

using namespace pngtest;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

Bytes Decoded(const PngImage& image)
{
    return image.Pixels() ? Bytes(image.Pixels(), image.Pixels() + image.PixelBytes()) : Bytes{};
}

// Content with gradients and noise so that every filter has work to do.
SampleImage MakeImage(int colorType, int bitDepth, int width, int height, int interlace, uint32_t seed)
{
    SampleImage img;
    img.width = width;
    img.height = height;
    img.colorType = colorType;
    img.bitDepth = bitDepth;
    img.interlace = interlace;
    const uint32_t top = colorType == 3 ? (1u << bitDepth) - 1 : (1u << bitDepth) - 1;
    Lcg lcg(seed);
    const int channels = img.Channels();
    img.samples.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                uint32_t v = static_cast<uint32_t>(x * (37 + 11 * c) + y * (23 + 5 * c)) * (bitDepth == 16 ? 97 : 1);
                v += lcg.Next() % (bitDepth == 16 ? 2000 : 9);
                img.samples[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint16_t>(v & top);
            }
        }
    }
    if (colorType == 3) {
        // Fewer entries than indices: some pixels point past the palette.
        const int entries = bitDepth == 8 ? 200 : 12;
        for (int i = 0; i < entries; ++i) {
            img.palette.push_back(static_cast<uint8_t>(i * 7));
            img.palette.push_back(static_cast<uint8_t>(255 - i));
            img.palette.push_back(static_cast<uint8_t>(i * 13));
        }
        img.hasTrns = true;
        img.trnsBytes = {3, 7};
    } else if (colorType == 0 && bitDepth == 8) {
        img.hasTrns = true;
        img.trnsBytes = {0, static_cast<uint8_t>(img.samples[img.samples.size() / 2])};
    } else if (colorType == 2) {
        // The key is the colour of the middle pixel.
        const size_t mid = (img.samples.size() / 3 / 2) * 3;
        img.hasTrns = true;
        img.trnsBytes.clear();
        for (int c = 0; c < 3; ++c) {
            img.trnsBytes.push_back(static_cast<uint8_t>(img.samples[mid + c] >> 8));
            img.trnsBytes.push_back(static_cast<uint8_t>(img.samples[mid + c]));
        }
        if (bitDepth == 16 && img.samples.size() >= 6) {
            // A pixel with the key's high bytes but other low bytes stays opaque.
            const size_t other = mid == 0 ? 3 : 0;
            if (other + 2 < img.samples.size()) {
                for (int c = 0; c < 3; ++c) img.samples[other + c] = static_cast<uint16_t>(img.samples[mid + c] ^ 1);
            }
        }
    }
    return img;
}

struct Combination {
    int colorType;
    int bitDepth;
};
constexpr Combination kAccepted[] = {{0, 1}, {0, 8}, {2, 8}, {2, 16}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};

// A PNG laid out by hand: the header, the given scanlines (filter bytes included) as one
// zlib stream in one IDAT, and optional chunks before the image data.
Bytes HandMadePng(const Bytes& ihdr, const Bytes& scanlines, const std::vector<Bytes>& before = {})
{
    std::vector<Bytes> parts{PngSignature(), Chunk("IHDR", ihdr)};
    parts.insert(parts.end(), before.begin(), before.end());
    parts.push_back(Chunk("IDAT", ZlibCompress(scanlines, 6, Z_DEFAULT_STRATEGY)));
    parts.push_back(Chunk("IEND", {}));
    return Concat(parts);
}

struct Decoding {
    int32_t result = 0;
    Bytes pixels;
    int32_t width = 0;
    int32_t height = 0;
    std::string trace;
};

Decoding DecodeBytes(const Bytes& file)
{
    TempDir dir;
    const std::string path = dir.File("image.png");
    WriteFileBytes(path, file);
    PngImage image;
    ScopedTraceCapture capture;
    Decoding d;
    d.result = image.ReadFile(path);
    d.pixels = Decoded(image);
    d.width = image.outputWidth;
    d.height = image.outputHeight;
    d.trace = capture.Text();
    return d;
}

}  // namespace

TEST(PngImage, LibpngFilesOfEveryAcceptedKindDecodeUnderTheRules)
{
    TempDir dir;
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    const int sizes[][2] = {{13, 11}, {1, 1}, {1, 9}, {9, 1}, {33, 17}, {2, 3}};
    uint32_t seed = 1;
    for (const Combination& c : kAccepted) {
        for (int interlace = 0; interlace < 2; ++interlace) {
            for (int filter : filters) {
                for (const auto& size : sizes) {
                    const SampleImage img = MakeImage(c.colorType, c.bitDepth, size[0], size[1], interlace, seed++);
                    const std::string path = dir.File("x.png");
                    ASSERT_TRUE(WriteWithLibpng(path, img, filter));
                    SCOPED_TRACE("colour " + std::to_string(c.colorType) + " depth " + std::to_string(c.bitDepth) +
                                 " interlace " + std::to_string(interlace) + " filter " + std::to_string(filter) + " " +
                                 std::to_string(size[0]) + "x" + std::to_string(size[1]));
                    // The fixture itself: libpng reads back the samples it was given.
                    SampleImage back;
                    ASSERT_TRUE(ReadWithLibpng(path, back));
                    ASSERT_EQ(back.samples, img.samples);

                    PngImage image;
                    ScopedTraceCapture capture;
                    ASSERT_EQ(image.ReadFile(path), 1);
                    ASSERT_EQ(image.outputWidth, size[0]);
                    ASSERT_EQ(image.outputHeight, size[1]);
                    ASSERT_EQ(Decoded(image), ExpectedRgba(img));
                    EXPECT_TRUE(Contains(capture.Text(), "Huffman Tree Leak Tracker = 0\n"));
                    EXPECT_EQ(HuffmanLeakTracker(), 0);
                }
            }
        }
    }
}

TEST(PngImage, SixteenBitKeyComparesTheWholeSamples)
{
    TempDir dir;
    for (int interlace = 0; interlace < 2; ++interlace) {
        SampleImage img;
        img.width = 3;
        img.height = 1;
        img.colorType = 2;
        img.bitDepth = 16;
        img.interlace = interlace;
        img.samples = {0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC, 0xFFFF, 0, 0};
        img.hasTrns = true;
        img.trnsBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
        const std::string path = dir.File("k.png");
        ASSERT_TRUE(WriteWithLibpng(path, img, PNG_FILTER_NONE));
        PngImage image;
        ScopedTraceCapture capture;
        ASSERT_EQ(image.ReadFile(path), 1);
        EXPECT_EQ(Decoded(image), (Bytes{0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255, 0xFF, 0, 0, 255}));
    }
}

TEST(PngImage, UnsupportedCombinationsGiveNoPixels)
{
    TempDir dir;
    const Combination refused[] = {{6, 16}, {4, 16}, {0, 2}, {0, 4}, {0, 16}, {3, 1}, {3, 2}};
    for (const Combination& c : refused) {
        SampleImage img = MakeImage(c.colorType, c.bitDepth, 4, 4, 0, 9);
        if (c.colorType == 3) img.palette.assign(3 * (1u << c.bitDepth), 100);
        img.hasTrns = false;
        const std::string path = dir.File("r.png");
        ASSERT_TRUE(WriteWithLibpng(path, img, PNG_FILTER_NONE));
        PngImage image;
        ScopedTraceCapture capture;
        EXPECT_EQ(image.ReadFile(path), 1);
        EXPECT_EQ(image.outputWidth, 0);
        EXPECT_EQ(image.outputHeight, 0);
        EXPECT_EQ(image.Pixels(), nullptr);
        EXPECT_TRUE(Contains(capture.Text(), "Unsupported colorType-bitDepth combination.\n"));
        EXPECT_FALSE(Contains(capture.Text(), "Begin zLib"));
    }
}

TEST(PngImage, ThinInterlacedImagesPassOverEmptyPasses)
{
    TempDir dir;
    struct Case {
        int width, height;
        std::string passes;
    };
    // A pass is traced when it is entered; 8 follows the last one.
    const Case cases[] = {
        {1, 5, "Interlace Pass 2\nInterlace Pass 3\nInterlace Pass 4\nInterlace Pass 5\nInterlace Pass 6\n"
               "Interlace Pass 7\nInterlace Pass 8\n"},
        {5, 1, "Interlace Pass 2\nInterlace Pass 3\nInterlace Pass 4\nInterlace Pass 5\nInterlace Pass 6\n"
               "Interlace Pass 7\nInterlace Pass 8\n"},
    };
    for (const Case& c : cases) {
        const SampleImage img = MakeImage(2, 8, c.width, c.height, 1, 77);
        const std::string path = dir.File("t.png");
        ASSERT_TRUE(WriteWithLibpng(path, img, PNG_FILTER_UP));
        PngImage image;
        ScopedTraceCapture capture;
        ASSERT_EQ(image.ReadFile(path), 1);
        EXPECT_EQ(Decoded(image), ExpectedRgba(img));
        std::string passes;
        for (size_t at = capture.Text().find("Interlace Pass"); at != std::string::npos;
             at = capture.Text().find("Interlace Pass", at + 1)) {
            passes += capture.Text().substr(at, capture.Text().find('\n', at) - at + 1);
        }
        EXPECT_EQ(passes, c.passes);
        EXPECT_TRUE(Contains(capture.Text(), "Final Position (-1,0)\n"));
        EXPECT_EQ(image.Pass(), 8);
    }
    // Which passes hold pixels of a 1-pixel-wide image: 1, 3, 5, 7 (2, 4 and 6 have no
    // columns); of a 1-pixel-high one: 1, 2, 4, 6.
    PngImage wide;
    wide.Width = 1;
    wide.Height = 5;
    wide.colorType = 0;
    wide.bitDepth = 8;
    wide.interlaceMethod = 1;
    ScopedTraceCapture capture;
    ASSERT_EQ(wide.BeginImage(), 1);
    // Pass 1: row 0; pass 3: row 4; pass 5: row 2; pass 7: rows 1 and 3.
    const Bytes data{0, 10, 0, 14, 0, 12, 0, 11, 0, 13};
    EXPECT_EQ(wide.PutBytes(data.data(), data.size()), data.size());
    EXPECT_EQ(wide.Pass(), 8);
    EXPECT_EQ(wide.PutByte(0), 0);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(wide.Pixels()[y * 4], 10 + y);
}

TEST(PngImage, HandMadeScanlines)
{
    // Grey 8-bit, 2 x 2. The second row's Average filter adds (200 + 100) / 2 = 150 to its
    // second byte: 10 + 150 = 160 (an 8-bit sum would give 10 + 22).
    {
        const Bytes lines{0, 0, 100, 3, 200, 10};
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(2, 2, 8, 0), lines));
        EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 160, 160, 160, 255}));
    }
    // A filter byte of 5 or more leaves the bytes as they are.
    {
        const Bytes lines{0, 50, 60, 5, 1, 2, 255, 3, 4};
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(2, 3, 8, 0), lines));
        EXPECT_EQ(d.pixels, (Bytes{50, 50, 50, 255, 60, 60, 60, 255, 1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4,
                                   4, 255}));
    }
    // Paeth on a first pixel uses the byte above (left and upper left are 0); Sub adds the
    // byte one pixel to the left, RGB pixels being 3 bytes.
    {
        const Bytes lines{0, 10, 20, 30, 40, 50, 60, 4, 1, 1, 1, 1, 1, 1, 1, 5, 5, 5, 7, 7, 7};
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(2, 3, 8, 2), lines));
        EXPECT_EQ(d.pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 255, 11, 21, 31, 255, 41, 51, 61, 255, 5, 5, 5, 255,
                                   12, 12, 12, 255}));
    }
    // Grey 1-bit: black and white, opaque; the bits beyond the width are skipped.
    {
        const Bytes lines{0, 0xA7, 0x80};
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(9, 1, 1, 0), lines));
        const Bytes bw{255, 0, 255, 0, 0, 255, 255, 255, 255};
        Bytes expected;
        for (uint8_t v : bw) expected.insert(expected.end(), {v, v, v, 255});
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(PngImage, PaletteKeysAreIndexValues)
{
    Bytes plte;
    for (int i = 0; i < 8; ++i) plte.insert(plte.end(), {static_cast<uint8_t>(i * 30), 1, 2});
    const Bytes lines{0, 0, 1, 5, 6, 3, 4, 9};
    // tRNS 0 and 5: indices 0 and 5 transparent, others opaque; index 9 is off the palette.
    {
        const Decoding d = DecodeBytes(
            HandMadePng(IhdrData(7, 1, 8, 3), lines, {Chunk("PLTE", plte), Chunk("tRNS", {0, 5})}));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, (Bytes{0, 1, 2, 0, 30, 1, 2, 255, 150, 1, 2, 0, 180, 1, 2, 255, 90, 1, 2, 255, 120, 1, 2, 255,
                                   0, 0, 0, 0}));
        EXPECT_TRUE(Contains(d.trace, "8 palette entries\n"));
    }
    // Only the first three tRNS bytes are keys.
    {
        const Decoding d = DecodeBytes(
            HandMadePng(IhdrData(7, 1, 8, 3), lines, {Chunk("PLTE", plte), Chunk("tRNS", {1, 2, 3, 4})}));
        for (int x = 0; x < 6; ++x) {
            const int index = lines[1 + x];
            EXPECT_EQ(d.pixels[x * 4 + 3], index >= 1 && index <= 3 ? 0 : 255) << x;
        }
    }
    // 4-bit indices, high nibble first.
    {
        const Decoding d = DecodeBytes(
            HandMadePng(IhdrData(3, 1, 4, 3), {0, 0x15, 0x20}, {Chunk("PLTE", plte), Chunk("tRNS", {5})}));
        EXPECT_EQ(d.pixels, (Bytes{30, 1, 2, 255, 150, 1, 2, 0, 60, 1, 2, 255}));
    }
    // A PLTE of length 0 empties the palette: no pixel is written.
    {
        const Decoding d =
            DecodeBytes(HandMadePng(IhdrData(7, 1, 8, 3), lines, {Chunk("PLTE", plte), Chunk("PLTE", {})}));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, Bytes(28, 0));
    }
    // A PLTE whose length is no multiple of 3 fails the whole file.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(7, 1, 8, 3), lines, {Chunk("PLTE", {1, 2, 3, 4})}));
        EXPECT_EQ(d.result, -1);
        EXPECT_FALSE(Contains(d.trace, "Begin zLib"));
    }
}

TEST(PngImage, TransparencyKeysByColourType)
{
    const Bytes rgb{0, 1, 2, 3, 1, 2, 4, 1, 2, 3};
    // Truecolour: three separate keys, all three must match.
    {
        const Decoding d =
            DecodeBytes(HandMadePng(IhdrData(3, 1, 8, 2), rgb, {Chunk("tRNS", {0, 1, 0, 2, 0, 3})}));
        EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 0, 1, 2, 4, 255, 1, 2, 3, 0}));
    }
    // A tRNS too short for its colour type is ignored.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(3, 1, 8, 2), rgb, {Chunk("tRNS", {0, 1, 0, 2})}));
        EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 255, 1, 2, 4, 255, 1, 2, 3, 255}));
    }
    // Greyscale: one 16-bit key.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(3, 1, 8, 0), {0, 7, 8, 7}, {Chunk("tRNS", {0, 7})}));
        EXPECT_EQ(d.pixels, (Bytes{7, 7, 7, 0, 8, 8, 8, 255, 7, 7, 7, 0}));
    }
    // Grey with alpha and truecolour with alpha take their alpha samples.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(2, 1, 8, 4), {0, 9, 100, 10, 200}));
        EXPECT_EQ(d.pixels, (Bytes{9, 9, 9, 100, 10, 10, 10, 200}));
    }
}

TEST(PngImage, ChunkWalk)
{
    const Bytes lines{0, 1, 2, 3, 0, 4, 5, 6};
    const Bytes stream = ZlibCompress(lines, 9, Z_DEFAULT_STRATEGY);
    const Bytes expected{1, 2, 3, 255, 4, 5, 6, 255};
    // Image data split over several IDAT chunks, with an empty one and other chunks between.
    {
        const size_t a = stream.size() / 3;
        const size_t b = 2 * stream.size() / 3;
        const Bytes file = Concat({PngSignature(), Chunk("IHDR", IhdrData(1, 2, 8, 2)),
                                   Chunk("IDAT", Bytes(stream.begin(), stream.begin() + a)),
                                   Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", {}),
                                   Chunk("IDAT", Bytes(stream.begin() + a, stream.begin() + b)),
                                   Chunk("gAMA", {0, 0, 0xB1, 0x8F}),
                                   Chunk("IDAT", Bytes(stream.begin() + b, stream.end())), Chunk("IEND", {})});
        const Decoding d = DecodeBytes(file);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, expected);
        // 0xB18F = 45455: reported, and no pixel changes.
        EXPECT_TRUE(Contains(d.trace, "Gamma 45455 (default=100000)\n"));
        EXPECT_TRUE(Contains(d.trace, "Chunk name=tEXt\n"));
    }
    // Chunks after IEND are never read, not even a malformed palette.
    {
        Bytes file = HandMadePng(IhdrData(1, 2, 8, 2), lines);
        const Bytes after = Chunk("PLTE", {1, 2, 3, 4});
        file.insert(file.end(), after.begin(), after.end());
        const Decoding d = DecodeBytes(file);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, expected);
        EXPECT_FALSE(Contains(d.trace, "Chunk name=PLTE"));
    }
    // A truncated file: the chunks read so far are used; an IDAT cut short is not.
    {
        const Bytes file = HandMadePng(IhdrData(1, 2, 8, 2), lines);
        const Decoding d = DecodeBytes(Bytes(file.begin(), file.end() - 20));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, Bytes(8, 0));
        EXPECT_TRUE(Contains(d.trace, "Chunk name=IDAT\n"));
    }
    // A chunk claiming more than the file holds ends the walk without allocating it.
    {
        Bytes file = Concat({PngSignature(), Chunk("IHDR", IhdrData(1, 2, 8, 2))});
        file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 1, 2, 3});
        const Decoding d = DecodeBytes(file);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, Bytes(8, 0));
    }
    // No signature.
    {
        Bytes file = HandMadePng(IhdrData(1, 2, 8, 2), lines);
        file[1] = 'Q';
        const Decoding d = DecodeBytes(file);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.trace, "The file does not have PNG signature.\n");
    }
    // No file: -1 and no trace at all.
    {
        PngImage image;
        ScopedTraceCapture capture;
        EXPECT_EQ(image.ReadFile("/nonexistent/folder/none.png"), -1);
        EXPECT_EQ(capture.Text(), "");
    }
}

TEST(PngImage, TraceOfAWholeFile)
{
    // 1 x 1 truecolour, one scanline of 4 bytes in a stored block, laid out by hand.
    const Bytes raw{0, 10, 20, 30};
    const Bytes stream = ZlibWrap({0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 10, 20, 30}, raw);
    bool ok = false;
    ASSERT_EQ(ZlibInflate(stream, ok), raw);
    const Bytes file =
        Concat({PngSignature(), Chunk("IHDR", IhdrData(1, 1, 8, 2)), Chunk("IDAT", stream), Chunk("IEND", {})});
    const Decoding d = DecodeBytes(file);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, (Bytes{10, 20, 30, 255}));
    const std::string expected =
        "Chunk name=IHDR\n"
        "Width=1 Height=1\n"
        "bitDepth=8\n"
        "colorType=2\n"
        "compressionMethod=0\n"
        "filterMethod=0\n"
        "interlaceMethod=0\n"
        "Chunk name=IDAT\n"
        "Chunk name=IEND\n"
        "Begin zLib block length=15 bytePtr=0 bitPtr=0x01\n"
        "cInfo=7, Window Size=32768\n"
        "fCheck=1 fDict=0 fLevel=0\n"
        "bFinal=1 bType=0\n"
        "End zLib block length=15 bytePtr=11 bitPtr=0x01\n"
        "Huffman Tree Leak Tracker = 0\n"
        "Output 4 bytes.\n"
        "Final Position (-1,1)\n";
    EXPECT_EQ(d.trace, expected);
}

TEST(PngImage, DataBeyondTheLastRowOrMissingData)
{
    // One scanline too many: the extra data stops the inflater before its end.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(1, 1, 8, 2), {0, 1, 2, 3, 0, 4, 5, 6}));
        EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 255}));
        EXPECT_FALSE(Contains(d.trace, "End zLib"));
        EXPECT_TRUE(Contains(d.trace, "Final Position (-1,1)\n"));
    }
    // Data ending inside the second pixel of the second row: the rest stays 0.
    {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(2, 2, 8, 2), {0, 1, 2, 3, 4, 5, 6, 2, 1, 1, 1, 1}));
        EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 2, 3, 4, 255, 0, 0, 0, 0}));
        EXPECT_TRUE(Contains(d.trace, "Final Position (1,1)\n"));
    }
}

TEST(PngImage, RefusedHeaders)
{
    // An interlace method other than 0 and 1: the filter byte is taken, the first sample stops.
    {
        Bytes ihdr = IhdrData(1, 1, 8, 2);
        ihdr[12] = 2;
        const Decoding d = DecodeBytes(HandMadePng(ihdr, {0, 1, 2, 3}));
        EXPECT_EQ(d.width, 1);
        EXPECT_EQ(d.pixels, Bytes(4, 0));
        EXPECT_TRUE(Contains(d.trace, "Unsupported interlace method.\n"));
        EXPECT_TRUE(Contains(d.trace, "Final Position (0,0)\n"));
    }
    // Sizes whose pixels would not fit sensibly in memory, and empty sizes.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{100000, 100000}, {0x7FFFFFFF, 1}, {0x80000000u, 1},
                             {0, 5}, {5, 0}}) {
        const Decoding d = DecodeBytes(HandMadePng(IhdrData(size.first, size.second, 8, 6), {0, 1, 2, 3, 4}));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        EXPECT_TRUE(d.pixels.empty());
        EXPECT_TRUE(Contains(d.trace, "Unsupported image size.\n"));
    }
    // A file without IHDR: the header is zero, grey 0-bit is refused.
    {
        const Decoding d = DecodeBytes(Concat({PngSignature(), Chunk("IEND", {})}));
        EXPECT_EQ(d.result, 1);
        EXPECT_TRUE(Contains(d.trace, "Unsupported colorType-bitDepth combination.\n"));
    }
}

TEST(PngImage, OneDecoderServesSeveralFiles)
{
    TempDir dir;
    const SampleImage first = MakeImage(6, 8, 20, 10, 1, 5);
    const SampleImage second = MakeImage(2, 8, 7, 3, 0, 6);
    ASSERT_TRUE(WriteWithLibpng(dir.File("a.png"), first, PNG_ALL_FILTERS));
    ASSERT_TRUE(WriteWithLibpng(dir.File("b.png"), second, PNG_ALL_FILTERS));
    PngImage image;
    ScopedTraceCapture capture;
    ASSERT_EQ(image.ReadFile(dir.File("a.png")), 1);
    EXPECT_EQ(Decoded(image), ExpectedRgba(first));
    ASSERT_EQ(image.ReadFile(dir.File("b.png")), 1);
    EXPECT_EQ(image.outputWidth, 7);
    EXPECT_EQ(Decoded(image), ExpectedRgba(second));
}

TEST(PngImage, ByteByByteEqualsRuns)
{
    // The same decompressed data handed over one byte at a time and in runs of every size.
    TempDir dir;
    for (const Combination& c : kAccepted) {
        for (int interlace = 0; interlace < 2; ++interlace) {
            const SampleImage img = MakeImage(c.colorType, c.bitDepth, 11, 7, interlace, 31);
            const std::string path = dir.File("s.png");
            ASSERT_TRUE(WriteWithLibpng(path, img, PNG_ALL_FILTERS));
            const Bytes expected = ExpectedRgba(img);
            // The decompressed scanlines, recorded by a plain sink.
            RecordingSink recorder;
            ScopedTraceCapture capture;
            ASSERT_EQ(recorder.ReadFile(path), 1);
            for (size_t run : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
                PngImage image;
                image.Width = img.width;
                image.Height = img.height;
                image.bitDepth = img.bitDepth;
                image.colorType = img.colorType;
                image.interlaceMethod = interlace;
                image.palette.count = static_cast<int32_t>(img.palette.size() / 3);
                image.palette.entries = img.palette;
                if (c.colorType == 3) image.transparencyKeys[0] = 3, image.transparencyKeys[1] = 7;
                if (c.colorType == 0 && c.bitDepth == 8) image.transparencyKeys[0] = img.trnsBytes[1];
                if (c.colorType == 2) {
                    for (int k = 0; k < 3; ++k) {
                        image.transparencyKeys[k] = img.trnsBytes[2 * k] << 8 | img.trnsBytes[2 * k + 1];
                    }
                }
                ASSERT_EQ(image.BeginImage(), 1);
                const Bytes& data = recorder.bytes;
                for (size_t at = 0; at < data.size(); at += run) {
                    const size_t n = std::min(run, data.size() - at);
                    ASSERT_EQ(image.PutBytes(data.data() + at, n), n);
                }
                EXPECT_EQ(Decoded(image), expected) << "run " << run;
            }
        }
    }
}
