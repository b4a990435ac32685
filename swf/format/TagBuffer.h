// A tag record under construction: a code and a body filled in memory, emitted with the
// short record header when the body is under 63 bytes and the long one otherwise.
#pragma once

#include <cstdint>

#include "swf/format/ByteStream.h"

class TagBuffer {
public:
    explicit TagBuffer(uint16_t code);
    ~TagBuffer();
    TagBuffer(const TagBuffer&) = delete;
    TagBuffer& operator=(const TagBuffer&) = delete;

    uint16_t Code() const { return code_; }
    ByteStream* Body() { return body_; }
    int32_t EncodedSize();
    void WriteTo(ByteStream* out);

private:
    uint16_t code_;
    MemoryWriter* body_;
};

TagBuffer* CreateTagBuffer(uint16_t code);
void DestroyTagBuffer(TagBuffer* buffer);
