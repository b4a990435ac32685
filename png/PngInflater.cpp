#include "png/PngInflater.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "png/PngReader.h"
#include "png/Trace.h"

namespace {

std::atomic<int32_t> g_liveNodes{0};

constexpr int kMaxCodeLength = 15;
constexpr int kLiteralLengthSymbols = 288;  // the fixed alphabet, 286 and 287 included
constexpr int kMaxLiteralLengthCodes = 286;  // HLIT + 257 of a valid stream
constexpr int kMaxDistanceCodes = 32;        // HDIST + 1
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kLastLengthSymbol = 285;

// Bits resolved by the first-level lookup of each tree.
constexpr int kLiteralTableBits = 11;
constexpr int kDistanceTableBits = 8;
constexpr int kCodeLengthTableBits = 7;

// Output gathered before it is handed to the sink in one run (beyond the window).
constexpr size_t kOutputRun = size_t{1} << 16;
// Room after the run for two literals, the longest match and the overrun of its copy.
constexpr size_t kOutputSlack = 2 + 258 + 64;

// Order of the code-length code lengths in a dynamic block header.
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                          11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length symbols 257 to 285: base length and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 0 to 29: base distance and extra bits.
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A distance code of the fixed codes: five bits, the first one read being the most
// significant, taken least significant first.
constexpr uint32_t FixedDistanceCode(uint32_t b)
{
    return ((b & 1) << 4) | ((b & 2) << 2) | (b & 4) | ((b & 8) >> 2) | ((b & 16) >> 4);
}

// A lookup entry: what the next bits of the input lead to.
//   bits 0-4   bits taken (a leaf's depth, or the depth at which a child is missing)
//   bits 5-6   kind
//   bit 7      set for a leaf whose symbol is below 256 (a literal)
//   bits 8-11  size in bits of the second-level table (kind kSub)
//   bits 16-31 symbol (kLeaf) or offset of the second-level table (kSub)
enum EntryKind : uint32_t { kLeaf = 0, kMissing = 1, kSub = 2 };

constexpr uint32_t kLiteralFlag = 0x80;

constexpr uint32_t MakeEntry(EntryKind kind, uint32_t bits, uint32_t value, uint32_t subBits = 0)
{
    const uint32_t literal = kind == kLeaf && value < 256 ? kLiteralFlag : 0;
    return value << 16 | subBits << 8 | literal | static_cast<uint32_t>(kind) << 5 | bits;
}
constexpr uint32_t EntryBits(uint32_t e) { return e & 0x1F; }
constexpr uint32_t EntryKindOf(uint32_t e) { return (e >> 5) & 3; }
constexpr uint32_t EntrySubBits(uint32_t e) { return (e >> 8) & 0xF; }
constexpr uint32_t EntryValue(uint32_t e) { return e >> 16; }

// The entry for the bits at the bottom of `bits`, with a second-level table resolved: its
// bit count is then the whole count from the root.
inline uint32_t LookupIn(const uint32_t* table, int tableBits, uint64_t bits)
{
    const uint32_t e = table[bits & ((uint64_t{1} << tableBits) - 1)];
    if (EntryKindOf(e) != kSub) [[likely]]
        return e;
    const uint32_t sub = EntrySubBits(e);
    const uint32_t f = table[EntryValue(e) + ((bits >> tableBits) & ((uint64_t{1} << sub) - 1))];
    return f + static_cast<uint32_t>(tableBits);
}

struct HuffmanNode {
    int32_t child[2] = {-1, -1};  // 0 left, 1 right; -1 absent
    int32_t value = 0x7FFFFFFF;
};

// A binary code tree built from code lengths with canonical codes, and the lookup table
// that gives, for every pattern of the next bits, what the bit-by-bit walk of the tree would
// reach: a leaf, a missing child, or (for long codes) a second-level table.
class HuffmanTree {
public:
    HuffmanTree() = default;
    ~HuffmanTree() { Release(); }
    HuffmanTree(const HuffmanTree&) = delete;
    HuffmanTree& operator=(const HuffmanTree&) = delete;

