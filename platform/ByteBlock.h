// A block of bytes from the C heap with one owner at a time, not zero-filled: a file is read
// straight into it, and a document takes it over without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

class ByteBlock {
public:
    ByteBlock() = default;
    // `size` bytes of undefined content; empty (null data) when the heap has no room. A block
    // of 0 bytes still has an address.
    static ByteBlock Allocate(size_t size)
    {
        ByteBlock block;
        block.data_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (block.data_) block.size_ = size;
        return block;
    }
    // Takes over `size` bytes at `data`, allocated with std::malloc or std::calloc (as
    // AllocZeroed does); null gives an empty block.
    static ByteBlock Adopt(uint8_t* data, size_t size)
    {
        ByteBlock block;
        block.data_ = data;
        block.size_ = data ? size : 0;
        return block;
    }
    ~ByteBlock() { std::free(data_); }
    ByteBlock(ByteBlock&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ByteBlock& operator=(ByteBlock&& other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t operator[](size_t i) const { return data_[i]; }
    // Keeps the first `size` bytes (no more than it has); the room stays allocated.
    void Shrink(size_t size)
    {
        if (size < size_) size_ = size;
    }
    // Hands the bytes over to a new owner, who frees them with std::free.
    uint8_t* Release()
    {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
