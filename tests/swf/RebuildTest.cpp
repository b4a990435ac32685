// The rebuild pass over fixture movies: the walk, the copies, the dispatch to the emitters,
// the file-length patch, and writing through a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

namespace {

namespace fs = std::filesystem;
using rewritefixtures::FileLengthField;
using testsupport::Bytes;
using testsupport::Cat;
using testsupport::EncodeRect;
using testsupport::SwfBuilder;
using testsupport::TempDir;
using testsupport::U16;
using testsupport::U32;
namespace swftag = testsupport::swftag;

const char kNotSwf[] = "Not a SWF file!";

// Each test gets a fresh fixture, so messages and folder contents never carry over. Member order
// matters: scope_ is built from messages_, so messages_ must be declared first, and it then also
// outlives scope_ on destruction.
class RebuildTest : public ::testing::Test {
protected:
    RebuildTest() : scope_(messages_) {}

    // Messages raised while the document is constructed are dropped, so what a test later finds in
    // messages_ comes from its own calls, such as RegisterImage and Rebuild.
    std::unique_ptr<SwfDocument> Load(const Bytes& movie)
    {
        auto document = std::make_unique<SwfDocument>(movie.data(), static_cast<uint32_t>(movie.size()));
        messages_.Clear();
        return document;
    }

    // Rebuilds into a fresh file and returns what was written.
    Bytes Rebuild(SwfDocument& document)
    {
        const std::string out = dir_.File("out.swf");
        // Without this, a second call in the same test could read back the output of the first.
        // The check below does not stop the test, so a failed rebuild still reaches the read.
        std::remove(out.c_str());
        EXPECT_TRUE(document.Rebuild(out));
        return testsupport::ReadFileBytes(out);
    }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir_.File(name);
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }

    // Files in the folder besides the ones named.
    size_t FilesInFolder() const
    {
        // Every direct entry counts, whatever its name or kind, and subfolders are not descended
        // into. A test that leaves just its output file behind expects 1, and a leftover temporary
        // file would make it 2.
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.Path())) ++n;
        return n;
    }

    RecordingMessages messages_;
    ScopedMessages scope_;
    TempDir dir_;
};

// The movie with its file-length field set to the given value.
Bytes WithLength(Bytes movie, uint32_t length)
{
    // The length field is the four bytes at offset 4, after the three signature letters and the
    // version byte, so the movie must hold at least 8 bytes. The movie is taken by value, which
    // leaves the caller's copy alone.
    const Bytes field = U32(length);
    std::copy(field.begin(), field.end(), movie.begin() + 4);
    return movie;
}

TEST_F(RebuildTest, UnchangedMovieIsCopiedButForItsLength)
{
    const Bytes sprite = Cat({U16(3), U16(1), testsupport::TagRecord(swftag::PlaceObject2, {0x06, 0x01, 0x00, 0x02, 0x00, 0x00}),
                              testsupport::TagRecord(swftag::ShowFrame, {}), testsupport::TagRecord(swftag::End, {})});
    // The stored length of 12345 is deliberately wrong, so the patch shows up as a difference.
    // Nothing is registered for replacement, so every other byte must survive, including the
    // six-byte headers on bodies that would fit a two-byte one.
    const Bytes movie = SwfBuilder(6)
                            .FileLength(12345)
                            .Tag(swftag::SetBackgroundColor, {0xFF, 0xFF, 0xFF})
                            .LongTag(77, Bytes(10, 0xAB))  // a long header for a short body stays long
                            .Tag(swftag::JpegTables, {0xFF, 0xD8, 0xFF, 0xD9})
                            .Tag(swftag::DefineShape2, Bytes(20, 0x01))
                            .Tag(swftag::DefineSprite, sprite)
                            .LongTag(swftag::PlaceObject2, {0x06, 0x05, 0x00, 0x02, 0x00, 0x00})
                            .ShowFrame()
                            .End()
                            .Tag(88, {1, 2, 3})  // after the End tag
                            .Build();
    auto document = Load(movie);
    const Bytes written = Rebuild(*document);
    EXPECT_EQ(written, WithLength(movie, static_cast<uint32_t>(movie.size())));
    EXPECT_EQ(FileLengthField(written), written.size());
}

