/*
 * Computes SHA-256 digests over data fed in pieces of any size. Update gathers bytes into 64-byte
 * blocks and passes them to Blocks, which picks the CPU's SHA instructions or the portable rounds;
 * Finish pads the data and writes out the state. Both paths take and leave the state in the same
 * layout, so they give the same digest. The choice between them is one flag for the whole process,
 * while the rest of the state belongs to each object.
 */
#include "platform/Sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVANT_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must be 1 to 31, since 0 would shift by the full 32 bits. Rotr(1, 7) is 0x02000000.
constexpr uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Declared ahead because Blocks calls it before its definition.
void PortableBlock(uint32_t* state, const uint8_t* p);

#ifdef QUORVANT_SHA_NI
// HardwareBlocks needs all three features, and running it without them would raise an illegal
// instruction. Leaf 1 is read out before the second query overwrites the registers; a CPU that
// lacks either leaf counts as having no support.
bool CpuHasShaInstructions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The 64 rounds with the SHA extensions: the state kept as the halves ABEF and CDGH the
// instructions work on, four rounds per step, the message schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void HardwareBlocks(uint32_t* state, const uint8_t* data, size_t count)
{
    // Reverses the bytes in each 32-bit word, as the message is big-endian: bytes 01 02 03 04
    // become 0x01020304.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // The names list the lanes from high to low, so `dcba` has state[0] in its lowest lane. These
    // four steps regroup the eight words into ABEF and CDGH.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i w[16];
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                // Makes the next four schedule words from the last sixteen. For g = 4, msg1
                // combines words 0 to 3 with the s0 terms of words 1 to 4, alignr picks words 9 to
                // 12, and msg2 adds the s1 terms. msg2 comes last because words 18 and 19 depend
                // on the new words 16 and 17.
                __m128i x = _mm_sha256msg1_epu32(w[g - 4], w[g - 3]);
                x = _mm_add_epi32(x, _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
                w[g] = _mm_sha256msg2_epu32(x, w[g - 1]);
            }
            __m128i message = _mm_add_epi32(w[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            // Each call does two rounds with the low two words of `message` and returns the new
            // ABEF, while the old ABEF becomes CDGH. The variables thus swap roles here and swap
            // back in the second call, after the shuffle has brought the upper two words down.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    // Undoes the regrouping, so the state goes back to memory in the order a to h.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// Must stay above g_useHardware, which is initialized from it in order of declaration.
const bool kHardware = CpuHasShaInstructions();
bool g_useHardware = kHardware;
#else
const bool kHardware = false;
bool g_useHardware = false;
#endif

}  // namespace

bool Sha256::HardwareAvailable()
{
    return kHardware;
}

// Affects all hashes in the process. Asking for the hardware where it is missing leaves the
// portable path in use.
void Sha256::UseHardware(bool use)
{
    g_useHardware = use && kHardware;
}

// `count` is in blocks of 64 bytes, not in bytes.
void Sha256::Blocks(const uint8_t* data, size_t count)
{
#ifdef QUORVANT_SHA_NI
    if (g_useHardware) {
        HardwareBlocks(state_, data, count);
        return;
    }
#endif
    for (; count > 0; --count, data += 64) PortableBlock(state_, data);
}

namespace {

void PortableBlock(uint32_t* state_, const uint8_t* p)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Reads big-endian words whatever the machine's order: 61 62 63 80 gives 0x61626380. The
        // casts keep a high first byte from being shifted into the sign of an int.
        w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
               static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Unsigned addition wraps modulo 2^32, as the algorithm requires here and in the rounds.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state from before it, which chains the blocks together.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

// On return fewer than 64 bytes are buffered. With 10 bytes waiting, 100 more fill the buffer with
// 54, which is hashed, and leave 46 buffered.
void Sha256::Update(const uint8_t* data, size_t size)
{
    total_ += size;
    if (buffered_ > 0) {
        const size_t take = std::min(size, sizeof buffer_ - buffered_);
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        size -= take;
        if (buffered_ < sizeof buffer_) return;
        Blocks(buffer_, 1);
        buffered_ = 0;
    }
    // The buffer is empty here, so whole blocks are hashed straight from the caller's data without
    // a copy.
    if (size >= 64) {
        Blocks(data, size / 64);
        data += size / 64 * 64;
        size %= 64;
    }
    if (size > 0) {
        std::memcpy(buffer_, data, size);
        buffered_ = size;
    }
}

std::array<uint8_t, 32> Sha256::Finish()
{
    // Taken before the padding goes through Update, which adds to total_.
    const uint64_t bits = total_ * 8;
    uint8_t pad[72] = {0x80};
    // Pads to 8 bytes short of a block's end, leaving room for the length. With 55 bytes buffered
    // one pad byte is enough; with 56 the length no longer fits, so 64 pad bytes run into a
    // further block, and with the length fill all 72 of `pad`.
    const size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Ends exactly on a block boundary, so nothing stays buffered and state_ is final. The object
    // is not reset: another message needs a new Sha256.
    Update(pad, padLength + 8);
    std::array<uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state_[i]);
    }
    return digest;
}

std::string Sha256Hex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    Sha256 hash;
    hash.Update(data, size);
    const std::array<uint8_t, 32> digest = hash.Finish();
    std::string out;
    for (uint8_t byte : digest) {
        // High half first, so 0xba becomes "ba" and the digest 64 lowercase characters.
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}
