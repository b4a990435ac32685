// The outer format of a movie: the file header, the tag record header, where the tag
// records begin, and the two zlib wrappers of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/format/BodyReader.h"
#include "swf/format/ByteStream.h"

// The movie header: signature (3 bytes), version, file length (32 bits), then the frame RECT,
// the frame rate (8.8) and the frame count (16 bits each). The first 8 bytes are the same in
// the compressed forms, where the length counts the uncompressed movie.
inline constexpr uint32_t kSwfFixedHeaderBytes = 8;
inline constexpr uint32_t kSwfVersionOffset = 3;
inline constexpr uint32_t kSwfFileLengthOffset = 4;
inline constexpr uint32_t kSwfFrameRectOffset = 8;
// Frame rate and frame count follow the frame RECT.
inline constexpr uint32_t kSwfRateAndCountBytes = 4;

// Size of the frame-size RECT whose first byte is `first`: ceil((5 + 4n) / 8).
inline uint32_t FrameRectSize(uint8_t first)
{
    return (5u + 4u * (first >> 3u) + 7u) / 8u;
}

struct SwfHeader {
    char signature[3] = {};
    uint8_t version = 0;
    uint32_t fileLength = 0;
    uint32_t frameRectSize = 0;
    uint16_t frameRate = 0;  // 8.8 fixed point
    uint16_t frameCount = 0;
    // Where the first tag record begins: right after the frame count.
    uint32_t firstTag = 0;
};

// Reads the header of an uncompressed movie (the signature is not checked). False when the
// data ends inside the header, frame count included.
bool ReadSwfHeader(const uint8_t* movie, size_t size, SwfHeader& header);

// Offset of the first tag record of an "FWS" movie; -1 for "CWS" (silently) and for
// anything else (after the plain message "SWF形式ではありません。"). A movie too short
// to hold its header and frame RECT also gives -1.
int32_t FindFirstTag(const uint8_t* movie, uint32_t size);

// A tag record header as read from the data.
struct TagHeader {
    uint16_t code = 0;
    uint32_t headerSize = 0;  // 2 (short) or 6 (long)
    uint32_t length = 0;      // body length
    bool longForm = false;
};

// Reads the record header at `record` with `available` bytes left. False when the header
// itself does not fit. The body may still run past `available`: callers check length.
bool ReadTagHeader(const uint8_t* record, uint32_t available, TagHeader& header);

// A body from this length on needs the long record header.
inline constexpr uint32_t kLongRecordFrom = 0x3F;
// Size of the record header for a body of `length` bytes: the short form below 63 bytes
// unless `longForm` asks for the long one.
inline uint32_t TagHeaderSize(size_t length, bool longForm = false)
{
    return longForm || length >= kLongRecordFrom ? 6 : 2;
}
// The record header for a body of `length` bytes, in the form TagHeaderSize gives, into
// `header` (room for 6 bytes); its size.
uint32_t EncodeTagHeader(uint8_t* header, uint16_t code, uint32_t length, bool longForm = false);
void PutTagHeader(ByteStream* out, uint16_t code, uint32_t length, bool longForm = false);
void PutTagHeader(std::vector<uint8_t>& out, uint16_t code, uint32_t length, bool longForm = false);

// The top-level tag records of a movie, one after the other from `first` on. A record whose
// header or body runs past the end of the data ends the walk.
class TagWalk {
public:
    TagWalk(const uint8_t* data, uint32_t size, uint32_t first) : data_(data), size_(size), next_(first) {}

    // Moves to the next whole record; false when there is none.
    bool Next();

    const TagHeader& Header() const { return header_; }
    uint16_t Code() const { return header_.code; }
    // Offset of the record's header in the data.
    uint32_t Offset() const { return offset_; }
    const uint8_t* Record() const { return data_ + offset_; }
    uint32_t RecordSize() const { return header_.headerSize + header_.length; }
    const uint8_t* Body() const { return data_ + offset_ + header_.headerSize; }
    uint32_t Length() const { return header_.length; }
    BodyReader Reader() const { return BodyReader(Body(), Length()); }
    // Where the record after this one begins (where the walk stopped, once Next said false).
    uint32_t NextOffset() const { return next_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t next_;
    uint32_t offset_ = 0;
    TagHeader header_;
};

// A fixed-capacity byte sink that receives inflated data; zero-filled when allocated.
class OutputBuffer {
public:
    OutputBuffer() = default;
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // False (after ErrOutOfMemory) when the storage cannot be had; the capacity is then 0.
    bool Allocate(uint32_t capacity);
    uint32_t Append(const uint8_t* source, uint32_t length);

    uint8_t* Data() { return storage_; }
    const uint8_t* Data() const { return storage_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t Position() const { return position_; }

private:
    uint8_t* storage_ = nullptr;
    uint32_t position_ = 0;
    uint32_t capacity_ = 0;
};

// Decompresses a zlib stream read from `input` into `out`; failures are shown as plain messages.
void InflateStream(ByteStream* input, OutputBuffer& out);
// Compresses every byte of `input` into a zlib stream on `output`.
void DeflateStream(ByteStream* input, ByteStream* output);
