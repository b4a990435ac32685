/*
 * Turns error codes into report texts and shows them, and provides zero-filled blocks and file
 * reading that report their failures the same way. ReportError is the common path: it looks the
 * code up in the table and hands the finished text to ShowErrorReport. Callers still have to check
 * the null or false they get back, because reporting does not stop the program flow here.
 */
#include "swf/ErrorReport.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/Messages.h"

namespace {

struct ErrorText {
    ErrorCode code;
    const char* text;
};

constexpr ErrorText kErrorTable[] = {
    {ErrOutOfMemory, "メモリーが不足しています。"},
    {ErrPerformance, "パフォーマンスが低下しています。一旦終了して、再起動してください。"},
    {ErrFileNotFound, "ファイルが見つかりませんでした。"},
    {ErrBadHexData, "16進数のデータの記述に誤りがあります。"},
    {ErrFileOpen, "ファイルが開けませんでした。ファイルリストを絶対パスで記述してみてください。\n"
                  "あるいは、出力フォルダや作業フォルダの設定などを確認してください。"},
    {ErrDataTooLarge, "データが大きすぎます。"},
    {ErrBadParameter, "パラメータに誤りがあります。"},
    {ErrNoCurrentDirectory, "カレントディレクトリが取得できませんでした。"},
    {ErrFileSize, "ファイルサイズにエラーがあります。"},
    {ErrTimeSignature, "拍子にエラーがあります。"},
};

constexpr const char* kGenericErrorText = "汎用処理でエラーが発生しました。";

}  // namespace

std::string ErrorReportText(ErrorCode code)
{
    // A code that is not in the table keeps this general text.
    const char* text = kGenericErrorText;
    for (const ErrorText& entry : kErrorTable) {
        if (entry.code == code) text = entry.text;
    }
    char report[2048];
    // The code is printed as eight hexadecimal digits, and snprintf cuts a text that would not fit
    // the buffer.
    std::snprintf(report, sizeof report, "GENE%08X %s", static_cast<unsigned>(code), text);
    return report;
}

void ReportError(ErrorCode code)
{
    ShowErrorReport(ErrorReportText(code));
}

uint32_t QueryFileSize(const std::string& path)
{
    struct stat info {};
    // A path that cannot be queried gives 0 without a report, as a folder does, so the result does
    // not tell these from an empty file.
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return 0;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if ((size >> 32) != 0) ReportError(ErrFileSize);
    return static_cast<uint32_t>(size);
}

uint8_t* AllocZeroed(uint32_t bytes)
{
    // A zero-byte request still yields a block, as a fixed global block would.
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block) {
        ReportError(ErrOutOfMemory);
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

void FreeZeroed(uint8_t* block)
{
    std::free(block);
}

bool ReadWholeFile(const std::string& path, uint8_t* block, uint32_t& count, uint32_t capacity)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A folder opens as a stream here but holds no file to read: it cannot be opened as one.
    struct stat info {};
    // The check is made on the open file, not on the path again, so it concerns the very file that
    // would be read. Clearing the pointer sends a folder through the same failure branch as a
    // failed open.
    if (file && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (!file) {
        ReportError(ErrFileOpen);
        ShowPlainMessage(path);
        count = 0;
        return false;
    }
    // A null block or a capacity of 0 reads nothing and still succeeds, with a count of 0.
    count = capacity && block ? static_cast<uint32_t>(std::fread(block, 1, capacity, file)) : 0;
    std::fclose(file);
    // A completely filled buffer of the maximum size suggests that the file may go on. This is
    // reported, but the bytes read are kept and the call succeeds.
    if (capacity == MaxMovieBytes && count == MaxMovieBytes) ReportError(ErrDataTooLarge);
    return true;
}

void StripExtension(std::string& name)
{
    // Only the file name's own point counts: a point in a folder name is not an extension.
    std::string::size_type point = name.rfind('.');
    std::string::size_type slash = name.rfind('/');
    // "a.b/movie" stays as it is, while "a.b/movie.swf" becomes "a.b/movie". A name that is only
    // an extension, such as ".swf", becomes empty.
    if (point != std::string::npos && (slash == std::string::npos || point > slash)) name.erase(point);
}
