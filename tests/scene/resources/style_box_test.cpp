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
