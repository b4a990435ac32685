// The rebuild pass: the movie header with its real file length, then every tag record in
// order, the records of exchangeable assets through their emitters and all others copied.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "swf/SwfContainer.h"
#include "swf/SwfDocument.h"
#include "swf/TagCode.h"

namespace {

namespace fs = std::filesystem;

// Signature, version and file length come before the frame RECT.
constexpr uint32_t kFixedHeaderBytes = 8;
// The file-length field of the header.
constexpr int32_t kFileLengthOffset = 4;
// Frame rate and frame count follow the frame RECT.
constexpr uint32_t kRateAndCountBytes = 4;
// Output is collected in blocks of this size before it goes to the file.
constexpr size_t kOutputBufferBytes = 256 * 1024;

bool HasSignature(const uint8_t* data, uint32_t size, const char* signature)
{
    return size >= 3 && std::memcmp(data, signature, 3) == 0;
}

// The file that receives the new movie: created beside the output, so that renaming it over
// the output is atomic, and removed again unless it was committed.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const fs::path& target) : target_(target) {}
    ~TemporaryOutput()
    {
        if (file_) std::fclose(file_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Create()
    {
        const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
        const std::string stem = "." + target_.filename().string() + "." + std::to_string(::getpid());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = (folder / (stem + "-" + std::to_string(attempt) + ".tmp")).string();
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            path_ = candidate;
            // An existing output keeps its permissions.
            struct stat existing {};
            if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
                (void)::fchmod(fd, existing.st_mode & 07777);
            }
            file_ = ::fdopen(fd, "wb");
            if (!file_) {
                ::close(fd);
                return false;
            }
            // glibc ignores the size unless it is given the buffer too.
            buffer_ = std::make_unique<char[]>(kOutputBufferBytes);
            std::setvbuf(file_, buffer_.get(), _IOFBF, kOutputBufferBytes);
            return true;
        }
        return false;
    }

    std::FILE* File() const { return file_; }

    // True when every byte reached the file and the file took the output's place.
    bool Commit()
    {
        const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!written || !closed) return false;
        if (std::rename(path_.c_str(), target_.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    fs::path target_;
    std::string path_;
    std::unique_ptr<char[]> buffer_;  // outlives the file, which is closed first
    std::FILE* file_ = nullptr;
};

// The output stream of the pass: a stdio file stream that joins runs of the movie's own
// bytes. Copied records lie one after the other in the document's data, so consecutive
// copies go to the file in one write instead of passing through the stdio buffer one by one.
// Every other operation first sends the pending run.
class MovieOutput final : public ByteStream {
public:
    MovieOutput(std::FILE* file, const uint8_t* data, uint32_t size) : file_(file), data_(data), size_(size) {}

    void Release() override { Send(); }
    int32_t AtEnd() override
    {
        Send();
        return std::feof(file_) ? 1 : 0;
    }
    int32_t Size() override
    {
        Send();
        const long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        const long size = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return static_cast<int32_t>(size);
    }
    int32_t Tell() override
    {
        Send();
        return static_cast<int32_t>(std::ftell(file_));
    }
    void Seek(int32_t position) override
    {
        Send();
        std::fseek(file_, position, SEEK_SET);
    }
    int32_t Skip(int32_t delta) override
    {
        Send();
        std::fseek(file_, delta, SEEK_CUR);
        return AtEnd();
    }
    int32_t GetByte() override
    {
        Send();
        const int c = std::fgetc(file_);
        return c == EOF ? -1 : c;
    }
    void PutByte(int32_t value) override
    {
        Send();
        std::fputc(value & 0xFF, file_);
    }
    int32_t GetBytes(uint8_t* buf, int32_t n) override
    {
        Send();
        return n > 0 ? static_cast<int32_t>(std::fread(buf, 1, static_cast<size_t>(n), file_)) : 0;
    }
    void PutBytes(const uint8_t* buf, int32_t n) override
    {
        if (n <= 0) return;
        const bool inMovie = buf >= data_ && static_cast<size_t>(buf - data_) + static_cast<size_t>(n) <= size_;
        if (!inMovie) {
            Send();
            std::fwrite(buf, 1, static_cast<size_t>(n), file_);
            return;
        }
        if (pending_ + pendingLength_ != buf) {
            Send();
            pending_ = buf;
        }
        pendingLength_ += static_cast<size_t>(n);
    }

private:
    void Send()
    {
        if (pendingLength_ > 0) std::fwrite(pending_, 1, pendingLength_, file_);
        pending_ = nullptr;
        pendingLength_ = 0;
    }

    std::FILE* file_;
    const uint8_t* data_;
    uint32_t size_;
    const uint8_t* pending_ = nullptr;
    size_t pendingLength_ = 0;
};

// Writing through a symbolic link replaces the file it names, not the link.
fs::path ResolveOutput(const std::string& path)
{
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) return resolved;
    }
    return fs::path(path);
}

