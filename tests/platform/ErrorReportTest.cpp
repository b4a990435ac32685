// The error reporter's texts and the file utilities of the movie loader.
#include "platform/ErrorReport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Messages.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

// ErrFileOpen has a two-line text, so it is kept out of the table below and shared with the
// ReadWholeFile failure test. It holds no code prefix; both users put "GENE01000007 " in front of
// it.
const char* const kFileOpenText =
    "ファイルが開けませんでした。ファイルリストを絶対パスで記述してみてください。\n"
    "あるいは、出力フォルダや作業フォルダの設定などを確認してください。";

TEST(ErrorReport, TextOfEveryCode)
{
    // Each text starts with "GENE" and the code as eight upper-case hex digits padded with zeros,
    // so 0 gives GENE00000000 and 0x0100000A ends in 0A. The codes 0x01000003 and 0x01000008 lie
    // between known ones, so a lookup by range instead of by exact code would fail here.
    const struct {
        ErrorCode code;
        const char* report;
    } cases[] = {
        {ErrOutOfMemory, "GENE01000002 メモリーが不足しています。"},
        {ErrPerformance, "GENE01000004 パフォーマンスが低下しています。一旦終了して、再起動してください。"},
        {ErrFileNotFound, "GENE01000005 ファイルが見つかりませんでした。"},
        {ErrBadHexData, "GENE01000006 16進数のデータの記述に誤りがあります。"},
        {ErrDataTooLarge, "GENE0100000A データが大きすぎます。"},
        {ErrBadParameter, "GENE0100000B パラメータに誤りがあります。"},
        {ErrNoCurrentDirectory, "GENE0100000C カレントディレクトリが取得できませんでした。"},
        {ErrFileSize, "GENE0100000D ファイルサイズにエラーがあります。"},
        {ErrTimeSignature, "GENE0100000E 拍子にエラーがあります。"},
        // Codes outside the table take the generic text.
        {0x01000003, "GENE01000003 汎用処理でエラーが発生しました。"},
        {0x01000008, "GENE01000008 汎用処理でエラーが発生しました。"},
        {0, "GENE00000000 汎用処理でエラーが発生しました。"},
        {0xFFFFFFFF, "GENEFFFFFFFF 汎用処理でエラーが発生しました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(ErrorReportText(c.code), c.report);
    }
    EXPECT_EQ(ErrorReportText(ErrFileOpen), std::string("GENE01000007 ") + kFileOpenText);
}

TEST(ErrorReport, ReportIsShownAsTheErrorReportStyle)
{
    RecordingMessages recorder;
    // The scope has to be in place before ReportError runs, or the recorder sees nothing. The
    // recorder is declared first so that it is destroyed after the scope that refers to it.
    ScopedMessages scope(recorder);
    ReportError(ErrTimeSignature);
    // A fatal check, because the next lines index element 0.
    ASSERT_EQ(recorder.All().size(), 1u);
    EXPECT_EQ(recorder.All()[0].kind, MessageKind::ErrorReport);
    EXPECT_EQ(recorder.All()[0].text, "GENE0100000E 拍子にエラーがあります。");
}

TEST(QueryFileSize, SizesByName)
{
    testsupport::TempDir dir;
    RecordingMessages recorder;
    ScopedMessages scope(recorder);
    testsupport::WriteFileBytes(dir.File("empty"), {});
    testsupport::WriteFileBytes(dir.File("five"), {1, 2, 3, 4, 5});
    EXPECT_EQ(QueryFileSize(dir.Path().string()), 0u);  // a folder
    EXPECT_EQ(QueryFileSize(dir.File("empty")), 0u);
    EXPECT_EQ(QueryFileSize(dir.File("missing")), 0u);
    EXPECT_EQ(QueryFileSize(dir.File("five")), 5u);
    // A folder, an empty file and a missing file all give 0 without a message, so a caller cannot
    // tell them apart by this function.
    EXPECT_TRUE(recorder.All().empty());
}

TEST(QueryFileSize, SizeOfFourGibibytesOrMoreIsReportedAndCut)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("sparse");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing a file with ftruncate writes no data, so the file takes hardly any disk space. The
    // result is kept in a variable so that the descriptor is closed before the test may be
    // skipped.
    const bool sized = ::ftruncate(fd, (off_t{1} << 32) + 3) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "this file system cannot hold a sparse file of 4 GiB";
    RecordingMessages recorder;
    ScopedMessages scope(recorder);
    // The size is 4294967299 bytes; its low 32 bits are 3, and that is what comes back along with
    // the report.
    EXPECT_EQ(QueryFileSize(path), 3u);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"GENE0100000D ファイルサイズにエラーがあります。"});
}

