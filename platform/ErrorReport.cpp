#include "platform/ErrorReport.h"

#include <cstdio>
#include <cstdlib>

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
    const char* text = kGenericErrorText;
    // A code that is not in the table keeps the generic text. ErrFileNotFound gives "GENE01000005
    // " and its text.
    for (const ErrorText& entry : kErrorTable) {
        if (entry.code == code) text = entry.text;
    }
    char report[2048];
    // snprintf cuts a text too long for the buffer and still ends it with a null.
    std::snprintf(report, sizeof report, "GENE%08X %s", static_cast<unsigned>(code), text);
    return report;
}

void ReportError(ErrorCode code, const std::string& detail)
{
    ShowMessage({MessageKind::ErrorReport, ErrorReportText(code), {}, MessageCode::ErrorReport, code, detail, {}});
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
    // Takes blocks from AllocZeroed, which come from calloc; null is allowed and does nothing.
    std::free(block);
}
