// The full JPEG decode check over pictures written by libjpeg's own encoder, whole and cut.
#include "platform/JpegCheck.h"

#include <gtest/gtest.h>

#include "support/SwfBuilder.h"

using testsupport::Bytes;

namespace {

std::string Problem(const Bytes& jpeg)
{
    return JpegDecodeProblem(jpeg.data(), jpeg.size());
}

}  // namespace

TEST(JpegCheckTest, CompletePicturesDecode)
{
    EXPECT_EQ(Problem(testsupport::EncodeJpeg(8, 8)), "");
    EXPECT_EQ(Problem(testsupport::EncodeJpeg(300, 17)), "");
}

TEST(JpegCheckTest, PicturesCutShortOrWithoutDataAreNamed)
{
    const Bytes whole = testsupport::EncodeJpeg(64, 64);
    // Cut inside the entropy-coded data, and just before the end-of-image marker.
    for (size_t keep : {whole.size() / 2, whole.size() - 2}) {
        SCOPED_TRACE(keep);
        EXPECT_NE(Problem(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep))), "");
    }
    // A frame header of 65000 x 65000 and nothing else.
    const Bytes huge{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0xFD, 0xE8, 0xFD, 0xE8, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    EXPECT_NE(Problem(huge), "");
    // The tables and scan header of a real picture with its frame header claiming
    // 65000 x 65000: the data ends long before the picture does.
    Bytes claimed = whole;
    for (size_t i = 0; i + 8 < claimed.size(); ++i) {
        if (claimed[i] == 0xFF && claimed[i + 1] == 0xC0) {
            claimed[i + 5] = 0xFD, claimed[i + 6] = 0xE8, claimed[i + 7] = 0xFD, claimed[i + 8] = 0xE8;
            break;
        }
    }
    EXPECT_NE(Problem(claimed), "");
    EXPECT_NE(Problem({}), "");
    EXPECT_NE(Problem({0x00, 0x01, 0x02}), "");
}

// A frame whose sampling factors the decoder does not upsample (3 x 1 beside 2 x 1): its
// coefficients could be read, its pixels not, and libjpeg says so.
TEST(JpegCheckTest, SamplingTheDecoderCannotUpsampleIsNamed)
{
    Bytes jpeg = testsupport::EncodeJpeg(48, 32);
    bool edited = false;
    for (size_t i = 0; i + 16 < jpeg.size() && !edited; ++i) {
        // FF C0, length, precision, height, width, 3 components of id, factors, table.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0 && jpeg[i + 9] == 3) {
            jpeg[i + 11] = 0x31;
            jpeg[i + 14] = 0x21;
            jpeg[i + 17] = 0x11;
            edited = true;
        }
    }
    ASSERT_TRUE(edited);
    EXPECT_EQ(Problem(jpeg), "Fractional sampling not implemented yet");
}
