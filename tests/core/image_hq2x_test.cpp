#include "core/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/object/class_db.h"
#include "tests/core/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// An opaque RGBA8 image of greys, one value a pixel.
Ref<Image> greys(int p_width, int p_height, const std::vector<uint8_t> &p_values) {
    std::vector<uint8_t> bytes;
    for (uint8_t v : p_values) {
        bytes.insert(bytes.end(), {v, v, v, 255});
    }
    return image_of(p_width, p_height, Image::FORMAT_RGBA8, bytes);
}

std::vector<uint8_t> reds_of(const Ref<Image> &p_image) {
    std::vector<uint8_t> reds;
    const std::vector<uint8_t> bytes = bytes_in(p_image);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        reds.push_back(bytes[i]);
    }
    return reds;
}

// The top-right output pixel of the left one of two pixels [a, b] shows the colour test: when a
// and b are alike the pattern is empty and that pixel is (2a + a + b) / 4; when they differ the
// right column sets its three bits and the pixel stays a.
std::vector<uint8_t> left_top_right_after_doubling(const std::vector<uint8_t> &p_two_pixels) {
    Ref<Image> image = image_of(2, 1, Image::FORMAT_RGBA8, p_two_pixels);
    image->expand_x2_hq2x();
    const std::vector<uint8_t> bytes = bytes_in(image);
    return std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8);
}

Ref<Image> transposed(const Ref<Image> &p_image) {
    const int w = p_image->get_width();
    const int h = p_image->get_height();
    const std::vector<uint8_t> src = bytes_in(p_image);
    std::vector<uint8_t> dst(src.size());
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            memcpy(&dst[(size_t(x) * h + y) * 4], &src[(size_t(y) * w + x) * 4], 4);
        }
    }
    return image_of(h, w, Image::FORMAT_RGBA8, dst);
}

} // namespace

TEST(ImageHq2x, SinglePixelAndAHardEdgeStaySharp) {
    Ref<Image> one = image_of(1, 1, Image::FORMAT_RGBA8, {10, 20, 30, 40});
    one->expand_x2_hq2x();
    EXPECT_EQ(one->get_width(), 2);
    EXPECT_EQ(one->get_height(), 2);
    EXPECT_EQ(bytes_in(one), (std::vector<uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}));

    Ref<Image> edge = greys(2, 1, {0, 255});
    edge->expand_x2_hq2x();
    EXPECT_EQ(edge->get_width(), 4);
    EXPECT_EQ(edge->get_height(), 2);
    EXPECT_EQ(reds_of(edge), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
}

TEST(ImageHq2x, AntiDiagonalIsSmoothed) {
    Ref<Image> image = greys(3, 3, {255, 255, 0, 255, 0, 255, 0, 255, 255});
    image->expand_x2_hq2x();
    ASSERT_EQ(image->get_width(), 6);
    ASSERT_EQ(image->get_height(), 6);
    const std::vector<uint8_t> expected = {
        255, 255, 255, 191, 0,   0,   //
        255, 255, 255, 63,  63,  0,   //
        255, 255, 127, 0,   63,  191, //
        191, 63,  0,   127, 255, 255, //
        0,   63,  63,  255, 255, 255, //
        0,   0,   191, 255, 255, 255, //
    };
    EXPECT_EQ(reds_of(image), expected);
    const std::vector<uint8_t> bytes = bytes_in(image);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        ASSERT_EQ(bytes[i + 1], bytes[i]) << i / 4;
        ASSERT_EQ(bytes[i + 2], bytes[i]) << i / 4;
        ASSERT_EQ(bytes[i + 3], 255) << i / 4;
    }
}

