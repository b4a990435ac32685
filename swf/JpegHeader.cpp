#include "swf/JpegHeader.h"

int32_t ScanJpegHeader(ByteStream* stream, int32_t* width, int32_t* height, int32_t* kind)
{
    stream->Seek(0);
    for (;;) {
        const int32_t marker = GetU16BE(stream);
        if (marker == -1 || (marker >> 8) != 0xFF) return -1;
        const int32_t code = marker & 0xFF;

        // Markers that stand alone: 00, the restart markers, start and end of image.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD9)) continue;

        if (code == 0xC0 || code == 0xC2) {
            if (kind) *kind = code == 0xC0 ? JpegBaseline : JpegProgressive;
            const int32_t length = GetU16BE(stream);
            if (length == -1 || length - 2 < 5) return -1;
            if (stream->GetByte() == -1) return -1;  // sample precision
            const int32_t lines = GetU16BE(stream);
            if (lines == -1) return -1;
            const int32_t samples = GetU16BE(stream);
            if (samples == -1) return -1;
            if (width) *width = samples;
            if (height) *height = lines;
            return 0;
        }

        if (code == 0xDA) {
            // Skip the entropy-coded data up to the next marker that is not a stuffed
            // zero or a restart marker; that marker is then read again.
            for (;;) {
                int32_t c = stream->GetByte();
                if (c == -1) return -1;
                if (c != 0xFF) continue;
                c = stream->GetByte();
                if (c == -1) return -1;
                if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) continue;
                stream->Skip(-2);
                break;
            }
            continue;
        }

        // A segment length counts its own two bytes; a shorter one would step backwards
        // and walk the same bytes for ever.
        const int32_t length = GetU16BE(stream);
        if (length == -1 || length < 2) return -1;
        if (stream->Skip(length - 2) == -1) return -1;
    }
}
