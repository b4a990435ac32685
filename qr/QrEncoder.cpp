#include "qr/QrEncoder.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kGroupFirstVersion[3] = {1, 10, 27};
constexpr int32_t kGroupLastVersion[3] = {9, 26, 40};

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Value of an alphanumeric character, -1 for any other byte.
int32_t AlphanumericValue(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    switch (c) {
    case ' ': return 36;
    case '$': return 37;
    case '%': return 38;
    case '*': return 39;
    case '+': return 40;
    case '-': return 41;
    case '.': return 42;
    case '/': return 43;
    case ':': return 44;
    default: return -1;
    }
}

// A Shift_JIS double-byte character that Kanji mode can hold.
bool IsKanjiPair(uint8_t c, uint8_t d)
{
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEB))) return false;
    if (d < 0x40) return false;
    if (c == 0x9F && d > 0xFC) return false;
    if (c == 0xEB && d > 0xBF) return false;
    return true;
}

uint32_t KanjiValue(uint8_t c, uint8_t d)
{
    uint16_t w = static_cast<uint16_t>(c * 256 + d);
    if (w >= 0x8140 && w <= 0x9FFC) {
        w = static_cast<uint16_t>(w - 0x8140);
    } else {
        w = static_cast<uint16_t>(w - 0xC140);
    }
    return static_cast<uint32_t>(w >> 8) * 0xC0 + (w & 0xFF);
}

int32_t CountLengthGroup(int32_t version)
{
    return version >= 27 ? 2 : version >= 10 ? 1 : 0;
}

// Rule 1 (runs of five or more) and rule 3 (finder-like patterns) over one row or column,
// each module 1 for dark.
int32_t LinePenalty(const uint8_t* line, int32_t n)
{
    int32_t penalty = 0;
    int32_t run = 1;
    for (int32_t i = 1; i <= n; ++i) {
        if (i < n && line[i] == line[i - 1]) {
            ++run;
            continue;
        }
        if (run >= 5) penalty += run - 2;
        run = 1;
    }
    for (int32_t j = 0; j + 7 <= n; ++j) {
        if (!(line[j] && !line[j + 1] && line[j + 2] && line[j + 3] && line[j + 4] && !line[j + 5] && line[j + 6])) {
            continue;
        }
        if (j > 0 && line[j - 1]) continue;
        if (j + 7 < n && line[j + 7]) continue;
        bool leftLight = true;
        for (int32_t k = j - 4; k <= j - 2; ++k) {
            if (k >= 0 && line[k]) leftLight = false;
        }
        bool rightLight = true;
        for (int32_t k = j + 8; k <= j + 10; ++k) {
            if (k < n && line[k]) rightLight = false;
        }
        if (leftLight || rightLight) penalty += 40;
    }
    return penalty;
}

}  // namespace

int32_t QrEncoder::SegmentBitLength(int32_t mode, int32_t n, int32_t group)
{
    const int32_t w = QrCountLength[mode][group];
    switch (mode) {
    case QrModeNumeric: return 4 + w + 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
    case QrModeAlphanumeric: return 4 + w + 11 * (n / 2) + 6 * (n % 2);
    case QrModeByte: return 4 + w + 8 * n;
    default: return 4 + w + 13 * (n / 2);
    }
}

bool QrEncoder::Encode(int32_t level, int32_t requestedVersion, int32_t growth, int32_t mask, const char* text,
                       int32_t length)
{
    maskPattern = mask;
    ecLevel = level;
    if (text == nullptr || level < 0 || level > 3 || requestedVersion < 0 || requestedVersion > kQrMaxVersion ||
        mask < -1 || mask > 7) {
        return false;
    }
    if (length <= 0) length = static_cast<int32_t>(strnlen(text, kMaxTextBytes + 1));
    if (length == 0 || length > kMaxTextBytes) return false;

    const int32_t chosen = ChooseVersion(requestedVersion, text, length);
    if (chosen == 0) return false;
    if (requestedVersion == 0 || chosen > requestedVersion) {
        if (requestedVersion != 0 && !growth) return false;
        version = chosen;
    } else {
        version = requestedVersion;  // a requested version is a minimum
    }

    // Terminator of up to four zero bits, zero fill to the byte, then alternating pad codewords.
    const int32_t capacity = QrVersionTable[version].dataCodewords[ecLevel];
    const int32_t spare = 8 * capacity - dataBitCount;
    if (spare > 4) {
        dataBitCount = AppendBits(dataBitCount, 0, 4);
    } else if (spare > 0) {
        dataBitCount = AppendBits(dataBitCount, 0, spare);
    }
    uint8_t pad = 0xEC;
    for (int32_t i = (dataBitCount + 7) / 8; i < capacity; ++i) {
        dataCodewords[i] = pad;
        pad = pad == 0xEC ? 0x11 : 0xEC;
    }

    InterleaveBlocks();
    symbolSize = 4 * version + 17;
    BuildMatrix();
    return true;
}

