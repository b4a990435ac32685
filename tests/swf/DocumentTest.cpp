// The document built from files and from memory, its messages and what it owns; and the
// fixture builder's own bytes.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "support/TestSupport.h"
#include "platform/ErrorReport.h"
#include "support/PreviewProbe.h"
#include "swf/document/SwfDocument.h"

using namespace testsupport;
namespace tag = testsupport::swftag;

namespace {

// The document tests feed on movies made by SwfBuilder, so the builder is compared with literal
// bytes here and not with what the document reads back. An encoding error shared by builder and
// reader would otherwise go unseen.
TEST(SwfBuilderTest, RectsAndHeadersAreTheFormatsBytes)
{
    // Worked out by hand: n = 15; 0, 11000, 0, 8000 in 15-bit fields.
    EXPECT_EQ(EncodeRect(0, 11000, 0, 8000), (Bytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
    // The rectangle takes 5 + 4 * 15 = 65 bits, which rounds up to 9 bytes. StageRect() has to be
    // these same bytes, and the movie size checked below counts on that 9.
    EXPECT_EQ(EncodeRect(0, 11000, 0, 8000), StageRect());
    // n = 1 and four one-bit zeros: 9 bits, two bytes.
    EXPECT_EQ(EncodeRect(0, 0, 0, 0), (Bytes{0x08, 0x00}));
    // A 2-byte body of code 47 gives the header 0x0BC2.
    EXPECT_EQ(TagRecord(47, {1, 2}), (Bytes{0xC2, 0x0B, 1, 2}));
    // 63 bytes need the long form: 0x3F in the low bits, then the length.
    const Bytes record = TagRecord(21, Bytes(63, 0));
    // 2 bytes of code and length, 4 bytes of long length and the 63-byte body make 69. The first
    // word is 21 << 6 | 0x3F = 0x057F, stored low byte first.
    ASSERT_EQ(record.size(), 69u);
    EXPECT_EQ(record[0], 0x7F);
    EXPECT_EQ(record[1], 0x05);
    EXPECT_EQ(record[2], 63);

    // The smallest movie: 8 header bytes, the 9-byte rectangle, 4 bytes of frame rate and frame
    // count, and the 2-byte End tag. The sum, 23, must also stand in the header's little-endian
    // length field.
    const Bytes movie = SwfBuilder(6).End().Build();
    ASSERT_EQ(movie.size(), 8u + 9 + 4 + 2);
    EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 8), (Bytes{'F', 'W', 'S', 6, 23, 0, 0, 0}));
}

// Forwards to a built-in library and counts what the document asks of it.
class CountingLibrary final : public ImageLibrary {
public:
    // Installs itself as the current library and keeps the one it displaced for the destructor to
    // put back. It must be constructed before the document under test and outlive it, or previews
    // would be made or released without being counted.
    CountingLibrary() : inner_(CreateBuiltInImageLibrary()), previous_(SetCurrentImageLibrary(this)) {}
    ~CountingLibrary() override { SetCurrentImageLibrary(previous_); }

    PreviewHandle LoadImageFile(const std::string& path) override { return inner_->LoadImageFile(path); }
    PreviewHandle LoadPictureForDisplay(const std::string& path) override { return inner_->LoadPictureForDisplay(path); }
    // Handles from DecodeJpeg and CreateDib are counted, while those from the two file loaders
    // above are not. ReleaseDib counts every nonzero handle, so made and released balance as long
    // as a test loads no picture through those loaders.
    PreviewHandle DecodeJpeg(const uint8_t* data, uint32_t length) override { return Count(inner_->DecodeJpeg(data, length)); }
    PreviewHandle CreateDib(const uint8_t* info, const uint8_t* rows) override { return Count(inner_->CreateDib(info, rows)); }
    DibAccess DescribeDib(PreviewHandle h) override { return inner_->DescribeDib(h); }
    bool ReadDibHeader(PreviewHandle h, BitmapInfoHeader& header) override { return inner_->ReadDibHeader(h, header); }
    bool ScaleDib(PreviewHandle h, int32_t w, int32_t hh) override { return inner_->ScaleDib(h, w, hh); }
    bool WriteJpegFile(const std::string& p, PreviewHandle h, int q, int o) override { return inner_->WriteJpegFile(p, h, q, o); }
    void ReleaseDib(PreviewHandle h) override
    {
        // A zero handle stands for no preview and is left out of the count, but the call is still
        // forwarded.
        if (h != 0) ++released;
        inner_->ReleaseDib(h);
    }