    void Build(const uint8_t* lengths, int count, int tableBits)
    {
        Release();
        // Canonical codes: count the codes of each length, find the first code of each
        // length, then number the symbols of each length in symbol order.
        int lengthCount[kMaxCodeLength + 1] = {};
        for (int i = 0; i < count; ++i) {
            if (lengths[i] != 0) ++lengthCount[lengths[i]];
        }
        int nextCode[kMaxCodeLength + 1] = {};
        int code = 0;
        for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
            code = (code + lengthCount[bits - 1]) << 1;
            nextCode[bits] = code;
        }
        nodes_.reserve(static_cast<size_t>(count) * 4 + 1);
        nodes_.emplace_back();
        for (int symbol = 0; symbol < count; ++symbol) {
            const int length = lengths[symbol];
            if (length == 0) continue;
            const int symbolCode = nextCode[length]++;
            int32_t node = 0;
            for (int bit = length - 1; bit >= 0; --bit) {
                const int side = (symbolCode >> bit) & 1;
                int32_t next = nodes_[static_cast<size_t>(node)].child[side];
                if (next < 0) {
                    next = static_cast<int32_t>(nodes_.size());
                    nodes_[static_cast<size_t>(node)].child[side] = next;
                    nodes_.emplace_back();
                }
                node = next;
            }
            nodes_[static_cast<size_t>(node)].value = symbol;
        }
        counted_ = static_cast<int32_t>(nodes_.size());
        g_liveNodes += counted_;

        tableBits_ = tableBits;
        table_.assign(size_t{1} << tableBits, 0);
        Fill(0, tableBits, 0, 0, 0);
    }

    void Release()
    {
        if (counted_ != 0) g_liveNodes -= counted_;
        counted_ = 0;
        nodes_.clear();
        table_.clear();
    }

    uint32_t Lookup(uint64_t bits) const { return LookupIn(table_.data(), tableBits_, bits); }

    const uint32_t* Table() const { return table_.data(); }
    int TableBits() const { return tableBits_; }

private:
    bool IsLeaf(int32_t node) const
    {
        const HuffmanNode& n = nodes_[static_cast<size_t>(node)];
        return n.child[0] < 0 && n.child[1] < 0;
    }

    // Bits a walk from `node` may still take before it ends at a leaf or a missing child.
    int Depth(int32_t node) const
    {
        if (IsLeaf(node)) return 0;
        int deepest = 0;
        for (int side = 0; side < 2; ++side) {
            const int32_t c = nodes_[static_cast<size_t>(node)].child[side];
            const int d = c < 0 ? 0 : Depth(c);
            if (d > deepest) deepest = d;
        }
        return 1 + deepest;
    }

    // Fills the entries of the table at `base` (of `bits` bits) below `node`, which the walk
    // reaches after the `depth` bits in `prefix` (the first bit read in bit 0).
    void Fill(size_t base, int bits, int32_t node, int depth, uint32_t prefix)
    {
        // The walk takes a bit before it looks at a node, so a lone root is no leaf.
        if (depth > 0 && IsLeaf(node)) {
            const uint32_t e = MakeEntry(kLeaf, static_cast<uint32_t>(depth),
                                         static_cast<uint32_t>(nodes_[static_cast<size_t>(node)].value) & 0xFFFF);
            for (uint32_t k = 0; k < (1u << (bits - depth)); ++k) table_[base + (prefix | k << depth)] = e;
            return;
        }
        if (depth == bits) {
            const int subBits = Depth(node);
            const size_t offset = table_.size();
            table_.resize(offset + (size_t{1} << subBits), 0);
            table_[base + prefix] = MakeEntry(kSub, static_cast<uint32_t>(bits), static_cast<uint32_t>(offset),
                                              static_cast<uint32_t>(subBits));
            Fill(offset, subBits, node, 0, 0);
            return;
        }
        for (int side = 0; side < 2; ++side) {
            const int32_t c = nodes_[static_cast<size_t>(node)].child[side];
            const uint32_t p = prefix | static_cast<uint32_t>(side) << depth;
            if (c < 0) {
                const uint32_t e = MakeEntry(kMissing, static_cast<uint32_t>(depth + 1), 0);
                for (uint32_t k = 0; k < (1u << (bits - depth - 1)); ++k) table_[base + (p | k << (depth + 1))] = e;
            } else {
                Fill(base, bits, c, depth + 1, p);
            }
        }
    }

