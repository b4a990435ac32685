// The encoder through Encode, with fixed versions and masks where a test needs them, against
// values worked out from the QR Code standard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qr/QrEncoder.h"

namespace {

std::unique_ptr<QrEncoder> NewEncoder()
{
    return std::make_unique<QrEncoder>();
}

bool EncodeText(QrEncoder& encoder, const std::string& text, int32_t level = QrLevelM, int32_t version = 0,
                int32_t growth = 1, int32_t mask = -1)
{
    QrEncodeOptions options;
    options.level = level;
    options.version = version;
    options.growth = growth != 0;
    options.mask = mask;
    return encoder.Encode(options, text.data(), static_cast<int32_t>(text.size()));
}

std::vector<uint8_t> Bytes(const uint8_t* data, size_t count)
{
    return std::vector<uint8_t>(data, data + count);
}

// ---- Encode: arguments and failures ----

TEST(QrEncoder, EmptyTextFails)
{
    auto encoder = NewEncoder();
    EXPECT_FALSE(encoder->Encode(QrEncodeOptions{}, "", 0));
    EXPECT_FALSE(encoder->Encode(QrEncodeOptions{}, "", -5));
}

TEST(QrEncoder, LengthZeroMeasuresUpToTheTerminatingZero)
{
    const char text[] = "01234567\0ABCDEFGH";
    auto measured = NewEncoder();
    ASSERT_TRUE(measured->Encode(QrEncodeOptions{}, text, 0));
    auto counted = NewEncoder();
    ASSERT_TRUE(counted->Encode(QrEncodeOptions{}, text, 8));
    EXPECT_EQ(Bytes(measured->FinalCodewords(), 26), Bytes(counted->FinalCodewords(), 26));
    // Numeric mode, count 8: 0001 0000001000 ...
    EXPECT_EQ(measured->DataCodewords()[0], 0x10);
    EXPECT_EQ(measured->DataCodewords()[1], 0x20);
}

TEST(QrEncoder, TextsOverTheSegmentTablesAreRefused)
{
    auto encoder = NewEncoder();
    const std::string longest(2956, '7');
    EXPECT_TRUE(EncodeText(*encoder, longest, QrLevelL));
    const std::string tooLong(2957, '7');
    EXPECT_FALSE(EncodeText(*encoder, tooLong, QrLevelL));
    // Alternating classes open one segment per byte: the longest text still fits the tables.
    std::string alternating;
    for (int i = 0; i < 2956; ++i) alternating += (i % 2) ? 'a' : '1';
    EXPECT_FALSE(EncodeText(*encoder, alternating, QrLevelL));  // too long for version 40-L in any mode
    EXPECT_TRUE(EncodeText(*encoder, alternating.substr(0, 2000), QrLevelL));
    // One byte segment of 2000 bytes: 16020 bits, 2003 codewords; version 32-L holds 1955, 33-L 2071.
    EXPECT_EQ(encoder->version, 33);
}

// ---- The digits 0 to 9 at level M ----

TEST(QrEncoder, DigitsAtLevelMGiveTheWorkedCodewords)
{
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "0123456789"));
    EXPECT_EQ(encoder->version, 1);
    EXPECT_EQ(encoder->symbolSize, 21);
    ASSERT_EQ(encoder->SegmentCount(), 1);
    EXPECT_EQ(encoder->SegmentMode(0), QrModeNumeric);
    EXPECT_EQ(encoder->SegmentLength(0), 10);
    // 48 bits of segment and a 4-bit terminator.
    EXPECT_EQ(encoder->DataBitCount(), 52);
    const std::vector<uint8_t> data = {0x10, 0x28, 0x0C, 0x56, 0x6A, 0x69, 0x00, 0xEC,
                                       0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC};
    EXPECT_EQ(Bytes(encoder->DataCodewords(), 16), data);
    // One block: the data codewords, then the ten error-correction codewords.
    const std::vector<uint8_t> ecc = {0x2D, 0xB7, 0x27, 0xFB, 0xF5, 0xD3, 0xAA, 0x8F, 0xD9, 0x11};
    EXPECT_EQ(encoder->TotalCodewords(), 26);
    EXPECT_EQ(Bytes(encoder->FinalCodewords(), 16), data);
    EXPECT_EQ(Bytes(encoder->FinalCodewords() + 16, 10), ecc);
}

// ---- Segmentation ----

struct SegmentCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> segments;  // (mode, length in bytes)
    int bits;                                   // stream length in versions 1-9
};

void PrintTo(const SegmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class QrSegmentation : public testing::TestWithParam<SegmentCase> {};

TEST_P(QrSegmentation, MergesAsTheBitCostsSay)
{
    const SegmentCase& c = GetParam();
    auto encoder = NewEncoder();
    // Version 1-L (152 bits) holds every case.
    ASSERT_TRUE(EncodeText(*encoder, c.text, QrLevelL, 1, 0));
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < encoder->SegmentCount(); ++i) got.emplace_back(encoder->SegmentMode(i), encoder->SegmentLength(i));
    EXPECT_EQ(got, c.segments);
    // The stream, then the 4-bit terminator.
    EXPECT_EQ(encoder->DataBitCount(), c.bits + 4);
}