int32_t QrEncoder::ChooseVersion(int32_t requested, const char* text, int32_t length)
{
    // The search starts at the lowest version of the requested version's group.
    for (int32_t group = CountLengthGroup(requested); group <= 2; ++group) {
        if (!BuildBitStream(text, length, group)) continue;
        const int32_t need = (dataBitCount + 7) / 8;
        for (int32_t v = kGroupFirstVersion[group]; v <= kGroupLastVersion[group]; ++v) {
            if (QrVersionTable[v].dataCodewords[ecLevel] >= need) return v;
        }
    }
    return 0;
}

int32_t QrEncoder::AppendBits(int32_t position, uint32_t value, int32_t n)
{
    if (position == -1 || position + n > kQrMaxDataBits) return -1;
    value &= 0xFFFF;
    for (int32_t i = n - 1; i >= 0; --i, ++position) {
        if ((value >> i) & 1) dataCodewords[position >> 3] |= static_cast<uint8_t>(0x80 >> (position & 7));
    }
    return position;
}

int32_t QrEncoder::SegmentCost(int32_t k, int32_t group) const
{
    return SegmentBitLength(segmentModes[k], segmentLengths[k], group);
}

void QrEncoder::RemoveSegment(int32_t k)
{
    const int32_t later = segmentCount - k - 1;
    if (later > 0) {
        std::memmove(&segmentModes[k], &segmentModes[k + 1], static_cast<size_t>(later));
        std::memmove(&segmentLengths[k], &segmentLengths[k + 1], static_cast<size_t>(later) * sizeof(int32_t));
    }
    --segmentCount;
    segmentLengths[segmentCount] = 0;
}

bool QrEncoder::BuildBitStream(const char* text, int32_t length, int32_t group)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    ClassifySegments(bytes, length);
    MergeNumericAlphanumeric(group);
    MergeIntoBytes(group);
    EmitSegments(bytes, group);
    return dataBitCount != -1;
}

// Pass 1: one segment per run of positions of the same class.
void QrEncoder::ClassifySegments(const uint8_t* text, int32_t length)
{
    std::memset(segmentLengths, 0, sizeof(segmentLengths));
    segmentCount = 0;
    int32_t i = 0;
    while (i < length) {
        uint8_t mode;
        if (i < length - 1 && IsKanjiPair(text[i], text[i + 1])) {
            mode = QrModeKanji;
        } else if (IsDigit(text[i])) {
            mode = QrModeNumeric;
        } else if (AlphanumericValue(text[i]) >= 0) {
            mode = QrModeAlphanumeric;
        } else {
            mode = QrModeByte;
        }
        if (segmentCount == 0 || segmentModes[segmentCount - 1] != mode) {
            segmentModes[segmentCount] = mode;
            ++segmentCount;
        }
        const int32_t step = mode == QrModeKanji ? 2 : 1;
        segmentLengths[segmentCount - 1] += step;
        i += step;
    }
}