TEST(AllocZeroed, GivesZeroFilledBlocks)
{
    uint8_t* block = AllocZeroed(4096);
    ASSERT_NE(block, nullptr);
    // The fatal check stops at the first byte that is not zero instead of printing thousands of
    // failures.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    FreeZeroed(block);
    // A request for 0 bytes still gives a pointer that is not null and has to be freed like any
    // other block.
    uint8_t* empty = AllocZeroed(0);
    EXPECT_NE(empty, nullptr);
    FreeZeroed(empty);
    FreeZeroed(nullptr);
}

TEST(ReadWholeFile, ReadsUpToTheCapacity)
{
    testsupport::TempDir dir;
    // The report depends on reading MaxMovieBytes bytes, not on the file being cut. A file of
    // exactly the limit fits and is still reported, while 20 bytes read into a capacity of 10 are
    // cut silently.
    const struct {
        const char* name;
        uint32_t fileBytes;
        uint32_t capacity;
        uint32_t count;
        bool reportsTooLarge;
    } cases[] = {
        {"exactly the movie limit", MaxMovieBytes, MaxMovieBytes, MaxMovieBytes, true},
        {"one byte under the limit", MaxMovieBytes - 1, MaxMovieBytes, MaxMovieBytes - 1, false},
        {"over the limit", MaxMovieBytes + 10, MaxMovieBytes, MaxMovieBytes, true},
        {"capacity smaller than the file", 20, 10, 10, false},
        {"capacity larger than the file", 20, 100, 20, false},
        {"empty file", 0, MaxMovieBytes, 0, false},
        {"capacity 0", 20, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes content(c.fileBytes);
        // The bytes run 3, 10, 17 and so on, and repeat only after 256, so data read from a
        // slightly wrong offset would not match.
        for (uint32_t i = 0; i < c.fileBytes; ++i) content[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::string path = dir.File("movie.swf");
        testsupport::WriteFileBytes(path, content);
        // One guard byte follows the capacity. It also keeps the block non-empty when the capacity
        // is 0.
        Bytes block(c.capacity + 1, 0xEE);
        // A start value no case expects shows that the call sets the count itself, even to 0.
        uint32_t count = 12345;
        RecordingMessages recorder;
        ScopedMessages scope(recorder);
        // Too much data is still a success: the call returns true and the block holds the first
        // part.
        EXPECT_TRUE(ReadWholeFile(path, block.data(), count, c.capacity));
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + count, content.begin()));
        EXPECT_EQ(block[c.capacity], 0xEE);  // nothing beyond the capacity
        if (c.reportsTooLarge) {
            EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"GENE0100000A データが大きすぎます。"});
        } else {
            EXPECT_TRUE(recorder.All().empty());
        }
    }
}

TEST(ReadWholeFile, FileThatCannotBeOpenedGivesTwoMessages)
{
    testsupport::TempDir dir;
    // A folder is not a file that can be opened, though fopen would give a stream for it.
    for (const std::string& path : {dir.File("missing.swf"), dir.Path().string()}) {
        SCOPED_TRACE(path);
        RecordingMessages recorder;
        ScopedMessages scope(recorder);
        uint8_t block[16];
        uint32_t count = 99;
        EXPECT_FALSE(ReadWholeFile(path, block, count, sizeof block));
        EXPECT_EQ(count, 0u);
        ASSERT_EQ(recorder.All().size(), 2u);
        EXPECT_EQ(recorder.All()[0].kind, MessageKind::ErrorReport);
        EXPECT_EQ(recorder.All()[0].text, std::string("GENE01000007 ") + kFileOpenText);
        EXPECT_EQ(recorder.All()[1].kind, MessageKind::Plain);
        EXPECT_EQ(recorder.All()[1].text, path);
        // Each carries what it is about for the sinks that name it.
        EXPECT_EQ(recorder.All()[0].code, MessageCode::ErrorReport);
        EXPECT_EQ(recorder.All()[0].error, ErrFileOpen);
        EXPECT_EQ(recorder.All()[0].detail, path);
        EXPECT_EQ(recorder.All()[1].code, MessageCode::FilePath);
        EXPECT_EQ(recorder.All()[1].detail, path);
    }
}