    std::vector<HuffmanNode> nodes_;
    std::vector<uint32_t> table_;
    int tableBits_ = 0;
    int32_t counted_ = 0;
};

inline uint64_t LoadLittleEndian64(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// The bit reader's state, kept in locals by the decoding loop.
struct BitState {
    uint64_t buffer = 0;  // the next bits, first one in bit 0
    uint32_t count = 0;   // valid bits in buffer
    size_t pos = 0;       // next byte to load; may pass the end while zero bits are read
};

// The next n bits (n <= 32), left in the buffer.
[[gnu::always_inline]] inline uint32_t PeekBits(const BitState& s, uint32_t n)
{
    return static_cast<uint32_t>(s.buffer & ((uint64_t{1} << n) - 1));
}

[[gnu::always_inline]] inline void ConsumeBits(BitState& s, uint32_t n)
{
    s.buffer >>= n;
    s.count -= n;
}

[[gnu::always_inline]] inline uint32_t TakeBits(BitState& s, uint32_t n)
{
    const uint32_t v = PeekBits(s, n);
    ConsumeBits(s, n);
    return v;
}

// Bits taken from the start of the input.
[[gnu::always_inline]] inline uint64_t ConsumedBits(const BitState& s)
{
    return static_cast<uint64_t>(s.pos) * 8 - s.count;
}

// Copies `length` bytes from `distance` back to `out` and returns the new end; it may
// write up to 63 bytes beyond.
[[gnu::always_inline]] inline size_t CopyMatch(uint8_t* history, size_t out, size_t length, size_t distance)
{
    uint8_t* dst = history + out;
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + 8, src + 8, 8);
        for (size_t k = 16; k < length; k += 8) std::memcpy(dst + k, src + k, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (size_t k = 0; k < length; ++k) dst[k] = src[k];
    }
    return out + length;
}

// Tops the buffer up to at least 56 bits from at least 8 bytes still ahead in the input.
[[gnu::always_inline]] inline void RefillFromInside(BitState& s, const uint8_t* in)
{
    s.buffer |= LoadLittleEndian64(in + s.pos) << s.count;
    s.pos += (63 - s.count) >> 3;
    s.count |= 56;
}

// Tops the buffer up to at least 56 bits (at most 63). Past the end the input reads as zero bits;
// every reader checks the position against the input's end where it matters.
[[gnu::always_inline]] inline void RefillBits(BitState& s, const uint8_t* in, size_t length)
{
    if (s.pos + 8 <= length) [[likely]] {
        RefillFromInside(s, in);
    } else {
        while (s.count < 56) {
            const uint64_t b = s.pos < length ? in[s.pos] : 0;
            s.buffer |= b << s.count;
            ++s.pos;
            s.count += 8;
        }
    }
}

// The literal/length and distance lookup tables of a block.
struct BlockCodes {
    const uint32_t* literalTable;
    int literalBits;
    const uint32_t* distanceTable;
    int distanceBits;
    bool fixed;  // the fixed codes: distances are five bits, not looked up
};

enum class MatchStatus { kOk, kMissingDistance, kBadDistance };

struct Match {
    size_t length = 0;
    size_t distance = 0;
    uint32_t missingBits = 0;  // with kMissingDistance: bits up to the missing child
};

