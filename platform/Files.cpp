#include "platform/Files.h"

#include <cstdio>
#include <sys/stat.h>

#include "platform/ErrorReport.h"
#include "platform/FileAccess.h"
#include "platform/Messages.h"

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
