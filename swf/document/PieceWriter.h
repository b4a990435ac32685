// A rebuilt movie held as pieces: runs of the movie it was rebuilt from, which stays in memory
// for the writer's lifetime, and the bytes written anew. Records copied unchanged are then
// not copied at all until the movie is written out, or flattened where it is needed in one
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/format/ByteStream.h"

class PieceWriter final : public ByteStream {
public:
    // Bytes written from inside [source, source + sourceSize) are referred to, not copied.
    PieceWriter(const uint8_t* source, size_t sourceSize);
    ~PieceWriter() override = default;
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    int32_t AtEnd() override { return 0; }
    int32_t Size() override { return size_; }
    int32_t Tell() override { return position_; }
    // As a memory writer does: a seek past the end fills the gap with zero bytes.
    void Seek(int32_t position) override;
    int32_t Skip(int32_t delta) override;
    int32_t GetByte() override;
    void PutByte(int32_t value) override;
    void PutBytes(const uint8_t* buf, int32_t n) override;

    // True once a write found no room (memory ran short, or more than 2 GiB): the bytes are
    // then incomplete.
    bool Failed() const { return failed_; }

    struct Span {
        const uint8_t* data;
        size_t size;
    };
    // The pieces in their order; valid until the next write.
    std::vector<Span> Spans() const;
    // The whole movie in one block.
    void Flatten(std::vector<uint8_t>& out) const;

private:
    struct Piece {
        bool own;       // in own_, else in the source
        size_t at;      // where it starts there
        size_t length;
    };
    const uint8_t* Data(const Piece& piece) const { return (piece.own ? own_.data() : source_) + piece.at; }
    bool Append(const uint8_t* buf, size_t n);
    bool AppendOwn(const uint8_t* buf, size_t n);
    void Overwrite(const uint8_t*& buf, size_t& n);
    void Fail();

    const uint8_t* source_;
    size_t sourceSize_;
    std::vector<Piece> pieces_;
    std::vector<uint8_t> own_;
    int32_t position_ = 0;
    int32_t size_ = 0;
    bool failed_ = false;
};
