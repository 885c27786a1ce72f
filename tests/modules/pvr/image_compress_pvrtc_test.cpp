/*
 * Compresses small images to PVRTC, through Image's compression hooks or by calling the compressor
 * directly, and decodes some of them again to judge the loss. The fixture points the static hooks
 * at the compressor and puts the old ones back, since they are shared by the whole test program.
 * Formats and sizes are checked exactly, decoded pixels only within a tolerance.
 */
#include "modules/pvr/image_compress_pvrtc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/image.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// Red grows with x and green with y, while blue and alpha stay constant. Multiplying before the
// integer division keeps the steps: at width 256 the last column gets 255 * 255 / 256 = 254.
std::vector<uint8_t> gradient_rgba(int p_width, int p_height, uint8_t p_alpha) {
    std::vector<uint8_t> px;
    for (int y = 0; y < p_height; y++) {
        for (int x = 0; x < p_width; x++) {
            px.insert(px.end(), {uint8_t(x * 255 / p_width), uint8_t(y * 255 / p_height), 90, p_alpha});
        }
    }
    return px;
}

// Mean absolute difference per channel between two equal-sized byte runs.
double mean_error(const std::vector<uint8_t> &p_a, const std::vector<uint8_t> &p_b) {
    // A failed EXPECT does not stop the function, so the loop is bounded by both sizes and an
    // empty run gives 0 instead of dividing by zero.
    EXPECT_EQ(p_a.size(), p_b.size());
    double total = 0;
    for (size_t i = 0; i < p_a.size() && i < p_b.size(); i++) {
        total += std::abs(int(p_a[i]) - int(p_b[i]));
    }
    return p_a.empty() ? 0 : total / p_a.size();
}

class PVRTCCompressTest : public testing::Test {
protected:
    void SetUp() override {
        old_pvrtc2 = Image::_image_compress_pvrtc2_func;
        old_pvrtc4 = Image::_image_compress_pvrtc4_func;
        // Both hooks lead to the same 4-bpp compressor, which is why a PVRTC2 request below ends
        // in a PVRTC4 format.
        Image::_image_compress_pvrtc2_func = _compress_pvrtc4;
        Image::_image_compress_pvrtc4_func = _compress_pvrtc4;
        decoder = memnew(ResourceFormatPVR);
    }
    void TearDown() override {
        Image::_image_compress_pvrtc2_func = old_pvrtc2;
        Image::_image_compress_pvrtc4_func = old_pvrtc4;
        memdelete(decoder);
    }
    void (*old_pvrtc2)(Image *) = nullptr;
    void (*old_pvrtc4)(Image *) = nullptr;
    ResourceFormatPVR *decoder = nullptr; // installs the decompression hook
};

TEST_F(PVRTCCompressTest, ASquareImageRoundTripsCloselyThroughTheDecoder) {
    const std::vector<uint8_t> source = gradient_rgba(256, 256, 255);
    Ref<Image> img = image_of(256, 256, Image::FORMAT_RGBA8, source);
    ASSERT_EQ(img->compress(Image::COMPRESS_PVRTC4, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
    EXPECT_EQ(img->get_format(), Image::FORMAT_PVRTC4);
    EXPECT_EQ(img->get_width(), 256);
    EXPECT_FALSE(img->has_mipmaps());
    ASSERT_EQ(img->decompress(), OK);
    // The size 256 by 256 is already a square power of two, so no resize disturbs the comparison.
    // Matching sizes in mean_error also require four bytes per pixel after decoding.
    EXPECT_LT(mean_error(pixels_of(img), source), 6.0);
}

TEST_F(PVRTCCompressTest, AlphaPicksTheAlphaFormat) {
    Ref<Image> img = image_of(16, 16, Image::FORMAT_RGBA8, gradient_rgba(16, 16, 100));
    ASSERT_EQ(img->compress(Image::COMPRESS_PVRTC2, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
    EXPECT_EQ(img->get_format(), Image::FORMAT_PVRTC4A); // a 2-bpp request gets 4-bpp data
    ASSERT_EQ(img->decompress(), OK);
    // Byte 3 is the alpha of the first pixel. The source has 100 everywhere, so only compression
    // loss can move it.
    EXPECT_NEAR(pixels_of(img)[3], 100, 12);
}

TEST_F(PVRTCCompressTest, OtherSizesBecomeSquarePowersOfTwo) {
    for (bool mipmaps : {true, false}) {
        SCOPED_TRACE(mipmaps ? "with mipmaps" : "without mipmaps");
        Ref<Image> img = image_of(100, 60, Image::FORMAT_RGB8, std::vector<uint8_t>(100 * 60 * 3, 77));
        if (mipmaps) {
            ASSERT_EQ(img->generate_mipmaps(), OK);
        }
        _compress_pvrtc4(img.ptr());
        // Both sides follow the larger one: 100 rises to 128, and 60 becomes 128 too, not 64.
        EXPECT_EQ(img->get_width(), 128);
        EXPECT_EQ(img->get_height(), 128);
        EXPECT_EQ(img->get_format(), Image::FORMAT_PVRTC4);
        EXPECT_EQ(img->has_mipmaps(), mipmaps);
    }
}

TEST_F(PVRTCCompressTest, CompressedAndEmptyImagesAreRefused) {
    Ref<Image> empty;
    empty.instance();
    // DXT1 stores a 4 by 4 block in 8 bytes, so 8 by 8 and 16 by 4 both have 4 blocks, or 32
    // bytes.
    const std::vector<uint8_t> dxt(32, 0x5A);
    // A square power-of-two DXT1 image would otherwise have its blocks read as RGBA rows.
    for (const Ref<Image> &img : {image_of(8, 8, Image::FORMAT_DXT1, dxt), image_of(16, 4, Image::FORMAT_DXT1, dxt), empty}) {
        const Image::Format format = img->get_format();
        ReportCounter reports;
        // The compressor returns nothing, so a refusal shows only as one report and an image whose
        // format and bytes are unchanged.
        _compress_pvrtc4(img.ptr());
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(img->get_format(), format);
        if (!img->empty()) {
            EXPECT_EQ(pixels_of(img), dxt);
        }
    }
}

} // namespace
