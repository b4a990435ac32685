#include "cli/FileHash.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "cli/Processors.h"
#include "platform/FileAccess.h"

namespace {

std::string HexOf(const uint8_t* digest, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high half of the byte goes first, so 0xA5 becomes "a5".
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string Sha256Hex(const void* data, size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, static_cast<const uint8_t*>(data));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return HexOf(digest, sizeof digest);
}

std::optional<std::string> Sha256OfFile(const std::string& path, std::string* why)
{
    ClearLastFileError();
    std::FILE* file = OpenRegularFile(path);
    if (!file) {
        if (why) *why = LastFileError().reason;
        return {};
    }
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> buffer(1 << 16);
    bool failed = false;
    int error = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got > 0) sha256_update(&context, got, buffer.data());
        // A short count means the end or an error. A file of exactly 65536 bytes needs a second
        // read, which returns 0.
        if (got < buffer.size()) {
            if (std::ferror(file)) {
                failed = true;
                // Kept now because fclose may change errno.
                error = errno;
            }
            break;
        }
    }
    std::fclose(file);
    if (failed) {
        if (why) *why = ErrorFromErrno(error ? error : EIO).reason;
        return {};
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return HexOf(digest, sizeof digest);
}

Sha256Batch::Sha256Batch(std::vector<std::span<const uint8_t>> runs)
    : runs_(std::move(runs)), digests_(runs_.size())
{
    // On a single processor the thread would only take turns with the writing; the digests
    // are then worked out in Wait(), without the thread's start and switches.
    if (AllowedProcessors() < 2) return;
    try {
        worker_ = std::thread([this] { HashRemaining(); });
    } catch (const std::system_error&) {
        // Worked out in Wait() then.
    }
}

void Sha256Batch::HashRemaining()
{
    for (size_t i = next_++; i < runs_.size(); i = next_++) digests_[i] = Sha256Hex(runs_[i].data(), runs_[i].size());
}

Sha256Batch::~Sha256Batch()
{
    if (worker_.joinable()) worker_.join();
}

std::vector<std::string> Sha256Batch::Wait()
{
    // The caller takes the runs the thread has not begun (it may not have had a processor
    // meanwhile), then waits for the one it is at.
    HashRemaining();
    if (worker_.joinable()) worker_.join();
    return std::move(digests_);
}
