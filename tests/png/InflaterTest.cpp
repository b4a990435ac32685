// The PNG decoder's inflater against zlib: streams made by zlib must give exactly what
// zlib's own inflate gives, and hand-made streams the results the deflate format implies.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/PngFixtures.h"
#include "png/PngInflater.h"
#include "png/Trace.h"

using namespace pngtest;

namespace {

struct Result {
    int32_t status = -1;
    Bytes bytes;
    std::string trace;
};

Result Inflate(const Bytes& stream, int64_t refuseAt = -1)
{
    RecordingSink sink;
    sink.refuseAt = refuseAt;
    Result r;
    ScopedTraceCapture capture;
    r.status = PngInflater(&sink).Decompress(static_cast<int32_t>(stream.size()), stream.data());
    r.bytes = sink.bytes;
    r.trace = capture.Text();
    return r;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Data of several kinds: noise, text-like repetition, long runs, and a mixture.
Bytes Sample(int kind, size_t size)
{
    Lcg lcg(static_cast<uint32_t>(kind * 7919 + size));
    Bytes out(size);
    const char* words[] = {"deflate ", "window ", "literal ", "distance ", "Huffman ", "block "};
    size_t i = 0;
    while (i < size) {
        switch (kind) {
        case 0: out[i++] = static_cast<uint8_t>(lcg.Next()); break;
        case 1:
            for (const char* w = words[lcg.Next() % 6]; *w && i < size; ++w) out[i++] = static_cast<uint8_t>(*w);
            break;
        case 2: {
            const uint8_t v = static_cast<uint8_t>(lcg.Next() % 4);
            for (size_t n = lcg.Next() % 300; n > 0 && i < size; --n) out[i++] = v;
            break;
        }
        default: {
            // A smooth gradient with a little noise, as in scanlines of photographs.
            out[i] = static_cast<uint8_t>((i / 7) + lcg.Next() % 5);
            ++i;
            break;
        }
        }
    }
    return out;
}

}  // namespace

TEST(Inflater, MatchesZlibAcrossLevelsStrategiesAndWindows)
{
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    const size_t sizes[] = {0, 1, 100, 5000, 70000};
    for (int kind = 0; kind < 4; ++kind) {
        for (size_t size : sizes) {
            const Bytes raw = Sample(kind, size);
            for (int level : {0, 1, 6, 9}) {
                for (int strategy : strategies) {
                    for (int windowBits : {9, 12, 15}) {
                        const Bytes stream = ZlibCompress(raw, level, strategy, windowBits);
                        bool ok = false;
                        const Bytes reference = ZlibInflate(stream, ok);
                        ASSERT_TRUE(ok);
                        const Result r = Inflate(stream);
                        SCOPED_TRACE("kind " + std::to_string(kind) + " size " + std::to_string(size) + " level " +
                                     std::to_string(level) + " strategy " + std::to_string(strategy) + " window " +
                                     std::to_string(windowBits));
                        ASSERT_EQ(r.status, 1);
                        ASSERT_EQ(r.bytes, reference);
                        EXPECT_TRUE(Contains(r.trace, "Output " + std::to_string(reference.size()) + " bytes.\n"));
                        EXPECT_TRUE(Contains(r.trace, "Huffman Tree Leak Tracker = 0\n"));
                        EXPECT_EQ(HuffmanLeakTracker(), 0);
                    }
                }
            }
        }
    }
}

TEST(Inflater, EndLineNamesThePositionBeforeTheChecksum)
{
    // The final block ends in the byte before the 4-byte Adler-32, or fills it exactly.
    const Bytes raw = Sample(1, 3000);
    for (int level : {0, 1, 9}) {
        const Bytes stream = ZlibCompress(raw, level, Z_DEFAULT_STRATEGY);
        const Result r = Inflate(stream);
        const int n = static_cast<int>(stream.size());
        char filled[128];
        std::snprintf(filled, sizeof filled, "End zLib block length=%d bytePtr=%d bitPtr=0x01\n", n, n - 4);
        char partial[128];
        std::snprintf(partial, sizeof partial, "End zLib block length=%d bytePtr=%d bitPtr=0x", n, n - 5);
        EXPECT_TRUE(Contains(r.trace, filled) || Contains(r.trace, partial)) << r.trace;
        EXPECT_EQ(r.trace.rfind("Begin zLib block length=" + std::to_string(n) + " bytePtr=0 bitPtr=0x01\n", 0), 0u);
        EXPECT_TRUE(Contains(r.trace, "cInfo=7, Window Size=32768\n"));
    }
}

TEST(Inflater, TruncatedStreamsFailCleanlyWithAPrefix)
{
    const Bytes raw = Sample(3, 40000);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
        const Bytes stream = ZlibCompress(raw, 6, strategy);
        for (size_t cut = 0; cut + 4 < stream.size(); cut += (cut < 64 ? 1 : 97)) {
            const Bytes part(stream.begin(), stream.begin() + static_cast<long>(cut));
            const Result r = Inflate(part);
            ASSERT_LE(r.bytes.size(), raw.size());
            ASSERT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), raw.begin())) << "cut " << cut;
            if (r.status == 1) {
                EXPECT_EQ(r.bytes, raw);
            }
            EXPECT_EQ(HuffmanLeakTracker(), 0);
        }
    }
}