const SegmentCase kSegmentCases[] = {
    // numeric 4, alphanumeric 1 merge (47 > 41 bits), then with numeric 4 (69 > 63).
    {"NumericPairsMergeTwice", "1234A5678", {{QrModeAlphanumeric, 9}}, 63},
    // 30 + 38 bits against 68 bits at both pairs: a tie keeps the segments apart.
    {"TiesStayApart", "ABC1234567DEF", {{QrModeAlphanumeric, 3}, {QrModeNumeric, 7}, {QrModeAlphanumeric, 3}}, 98},
    // 'H' (19 bits) and "ello" (44 bits) against 52 bits as one byte segment.
    {"LowerCaseJoinsBytes", "Hello", {{QrModeByte, 5}}, 52},
    // Three katakana (83 41, 83 43, 83 45) then 1, 2, 3: 51 + 24 bits against 84 in bytes.
    {"KanjiAndDigits", "\x83\x41\x83\x43\x83\x45" "123", {{QrModeKanji, 6}, {QrModeNumeric, 3}}, 75},
    // Left option: "A" joins the byte "a" (28 + 28 bits, kept as it is not above 20 + 41).
    {"LeftOption", "aA1234", {{QrModeByte, 2}, {QrModeNumeric, 4}}, 56},
    // Right option: "A" joins the byte "a" after it.
    {"RightOption", "1234Aa", {{QrModeNumeric, 4}, {QrModeByte, 2}}, 56},
    // The alphanumeric merge also takes the alphanumeric segment after the pair.
    {"AlphanumericMergeTakesTheNext", "A1B", {{QrModeAlphanumeric, 3}}, 30},
    // Pass 3 joins a numeric segment with byte segments on both sides (38 > 28 - 12).
    {"BytesOnBothSides", "a1b", {{QrModeByte, 3}}, 36},
    // 20 + 24 bits against 44 bits: a tie keeps the digits numeric.
    {"ByteTieStaysApart", "a123", {{QrModeByte, 1}, {QrModeNumeric, 3}}, 44},
    {"ShortDigitsJoinBytes", "a12", {{QrModeByte, 3}}, 36},
    // A Kanji character next to a byte is cheaper as bytes (20 + 25 against 36 bits).
    {"KanjiJoinsBytes", "a\x83\x41", {{QrModeByte, 3}}, 36},
    // 0x9F with a second byte above 0xFC and 0xEB above 0xBF are no Kanji pairs.
    {"KanjiLeadBounds", "\x9F\xFD\xEB\xC0", {{QrModeByte, 4}}, 44},
    {"KanjiOpenSecondByte", "\x81\xFF", {{QrModeKanji, 2}}, 25},
    {"Digits", "0123456789", {{QrModeNumeric, 10}}, 48},
    // "a" and "123" tie (44 bits); "123" and the Kanji join the byte "a" before them.
    {"JoinsTheByteBefore", "a123\x88\x9F", {{QrModeByte, 6}}, 60},
    // Four Kanji, "1" and "a" become bytes at the second pair; stepping back, the first "1"
    // (18 bits) then joins them too.
    {"StepsBackAfterAMerge", "1\x88\x9F\x88\x9F\x88\x9F\x88\x9F" "1a", {{QrModeByte, 11}}, 100},
};

INSTANTIATE_TEST_SUITE_P(Cases, QrSegmentation, testing::ValuesIn(kSegmentCases),
                         [](const testing::TestParamInfo<SegmentCase>& param) { return std::string(param.param.name); });

TEST(QrEncoder, SegmentBitLengths)
{
    // One segment each, at versions 1 (count lengths of versions 1-9), 10 (10-26) and 27
    // (27-40); the stream is followed by the 4-bit terminator.
    struct Case {
        std::string text;
        int version;
        int bits;
    };
    const Case cases[] = {
        {"0123456789", 1, 4 + 10 + 30 + 4},
        {"01234", 10, 4 + 12 + 10 + 7},
        {"012345", 27, 4 + 14 + 20},
        {"ABCDE", 1, 4 + 9 + 22 + 6},
        {"ABCD", 27, 4 + 13 + 22},
        {"abc", 1, 4 + 8 + 24},
        {"abc", 10, 4 + 16 + 24},
        {"\x93\x5F\xE4\xAA\x88\x9F", 1, 4 + 8 + 39},
        {"\x93\x5F\xE4\xAA\x88\x9F", 27, 4 + 12 + 39},
    };
    auto encoder = NewEncoder();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at version " << c.version);
        ASSERT_TRUE(EncodeText(*encoder, c.text, QrLevelL, c.version, 0));
        ASSERT_EQ(encoder->SegmentCount(), 1);
        EXPECT_EQ(encoder->DataBitCount(), c.bits + 4);
    }
}

