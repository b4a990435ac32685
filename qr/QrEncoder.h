// QR Code model 2 symbol encoder: versions 1 to 40, levels L, M, Q and H, the numeric,
// alphanumeric, byte and Kanji modes. All working storage is inside the object (about
// 53 KB), so callers create it on the heap.
#pragma once

#include <cstdint>

#include "qr/QrTables.h"

// How a symbol is to be built.
struct QrEncodeOptions {
    int32_t level = QrLevelM;
    // 0 chooses the smallest version that holds the text; 1-40 asks for at least that one.
    int32_t version = 0;
    // Whether a requested version too small for the text may give way to a larger one.
    bool growth = true;
    // -1 chooses the mask of the lowest penalty; 0-7 takes that one.
    int32_t mask = -1;
};

class QrEncoder {
public:
    // Module matrix cell flags while the symbol is built.
    static constexpr uint8_t FunctionModule = 0x20;
    static constexpr uint8_t FunctionDark = 0x10;
    static constexpr uint8_t DataBit = 0x02;
    static constexpr uint8_t MaskedBit = 0x01;
    static constexpr uint8_t DarkFlags = FunctionDark | MaskedBit;

    // Builds the symbol of `length` bytes of text (0 or less: up to its terminating zero).
    // On success version, maskPattern, symbolSize and modules (cell [x][y] 1 dark, 0 light)
    // hold the symbol.
    bool Encode(const QrEncodeOptions& options, const char* text, int32_t length);

    // The penalty of a module matrix of `size` x `size` cells ([x][y], dark where a cell has
    // FunctionDark or MaskedBit, as 1 is), by the standard's four rules: what the automatic
    // mask choice of Encode keeps lowest.
    static int32_t MaskPenaltyOf(const uint8_t (&cells)[kQrMaxSize][kQrMaxSize], int32_t size);

    // The symbol: its version, mask and size, and its modules ([x][y]; while it is built,
    // the flags above).
    int32_t version = 0;
    int32_t maskPattern = -1;
    int32_t symbolSize = 0;
    uint8_t modules[kQrMaxSize][kQrMaxSize] = {};

    // What the steps leave behind, for inspection.
    int32_t DataBitCount() const { return dataBitCount_; }  // -1 once the data buffer overflowed
    const uint8_t* DataCodewords() const { return dataCodewords_; }
    int32_t SegmentCount() const { return segmentCount_; }
    uint8_t SegmentMode(int32_t k) const { return segmentModes_[k]; }
    int32_t SegmentLength(int32_t k) const { return segmentLengths_[k]; }
    int32_t TotalCodewords() const { return totalCodewords_; }
    const uint8_t* FinalCodewords() const { return finalCodewords_; }

    // The longest text accepted: the segment tables hold one segment per byte at most.
    static constexpr int32_t kMaxTextBytes = kQrMaxDataCodewords;

private:
    // The steps of Encode.
    // The smallest version from the requested version's group on that holds the text; 0 when
    // none does.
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

    int32_t SegmentCost(int32_t k, int32_t group) const;
    void RemoveSegment(int32_t k);
    void ClassifySegments(const uint8_t* text, int32_t length);
    void MergeNumericAlphanumeric(int32_t group);
    void MergeIntoBytes(int32_t group);
    void EmitSegments(const uint8_t* text, int32_t group);
    void PlacePattern(int32_t left, int32_t top, const uint8_t* rows, int32_t side);
    void SetFunction(int32_t x, int32_t y, bool dark) { modules[x][y] = dark ? (FunctionModule | FunctionDark) : FunctionModule; }

    // The working storage.
    int32_t ecLevel_ = 0;
    int32_t dataBitCount_ = 0;
    uint8_t dataCodewords_[kQrMaxDataCodewords] = {};
    int32_t segmentCount_ = 0;
    uint8_t segmentModes_[kQrMaxDataCodewords] = {};
    int32_t segmentLengths_[kQrMaxDataCodewords] = {};  // source bytes (a Kanji character counts 2)
    int32_t totalCodewords_ = 0;
    uint8_t finalCodewords_[kQrMaxTotalCodewords] = {};
    uint8_t rsWork_[kQrMaxBlockCodewords] = {};
};
