#include "swf/format/ByteStream.h"

#include <algorithm>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ErrorReport.h"

namespace {

class FileStream final : public ByteStream {
public:
    explicit FileStream(std::FILE* file) : file_(file) {}

    int32_t AtEnd() override { return std::feof(file_) ? 1 : 0; }

    int32_t Size() override
    {
        long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        long size = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return static_cast<int32_t>(size);
    }

    int32_t Tell() override { return static_cast<int32_t>(std::ftell(file_)); }
    void Seek(int32_t position) override { std::fseek(file_, position, SEEK_SET); }

    int32_t Skip(int32_t delta) override
    {
        std::fseek(file_, delta, SEEK_CUR);
        return AtEnd();
    }

    int32_t GetByte() override
    {
        int c = std::fgetc(file_);
        return c == EOF ? -1 : c;
    }

    void PutByte(int32_t value) override { std::fputc(value & 0xFF, file_); }

    int32_t GetBytes(uint8_t* buf, int32_t n) override
    {
        return n > 0 ? static_cast<int32_t>(std::fread(buf, 1, static_cast<size_t>(n), file_)) : 0;
    }

    void PutBytes(const uint8_t* buf, int32_t n) override
    {
        if (n > 0) std::fwrite(buf, 1, static_cast<size_t>(n), file_);
    }

private:
    std::FILE* file_;
};

class MemoryReader final : public ByteStream {
public:
    MemoryReader(const uint8_t* start, int32_t size) : start_(start), size_(size < 0 ? 0 : size) {}

    int32_t AtEnd() override { return Readable() ? 0 : -1; }
    int32_t Size() override { return size_; }
    int32_t Tell() override { return position_; }
    // Any position may be set; only positions inside the block are ever read.
    void Seek(int32_t position) override { position_ = position; }

    int32_t Skip(int32_t delta) override
    {
        int64_t moved = static_cast<int64_t>(position_) + delta;
        position_ = moved < INT32_MIN ? INT32_MIN : moved > INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
        return position_ >= size_ ? -1 : 0;
    }

    int32_t GetByte() override
    {
        if (!Readable()) return -1;
        return start_[position_++];
    }

    void PutByte(int32_t) override {}

    int32_t GetBytes(uint8_t* buf, int32_t n) override
    {
        if (n <= 0 || !Readable()) return 0;
        int32_t count = std::min(n, size_ - position_);
        std::memcpy(buf, start_ + position_, static_cast<size_t>(count));
        position_ += count;
        return count;
    }

private:
    bool Readable() const { return position_ >= 0 && position_ < size_; }

    const uint8_t* start_;
    int32_t size_;
    int32_t position_ = 0;
};

constexpr int32_t kWriterStep = 1024;

}  // namespace

int32_t ByteStream::GetBytes(uint8_t* buf, int32_t n)
{
    int32_t stored = 0;
    while (stored < n) {
        int32_t c = GetByte();
        if (c == -1) break;
        buf[stored++] = static_cast<uint8_t>(c);
    }
    return stored;
}

void ByteStream::PutBytes(const uint8_t* buf, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) PutByte(buf[i]);
}

void DestroyStream(ByteStream* stream)
{
    if (!stream) return;
    stream->Release();
    delete stream;
}

ByteStream* OpenFileStream(std::FILE* file)
{
    return new FileStream(file);
}

ByteStream* OpenMemoryReader(const uint8_t* start, int32_t size)
{
    return new MemoryReader(start, size);
}

MemoryWriter::MemoryWriter()
{
    buffer_ = static_cast<uint8_t*>(std::calloc(kWriterStep, 1));
    if (!buffer_) throw std::bad_alloc();
    capacity_ = kWriterStep;
    allocated_ = buffer_ ? kWriterStep : 0;
}

MemoryWriter::~MemoryWriter()
{
    std::free(buffer_);
}

bool MemoryWriter::Reserve(int64_t bytes)
{
    if (size_ != 0 || bytes > INT32_MAX) return false;
    // Up to the capacity a write at the last byte reserved makes.
    bytes = std::min<int64_t>((bytes / kWriterStep + 1) * kWriterStep, INT32_MAX);
    if (bytes <= allocated_) return false;
    auto* room = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!room) return false;
    std::free(buffer_);
    buffer_ = room;
    allocated_ = bytes;
    return true;
}

