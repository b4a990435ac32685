#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kPrefix = "quorvant-";
constexpr const char* kLockName = ".lock";
constexpr const char* kNewLockName = ".lock-new";
// mkdtemp's six random characters.
constexpr size_t kRandomChars = 6;

std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The process id in a name "<prefix><pid>-XXXXXX"; 0 when the name is not of that form.
pid_t ProcessOfName(const std::string& name, const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 1 + kRandomChars) return 0;
    long pid = 0;
    for (size_t i = prefix.size(); i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 1 << 30) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

// A lock held for the folder's lifetime. It is taken on a file of another name and then
// renamed into place, so that a sweeping process never finds the lock file unlocked.
int TakeLock(const std::string& folder)
{
    const std::string fresh = folder + "/" + kNewLockName;
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), (folder + "/" + kLockName).c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsAbandoned(const std::string& folder, pid_t pid)
{
    const int fd = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // No lock yet: its process is still making it, or died before it could.
        return errno == ENOENT && ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

std::string RuntimeFolder()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    return env && *env ? WithoutTrailingSlash(env) : std::string();
}

std::string TemporaryFolderPath()
{
    const char* env = std::getenv("TMPDIR");
    return WithoutTrailingSlash(env && *env ? env : "/tmp");
}

PrivateFolder::~PrivateFolder()
{
    Remove();
}

bool PrivateFolder::Create()
{
    std::vector<std::string> parents;
    if (!RuntimeFolder().empty()) parents.push_back(RuntimeFolder());
    parents.push_back(TemporaryFolderPath());
    return CreateIn(parents, kPrefix);
}

bool PrivateFolder::CreateIn(const std::string& parent, const std::string& prefix)
{
    return CreateIn(std::vector<std::string>{WithoutTrailingSlash(parent)}, prefix);
}

bool PrivateFolder::CreateIn(const std::vector<std::string>& parents, const std::string& prefix)
{
    Remove();
    for (const std::string& parent : parents) {
        std::string pattern = (parent == "/" ? "" : parent) + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) continue;
        const int lock = TakeLock(pattern);
        if (lock < 0) {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
            continue;
        }
        path_ = pattern;
        lock_ = lock;
        return true;
    }
    return false;
}

void PrivateFolder::Remove()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

bool PrivateFolder::MoveTo(const std::string& path)
{
    if (path_.empty()) {
        errno = ENOENT;
        return false;
    }
    // The folder becomes one of the user's: the permissions a new folder gets, no lock file.
    // The lock itself is held until the rename is done, and a folder without a lock file is
    // only taken for abandoned once its process has gone.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0777 & ~mask);
    ::unlink(File(kLockName).c_str());
    if (::rename(path_.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::chmod(path_.c_str(), 0700);
        errno = error;
        return false;
    }
    path_.clear();
    Remove();
    return true;
}

int RemoveAbandonedFolders(const std::string& parent, const std::string& prefix)
{
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return 0;
    std::vector<std::pair<std::string, pid_t>> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = ProcessOfName(name, prefix);
        if (pid <= 0 || pid == ::getpid()) continue;
        candidates.emplace_back(WithoutTrailingSlash(parent) + "/" + name, pid);
    }
    ::closedir(dir);

    int removed = 0;
    for (const auto& [folder, pid] : candidates) {
        struct stat info {};
        // Only real folders of this user; a link of that name is left alone.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (!IsAbandoned(folder, pid)) continue;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!ec) ++removed;
    }
    return removed;
}

int RemoveAbandonedPrivateFolders()
{
    int removed = RuntimeFolder().empty() ? 0 : RemoveAbandonedFolders(RuntimeFolder());
    return removed + RemoveAbandonedFolders(TemporaryFolderPath());
}
