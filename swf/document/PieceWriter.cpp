#include "swf/document/PieceWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "platform/ErrorReport.h"

namespace {

// Shorter runs of the source are copied: a piece of their own would cost more than the bytes.
constexpr size_t kMinReferred = 64;

}  // namespace

PieceWriter::PieceWriter(const uint8_t* source, size_t sourceSize) : source_(source), sourceSize_(sourceSize) {}

void PieceWriter::Fail()
{
    if (!failed_) ReportError(ErrOutOfMemory);
    failed_ = true;
}

bool PieceWriter::AppendOwn(const uint8_t* buf, size_t n)
{
    try {
        const size_t at = own_.size();
        if (buf) {
            own_.insert(own_.end(), buf, buf + n);
        } else {
            own_.resize(at + n, 0);
        }
        if (!pieces_.empty() && pieces_.back().own && pieces_.back().at + pieces_.back().length == at) {
            pieces_.back().length += n;
        } else {
            pieces_.push_back({true, at, n});
        }
    } catch (const std::bad_alloc&) {
        Fail();
        return false;
    }
    return true;
}

bool PieceWriter::Append(const uint8_t* buf, size_t n)
{
    const std::less<const uint8_t*> before;
    const bool inSource = buf && source_ && !before(buf, source_) && !before(source_ + sourceSize_, buf) &&
                          n <= static_cast<size_t>(source_ + sourceSize_ - buf);
    if (!inSource || n < kMinReferred) return AppendOwn(buf, n);
    const size_t at = static_cast<size_t>(buf - source_);
    try {
        if (!pieces_.empty() && !pieces_.back().own && pieces_.back().at + pieces_.back().length == at) {
            pieces_.back().length += n;
        } else {
            pieces_.push_back({false, at, n});
        }
    } catch (const std::bad_alloc&) {
        Fail();
        return false;
    }
    return true;
}

// Writes over the bytes from the position on, as far as they go; `buf` and `n` are left with
// what remains to be appended.
void PieceWriter::Overwrite(const uint8_t*& buf, size_t& n)
{
    size_t start = 0;
    size_t i = 0;
    const size_t position = static_cast<size_t>(position_);
    while (i < pieces_.size() && start + pieces_[i].length <= position) start += pieces_[i++].length;
    size_t offset = position - start;
    while (n > 0 && i < pieces_.size()) {
        const Piece piece = pieces_[i];
        const size_t take = std::min(n, piece.length - offset);
        if (piece.own) {
            std::memcpy(own_.data() + piece.at + offset, buf, take);
            ++i;
        } else {
            // The source's run is split around the new bytes.
            const size_t at = own_.size();
            try {
                own_.insert(own_.end(), buf, buf + take);
                std::vector<Piece> split;
                if (offset > 0) split.push_back({false, piece.at, offset});
                split.push_back({true, at, take});
                if (offset + take < piece.length) {
                    split.push_back({false, piece.at + offset + take, piece.length - offset - take});
                }
                pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
                pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), split.begin(), split.end());
                i += offset > 0 ? 2 : 1;
            } catch (const std::bad_alloc&) {
                Fail();
                n = 0;
                return;
            }
        }
        buf += take;
        n -= take;
        position_ += static_cast<int32_t>(take);
        offset = 0;
    }
}

void PieceWriter::PutBytes(const uint8_t* buf, int32_t count)
{
    if (count <= 0 || failed_) return;
    if (static_cast<int64_t>(position_) + count > INT32_MAX) {
        Fail();
        return;
    }
    size_t n = static_cast<size_t>(count);
    if (position_ < size_) Overwrite(buf, n);
    if (n == 0 || failed_) return;
    if (!Append(buf, n)) return;
    position_ += static_cast<int32_t>(n);
    size_ = position_;
}

void PieceWriter::PutByte(int32_t value)
{
    const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    PutBytes(&byte, 1);
}

void PieceWriter::Seek(int32_t position)
{
    if (position < 0 || failed_) return;
    if (position > size_) {
        position_ = size_;
        if (!AppendOwn(nullptr, static_cast<size_t>(position - size_))) return;
        size_ = position;
    }
    position_ = position;
}

int32_t PieceWriter::Skip(int32_t delta)
{
    Seek(static_cast<int32_t>(static_cast<int64_t>(position_) + delta));
    return 0;
}

int32_t PieceWriter::GetByte()
{
    if (position_ >= size_) return -1;
    size_t start = 0;
    for (const Piece& piece : pieces_) {
        if (static_cast<size_t>(position_) < start + piece.length) {
            const uint8_t byte = Data(piece)[static_cast<size_t>(position_) - start];
            ++position_;
            return byte;
        }
        start += piece.length;
    }
    return -1;
}

std::vector<PieceWriter::Span> PieceWriter::Spans() const
{
    std::vector<Span> spans;
    spans.reserve(pieces_.size());
    for (const Piece& piece : pieces_) spans.push_back({Data(piece), piece.length});
    return spans;
}

void PieceWriter::Flatten(std::vector<uint8_t>& out) const
{
    out.resize(static_cast<size_t>(size_));
    size_t at = 0;
    for (const Piece& piece : pieces_) {
        std::memcpy(out.data() + at, Data(piece), piece.length);
        at += piece.length;
    }
}
