// The PNG file reader: checks the signature, walks the chunks, keeps the header, the
// palette, the transparency keys and the gamma value, gathers the image data and drives
// the inflater, which hands every decompressed byte to the byte sink of this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PngChunkSource;

// The PLTE entries: `count` RGB triplets in file order; empty until a PLTE chunk is read.
struct PngPalette {
    int32_t count = 0;
    std::vector<uint8_t> entries;  // 3 * count bytes
};

// No sample can equal this key, so an unset key never matches.
inline constexpr int32_t kNoTransparencyKey = 0x7FFFFFFF;
// The gAMA encoding stores gamma * 100000; 100000 is a gamma of 1.0.
inline constexpr int32_t kDefaultGamma = 100000;

class PngReader {
public:
    PngReader() = default;
    virtual ~PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // 1 when the file was opened, had the PNG signature and a well-formed palette (if any);
    // -1 otherwise. A result of 1 does not mean that pixels were decoded.
    int32_t ReadFile(const std::string& path);
    // The same over a file's bytes already in memory.
    int32_t ReadMemory(const uint8_t* bytes, size_t size);

    // The byte sink. BeginImage runs once after the chunks are read; anything but 1 means
    // no decompression. PutByte gets every decompressed byte in order; anything but 1 stops
    // the inflater at once. EndImage runs after decompression when BeginImage gave 1.
    virtual int32_t BeginImage();
    virtual int32_t PutByte(uint8_t value);
    virtual int32_t EndImage();
    // Hands over `count` bytes with the very effect of one PutByte per byte in order,
    // stopping at the first byte refused; returns how many bytes were accepted (a refused
    // byte is not counted). Sinks that can take a run at once override it.
    virtual size_t PutBytes(const uint8_t* bytes, size_t count);

    // The image header, as read from IHDR (zero when the file has none).
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t bitDepth = 0;
    int32_t colorType = 0;
    int32_t compressionMethod = 0;
    int32_t filterMethod = 0;
    int32_t interlaceMethod = 0;

    PngPalette palette;
    // From tRNS: grey, or red, green and blue samples, or up to three palette indices.
    int32_t transparencyKeys[3] = {kNoTransparencyKey, kNoTransparencyKey, kNoTransparencyKey};
    int32_t gamma = kDefaultGamma;

private:
    int32_t ReadChunks(PngChunkSource& source);
    void ParseHeader(const uint8_t* data);
    bool SetPalette(const uint8_t* data, uint32_t length);
    void SetTransparency(const uint8_t* data, uint32_t length);
};
