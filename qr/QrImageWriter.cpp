#include "qr/QrImageWriter.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/ImageLibrary.h"
#include "qr/QrEncoder.h"
#include "platform/Files.h"

// A width or height of zero or less gives no storage but keeps the values as passed; the bounds
// checks in IsWhite and SetWhite then reject every coordinate, so the empty vector is never
// indexed.
MonoBitmap::MonoBitmap(int32_t w, int32_t h)
    : width(w), height(h), bits(static_cast<size_t>(w > 0 && h > 0 ? (w + 7) / 8 * h : 0), 0)
{
}

bool MonoBitmap::IsWhite(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // For x = 10 this reads byte 1 of the row and shifts by 7 - 2 = 5, which is the bit SetWhite
    // reaches as 0x80 >> 2 = 0x20.
    return (bits[static_cast<size_t>(y) * RowBytes() + x / 8] >> (7 - x % 8)) & 1;
}

void MonoBitmap::SetWhite(int32_t x, int32_t y, bool white)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t& byte = bits[static_cast<size_t>(y) * RowBytes() + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = white ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void MonoBitmap::Fill(bool white)
{
    // This also sets the spare bits at the end of each row, which IsWhite never reads because it
    // stops at width.
    for (uint8_t& byte : bits) byte = white ? 0xFF : 0x00;
}

int SaveBitmapAsBmp(const MonoBitmap& bitmap, const std::string& path)
{
    BitmapInfoHeader header;
    header.width = bitmap.width > 0 ? bitmap.width : 0;
    header.height = bitmap.height > 0 ? bitmap.height : 0;
    header.bitCount = 24;
    const uint32_t stride = DibStride(header.width, 24);
    // Bottom-up rows of blue, green, red, each padded to 4 bytes.
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<uint32_t>(header.height), 0);
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* row = rows.data() + static_cast<size_t>(header.height - 1 - y) * stride;
        for (int32_t x = 0; x < header.width; ++x) {
            const uint8_t value = bitmap.IsWhite(x, y) ? 0xFF : 0x00;
            std::memset(row + 3 * static_cast<size_t>(x), value, 3);
        }
    }
    const std::vector<uint8_t> file = EncodeBmp(header, nullptr, rows.data());
    WriteFileAtomically(path, file.data(), file.size());
    return 1;
}

bool RenderQrBitmap(const std::string& bmpPath, const std::string& textBytes, int32_t margin)
{
    auto encoder = std::make_unique<QrEncoder>();
    // Length 0 makes Encode stop at the terminating zero, so a zero byte inside textBytes ends the
    // text there.
    if (!encoder->Encode(QrEncodeOptions{}, textBytes.c_str(), 0)) return false;

    // Computed in 64 bits so that doubling a huge margin cannot overflow before the range check.
    const int64_t side = static_cast<int64_t>(encoder->symbolSize) + 2 * static_cast<int64_t>(margin);
    if (side < 1 || side > kMaxQrBitmapSide) return false;
    const auto n = static_cast<int32_t>(side);

    MonoBitmap bitmap(n, n);
    bitmap.Fill(true);
    for (int32_t x = 0; x < encoder->symbolSize; ++x) {
        for (int32_t y = 0; y < encoder->symbolSize; ++y) {
            if (encoder->modules[x][y] == 1) bitmap.SetWhite(margin + x, margin + y, false);
        }
    }
    SaveBitmapAsBmp(bitmap, bmpPath);
    return true;
}

QrImageWriter::QrImageWriter(int32_t imageSize, const std::string& outputPath, const std::string& bmpPath)
    : outputPath_(outputPath), bmpPath_(bmpPath), imageSize_(imageSize)
{
    if (bmpPath_.empty()) {
        bmpPath_ = outputPath_;
        StripExtension(bmpPath_);
        bmpPath_ += ".bmp";
    }
}

void QrImageWriter::Generate(const std::string& textBytes, int32_t margin)
{
    // Pictures left by an earlier command must never stand in for this text's symbol. Only
    // files go: a folder of that name stays, and then no picture is written.
    ::unlink(bmpPath_.c_str());
    ::unlink(outputPath_.c_str());
    // Both paths were cleared above, so returning here leaves no earlier picture behind.
    if (!RenderQrBitmap(bmpPath_, textBytes, margin)) return;

    ImageLibrary& library = CurrentImageLibrary();
    const PreviewHandle handle = library.LoadImageFile(bmpPath_);
    library.ScaleDib(handle, imageSize_, imageSize_);
    library.WriteJpegFile(outputPath_, handle, 100, 0);
    library.ReleaseDib(handle);
}