TEST_F(RebuildTest, SixRecordMovieWithAReplacedBitmap)
{
    const Bytes oldJpeg = testsupport::EncodeJpeg(16, 8);
    const Bytes shape = testsupport::DefineShapeBody(2, EncodeRect(0, 320, 0, 160), 1);
    const Bytes place = {0x06, 0x01, 0x00, 0x02, 0x00, 0x12, 0xc8, 0x32, 0x00};
    const Bytes movie = SwfBuilder(8)
                            .Tag(swftag::SetBackgroundColor, {0x00, 0x00, 0x00})
                            .Tag(swftag::DefineBitsJpeg2, testsupport::DefineBitsJpeg2Body(1, oldJpeg))
                            .Tag(swftag::DefineShape, shape)
                            .Tag(swftag::PlaceObject2, place)
                            .ShowFrame()
                            .End()
                            .Build();
    auto document = Load(movie);
    ASSERT_EQ(document->FindImageByDepth(1), 0) << "the analysis links bitmap 1 to depth 1";

    // A 1000-byte JPEG file of 100 x 50 pixels.
    Bytes jpeg = testsupport::JpegFrameHeaderOnly(100, 50);
    // The frame header alone supplies the 100 x 50 size. The zero padding only brings the file to
    // a round 1000 bytes, which makes the expected record length easy to work out.
    jpeg.resize(1000, 0x00);
    ASSERT_TRUE(document->RegisterImage(1, Write("new.jpg", jpeg)));

    // Everything before the first tag is taken from the input. The offset comes from a default
    // builder, which works because the version is a single byte whatever its value.
    const Bytes header(movie.begin(), movie.begin() + static_cast<long>(SwfBuilder().FirstTagOffset()));
    // The record starts with 0x00A4, low byte first: 2 << 6 | 36, so a two-byte header and 36
    // bytes of body, 38 in all.
    const Bytes expectedShape = {0xa4, 0x00, 0x02, 0x00, 0x60, 0x00, 0x3e, 0x80, 0x00, 0x1f, 0x40, 0x01, 0x41,
                                 0x01, 0x00, 0xd9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x14,
                                 0x27, 0xa1, 0xf4, 0x39, 0x5f, 0x47, 0x44, 0x18, 0x72, 0xc1, 0x80, 0x00};
    const Bytes expectedPlace = {0x8e, 0x06, 0x06, 0x01, 0x00, 0x02, 0x00, 0xc9,
                                 0x00, 0x00, 0x40, 0x00, 0x09, 0x64, 0x19, 0x00};  // 26 << 6 | 14
    // The bitmap body is 2 bytes of id, 4 marker bytes and the 1000-byte file, 1006 in total. That
    // is too much for the six-bit length, so the header carries 0x3F and a 32-bit length follows.
    const Bytes expectedBody = Cat(
        {header, {0x43, 0x02, 0x00, 0x00, 0x00},  // SetBackgroundColor: 9 << 6 | 3
         U16(21 << 6 | 0x3F), U32(1006), U16(1), {0xFF, 0xD9, 0xFF, 0xD8}, jpeg, expectedShape, expectedPlace,
         {0x40, 0x00}, {0x00, 0x00}});
    const Bytes written = Rebuild(*document);
    // The copied header still holds the input movie's length, so the expected bytes need the new
    // total patched in before the comparison.
    EXPECT_EQ(written, WithLength(expectedBody, static_cast<uint32_t>(expectedBody.size())));
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(RebuildTest, DeletedReplacementStillRegeneratesTheShape)
{
    const Bytes bitmap = testsupport::DefineBitsJpeg2Body(1, testsupport::EncodeJpeg(8, 8));
    const Bytes movie = SwfBuilder()
                            .Tag(swftag::DefineBitsJpeg2, bitmap)
                            .Tag(swftag::DefineShape, testsupport::DefineShapeBody(2, EncodeRect(0, 160, 0, 160), 1))
                            .Tag(swftag::DefineShape, testsupport::DefineShapeBody(3, EncodeRect(0, 160, 0, 160), 1))
                            .End()
                            .Build();
    auto document = Load(movie);
    const std::string path = Write("gone.jpg", testsupport::JpegFrameHeaderOnly(100, 50));
    ASSERT_TRUE(document->RegisterImage(1, path));
    // The file must exist during registration, which takes the picture size from it. Once it is
    // gone, the rebuild falls back to the movie's bitmap but still uses the remembered 100 x 50
    // for the shape.
    std::remove(path.c_str());

    const auto records = rewritefixtures::SplitRecords(Rebuild(*document));
    const auto input = rewritefixtures::SplitRecords(movie);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].bytes, input[0].bytes);  // the movie's own bitmap
    EXPECT_EQ(records[1].bytes.size(), 38u);      // regenerated for 100 x 50
    EXPECT_EQ(records[1].bytes[15], 0xd9);
    EXPECT_EQ(records[2].bytes, input[2].bytes);  // only the first shape is claimed
    EXPECT_EQ(records[3].bytes, input[3].bytes);
}

