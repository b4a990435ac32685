#include "cli/PictureCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/JpegCheck.h"
#include "png/PngImage.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes; false when it cannot be read.
bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(file.get());
        // Only a reservation: the loop below reads until the data ends, whatever size was found
        // here.
        if (end > 0) bytes.reserve(static_cast<size_t>(end));
        std::rewind(file.get());
    }
    uint8_t block[64 * 1024];
    for (;;) {
        const size_t count = std::fread(block, 1, sizeof block, file.get());
        bytes.insert(bytes.end(), block, block + count);
        // A short block means the end or an error; ferror tells them apart afterwards.
        if (count < sizeof block) break;
    }
    return !std::ferror(file.get());
}

}  // namespace

std::string PictureDecodeProblem(const std::string& path, std::shared_ptr<PngImage>* png, DecodeBudget* budget)
{
    if (png) png->reset();
    std::vector<uint8_t> bytes;
    if (!ReadAll(path, bytes)) return {};
    return PictureDecodeProblem(bytes, png, budget);
}

std::string PictureDecodeProblem(const std::vector<uint8_t>& bytes, std::shared_ptr<PngImage>* png,
                                 DecodeBudget* budget)
{
    if (png) png->reset();
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        const std::string problem = JpegDecodeProblem(bytes.data(), bytes.size(), budget);
        return problem.empty() ? problem : "the JPEG data does not decode (" + problem + ")";
    }
    if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) {
        // Width and height of IHDR, big-endian; what the decoder would make of them, 4 bytes
        // a pixel, is counted before it decodes.
        if (budget && bytes.size() >= 24) {
            const auto big = [&](size_t at) {
                return uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 | uint64_t{bytes[at + 2]} << 8 |
                       bytes[at + 3];
            };
            if (!budget->Take(big(16) * big(20) * 4)) {
                return "decoding it would take the pixels decoded for this movie past the decode budget of " +
                       budget->LimitText() + " (--decode-budget MiB raises it)";
            }
        }
        auto image = std::make_shared<PngImage>();
        if (image->ReadMemory(bytes.data(), bytes.size()) != 1 || !image->Pixels()) return {};
        if (!image->Complete()) return "the PNG image data is cut short or corrupt";
        if (png) *png = std::move(image);
    }
    return {};
}
