#include "swf/format/SwfContainer.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Messages.h"
#include "platform/ErrorReport.h"
#include "platform/ZlibInflate.h"

namespace {

constexpr int kChunk = 4096;

std::string ZlibMessage(const z_stream& stream)
{
    return stream.msg ? stream.msg : "???";
}

std::string Format(const char* pattern, const std::string& detail)
{
    char text[1024];
    std::snprintf(text, sizeof text, pattern, detail.c_str());
    return text;
}

}  // namespace

bool ReadSwfHeader(const uint8_t* movie, size_t size, SwfHeader& header)
{
    header = SwfHeader{};
    if (size <= kSwfFrameRectOffset) return false;
    const uint32_t rect = FrameRectSize(movie[kSwfFrameRectOffset]);
    const uint32_t first = kSwfFrameRectOffset + rect + kSwfRateAndCountBytes;
    if (first > size) return false;
    BodyReader reader(movie, first);
    for (char& c : header.signature) c = static_cast<char>(reader.U8());
    header.version = reader.U8();
    header.fileLength = reader.U32();
    reader.Skip(rect);
    header.frameRectSize = rect;
    header.frameRate = reader.U16();
    header.frameCount = reader.U16();
    header.firstTag = first;
    return true;
}

int32_t FindFirstTag(const uint8_t* movie, uint32_t size)
{
    if (size >= 3 && std::memcmp(movie, "FWS", 3) == 0) {
        // A movie that ends inside its header has no tag records.
        SwfHeader header;
        if (!ReadSwfHeader(movie, size, header)) return -1;
        return static_cast<int32_t>(header.firstTag);
    }
    if (size >= 3 && std::memcmp(movie, "CWS", 3) == 0) return -1;
    ShowPlainMessage(MessageCode::MovieNotSwf, "SWF形式ではありません。");
    return -1;
}

bool ReadTagHeader(const uint8_t* record, uint32_t available, TagHeader& header)
{
    if (available < 2) return false;
    BodyReader reader(record, available);
    const uint16_t word = reader.U16();
    if (reader.Overrun()) return false;
    header.code = static_cast<uint16_t>(word >> 6);
    header.length = word & 0x3F;
    header.headerSize = 2;
    header.longForm = false;
    if (header.length == 63) {
        header.length = reader.U32();
        if (reader.Overrun()) return false;
        header.headerSize = 6;
        header.longForm = true;
    }
    return true;
}

uint32_t EncodeTagHeader(uint8_t* header, uint16_t code, uint32_t length, bool longForm)
{
    const uint32_t size = TagHeaderSize(length, longForm);
    const uint32_t word = static_cast<uint32_t>(code) << 6 | (size == 2 ? length : kLongRecordFrom);
    PatchLe(header, word, 2);
    if (size == 6) PatchLe(header + 2, length, 4);
    return size;
}

void PutTagHeader(ByteStream* out, uint16_t code, uint32_t length, bool longForm)
{
    uint8_t header[6];
    WriteBytes(out, header, static_cast<int32_t>(EncodeTagHeader(header, code, length, longForm)));
}

void PutTagHeader(std::vector<uint8_t>& out, uint16_t code, uint32_t length, bool longForm)
{
    uint8_t header[6];
    out.insert(out.end(), header, header + EncodeTagHeader(header, code, length, longForm));
}

bool TagWalk::Next()
{
    if (next_ >= size_) return false;
    TagHeader header;
    if (!ReadTagHeader(data_ + next_, size_ - next_, header)) return false;
    if (uint64_t{header.headerSize} + header.length > size_ - next_) return false;
    header_ = header;
    offset_ = next_;
    next_ += header.headerSize + header.length;
    return true;
}

OutputBuffer::~OutputBuffer()
{
    FreeZeroed(storage_);
}

bool OutputBuffer::Allocate(uint32_t capacity)
{
    FreeZeroed(storage_);
    storage_ = AllocZeroed(capacity);
    position_ = 0;
    capacity_ = storage_ ? capacity : 0;
    return storage_ != nullptr;
}

uint32_t OutputBuffer::Append(const uint8_t* source, uint32_t length)
{
    if (position_ >= capacity_) return 0;
    const uint32_t n = length < capacity_ - position_ ? length : capacity_ - position_;
    std::memcpy(storage_ + position_, source, n);
    position_ += n;
    return n;
}

void InflateStream(ByteStream* input, OutputBuffer& out)
{
    ZlibInflater inflater;
    if (!inflater.Ready()) {
        ShowPlainMessage(MessageCode::ZlibInitFailed, "ZLIBの初期化に失敗しました。");
        return;
    }
    uint8_t in[kChunk];
    uint8_t produced[kChunk];
    const uint8_t* next = in;
    size_t inLeft = 0;
    uint8_t* at = produced;
    size_t outLeft = kChunk;
    for (;;) {
        if (inLeft == 0) {
            next = in;
            inLeft = static_cast<size_t>(ReadBytes(input, in, kChunk));
        }
        const InflateStatus status = inflater.Run(next, inLeft, at, outLeft);
        if (status == InflateStatus::End) {
            const uint32_t count = static_cast<uint32_t>(kChunk - outLeft);
            if (out.Append(produced, count) < count) {
                ShowPlainMessage(MessageCode::InflateBufferFull, "展開バッファ書き込みエラー");
                return;
            }
            if (!inflater.Finish()) ShowPlainMessage(MessageCode::ZlibEndFailed, "ZLIBの終了処理に失敗しました。");
            return;
        }
        // A corrupt stream, one that needs a dictionary, or input that ran out.
        if (status != InflateStatus::Progress) {
            ShowPlainMessage(MessageCode::ZlibInflateFailed, "ZLIBの展開に失敗しました。");
            return;
        }
        if (outLeft == 0) {
            if (out.Append(produced, kChunk) < static_cast<uint32_t>(kChunk)) {
                ShowPlainMessage(MessageCode::InflateBufferFull, "展開バッファ書き込みエラー");
                return;
            }
            at = produced;
            outLeft = kChunk;
        }
    }
}

void DeflateStream(ByteStream* input, ByteStream* output)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        ShowPlainMessage(MessageCode::DeflateInitFailed,
                         Format("圧縮初期化エラー（deflateInit関数）: %s\n", ZlibMessage(stream)), ZlibMessage(stream));
        return;
    }
    uint8_t in[kChunk];
    uint8_t produced[kChunk];
    int flush = Z_NO_FLUSH;
    stream.next_out = produced;
    stream.avail_out = kChunk;
    for (;;) {
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            const int32_t count = ReadBytes(input, in, kChunk);
            stream.next_in = in;
            stream.avail_in = static_cast<uInt>(count);
            if (count < kChunk) flush = Z_FINISH;
        }
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_END) {
            WriteBytes(output, produced, static_cast<int32_t>(kChunk - stream.avail_out));
            if (deflateEnd(&stream) != Z_OK) {
                ShowMessage({MessageKind::Ownerless, Format("圧縮完了エラー（deflateEnd関数）: %s\n", ZlibMessage(stream)),
                             "エラー", MessageCode::DeflateEndFailed, 0, ZlibMessage(stream), {}});
            }
            return;
        }
        if (result != Z_OK) {
            ShowPlainMessage(MessageCode::DeflateFailed, Format("圧縮エラー（deflate関数）: %s\n", ZlibMessage(stream)),
                             ZlibMessage(stream));
            deflateEnd(&stream);
            return;
        }
        if (stream.avail_out == 0) {
            WriteBytes(output, produced, kChunk);
            stream.next_out = produced;
            stream.avail_out = kChunk;
        }
    }
}