TEST(QrEncoder, KanjiValuesAreThirteenBits)
{
    // 0x935F: 0x935F - 0x8140 = 0x121F, 0x12 * 0xC0 + 0x1F = 0xD9F.
    // 0xE4AA: 0xE4AA - 0xC140 = 0x236A, 0x23 * 0xC0 + 0x6A = 0x1AAA.
    auto encoder = NewEncoder();
    const std::string text = "\x93\x5F\xE4\xAA";
    ASSERT_TRUE(EncodeText(*encoder, text, QrLevelL, 1, 0));
    // 1000 00000010 0110110011111 1101010101010, then the terminator 0000.
    EXPECT_EQ(encoder->DataBitCount(), 42);
    const std::vector<uint8_t> expected = {0x80, 0x26, 0xCF, 0xEA, 0xA8};
    EXPECT_EQ(Bytes(encoder->DataCodewords(), 5), expected);
}

TEST(QrEncoder, StreamsPastTheDataBufferFail)
{
    // The data buffer holds the 2956 data codewords of version 40-L. 2954 bytes and more in
    // one byte segment (4 + 16 + 8 n bits) need more; the stream stops at the buffer's end.
    auto encoder = NewEncoder();
    for (int n : {2954, 2955, 2956}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(EncodeText(*encoder, std::string(static_cast<size_t>(n), 'a'), QrLevelL));
    }
    // Kanji pairs cost 13 bits for 2 bytes: 2956 bytes are 1478 characters, 4 + 12 + 19214
    // bits, which fit.
    std::string kanji;
    for (int i = 0; i < 1478; ++i) kanji += "\x88\x9F";
    EXPECT_TRUE(EncodeText(*encoder, kanji, QrLevelL));
}

// ---- Terminator and padding ----

TEST(QrEncoder, ExactFitGetsNoTerminatorNorPadding)
{
    // 34 digits at version 1-M: 4 + 10 + 11 * 10 + 4 = 128 bits, all 16 data codewords.
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, std::string(34, '9')));
    EXPECT_EQ(encoder->version, 1);
    EXPECT_EQ(encoder->DataBitCount(), 128);
    // 0001 0000100010 then groups 999 = 1111100111 ...; the last digit 9 fills the last 4 bits.
    EXPECT_EQ(encoder->DataCodewords()[0], 0x10);
    EXPECT_EQ(encoder->DataCodewords()[1], 0x8B);
    EXPECT_EQ(encoder->DataCodewords()[15] & 0x0F, 0x09);
}

TEST(QrEncoder, OneToFourSpareBitsMakeTheTerminator)
{
    // 41 digits at version 1-L: 4 + 10 + 13 * 10 + 7 = 151 bits of 152; the terminator is 1 bit.
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, std::string(41, '9'), QrLevelL));
    EXPECT_EQ(encoder->version, 1);
    EXPECT_EQ(encoder->DataBitCount(), 152);
    // The last 8 bits: the final group 99 = 1100011 and the terminator 0.
    EXPECT_EQ(encoder->DataCodewords()[18], 0xC6);

    // 33 digits at version 1-M: 124 bits; a 4-bit terminator and no pad codeword.
    ASSERT_TRUE(EncodeText(*encoder, std::string(33, '0')));
    EXPECT_EQ(encoder->version, 1);
    EXPECT_EQ(encoder->DataBitCount(), 128);
    EXPECT_EQ(encoder->DataCodewords()[15], 0x00);
}

TEST(QrEncoder, PaddingAlternatesFromEC)
{
    // "A" at version 1-H: 19 bits, terminator to 23 bits, zero fill to 3 bytes, 6 pad codewords.
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "A", QrLevelH));
    // 0010 000000001 001010 0000 0
    const std::vector<uint8_t> expected = {0x20, 0x09, 0x40, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    EXPECT_EQ(Bytes(encoder->DataCodewords(), 9), expected);
}

// ---- Version choice ----

TEST(QrEncoder, ARequestedVersionIsAMinimumWithItsOwnCountLengths)
{
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "0123456789", QrLevelM, 10, 0));
    EXPECT_EQ(encoder->version, 10);
    EXPECT_EQ(encoder->symbolSize, 57);
    // Count in 12 bits: 0001 000000001010 ...
    EXPECT_EQ(encoder->DataCodewords()[0], 0x10);
    EXPECT_EQ(encoder->DataCodewords()[1], 0x0A);
    EXPECT_EQ(encoder->DataBitCount(), 4 + 12 + 34 + 4);

    ASSERT_TRUE(EncodeText(*encoder, "0123456789", QrLevelM, 5, 0));
    EXPECT_EQ(encoder->version, 5);
    EXPECT_EQ(encoder->DataBitCount(), 52);
}

TEST(QrEncoder, ATooSmallVersionFailsWithoutGrowthAndGrowsWithIt)
{
    // 100 bytes: 812 bits = 102 codewords; version 5-M holds 86, version 6-M 108.
    const std::string text(100, 'a');
    auto encoder = NewEncoder();
    EXPECT_FALSE(EncodeText(*encoder, text, QrLevelM, 1, 0));
    EXPECT_FALSE(EncodeText(*encoder, text, QrLevelM, 5, 0));
    ASSERT_TRUE(EncodeText(*encoder, text, QrLevelM, 1, 1));
    EXPECT_EQ(encoder->version, 6);
    ASSERT_TRUE(EncodeText(*encoder, text, QrLevelM, 0, 0));
    EXPECT_EQ(encoder->version, 6);
}

