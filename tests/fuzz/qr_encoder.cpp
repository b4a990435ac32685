// Fuzzes the QR symbol encoder with arbitrary text, levels, versions and masks. The first
// four bytes choose the level, the version asked for, whether it may grow and the mask; the
// rest is the text. A symbol made must have the size of its version, and its data codewords
// must read back, segment by segment, as the very text given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "qr/QrEncoder.h"

namespace {

// Reads bits most significant first from the data codewords.
class BitSource {
public:
    BitSource(const uint8_t* bytes, int32_t bitCount) : bytes_(bytes), bitCount_(bitCount) {}
    bool Read(int32_t n, uint32_t& value)
    {
        if (n > bitCount_ - position_) return false;
        value = 0;
        for (int32_t i = 0; i < n; ++i, ++position_) {
            value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
        }
        return true;
    }
    int32_t Left() const { return bitCount_ - position_; }

private:
    const uint8_t* bytes_;
    int32_t bitCount_;
    int32_t position_ = 0;
};

constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// The character-count widths of numeric, alphanumeric, byte and Kanji segments.
int32_t CountBits(int32_t mode, int32_t version)
{
    const int32_t group = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static const int32_t kBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    return kBits[mode][group];
}

// The text the data codewords hold; false when they do not parse.
bool ReadBack(const QrEncoder& encoder, int32_t capacity, std::string& text)
{
    BitSource bits(encoder.DataCodewords(), capacity * 8);
    for (;;) {
        uint32_t indicator = 0;
        // Fewer than four bits left: the terminator was cut short.
        if (bits.Left() < 4) return true;
        bits.Read(4, indicator);
        if (indicator == 0) return true;
        const int32_t mode = indicator == 1 ? 0 : indicator == 2 ? 1 : indicator == 4 ? 2 : indicator == 8 ? 3 : -1;
        if (mode < 0) return false;
        uint32_t count = 0;
        if (!bits.Read(CountBits(mode, encoder.version), count)) return false;
        uint32_t v = 0;
        switch (mode) {
        case 0:
            for (; count >= 3; count -= 3) {
                if (!bits.Read(10, v) || v > 999) return false;
                text += std::to_string(v / 100) + std::to_string(v / 10 % 10) + std::to_string(v % 10);
            }
            if (count == 2) {
                if (!bits.Read(7, v) || v > 99) return false;
                text += std::to_string(v / 10) + std::to_string(v % 10);
            } else if (count == 1) {
                if (!bits.Read(4, v) || v > 9) return false;
                text += std::to_string(v);
            }
            break;
        case 1:
            for (; count >= 2; count -= 2) {
                if (!bits.Read(11, v) || v >= 45 * 45) return false;
                text += kAlphanumeric[v / 45];
                text += kAlphanumeric[v % 45];
            }
            if (count == 1) {
                if (!bits.Read(6, v) || v >= 45) return false;
                text += kAlphanumeric[v];
            }
            break;
        case 2:
            for (; count > 0; --count) {
                if (!bits.Read(8, v)) return false;
                text += static_cast<char>(v);
            }
            break;
        default:
            // 13 bits a character: the Shift JIS code less 0x8140 or 0xC140, in base 0xC0.
            for (; count > 0; --count) {
                if (!bits.Read(13, v)) return false;
                uint32_t code = (v / 0xC0) << 8 | (v % 0xC0);
                code += code < 0x1F00 ? 0x8140 : 0xC140;
                text += static_cast<char>(code >> 8);
                text += static_cast<char>(code & 0xFF);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const int32_t level = data[0] & 3;
    const int32_t requested = data[1] % (kQrMaxVersion + 1);
    const bool growth = (data[2] & 1) != 0;
    const int32_t mask = static_cast<int32_t>(data[3] % 9) - 1;
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    if (text.size() > static_cast<size_t>(QrEncoder::kMaxTextBytes) + 8) return 0;

    static auto encoder = std::make_unique<QrEncoder>();
    QrEncodeOptions options;
    options.level = level;
    options.version = requested;
    options.growth = growth;
    options.mask = mask;
    if (!encoder->Encode(options, text.data(), static_cast<int32_t>(text.size()))) return 0;
    if (text.empty() || text.size() > static_cast<size_t>(QrEncoder::kMaxTextBytes)) __builtin_trap();
    const int32_t v = encoder->version;
    if (v < 1 || v > kQrMaxVersion || encoder->symbolSize != 4 * v + 17) __builtin_trap();
    if (requested != 0 && (v < requested || (!growth && v != requested))) __builtin_trap();
    if (encoder->maskPattern < 0 || encoder->maskPattern > 7 || (mask >= 0 && encoder->maskPattern != mask)) {
        __builtin_trap();
    }
    for (int32_t x = 0; x < encoder->symbolSize; ++x) {
        for (int32_t y = 0; y < encoder->symbolSize; ++y) {
            if (encoder->modules[x][y] > 1) __builtin_trap();
        }
    }
    const int32_t capacity = QrVersionTable[v].dataCodewords[level];
    std::string decoded;
    if (!ReadBack(*encoder, capacity, decoded) || decoded != text) __builtin_trap();
    return 0;
}
