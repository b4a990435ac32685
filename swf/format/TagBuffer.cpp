#include "swf/format/TagBuffer.h"

#include "swf/format/SwfContainer.h"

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
    return s + static_cast<int32_t>(TagHeaderSize(static_cast<uint32_t>(s)));
}

void TagBuffer::WriteTo(ByteStream* out)
{
    const int32_t s = body_->Size();
    PutTagHeader(out, code_, static_cast<uint32_t>(s));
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
