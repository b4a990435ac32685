#include "platform/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>

struct ZlibInflater::State {
    z_stream stream{};
};

ZlibInflater::ZlibInflater() : state_(new State)
{
    ready_ = inflateInit(&state_->stream) == Z_OK;
}

ZlibInflater::~ZlibInflater()
{
    if (ready_) inflateEnd(&state_->stream);
    delete state_;
}

InflateStatus ZlibInflater::Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft)
{
    z_stream& stream = state_->stream;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT32_MAX));
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(outLeft, UINT32_MAX));
    const uInt givenIn = stream.avail_in;
    const uInt givenOut = stream.avail_out;
    const int result = inflate(&stream, Z_NO_FLUSH);
    in = stream.next_in;
    inLeft -= givenIn - stream.avail_in;
    out = stream.next_out;
    outLeft -= givenOut - stream.avail_out;
    switch (result) {
    case Z_OK: return InflateStatus::Progress;
    case Z_STREAM_END: return InflateStatus::End;
    case Z_BUF_ERROR: return InflateStatus::NoProgress;
    case Z_NEED_DICT: return InflateStatus::NeedsDictionary;
    case Z_MEM_ERROR: return InflateStatus::NoMemory;
    default: return InflateStatus::Corrupt;
    }
}

const char* ZlibInflater::Message() const
{
    return state_->stream.msg;
}

bool ZlibInflater::Finish()
{
    if (!ready_) return true;
    ready_ = false;
    return inflateEnd(&state_->stream) == Z_OK;
}

InflateResult InflateInto(const uint8_t* data, size_t length, uint8_t* out, size_t size)
{
    InflateResult result;
    ZlibInflater inflater;
    if (!inflater.Ready()) {
        result.damaged = true;
        return result;
    }
    const uint8_t* in = data;
    size_t inLeft = length;
    uint8_t* at = out;
    size_t outLeft = size;
    InflateStatus status = InflateStatus::Progress;
    while (outLeft > 0 && status == InflateStatus::Progress) status = inflater.Run(in, inLeft, at, outLeft);
    result.produced = size - outLeft;
    result.ended = status == InflateStatus::End;
    result.damaged = status == InflateStatus::NeedsDictionary || status == InflateStatus::Corrupt ||
                     status == InflateStatus::NoMemory;
    return result;
}
