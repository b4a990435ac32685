// SHA-256 digests of files and bytes, as the manifests of exported movies record them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const void* data, size_t size);
// The digest of a regular file's bytes; nothing when it cannot be opened or read, with the
// reason in `why` when given.
std::optional<std::string> Sha256OfFile(const std::string& path, std::string* why = nullptr);

// The digests of several runs of bytes, worked out on a thread of its own while the caller
// goes on (an export writes the files meanwhile); Wait() works out, in the caller's thread,
// those the thread has not begun yet, all of them when the process may use one processor
// only (the thread would only take turns with the caller) or no thread can be started. The
// bytes must stay valid until Wait() has returned.
class Sha256Batch {
public:
    explicit Sha256Batch(std::vector<std::span<const uint8_t>> runs);
    ~Sha256Batch();
    Sha256Batch(const Sha256Batch&) = delete;
    Sha256Batch& operator=(const Sha256Batch&) = delete;
    // 64 hex digits for each run, in the order given.
    std::vector<std::string> Wait();

private:
    // Works out the digests of the runs nobody has taken yet, one run at a time.
    void HashRemaining();

    std::vector<std::span<const uint8_t>> runs_;
    std::vector<std::string> digests_;
    std::atomic<size_t> next_{0};  // the first run not yet taken
    std::thread worker_;
};
