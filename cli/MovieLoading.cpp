#include "cli/MovieLoading.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/FileAccess.h"
#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "platform/Files.h"
#include "swf/SwfContainer.h"

namespace {

// The first bytes of a file that is not a movie, printable ASCII kept, the rest as \xNN.
std::string ShowSignature(const uint8_t* data, uint32_t size)
{
    std::string out;
    for (uint32_t i = 0; i < size && i < 3; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            out += static_cast<char>(data[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", data[i]);
            out += hex;
        }
    }
    return out;
}

}  // namespace

LoadedMovie LoadMovie(const std::string& path)
{
    LoadedMovie loaded;
    // The editor's limit, against the real size: larger files are refused before they are
    // read. A size beyond 32 bits is the program's size error, shown once, then the limit.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > MaxMovieBytes) {
        if ((static_cast<uint64_t>(info.st_size) >> 32) != 0) ReportError(ErrFileSize);
        char text[256];
        std::snprintf(text, sizeof text, "ファイルサイズが大きすぎます。\n可能なサイズは%dバイトまでです。",
                      static_cast<int>(MaxMovieBytes));
        ShowPlainMessage(text);
        loaded.failure = path + " is larger than " + std::to_string(MaxMovieBytes) + " bytes";
        return loaded;
    }
    ClearLastFileError();
    loaded.document = std::make_unique<SwfDocument>(path);
    const SwfDocument& document = *loaded.document;
    const uint8_t* data = document.Data();
    const uint32_t size = document.Size();

    if (LastFileError().Failed()) {
        loaded.failure = "cannot read " + path + ": " + LastFileError().reason;
    } else if (size >= 3 && std::memcmp(data, "FWS", 3) == 0) {
        loaded.signature = "FWS";
        if (size < 9 || size < 12 + FrameRectSize(data[8])) loaded.failure = path + " ends inside its header";
    } else if (size >= 3 && std::memcmp(data, "CWS", 3) == 0) {
        loaded.signature = "CWS";
        loaded.compressed = true;
    } else {
        loaded.signature = ShowSignature(data, size);
        loaded.failure = size == 0 ? path + " is empty" : path + " is not a SWF movie";
    }
    return loaded;
}