TEST(Inflater, FixedBlockOfThreeLiterals)
{
    BitPacker bits;
    bits.Bits(1, 1);  // BFINAL
    bits.Bits(1, 2);  // fixed codes
    for (int c : {'a', 'b', 'c'}) FixedLiteral(bits, c);
    FixedLiteral(bits, 256);
    const Bytes stream = ZlibWrap(bits.Take(), Bytes{'a', 'b', 'c'});
    const Result r = Inflate(stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, (Bytes{'a', 'b', 'c'}));
    // 3 + 3 * 8 + 7 = 34 bits of deflate data after the 2 header bytes: bit 2 of byte 6.
    const std::string expected =
        "Begin zLib block length=11 bytePtr=0 bitPtr=0x01\n"
        "cInfo=7, Window Size=32768\n"
        "fCheck=1 fDict=0 fLevel=0\n"
        "bFinal=1 bType=1\n"
        "Huffman table paprared\n"
        "End zLib block length=11 bytePtr=6 bitPtr=0x04\n"
        "Huffman Tree Leak Tracker = 0\n"
        "Output 3 bytes.\n";
    EXPECT_EQ(r.trace, expected);
}

TEST(Inflater, LengthTenAtDistanceOneRepeatsThePreviousByte)
{
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 'x');
    FixedLiteral(bits, 264);  // length 10, no extra bits
    bits.Code(0, 5);          // distance code 0: distance 1
    FixedLiteral(bits, 256);
    const Bytes expected(11, 'x');
    const Result r = Inflate(ZlibWrap(bits.Take(), expected));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, expected);
}

TEST(Inflater, FixedDistanceCodesAreReadMostSignificantBitFirst)
{
    // "abcd" then length 4 at distance code 3 (distance 4): "abcdabcd".
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    for (int c : {'a', 'b', 'c', 'd'}) FixedLiteral(bits, c);
    FixedLiteral(bits, 258);  // length 4
    bits.Code(3, 5);
    FixedLiteral(bits, 256);
    const Bytes expected{'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'};
    const Bytes stream = ZlibWrap(bits.Take(), expected);
    bool ok = false;
    EXPECT_EQ(ZlibInflate(stream, ok), expected);
    EXPECT_TRUE(ok);
    const Result r = Inflate(stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, expected);
}

TEST(Inflater, StoredBlocksPassTheirBytesThrough)
{
    // A fixed block of three 9-bit literals takes 37 bits, so the stored block's header
    // ends exactly on a byte boundary and no byte is skipped before LEN.
    BitPacker bits;
    bits.Bits(0, 1);
    bits.Bits(1, 2);
    for (int c : {200, 201, 202}) FixedLiteral(bits, c);
    FixedLiteral(bits, 256);
    bits.Bits(1, 1);
    bits.Bits(0, 2);
    Bytes deflate = bits.Take();
    ASSERT_EQ(deflate.size(), 5u);
    for (uint8_t b : {0x04, 0x00, 0xFB, 0xFF, 0x10, 0x20, 0x30, 0x40}) deflate.push_back(b);
    const Bytes expected{200, 201, 202, 0x10, 0x20, 0x30, 0x40};
    const Bytes stream = ZlibWrap(deflate, expected);
    bool ok = false;
    ASSERT_EQ(ZlibInflate(stream, ok), expected);
    const Result r = Inflate(stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, expected);
    EXPECT_TRUE(Contains(r.trace, "bFinal=0 bType=1\n"));
    EXPECT_TRUE(Contains(r.trace, "bFinal=1 bType=0\n"));

    // A stored block straight after the zlib header skips the rest of its first byte.
    const Bytes stored = ZlibWrap({0x01, 0x03, 0x00, 0xFC, 0xFF, 'x', 'y', 'z'}, Bytes{'x', 'y', 'z'});
    const Result s = Inflate(stored);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.bytes, (Bytes{'x', 'y', 'z'}));
    EXPECT_TRUE(Contains(s.trace, "End zLib block length=14 bytePtr=10 bitPtr=0x01\n"));

    // The input ending inside the stored bytes: those present are delivered, then failure.
    const Bytes cut(stored.begin(), stored.begin() + 9);
    const Result c = Inflate(cut);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.bytes, (Bytes{'x', 'y'}));
    EXPECT_FALSE(Contains(c.trace, "End zLib"));
}