TEST_F(RebuildTest, EmittedRecordsTakeTheShortHeaderBelow63Bytes)
{
    // The body is the file plus 6 bytes, so these sizes sit on either side of the limit: 56 gives
    // 62, the largest short length, while 57 gives 63, which is 0x3F, the mark of a long header.
    for (size_t fileSize : {size_t{56}, size_t{57}}) {
        SCOPED_TRACE(fileSize);
        // The input uses a long header for a tiny body, so a short header in the output proves
        // that the emitter chose it afresh.
        const Bytes movie = SwfBuilder()
                                .LongTag(swftag::DefineBitsJpeg2, testsupport::DefineBitsJpeg2Body(4, {0xFF, 0xD8}))
                                .End()
                                .Build();
        auto document = Load(movie);
        Bytes jpeg = testsupport::JpegFrameHeaderOnly(2, 2);
        jpeg.resize(fileSize, 0);
        ASSERT_TRUE(document->RegisterImage(4, Write("p.jpg", jpeg)));
        const auto records = rewritefixtures::SplitRecords(Rebuild(*document));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].body.size(), fileSize + 6);
        EXPECT_EQ(records[0].headerSize, fileSize + 6 < 63 ? 2u : 6u);
    }
}

TEST_F(RebuildTest, SpritesAreCopiedWhole)
{
    // The sprite places the shape at the listed bitmap's depth; nothing inside it is touched.
    const Bytes inner = Cat({testsupport::TagRecord(swftag::PlaceObject2, {0x06, 0x01, 0x00, 0x02, 0x00, 0x12, 0xc8, 0x32, 0x00}),
                             testsupport::TagRecord(swftag::End, {})});
    const Bytes movie = SwfBuilder()
                            .Tag(swftag::DefineBitsJpeg2, testsupport::DefineBitsJpeg2Body(1, testsupport::EncodeJpeg(8, 8)))
                            .Tag(swftag::DefineShape, testsupport::DefineShapeBody(2, EncodeRect(0, 160, 0, 160), 1))
                            .Tag(swftag::PlaceObject2, {0x06, 0x01, 0x00, 0x02, 0x00, 0x00})
                            .Tag(swftag::DefineSprite, Cat({U16(5), U16(1), inner}))
                            .End()
                            .Build();
    auto document = Load(movie);
    const auto records = rewritefixtures::SplitRecords(Rebuild(*document));
    const auto input = rewritefixtures::SplitRecords(movie);
    // Bitmap, shape, placement, sprite and End. The sprite's inner records belong to its body and
    // are not counted, so the sprite is record 3.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[3].bytes, input[3].bytes);
}

TEST_F(RebuildTest, RecordsCutShortAtTheEndAreCopiedAsTheyStand)
{
    const Bytes whole = SwfBuilder().ShowFrame().Tag(swftag::DefineEditText, Bytes(40, 0x00)).Build();
    // The last record is 42 bytes, a two-byte header and 40 of body. Cutting 1 or 20 bytes
    // shortens the body, and cutting 41 leaves half a header.
    for (size_t cut : {size_t{1}, size_t{20}, size_t{41}}) {
        SCOPED_TRACE(cut);
        const Bytes movie(whole.begin(), whole.end() - static_cast<long>(cut));
        auto document = Load(movie);
        // The zero-filled body has id 0, so this text is aimed at the very record that is cut. The
        // record must still be copied, not re-emitted.
        document->RegisterText(0, "x");
        EXPECT_EQ(Rebuild(*document), WithLength(movie, static_cast<uint32_t>(movie.size())));
    }
    // A long header whose length runs past the data.
    const Bytes movie = Cat({SwfBuilder().ShowFrame().Build(), U16(2 << 6 | 0x3F), U32(1000), {0x02, 0x00, 0x08}});
    // The header promises 1000 bytes but three follow, so the pass has to stop at the end of the
    // data and keep the stated length as it is.
    auto document = Load(movie);
    EXPECT_EQ(Rebuild(*document), WithLength(movie, static_cast<uint32_t>(movie.size())));
}

TEST_F(RebuildTest, CompressedMoviesAreWrittenUnchanged)
{
    // In a compressed movie the length field gives the uncompressed size, so 5000 is right to
    // differ from the 48 bytes here and must not be patched. The payload is filler, so the copy
    // cannot depend on inflating it.
    const Bytes movie = Cat({testsupport::Str("CWS"), {0x0A}, U32(5000), Bytes(40, 0x5A)});
    auto document = Load(movie);
    EXPECT_EQ(Rebuild(*document), movie);
}