// The length of length symbol `symbol` (257 to 285) and the distance that follows it, read
// from bits already in the buffer (at most 48 of them).
[[gnu::always_inline]] inline MatchStatus DecodeMatch(BitState& s, uint32_t symbol, const BlockCodes& codes, Match& m)
{
    const uint32_t index = symbol - 257;
    m.length = kLengthBase[index] + TakeBits(s, kLengthExtra[index]);
    uint32_t code;
    if (codes.fixed) {
        code = FixedDistanceCode(TakeBits(s, 5));
    } else {
        const uint32_t d = LookupIn(codes.distanceTable, codes.distanceBits, s.buffer);
        if (EntryKindOf(d) == kMissing) [[unlikely]] {
            m.missingBits = EntryBits(d);
            return MatchStatus::kMissingDistance;
        }
        ConsumeBits(s, EntryBits(d));
        code = EntryValue(d);
    }
    // Distance codes 30 and 31 have no distance.
    if (code >= 30) [[unlikely]]
        return MatchStatus::kBadDistance;
    m.distance = kDistanceBase[code] + TakeBits(s, kDistanceExtra[code]);
    return MatchStatus::kOk;
}

// How a run of symbols ended.
enum class Step {
    kMore,        // near an end of the input or of the output: the careful path goes on
    kBlockEnd,
    kNullNode,    // a code that no symbol has
    kFailed,
};

