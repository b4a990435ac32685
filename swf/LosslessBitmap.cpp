#include "swf/SwfDocument.h"

// Declines until the lossless writer is built.
int32_t SwfDocument::EmitLosslessBitmap(ByteStream*, const uint8_t*, uint32_t, uint16_t)
{
    return 0;
}
