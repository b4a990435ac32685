// Fixtures of the PNG tests, made without the decoder under test: zlib streams from zlib
// itself, hand-packed deflate bits, PNG files laid out chunk by chunk or written by libpng,
// libpng's reading of a file, and the pixels a file must give under the decoder's rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/PngReader.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// ---- zlib ----
Bytes ZlibCompress(const Bytes& raw, int level, int strategy, int windowBits = 15);
// zlib's own inflate of a complete stream; `ok` is false when zlib refuses it.
Bytes ZlibInflate(const Bytes& stream, bool& ok);
uint32_t Adler32(const Bytes& raw);

// ---- deflate bits by hand ----
class BitPacker {
public:
    // Numbers go out least significant bit first.
    void Bits(uint32_t value, int count);
    // Huffman codes go out most significant bit first.
    void Code(uint32_t code, int length);
    void AlignToByte();
    void Byte(uint8_t value);
    Bytes Take();

private:
    Bytes bytes_;
    int used_ = 0;  // bits used in the last byte; 0 means none pending
};

// Fixed-code symbols (the table of the deflate format).
void FixedLiteral(BitPacker& bits, int symbol);
// A zlib stream: CMF 0x78 (or with the given CINFO), FLG with the check bits right, the
// deflate data, then the Adler-32 of `raw` (what the data is meant to give).
Bytes ZlibWrap(const Bytes& deflate, const Bytes& raw, int cinfo = 7);

// Canonical codes of a set of code lengths (0 = no code).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths);

// ---- a sink that records what the inflater hands over ----
class RecordingSink : public PngReader {
public:
    int32_t PutByte(uint8_t value) override;
    Bytes bytes;
    int64_t refuseAt = -1;              // the index of the first byte refused, -1 for none
    std::vector<int32_t> nodesSeen;     // HuffmanLeakTracker() at every byte
    bool watchNodes = false;
};

// ---- PNG files ----
Bytes PngSignature();
Bytes Chunk(const std::string& type, const Bytes& data);
Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, uint8_t interlace = 0);
Bytes Concat(const std::vector<Bytes>& parts);

// Samples of an image: channels values per pixel (0..65535), rows top to bottom.
struct SampleImage {
    int width = 0;
    int height = 0;
    int colorType = 0;
    int bitDepth = 8;
    int interlace = 0;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette;  // RGB triplets
    std::vector<uint8_t> trnsBytes;  // the tRNS chunk's data as stored
    bool hasTrns = false;
    int Channels() const;
};

// Writes the image with libpng using `filters` (PNG_FILTER_* flags) for every row.
bool WriteWithLibpng(const std::string& path, const SampleImage& image, int filters, int level = 6);
// Reads a file with libpng, samples unpacked (one value per sample, 16-bit kept, palette
// indices kept, interlacing undone); false when libpng refuses the file.
bool ReadWithLibpng(const std::string& path, SampleImage& image);

// Is the colour type and bit depth among those the decoder reconstructs?
bool Accepted(int colorType, int bitDepth);
// The RGBA pixels the decoder must give for the image under its rules: 16-bit samples
// reduced to their high byte, transparency keys compared as the decoder compares them
// (palette keys are index values), indices outside the palette left 0.
Bytes ExpectedRgba(const SampleImage& image);

// A pseudo-random but repeatable sequence.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

}  // namespace pngtest
