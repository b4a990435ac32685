// Byte streams: one small object type with three kinds behind a common table of
// operations (a stdio file, a read-only range of memory, a growable memory writer),
// and the free functions that put SWF (little-endian) and read JPEG (big-endian) integers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The operations, in the slot order of the table every kind fills in. A kind without
// PutByte (the memory reader) ignores it.
class ByteStream {
public:
    virtual void Release() {}
    virtual int32_t AtEnd() = 0;
    virtual int32_t Size() = 0;
    virtual int32_t Tell() = 0;
    virtual void Seek(int32_t position) = 0;
    virtual int32_t Skip(int32_t delta) = 0;
    virtual int32_t GetByte() = 0;
    virtual void PutByte(int32_t value) = 0;

    // Block transfers used by ReadBytes and WriteBytes: the same effect as n calls of
    // GetByte or PutByte, done in one go by the kinds that can.
    virtual int32_t GetBytes(uint8_t* buf, int32_t n);
    virtual void PutBytes(const uint8_t* buf, int32_t n);

protected:
    ByteStream() = default;
    virtual ~ByteStream() = default;
    friend void DestroyStream(ByteStream* stream);
};

// Releases what the stream owns, then frees the stream; null is ignored.
void DestroyStream(ByteStream* stream);

struct StreamDeleter {
    void operator()(ByteStream* stream) const { DestroyStream(stream); }
};
using StreamPtr = std::unique_ptr<ByteStream, StreamDeleter>;

// A stream over an open stdio file; the caller keeps the file and closes it after DestroyStream.
ByteStream* OpenFileStream(std::FILE* file);
// A read-only stream over size bytes at start; it never owns or writes them. Reading or
// skipping outside 0..size-1 gives -1; a negative or too large Seek leaves nothing readable.
ByteStream* OpenMemoryReader(const uint8_t* start, int32_t size);

// The growable memory writer; it owns its buffer.
class MemoryWriter final : public ByteStream {
public:
    void Release() override;
    int32_t AtEnd() override { return 0; }
    int32_t Size() override { return size_; }
    int32_t Tell() override { return position_; }
    void Seek(int32_t position) override;
    int32_t Skip(int32_t delta) override;
    int32_t GetByte() override;
    void PutByte(int32_t value) override;
    void PutBytes(const uint8_t* buf, int32_t n) override;

    // The bytes written so far: Size() bytes from Data().
    const uint8_t* Data() const { return buffer_; }
    int32_t Capacity() const { return capacity_; }
    // Sets aside room for `bytes` in all, zero-filled by the system as it is first written
    // (the capacity is unchanged). Before anything is written only; false when it cannot.
    bool Reserve(int64_t bytes);
    // True once a write found no room (memory ran short): the bytes are then incomplete.
    bool Failed() const { return failed_; }

private:
    MemoryWriter();
    ~MemoryWriter() override;
    bool Grow(int32_t position);
    friend ByteStream* CreateMemoryWriter();

    uint8_t* buffer_ = nullptr;
    int32_t position_ = 0;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int64_t allocated_ = 0;  // bytes of the buffer: the capacity or more, all zero past the size
    bool failed_ = false;
};

ByteStream* CreateMemoryWriter();

void PutU8(ByteStream* s, uint32_t v);
void PutU16LE(ByteStream* s, uint32_t v);
void PutU32LE(ByteStream* s, uint32_t v);
void PutU16BE(ByteStream* s, uint32_t v);
// Writes the string's bytes and then a 0 byte.
void PutString(ByteStream* s, const std::string& text);
int32_t GetU16BE(ByteStream* s);
int32_t ReadBytes(ByteStream* s, uint8_t* buf, int32_t n);
void WriteBytes(ByteStream* s, const uint8_t* buf, int32_t n);
// Seeks `from` to 0 and copies every byte it delivers to `to`.
void CopyStream(ByteStream* from, ByteStream* to);

// ---- little-endian integers in memory ----

// Appends the low `bytes` bytes of `value`, lowest first.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes);
// Writes the low `bytes` bytes of `value`, lowest first, over the bytes at `at`.
void PatchLe(uint8_t* at, uint32_t value, int bytes);
// The `bytes`-byte little-endian integer at `at`.
uint32_t GetLe(const uint8_t* at, int bytes);
inline void PutU16LE(std::vector<uint8_t>& out, uint32_t v) { PutLe(out, v, 2); }
inline void PutU32LE(std::vector<uint8_t>& out, uint32_t v) { PutLe(out, v, 4); }
inline void PutBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count)
{
    out.insert(out.end(), bytes, bytes + count);
}