TEST(ImageHq2x, ColourTestLimits) {
    struct Case {
        const char *what;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> top_right;
    };
    const Case cases[] = {
        // Y fields 100 and 148 are 48 apart: alike, (300 + 148) / 4.
        {"greys 48 apart", {100, 100, 100, 255, 148, 148, 148, 255}, {112, 112, 112, 255}},
        {"greys 49 apart", {100, 100, 100, 255, 149, 149, 149, 255}, {100, 100, 100, 255}},
        // Alpha 80 apart is alike: (3 x 255 + 175) / 4 = 235.
        {"alpha 80 apart", {128, 128, 128, 255, 128, 128, 128, 175}, {128, 128, 128, 235}},
        {"alpha 81 apart", {128, 128, 128, 255, 128, 128, 128, 174}, {128, 128, 128, 255}},
        // Pure red's U of 128 carries into Y: its U field is 0 against 255 for (254, 0, 0).
        {"red carry", {255, 0, 0, 255, 254, 0, 0, 255}, {255, 0, 0, 255}},
        // Red carries the weight 0.114 in Y (blue 0.299) and 0.5 in U: red 114 over grey 100 moves U
        // by exactly 7, still alike; read the other way round, U would move by 14.
        {"red weights", {100, 100, 100, 255, 114, 100, 100, 255}, {103, 100, 100, 255}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(left_top_right_after_doubling(c.pixels), c.top_right) << c.what;
    }
}

TEST(ImageHq2x, ResultIsSymmetricUnderFlipsAndTransposition) {
    // Four colours, two of them alike, in a pattern without symmetry of its own.
    const std::vector<uint8_t> palette[4] = {{20, 20, 20, 255}, {230, 230, 230, 255}, {200, 40, 40, 255},
                                             {30, 30, 30, 255}};
    const int w = 7;
    const int h = 5;
    std::vector<uint8_t> bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < w * h; i++) {
        seed = seed * 1103515245u + 12345u;
        const std::vector<uint8_t> &c = palette[(seed >> 16) & 3];
        bytes.insert(bytes.end(), c.begin(), c.end());
    }
    Ref<Image> base = image_of(w, h, Image::FORMAT_RGBA8, bytes);
    Ref<Image> doubled = base->duplicate();
    doubled->expand_x2_hq2x();

    Ref<Image> flipped = base->duplicate();
    flipped->flip_x();
    flipped->expand_x2_hq2x();
    flipped->flip_x();
    EXPECT_EQ(bytes_in(flipped), bytes_in(doubled));

    flipped = base->duplicate();
    flipped->flip_y();
    flipped->expand_x2_hq2x();
    flipped->flip_y();
    EXPECT_EQ(bytes_in(flipped), bytes_in(doubled));

    Ref<Image> across = transposed(base);
    across->expand_x2_hq2x();
    EXPECT_EQ(bytes_in(transposed(across)), bytes_in(doubled));
}

TEST(ImageHq2x, OtherFormatsAndMipmapsComeBack) {
    // L8 goes through RGBA8 and back: 100 and 148 are alike, so each side blends a quarter over.
    Ref<Image> lum = image_of(2, 1, Image::FORMAT_L8, {100, 148});
    lum->expand_x2_hq2x();
    EXPECT_EQ(lum->get_format(), Image::FORMAT_L8);
    EXPECT_EQ(bytes_in(lum), (std::vector<uint8_t>{100, 112, 136, 148, 100, 112, 136, 148}));

    Ref<Image> chain;
    chain.instance();
    chain->create(64, 64, true, Image::FORMAT_RGBA8);
    chain->expand_x2_hq2x();
    EXPECT_EQ(chain->get_width(), 128);
    EXPECT_TRUE(chain->has_mipmaps());
    EXPECT_EQ(chain->get_data().size(), 4 * (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1));

    // A copy taken before keeps the old pixels.
    Ref<Image> shared = greys(1, 1, {7});
    const PoolVector<uint8_t> before = shared->get_data();
    shared->expand_x2_hq2x();
    EXPECT_EQ(before.size(), 4);

    EXPECT_NE(ClassDB::get_method("Image", "expand_x2_hq2x"), nullptr);
    Ref<Image> scripted = greys(1, 1, {9});
    scripted->call("expand_x2_hq2x");
    EXPECT_EQ(scripted->get_width(), 2);
}

TEST(ImageHq2x, RefusalsLeaveTheImageUnchanged) {
    ReportCounter reports;
    Ref<Image> locked = greys(1, 1, {5});
    locked->lock();
    locked->expand_x2_hq2x();
    locked->unlock();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"write_lock.ptr()\" is true.");
    EXPECT_EQ(reports.last().message, "Cannot modify image when it is locked.");
    EXPECT_EQ(reports.last().function, "expand_x2_hq2x");
    EXPECT_EQ(locked->get_width(), 1);

    Ref<Image> dxt;
    dxt.instance();
    dxt->create(4, 4, false, Image::FORMAT_DXT1);
    dxt->expand_x2_hq2x();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"!_can_modify(format)\" is true.");
    EXPECT_EQ(dxt->get_width(), 4);

    Ref<Image> empty;
    empty.instance();
    empty->expand_x2_hq2x();
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"!r.ptr()\" is true.");
    EXPECT_EQ(empty->get_width(), 0);
    EXPECT_TRUE(empty->is_empty());
}

TEST(ImageHq2x, ResultLargerThanTheLimitsIsRefused) {
    // 8193 doubles to 16386, past MAX_WIDTH and MAX_HEIGHT (16384): no image that size may exist.
    for (const bool wide : {true, false}) {
        ReportCounter reports;
        Ref<Image> image;
        image.instance();
        image->create(wide ? 8193 : 1, wide ? 1 : 8193, false, Image::FORMAT_L8);
        image->expand_x2_hq2x();
        EXPECT_EQ(reports.count(), 1) << wide;
        EXPECT_EQ(image->get_width(), wide ? 8193 : 1);
        EXPECT_EQ(image->get_height(), wide ? 1 : 8193);
        EXPECT_EQ(image->get_data().size(), 8193);
        EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    }
    // 8192 is the largest side that doubles.
    Ref<Image> edge;
    edge.instance();
    edge->create(8192, 1, false, Image::FORMAT_L8);
    edge->expand_x2_hq2x();
    EXPECT_EQ(edge->get_width(), 16384);
    EXPECT_EQ(edge->get_data().size(), 16384 * 2);
}