void MemoryWriter::Release()
{
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    allocated_ = 0;
    position_ = 0;
    size_ = 0;
}

// Makes room so that `position` lies inside the buffer: the capacity becomes the next
// multiple of 1024 above it. New bytes are zero, so nothing unwritten is undefined.
bool MemoryWriter::Grow(int32_t position)
{
    if (position < capacity_) return true;
    int64_t wanted = (static_cast<int64_t>(position) / kWriterStep + 1) * kWriterStep;
    if (wanted > INT32_MAX) {
        ReportError(ErrOutOfMemory);
        failed_ = true;
        return false;
    }
    if (wanted > allocated_) {
        // The buffer at least doubles, so that a movie written byte by byte takes a few
        // reallocations rather than one a step; the capacity keeps its steps.
        const int64_t size = std::min<int64_t>(std::max(wanted, allocated_ * 2), INT32_MAX);
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<size_t>(size)));
        if (!grown) {
            ReportError(ErrOutOfMemory);
            failed_ = true;
            return false;
        }
        std::memset(grown + allocated_, 0, static_cast<size_t>(size - allocated_));
        buffer_ = grown;
        allocated_ = size;
    }
    capacity_ = static_cast<int32_t>(wanted);
    return true;
}

void MemoryWriter::Seek(int32_t position)
{
    if (position < 0 || !buffer_ || !Grow(position)) return;
    position_ = position;
    if (position_ > size_) size_ = position_;
}

int32_t MemoryWriter::Skip(int32_t delta)
{
    Seek(static_cast<int32_t>(static_cast<int64_t>(position_) + delta));
    return 0;
}

int32_t MemoryWriter::GetByte()
{
    if (!buffer_ || position_ >= size_) return -1;
    return buffer_[position_++];
}

void MemoryWriter::PutByte(int32_t value)
{
    // position < capacity holds after every operation, so there is room for this byte.
    if (!buffer_) return;
    buffer_[position_] = static_cast<uint8_t>(value & 0xFF);
    if (position_ + 1 >= capacity_ && !Grow(position_ + 1)) return;
    ++position_;
    if (position_ > size_) size_ = position_;
}

void MemoryWriter::PutBytes(const uint8_t* buf, int32_t n)
{
    if (n <= 0 || !buffer_) return;
    int64_t end = static_cast<int64_t>(position_) + n;
    if (end > INT32_MAX) {
        ReportError(ErrOutOfMemory);
        failed_ = true;
        return;
    }
    if (!Grow(static_cast<int32_t>(end))) return;
    std::memcpy(buffer_ + position_, buf, static_cast<size_t>(n));
    position_ = static_cast<int32_t>(end);
    if (position_ > size_) size_ = position_;
}

ByteStream* CreateMemoryWriter()
{
    return new MemoryWriter();
}

void PutU8(ByteStream* s, uint32_t v)
{
    s->PutByte(static_cast<int32_t>(v & 0xFF));
}

void PutU16LE(ByteStream* s, uint32_t v)
{
    s->PutByte(static_cast<int32_t>(v & 0xFF));
    s->PutByte(static_cast<int32_t>((v >> 8) & 0xFF));
}

void PutU32LE(ByteStream* s, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) s->PutByte(static_cast<int32_t>((v >> shift) & 0xFF));
}

void PutU16BE(ByteStream* s, uint32_t v)
{
    s->PutByte(static_cast<int32_t>((v >> 8) & 0xFF));
    s->PutByte(static_cast<int32_t>(v & 0xFF));
}

int32_t GetU16BE(ByteStream* s)
{
    int32_t first = s->GetByte();
    if (first == -1) return -1;
    int32_t second = s->GetByte();
    if (second == -1) return -1;
    return first * 256 + second;
}

int32_t ReadBytes(ByteStream* s, uint8_t* buf, int32_t n)
{
    return s->GetBytes(buf, n);
}

void WriteBytes(ByteStream* s, const uint8_t* buf, int32_t n)
{
    s->PutBytes(buf, n);
}

void CopyStream(ByteStream* from, ByteStream* to)
{
    from->Seek(0);
    for (int32_t c = from->GetByte(); c != -1; c = from->GetByte()) to->PutByte(c);
}

void PutString(ByteStream* s, const std::string& text)
{
    WriteBytes(s, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    PutU8(s, 0);
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PatchLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}