TEST(Inflater, SymbolsBeyondTheLengthCodesAreIgnored)
{
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 'p');
    FixedLiteral(bits, 286);
    FixedLiteral(bits, 287);
    FixedLiteral(bits, 'q');
    FixedLiteral(bits, 256);
    const Result r = Inflate(ZlibWrap(bits.Take(), Bytes{'p', 'q'}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, (Bytes{'p', 'q'}));
}

namespace {

// A dynamic block: literal/length code lengths for 'A', 'B', 256 and 257 (2 bits each) and
// four distance codes of 2 bits, the lengths 257 and the distances given by one repeat
// code 16 that runs from the literal/length part into the distance part.
// The data: 'A', 'B', then length 3 (symbol 257) at distance 2 (code 1): "ABABA".
Bytes DynamicStream(bool withAdler = true)
{
    std::vector<int> clLengths(19, 0);
    // 13 symbols of 4 bits and 6 of 5 bits make a complete code.
    for (int s = 0; s < 19; ++s) clLengths[s] = s < 13 ? 4 : 5;
    const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(2, 2);
    bits.Bits(1, 5);   // HLIT: 258 codes
    bits.Bits(3, 5);   // HDIST: 4 codes
    bits.Bits(15, 4);  // HCLEN: all 19
    for (int i = 0; i < 19; ++i) bits.Bits(static_cast<uint32_t>(clLengths[order[i]]), 3);
    auto cl = [&](int s) { bits.Code(clCodes[s], clLengths[s]); };
    cl(18), bits.Bits(65 - 11, 7);   // 0..64 unused
    cl(2), cl(2);                    // 'A', 'B'
    cl(18), bits.Bits(138 - 11, 7);  // 67..204
    cl(18), bits.Bits(51 - 11, 7);   // 205..255
    cl(2);                           // 256
    cl(16), bits.Bits(5 - 3, 2);     // 257 and the four distance codes
    // Literal/length codes: 'A' 00, 'B' 01, 256 10, 257 11; distance codes 00 01 10 11.
    bits.Code(0, 2);
    bits.Code(1, 2);
    bits.Code(3, 2);
    bits.Code(1, 2);
    bits.Code(2, 2);
    const Bytes raw{'A', 'B', 'A', 'B', 'A'};
    Bytes stream = ZlibWrap(bits.Take(), raw);
    if (!withAdler) stream.resize(stream.size() - 4);
    return stream;
}

}  // namespace

TEST(Inflater, DynamicRepeatRunsIntoTheDistanceLengths)
{
    const Bytes stream = DynamicStream();
    bool ok = false;
    ASSERT_EQ(ZlibInflate(stream, ok), (Bytes{'A', 'B', 'A', 'B', 'A'}));
    ASSERT_TRUE(ok);
    RecordingSink sink;
    sink.watchNodes = true;
    ScopedTraceCapture capture;
    EXPECT_EQ(PngInflater(&sink).Decompress(static_cast<int32_t>(stream.size()), stream.data()), 1);
    EXPECT_EQ(sink.bytes, (Bytes{'A', 'B', 'A', 'B', 'A'}));
    // Two trees of four leaves each are alive while the block is decoded: 7 + 7 nodes.
    for (int32_t seen : sink.nodesSeen) EXPECT_EQ(seen, 14);
    EXPECT_EQ(HuffmanLeakTracker(), 0);
    const std::string t = capture.Text();
    const size_t header = t.find("hLit=1 hDist=3 hCLen=15\n");
    const size_t codes = t.find("Making Huffman Code from Code Lengths\n");
    const size_t tree = t.find("Making Huffman Tree\n");
    const size_t ready = t.find("Huffman table paprared\n");
    ASSERT_NE(header, std::string::npos);
    EXPECT_TRUE(header < codes && codes < tree && tree < ready) << t;
    EXPECT_TRUE(Contains(t, "bFinal=1 bType=2\n"));
}

