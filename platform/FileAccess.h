// Opening input files and writing output files safely: an input is read only when it is a
// regular file (a FIFO or a device is never opened, so nothing waits on it), and an output
// is written to a temporary file beside it that takes the output's name only once every
// byte is on disk, so the output is either the complete new file or left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/uio.h>
#include <string>
#include <vector>

// Why a file could not be read or written: the errno value and its text, or a reason of
// our own (code 0) for what errno has no word for.
struct FileError {
    int code = 0;
    std::string reason;

    bool Failed() const { return !reason.empty(); }
};

FileError ErrorFromErrno(int code);

// The error of the last file operation of this module that failed (like errno, it is only
// meaningful right after a failure). ClearLastFileError forgets it.
const FileError& LastFileError();
void ClearLastFileError();

// Opens a regular file for reading ("rb"). Null, with LastFileError set, when the name
// leads to no file, to a folder, a FIFO, a device or a socket.
std::FILE* OpenRegularFile(const std::string& path);
// The bytes of a regular file of at most `maxBytes`; false when it cannot be opened or read
// whole, or is larger.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, long maxBytes);

// How an output name is treated.
enum class OutputKind {
    // A file of the user's: a symbolic link to a regular file is written through (the link
    // stays and its target gets the new bytes); an existing output that is not a regular
    // file, a link to nothing, or a file the user may not write is refused. A new file gets
    // the permissions 0666 less the umask, an existing one keeps its own.
    UserFile,
    // A working file in a folder private to the program: a symbolic link at the name is never
    // followed (the new file takes the name's place), and the file gets 0600 less the umask.
    PrivateFile,
};

// A new file under construction for an output name. Write through File(), then Commit();
// a file that is not committed is removed when the object goes.
class AtomicFile {
public:
    explicit AtomicFile(std::string path, OutputKind kind = OutputKind::UserFile);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the output name and creates the temporary file; false with Error() set.
    bool Open();
    std::FILE* File() const { return file_; }
    // Writes bytes at the file's position; false with Error() set.
    bool Write(const void* data, size_t size);
    // Writes the pieces one after the other at the file's position, with as few calls as the
    // system allows; false with Error() set.
    bool WriteGathered(const struct iovec* pieces, size_t count);
    // Flushes, syncs and closes the file and renames it over the output; false with Error()
    // set (the output is then left as it was).
    bool Commit();

    const FileError& Error() const { return error_; }
    // The file that gets the bytes: the output itself, or the target of its link.
    const std::string& Target() const { return target_; }

private:
    bool Fail(FileError error);

    std::string path_;
    OutputKind kind_;
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    FileError error_;
    int cleanupSlot_ = -1;  // the temporary file's record for removal on SIGINT or SIGTERM
};

// Writes the bytes as the whole new content of path; false with LastFileError set.
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         OutputKind kind = OutputKind::UserFile);
// Copies a regular file over path the same way; false with LastFileError set.
bool CopyFileAtomically(const std::string& from, const std::string& path, OutputKind kind = OutputKind::UserFile);
