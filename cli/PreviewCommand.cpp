// quorvant-cli preview: writes the preview picture of one bitmap, exactly as the image

#include "cli/CliMessages.h"
// library holds it, to a PNG or BMP file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "platform/PngWriter.h"

namespace {

// Filled by the option parser before RunPreview reads it; index counts from 0 and cannot be
// negative, because the option checks for that, but its upper bound is known only once the movie
// is loaded.
struct PreviewOptions {
    std::string movie;
    int index = 0;
    std::string output;
};

const CliContext kCli("preview");

int Fail(const std::string& message)
{
    return kCli.Fail(message);
}

// The extension with its dot, in lower case, so "Picture.PNG" gives ".png"; a path without an
// extension gives an empty string, which RunPreview refuses as a usage error.
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes of non-ASCII names.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The DIB's pixels as RGB, rows top to bottom.
std::vector<uint8_t> ToRgb(const DibAccess& dib)
{
    const BitmapInfoHeader& h = *dib.header;
    const int32_t width = h.width;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int32_t y = 0; y < height; ++y) ReadDibRow(dib, y, 3, rgb.data() + static_cast<size_t>(y) * width * 3);
    return rgb;
}

bool WritePng(AtomicFile& output, int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> png;
    std::string problem;
    return EncodePng(rgb.data(), width, height, false, png, problem) && output.Write(png.data(), png.size());
}

// A Windows .bmp: the file header, the DIB's own header, colour table and rows as held.
bool WriteBmp(AtomicFile& output, const DibAccess& dib)
{
    const std::vector<uint8_t> bmp = EncodeBmp(*dib.header, dib.colours, dib.rows);
    return output.Write(bmp.data(), bmp.size());
}

int RunPreview(const PreviewOptions& options)
{
    const std::string ext = LowerExtension(options.output);
    if (ext != ".png" && ext != ".bmp") {
        return kCli.Fail(Fill(Tr("the output must end in .png or .bmp: %s"), options.output), kExitUsage);
    }

    StderrMessages messages;
    ScopedMessages scope(messages);
    const LoadedMovie loaded = LoadMovie(options.movie);
    if (!loaded.failure.empty()) return Fail(loaded.failure);
    const SwfDocument& document = *loaded.document;

    const ImageEntry* entry = document.images.At(options.index);
    if (!entry) {
        return Fail(Fill(Tr("there is no bitmap at index %s; the movie lists %s"), options.index,
                         document.images.Count()));
    }
    if (entry->preview == 0) {
        // Previews stop once those made hold the decode budget.
        if (document.previewsExhausted) {
            return Fail(Fill(Tr("bitmap %s (id %s) has no preview: the previews of this movie reached the decode "
                                "budget of %s MiB (--decode-budget MiB raises it)"),
                             options.index, entry->id, PreviewBudget() >> 20));
        }
        return Fail(Fill(Tr("bitmap %s (id %s) has no preview"), options.index, entry->id));
    }
    const DibAccess dib = CurrentImageLibrary().DescribeDib(entry->preview);
    if (!dib.header || !dib.rows || dib.header->width <= 0 || dib.header->height == 0) {
        return Fail(Fill(Tr("the preview of bitmap %s cannot be read"), options.index));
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
                                                                                 : Tr("the picture could not be encoded");
        return Fail(Fill(Tr("cannot write %s: %s"), options.output, reason));
    }
    std::cout << Fill(Tr("wrote %s (%s x %s pixels, %s-bit preview of bitmap id %s)"), options.output, width, height,
                      dib.header->bitCount, entry->id)
              << "\n";
    return kExitOk;
}

const CliCommandEntry kPreviewCommand(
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

const CliCommandEntry& PreviewCommand()
{
    return kPreviewCommand;
}