TEST(Inflater, FixedTreeNodesAreCountedWhileTheBlockIsDecoded)
{
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 'k');
    FixedLiteral(bits, 256);
    const Bytes stream = ZlibWrap(bits.Take(), Bytes{'k'});
    RecordingSink sink;
    sink.watchNodes = true;
    ScopedTraceCapture capture;
    PngInflater(&sink).Decompress(static_cast<int32_t>(stream.size()), stream.data());
    // The fixed code is complete: 288 leaves and 287 inner nodes.
    ASSERT_EQ(sink.nodesSeen.size(), 1u);
    EXPECT_EQ(sink.nodesSeen[0], 575);
    EXPECT_EQ(HuffmanLeakTracker(), 0);
}

TEST(Inflater, SinkRefusingStopsAtOnce)
{
    const Bytes raw = Sample(1, 5000);
    for (int64_t refuse : {0, 1, 1234}) {
        const Result r = Inflate(ZlibCompress(raw, 6, Z_DEFAULT_STRATEGY), refuse);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.bytes, Bytes(raw.begin(), raw.begin() + refuse));
        EXPECT_FALSE(Contains(r.trace, "End zLib"));
        EXPECT_FALSE(Contains(r.trace, "NULL node"));
        EXPECT_EQ(HuffmanLeakTracker(), 0);
    }
}

TEST(Inflater, DataAfterTheFinalBlockIsNeverRead)
{
    Bytes stream = DynamicStream();
    stream.resize(stream.size() - 4);
    for (uint8_t junk : {0xFF, 0x00, 0x13}) {
        Bytes withJunk = stream;
        withJunk.insert(withJunk.end(), 3, junk);
        const Result r = Inflate(withJunk);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.bytes, (Bytes{'A', 'B', 'A', 'B', 'A'}));
    }
}

TEST(Inflater, HeaderFailuresAreTraced)
{
    struct Case {
        Bytes stream;
        std::string line;
    };
    const Case cases[] = {
        {{0x77, 0x01, 0x03, 0x00}, "Unsupported compression method! (7)\n"},
        {{0x78, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00}, "PNG is not supposed to have a preset dictionary.\n"},
        {{0x78, 0x01, 0x07, 0x00, 0x00, 0x00}, "Unknown compression type (bType=3)\n"},
        // A non-final empty stored block, then nothing: the next header is past the end.
        {{0x78, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF}, "Buffer overflow\n"},
        {{}, "Unsupported compression method! (0)\n"},
    };
    for (const Case& c : cases) {
        const Result r = Inflate(c.stream);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Contains(r.trace, c.line)) << r.trace;
        EXPECT_FALSE(Contains(r.trace, "End zLib"));
    }
    // CINFO above 7 is not refused: it only makes the window larger.
    {
        const Result big = Inflate(ZlibWrap({0x01, 0x02, 0x00, 0xFD, 0xFF, 'o', 'k'}, Bytes{'o', 'k'}, 8));
        EXPECT_EQ(big.status, 1);
        EXPECT_EQ(big.bytes, (Bytes{'o', 'k'}));
        EXPECT_TRUE(Contains(big.trace, "cInfo=8, Window Size=65536\n"));
    }
    // A CINFO of 2 gives a window of 1024 bytes.
    const Result small = Inflate({0x28, 0x1F, 0x03, 0x00});
    EXPECT_TRUE(Contains(small.trace, "cInfo=2, Window Size=1024\n"));
    EXPECT_TRUE(Contains(small.trace, "fCheck=15 fDict=0 fLevel=0\n"));
}

TEST(Inflater, InvalidCodeReachesANullNode)
{
    // A dynamic block whose literal/length code has one code of 1 bit (symbol 0): any
    // code starting with a 1 bit leads to a missing child.
    std::vector<int> clLengths(19, 0);
    clLengths[0] = 1;
    clLengths[1] = 1;
    const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(2, 2);
    bits.Bits(0, 5);
    bits.Bits(0, 5);
    bits.Bits(15, 4);
    for (int i = 0; i < 19; ++i) bits.Bits(static_cast<uint32_t>(clLengths[order[i]]), 3);
    bits.Code(clCodes[1], 1);  // symbol 0: length 1
    for (int i = 1; i < 258; ++i) bits.Code(clCodes[0], 1);
    bits.Code(0, 1);  // symbol 0
    bits.Code(1, 1);  // nowhere
    Bytes stream = ZlibWrap(bits.Take(), Bytes{0});
    const Result r = Inflate(stream);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.bytes, Bytes{0});
    EXPECT_TRUE(Contains(r.trace, "Huffman Decompression: Reached NULL node.\n"));
    EXPECT_EQ(HuffmanLeakTracker(), 0);
}