void ReportUnwritable(const std::string& path)
{
    ReportError(ErrFileOpen);
    ShowPlainMessage(path);
}

}  // namespace

bool SwfDocument::Rebuild(const std::string& path)
{
    TemporaryOutput output(ResolveOutput(path));
    if (!output.Create()) {
        ReportUnwritable(path);
        return false;
    }
    StreamPtr out(new MovieOutput(output.File(), data, size));
    const bool written = RebuildInto(out.get());
    out.reset();
    if (!written) return false;
    if (!output.Commit()) {
        ReportUnwritable(path);
        return false;
    }
    return true;
}

bool SwfDocument::RebuildInto(ByteStream* out)
{
    lastBitmapId = 0;
    if (HasSignature(data, size, "CWS")) {
        // A compressed movie has no tag records to walk and its length field counts the
        // uncompressed movie: it is written back exactly as it was.
        WriteBytes(out, data, static_cast<int32_t>(size));
        return true;
    }
    const int32_t headerSize = WriteHeader(out);
    if (headerSize < 0) return false;
    uint64_t total = static_cast<uint32_t>(headerSize);
    uint32_t p = static_cast<uint32_t>(headerSize);
    // Every byte after the header is walked as tag records, the End tag included.
    while (p < size) {
        int32_t written = 0;
        const int32_t consumed = RewriteTag(out, data + p, size - p, written);
        p += static_cast<uint32_t>(consumed);
        total += static_cast<uint32_t>(written);
    }
    if (total > UINT32_MAX) {
        ReportError(ErrDataTooLarge);
        return false;
    }
    out->Seek(kFileLengthOffset);
    PutU32LE(out, static_cast<uint32_t>(total));
    return true;
}

int32_t SwfDocument::WriteHeader(ByteStream* out)
{
    out->Seek(0);
    const bool known = HasSignature(data, size, "FWS") || HasSignature(data, size, "CWS");
    const uint32_t headerSize =
        size > kFixedHeaderBytes ? kFixedHeaderBytes + FrameRectSize(data[8]) + kRateAndCountBytes : 0;
    // A movie that ends inside its header cannot be written as one either.
    if (!known || headerSize == 0 || headerSize > size) {
        ShowPlainMessage("Not a SWF file!");
        return -1;
    }
    // Copied unchanged, the old file length included; the pass patches it at the end.
    WriteBytes(out, data, static_cast<int32_t>(headerSize));
    return static_cast<int32_t>(headerSize);
}

int32_t SwfDocument::RewriteTag(ByteStream* out, const uint8_t* record, uint32_t available, int32_t& written)
{
    TagHeader header;
    if (!ReadTagHeader(record, available, header) || header.length > available - header.headerSize) {
        // A record cut short by the end of the movie is copied as it stands and ends the walk.
        WriteBytes(out, record, static_cast<int32_t>(available));
        written = static_cast<int32_t>(available);
        return static_cast<int32_t>(available);
    }
    const uint32_t recordSize = header.headerSize + header.length;
    const uint8_t* body = record + header.headerSize;
    const uint32_t length = header.length;

    // Emitters write nothing when they decline, so the record is copied only then.
    int32_t emitted = 0;
    switch (header.code) {
    case TagDefineBits:
    case TagDefineBitsLossless:
    case TagDefineBitsJpeg2:
    case TagDefineBitsJpeg3:
    case TagDefineBitsLossless2: {
        BodyReader reader(body, length);
        const uint16_t id = reader.U16();
        if (reader.Overrun()) break;
        const int32_t i = FindImageReplacement(id);
        if (i < 0) break;
        switch (imageReplacements.At(i)->sourceKind) {
        case SourceJpeg: emitted = EmitJpegBitmap(out, body, length); break;
        case SourcePngTruecolour: emitted = EmitLosslessBitmap(out, body, length, TagDefineBitsLossless); break;
        case SourcePngTruecolourAlpha:
            emitted = EmitLosslessBitmap(out, body, length, TagDefineBitsLossless2);
            break;
        default: break;
        }
        break;
    }
    case TagDefineShape: emitted = EmitShape(out, body, length); break;
    case TagDefineSound: emitted = EmitSound(out, body, length); break;
    case TagPlaceObject2: emitted = EmitPlacement(out, body, length); break;
    case TagDefineButton2: emitted = EmitButton(out, body, length); break;
    case TagDefineEditText: emitted = EmitEditText(out, body, length); break;
    default: break;
    }

    if (emitted >= 1) {
        written = emitted;
    } else {
        // The record exactly as it was, its header in its own short or long form.
        WriteBytes(out, record, static_cast<int32_t>(recordSize));
        written = static_cast<int32_t>(recordSize);
    }
    return static_cast<int32_t>(recordSize);
}
