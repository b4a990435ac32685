// quorvant-cli qr: the QR command of the editor in batch, writing the picture to a file.

#include "cli/CliMessages.h"
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliCommand.h"
#include "platform/FileAccess.h"
#include "platform/PrivateFolder.h"
#include "platform/TextCodec.h"
#include "qr/QrEncoder.h"
#include "qr/QrImageWriter.h"

namespace {

struct QrOptions {
    std::string text;
    std::string output;
    std::optional<int64_t> size;
    int64_t margin = 0;
    bool matrix = false;
    // As typed; read into size and margin before the run.
    std::optional<std::string> sizeText;
    std::optional<std::string> marginText;
};

// A whole number as typed (a sign, then 1 to 10 digits); nothing for anything else.
std::optional<int64_t> WholeNumber(const std::string& text)
{
    const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() <= digits || text.size() > 10 + digits ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return {};
    }
    return std::stoll(text);
}

int Usage(const std::string& message)
{
    return CliContext("qr").Fail(message, kExitUsage);
}

int Fail(const std::string& message)
{
    return CliContext("qr").Fail(message);
}

int RunQr(QrOptions options)
{
    if (options.sizeText) {
        options.size = WholeNumber(*options.sizeText);
        if (!options.size) return Usage(Fill(Tr("--size expects a whole number of pixels, not \"%s\""), *options.sizeText));
    }
    if (options.marginText) {
        const std::optional<int64_t> margin = WholeNumber(*options.marginText);
        if (!margin) return Usage(Fill(Tr("--margin expects a whole number of modules, not \"%s\""), *options.marginText));
        options.margin = *margin;
    }
    const std::string bytes = EncodeQrText(options.text);
    if (bytes.empty()) return Fail(Tr("the text is empty"));
    if (bytes.size() > static_cast<size_t>(kQrMaxTextBytes)) {
        return Fail(Fill(Tr("the text is %s bytes long; at most %s bytes can be encoded"), bytes.size(),
                         kQrMaxTextBytes));
    }
    if (bytes.find('\0') != std::string::npos) return Fail(Tr("the text contains a zero byte"));
    if (options.size && !QrImageSizeFits(*options.size)) {
        return Fail(Fill(Tr("the size must be from %s to %s pixels"), kQrMinImageSize, kQrMaxImageSize));
    }
    if (!QrMarginFits(options.margin)) {
        return Fail(Fill(Tr("the margin must be from 0 to %s modules"), kQrMaxMargin));
    }

    auto encoder = std::make_unique<QrEncoder>();
    if (!encoder->Encode(QrEncodeOptions{}, bytes.c_str(), 0)) return Fail(Tr("the text cannot be encoded"));
    const int64_t side = encoder->symbolSize + 2 * options.margin;
    // A picture with fewer pixels than the symbol has modules cannot be read.
    if (options.size && *options.size < side) {
        return Fail(Fill(Tr("--size %s is smaller than the %s-module symbol with its margins: at least %s pixels"),
                         *options.size, encoder->symbolSize, side));
    }
    const auto margin = static_cast<int32_t>(options.margin);
    // Without a size the picture has one pixel per module.
    const auto size = static_cast<int32_t>(options.size ? *options.size : side);

    if (options.matrix) {
        std::cout << "version " << encoder->version << "\n";
        std::cout << "mask " << encoder->maskPattern << "\n";
        std::string row;
        for (int32_t y = 0; y < encoder->symbolSize; ++y) {
            row.clear();
            for (int32_t x = 0; x < encoder->symbolSize; ++x) row += encoder->modules[x][y] ? '#' : '.';
            std::cout << row << "\n";
        }
    }

    // The picture is made in a folder of this run's own, the .bmp step included, and then
    // takes the output's name through a temporary file beside it.
    PrivateFolder folder;
    if (!folder.Create()) return Fail(Tr("no private temporary folder can be made for the picture"));
    const std::string picture = folder.File("temp_qr.jpg");
    QrImageWriter writer(size, picture);
    writer.Generate(bytes, margin);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(picture, ec)) return Fail(Tr("the picture could not be made"));
    if (!CopyFileAtomically(picture, options.output)) {
        return Fail(Fill(Tr("cannot write %s: %s"), options.output, LastFileError().reason));
    }
    if (!options.matrix) {
        std::cout << Fill(Tr("wrote %s (%s x %s pixels, version %s)"), options.output, size, size, encoder->version)
                  << "\n";
    }
    return kExitOk;
}

const CliCommandEntry kQrCommand(
    "qr", "Writes the QR Code of a text as a JPEG picture (level M), as the editor's QR command does",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<QrOptions>();
        sub.add_option("TEXT", options->text, "The text to encode (CP932 when possible, else UTF-8)")->required();
        sub.add_option("-o,--output", options->output, "The JPEG file to write")
            ->required();
        sub.add_option("--size", options->sizeText,
                       "Side of the picture in pixels, at least the symbol's modules and margins (default: one "
                       "pixel per module)");
        sub.add_option("--margin", options->marginText, "White border around the symbol, in modules (default 0)");
        sub.add_flag("--matrix", options->matrix, "Also print the version, the mask and the module matrix");
        return [options] { return RunQr(*options); };
    });

}  // namespace

const CliCommandEntry& QrCommand()
{
    return kQrCommand;
}
