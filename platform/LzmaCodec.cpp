/*
 * Decodes and encodes bare LZMA1 streams in memory through liblzma's raw coder, whose size and
 * properties travel outside the coded data. A decoder is set up once from the properties and the
 * decoded size, then driven by repeated Decode calls that move the caller's pointers along. The
 * encoder does its work in one call and fills the same five property bytes that the decoder reads.
 * Both sides cap the dictionary by the data's size through one helper.
 */
#include "platform/LzmaCodec.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

namespace {

// liblzma's smallest dictionary.
constexpr uint32_t kMinDictionary = 4096;
// The encoder's dictionary: liblzma's default preset's, or the data's size when smaller.
constexpr uint32_t kEncoderDictionary = 8u << 20;

// The cap never raises `wanted`, so the result fits 32 bits: 8 MiB wanted for 100,000 bytes gives
// 100,000, for 100 bytes gives 4096, and 1000 wanted stays 1000.
uint32_t DictionaryFor(uint32_t wanted, uint64_t dataSize)
{
    const uint64_t enough = std::max<uint64_t>(dataSize, kMinDictionary);
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, enough));
}

}  // namespace

// The stream starts from LZMA_STREAM_INIT, so lzma_end is valid even when the constructor returned
// before making a decoder.
struct LzmaRawDecoder::State {
    lzma_stream stream = LZMA_STREAM_INIT;
    ~State() { lzma_end(&stream); }
};

LzmaRawDecoder::LzmaRawDecoder(const uint8_t* properties, uint64_t decodedSize) : state_(std::make_unique<State>())
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The lc/lp/pb byte and the dictionary size; liblzma refuses lc + lp above 4.
    if (lzma_properties_decode(&filters[0], nullptr, properties, kLzmaPropertiesBytes) != LZMA_OK) {
        status_ = LzmaStatus::BadProperties;
        return;
    }
    // liblzma allocated these options with malloc, as no allocator was passed; they are ours to
    // free once the decoder is set up.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->dict_size = DictionaryFor(options->dict_size, decodedSize);
    // With the size known, the decoder stops at that many bytes and also accepts an end marker
    // there.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, decodedSize);
    const lzma_ret result = lzma_raw_decoder(&state_->stream, filters);
    std::free(options);
    status_ = result == LZMA_OK          ? LzmaStatus::Ok
              : result == LZMA_MEM_ERROR ? LzmaStatus::NoMemory
                                         : LzmaStatus::BadProperties;
}

// Defined here because unique_ptr needs the complete State to delete it.
LzmaRawDecoder::~LzmaRawDecoder() = default;

LzmaStatus LzmaRawDecoder::Decode(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft)
{
    // A failed setup is permanent: each later call returns the same status and leaves the caller's
    // pointers alone.
    if (status_ != LzmaStatus::Ok) return status_;
    lzma_stream& stream = state_->stream;
    stream.next_in = in;
    stream.avail_in = inLeft;
    stream.next_out = out;
    stream.avail_out = outLeft;
    // LZMA_FINISH tells liblzma that no input follows what is in `in`; the caller may still come
    // back with more output room.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    in = stream.next_in;
    inLeft = stream.avail_in;
    out = stream.next_out;
    outLeft = stream.avail_out;
    switch (result) {
    case LZMA_STREAM_END: return LzmaStatus::End;
    case LZMA_OK:
        // Room left and nothing more to read: the data stops short.
        return inLeft == 0 && outLeft > 0 ? LzmaStatus::Truncated : LzmaStatus::Ok;
    case LZMA_BUF_ERROR: return LzmaStatus::Truncated;
    case LZMA_MEM_ERROR: return LzmaStatus::NoMemory;
    case LZMA_OPTIONS_ERROR: return LzmaStatus::BadProperties;
    default: return LzmaStatus::Corrupt;
    }
}

bool LzmaEncodeRaw(const uint8_t* data, size_t size, uint8_t (&properties)[kLzmaPropertiesBytes],
                   std::vector<uint8_t>& coded)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return false;
    // Must be set before the properties are encoded, since they carry this size to the reader.
    options.dict_size = DictionaryFor(kEncoderDictionary, size);
    // No end marker: the movie's header gives the size.
    options.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK) return false;

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return false;
    // A first guess with room for data that does not compress: 1600 bytes get 1600 + 100 + 1024 =
    // 2724.
    coded.resize(size + size / 16 + 1024);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = coded.data();
    stream.avail_out = coded.size();
    lzma_ret result;
    while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK) {
        if (stream.avail_out == 0) {
            const size_t done = coded.size();
            // Growing may move the buffer, so next_out is worked out again from data(); the `done`
            // bytes already written are kept by resize.
            coded.resize(done * 2);
            stream.next_out = coded.data() + done;
            stream.avail_out = coded.size() - done;
        }
    }
    // Cuts off the unused tail, leaving just the bytes liblzma wrote.
    coded.resize(coded.size() - stream.avail_out);
    lzma_end(&stream);
    return result == LZMA_STREAM_END;
}