TEST(QrEncoder, TheVersionSearchMovesOnToTheNextGroup)
{
    // 300 bytes: 302 codewords with 8-bit counts is more than version 9-M (182); with
    // 16-bit counts 303 codewords: version 12-M holds 290, version 13-M 334.
    const std::string text(300, 'a');
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, text));
    EXPECT_EQ(encoder->version, 13);
    EXPECT_EQ(encoder->DataCodewords()[0], 0x40);  // 0100 0000000100101100
    EXPECT_EQ(encoder->DataCodewords()[1], 0x12);
    EXPECT_EQ(encoder->DataCodewords()[2], 0xC6);

    // A text of 1023 bytes needs version 26 at level M.
    ASSERT_TRUE(EncodeText(*encoder, std::string(1023, 'a')));
    EXPECT_EQ(encoder->version, 26);
}

TEST(QrEncoder, ByteCapacityOfVersion40AtEachLevel)
{
    const int capacity[4] = {2953, 2331, 1663, 1273};
    auto encoder = NewEncoder();
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(EncodeText(*encoder, std::string(capacity[level], 'a'), level));
        EXPECT_EQ(encoder->version, 40);
        EXPECT_FALSE(EncodeText(*encoder, std::string(capacity[level] + 1, 'a'), level));
    }
}

// ---- Tables ----

TEST(QrTables, CodewordCountsOfTheStandard)
{
    const int total[41] = {0,    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,
                           581,  655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828,
                           1921, 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};
    for (int v = 1; v <= 40; ++v) {
        SCOPED_TRACE(v);
        const QrVersionInfo& info = QrVersionTable[v];
        EXPECT_EQ(info.version, v);
        EXPECT_EQ(info.totalCodewords, total[v]);
        for (int level = 0; level < 4; ++level) {
            const QrBlockGroup& g1 = info.groups[level][0];
            const QrBlockGroup& g2 = info.groups[level][1];
            EXPECT_EQ(g1.blocks * g1.totalCodewords + g2.blocks * g2.totalCodewords, info.totalCodewords);
            EXPECT_EQ(g1.blocks * g1.dataCodewords + g2.blocks * g2.dataCodewords, info.dataCodewords[level]);
            if (g2.blocks != 0) {
                EXPECT_EQ(g2.dataCodewords, g1.dataCodewords + 1);
                EXPECT_EQ(g2.totalCodewords - g2.dataCodewords, g1.totalCodewords - g1.dataCodewords);
            } else {
                EXPECT_EQ(g2.totalCodewords, 0);
            }
            EXPECT_LE(g1.totalCodewords - g1.dataCodewords, 30);
        }
    }
    // A few rows in full: version 5-Q, 15-L, 40-H.
    EXPECT_EQ(QrVersionTable[5].groups[QrLevelQ][0].blocks, 2);
    EXPECT_EQ(QrVersionTable[5].groups[QrLevelQ][0].dataCodewords, 15);
    EXPECT_EQ(QrVersionTable[5].groups[QrLevelQ][1].blocks, 2);
    EXPECT_EQ(QrVersionTable[5].groups[QrLevelQ][1].dataCodewords, 16);
    EXPECT_EQ(QrVersionTable[15].groups[QrLevelL][0].blocks, 5);
    EXPECT_EQ(QrVersionTable[15].groups[QrLevelL][0].totalCodewords, 109);
    EXPECT_EQ(QrVersionTable[15].groups[QrLevelL][1].blocks, 1);
    EXPECT_EQ(QrVersionTable[40].groups[QrLevelH][0].blocks, 20);
    EXPECT_EQ(QrVersionTable[40].groups[QrLevelH][1].blocks, 61);
    EXPECT_EQ(QrVersionTable[40].groups[QrLevelH][1].dataCodewords, 16);
    EXPECT_EQ(QrVersionTable[40].dataCodewords[QrLevelL], 2956);
}

TEST(QrTables, AlignmentCentres)
{
    EXPECT_EQ(QrVersionTable[1].alignmentCount, 0);
    EXPECT_EQ(QrVersionTable[2].alignmentCount, 1);
    EXPECT_EQ(QrVersionTable[2].alignmentCentres[0], 18);
    const uint8_t v7[] = {22, 38};
    const uint8_t v32[] = {34, 60, 86, 112, 138};
    const uint8_t v36[] = {24, 50, 76, 102, 128, 154};
    const uint8_t v40[] = {30, 58, 86, 114, 142, 170};
    EXPECT_EQ(Bytes(QrVersionTable[7].alignmentCentres, 2), Bytes(v7, 2));
    EXPECT_EQ(QrVersionTable[32].alignmentCount, 5);
    EXPECT_EQ(Bytes(QrVersionTable[32].alignmentCentres, 5), Bytes(v32, 5));
    EXPECT_EQ(Bytes(QrVersionTable[36].alignmentCentres, 6), Bytes(v36, 6));
    EXPECT_EQ(Bytes(QrVersionTable[40].alignmentCentres, 6), Bytes(v40, 6));
    for (int v = 2; v <= 40; ++v) {
        // The last centre is always 7 modules in from the far edge.
        const QrVersionInfo& info = QrVersionTable[v];
        EXPECT_EQ(info.alignmentCentres[info.alignmentCount - 1], 4 * v + 17 - 7) << v;
        EXPECT_EQ(info.alignmentCount, v / 7 + 1) << v;
    }
}

