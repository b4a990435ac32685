/*
 * Holds the file helpers for working copies and saving: path building, existence and identity
 * checks, whole-file reads and comparisons, and replacement of a file through a temporary one.
 * Failures come back as false or an empty string rather than as file system exceptions, because
 * the std::filesystem queries take an error_code. ReplaceFileSafely builds on CopyInto and
 * WriteAll, which do the raw copying.
 */
#include "app/WorkingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

std::string TemporaryFolder()
{
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so `folder` has at least one character when back() reads
    // it.
    std::string folder = env && *env ? env : "/tmp";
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
    // An empty folder adds no slash, which would turn the relative "a" into "/a" at the root.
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

bool CopyFileOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // Copying a file onto itself is reported as an error by copy_file, so that case gives false.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

void DeleteFileIfExists(const std::string& path)
{
    std::error_code ec;
    fs::remove(fs::path(path), ec);
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Compares the files themselves, not the spelling of the paths: two links to one file match,
    // and a missing file matches nothing.
    return fs::equivalent(fs::path(a), fs::path(b), ec) && !ec;
}

bool ReadFileInto(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Opening a FIFO could block, so anything but a regular file is refused before fopen().
    if (!IsRegularFile(path)) return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    uint8_t block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
    // After a read error `bytes` keeps what was read so far; only the result tells. An empty file
    // is a success.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool FileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // A different size settles the question without reading the file.
    if (!fs::is_regular_file(fs::path(path), ec) || fs::file_size(fs::path(path), ec) != bytes.size() || ec) return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    uint8_t block[1 << 16];
    size_t offset = 0;
    size_t n;
    bool same = true;
    while (same && (n = std::fread(block, 1, sizeof block, in)) > 0) {
        // The bound is tested before memcmp so that a file that has grown since the size check
        // cannot lead past the end of `bytes`; one that has shrunk fails the offset test after the
        // loop.
        same = offset + n <= bytes.size() && std::memcmp(block, bytes.data() + offset, n) == 0;
        offset += n;
    }
    same = same && !std::ferror(in) && offset == bytes.size();
    std::fclose(in);
    return same;
}

namespace {

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same range is
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take only part of the range; the loop goes on with the rest.
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyInto(const std::string& from, int fd)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        if (!WriteAll(fd, buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return ok;
}

}  // namespace

// Copies `from` into a temporary file beside `to`, then renames it over `to`. Until the rename the
// old target is untouched, so a failed copy leaves it whole.
bool ReplaceFileSafely(const std::string& from, const std::string& to)
{
    const fs::path target(to);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The temporary shares the target's folder because rename() does not work across file systems.
    // For "/m/a.dat" the pattern is "/m/.a.dat.XXXXXX", and mkstemp() overwrites the X's in the
    // buffer.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const std::string temporary(name.data());

    bool ok = CopyInto(from, fd);
    // A saved movie gets the permissions of a newly created file, or those of the file it replaces.
    struct stat existing {};
    mode_t mode;
    if (::stat(to.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644; without the fchmod() below, the file would keep the owner-only mode
        // of mkstemp().
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    // The data is flushed before the rename, so that the target's name does not come to stand for
    // contents not yet written out.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed even after an earlier failure, to release the descriptor; an error here also stops
    // the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
