/*
 * Collects one tag's body in memory and copies it out behind a header computed from the body's
 * size at that moment, so the body must be complete before WriteTo.
 */
#include "swf/TagBuffer.h"

TagBuffer::TagBuffer(uint16_t code)
    : code_(code), body_(static_cast<MemoryWriter*>(CreateMemoryWriter()))
{
}

TagBuffer::~TagBuffer()
{
    DestroyStream(body_);
}

int32_t TagBuffer::EncodedSize()
{
    const int32_t s = body_->Size();
    // A 62-byte body gives 64 bytes; at 63 the six length bits hold the long-form marker, so 63
    // gives 69.
    return s < 63 ? s + 2 : s + 6;
}

void TagBuffer::WriteTo(ByteStream* out)
{
    const int32_t s = body_->Size();
    if (s < 63) {
        PutU16LE(out, static_cast<uint32_t>(code_) << 6 | static_cast<uint32_t>(s));
    } else {
        PutU16LE(out, static_cast<uint32_t>(code_) << 6 | 63u);
        PutU32LE(out, static_cast<uint32_t>(s));
    }
    // The whole body goes out as written; its position is left at the end.
    body_->Seek(0);
    WriteBytes(out, body_->Data(), s);
    body_->Seek(s);
}

TagBuffer* CreateTagBuffer(uint16_t code)
{
    return new TagBuffer(code);
}

void DestroyTagBuffer(TagBuffer* buffer)
{
    delete buffer;
}
