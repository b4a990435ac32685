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

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder; false when none of the parent folders takes one.
    bool Create();
    // The folder without a trailing separator; empty before Create or after Remove.
    const std::string& Path() const { return path_; }
    // The path of a name in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Removes the folder and everything in it (without following any link inside).
    void Remove();

private:
    std::string path_;
    int lock_ = -1;
};

// The parent folders a private folder is made in, in the order they are tried:
// $XDG_RUNTIME_DIR when set, then $TMPDIR (else /tmp). Without trailing separators.
std::string RuntimeFolder();
std::string TemporaryFolderPath();

// Removes the private folders under `parent` that belong to this user and that no live
// process holds. Returns how many were removed.
int RemoveAbandonedFolders(const std::string& parent);

// The same for both parent folders a private folder is made in.
int RemoveAbandonedPrivateFolders();
