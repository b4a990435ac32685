// The fixed tables of QR Code model 2 (ISO/IEC 18004): versions, blocks, alignment
// centres, character count lengths, the GF(256) field and the Reed-Solomon generators.
#pragma once

#include <array>
#include <cstdint>

enum QrEcLevel : int32_t { QrLevelL = 0, QrLevelM = 1, QrLevelQ = 2, QrLevelH = 3 };
enum QrMode : uint8_t { QrModeNumeric = 0, QrModeAlphanumeric = 1, QrModeByte = 2, QrModeKanji = 3 };

// One block group of a level: `blocks` blocks of `totalCodewords`, `dataCodewords` of them data.
struct QrBlockGroup {
    int16_t blocks;
    int16_t totalCodewords;
    int16_t dataCodewords;
};

struct QrVersionInfo {
    int16_t version;
    int16_t totalCodewords;
    int16_t dataCodewords[4];       // per level L, M, Q, H
    int16_t alignmentCount;         // centre coordinates besides 6
    uint8_t alignmentCentres[6];    // ascending
    QrBlockGroup groups[4][2];      // per level; the second group is all zero when unused
};

// Entry 0 is all zero; entries 1 to 40 are the versions.
extern const QrVersionInfo QrVersionTable[41];

inline constexpr int kQrMaxVersion = 40;
inline constexpr int kQrMaxSize = 177;
inline constexpr int kQrMaxDataCodewords = 2956;    // version 40-L
inline constexpr int kQrMaxDataBits = kQrMaxDataCodewords * 8;
inline constexpr int kQrMaxTotalCodewords = 3706;   // version 40
inline constexpr int kQrMaxBlockCodewords = 153;    // 123 data + 30 error correction

// Mode indicators and character count indicator lengths per count-length group
// (versions 1-9, 10-26, 27-40).
extern const uint8_t QrModeIndicator[4];
extern const uint8_t QrCountLength[4][3];

// Format information indicator bits of the levels L, M, Q, H.
extern const uint8_t QrLevelIndicator[4];

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1, alpha = 2. exp[255] = 1; log[0] is never read.
extern const std::array<uint8_t, 256> QrGfExp;
extern const std::array<uint8_t, 256> QrGfLog;

// Generator polynomial for n error-correction codewords: the logarithms of its n
// coefficients after the leading 1, highest power first.
inline constexpr int kQrMaxGeneratorDegree = 68;
const uint8_t* QrGenerator(int n);

// Finder pattern rows (7 bits) and alignment pattern rows (5 bits), leftmost module in the
// most significant bit.
extern const uint8_t QrFinderRows[7];
extern const uint8_t QrAlignmentRows[5];
