#include "platform/Files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/ErrorReport.h"
#include "platform/FileAccess.h"
#include "platform/Messages.h"

namespace {

// Smaller blocks take a few faults at most.
constexpr size_t kMinPreparedBytes = size_t{1} << 16;

uint64_t FileSizeOf(std::FILE* file)
{
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

}  // namespace

void PrepareForWriting(uint8_t* block, size_t size)
{
    if (!block || size < kMinPreparedBytes) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    // Where the system cannot (before Linux 5.14), the pages come as they are first written.
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

uint32_t QueryFileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return 0;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if ((size >> 32) != 0) ReportError(ErrFileSize);
    return static_cast<uint32_t>(size);
}

bool ReadWholeFile(const std::string& path, uint8_t* block, uint32_t& count, uint32_t capacity)
{
    // Only a regular file is opened: a folder holds no bytes to read, and a FIFO or a device
    // would keep the read waiting.
    std::FILE* file = OpenRegularFile(path);
    if (!file) {
        ReportError(ErrFileOpen, path);
        ShowPlainMessage(MessageCode::FilePath, path, path);
        count = 0;
        return false;
    }
    // The pages the file's bytes go to are made in one call, not one fault at a time as the
    // read reaches them.
    PrepareForWriting(block, std::min<uint64_t>(capacity, FileSizeOf(file)));
    count = capacity && block ? static_cast<uint32_t>(std::fread(block, 1, capacity, file)) : 0;
    std::fclose(file);
    if (capacity == MaxMovieBytes && count == MaxMovieBytes) ReportError(ErrDataTooLarge);
    return true;
}

void StripExtension(std::string& name)
{
    // Only the file name's own point counts: a point in a folder name is not an extension.
    std::string::size_type point = name.rfind('.');
    std::string::size_type slash = name.rfind('/');
    if (point != std::string::npos && (slash == std::string::npos || point > slash)) name.erase(point);
}