// The fast loop: while every buffered bit lies inside the input no step can reach its end,
// and while the output has room for the longest step no step needs the window slid.
[[gnu::always_inline]] inline Step FastSymbols(const BlockCodes& codes, const uint8_t* in, size_t inLength,
                                               uint8_t* history, size_t slideAt, size_t windowMask, BitState& s,
                                               size_t& out)
{
    const uint32_t* const literalTable = codes.literalTable;
    const uint32_t literalMask = (1u << codes.literalBits) - 1;
    while (s.pos + 16 <= inLength && out < slideAt) {
        RefillFromInside(s, in);
        uint32_t e = literalTable[s.buffer & literalMask];
        if (e & kLiteralFlag) {
            // Up to two literals from one refill (at most 30 bits).
            ConsumeBits(s, EntryBits(e));
            history[out++] = static_cast<uint8_t>(EntryValue(e));
            e = literalTable[s.buffer & literalMask];
            if (e & kLiteralFlag) {
                ConsumeBits(s, EntryBits(e));
                history[out++] = static_cast<uint8_t>(EntryValue(e));
                continue;
            }
        }
        if (EntryKindOf(e) == kSub) e = LookupIn(literalTable, codes.literalBits, s.buffer);
        if (EntryKindOf(e) == kMissing) [[unlikely]]
            return Step::kNullNode;
        ConsumeBits(s, EntryBits(e));
        const uint32_t symbol = EntryValue(e);
        if (symbol < 256) {
            history[out++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) return Step::kBlockEnd;
        if (symbol > kLastLengthSymbol) continue;
        RefillFromInside(s, in);
        Match m;
        const MatchStatus status = DecodeMatch(s, symbol, codes, m);
        if (status == MatchStatus::kMissingDistance) [[unlikely]]
            return Step::kNullNode;
        if (status == MatchStatus::kBadDistance) [[unlikely]]
            return Step::kFailed;
        out = CopyMatch(history, out, m.length, ((m.distance - 1) & windowMask) + 1);
    }
    return Step::kMore;
}

enum class Outcome {
    kGoOn,        // the block ended normally
    kFailed,      // a failure; its trace line (if any) has been written
};

// One decompression: the input and its bit position, the window and the trees.
class Inflate {
public:
    Inflate(PngReader* sink, const uint8_t* input, size_t length)
        : sink_(sink), in_(input), length_(length), limit_(static_cast<uint64_t>(length) * 8)
    {
    }

    int32_t Run();

private:
    // ---- bits ----
    void Refill() { RefillBits(bits_, in_, length_); }
    uint64_t Consumed() const { return ConsumedBits(bits_); }
    // Takes n bits (n <= 32) that must lie inside the input.
    bool TakeChecked(uint32_t n, uint32_t& value)
    {
        Refill();
        if (Consumed() + n > limit_) return false;
        value = TakeBits(bits_, n);
        return true;
    }
    size_t BytePosition() const { return static_cast<size_t>(Consumed() >> 3); }
    uint32_t BitMask() const { return 1u << (Consumed() & 7); }

    // ---- output ----
    bool Flush()
    {
        const size_t n = out_ - delivered_;
        if (n == 0) return true;
        const size_t taken = sink_->PutBytes(history_.get() + delivered_, n);
        handed_ += taken;
        delivered_ += taken;
        return taken == n;
    }
    // Hands over what is pending and moves the last window's worth of output to the front.
    bool Slide()
    {
        if (!Flush()) return false;
        std::memmove(history_.get(), history_.get() + out_ - window_, window_);
        out_ = window_;
        delivered_ = window_;
        return true;
    }

    Outcome Header();
    Outcome StoredBlock();
    Outcome ReadCodeDefinitions(uint8_t* lengths, int& literalCount, int& distanceCount);
    Outcome HuffmanBlock(bool fixed);
    Outcome DecodeSymbols(bool fixed);
    Outcome Fail()
    {
        Flush();
        return Outcome::kFailed;
    }
    Outcome NullNode()
    {
        if (!Flush()) return Outcome::kFailed;
        Trace("Huffman Decompression: Reached NULL node.\n");
        return Outcome::kFailed;
    }

    PngReader* sink_;
    const uint8_t* in_;
    size_t length_;
    uint64_t limit_;  // bits in the input

    BitState bits_;

    // The output: the window's worth of history (zero before the first byte), then the
    // bytes not yet handed over from delivered_ to out_.
    struct FreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    std::unique_ptr<uint8_t[], FreeBlock> history_;
    size_t window_ = 0;
    size_t out_ = 0;
    size_t delivered_ = 0;
    size_t slideAt_ = 0;
    uint64_t handed_ = 0;

    HuffmanTree literals_;
    HuffmanTree distances_;
};

Outcome Inflate::Header()
{
    const uint32_t cmf = length_ > 0 ? in_[0] : 0;
    const uint32_t flg = length_ > 1 ? in_[1] : 0;
    bits_.pos = 2;
    if ((cmf & 0x0F) != 8) {
        Trace("Unsupported compression method! (%d)\n", static_cast<int>(cmf & 0x0F));
        return Outcome::kFailed;
    }
    const uint32_t cinfo = cmf >> 4;
    window_ = size_t{1} << (cinfo + 8);
    Trace("cInfo=%d, Window Size=%d\n", static_cast<int>(cinfo), static_cast<int>(window_));
    const size_t run = window_ > kOutputRun ? window_ : kOutputRun;
    history_.reset(static_cast<uint8_t*>(std::calloc(window_ + run + kOutputSlack, 1)));
    if (!history_) return Outcome::kFailed;
    out_ = window_;
    delivered_ = window_;
    slideAt_ = window_ + run;
    Trace("fCheck=%d fDict=%d fLevel=%d\n", static_cast<int>(flg & 0x0F), static_cast<int>((flg >> 5) & 1),
          static_cast<int>(flg >> 6));
    if (flg & 0x20) {
        Trace("PNG is not supposed to have a preset dictionary.\n");
        return Outcome::kFailed;
    }
    return Outcome::kGoOn;
}

int32_t Inflate::Run()
{
    Trace("Begin zLib block length=%d bytePtr=%d bitPtr=0x%02x\n", static_cast<int>(length_), 0, 1);
    if (Header() != Outcome::kGoOn) return 0;
    for (;;) {
        Refill();
        const uint32_t final = TakeBits(bits_, 1);
        const uint32_t type = TakeBits(bits_, 2);
        if (BytePosition() >= length_) {
            Trace("Buffer overflow\n");
            return 0;
        }
        Trace("bFinal=%d bType=%d\n", static_cast<int>(final), static_cast<int>(type));
        Outcome outcome = Outcome::kFailed;
        if (type == 0) {
            outcome = StoredBlock();
        } else if (type == 1) {
            outcome = HuffmanBlock(true);
        } else if (type == 2) {
            outcome = HuffmanBlock(false);
        } else {
            Trace("Unknown compression type (bType=3)\n");
        }
        if (outcome == Outcome::kGoOn && !Flush()) outcome = Outcome::kFailed;
        literals_.Release();
        distances_.Release();
        if (outcome != Outcome::kGoOn) return 0;
        if (final) break;
    }
    history_.reset();
    Trace("End zLib block length=%d bytePtr=%d bitPtr=0x%02x\n", static_cast<int>(length_),
          static_cast<int>(BytePosition()), static_cast<int>(BitMask()));
    Trace("Huffman Tree Leak Tracker = %d\n", HuffmanLeakTracker());
    Trace("Output %d bytes.\n", static_cast<int>(static_cast<uint32_t>(handed_)));
    return 1;
}

Outcome Inflate::StoredBlock()
{
    // The block starts at the next byte boundary.
    ConsumeBits(bits_, bits_.count & 7);
    size_t pos = BytePosition();
    if (pos >= length_) {
        Trace("Buffer overflow\n");
        return Outcome::kFailed;
    }
    // LEN, then NLEN (not compared).
    if (length_ - pos < 4) return Outcome::kFailed;
    const size_t len = in_[pos] | static_cast<size_t>(in_[pos + 1]) << 8;
    pos += 4;
    const size_t available = len < length_ - pos ? len : length_ - pos;
    size_t copied = 0;
    while (copied < available) {
        if (out_ >= slideAt_ && !Slide()) return Outcome::kFailed;
        size_t n = slideAt_ - out_;
        if (n > available - copied) n = available - copied;
        std::memcpy(history_.get() + out_, in_ + pos + copied, n);
        out_ += n;
        copied += n;
    }
    bits_ = BitState{};
    bits_.pos = pos + available;
    // The input ended inside the stored bytes.
    if (available < len) return Fail();
    return Outcome::kGoOn;
}

Outcome Inflate::ReadCodeDefinitions(uint8_t* lengths, int& literalCount, int& distanceCount)
{
    uint32_t hlit, hdist, hclen;
    if (!TakeChecked(5, hlit) || !TakeChecked(5, hdist) || !TakeChecked(4, hclen)) return Outcome::kFailed;
    Trace("hLit=%d hDist=%d hCLen=%d\n", static_cast<int>(hlit), static_cast<int>(hdist), static_cast<int>(hclen));
    literalCount = static_cast<int>(hlit) + 257;
    distanceCount = static_cast<int>(hdist) + 1;
    // HLIT 30 and 31 would name literal/length symbols that do not exist.
    if (literalCount > kMaxLiteralLengthCodes) return Outcome::kFailed;

    uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        uint32_t v;
        if (!TakeChecked(3, v)) return Outcome::kFailed;
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
    }
    HuffmanTree codeLengths;
    codeLengths.Build(codeLengthLengths, kCodeLengthSymbols, kCodeLengthTableBits);

    const int total = literalCount + distanceCount;
    int i = 0;
    while (i < total) {
        Refill();
        const uint32_t e = codeLengths.Lookup(bits_.buffer);
        const uint32_t bits = EntryBits(e);
        if (Consumed() + bits > limit_) return Outcome::kFailed;
        if (EntryKindOf(e) == kMissing) return NullNode();
        ConsumeBits(bits_, bits);
        const uint32_t symbol = EntryValue(e);
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            // Repeats the previous length; there must be one.
            if (i == 0 || !TakeChecked(2, repeat)) return Outcome::kFailed;
            repeat += 3;
            value = lengths[i - 1];
        } else if (symbol == 17) {
            if (!TakeChecked(3, repeat)) return Outcome::kFailed;
            repeat += 3;
        } else {
            if (!TakeChecked(7, repeat)) return Outcome::kFailed;
            repeat += 11;
        }
        // A repeat may run from the literal/length lengths into the distance lengths,
        // but not past the last of them.
        if (static_cast<uint32_t>(total - i) < repeat) return Outcome::kFailed;
        std::memset(lengths + i, value, repeat);
        i += static_cast<int>(repeat);
    }
    Trace("Making Huffman Code from Code Lengths\n");
    return Outcome::kGoOn;
}