TEST(Inflater, InvalidCodeDefinitionsAreRefused)
{
    std::vector<int> clLengths(19, 0);
    for (int s = 0; s < 19; ++s) clLengths[s] = s < 13 ? 4 : 5;
    const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    auto header = [&](BitPacker& bits, uint32_t hlit, uint32_t hdist) {
        bits.Bits(1, 1);
        bits.Bits(2, 2);
        bits.Bits(hlit, 5);
        bits.Bits(hdist, 5);
        bits.Bits(15, 4);
        for (int i = 0; i < 19; ++i) bits.Bits(static_cast<uint32_t>(clLengths[order[i]]), 3);
    };
    auto cl = [&](BitPacker& bits, int s) { bits.Code(clCodes[s], clLengths[s]); };

    std::vector<Bytes> streams;
    {
        // HLIT 30: 287 literal/length codes.
        BitPacker bits;
        header(bits, 30, 0);
        for (int i = 0; i < 3; ++i) cl(bits, 18), bits.Bits(127, 7);
        streams.push_back(ZlibWrap(bits.Take(), {}));
    }
    {
        // A repeat of zeros that runs past the last distance length.
        BitPacker bits;
        header(bits, 0, 0);
        cl(bits, 18), bits.Bits(127, 7);
        cl(bits, 18), bits.Bits(127, 7);
        streams.push_back(ZlibWrap(bits.Take(), {}));
    }
    {
        // A repeat code 16 with no length before it.
        BitPacker bits;
        header(bits, 0, 0);
        cl(bits, 16), bits.Bits(0, 2);
        streams.push_back(ZlibWrap(bits.Take(), {}));
    }
    {
        // The input ends inside the code lengths.
        BitPacker bits;
        header(bits, 0, 0);
        cl(bits, 8), cl(bits, 8);
        streams.push_back(bits.Take());
        streams.back().insert(streams.back().begin(), {0x78, 0x01});
    }
    for (const Bytes& stream : streams) {
        const Result r = Inflate(stream);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_FALSE(Contains(r.trace, "Making Huffman Tree"));
        EXPECT_EQ(HuffmanLeakTracker(), 0);
        bool ok = true;
        ZlibInflate(stream, ok);
        EXPECT_FALSE(ok);
    }
}

TEST(Inflater, DistanceBeforeTheFirstByteReadsTheClearedWindow)
{
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 257);  // length 3
    bits.Code(2, 5);          // distance 3, before any output
    FixedLiteral(bits, 'z');
    FixedLiteral(bits, 256);
    const Result r = Inflate(ZlibWrap(bits.Take(), {}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.bytes, (Bytes{0, 0, 0, 'z'}));
}

TEST(Inflater, InputEndingInsideABlockFailsWithoutATrace)
{
    // The second literal's code runs past the end of the input: the step into it fails.
    BitPacker bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 'a');
    FixedLiteral(bits, 'b');
    FixedLiteral(bits, 256);
    Bytes deflate = bits.Take();
    Bytes stream{0x78, 0x01};
    stream.insert(stream.end(), deflate.begin(), deflate.begin() + 2);
    const Result r = Inflate(stream);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.bytes, Bytes{'a'});
    EXPECT_FALSE(Contains(r.trace, "NULL node"));
    EXPECT_FALSE(Contains(r.trace, "Buffer overflow"));
}

TEST(Inflater, DistancesBeyondASmallWindowWrapAroundIt)
{
    // CINFO 0: a window of 256 bytes. After 300 stored bytes, a match at distance 300 takes
    // the bytes the ring holds there: those 300 - 256 = 44 back.
    Bytes raw(300);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 7) % 251);
    BitPacker bits;
    bits.Bits(0, 1);
    bits.Bits(0, 2);
    bits.AlignToByte();
    for (uint8_t b : {0x2C, 0x01, 0xD3, 0xFE}) bits.Byte(b);
    for (uint8_t b : raw) bits.Byte(b);
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    FixedLiteral(bits, 257);  // length 3
    bits.Code(16, 5);         // distances 257 to 384
    bits.Bits(300 - 257, 7);
    FixedLiteral(bits, 256);
    Bytes expected = raw;
    for (int k = 0; k < 3; ++k) expected.push_back(expected[expected.size() - 44]);
    const Result r = Inflate(ZlibWrap(bits.Take(), expected, 0));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.trace, "cInfo=0, Window Size=256\n"));
    EXPECT_EQ(r.bytes, expected);
}
