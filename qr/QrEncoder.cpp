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

bool QrEncoder::Encode(const QrEncodeOptions& options, const char* text, int32_t length)
{
    maskPattern = options.mask;
    ecLevel_ = options.level;
    const int32_t requested = options.version;
    if (text == nullptr || ecLevel_ < 0 || ecLevel_ > 3 || requested < 0 || requested > kQrMaxVersion ||
        maskPattern < -1 || maskPattern > 7) {
        return false;
    }
    if (length <= 0) length = static_cast<int32_t>(strnlen(text, kMaxTextBytes + 1));
    if (length == 0 || length > kMaxTextBytes) return false;

    const int32_t chosen = ChooseVersion(requested, text, length);
    if (chosen == 0) return false;
    if (requested == 0 || chosen > requested) {
        if (requested != 0 && !options.growth) return false;
        version = chosen;
    } else {
        version = requested;  // a requested version is a minimum
    }
    // The bit stream with the character count lengths of the version taken.
    if (!BuildBitStream(text, length, CountLengthGroup(version))) return false;

    // Terminator of up to four zero bits, zero fill to the byte, then alternating pad codewords.
    const int32_t capacity = QrVersionTable[version].dataCodewords[ecLevel_];
    const int32_t spare = 8 * capacity - dataBitCount_;
    if (spare > 4) {
        dataBitCount_ = AppendBits(dataBitCount_, 0, 4);
    } else if (spare > 0) {
        dataBitCount_ = AppendBits(dataBitCount_, 0, spare);
    }
    uint8_t pad = 0xEC;
    for (int32_t i = (dataBitCount_ + 7) / 8; i < capacity; ++i) {
        dataCodewords_[i] = pad;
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
        const int32_t need = (dataBitCount_ + 7) / 8;
        for (int32_t v = kGroupFirstVersion[group]; v <= kGroupLastVersion[group]; ++v) {
            if (QrVersionTable[v].dataCodewords[ecLevel_] >= need) return v;
        }
    }
    return 0;
}

int32_t QrEncoder::AppendBits(int32_t position, uint32_t value, int32_t n)
{
    if (position == -1 || position + n > kQrMaxDataBits) return -1;
    value &= 0xFFFF;
    for (int32_t i = n - 1; i >= 0; --i, ++position) {
        if ((value >> i) & 1) dataCodewords_[position >> 3] |= static_cast<uint8_t>(0x80 >> (position & 7));
    }
    return position;
}

int32_t QrEncoder::SegmentCost(int32_t k, int32_t group) const
{
    return SegmentBitLength(segmentModes_[k], segmentLengths_[k], group);
}

void QrEncoder::RemoveSegment(int32_t k)
{
    const int32_t later = segmentCount_ - k - 1;
    if (later > 0) {
        std::memmove(&segmentModes_[k], &segmentModes_[k + 1], static_cast<size_t>(later));
        std::memmove(&segmentLengths_[k], &segmentLengths_[k + 1], static_cast<size_t>(later) * sizeof(int32_t));
    }
    --segmentCount_;
    segmentLengths_[segmentCount_] = 0;
}

bool QrEncoder::BuildBitStream(const char* text, int32_t length, int32_t group)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    ClassifySegments(bytes, length);
    MergeNumericAlphanumeric(group);
    MergeIntoBytes(group);
    EmitSegments(bytes, group);
    return dataBitCount_ != -1;
}

// Pass 1: one segment per run of positions of the same class.
void QrEncoder::ClassifySegments(const uint8_t* text, int32_t length)
{
    std::memset(segmentLengths_, 0, sizeof(segmentLengths_));
    segmentCount_ = 0;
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
        if (segmentCount_ == 0 || segmentModes_[segmentCount_ - 1] != mode) {
            segmentModes_[segmentCount_] = mode;
            ++segmentCount_;
        }
        const int32_t step = mode == QrModeKanji ? 2 : 1;
        segmentLengths_[segmentCount_ - 1] += step;
        i += step;
    }
}