// Pass 2: a numeric segment beside an alphanumeric one joins it, or joins a byte neighbour,
// whichever the bit costs favour.
void QrEncoder::MergeNumericAlphanumeric(int32_t group)
{
    int32_t i = 0;
    while (i < segmentCount - 1) {
        const uint8_t m0 = segmentModes[i];
        const uint8_t m1 = segmentModes[i + 1];
        const bool pair = (m0 == QrModeNumeric && m1 == QrModeAlphanumeric) ||
                          (m0 == QrModeAlphanumeric && m1 == QrModeNumeric);
        if (!pair) {
            ++i;
            continue;
        }
        const int32_t a = SegmentCost(i, group) + SegmentCost(i + 1, group);
        const int32_t c = SegmentBitLength(QrModeAlphanumeric, segmentLengths[i] + segmentLengths[i + 1], group);
        if (a <= c) {
            ++i;  // a tie keeps the segments apart
            continue;
        }
        int32_t left = 0;
        if (i >= 1 && segmentModes[i - 1] == QrModeByte) {
            left = SegmentBitLength(QrModeByte, segmentLengths[i - 1] + segmentLengths[i], group) +
                   SegmentCost(i + 1, group);
            if (left > SegmentBitLength(QrModeByte, segmentLengths[i - 1], group) + c) left = 0;
        }
        int32_t right = 0;
        if (i < segmentCount - 2 && segmentModes[i + 2] == QrModeByte) {
            right = SegmentBitLength(QrModeByte, segmentLengths[i + 1] + segmentLengths[i + 2], group) +
                    SegmentCost(i, group);
            if (right > SegmentBitLength(QrModeByte, segmentLengths[i + 2], group) + c) right = 0;
        }
        const bool takeLeft = left != 0 && (right == 0 || left < right);
        const bool takeRight = right != 0 && !takeLeft;
        if (takeLeft) {
            segmentLengths[i - 1] += segmentLengths[i];
            RemoveSegment(i);
        } else if (takeRight) {
            segmentModes[i + 1] = QrModeByte;
            segmentLengths[i + 1] += segmentLengths[i + 2];
            RemoveSegment(i + 2);
        } else {
            if (i < segmentCount - 2 && segmentModes[i + 2] == QrModeAlphanumeric) {
                segmentLengths[i + 1] += segmentLengths[i + 2];
                RemoveSegment(i + 2);
            }
            segmentModes[i] = QrModeAlphanumeric;
            segmentLengths[i] += segmentLengths[i + 1];
            RemoveSegment(i + 1);
            if (i >= 1 && segmentModes[i - 1] == QrModeAlphanumeric) {
                segmentLengths[i - 1] += segmentLengths[i];
                RemoveSegment(i);
            }
        }
    }
}

// Pass 3: any two neighbours become one byte segment when that is shorter, counting the
// header saved by joining a byte segment on either side.
void QrEncoder::MergeIntoBytes(int32_t group)
{
    const int32_t byteHeader = 4 + QrCountLength[QrModeByte][group];
    int32_t i = 0;
    while (i < segmentCount - 1) {
        const int32_t a = SegmentCost(i, group) + SegmentCost(i + 1, group);
        int32_t b = SegmentBitLength(QrModeByte, segmentLengths[i] + segmentLengths[i + 1], group);
        if (i >= 1 && segmentModes[i - 1] == QrModeByte) b -= byteHeader;
        if (i < segmentCount - 2 && segmentModes[i + 2] == QrModeByte) b -= byteHeader;
        if (a <= b) {
            ++i;
            continue;
        }
        if (i >= 1 && segmentModes[i - 1] == QrModeByte) {
            segmentLengths[i - 1] += segmentLengths[i];
            RemoveSegment(i);
            --i;
        }
        if (i < segmentCount - 2 && segmentModes[i + 2] == QrModeByte) {
            segmentLengths[i + 1] += segmentLengths[i + 2];
            RemoveSegment(i + 2);
        }
        segmentModes[i] = QrModeByte;
        segmentLengths[i] += segmentLengths[i + 1];
        RemoveSegment(i + 1);
        if (i >= 1) --i;
    }
}

