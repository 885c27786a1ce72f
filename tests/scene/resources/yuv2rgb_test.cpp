// The BT.601 studio-range conversion and which chroma sample each pixel takes in the three layouts.
#include "scene/resources/yuv2rgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void expect_rgb(const uint8_t *p_pixel, int p_r, int p_g, int p_b, const char *p_what) {
    EXPECT_NEAR(p_pixel[0], p_r, 2) << p_what;
    EXPECT_NEAR(p_pixel[1], p_g, 2) << p_what;
    EXPECT_NEAR(p_pixel[2], p_b, 2) << p_what;
    EXPECT_EQ(p_pixel[3], 255) << p_what;
}

// R = 1.164 (Y − 16) + 1.596 (Cr − 128); G = 1.164 (Y − 16) − 0.392 (Cb − 128) − 0.813 (Cr − 128);
// B = 1.164 (Y − 16) + 2.017 (Cb − 128); saturated.
TEST(YUV2RGBTest, StudioRangeValuesConvertAndSaturate) {
    struct Case {
        uint8_t y, u, v;
        int r, g, b;
        const char *what;
    };
    const Case cases[] = {
        {235, 128, 128, 255, 255, 255, "white"},
        {16, 128, 128, 0, 0, 0, "black"},
        {126, 128, 128, 128, 128, 128, "mid grey: 1.164 × 110"},
        {81, 90, 240, 254, 0, 0, "red"},
        {255, 128, 128, 255, 255, 255, "above white saturates"},
        {0, 128, 128, 0, 0, 0, "below black saturates"},
    };
    for (const Case &c : cases) {
        uint8_t out[4];
        yuv444_2_rgb8888(out, &c.y, &c.u, &c.v, 1, 1, 1, 1, 4);
        expect_rgb(out, c.r, c.g, c.b, c.what);
    }
}

// A 4 × 2 grey picture whose right half has a strong blue chroma: 4:2:0 and 4:2:2 share one
// chroma sample between two columns; 4:4:4 gives each pixel its own.
TEST(YUV2RGBTest, ChromaSamplesAreSharedByTheirLayout) {
    const std::vector<uint8_t> luma(8, 126);
    const uint8_t grey = 128;
    std::vector<uint8_t> out(4 * 2 * 4, 0);

    const uint8_t u420[2] = {128, 255}, v420[2] = {128, 128};
    yuv420_2_rgb8888(out.data(), luma.data(), u420, v420, 4, 2, 4, 2, 16);
    for (int row = 0; row < 2; row++) {
        for (int col = 0; col < 4; col++) {
            const uint8_t *pixel = out.data() + row * 16 + col * 4;
            if (col < 2) {
                expect_rgb(pixel, grey, grey, grey, "4:2:0 left");
            } else {
                EXPECT_EQ(pixel[2], 255) << "4:2:0 right: " << row << "," << col;
            }
        }
    }

    // 4:2:2: each row has its own chroma row; the second row is grey throughout.
    const uint8_t u422[4] = {128, 255, 128, 128}, v422[4] = {128, 128, 128, 128};
    yuv422_2_rgb8888(out.data(), luma.data(), u422, v422, 4, 2, 4, 2, 16);
    EXPECT_EQ(out[3 * 4 + 2], 255);
    expect_rgb(out.data() + 16 + 3 * 4, grey, grey, grey, "4:2:2 second row");

    // 4:4:4: only the pixel with the strong chroma turns blue.
    std::vector<uint8_t> u444(8, 128), v444(8, 128);
    u444[5] = 255;
    yuv444_2_rgb8888(out.data(), luma.data(), u444.data(), v444.data(), 4, 2, 4, 4, 16);
    EXPECT_EQ(out[16 + 1 * 4 + 2], 255);
    expect_rgb(out.data() + 16, grey, grey, grey, "4:4:4 neighbour");
}

} // namespace