TEST(QrTables, FieldAndGenerators)
{
    EXPECT_EQ(QrGfExp[0], 1);
    EXPECT_EQ(QrGfExp[8], 0x1D);
    EXPECT_EQ(QrGfExp[254], 0x8E);
    EXPECT_EQ(QrGfExp[255], 1);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(QrGfLog[QrGfExp[i]], i);
    const std::vector<uint8_t> g7 = {87, 229, 146, 149, 238, 102, 21};
    EXPECT_EQ(Bytes(QrGenerator(7), 7), g7);
    const std::vector<uint8_t> g10 = {251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
    EXPECT_EQ(Bytes(QrGenerator(10), 10), g10);
    const std::vector<uint8_t> g13 = {74, 152, 176, 100, 86, 100, 106, 104, 130, 218, 206, 140, 78};
    EXPECT_EQ(Bytes(QrGenerator(13), 13), g13);
}

TEST(QrEncoder, BlockEccOfAShortMessage)
{
    // "HELLO WORLD" at version 1-Q: 13 data codewords and 13 error-correction codewords.
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "HELLO WORLD", QrLevelQ));
    const std::vector<uint8_t> data = {0x20, 0x5B, 0x0B, 0x78, 0xD1, 0x72, 0xDC, 0x4D, 0x43, 0x40, 0xEC, 0x11, 0xEC};
    EXPECT_EQ(Bytes(encoder->FinalCodewords(), 13), data);
    const std::vector<uint8_t> ecc = {0xA8, 0x48, 0x16, 0x52, 0xD9, 0x36, 0x9C, 0x00, 0x2E, 0x0F, 0xB4, 0x7A, 0x10};
    EXPECT_EQ(Bytes(encoder->FinalCodewords() + 13, 13), ecc);
}

// ---- Function patterns, version and format information ----

// Version information words of versions 7 to 40 as the standard lists them.
const uint32_t kVersionWords[34] = {
    0x07C94, 0x085BC, 0x09A99, 0x0A4D3, 0x0BBF6, 0x0C762, 0x0D847, 0x0E60D, 0x0F928, 0x10B78, 0x1145D, 0x12A17,
    0x13532, 0x149A6, 0x15683, 0x168C9, 0x177EC, 0x18EC4, 0x191E1, 0x1AFAB, 0x1B08E, 0x1CC1A, 0x1D33F, 0x1ED75,
    0x1F250, 0x209D5, 0x216F0, 0x228BA, 0x2379F, 0x24B0B, 0x2542E, 0x26A64, 0x27541, 0x28C69};

TEST(QrEncoder, VersionInformationFromVersion7)
{
    auto encoder = NewEncoder();
    for (int v = 7; v <= 40; ++v) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(EncodeText(*encoder, "QR", QrLevelM, v, 0, 3));
        const int size = encoder->symbolSize;
        uint32_t below = 0;
        uint32_t right = 0;
        for (int k = 0; k < 18; ++k) {
            // Bit k lies in row k / 3 of the block above the bottom-left finder, and mirrored.
            below |= static_cast<uint32_t>(encoder->modules[k / 3][size - 11 + k % 3]) << k;
            right |= static_cast<uint32_t>(encoder->modules[size - 11 + k % 3][k / 3]) << k;
        }
        EXPECT_EQ(below, kVersionWords[v - 7]);
        EXPECT_EQ(right, kVersionWords[v - 7]);
    }
}

TEST(QrEncoder, Version6HasNoVersionInformation)
{
    // The two 6 x 3 blocks beside the finders hold the version word from version 7 on, the same
    // for every text; at version 6 they hold data, which differs between two texts.
    for (int v : {6, 7}) {
        auto one = NewEncoder();
        auto other = NewEncoder();
        ASSERT_TRUE(EncodeText(*one, "0123456789", QrLevelM, v, 0, 0));
        ASSERT_TRUE(EncodeText(*other, "QUORVANT, A DIFFERENT TEXT OF SOME LENGTH 987654321", QrLevelM, v, 0, 0));
        const int size = one->symbolSize;
        int differing = 0;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 3; ++j) {
                differing += one->modules[i][size - 11 + j] != other->modules[i][size - 11 + j];
                differing += one->modules[size - 11 + j][i] != other->modules[size - 11 + j][i];
            }
        }
        if (v == 6) {
            EXPECT_GT(differing, 0);
        } else {
            EXPECT_EQ(differing, 0);
        }
    }
}

