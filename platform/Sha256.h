// SHA-256 (FIPS 180-4) of bytes in memory, for recognising files that did not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void Update(const uint8_t* data, size_t size);
    // The digest; the object is then spent.
    std::array<uint8_t, 32> Finish();

    // Whether the processor's SHA instructions are used (when it has them); the tests check
    // both ways against the same vectors.
    static bool HardwareAvailable();
    static void UseHardware(bool use);

private:
    void Blocks(const uint8_t* data, size_t count);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t total_ = 0;
};

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const uint8_t* data, size_t size);