// A sink that shows only texts, as the editor's message boxes do.
class TextSink : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override { shown.push_back("plain:" + text); }
    void ShowErrorReport(const std::string& text) override { shown.push_back("report:" + text); }
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override
    {
        shown.push_back("ownerless:" + caption + ":" + text);
    }
    std::vector<std::string> shown;
};

TEST(Messages, CodedMessagesReachATextSinkAsTheirTextsInTheirStyle)
{
    TextSink sink;
    ScopedMessages scope(sink);
    ReportError(ErrFileOpen, "/tmp/x.swf");
    ShowPlainMessage(MessageCode::MovieNotSwf, "SWF形式ではありません。");
    ShowMessage({MessageKind::Ownerless, "圧縮完了エラー", "エラー", MessageCode::DeflateEndFailed, 0, "z", {}});
    const std::vector<std::string> expected = {"report:GENE01000007 " + std::string(kFileOpenText),
                                               "plain:SWF形式ではありません。", "ownerless:エラー:圧縮完了エラー"};
    EXPECT_EQ(sink.shown, expected);
}

TEST(Messages, CodesHaveStableNamesAndTheRecordBeingReadIsKept)
{
    EXPECT_EQ(MessageCodeName(MessageCode::ErrorReport, ErrFileOpen), "GENE01000007");
    EXPECT_EQ(MessageCodeName(MessageCode::ErrorReport, 0x0100000E), "GENE0100000E");
    EXPECT_EQ(MessageCodeName(MessageCode::MovieNotSwf), "movie.not-swf");
    EXPECT_EQ(MessageCodeName(MessageCode::SoundUnsupportedMpeg), "sound.unsupported-mpeg");
    EXPECT_EQ(MessageCodeName(MessageCode::Shape2Warning), "analysis.define-shape2");

    RecordingMessages recorder;
    ScopedMessages scope(recorder);
    {
        ScopedMessageSubject bitmap(SubjectKind::Bitmap, 12);
        ShowPlainMessage(MessageCode::ZlibInflateFailed, "ZLIBの展開に失敗しました。");
    }
    ShowPlainMessage(MessageCode::ZlibInflateFailed, "ZLIBの展開に失敗しました。");
    ASSERT_EQ(recorder.All().size(), 2u);
    EXPECT_EQ(recorder.All()[0].subject.kind, SubjectKind::Bitmap);
    EXPECT_EQ(recorder.All()[0].subject.id, 12u);
    EXPECT_EQ(recorder.All()[1].subject.kind, SubjectKind::None);
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"ZLIBの展開に失敗しました。", "ZLIBの展開に失敗しました。"}));
}

TEST(StripExtension, CutsAtTheLastPointOfTheFileName)
{
    // Only a point after the last slash counts, and a leading point counts too, so "dir/.hidden"
    // loses its whole file name.
    const struct {
        std::string name;
        std::string stripped;
    } cases[] = {
        {"temp_qr.jpg", "temp_qr"},
        {"a.b.bmp", "a.b"},
        {"noextension", "noextension"},
        {".bmp", ""},
        {"", ""},
        {"/home/u/temp_qr.jpg", "/home/u/temp_qr"},
        {"/a.b/c", "/a.b/c"},  // the point is in a folder name
        {"/a.b/c.d", "/a.b/c"},
        {"dir/.hidden", "dir/"},
        {"name.", "name"},
    };
    for (const auto& c : cases) {
        // StripExtension edits its argument in place, so each case works on a copy of the constant
        // table entry.
        std::string name = c.name;
        StripExtension(name);
        EXPECT_EQ(name, c.stripped) << "from " << c.name;
    }
}

}  // namespace