// Format information words indexed by (level indicator << 3) | mask, as the standard lists them.
const uint16_t kFormatWords[32] = {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0,
                                   0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976,
                                   0x1689, 0x13BE, 0x1CE7, 0x19D0, 0x0762, 0x0255, 0x0D0C, 0x083B,
                                   0x355F, 0x3068, 0x3F31, 0x3A06, 0x24B4, 0x2183, 0x2EDA, 0x2BED};

TEST(QrEncoder, FormatInformationBothCopiesAndTheDarkModule)
{
    const int indicator[4] = {1, 0, 3, 2};  // L, M, Q, H
    auto encoder = NewEncoder();
    for (int level = 0; level < 4; ++level) {
        for (int mask = 0; mask < 8; ++mask) {
            SCOPED_TRACE(testing::Message() << "level " << level << " mask " << mask);
            ASSERT_TRUE(EncodeText(*encoder, "FORMAT 123", level, 2, 0, mask));
            EXPECT_EQ(encoder->maskPattern, mask);
            const int size = encoder->symbolSize;
            auto& m = encoder->modules;
            uint32_t first = 0;
            for (int i = 0; i <= 5; ++i) first |= static_cast<uint32_t>(m[8][i]) << i;
            first |= static_cast<uint32_t>(m[8][7]) << 6;
            first |= static_cast<uint32_t>(m[8][8]) << 7;
            first |= static_cast<uint32_t>(m[7][8]) << 8;
            for (int i = 9; i <= 14; ++i) first |= static_cast<uint32_t>(m[14 - i][8]) << i;
            uint32_t second = 0;
            for (int i = 0; i <= 7; ++i) second |= static_cast<uint32_t>(m[size - 1 - i][8]) << i;
            for (int i = 8; i <= 14; ++i) second |= static_cast<uint32_t>(m[8][size - 15 + i]) << i;
            EXPECT_EQ(first, kFormatWords[indicator[level] << 3 | mask]);
            EXPECT_EQ(second, kFormatWords[indicator[level] << 3 | mask]);
            EXPECT_EQ(m[8][size - 8], 1);
        }
    }
}

TEST(QrEncoder, TheDarkModuleIsDarkInEverySymbol)
{
    auto encoder = NewEncoder();
    for (int v = 1; v <= 40; ++v) {
        ASSERT_TRUE(EncodeText(*encoder, "1", QrLevelL, v, 0, -1));
        EXPECT_EQ(encoder->modules[8][encoder->symbolSize - 8], 1) << v;
    }
}

TEST(QrEncoder, FinderTimingAndAlignmentModules)
{
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "ALIGN", QrLevelM, 7, 0, 0));
    auto& m = encoder->modules;
    const int size = encoder->symbolSize;  // 45
    // Finder: dark ring, light ring, dark 3 x 3 core; light separator.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m[i][0], 1);
        EXPECT_EQ(m[0][i], 1);
        EXPECT_EQ(m[size - 1][i], 1);
        EXPECT_EQ(m[i][size - 1], 1);
    }
    EXPECT_EQ(m[1][1], 0);
    EXPECT_EQ(m[3][3], 1);
    EXPECT_EQ(m[7][3], 0);
    EXPECT_EQ(m[size - 8][3], 0);
    // Timing row and column.
    for (int i = 8; i <= size - 9; ++i) {
        EXPECT_EQ(m[i][6], i % 2 == 0 ? 1 : 0) << i;
        EXPECT_EQ(m[6][i], i % 2 == 0 ? 1 : 0) << i;
    }
    // Alignment patterns at (22, 6), (6, 22), (22, 22), (22, 38), (38, 22), (38, 38); none at (38, 6).
    for (auto [cx, cy] : {std::pair{22, 6}, {6, 22}, {22, 22}, {22, 38}, {38, 22}, {38, 38}}) {
        EXPECT_EQ(m[cx][cy], 1);
        EXPECT_EQ(m[cx + 1][cy], 0);
        EXPECT_EQ(m[cx - 1][cy - 1], 0);
        EXPECT_EQ(m[cx + 2][cy + 1], 1);
        EXPECT_EQ(m[cx - 2][cy - 2], 1);
    }
}

// ---- Placement and masking ----

