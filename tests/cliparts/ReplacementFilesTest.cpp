// apply's picture files: each is read once, and the registration, its check and the rebuild
// work from those bytes; a JPEG that is made baseline is transcoded into memory.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/PictureCheck.h"
#include "cli/ReplacementFiles.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "swf/document/SwfDocument.h"
#include "swf/format/ByteStream.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 40 x 24 picture as a progressive JPEG, written by libjpeg.
Bytes ProgressiveJpeg()
{
    constexpr int kWidth = 40, kHeight = 24;
    Bytes rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth * 3; ++x) rgb.push_back(static_cast<uint8_t>(x * 5 + y * 9));
    }
    return EncodeCodedJpeg(kWidth, kHeight, rgb, 75, JpegCoding::Progressive);
}

// A movie of one 8 x 8 DefineBitsJPEG2 bitmap of id 1.
std::unique_ptr<SwfDocument> OneBitmapMovie()
{
    const Bytes movie = SwfBuilder(8)
                            .Raw(LongTagRecord(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, EncodeJpeg(8, 8))))
                            .ShowFrame()
                            .End()
                            .Build();
    return std::make_unique<SwfDocument>(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
}

// The rebuilt movie.
Bytes Rebuilt(SwfDocument& document)
{
    StreamPtr out(CreateMemoryWriter());
    EXPECT_TRUE(document.RebuildInto(out.get()));
    auto* movie = static_cast<MemoryWriter*>(out.get());
    return Bytes(movie->Data(), movie->Data() + movie->Size());
}

bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A picture taken as it is comes back as its file's bytes; once read, the file is never needed
// again: removed before the registration, its check and the rebuild, it is still the bitmap
// written (the record's body after the id is the marker pair FF D9 FF D8 and the file).
TEST(ReplacementFilesTest, APictureIsReadOnceAndWrittenFromItsBytes)
{
    struct Case {
        const char* name;
        Bytes file;
        bool jpeg;
    };
    const Case cases[] = {
        {"baseline.jpg", EncodeJpeg(16, 12), true},
        {"truecolour.png", CountingPng(5, 3, 8, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File(c.name);
        WriteFile(path, c.file);
        ReplacementFiles files(false);
        const std::optional<PictureFile> picture = files.Picture(1, path);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->bytes);
        EXPECT_EQ(*picture->bytes, c.file);
        EXPECT_EQ(picture->path, path);
        EXPECT_FALSE(picture->readThrough);
        EXPECT_EQ(picture->format, c.jpeg ? "JPEG" : "PNG");
        fs::remove(path);

        std::unique_ptr<SwfDocument> document = OneBitmapMovie();
        ASSERT_TRUE(document->RegisterImageBytes(1, path, picture->bytes));
        EXPECT_EQ(PictureDecodeProblem(*picture->bytes), "");
        const Bytes movie = Rebuilt(*document);
        if (c.jpeg) {
            Bytes record = {0x01, 0x00, 0xFF, 0xD9, 0xFF, 0xD8};
            record.insert(record.end(), c.file.begin(), c.file.end());
            EXPECT_TRUE(Contains(movie, record));
        } else {
            // A lossless bitmap of 5 x 3 in the 32-bit format in place of the JPEG.
            const SwfDocument result(movie.data(), static_cast<uint32_t>(movie.size()), SwfDocument::Previews::Skipped);
            const ImageEntry* got = result.images.At(result.FindImageById(1));
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->width, 5);
            EXPECT_EQ(got->height, 3);
        }
    }
}

// A progressive JPEG comes back as a baseline JPEG in memory (frame marker FF C0), of the same
// pixels as libjpeg decodes from the original, read through already; no file stands for it.
TEST(ReplacementFilesTest, AProgressiveJpegIsTranscodedIntoMemory)
{
    TempDir dir;
    const std::string path = dir.File("progressive.jpg");
    const Bytes original = ProgressiveJpeg();
    WriteFile(path, original);
    ReplacementFiles files(false);
    const std::optional<PictureFile> picture = files.Picture(1, path);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->bytes);
    EXPECT_TRUE(picture->readThrough);
    EXPECT_EQ(picture->path, path);
    EXPECT_TRUE(Contains(*picture->bytes, Bytes{0xFF, 0xC0}));
    EXPECT_FALSE(Contains(*picture->bytes, Bytes{0xFF, 0xC2}));
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const Bytes before = DecodeJpegRgb(original, w1, h1);
    const Bytes after = DecodeJpegRgb(*picture->bytes, w2, h2);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(w2, 40);
    EXPECT_EQ(h2, 24);
    EXPECT_EQ(after, before);
}

// What cannot be read as a regular file comes back without bytes: the registration opens it
// by name and refuses it in its own words.
TEST(ReplacementFilesTest, WhatIsNoRegularFileIsLeftToTheRegistration)
{
    TempDir dir;
    const std::string pipe = dir.File("pipe.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {dir.File("missing.jpg"), dir.Path().string(), pipe}) {
        SCOPED_TRACE(path);
        ReplacementFiles files(false);
        const std::optional<PictureFile> picture = files.Picture(1, path);
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->bytes);
        EXPECT_FALSE(picture->format);
        EXPECT_FALSE(OneBitmapMovie()->RegisterImage(1, path));
    }
}

}  // namespace