// Pass 2: a numeric segment beside an alphanumeric one joins it, or joins a byte neighbour,
// whichever the bit costs favour.
void QrEncoder::MergeNumericAlphanumeric(int32_t group)
{
    int32_t i = 0;
    while (i < segmentCount_ - 1) {
        const uint8_t m0 = segmentModes_[i];
        const uint8_t m1 = segmentModes_[i + 1];
        const bool pair = (m0 == QrModeNumeric && m1 == QrModeAlphanumeric) ||
                          (m0 == QrModeAlphanumeric && m1 == QrModeNumeric);
        if (!pair) {
            ++i;
            continue;
        }
        const int32_t a = SegmentCost(i, group) + SegmentCost(i + 1, group);
        const int32_t c = SegmentBitLength(QrModeAlphanumeric, segmentLengths_[i] + segmentLengths_[i + 1], group);
        if (a <= c) {
            ++i;  // a tie keeps the segments apart
            continue;
        }
        int32_t left = 0;
        if (i >= 1 && segmentModes_[i - 1] == QrModeByte) {
            left = SegmentBitLength(QrModeByte, segmentLengths_[i - 1] + segmentLengths_[i], group) +
                   SegmentCost(i + 1, group);
            if (left > SegmentBitLength(QrModeByte, segmentLengths_[i - 1], group) + c) left = 0;
        }
        int32_t right = 0;
        if (i < segmentCount_ - 2 && segmentModes_[i + 2] == QrModeByte) {
            right = SegmentBitLength(QrModeByte, segmentLengths_[i + 1] + segmentLengths_[i + 2], group) +
                    SegmentCost(i, group);
            if (right > SegmentBitLength(QrModeByte, segmentLengths_[i + 2], group) + c) right = 0;
        }
        const bool takeLeft = left != 0 && (right == 0 || left < right);
        const bool takeRight = right != 0 && !takeLeft;
        if (takeLeft) {
            segmentLengths_[i - 1] += segmentLengths_[i];
            RemoveSegment(i);
        } else if (takeRight) {
            segmentModes_[i + 1] = QrModeByte;
            segmentLengths_[i + 1] += segmentLengths_[i + 2];
            RemoveSegment(i + 2);
        } else {
            if (i < segmentCount_ - 2 && segmentModes_[i + 2] == QrModeAlphanumeric) {
                segmentLengths_[i + 1] += segmentLengths_[i + 2];
                RemoveSegment(i + 2);
            }
            segmentModes_[i] = QrModeAlphanumeric;
            segmentLengths_[i] += segmentLengths_[i + 1];
            RemoveSegment(i + 1);
            if (i >= 1 && segmentModes_[i - 1] == QrModeAlphanumeric) {
                segmentLengths_[i - 1] += segmentLengths_[i];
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
    while (i < segmentCount_ - 1) {
        const int32_t a = SegmentCost(i, group) + SegmentCost(i + 1, group);
        int32_t b = SegmentBitLength(QrModeByte, segmentLengths_[i] + segmentLengths_[i + 1], group);
        if (i >= 1 && segmentModes_[i - 1] == QrModeByte) b -= byteHeader;
        if (i < segmentCount_ - 2 && segmentModes_[i + 2] == QrModeByte) b -= byteHeader;
        if (a <= b) {
            ++i;
            continue;
        }
        if (i >= 1 && segmentModes_[i - 1] == QrModeByte) {
            segmentLengths_[i - 1] += segmentLengths_[i];
            RemoveSegment(i);
            --i;
        }
        if (i < segmentCount_ - 2 && segmentModes_[i + 2] == QrModeByte) {
            segmentLengths_[i + 1] += segmentLengths_[i + 2];
            RemoveSegment(i + 2);
        }
        segmentModes_[i] = QrModeByte;
        segmentLengths_[i] += segmentLengths_[i + 1];
        RemoveSegment(i + 1);
        if (i >= 1) --i;
    }
}

// Pass 4: mode indicator, character count and characters of every segment.
void QrEncoder::EmitSegments(const uint8_t* text, int32_t group)
{
    dataBitCount_ = 0;
    std::memset(dataCodewords_, 0, sizeof(dataCodewords_));
    int32_t p = 0;
    for (int32_t s = 0; s < segmentCount_ && dataBitCount_ != -1; ++s) {
        const uint8_t mode = segmentModes_[s];
        const int32_t n = segmentLengths_[s];
        const int32_t w = QrCountLength[mode][group];
        const uint32_t count = static_cast<uint32_t>(mode == QrModeKanji ? n / 2 : n);
        dataBitCount_ = AppendBits(dataBitCount_, QrModeIndicator[mode], 4);
        dataBitCount_ = AppendBits(dataBitCount_, count & ((1u << w) - 1), w);
        const uint8_t* c = text + p;
        switch (mode) {
        case QrModeNumeric: {
            int32_t k = 0;
            for (; k + 3 <= n; k += 3) {
                dataBitCount_ = AppendBits(dataBitCount_, (c[k] - '0') * 100u + (c[k + 1] - '0') * 10u + (c[k + 2] - '0'), 10);
            }
            if (n - k == 2) {
                dataBitCount_ = AppendBits(dataBitCount_, (c[k] - '0') * 10u + (c[k + 1] - '0'), 7);
            } else if (n - k == 1) {
                dataBitCount_ = AppendBits(dataBitCount_, c[k] - '0', 4);
            }
            break;
        }
        case QrModeAlphanumeric: {
            int32_t k = 0;
            for (; k + 2 <= n; k += 2) {
                dataBitCount_ = AppendBits(
                    dataBitCount_,
                    static_cast<uint32_t>(AlphanumericValue(c[k]) * 45 + AlphanumericValue(c[k + 1])), 11);
            }
            if (k < n) dataBitCount_ = AppendBits(dataBitCount_, static_cast<uint32_t>(AlphanumericValue(c[k])), 6);
            break;
        }
        case QrModeByte:
            for (int32_t k = 0; k < n && dataBitCount_ != -1; ++k) dataBitCount_ = AppendBits(dataBitCount_, c[k], 8);
            break;
        default:
            for (int32_t k = 0; k + 2 <= n; k += 2) dataBitCount_ = AppendBits(dataBitCount_, KanjiValue(c[k], c[k + 1]), 13);
            break;
        }
        p += n;
    }
}

void QrEncoder::InterleaveBlocks()
{
    const QrVersionInfo& info = QrVersionTable[version];
    totalCodewords_ = info.totalCodewords;
    std::memset(finalCodewords_, 0, static_cast<size_t>(totalCodewords_));
    const QrBlockGroup& g1 = info.groups[ecLevel_][0];
    const QrBlockGroup& g2 = info.groups[ecLevel_][1];
    const int32_t blocks = g1.blocks + g2.blocks;
    const int32_t d1 = g1.dataCodewords;
    const int32_t eccPerBlock = g1.totalCodewords - g1.dataCodewords;
    const int32_t capacity = info.dataCodewords[ecLevel_];
    assert(g1.blocks * g1.dataCodewords + g2.blocks * g2.dataCodewords == capacity);

    const uint8_t* block = dataCodewords_;
    for (int32_t k = 0; k < blocks; ++k) {
        const int32_t dlen = k < g1.blocks ? d1 : g2.dataCodewords;
        for (int32_t j = 0; j < d1; ++j) finalCodewords_[j * blocks + k] = block[j];
        // The longer blocks' last data codeword follows all the others.
        if (k >= g1.blocks) finalCodewords_[d1 * blocks + (k - g1.blocks)] = block[d1];
        ComputeBlockEcc(block, dlen, eccPerBlock);
        for (int32_t e = 0; e < eccPerBlock; ++e) finalCodewords_[capacity + e * blocks + k] = rsWork_[e];
        block += dlen;
    }
}

// Remainder of data(x) * x^n divided by the generator polynomial, left in rsWork_[0 .. n-1].
void QrEncoder::ComputeBlockEcc(const uint8_t* data, int32_t dlen, int32_t n)
{
    assert(dlen + n <= kQrMaxBlockCodewords);
    std::memset(rsWork_, 0, sizeof(rsWork_));
    std::memcpy(rsWork_, data, static_cast<size_t>(dlen));
    const uint8_t* g = QrGenerator(n);
    const int32_t last = n + dlen - 2;
    for (int32_t step = 0; step < dlen; ++step) {
        const uint8_t lead = rsWork_[0];
        int32_t j = 0;
        if (lead != 0) {
            const int32_t logLead = QrGfLog[lead];
            for (; j < n; ++j) rsWork_[j] = static_cast<uint8_t>(rsWork_[j + 1] ^ QrGfExp[(logLead + g[j]) % 255]);
        }
        for (; j <= last; ++j) rsWork_[j] = rsWork_[j + 1];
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
    const int32_t totalBits = totalCodewords_ * 8;
    int32_t bit = 0;
    int32_t x = size - 1;
    int32_t y = size - 1;
    int32_t direction = -1;
    // Two-column strips from the right, upward and downward in turn, skipping the timing column.
    while (bit < totalBits && x >= 1) {
        for (int32_t k = 0; k < 2 && bit < totalBits; ++k) {
            uint8_t& cell = modules[x - k][y];
            if (cell & FunctionModule) continue;
            cell |= static_cast<uint8_t>(((finalCodewords_[bit >> 3] >> (7 - (bit & 7))) & 1) << 1);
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

// Every mask pattern repeats every 6 columns and every 12 rows.
constexpr int32_t kMaskColumns = 6;
constexpr int32_t kMaskRows = 12;

constexpr bool MaskCondition(int32_t mask, int32_t x, int32_t y)
{
    switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return (x * y) % 2 + (x * y) % 3 == 0;
    case 6: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    default: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    }
}

}  // namespace

void QrEncoder::ApplyMask(int32_t mask)
{
    const int32_t size = symbolSize;
    // The condition of each cell of a column, for the six column classes.
    uint8_t condition[kMaskColumns][kQrMaxSize + 8];
    for (int32_t cx = 0; cx < kMaskColumns; ++cx) {
        for (int32_t y = 0; y < size; ++y) condition[cx][y] = MaskCondition(mask, cx, y % kMaskRows) ? 1 : 0;
    }
    // MaskedBit = DataBit XOR condition, eight cells at a time; function modules keep their value.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const int32_t whole = size & ~7;
    for (int32_t x = 0; x < size; ++x) {
        uint8_t* column = modules[x];
        const uint8_t* cond = condition[x % kMaskColumns];
        for (int32_t y = 0; y < whole; y += 8) {
            uint64_t cells;
            uint64_t flip;
            std::memcpy(&cells, column + y, 8);
            std::memcpy(&flip, cond + y, 8);
            const uint64_t function = ((cells >> 5) & kOnes) * 0xFF;
            const uint64_t masked = (cells & ~kOnes) | (((cells >> 1) ^ flip) & kOnes);
            cells = (cells & function) | (masked & ~function);
            std::memcpy(column + y, &cells, 8);
        }
        for (int32_t y = whole; y < size; ++y) {
            const uint8_t cell = column[y];
            if (cell & FunctionModule) continue;
            column[y] = static_cast<uint8_t>((cell & ~MaskedBit) | (((cell >> 1) ^ cond[y]) & 1));
        }
    }
}

void QrEncoder::PlaceFormatInformation(int32_t mask)
{
    const int32_t size = symbolSize;
    const uint32_t data = (static_cast<uint32_t>(QrLevelIndicator[ecLevel_]) << 3) + static_cast<uint32_t>(mask);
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

namespace {

// One row or column of at most 177 modules as bits, module i in bit i % 64 of word i / 64,
// 1 for dark. Bits at and beyond the line's length are 0.
struct PackedLine {
    uint64_t w[3];
};

// Bit i of the result is module i + k (k > 0: later modules), 0 outside the line.
inline PackedLine ShiftDown(const PackedLine& a, int k)
{
    return {{(a.w[0] >> k) | (a.w[1] << (64 - k)), (a.w[1] >> k) | (a.w[2] << (64 - k)), a.w[2] >> k}};
}

// Bit i of the result is module i - 1, 0 for the first.
inline PackedLine ShiftUp1(const PackedLine& a)
{
    return {{a.w[0] << 1, (a.w[1] << 1) | (a.w[0] >> 63), (a.w[2] << 1) | (a.w[1] >> 63)}};
}

inline PackedLine operator&(const PackedLine& a, const PackedLine& b)
{
    return {{a.w[0] & b.w[0], a.w[1] & b.w[1], a.w[2] & b.w[2]}};
}

inline PackedLine AndNot(const PackedLine& a, const PackedLine& b)
{
    return {{a.w[0] & ~b.w[0], a.w[1] & ~b.w[1], a.w[2] & ~b.w[2]}};
}

inline int32_t PopCount64(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int32_t>((v * 0x0101010101010101u) >> 56);
}

inline int32_t PopCount(const PackedLine& a)
{
    return PopCount64(a.w[0]) + PopCount64(a.w[1]) + PopCount64(a.w[2]);
}

inline int32_t TrailingZeros(uint64_t v)
{
    return __builtin_ctzll(v);
}

// Whether each of 8 consecutive cells is dark, as bits 0 to 7.
inline uint64_t DarkBits8(const uint8_t* cells)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(cells[i]) << (8 * i);
    // A byte with a dark flag becomes 0x80 (no flag byte exceeds 0x11, so nothing carries).
    v = ((v & 0x1111111111111111u) + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u;
    return ((v >> 7) * 0x0102040810204080u) >> 56;
}

// Transposes an 8 x 8 bit block: bit 8 * i + j goes to bit 8 * j + i.
inline uint64_t Transpose8(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAu;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCu;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0u;
    return x ^ t ^ (t << 28);
}

inline bool BitAt(const PackedLine& a, int32_t i, int32_t n)
{
    return i >= 0 && i < n && ((a.w[i >> 6] >> (i & 63)) & 1) != 0;
}

// All n modules set.
PackedLine FullLine(int32_t n)
{
    PackedLine full{{0, 0, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t bits = n - 64 * i;
        full.w[i] = bits >= 64 ? ~uint64_t{0} : bits > 0 ? (uint64_t{1} << bits) - 1 : 0;
    }
    return full;
}

// Rule 1 for the modules set in `line`: each maximal run of L >= 5 adds L - 2, which is
// (L - 4) starts of five in a row plus 2 for the run's own start.
int32_t RunPenalty(const PackedLine& line)
{
    PackedLine five = line & ShiftDown(line, 1);
    five = five & ShiftDown(five, 2);
    five = five & ShiftDown(line, 4);
    return PopCount(five) + 2 * PopCount(AndNot(five, ShiftUp1(five)));
}

// Rules 1 and 3 over one line of n modules.
int32_t LinePenalty(const PackedLine& dark, const PackedLine& full, int32_t n)
{
    const PackedLine light = AndNot(full, dark);
    int32_t penalty = RunPenalty(dark) + RunPenalty(light);

    // 1011101 starting at j, with light (or the edge) at j - 1 and j + 7.
    PackedLine finder = AndNot(dark, ShiftDown(dark, 1));
    finder = finder & ShiftDown(dark, 2) & ShiftDown(dark, 3) & ShiftDown(dark, 4);
    finder = AndNot(finder, ShiftDown(dark, 5)) & ShiftDown(dark, 6);
    finder = AndNot(AndNot(finder, ShiftUp1(dark)), ShiftDown(dark, 7));
    for (int32_t word = 0; word < 3; ++word) {
        for (uint64_t bits = finder.w[word]; bits != 0; bits &= bits - 1) {
            const int32_t j = word * 64 + TrailingZeros(bits);
            // The wider light zone, inside the symbol, on one side at least.
            const bool leftLight = !BitAt(dark, j - 2, n) && !BitAt(dark, j - 3, n) && !BitAt(dark, j - 4, n);
            const bool rightLight = !BitAt(dark, j + 8, n) && !BitAt(dark, j + 9, n) && !BitAt(dark, j + 10, n);
            if (leftLight || rightLight) penalty += 40;
        }
    }
    return penalty;
}

}  // namespace

int32_t QrEncoder::MaskPenalty() const
{
    return MaskPenaltyOf(modules, symbolSize);
}

int32_t QrEncoder::MaskPenaltyOf(const uint8_t (&modules)[kQrMaxSize][kQrMaxSize], int32_t size)
{
    PackedLine columns[kQrMaxSize];
    PackedLine rows[kQrMaxSize];
    std::memset(columns, 0, sizeof(PackedLine) * static_cast<size_t>(size));
    std::memset(rows, 0, sizeof(PackedLine) * static_cast<size_t>(size));
    // Columns eight cells at a time; cells beyond the last whole group one by one.
    const int32_t whole = size & ~7;
    for (int32_t x = 0; x < size; ++x) {
        const uint8_t* column = modules[x];
        PackedLine& packed = columns[x];
        for (int32_t y = 0; y < whole; y += 8) packed.w[y >> 6] |= DarkBits8(column + y) << (y & 63);
        for (int32_t y = whole; y < size; ++y) {
            packed.w[y >> 6] |= static_cast<uint64_t>((column[y] & DarkFlags) != 0) << (y & 63);
        }
    }
    // Rows from the columns, one 8 x 8 block at a time.
    for (int32_t x0 = 0; x0 < size; x0 += 8) {
        for (int32_t y0 = 0; y0 < size; y0 += 8) {
            uint64_t block = 0;
            for (int32_t i = 0; i < 8 && x0 + i < size; ++i) {
                block |= ((columns[x0 + i].w[y0 >> 6] >> (y0 & 63)) & 0xFF) << (8 * i);
            }
            block = Transpose8(block);
            for (int32_t j = 0; j < 8 && y0 + j < size; ++j) {
                rows[y0 + j].w[x0 >> 6] |= ((block >> (8 * j)) & 0xFF) << (x0 & 63);
            }
        }
    }

    const PackedLine full = FullLine(size);
    int32_t penalty = 0;
    int32_t dark = 0;
    for (int32_t i = 0; i < size; ++i) {
        penalty += LinePenalty(columns[i], full, size) + LinePenalty(rows[i], full, size);
        dark += PopCount(columns[i]);
    }

    // Rule 2: every 2 x 2 square of one colour. In rows y and y + 1 the square at x is uniform
    // when both rows agree at x and at x + 1 and row y agrees with itself from x to x + 1.
    const PackedLine pairs = FullLine(size - 1);
    for (int32_t y = 0; y + 1 < size; ++y) {
        const PackedLine& a = rows[y];
        const PackedLine& b = rows[y + 1];
        PackedLine same{{~(a.w[0] ^ b.w[0]), ~(a.w[1] ^ b.w[1]), ~(a.w[2] ^ b.w[2])}};
        const PackedLine next = ShiftDown(a, 1);
        const PackedLine flat{{~(a.w[0] ^ next.w[0]), ~(a.w[1] ^ next.w[1]), ~(a.w[2] ^ next.w[2])}};
        same = same & ShiftDown(same, 1) & flat & pairs;
        penalty += 3 * PopCount(same);
    }

    // Rule 4: balance of light and dark.
    const int32_t light = size * size - dark;
    const int32_t p = 100 * light / (size * size);
    penalty += 10 * (std::abs(50 - p) / 5);
    return penalty;
}
