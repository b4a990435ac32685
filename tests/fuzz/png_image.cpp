// Arbitrary files through the PNG decoder: the chunk walk, the inflater and the scanline
// reconstruction must stay inside their data and free every Huffman tree.
#include <cstdint>
#include <cstdlib>

#include "png/PngImage.h"
#include "png/PngInflater.h"
#include "png/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceTrace(), true);
    (void)silenced;
    PngImage image;
    const int32_t result = image.ReadMemory(data, size);
    if (result != 1 && result != -1) std::abort();
    if (image.PixelBytes() != static_cast<size_t>(image.outputWidth) * static_cast<size_t>(image.outputHeight) * 4) {
        std::abort();
    }
    if (HuffmanLeakTracker() != 0) std::abort();
    return 0;
}
