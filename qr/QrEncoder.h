// QR Code model 2 symbol encoder: versions 1 to 40, levels L, M, Q and H, the numeric,
// alphanumeric, byte and Kanji modes. All working storage is inside the object (about
// 53 KB), so callers create it on the heap.
#pragma once

#include <cstdint>

#include "qr/QrTables.h"

class QrEncoder {
public:
    // Module matrix cell flags while the symbol is built.
    static constexpr uint8_t FunctionModule = 0x20;
    static constexpr uint8_t FunctionDark = 0x10;
    static constexpr uint8_t DataBit = 0x02;
    static constexpr uint8_t MaskedBit = 0x01;
    static constexpr uint8_t DarkFlags = FunctionDark | MaskedBit;

    // Builds the symbol of `length` bytes of text (0 or less: up to its terminating zero).
    // `version` 0 chooses one, 1-40 asks for at least that one (a larger one only with
    // `growth` nonzero); `mask` -1 chooses one. On success version, maskPattern, symbolSize
    // and modules (cell [x][y] 1 dark, 0 light) hold the symbol.
    bool Encode(int32_t level, int32_t requestedVersion, int32_t growth, int32_t mask, const char* text,
                int32_t length);

    // The steps of Encode, public for inspection.
    int32_t ChooseVersion(int32_t requested, const char* text, int32_t length);
    bool BuildBitStream(const char* text, int32_t length, int32_t group);
    int32_t AppendBits(int32_t position, uint32_t value, int32_t n);
    void ComputeBlockEcc(const uint8_t* data, int32_t dlen, int32_t n);
    void InterleaveBlocks();
    void BuildMatrix();
    void PlaceFunctionPatterns();
    void PlaceVersionInformation();
    void PlaceCodewords();
    void ApplyMask(int32_t mask);
    void PlaceFormatInformation(int32_t mask);
    int32_t MaskPenalty() const;

    static int32_t SegmentBitLength(int32_t mode, int32_t n, int32_t group);

    int32_t ecLevel = 0;
    int32_t version = 0;
    int32_t maskPattern = -1;
    int32_t symbolSize = 0;
    uint8_t modules[kQrMaxSize][kQrMaxSize] = {};  // [x][y]
    int32_t dataBitCount = 0;                      // -1 once the data buffer overflowed
    uint8_t dataCodewords[kQrMaxDataCodewords] = {};
    int32_t segmentCount = 0;
    uint8_t segmentModes[kQrMaxDataCodewords] = {};
    int32_t segmentLengths[kQrMaxDataCodewords] = {};  // source bytes (a Kanji character counts 2)
    int32_t totalCodewords = 0;
    uint8_t finalCodewords[kQrMaxTotalCodewords] = {};
    uint8_t rsWork[kQrMaxBlockCodewords] = {};

    // The longest text accepted: the segment tables hold one segment per byte at most.
    static constexpr int32_t kMaxTextBytes = kQrMaxDataCodewords;

private:
    int32_t SegmentCost(int32_t k, int32_t group) const;
    void RemoveSegment(int32_t k);
    void ClassifySegments(const uint8_t* text, int32_t length);
    void MergeNumericAlphanumeric(int32_t group);
    void MergeIntoBytes(int32_t group);
    void EmitSegments(const uint8_t* text, int32_t group);
    void PlacePattern(int32_t left, int32_t top, const uint8_t* rows, int32_t side);
    void SetFunction(int32_t x, int32_t y, bool dark) { modules[x][y] = dark ? (FunctionModule | FunctionDark) : FunctionModule; }
};
