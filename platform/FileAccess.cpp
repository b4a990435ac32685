#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/InterruptCleanup.h"

namespace {

// Overwritten by the next failure noted and not reset by a success; only ClearLastFileError
// empties it.
FileError g_lastError;

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kDanglingLink = "a symbolic link to a missing file";
// Copies go through a buffer of this size.
constexpr size_t kCopyBufferBytes = 1 << 16;

FileError Own(const char* reason)
{
    return FileError{0, reason};
}

FileError SetLast(FileError error)
{
    g_lastError = error;
    return error;
}

// The folder part of a path ("." for a bare name) and the name part.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // "/a" gives "/" and "a", "dir/a" gives "dir" and "a". "dir/" gives an empty name, which Open
    // refuses as a folder.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // The folder must not be empty, because back() needs a character; SplitPath keeps to that by
    // giving "." or "/" in those cases.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The start of the temporary names' sequence: from the system's random source, else from
// the time and the process. The names need not be secret: the file is made with O_EXCL.
uint32_t RandomSeed()
{
    uint32_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(::getpid()) << 16;
}

// xorshift32: a new name after each name taken.
uint32_t NextRandom(uint32_t& state)
{
    if (state == 0) state = 0x9E3779B9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

mode_t CurrentUmask()
{
    // The process's mask, read without changing it where the kernel tells it.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    // umask has no form that only reads, so the mask is set to 022 for a moment and put back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

FileError ErrorFromErrno(int code)
{
    return FileError{code, std::strerror(code)};
}

const FileError& LastFileError()
{
    return g_lastError;
}

void ClearLastFileError()
{
    g_lastError = FileError{};
}

namespace {

// Why `path` could not be opened for reading (`code` from open()): a folder and what is no
// regular file are named as such, as a look at the name tells.
FileError OpenFailure(const std::string& path, int code)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return ErrorFromErrno(EISDIR);
        if (!S_ISREG(info.st_mode)) return Own(kNotRegular);
    }
    return ErrorFromErrno(code);
}

// A descriptor of the regular file at `path`, opened once and looked at through it; -1 with
// the last error set otherwise. It is opened without waiting, so that a FIFO in its place does
// not wait for a writer (non-blocking reads make no difference to a regular file), and never
// becomes the controlling terminal.
int OpenRegularDescriptor(const std::string& path, struct stat& info)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetLast(OpenFailure(path, errno));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetLast(S_ISDIR(info.st_mode) ? ErrorFromErrno(EISDIR) : Own(kNotRegular));
        return -1;
    }
    return fd;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path)
{
    struct stat info {};
    const int fd = OpenRegularDescriptor(path, info);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        SetLast(ErrorFromErrno(errno));
        ::close(fd);
    }
    return file;
}

AtomicFile::AtomicFile(std::string path, OutputKind kind) : path_(std::move(path)), kind_(kind) {}

AtomicFile::~AtomicFile()
{
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    ForgetOnInterrupt(cleanupSlot_);
}

bool AtomicFile::Fail(FileError error)
{
    error_ = SetLast(std::move(error));
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    ForgetOnInterrupt(cleanupSlot_);
    cleanupSlot_ = -1;
    return false;
}