TEST(QrEncoder, CodewordsStartAtTheBottomRightGoingUp)
{
    // Mask 1 inverts the even rows; with the digits 0-9 (first codeword 0x10 = 00010000) the
    // bits run (20,20) (19,20) (20,19) (19,19) (20,18) (19,18) (20,17) (19,17).
    auto encoder = NewEncoder();
    ASSERT_TRUE(EncodeText(*encoder, "0123456789", QrLevelM, 0, 1, 1));
    auto& m = encoder->modules;
    const int bits[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    const int at[8][2] = {{20, 20}, {19, 20}, {20, 19}, {19, 19}, {20, 18}, {19, 18}, {20, 17}, {19, 17}};
    for (int i = 0; i < 8; ++i) {
        const int x = at[i][0];
        const int y = at[i][1];
        EXPECT_EQ(m[x][y], bits[i] ^ (y % 2 == 0 ? 1 : 0)) << i;
    }
}

TEST(QrEncoder, TheEightMasksOverWholeSymbols)
{
    // The standard's mask conditions with i the row and j the column.
    auto condition = [](int mask, int i, int j) {
        switch (mask) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
        }
    };
    // Versions 1 and 2: finders with their separators and the format information in the three
    // corners, the timing row and column, and at version 2 the alignment pattern at (18, 18).
    for (int version : {1, 2}) {
        const int size = 4 * version + 17;
        auto function = [&](int x, int y) {
            const bool corner = (x <= 8 && y <= 8) || (x >= size - 8 && y <= 8) || (x <= 8 && y >= size - 8);
            const bool alignment = version == 2 && std::abs(x - 18) <= 2 && std::abs(y - 18) <= 2;
            return corner || alignment || x == 6 || y == 6;
        };
        auto masked = [&](int mask) {
            auto encoder = NewEncoder();
            EXPECT_TRUE(EncodeText(*encoder, "MASKS 0123", QrLevelM, version, 0, mask));
            return encoder;
        };
        const auto base = masked(0);
        for (int mask = 1; mask < 8; ++mask) {
            const auto other = masked(mask);
            int wrong = 0;
            for (int x = 0; x < size; ++x) {
                for (int y = 0; y < size; ++y) {
                    const bool flipped = base->modules[x][y] != other->modules[x][y];
                    if (function(x, y)) {
                        // The format information (row and column 8) names the mask; the rest stays.
                        if (x != 8 && y != 8) wrong += flipped;
                    } else {
                        wrong += flipped != (condition(0, y, x) != condition(mask, y, x));
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "version " << version << " mask " << mask;
        }
    }
}

// A module matrix of the test's own, as MaskPenaltyOf takes it.
struct Matrix {
    uint8_t cells[kQrMaxSize][kQrMaxSize] = {};
    int32_t size = 0;
};

std::unique_ptr<Matrix> NewMatrix(int32_t size)
{
    auto matrix = std::make_unique<Matrix>();
    matrix->size = size;
    return matrix;
}

std::unique_ptr<Matrix> MatrixOf(const QrEncoder& encoder)
{
    auto matrix = NewMatrix(encoder.symbolSize);
    std::memcpy(matrix->cells, encoder.modules, sizeof(matrix->cells));
    return matrix;
}

// Sets a 21 x 21 symbol of function modules, dark at the given cells.
void SetMatrix(Matrix& matrix, const std::vector<std::pair<int, int>>& dark, bool checker = false)
{
    matrix.size = 21;
    for (int x = 0; x < 21; ++x) {
        for (int y = 0; y < 21; ++y) matrix.cells[x][y] = (checker && (x + y) % 2 == 0) ? 0x30 : 0x20;
    }
    for (auto [x, y] : dark) matrix.cells[x][y] = 0x30;
}

int32_t Penalty(const Matrix& matrix)
{
    return QrEncoder::MaskPenaltyOf(matrix.cells, matrix.size);
}

// The four penalty rules written out plainly, cell by cell, over the dark flags of the
// symbol as it is being built: the optimised MaskPenaltyOf is checked against it.
int32_t ReferencePenalty(const Matrix& matrix)
{
    const int n = matrix.size;
    auto dark = [&](int x, int y) { return (matrix.cells[x][y] & QrEncoder::DarkFlags) != 0; };
    int32_t penalty = 0;
    for (int line = 0; line < n; ++line) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            auto at = [&](int i) { return horizontal ? dark(i, line) : dark(line, i); };
            // Outside the symbol counts as light.
            auto light = [&](int i) { return i < 0 || i >= n || !at(i); };
            // Rule 1: a run of five or more of one colour scores 3, and 1 for each module beyond five.
            int run = 1;
            for (int i = 1; i <= n; ++i) {
                if (i < n && at(i) == at(i - 1)) {
                    ++run;
                    continue;
                }
                if (run >= 5) penalty += 3 + (run - 5);
                run = 1;
            }
            // Rule 3: runs of dark, light, three dark, light, dark (light or the edge on both
            // sides), with four light modules before or after, counted once.
            static const bool kFinder[7] = {true, false, true, true, true, false, true};
            for (int j = 0; j + 7 <= n; ++j) {
                bool match = light(j - 1) && light(j + 7);
                for (int k = 0; k < 7; ++k) match = match && at(j + k) == kFinder[k];
                if (!match) continue;
                bool before = true;
                bool after = true;
                for (int k = 1; k <= 4; ++k) {
                    before = before && light(j - k);
                    after = after && light(j + 6 + k);
                }
                if (before || after) penalty += 40;
            }
        }
    }
    // Rule 2: 3 for every 2 x 2 block of one colour, overlapping blocks each counted.
    for (int x = 0; x + 1 < n; ++x) {
        for (int y = 0; y + 1 < n; ++y) {
            const bool c = dark(x, y);
            if (dark(x + 1, y) == c && dark(x, y + 1) == c && dark(x + 1, y + 1) == c) penalty += 3;
        }
    }
    // Rule 4: 10 for every full 5 % that the light share (in whole percent) lies from 50 %.
    int light = 0;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) light += !dark(x, y);
    }
    const int percent = 100 * light / (n * n);
    penalty += 10 * (std::abs(50 - percent) / 5);
    return penalty;
}