Outcome Inflate::HuffmanBlock(bool fixed)
{
    if (fixed) {
        uint8_t lengths[kLiteralLengthSymbols];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        literals_.Build(lengths, kLiteralLengthSymbols, kLiteralTableBits);
    } else {
        uint8_t lengths[kMaxLiteralLengthCodes + kMaxDistanceCodes] = {};
        int literalCount = 0;
        int distanceCount = 0;
        if (ReadCodeDefinitions(lengths, literalCount, distanceCount) != Outcome::kGoOn) return Outcome::kFailed;
        Trace("Making Huffman Tree\n");
        literals_.Build(lengths, literalCount, kLiteralTableBits);
        distances_.Build(lengths + literalCount, distanceCount, kDistanceTableBits);
    }
    Trace("Huffman table paprared\n");
    return DecodeSymbols(fixed);
}

// Decodes symbols up to the end of the block: the fast loop while it can, one careful step
// at a time near the ends of the input and of the output. The hot state lives in locals
// (byte stores into the output would otherwise force the members to be reloaded) and is
// written back before anything that looks at it.
Outcome Inflate::DecodeSymbols(bool fixed)
{
    uint8_t* const history = history_.get();
    const uint8_t* const in = in_;
    const size_t inLength = length_;
    const uint64_t limit = limit_;
    const size_t windowMask = window_ - 1;
    const size_t slideAt = slideAt_;
    const BlockCodes codes{literals_.Table(), literals_.TableBits(), distances_.Table(), distances_.TableBits(), fixed};
    BitState s = bits_;
    size_t out = out_;

    auto save = [&]() __attribute__((always_inline)) {
        bits_ = s;
        out_ = out;
    };
    auto consumed = [&]() __attribute__((always_inline)) { return ConsumedBits(s); };

    for (;;) {
        switch (FastSymbols(codes, in, inLength, history, slideAt, windowMask, s, out)) {
        case Step::kMore: break;
        case Step::kBlockEnd: save(); return Outcome::kGoOn;
        case Step::kNullNode: save(); return NullNode();
        case Step::kFailed: save(); return Fail();
        }

        if (out >= slideAt) [[unlikely]] {
            save();
            if (!Slide()) return Outcome::kFailed;
            out = out_;
            continue;
        }
        RefillBits(s, in, inLength);
        // While every buffered bit lies inside the input, no step can reach its end.
        const bool nearEnd = s.pos > inLength;
        const uint32_t e = LookupIn(codes.literalTable, codes.literalBits, s.buffer);
        const uint32_t codeBits = EntryBits(e);
        if (nearEnd && codeBits >= 2 && consumed() + codeBits - 1 >= limit) [[unlikely]] {
            // A step into an inner node reached the end of the input.
            save();
            return Fail();
        }
        if (EntryKindOf(e) == kMissing) [[unlikely]] {
            save();
            return NullNode();
        }
        ConsumeBits(s, codeBits);
        const uint32_t symbol = EntryValue(e);
        if (symbol < 256) {
            history[out++] = static_cast<uint8_t>(symbol);
        } else if (symbol == kEndOfBlock) {
            save();
            return Outcome::kGoOn;
        } else if (symbol <= kLastLengthSymbol) {
            Match m;
            const MatchStatus status = DecodeMatch(s, symbol, codes, m);
            if (status == MatchStatus::kMissingDistance) [[unlikely]] {
                save();
                // Bits past the end of the input are no code at all.
                if (nearEnd && consumed() + m.missingBits > limit) return Fail();
                return NullNode();
            }
            if (status == MatchStatus::kBadDistance) [[unlikely]] {
                save();
                return Fail();
            }
            // A match whose extra bits or distance run past the end of the input is not
            // copied from bits that are not there.
            if (nearEnd && consumed() > limit) [[unlikely]] {
                save();
                return Fail();
            }
            // The window wraps: a distance beyond it lands where the ring would.
            out = CopyMatch(history, out, m.length, ((m.distance - 1) & windowMask) + 1);
        }
        // Symbols 286 and 287 give nothing.
        if (nearEnd && consumed() >= limit) [[unlikely]] {
            save();
            return Fail();
        }
    }
}

}  // namespace

int32_t HuffmanLeakTracker()
{
    return g_liveNodes.load();
}

int32_t PngInflater::Decompress(int32_t length, const uint8_t* input)
{
    if (length < 0) length = 0;
    try {
        Inflate inflate(sink_, input, static_cast<size_t>(length));
        return inflate.Run();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