// Pass 4: mode indicator, character count and characters of every segment.
void QrEncoder::EmitSegments(const uint8_t* text, int32_t group)
{
    dataBitCount = 0;
    std::memset(dataCodewords, 0, sizeof(dataCodewords));
    int32_t p = 0;
    for (int32_t s = 0; s < segmentCount && dataBitCount != -1; ++s) {
        const uint8_t mode = segmentModes[s];
        const int32_t n = segmentLengths[s];
        const int32_t w = QrCountLength[mode][group];
        const uint32_t count = static_cast<uint32_t>(mode == QrModeKanji ? n / 2 : n);
        dataBitCount = AppendBits(dataBitCount, QrModeIndicator[mode], 4);
        dataBitCount = AppendBits(dataBitCount, count & ((1u << w) - 1), w);
        const uint8_t* c = text + p;
        switch (mode) {
        case QrModeNumeric: {
            int32_t k = 0;
            for (; k + 3 <= n; k += 3) {
                dataBitCount = AppendBits(dataBitCount, (c[k] - '0') * 100u + (c[k + 1] - '0') * 10u + (c[k + 2] - '0'), 10);
            }
            if (n - k == 2) {
                dataBitCount = AppendBits(dataBitCount, (c[k] - '0') * 10u + (c[k + 1] - '0'), 7);
            } else if (n - k == 1) {
                dataBitCount = AppendBits(dataBitCount, c[k] - '0', 4);
            }
            break;
        }
        case QrModeAlphanumeric: {
            int32_t k = 0;
            for (; k + 2 <= n; k += 2) {
                dataBitCount = AppendBits(
                    dataBitCount,
                    static_cast<uint32_t>(AlphanumericValue(c[k]) * 45 + AlphanumericValue(c[k + 1])), 11);
            }
            if (k < n) dataBitCount = AppendBits(dataBitCount, static_cast<uint32_t>(AlphanumericValue(c[k])), 6);
            break;
        }
        case QrModeByte:
            for (int32_t k = 0; k < n && dataBitCount != -1; ++k) dataBitCount = AppendBits(dataBitCount, c[k], 8);
            break;
        default:
            for (int32_t k = 0; k + 2 <= n; k += 2) dataBitCount = AppendBits(dataBitCount, KanjiValue(c[k], c[k + 1]), 13);
            break;
        }
        p += n;
    }
}

void QrEncoder::InterleaveBlocks()
{
    const QrVersionInfo& info = QrVersionTable[version];
    totalCodewords = info.totalCodewords;
    std::memset(finalCodewords, 0, static_cast<size_t>(totalCodewords));
    const QrBlockGroup& g1 = info.groups[ecLevel][0];
    const QrBlockGroup& g2 = info.groups[ecLevel][1];
    const int32_t blocks = g1.blocks + g2.blocks;
    const int32_t d1 = g1.dataCodewords;
    const int32_t eccPerBlock = g1.totalCodewords - g1.dataCodewords;
    const int32_t capacity = info.dataCodewords[ecLevel];
    assert(g1.blocks * g1.dataCodewords + g2.blocks * g2.dataCodewords == capacity);

    const uint8_t* block = dataCodewords;
    for (int32_t k = 0; k < blocks; ++k) {
        const int32_t dlen = k < g1.blocks ? d1 : g2.dataCodewords;
        for (int32_t j = 0; j < d1; ++j) finalCodewords[j * blocks + k] = block[j];
        // The longer blocks' last data codeword follows all the others.
        if (k >= g1.blocks) finalCodewords[d1 * blocks + (k - g1.blocks)] = block[d1];
        ComputeBlockEcc(block, dlen, eccPerBlock);
        for (int32_t e = 0; e < eccPerBlock; ++e) finalCodewords[capacity + e * blocks + k] = rsWork[e];
        block += dlen;
    }
}

// Remainder of data(x) * x^n divided by the generator polynomial, left in rsWork[0 .. n-1].
void QrEncoder::ComputeBlockEcc(const uint8_t* data, int32_t dlen, int32_t n)
{
    assert(dlen + n <= kQrMaxBlockCodewords);
    std::memset(rsWork, 0, sizeof(rsWork));
    std::memcpy(rsWork, data, static_cast<size_t>(dlen));
    const uint8_t* g = QrGenerator(n);
    const int32_t last = n + dlen - 2;
    for (int32_t step = 0; step < dlen; ++step) {
        const uint8_t lead = rsWork[0];
        int32_t j = 0;
        if (lead != 0) {
            const int32_t logLead = QrGfLog[lead];
            for (; j < n; ++j) rsWork[j] = static_cast<uint8_t>(rsWork[j + 1] ^ QrGfExp[(logLead + g[j]) % 255]);
        }
        for (; j <= last; ++j) rsWork[j] = rsWork[j + 1];
    }
}

void QrEncoder::BuildMatrix()
{
    std::memset(modules, 0, sizeof(modules));
    PlaceFunctionPatterns();
    PlaceCodewords();
    if (maskPattern == -1) {
        // Every mask is tried on the same matrix; ties keep the lower mask number.
        int32_t best = 0;
        int32_t bestPenalty = 0;
        for (int32_t m = 0; m < 8; ++m) {
            ApplyMask(m);
            PlaceFormatInformation(m);
            const int32_t penalty = MaskPenalty();
            if (m == 0 || penalty < bestPenalty) {
                best = m;
                bestPenalty = penalty;
            }
        }
        maskPattern = best;
    }
    ApplyMask(maskPattern);
    PlaceFormatInformation(maskPattern);
    for (int32_t x = 0; x < symbolSize; ++x) {
        for (int32_t y = 0; y < symbolSize; ++y) modules[x][y] = (modules[x][y] & DarkFlags) ? 1 : 0;
    }
}

