#include "cli/MovieLoading.h"

#include "cli/CliMessages.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ErrorReport.h"
#include "platform/FileAccess.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/format/SwfContainer.h"

namespace {

// Maps the pages of a block that a file is about to be read into, in one go: the read then
// finds them there instead of stopping at each (a 983040-byte movie is 240 pages). Only the
// whole pages inside the block are asked for; a kernel without the request reads as before.
void MapPagesForReading(uint8_t* data, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

const char* const kMovieFilesHelp =
    "Movies may be uncompressed (FWS), zlib-compressed (CWS) or LZMA-compressed (ZWS), of up to\n"
    "64 MiB (67108864 bytes) uncompressed; a compressed file whose data does not give exactly\n"
    "the length its header says, or would expand beyond the limit, is refused, and so is an\n"
    "uncompressed file shorter than the length its header says.";

const char* const kBitmapKindsHelp =
    "A bitmap's kind is what its record holds: 1 DefineBits (JPEG with the movie's JPEG\n"
    "tables), 2 DefineBitsJPEG2, 3 colour-mapped lossless, 4 15-bit lossless, 5 24-bit lossless\n"
    "(tagCode 20 DefineBitsLossless, 36 DefineBitsLossless2 with alpha), 6 DefineBitsJPEG3 (JPEG\n"
    "with an alpha plane).";

namespace {

// The refusal in the user's language for the lines, in English for the JSON outputs.
template <typename... Arguments>
void SetFailure(LoadedMovie& loaded, const char* pattern, const Arguments&... arguments)
{
    loaded.failure = Fill(Tr(pattern), arguments...);
    loaded.failureEnglish = Fill(pattern, arguments...);
}

// The first bytes of a file that is not a movie, printable ASCII kept, the rest as \xNN.
std::string ShowSignature(const uint8_t* data, size_t size)
{
    std::string out;
    // The bytes 50 4B 03 come out as "PK\x03"; a file shorter than three bytes shows what it has,
    // an empty one nothing.
    for (size_t i = 0; i < size && i < 3; ++i) {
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

void RefuseSize(const std::string& path, LoadedMovie& loaded)
{
    ShowPlainMessage(MessageCode::MovieTooLarge, MovieTooLargeMessage(kMaxLargeMovieBytes),
                     std::to_string(kMaxLargeMovieBytes));
    SetFailure(loaded, N_("%s is larger than %s bytes (64 MiB)"), path, kMaxLargeMovieBytes);
}

}  // namespace

bool ReadMovie(const std::string& path, ByteBlock& movie, LoadedMovie& loaded)
{
    movie = ByteBlock();
    SetMessageFile(path);
    // Larger files are refused before they are read. A size beyond 32 bits is the program's
    // size error, shown once, then the limit.
    struct stat info {};
    uint64_t fileSize = 0;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize > kMaxMovieFileBytes) {
        if ((fileSize >> 32) != 0) ReportError(ErrFileSize);
        RefuseSize(path, loaded);
        return false;
    }
    // One byte of room more than the size: a file that grew meanwhile is not cut unnoticed.
    // The bytes are read straight into the block a document takes over.
    ByteBlock file = ByteBlock::Allocate(static_cast<size_t>(fileSize) + 1);
    if (!file.data()) {
        ReportError(ErrOutOfMemory);
        SetFailure(loaded, N_("cannot read %s: not enough memory"), path);
        return false;
    }
    MapPagesForReading(file.data(), file.size());
    uint32_t count = 0;
    ClearLastFileError();
    if (!ReadWholeFile(path, file.data(), count, static_cast<uint32_t>(file.size()))) {
        ShowPlainMessage(MessageCode::FileReadFailed, "ファイルの読み込みに失敗しました。");
        SetFailure(loaded, N_("cannot read %s: %s"), path, LastFileError().reason);
        return false;
    }
    file.Shrink(count);
    loaded.fileBytes = count;
    const std::optional<MovieCompression> compression = CompressionOfFile(file.data(), file.size());
    loaded.signature = compression ? SignatureOf(*compression) : ShowSignature(file.data(), file.size());
    if (!compression) {
        // The analysis says so in its own message.
        SwfDocument notMovie(file.data(), static_cast<uint32_t>(file.size()));
        if (file.empty()) {
            SetFailure(loaded, N_("%s is empty"), path);
        } else {
            SetFailure(loaded, N_("%s is not a SWF movie"), path);
        }
        return false;
    }
    loaded.compression = *compression;
    if (*compression == MovieCompression::None) {
        if (file.size() > kMaxLargeMovieBytes) {
            RefuseSize(path, loaded);
            return false;
        }
        // The editor reads what is there; the command line refuses a movie whose end is
        // missing, as it does for a compressed one whose data stops early.
        if (file.size() >= 8) {
            const uint32_t length = static_cast<uint32_t>(file[4] | file[5] << 8 | file[6] << 16) |
                                    static_cast<uint32_t>(file[7]) << 24;
            if (file.size() < length) {
                SetFailure(loaded, N_("%s: the file is cut short: the header says %s bytes, the file has %s"), path,
                                      length, file.size());
                return false;
            }
        }
        movie = std::move(file);
    } else {
        std::string problem;
        std::vector<uint8_t> expanded;
        if (!DecompressMovie(file.data(), file.size(), kMaxLargeMovieBytes, expanded, problem)) {
            // The decompressor's own English.
            loaded.failure = loaded.failureEnglish = path + ": " + problem;
            return false;
        }
        file = ByteBlock();
        movie = ByteBlock::Allocate(expanded.size());
        if (!movie.data()) {
            ReportError(ErrOutOfMemory);
            SetFailure(loaded, N_("%s: not enough memory for the decompressed movie"), path);
            return false;
        }
        if (!expanded.empty()) std::memcpy(movie.data(), expanded.data(), expanded.size());
    }
    SwfHeader header;
    if (!ReadSwfHeader(movie.data(), movie.size(), header)) {
        SetFailure(loaded, N_("%s ends inside its header"), path);
        return false;
    }
    return true;
}

LoadedMovie LoadMovie(const std::string& path, SwfDocument::Previews previews)
{
    LoadedMovie loaded;
    ByteBlock movie;
    if (!ReadMovie(path, movie, loaded)) return loaded;
    loaded.document = std::make_unique<SwfDocument>(std::move(movie), previews);
    return loaded;
}
