#include "scene/resources/style_box.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A style that needs 3 pixels on every side, like a flat box with a 3-pixel border.
class BorderedStyle : public StyleBox {
    VXCLASS(BorderedStyle, StyleBox);

protected:
    float get_style_margin(Margin) const override { return 3; }

public:
    void draw(RID, const Rect2 &) const override {}
};

TEST(StyleBoxTest, EmptyBoxHonoursOnlyExplicitMargins) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
    EXPECT_EQ(box->get_offset(), Point2(0, 0));
    for (int side = 0; side < 4; side++) {
        EXPECT_EQ(box->get_default_margin(Margin(side)), -1);
    }
    box->set_default_margin(MARGIN_LEFT, 4);
    box->set_default_margin(MARGIN_TOP, 2);
    EXPECT_EQ(box->get_minimum_size(), Size2(4, 2));
    EXPECT_EQ(box->get_offset(), Point2(4, 2));
    EXPECT_TRUE(box->test_mask(Point2(-100, -100), Rect2(0, 0, 1, 1)));
    EXPECT_EQ(box->get_draw_rect(Rect2(1, 2, 3, 4)), Rect2(1, 2, 3, 4));
}

TEST(StyleBoxTest, ZeroIsExplicitAndAnyNegativeMeansTheStyleMargin) {
    Ref<BorderedStyle> box(memnew(BorderedStyle));
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 3);
    box->set_default_margin(MARGIN_LEFT, 0);
    box->set_default_margin(MARGIN_RIGHT, -0.5f);
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 0);
    EXPECT_EQ(box->get_margin(MARGIN_RIGHT), 3);
    EXPECT_EQ(box->get_default_margin(MARGIN_RIGHT), -0.5f);
    EXPECT_EQ(box->get_minimum_size(), Size2(3, 6));
}

TEST(StyleBoxTest, BadSidesAreReportedAndChangeNothing) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    ReportCounter reports;
    EXPECT_EQ(box->get_margin(Margin(4)), 0);
    box->set_default_margin(Margin(-1), 5);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.last().file, "scene/resources/style_box.cpp");
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
}

TEST(StyleBoxTest, EverySetEmitsChangedAndPropertiesAreIndexed) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    SignalLogger *logger = memnew(SignalLogger);
    event_log().clear();
    logger->watch(box.ptr(), "changed", "box");
    box->set_default_margin(MARGIN_TOP, 7);
    box->set_default_margin(MARGIN_TOP, 7);
    EXPECT_EQ(event_log().filtered("box").size(), 2u);
    box->set("content_margin_right", 9);
    EXPECT_EQ(box->get_default_margin(MARGIN_RIGHT), 9);
    EXPECT_EQ(box->get("content_margin_top"), Variant(7.0));
    memdelete(logger);

    EXPECT_FALSE(ClassDB::can_instance("StyleBox"));
    EXPECT_TRUE(box->is_class("StyleBox"));
    EXPECT_TRUE(box->is_class("Resource"));
}

} // namespace

namespace {

TEST(StyleBoxFlatTest, DefaultsClampsAndBorderMargins) {
    Ref<StyleBoxFlat> box;
    box.instance();
    EXPECT_EQ(box->get_bg_color(), Color(0.6f, 0.6f, 0.6f, 1));
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
    box->set_border_width_all(3);
    EXPECT_EQ(box->get_border_width(MARGIN_TOP), 3);
    EXPECT_EQ(box->get_margin(MARGIN_TOP), 3.0f);
    EXPECT_EQ(box->get_minimum_size(), Size2(6, 6));
    box->set_default_margin(MARGIN_LEFT, 0);
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 0);

    const struct {
        int in;
        int out;
    } details[] = {{0, 1}, {50, 20}, {20, 20}, {-3, 1}, {5, 5}};
    for (const auto &c : details) {
        box->set_corner_detail(c.in);
        EXPECT_EQ(box->get_corner_detail(), c.out) << c.in;
    }
    box->set_aa_size(0);
    EXPECT_EQ(box->get_aa_size(), 0.01f);
    box->set_aa_size(12.5f);
    EXPECT_EQ(box->get_aa_size(), 10.0f);
    box->set_shadow_size(-4);
    EXPECT_EQ(box->get_shadow_size(), -4);

    box->set_border_width(MARGIN_LEFT, 5);
    box->set_border_width(MARGIN_TOP, 2);
    box->set_border_width(MARGIN_RIGHT, 7);
    box->set_border_width(MARGIN_BOTTOM, 3);
    EXPECT_EQ(box->get_border_width_min(), 2);
    box->set_corner_radius_individual(1, 2, 3, 4);
    EXPECT_EQ(box->get_corner_radius(CORNER_BOTTOM_RIGHT), 3);
    EXPECT_EQ(box->get("corner_radius_bottom_left"), Variant(4));

    ReportCounter reports;
    box->set_border_width(Margin(4), 1);
    EXPECT_EQ(box->get_corner_radius(Corner(-1)), 0);
    EXPECT_EQ(box->get_expand_margin_size(Margin(9)), 0);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(1), "Index (int)p_corner = -1 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.last().function, "get_expand_margin_size");
    EXPECT_EQ(box->get_border_width(MARGIN_TOP), 2);
}

TEST(StyleBoxFlatTest, DrawRectHoldsExpandMarginsAndShadow) {
    Ref<StyleBoxFlat> box;
    box.instance();
    box->set_expand_margin_individual(1, 2, 3, 4);
    EXPECT_EQ(box->get_draw_rect(Rect2(10, 10, 20, 20)), Rect2(9, 8, 24, 26));
    box->set_shadow_size(2);
    box->set_shadow_offset(Vector2(5, 0));
    // Grown rect (9, 8, 24, 26); shadow (12, 6, 28, 30); enclosing both: (9, 6) to (40, 36).
    EXPECT_EQ(box->get_draw_rect(Rect2(10, 10, 20, 20)), Rect2(9, 6, 31, 30));
}

TEST(StyleBoxTextureTest, TextureSetsTheRegionAndMarginsAreTheStyleMargins) {
    Ref<StyleBoxTexture> box;
    box.instance();
    EXPECT_EQ(box->get_center_size(), Size2(0, 0));
    box->set_margin_size(MARGIN_LEFT, 5);
    box->set_margin_size(MARGIN_TOP, 2);
    EXPECT_EQ(box->get_minimum_size(), Size2(5, 2));

    Ref<Image> image;
    image.instance();
    image->create(16, 8, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, 0);
    SignalLogger *logger = memnew(SignalLogger);
    event_log().clear();
    logger->watch(box.ptr(), "texture_changed", "texture");
    box->set_region_rect(Rect2(1, 1, 2, 2));
    box->set_texture(texture);
    EXPECT_EQ(box->get_region_rect(), Rect2(0, 0, 16, 8));
    box->set_texture(texture);
    EXPECT_EQ(event_log().filtered("texture").size(), 1u);
    EXPECT_EQ(box->get_center_size(), Size2(11, 6));
    memdelete(logger);
}

} // namespace