void QrEncoder::PlacePattern(int32_t left, int32_t top, const uint8_t* rows, int32_t side)
{
    for (int32_t i = 0; i < side; ++i) {
        for (int32_t k = 0; k < side; ++k) SetFunction(left + k, top + i, (rows[i] >> (side - 1 - k)) & 1);
    }
}

void QrEncoder::PlaceFunctionPatterns()
{
    const int32_t size = symbolSize;
    PlacePattern(0, 0, QrFinderRows, 7);
    PlacePattern(size - 7, 0, QrFinderRows, 7);
    PlacePattern(0, size - 7, QrFinderRows, 7);

    for (int32_t i = 0; i <= 7; ++i) {
        SetFunction(i, 7, false);
        SetFunction(7, i, false);
        SetFunction(size - 8 + i, 7, false);
        SetFunction(size - 8, i, false);
        SetFunction(7, size - 8 + i, false);
        SetFunction(i, size - 8, false);
    }

    // Format information areas, light until the format is placed.
    for (int32_t i = 0; i <= 8; ++i) {
        SetFunction(8, i, false);
        SetFunction(i, 8, false);
    }
    for (int32_t i = 0; i <= 7; ++i) {
        SetFunction(8, size - 8 + i, false);
        SetFunction(size - 8 + i, 8, false);
    }

    PlaceVersionInformation();

    // Alignment patterns, except where the centre already lies on a finder pattern.
    const QrVersionInfo& info = QrVersionTable[version];
    auto alignment = [this](int32_t cx, int32_t cy) {
        if (modules[cx][cy] & FunctionModule) return;
        PlacePattern(cx - 2, cy - 2, QrAlignmentRows, 5);
    };
    for (int32_t a = 0; a < info.alignmentCount; ++a) {
        const int32_t p = info.alignmentCentres[a];
        alignment(p, 6);
        alignment(6, p);
        for (int32_t b = 0; b < info.alignmentCount; ++b) alignment(p, info.alignmentCentres[b]);
    }

    for (int32_t i = 8; i <= size - 9; ++i) {
        SetFunction(i, 6, i % 2 == 0);
        SetFunction(6, i, i % 2 == 0);
    }
}

void QrEncoder::PlaceVersionInformation()
{
    if (version < 7) return;
    const int32_t size = symbolSize;
    // 6-bit version and its 12-bit BCH(18, 6) remainder.
    uint32_t r = static_cast<uint32_t>(version) << 12;
    for (int32_t n = 5; n >= 0; --n) {
        if (r & (1u << (n + 12))) r ^= 0x1F25u << n;
    }
    const uint32_t word = (static_cast<uint32_t>(version) << 12) + r;
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const bool dark = (word >> (3 * i + j)) & 1;
            SetFunction(i, size - 11 + j, dark);
            SetFunction(size - 11 + j, i, dark);
        }
    }
}

void QrEncoder::PlaceCodewords()
{
    const int32_t size = symbolSize;
    const int32_t totalBits = totalCodewords * 8;
    int32_t bit = 0;
    int32_t x = size - 1;
    int32_t y = size - 1;
    int32_t direction = -1;
    // Two-column strips from the right, upward and downward in turn, skipping the timing column.
    while (bit < totalBits && x >= 1) {
        for (int32_t k = 0; k < 2 && bit < totalBits; ++k) {
            uint8_t& cell = modules[x - k][y];
            if (cell & FunctionModule) continue;
            if ((finalCodewords[bit >> 3] >> (7 - (bit & 7))) & 1) cell |= DataBit;
            ++bit;
        }
        y += direction;
        if (y < 0 || y == size) {
            y = y < 0 ? 0 : size - 1;
            direction = -direction;
            x -= 2;
            if (x == 6) x = 5;
        }
    }
}