TEST(QrEncoder, MaskPenaltyMatchesThePlainRules)
{
    // Real symbols of sizes around the word boundaries of the packed lines, under every mask.
    for (int version : {1, 2, 7, 12, 14, 15, 27, 28, 31, 40}) {
        auto encoder = NewEncoder();
        for (int m = 0; m < 8; ++m) {
            ASSERT_TRUE(EncodeText(*encoder, "QUORVANT " + std::to_string(version), QrLevelQ, version, 0, m));
            const auto matrix = MatrixOf(*encoder);
            EXPECT_EQ(Penalty(*matrix), ReferencePenalty(*matrix)) << "version " << version << " mask " << m;
        }
    }
    // Random modules, dense and sparse, of every size from 21 to 177.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int size = 21; size <= 177; size += 4) {
        for (int density : {2, 5, 16}) {
            auto matrix = NewMatrix(size);
            for (int x = 0; x < size; ++x) {
                for (int y = 0; y < size; ++y) {
                    matrix->cells[x][y] = next() % density == 0 ? QrEncoder::MaskedBit : 0;
                }
            }
            EXPECT_EQ(Penalty(*matrix), ReferencePenalty(*matrix)) << "size " << size << " density " << density;
        }
    }
}

TEST(QrEncoder, MaskPenaltyRules)
{
    auto matrix = NewMatrix(21);
    // All light: runs of 21 in 42 lines (19 each), 400 squares (3 each), 100 % light (100).
    SetMatrix(*matrix, {});
    EXPECT_EQ(Penalty(*matrix), 42 * 19 + 400 * 3 + 100);

    // A checkerboard: no run, no square, 221 dark of 441 (49 % light).
    SetMatrix(*matrix, {}, true);
    EXPECT_EQ(Penalty(*matrix), 0);

    // One finder-like row 1011101 at x = 7 in row 10: runs 5 + 5 + 380 in rows, 80 + 304 in
    // columns; 384 squares; one pattern (40); 436 light of 441 (98 %: 90).
    const std::vector<std::pair<int, int>> pattern = {{7, 10}, {9, 10}, {10, 10}, {11, 10}, {13, 10}};
    SetMatrix(*matrix, pattern);
    EXPECT_EQ(Penalty(*matrix), 774 + 1152 + 40 + 90);

    // With a dark module 3 to the left, the light zone on the right still counts the pattern;
    // one more 3 to the right of its end takes it away (and a run of 7, a column run and
    // four squares with it: 5 + 3 + 12 + 40).
    std::vector<std::pair<int, int>> leftDark = pattern;
    leftDark.emplace_back(4, 10);
    SetMatrix(*matrix, leftDark);
    const int32_t oneSide = Penalty(*matrix);
    std::vector<std::pair<int, int>> bothDark = leftDark;
    bothDark.emplace_back(17, 10);
    SetMatrix(*matrix, bothDark);
    EXPECT_EQ(oneSide - Penalty(*matrix), 60);
}

TEST(QrEncoder, MaskTiesKeepTheLowerMask)
{
    // Every mask's penalty, by the plain rules over the symbol made with that mask: the first of
    // the lowest is chosen; some of these texts tie.
    int ties = 0;
    for (int n = 1; n <= 200; ++n) {
        const std::string text = std::to_string(n * 7919);
        auto chosen = NewEncoder();
        ASSERT_TRUE(EncodeText(*chosen, text, QrLevelL, 1, 0, -1));
        auto probe = NewEncoder();
        int32_t penalties[8];
        for (int m = 0; m < 8; ++m) {
            ASSERT_TRUE(EncodeText(*probe, text, QrLevelL, 1, 0, m));
            penalties[m] = ReferencePenalty(*MatrixOf(*probe));
        }
        int best = 0;
        for (int m = 1; m < 8; ++m) {
            if (penalties[m] < penalties[best]) best = m;
        }
        int atBest = 0;
        for (int m = 0; m < 8; ++m) atBest += penalties[m] == penalties[best];
        ties += atBest > 1;
        EXPECT_EQ(chosen->maskPattern, best) << text;
    }
    EXPECT_GT(ties, 0);
}

TEST(QrEncoder, ASecondEncodeStartsAfresh)
{
    auto reused = NewEncoder();
    ASSERT_TRUE(EncodeText(*reused, std::string(500, 'x'), QrLevelH));
    ASSERT_TRUE(EncodeText(*reused, "0123456789"));
    auto fresh = NewEncoder();
    ASSERT_TRUE(EncodeText(*fresh, "0123456789"));
    EXPECT_EQ(reused->version, fresh->version);
    EXPECT_EQ(reused->maskPattern, fresh->maskPattern);
    EXPECT_EQ(std::memcmp(reused->modules, fresh->modules, sizeof(fresh->modules)), 0);
}

}  // namespace