TEST_F(RebuildTest, NotAMovieWritesNothing)
{
    const Bytes truncated = SwfBuilder().Build();
    // A wrong signature, no data at all, and a movie that ends after 14 bytes.
    const Bytes cases[] = {testsupport::Str("GIF89a and more bytes"), {}, Bytes(truncated.begin(), truncated.begin() + 14)};
    for (const Bytes& movie : cases) {
        auto document = Load(movie);
        const std::string out = dir_.File("out.swf");
        // A file already at the output path shows that a refused rebuild neither truncates nor
        // replaces it.
        testsupport::WriteFileBytes(out, {1, 2, 3});
        EXPECT_FALSE(document->Rebuild(out));
        EXPECT_EQ(messages_.Texts(), std::vector<std::string>{kNotSwf});
        EXPECT_EQ(testsupport::ReadFileBytes(out), (Bytes{1, 2, 3}));
        EXPECT_EQ(FilesInFolder(), 1u);
        messages_.Clear();
    }
}

TEST_F(RebuildTest, UnwritableOutputIsReportedAndLeavesNothing)
{
    const Bytes movie = SwfBuilder().ShowFrame().End().Build();
    auto document = Load(movie);
    // A missing parent folder fails for every user, whereas a permission bit would not stop a test
    // run as root.
    const std::string out = dir_.File("no-such-folder/out.swf");
    EXPECT_FALSE(document->Rebuild(out));
    ASSERT_EQ(messages_.All().size(), 2u);
    EXPECT_EQ(messages_.All()[0].kind, MessageKind::ErrorReport);
    // A result of 0 from rfind with start 0 means that the text begins with this code and the
    // space after it. The rest of the text is left open.
    EXPECT_EQ(messages_.All()[0].text.rfind("GENE01000007 ", 0), 0u);
    EXPECT_EQ(messages_.All()[1].kind, MessageKind::Plain);
    EXPECT_EQ(messages_.All()[1].text, out);
    EXPECT_EQ(FilesInFolder(), 0u);
}

// Lowers the file-size limit of the process for one scope, so that writes fail part way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit
        // returns an error instead, so this must come before the limit is lowered.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Only the soft limit changes. Lowering the hard limit too would keep an unprivileged
        // process from raising it again in the destructor.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so the default signal action is never in force while the low
        // limit still applies.
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(RebuildTest, WriteFailingPartWayKeepsTheOldFile)
{
    const Bytes movie = SwfBuilder().Tag(90, Bytes(5000, 0x33)).End().Build();
    auto document = Load(movie);
    const std::string out = Write("out.swf", {9, 9, 9});
    {
        // The 5000-byte tag body cannot fit in 1000 bytes. The block ends right after the rebuild
        // because the limit covers the whole process, including any file the test runner writes.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(document->Rebuild(out));
    }
    EXPECT_EQ(messages_.Texts().size(), 2u);
    EXPECT_EQ(testsupport::ReadFileBytes(out), (Bytes{9, 9, 9}));
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(RebuildTest, RebuildsOverItsOwnFile)
{
    const Bytes movie = SwfBuilder().FileLength(1).Tag(90, Bytes(3000, 0x44)).End().Build();
    const std::string path = Write("movie.swf", movie);
    // chmod is not subject to the umask, so the mode is exactly 0640 wherever the test runs, and a
    // newly created file is unlikely to match it by chance.
    chmod(path.c_str(), 0640);
    // This document is opened from the path that is then overwritten, so its content must not be
    // lost before the new file is complete. Load is bypassed, hence the explicit Clear.
    SwfDocument document(path);
    messages_.Clear();
    ASSERT_TRUE(document.Rebuild(path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), WithLength(movie, static_cast<uint32_t>(movie.size())));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // an existing file keeps its permissions
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(RebuildTest, WritesThroughASymbolicLink)
{
    const Bytes movie = SwfBuilder().ShowFrame().End().Build();
    const std::string target = Write("target.swf", {1});
    const std::string link = dir_.File("link.swf");
    fs::create_symlink(target, link);
    auto document = Load(movie);
    ASSERT_TRUE(document->Rebuild(link));
    // Renaming a finished file onto the link's own path would turn the link into a regular file
    // and leave the target with its old single byte.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::ReadFileBytes(target), movie);
}

}  // namespace
