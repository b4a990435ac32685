// The PNG decoder's own zlib-stream decompressor. Every decompressed byte goes to the byte
// sink of a PngReader, which can stop it; the output is kept only as far back as the
// window reaches; the Adler-32 checksum is not read; each step is traced.
#pragma once

#include <cstdint>

class PngReader;

// Huffman tree nodes alive in the whole process: raised for every node built, lowered for
// every node freed. Reads 0 whenever no tree is being used.
int32_t HuffmanLeakTracker();

class PngInflater {
public:
    explicit PngInflater(PngReader* sink) : sink_(sink) {}

    // Decompresses the zlib stream of `length` bytes at `input` into the sink. 1 when a
    // final block was completed, 0 on any failure (bytes already delivered stay delivered).
    int32_t Decompress(int32_t length, const uint8_t* input);

private:
    PngReader* sink_;
};