    int made = 0;
    int released = 0;

private:
    // Passes the handle through unchanged, so it can wrap a forwarded call. A failed decode yields
    // 0 and does not raise made.
    PreviewHandle Count(PreviewHandle h)
    {
        if (h != 0) ++made;
        return h;
    }
    std::unique_ptr<ImageLibrary> inner_;
    // Not owned; held just so that the destructor can restore it.
    ImageLibrary* previous_;
};

TEST(SwfDocumentTest, MissingFileShowsThreeMessagesAndHoldsNothing)
{
    TempDir dir;
    const std::string path = dir.File("missing.swf");
    RecordingMessages messages;
    // The messages are shown from within the document's constructor, so the recorder has to be in
    // place before the document is built.
    ScopedMessages scope(messages);
    SwfDocument document(path);
    // An ASSERT, because the lines below index three entries and would run off a shorter list.
    ASSERT_EQ(messages.All().size(), 3u);
    EXPECT_EQ(messages.All()[0].kind, MessageKind::ErrorReport);
    EXPECT_EQ(messages.All()[0].text, ErrorReportText(ErrFileOpen));
    EXPECT_EQ(messages.All()[1].kind, MessageKind::Plain);
    EXPECT_EQ(messages.All()[1].text, path);
    EXPECT_EQ(messages.All()[2].text, "ファイルの読み込みに失敗しました。");
    EXPECT_EQ(document.Size(), 0u);
    EXPECT_EQ(document.images.Count() + document.sounds.Count() + document.urls.Count() + document.editTexts.Count(), 0);
}

// An empty file can be opened, so unlike a missing one it raises no message; the document just
// ends up with size 0.
TEST(SwfDocumentTest, EmptyFileHoldsNothingQuietly)
{
    TempDir dir;
    WriteFileBytes(dir.File("empty.swf"), {});
    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(dir.File("empty.swf"));
    EXPECT_TRUE(messages.All().empty());
    EXPECT_EQ(document.Size(), 0u);
}

TEST(SwfDocumentTest, FileIsReadWholeAndAnalysed)
{
    TempDir dir;
    // The sound flags 0x2E hold the rate code in bits 2 and 3: 0x2E >> 2 & 3 = 3, which is 44100
    // Hz. The bitmap is 2 x 1 in format 5 at 4 bytes a pixel, hence its 8 bytes.
    const Bytes movie = SwfBuilder()
                            .Tag(tag::DefineSound, DefineSoundBody(4, 0x2E, 44100 * 10))
                            .Tag(tag::DefineBitsLossless, LosslessBody(5, 5, 2, 1, Bytes(8, 0)))
                            .End()
                            .Build();
    WriteFileBytes(dir.File("movie.swf"), movie);
    RecordingMessages messages;
    ScopedMessages scope(messages);
    SwfDocument document(dir.File("movie.swf"));
    EXPECT_TRUE(messages.All().empty());
    // Checked with ASSERT before Data() is read over this range, so the comparison below covers
    // the whole file, header included.
    ASSERT_EQ(document.Size(), movie.size());
    EXPECT_EQ(Bytes(document.Data(), document.Data() + document.Size()), movie);
    EXPECT_EQ(document.Version(), 8);
    ASSERT_EQ(document.sounds.Count(), 1);
    EXPECT_EQ(document.sounds.At(0)->rate, 44100);
    ASSERT_EQ(document.images.Count(), 1);
    EXPECT_NE(document.images.At(0)->preview, 0u);
}

// Two DefineShape2 tags in one movie give a single warning, and a second document gives its own.
// The state that suppresses repeats must therefore belong to the document; a static flag would
// leave second without a message.
TEST(SwfDocumentTest, EveryDocumentWarnsOfDefineShape2Again)
{
    const Bytes movie = SwfBuilder().Tag(tag::DefineShape2, {0x01, 0x00}).Tag(tag::DefineShape2, {0x02, 0x00}).End().Build();
    Analysed first(movie);
    Analysed second(movie);
    EXPECT_EQ(first.messages.All().size(), 1u);
    EXPECT_EQ(second.messages.All().size(), 1u);
}

TEST(SwfDocumentTest, PreviewsAreReleasedWithTheDocumentAndWhenTheListIsFull)
{
    CountingLibrary library;
    SwfBuilder movie;
    // Ids run from 1 to 257, one more than the 256 entries the image list holds.
    for (int i = 1; i <= 257; ++i) {
        movie.Tag(tag::DefineBitsLossless, LosslessBody(static_cast<uint16_t>(i), 5, 1, 1, Bytes(4, 0)));
    }
    {
        // The inner block ends the document's life before the last check, while the counting
        // library is still installed.
        Analysed a(movie.End().Build());
        ASSERT_EQ(a->images.Count(), 256);
        // Ids start at 1 and indexes at 0, so the last slot, 255, holds id 256.
        EXPECT_EQ(a->images.At(255)->id, 256);
        // All 257 previews are made: the preview of the last bitmap exists before the full list
        // turns it away, and so it has to be released on that path too.
        EXPECT_EQ(library.made, 257);
        EXPECT_EQ(library.released, 1);  // the 257th is discarded with its preview
        EXPECT_EQ(a->FindImageById(257), -1);
    }
    // One release for the discarded bitmap and 256 with the document: 257, the same as made.
    EXPECT_EQ(library.released, 257);
}

TEST(SwfDocumentTest, ADocumentWithoutPreviewsListsTheSameBitmaps)
{
    // One bitmap of each kind that gets a preview: JPEG data, 32-bit and colour-mapped pixels.
    const Bytes movie =
        SwfBuilder()
            .Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, EncodeJpeg(24, 16)))
            .Tag(tag::DefineBitsLossless2, LosslessBody(2, 5, 3, 2, Bytes(3 * 2 * 4, 0x80)))
            .Tag(tag::DefineBitsLossless, LosslessBody(3, 3, 4, 1, Cat({Bytes(2 * 3, 0x40), Bytes(4, 1)}), 2))
            .End()
            .Build();
    struct Listed {
        uint16_t id;
        uint8_t kind;
        int32_t width, height;
    };
    const Listed expected[] = {{1, 2, 24, 16}, {2, 5, 3, 2}, {3, 3, 4, 1}};
    CountingLibrary library;
    RecordingMessages messages;
    ScopedMessages scope(messages);
    // Tried: made and counted like kept previews, then let go, only the flag telling of them.
    for (const SwfDocument::Previews previews :
         {SwfDocument::Previews::Made, SwfDocument::Previews::Skipped, SwfDocument::Previews::Tried}) {
        const bool kept = previews == SwfDocument::Previews::Made;
        const bool made = previews != SwfDocument::Previews::Skipped;
        SCOPED_TRACE(kept ? "with previews" : made ? "previews tried" : "without previews");
        library.made = 0;
        SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()), previews);
        ASSERT_EQ(document.images.Count(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            const ImageEntry& entry = *document.images.At(i);
            EXPECT_EQ(entry.id, expected[i].id);
            EXPECT_EQ(entry.kind, expected[i].kind);
            EXPECT_EQ(entry.width, expected[i].width);
            EXPECT_EQ(entry.height, expected[i].height);
            EXPECT_EQ(entry.preview != 0, kept);
            EXPECT_EQ(entry.previewMade, made);
        }
        EXPECT_EQ(library.made, made ? 3 : 0);
        EXPECT_FALSE(document.previewsExhausted);  // three small previews stay within the budget
    }
    EXPECT_TRUE(messages.All().empty());
}

TEST(SwfDocumentTest, InMemoryDocumentCopiesTheBytes)
{
    Bytes movie = SwfBuilder(5).Tag(tag::DefineSound, DefineSoundBody(1, 0x2A, 5)).End().Build();
    Analysed a(movie);
    // Offset 3 is the version byte, just after "FWS". Overwriting it once the document is built
    // shows whether the document still looks at the caller's buffer: it must go on answering 5.
    movie[3] = 9;
    EXPECT_EQ(a->Version(), 5);
    EXPECT_EQ(a->sounds.Count(), 1);
}

}  // namespace
