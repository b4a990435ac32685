/*
 * Walks the chunks of a PNG held in a file or in memory, keeps header, palette, gamma and
 * transparency values in the reader, and gathers the compressed image data into one buffer.
 * ReadFile and ReadMemory differ only in the source they wrap; both hand it to ReadChunks.
 * Inflation starts after the chunk loop has ended, so those values are settled before the first
 * decompressed byte arrives. The inflater is given the reader itself as its sink, between
 * BeginImage and EndImage.
 */
#include "png/PngReader.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "platform/FileAccess.h"
#include "png/PngInflater.h"
#include "png/Trace.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Packs four letters in file order, so a type read with BigEndian32 can be compared as one
// integer: 'I','H','D','R' gives 0x49484452. The inner cast to uint8_t stops a negative char from
// sign-extending over the other letters.
constexpr uint32_t ChunkType(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kIHDR = ChunkType('I', 'H', 'D', 'R');
constexpr uint32_t kPLTE = ChunkType('P', 'L', 'T', 'E');
constexpr uint32_t kIDAT = ChunkType('I', 'D', 'A', 'T');
constexpr uint32_t kIEND = ChunkType('I', 'E', 'N', 'D');
constexpr uint32_t kgAMA = ChunkType('g', 'A', 'M', 'A');
constexpr uint32_t ktRNS = ChunkType('t', 'R', 'N', 'S');

// The inflater takes a 32-bit length: image data beyond it is treated as a truncated file.
constexpr size_t kMaxImageData = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// The image-data buffer is reserved up front up to this size and grows beyond it.
constexpr uint64_t kImageDataReserve = uint64_t{64} << 20;

// Each byte is widened before its shift; otherwise a first byte of 0x80 or more would be shifted
// into the sign bit of an int.
uint32_t BigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// The result lies between 0 and 65535: the bytes 0x01, 0x02 give 258.
int32_t BigEndian16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

}  // namespace

// Where the chunks come from: a stdio file or a block of memory. A read gives fewer bytes
// than asked only at the end of the data.
class PngChunkSource {
public:
    virtual ~PngChunkSource() = default;
    virtual size_t Read(uint8_t* into, size_t count) = 0;
    // Bytes not read yet: no chunk can hold more, so no allocation is made beyond it.
    virtual uint64_t Remaining() const = 0;
    virtual uint64_t Total() const = 0;
};

