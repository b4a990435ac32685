// A folder private to one process for its working files: "quorvant-<pid>-XXXXXX", made with
// mkdtemp (mode 0700) under $XDG_RUNTIME_DIR when that is set and usable, else under the
// temporary folder ($TMPDIR, else /tmp). No other user can plant a file or a link in it, and
// two programs never share one. It is removed with everything in it when the object goes.
//
// While the folder lives, its process holds a lock on the file ".lock" in it; a folder whose
// lock nobody holds belongs to a process that was killed, and RemoveAbandonedFolders
// removes it.
#pragma once

#include <string>
#include <vector>

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder; false when none of the parent folders takes one.
    bool Create();
    // Makes the folder "<prefix><pid>-XXXXXX" in `parent` instead, for work that ends by
    // renaming it into place (MoveTo).
    bool CreateIn(const std::string& parent, const std::string& prefix);
    // Renames the folder to `path` (on the same file system), as an ordinary folder of the
    // user's: its lock file goes and it gets the permissions a new folder gets. The object
    // then holds no folder. False with errno set when the rename fails; the folder stays.
    bool MoveTo(const std::string& path);
    // The folder without a trailing separator; empty before Create or after Remove.
    const std::string& Path() const { return path_; }
    // The path of a name in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Removes the folder and everything in it (without following any link inside).
    void Remove();

private:
    bool CreateIn(const std::vector<std::string>& parents, const std::string& prefix);

    std::string path_;
    int lock_ = -1;
};

// The parent folders a private folder is made in, in the order they are tried:
// $XDG_RUNTIME_DIR when set, then $TMPDIR (else /tmp). Without trailing separators.
std::string RuntimeFolder();
std::string TemporaryFolderPath();

// Removes the private folders under `parent` (named "<prefix><pid>-XXXXXX") that belong to
// this user and that no live process holds. Returns how many were removed.
int RemoveAbandonedFolders(const std::string& parent, const std::string& prefix = "quorvant-");

// The same for both parent folders a private folder is made in.
int RemoveAbandonedPrivateFolders();