namespace {

template <typename Condition>
void MaskWith(uint8_t (*modules)[kQrMaxSize], int32_t size, Condition condition)
{
    for (int32_t x = 0; x < size; ++x) {
        uint8_t* column = modules[x];
        for (int32_t y = 0; y < size; ++y) {
            const uint8_t cell = column[y];
            if (cell & QrEncoder::FunctionModule) continue;
            const uint8_t masked = static_cast<uint8_t>(((cell >> 1) & 1) ^ (condition(x, y) ? 1 : 0));
            column[y] = static_cast<uint8_t>((cell & ~QrEncoder::MaskedBit) | masked);
        }
    }
}

}  // namespace

void QrEncoder::ApplyMask(int32_t mask)
{
    const int32_t size = symbolSize;
    switch (mask) {
    case 0: MaskWith(modules, size, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }); break;
    case 1: MaskWith(modules, size, [](int32_t, int32_t y) { return y % 2 == 0; }); break;
    case 2: MaskWith(modules, size, [](int32_t x, int32_t) { return x % 3 == 0; }); break;
    case 3: MaskWith(modules, size, [](int32_t x, int32_t y) { return (x + y) % 3 == 0; }); break;
    case 4: MaskWith(modules, size, [](int32_t x, int32_t y) { return (x / 3 + y / 2) % 2 == 0; }); break;
    case 5: MaskWith(modules, size, [](int32_t x, int32_t y) { return (x * y) % 2 + (x * y) % 3 == 0; }); break;
    case 6: MaskWith(modules, size, [](int32_t x, int32_t y) { return ((x * y) % 2 + (x * y) % 3) % 2 == 0; }); break;
    default: MaskWith(modules, size, [](int32_t x, int32_t y) { return ((x + y) % 2 + (x * y) % 3) % 2 == 0; }); break;
    }
}

void QrEncoder::PlaceFormatInformation(int32_t mask)
{
    const int32_t size = symbolSize;
    const uint32_t data = (static_cast<uint32_t>(QrLevelIndicator[ecLevel]) << 3) + static_cast<uint32_t>(mask);
    // 5 data bits and their 10-bit BCH(15, 5) remainder, then the fixed mask pattern.
    uint32_t r = data << 10;
    for (int32_t n = 4; n >= 0; --n) {
        if (r & (1u << (n + 10))) r ^= 0x537u << n;
    }
    const uint32_t code = ((data << 10) + r) ^ 0x5412;
    auto bit = [code](int32_t i) { return ((code >> i) & 1) != 0; };

    for (int32_t i = 0; i <= 5; ++i) SetFunction(8, i, bit(i));
    SetFunction(8, 7, bit(6));
    SetFunction(8, 8, bit(7));
    SetFunction(7, 8, bit(8));
    for (int32_t i = 9; i <= 14; ++i) SetFunction(14 - i, 8, bit(i));

    for (int32_t i = 0; i <= 7; ++i) SetFunction(size - 1 - i, 8, bit(i));
    for (int32_t i = 8; i <= 14; ++i) SetFunction(8, size - 15 + i, bit(i));
    SetFunction(8, size - 8, true);  // the dark module
}

int32_t QrEncoder::MaskPenalty() const
{
    const int32_t size = symbolSize;
    int32_t penalty = 0;
    uint8_t line[kQrMaxSize];
    int32_t dark = 0;

    // Columns: rules 1 and 3, and the dark count of rule 4.
    for (int32_t x = 0; x < size; ++x) {
        for (int32_t y = 0; y < size; ++y) {
            line[y] = (modules[x][y] & DarkFlags) ? 1 : 0;
            dark += line[y];
        }
        penalty += LinePenalty(line, size);
    }
    // Rows.
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) line[x] = (modules[x][y] & DarkFlags) ? 1 : 0;
        penalty += LinePenalty(line, size);
    }
    // Rule 2: every 2 x 2 square of one colour.
    for (int32_t x = 0; x + 1 < size; ++x) {
        for (int32_t y = 0; y + 1 < size; ++y) {
            const bool c = (modules[x][y] & DarkFlags) != 0;
            if (((modules[x + 1][y] & DarkFlags) != 0) == c && ((modules[x][y + 1] & DarkFlags) != 0) == c &&
                ((modules[x + 1][y + 1] & DarkFlags) != 0) == c) {
                penalty += 3;
            }
        }
    }
    // Rule 4: balance of light and dark.
    const int32_t light = size * size - dark;
    const int32_t p = 100 * light / (size * size);
    penalty += 10 * (std::abs(50 - p) / 5);
    return penalty;
}
