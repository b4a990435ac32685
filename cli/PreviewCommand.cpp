// quorvant-cli preview: writes the preview picture of one bitmap, exactly as the image
// library holds it, to a PNG or BMP file.
#include <CLI/CLI.hpp>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/MovieLoading.h"
#include "platform/FileAccess.h"
#include "platform/ImageLibrary.h"
#include "platform/Messages.h"

namespace {

struct PreviewOptions {
    std::string movie;
    int index = 0;
    std::string output;
};

int Fail(const std::string& message)
{
    std::cerr << "quorvant-cli preview: " << message << "\n";
    return kExitFailure;
}

std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The DIB's pixels as RGB, rows top to bottom.
std::vector<uint8_t> ToRgb(const DibAccess& dib)
{
    const BitmapInfoHeader& h = *dib.header;
    const int32_t width = h.width;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    const uint32_t stride = DibStride(width, h.bitCount);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t memoryRow = h.height > 0 ? height - 1 - y : y;
        const uint8_t* row = dib.rows + static_cast<size_t>(memoryRow) * stride;
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint8_t r = 0, g = 0, b = 0;
            switch (h.bitCount) {
            case 24:
            case 32: {
                const uint8_t* p = row + static_cast<size_t>(x) * (h.bitCount / 8);
                b = p[0];
                g = p[1];
                r = p[2];
                break;
            }
            case 16: {
                // 5-5-5, low byte first.
                const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                r = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
                g = static_cast<uint8_t>(g5 << 3 | g5 >> 2);
                b = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
                break;
            }
            default: {
                // Colour-mapped, leftmost pixel in the high bits.
                const unsigned bits = h.bitCount;
                const unsigned perByte = 8 / bits;
                const unsigned shift = (perByte - 1 - static_cast<unsigned>(x) % perByte) * bits;
                const unsigned index = (row[static_cast<unsigned>(x) / perByte] >> shift) & ((1u << bits) - 1);
                if (dib.colours) {
                    r = dib.colours[index].red;
                    g = dib.colours[index].green;
                    b = dib.colours[index].blue;
                }
                break;
            }
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    return rgb;
}

bool WritePng(AtomicFile& output, int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, output.File());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A Windows .bmp: the file header, the DIB's own header, colour table and rows as held.
bool WriteBmp(AtomicFile& output, const DibAccess& dib)
{
    const BitmapInfoHeader& h = *dib.header;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    const uint32_t stride = DibStride(h.width, h.bitCount);
    const uint32_t colours = h.bitCount <= 8 ? 1u << h.bitCount : 0;
    const uint32_t rowsBytes = stride * static_cast<uint32_t>(height);
    const uint32_t offset = 14 + 40 + colours * 4;

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + rowsBytes);
    Put32(out, 0);
    Put32(out, offset);
    BitmapInfoHeader header = h;
    header.size = 40;
    header.sizeImage = rowsBytes;
    header.clrUsed = 0;
    const auto* raw = reinterpret_cast<const uint8_t*>(&header);
    out.insert(out.end(), raw, raw + 40);
    for (uint32_t k = 0; k < colours; ++k) {
        const RgbQuad c = dib.colours ? dib.colours[k] : RgbQuad{0, 0, 0, 0};
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    out.insert(out.end(), dib.rows, dib.rows + rowsBytes);

    return output.Write(out.data(), out.size());
}

int RunPreview(const PreviewOptions& options)
{
    const std::string ext = LowerExtension(options.output);
    if (ext != ".png" && ext != ".bmp") {
        std::cerr << "quorvant-cli preview: the output must end in .png or .bmp: " << options.output << "\n";
        return kExitUsage;
    }

    StderrMessages messages;
    ScopedMessages scope(messages);
    const LoadedMovie loaded = LoadMovie(options.movie);
    if (!loaded.failure.empty()) return Fail(loaded.failure);
    const SwfDocument& document = *loaded.document;

    const ImageEntry* entry = document.images.At(options.index);
    if (!entry) {
        return Fail("there is no bitmap at index " + std::to_string(options.index) + "; the movie lists " +
                    std::to_string(document.images.Count()));
    }
    if (entry->preview == 0) {
        // Previews stop once those made hold the decode budget.
        const std::string why = document.previewsExhausted
                                    ? ": the previews of this movie reached the decode budget of " +
                                          std::to_string(PreviewBudget() >> 20) + " MiB (--decode-budget MiB raises it)"
                                    : "";
        return Fail("bitmap " + std::to_string(options.index) + " (id " + std::to_string(entry->id) +
                    ") has no preview" + why);
    }
    const DibAccess dib = CurrentImageLibrary().DescribeDib(entry->preview);
    if (!dib.header || !dib.rows || dib.header->width <= 0 || dib.header->height == 0) {
        return Fail("the preview of bitmap " + std::to_string(options.index) + " cannot be read");
    }

    const int32_t width = dib.header->width;
    const int32_t height = dib.header->height < 0 ? -dib.header->height : dib.header->height;
    // Through a temporary file beside the output, renamed into place once it is complete.
    AtomicFile output(options.output);
    const bool written = output.Open() &&
                         (ext == ".png" ? WritePng(output, width, height, ToRgb(dib)) : WriteBmp(output, dib)) &&
                         output.Commit();
    if (!written) {
        // libpng stops at a write that failed, with errno still telling why.
        const int code = errno;
        std::string reason = output.Error().reason;
        if (reason.empty()) reason = output.File() && std::ferror(output.File()) ? ErrorFromErrno(code).reason
                                                                                 : "the picture could not be encoded";
        return Fail("cannot write " + options.output + ": " + reason);
    }
    std::cout << "wrote " << options.output << " (" << width << " x " << height << " pixels, "
              << dib.header->bitCount << "-bit preview of bitmap id " << entry->id << ")\n";
    return kExitOk;
}

const CliCommandRegistrar kPreviewCommand(
    "preview",
    "Writes the preview of the bitmap at INDEX (0-based, in the order list shows) as the\n"
    "image library holds it: white where the preview rules make it white. A .png file is\n"
    "written as 8-bit RGB; a .bmp file holds the preview's own header, colour table and rows.\n"
    "Exit status: 0 when written; 1 when the movie cannot be read or is not a movie (as for\n"
    "list), when there is no bitmap at INDEX or it has no preview, or when the file cannot\n"
    "be written; 2 for a usage error.",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<PreviewOptions>();
        sub.add_option("MOVIE", options->movie, "The SWF movie")->required();
        sub.footer(kMovieFilesHelp);
        sub.add_option("INDEX", options->index, "Index of the bitmap in the movie's list of bitmaps")
            ->required()
            ->check(CLI::NonNegativeNumber);
        sub.add_option("-o,--output", options->output, "The picture to write: FILE.png or FILE.bmp")->required();
        return [options] { return RunPreview(*options); };
    });

}  // namespace