namespace {

// Borrows the stream, which ReadFile opens and closes. The size is measured once beforehand, so
// Remaining clamps to 0 should more bytes be read than were counted.
class FileSource final : public PngChunkSource {
public:
    FileSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    size_t Read(uint8_t* into, size_t count) override
    {
        const size_t got = count == 0 ? 0 : std::fread(into, 1, count, file_);
        position_ += got;
        return got;
    }
    uint64_t Remaining() const override { return position_ < size_ ? size_ - position_ : 0; }
    uint64_t Total() const override { return size_; }

private:
    std::FILE* file_;
    uint64_t size_;
    uint64_t position_ = 0;
};

class MemorySource final : public PngChunkSource {
public:
    MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    size_t Read(uint8_t* into, size_t count) override
    {
        // Comparing against the difference avoids overflow in position_ + count and keeps
        // position_ from passing size_. With size 10, position 8 and count 4, two bytes are
        // copied.
        const size_t got = count < size_ - position_ ? count : size_ - position_;
        if (got > 0) std::memcpy(into, bytes_ + position_, got);
        position_ += got;
        return got;
    }
    uint64_t Remaining() const override { return size_ - position_; }
    uint64_t Total() const override { return size_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

int32_t PngReader::ReadFile(const std::string& path)
{
    std::FILE* file = OpenRegularFile(path);
    if (!file) return -1;
    uint64_t size = 0;
    // If the size can't be determined it stays 0, and ReadChunks then stops at the first chunk
    // that declares any data.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end > 0) size = static_cast<uint64_t>(end);
    }
    // Measuring left the stream at its end; the source counts its position from 0 and needs it
    // back at the start.
    std::fseek(file, 0, SEEK_SET);
    FileSource source(file, size);
    int32_t result = -1;
    // Catching the failed allocation here lets control reach fclose below.
    try {
        result = ReadChunks(source);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    std::fclose(file);
    return result;
}

int32_t PngReader::ReadMemory(const uint8_t* bytes, size_t size)
{
    // A null pointer counts as an empty block, which fails the signature check and gives -1.
    MemorySource source(bytes, bytes ? size : 0);
    try {
        return ReadChunks(source);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Returns -1 for a wrong signature or a rejected palette. A truncated file merely leaves the loop,
// so the image data collected up to then is still decoded.
int32_t PngReader::ReadChunks(PngChunkSource& source)
{
    uint8_t signature[8];
    if (source.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0) {
        Trace("The file does not have PNG signature.\n");
        return -1;
    }

    // No image-data total can exceed the file.
    std::vector<uint8_t> imageData;
    imageData.reserve(static_cast<size_t>(source.Total() < kImageDataReserve ? source.Total() : kImageDataReserve));
    std::vector<uint8_t> chunk;

    for (;;) {
        uint8_t word[4];
        if (source.Read(word, 4) != 4) break;
        const uint32_t length = BigEndian32(word);
        uint8_t type[4];
        if (source.Read(type, 4) != 4) break;
        Trace("Chunk name=%c%c%c%c\n", type[0], type[1], type[2], type[3]);
        // A chunk longer than what is left of the file is a short read.
        if (length > source.Remaining()) break;
        const uint32_t kind = BigEndian32(type);
        const uint8_t* data = nullptr;
        bool complete = true;
        if (kind == kIDAT) {
            if (imageData.size() + length > kMaxImageData) break;
            const size_t before = imageData.size();
            // Image data is read straight onto the end of the buffer, because consecutive IDAT
            // chunks are pieces of a single zlib stream. A short read restores the former size.
            imageData.resize(before + length);
            if (source.Read(imageData.data() + before, length) != length) {
                imageData.resize(before);
                complete = false;
            }
        } else if (length > 0) {
            chunk.resize(length);
            complete = source.Read(chunk.data(), length) == length;
            data = chunk.data();
        }
        if (!complete) break;
        // The CRC is read but not verified.
        if (source.Read(word, 4) != 4) {
            // The chunk is incomplete: its data never counted.
            if (kind == kIDAT) imageData.resize(imageData.size() - length);
            break;
        }

        if (kind == kIEND) break;
        if (kind == kIHDR) {
            // The length test also guards the pointer: data stays null for an empty chunk. A
            // shorter header is skipped and the fields keep their values.
            if (length >= 13) ParseHeader(data);
        } else if (kind == kPLTE) {
            if (!SetPalette(data, length)) return -1;
        } else if (kind == kgAMA) {
            if (length >= 4) {
                gamma = static_cast<int32_t>(BigEndian32(data));
                Trace("Gamma %d (default=%d)\n", gamma, kDefaultGamma);
            }
        } else if (kind == ktRNS) {
            SetTransparency(data, length);
        }
    }

    // Reached after IEND and after any early break. The inflater's result is not consulted:
    // EndImage runs and 1 is returned even if decompression stopped early.
    if (BeginImage() == 1) {
        PngInflater inflater(this);
        inflater.Decompress(static_cast<int32_t>(imageData.size()), imageData.data());
        EndImage();
    }
    return 1;
}

// Needs at least 13 readable bytes, which ReadChunks checks.
void PngReader::ParseHeader(const uint8_t* data)
{
    Width = static_cast<int32_t>(BigEndian32(data));
    Height = static_cast<int32_t>(BigEndian32(data + 4));
    bitDepth = data[8];
    colorType = data[9];
    compressionMethod = data[10];
    filterMethod = data[11];
    interlaceMethod = data[12];
    Trace("Width=%d Height=%d\n", Width, Height);
    Trace("bitDepth=%d\n", bitDepth);
    Trace("colorType=%d\n", colorType);
    Trace("compressionMethod=%d\n", compressionMethod);
    Trace("filterMethod=%d\n", filterMethod);
    Trace("interlaceMethod=%d\n", interlaceMethod);
}

// Entries are three bytes each, so 12 bytes make 4 entries, while 10 bytes are refused and end the
// whole read with -1. A later palette replaces the earlier one, and an empty one clears it.
bool PngReader::SetPalette(const uint8_t* data, uint32_t length)
{
    if (length % 3 != 0) return false;
    palette = PngPalette{};
    if (length == 0) return true;
    palette.entries.assign(data, data + length);
    palette.count = static_cast<int32_t>(length / 3);
    Trace("%d palette entries\n", palette.count);
    return true;
}

void PngReader::SetTransparency(const uint8_t* data, uint32_t length)
{
    // The layout depends on the colour type, so the header must have been parsed first. Each case
    // checks the length before touching data, which is null for an empty chunk.
    switch (colorType) {
    case 0:
        if (length >= 2) transparencyKeys[0] = BigEndian16(data);
        break;
    case 2:
        if (length >= 6) {
            transparencyKeys[0] = BigEndian16(data);
            transparencyKeys[1] = BigEndian16(data + 2);
            transparencyKeys[2] = BigEndian16(data + 4);
        }
        break;
    case 3:
        // Palette images keep up to three index values, one byte each.
        for (uint32_t i = 0; i < length && i < 3; ++i) transparencyKeys[i] = data[i];
        break;
    default:
        break;
    }
}

// Any result other than 1 makes ReadChunks skip both decompression and EndImage.
int32_t PngReader::BeginImage()
{
    return 1;
}

int32_t PngReader::PutByte(uint8_t)
{
    return 1;
}

int32_t PngReader::EndImage()
{
    return 1;
}

// Returns how many bytes were accepted. A result below count means PutByte refused the byte at
// that index: a refusal of the fourth byte gives 3, and later bytes are not offered.
size_t PngReader::PutBytes(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (PutByte(bytes[i]) != 1) return i;
    }
    return count;
}
