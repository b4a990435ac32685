// PngSuite: every image of a kind the decoder reconstructs gives the pixels that libpng's
// samples give under the decoder's rules; the other kinds give no pixels; the corrupt
// images (names starting with x) are handled without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/PngFixtures.h"
#include "png/PngImage.h"
#include "png/PngInflater.h"
#include "png/Trace.h"
#include "support/TestSupport.h"

using namespace pngtest;

namespace {

// Collects the `.png` files directly inside the folder, without descending into subfolders.
// Directory iteration has no specified order, so the paths are sorted to make runs and their
// failure output repeatable.
std::vector<std::filesystem::path> SuiteFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(PngSuite, ImagesDecodeAsLibpngReadsThem)
{
    const std::filesystem::path dir = testsupport::CorpusDir("png");
    if (dir.empty()) GTEST_SKIP() << "the shared PngSuite corpus is absent";
    int decoded = 0;
    int refused = 0;
    for (const auto& path : SuiteFiles(dir)) {
        const std::string name = path.filename().string();
        // Names starting with x are left to the corrupt-image test below, which has no libpng
        // reference to compare with.
        if (name[0] == 'x') continue;
        SCOPED_TRACE(name);
        SampleImage reference;
        ASSERT_TRUE(ReadWithLibpng(path.string(), reference));
        PngImage image;
        ScopedTraceCapture capture;
        // A return of 1 does not mean pixels were produced: refused kinds return it too, so the
        // branches below tell the two apart by size and pixel buffer.
        ASSERT_EQ(image.ReadFile(path.string()), 1);
        if (Accepted(reference.colorType, reference.bitDepth)) {
            ASSERT_EQ(image.outputWidth, reference.width);
            ASSERT_EQ(image.outputHeight, reference.height);
            const Bytes pixels(image.Pixels(), image.Pixels() + image.PixelBytes());
            EXPECT_EQ(pixels, ExpectedRgba(reference));
            EXPECT_NE(capture.Text().find("Huffman Tree Leak Tracker = 0\n"), std::string::npos);
            ++decoded;
        } else {
            EXPECT_EQ(image.outputWidth, 0);
            EXPECT_EQ(image.Pixels(), nullptr);
            ++refused;
        }
        EXPECT_EQ(HuffmanLeakTracker(), 0);
    }
    // These floors keep the test from passing on an empty or badly incomplete corpus, where the
    // loop would check little or nothing.
    EXPECT_GT(decoded, 50);
    EXPECT_GT(refused, 20);
}

TEST(PngSuite, CorruptImagesAreHandledWithoutHarm)
{
    const std::filesystem::path dir = testsupport::CorpusDir("png");
    if (dir.empty()) GTEST_SKIP() << "the shared PngSuite corpus is absent";
    int seen = 0;
    for (const auto& path : SuiteFiles(dir)) {
        const std::string name = path.filename().string();
        if (name[0] != 'x') continue;
        SCOPED_TRACE(name);
        // Counted before the signature check, so files refused outright also count towards the
        // minimum at the end.
        ++seen;
        PngImage image;
        ScopedTraceCapture capture;
        const int32_t result = image.ReadFile(path.string());
        // Broken signatures (also by newline translation) are refused outright.
        const Bytes bytes = testsupport::ReadFileBytes(path.string());
        const Bytes signature = PngSignature();
        // The length test must come first, because std::equal reads as many bytes from the file as
        // the signature has.
        if (bytes.size() < 8 || !std::equal(signature.begin(), signature.end(), bytes.begin())) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(capture.Text(), "The file does not have PNG signature.\n");
            continue;
        }
        // With the signature intact, damage further on still gives 1.
        EXPECT_EQ(result, 1);
        // Four bytes per pixel, so 32 x 32 needs 4096; a refused image reports 0 x 0 and must hold
        // 0 bytes. The cast makes the product size_t rather than int.
        EXPECT_EQ(image.PixelBytes(), static_cast<size_t>(image.outputWidth) * image.outputHeight * 4);
        EXPECT_EQ(HuffmanLeakTracker(), 0);
    }
    EXPECT_GT(seen, 10);
}
