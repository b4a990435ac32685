/*
 * Builds paths as plain strings, tests them through std::filesystem and reads files in 64 KiB
 * blocks. The filesystem calls take an error code, so a failure comes back as false or an empty
 * string instead of an exception. The functions share no state, and each answer holds only for the
 * moment of the call.
 */
#include "app/window/WorkingFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/FileAccess.h"
#include "platform/PrivateFolder.h"

namespace fs = std::filesystem;

std::string TemporaryFolder()
{
    std::string folder = TemporaryFolderPath();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string CurrentFolder()
{
    std::error_code ec;
    const fs::path folder = fs::current_path(ec);
    return ec ? std::string() : folder.string();
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

void DeleteFileIfExists(const std::string& path)
{
    ::unlink(path.c_str());
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Links are followed, so a link to the working file counts as the file itself.
    return fs::equivalent(fs::path(a), fs::path(b), ec) && !ec;
}

bool ReadFileInto(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Cleared first, so a failed open leaves the vector empty; a read error midway leaves the part
    // already read.
    bytes.clear();
    FILE* in = OpenRegularFile(path);
    if (!in) return false;
    uint8_t block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool FileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // A different size settles the answer without reading.
    if (!fs::is_regular_file(fs::path(path), ec) || fs::file_size(fs::path(path), ec) != bytes.size() || ec) return false;
    FILE* in = OpenRegularFile(path);
    if (!in) return false;
    uint8_t block[1 << 16];
    size_t offset = 0;
    size_t n;
    bool same = true;
    while (same && (n = std::fread(block, 1, sizeof block, in)) > 0) {
        // The bound is tested before memcmp, so a file that grew since the size check is never
        // compared past the vector's end.
        same = offset + n <= bytes.size() && std::memcmp(block, bytes.data() + offset, n) == 0;
        offset += n;
    }
    same = same && !std::ferror(in) && offset == bytes.size();
    std::fclose(in);
    return same;
}