bool AtomicFile::Open()
{
    if (path_.empty()) return Fail(ErrorFromErrno(ENOENT));
    target_ = path_;
    struct stat existing {};
    bool exists = false;
    if (::lstat(path_.c_str(), &existing) == 0) {
        exists = true;
        if (S_ISLNK(existing.st_mode) && kind_ == OutputKind::UserFile) {
            // Written through: the file the link leads to gets the new bytes.
            char resolved[PATH_MAX];
            if (!::realpath(path_.c_str(), resolved)) {
                return Fail(errno == ENOENT ? Own(kDanglingLink) : ErrorFromErrno(errno));
            }
            target_ = resolved;
            if (::stat(target_.c_str(), &existing) != 0) return Fail(ErrorFromErrno(errno));
        }
        if (S_ISDIR(existing.st_mode)) return Fail(ErrorFromErrno(EISDIR));
        if (S_ISLNK(existing.st_mode)) {
            exists = false;  // a private file's name: the link itself is replaced
        } else if (!S_ISREG(existing.st_mode)) {
            return Fail(Own(kNotRegular));
        }
        // Renaming over a file needs only the folder's permission; the file's own is respected.
        if (exists && kind_ == OutputKind::UserFile && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(ErrorFromErrno(errno));
        }
    } else if (errno != ENOENT) {
        return Fail(ErrorFromErrno(errno));
    }

    const auto [folder, name] = SplitPath(target_);
    if (name.empty()) return Fail(ErrorFromErrno(EISDIR));
    const mode_t createMode = kind_ == OutputKind::PrivateFile ? 0600 : 0666;
    uint32_t state = RandomSeed();
    // From its making on, the temporary file is removed if SIGINT or SIGTERM ends the program.
    HeldInterrupts held;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(NextRandom(state)));
        const std::string candidate = JoinPath(folder, "." + name + "." + suffix + ".tmp");
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (fd >= 0) {
            temporary_ = candidate;
            cleanupSlot_ = RemoveOnInterrupt(temporary_);
        } else if (errno != EEXIST) {
            return Fail(ErrorFromErrno(errno));
        }
    }
    if (fd < 0) return Fail(ErrorFromErrno(EEXIST));

    if (exists && kind_ == OutputKind::UserFile) {
        // The new file takes the place of the old one with its permissions and, where the
        // user may, its group.
        (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        (void)::fchmod(fd, existing.st_mode & 07777);
    } else {
        (void)::fchmod(fd, createMode & ~CurrentUmask());
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int code = errno;
        ::close(fd);
        return Fail(ErrorFromErrno(code));
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (!file_) return Fail(ErrorFromErrno(EBADF));
    // EIO stands in when errno is 0, which would otherwise give a failure the text of a success. A
    // size of 0 succeeds without touching data.
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) return Fail(ErrorFromErrno(errno ? errno : EIO));
    return true;
}

bool AtomicFile::WriteGathered(const struct iovec* pieces, size_t count)
{
    if (!file_) return Fail(ErrorFromErrno(EBADF));
    // What the stream holds goes first; then the pieces straight to the descriptor.
    errno = 0;
    if (std::fflush(file_) != 0) return Fail(ErrorFromErrno(errno ? errno : EIO));
    std::vector<struct iovec> left(pieces, pieces + count);
    size_t next = 0;
    while (next < left.size()) {
        // Empty pieces write nothing, and a batch of them alone would read as a write refused.
        if (left[next].iov_len == 0) {
            ++next;
            continue;
        }
        const int batch = static_cast<int>(std::min<size_t>(left.size() - next, IOV_MAX));
        const ssize_t n = ::writev(::fileno(file_), left.data() + next, batch);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(ErrorFromErrno(errno));
        if (n == 0) return Fail(ErrorFromErrno(EIO));
        // Past the pieces written whole, into the one written in part.
        size_t done = static_cast<size_t>(n);
        while (next < left.size() && done >= left[next].iov_len) done -= left[next++].iov_len;
        if (done > 0) {
            left[next].iov_base = static_cast<char*>(left[next].iov_base) + done;
            left[next].iov_len -= done;
        }
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (!file_) return Fail(ErrorFromErrno(EBADF));
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail(ErrorFromErrno(errno ? errno : EIO));
    // A user's file is on disk before it takes the old one's place.
    if (kind_ == OutputKind::UserFile && ::fsync(::fileno(file_)) != 0) return Fail(ErrorFromErrno(errno));
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return Fail(ErrorFromErrno(errno));
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    temporary_.clear();
    ForgetOnInterrupt(cleanupSlot_);
    cleanupSlot_ = -1;
    return true;
}

bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size, OutputKind kind)
{
    AtomicFile file(path, kind);
    // Stops at the first failing step, so LastFileError keeps its reason; a Write after a failed
    // Open would replace it with EBADF.
    return file.Open() && file.Write(data, size) && file.Commit();
}

bool CopyFileAtomically(const std::string& from, const std::string& path, OutputKind kind)
{
    // Opened before the output, so a missing source fails without a temporary file being made.
    std::FILE* in = OpenRegularFile(from);
    if (!in) return false;
    AtomicFile file(path, kind);
    bool ok = file.Open();
    std::vector<char> buffer(kCopyBufferBytes);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        // Zero means the end or a read error; ferror after the loop tells them apart, so a partly
        // read source is not committed.
        if (n == 0) break;
        ok = file.Write(buffer.data(), n);
    }
    if (ok && std::ferror(in)) {
        SetLast(ErrorFromErrno(EIO));
        ok = false;
    }
    std::fclose(in);
    return ok && file.Commit();
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, long maxBytes)
{
    struct stat info {};
    const int fd = OpenRegularDescriptor(path, info);
    if (fd < 0) return false;
    bool ok = info.st_size >= 0 && info.st_size <= maxBytes;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // Read to the size the file had when opened; a file that shrank meanwhile fails.
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLast(ErrorFromErrno(n < 0 ? errno : EIO));
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}
