// TextureProgress: its minimum size, setters that wrap or clamp, and the commands each fill mode
// sends: regions for the linear modes, a polygon for a radial wedge, nine-patches when stretched.
#include "scene/gui/texture_progress.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Command = RasterizerCanvas::Item::Command;
using CommandRect = RasterizerCanvas::Item::CommandRect;
using CommandPolygon = RasterizerCanvas::Item::CommandPolygon;
using CommandNinePatch = RasterizerCanvas::Item::CommandNinePatch;

class TextureProgressTest : public SpriteTreeTest {
protected:
    TextureProgress *bar = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        bar = memnew(TextureProgress);
        root()->add_child(bar);
        bar->set_max(1);
        bar->set_step(0);
    }
    const Vector<Command *> &commands() {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(bar->get_canvas_item())->commands;
    }
    void expect_uvs(const Vector<Point2> &p_actual, std::initializer_list<Point2> p_expected) {
        ASSERT_EQ(p_actual.size(), int(p_expected.size()));
        int i = 0;
        for (const Point2 &uv : p_expected) {
            EXPECT_NEAR(p_actual[i].x, uv.x, 1e-5) << "uv " << i;
            EXPECT_NEAR(p_actual[i].y, uv.y, 1e-5) << "uv " << i;
            i++;
        }
    }
};

TEST_F(TextureProgressTest, MinimumSizeAndSettersThatWrapOrClamp) {
    EXPECT_EQ(bar->get_minimum_size(), Size2(1, 1)); // no texture
    bar->set_over_texture(blank_texture(20, 8));
    EXPECT_EQ(bar->get_minimum_size(), Size2(20, 8));
    bar->set_under_texture(blank_texture(30, 9));
    EXPECT_EQ(bar->get_minimum_size(), Size2(30, 9)); // the under texture first
    bar->set_nine_patch_stretch(true);
    const int margins[4] = {3, 4, 5, 6};
    for (int i = 0; i < 4; i++) {
        bar->set_stretch_margin(Margin(i), margins[i]);
    }
    EXPECT_EQ(bar->get_minimum_size(), Size2(8, 10));
    bar->set_stretch_margin(MARGIN_LEFT, 2147483647); // + 5: summed wide, 2^31 + 4 as a float is 2^31
    EXPECT_EQ(bar->get_minimum_size(), Size2(2147483648.0f, 10));
    bar->set_stretch_margin(MARGIN_LEFT, 3);

    const std::pair<float, float> angles[] = {{725, 5}, {-30, 330}, {360, 360}};
    for (const auto &angle : angles) {
        bar->set_radial_initial_angle(angle.first);
        EXPECT_EQ(bar->get_radial_initial_angle(), angle.second) << angle.first;
    }
    // Far angles wrap in one step: 1e10 is 27777777 turns and 280 degrees (a float of that size
    // would not change by subtracting 360).
    const std::pair<float, float> far_angles[] = {{1e10f, 280}, {-1e10f, 80}, {-360, 0}, {720, 360}};
    for (const auto &angle : far_angles) {
        bar->set_radial_initial_angle(angle.first);
        EXPECT_EQ(bar->get_radial_initial_angle(), angle.second) << angle.first;
        EXPECT_FALSE(std::signbit(bar->get_radial_initial_angle())) << angle.first;
    }
    {
        ReportCounter reports;
        for (float angle : {INFINITY, -INFINITY, NAN}) {
            bar->set_radial_initial_angle(angle);
        }
        EXPECT_EQ(reports.count(), 3);
        EXPECT_EQ(bar->get_radial_initial_angle(), 360);
    }
    bar->set_fill_degrees(400);
    EXPECT_EQ(bar->get_fill_degrees(), 360);
    bar->set_fill_degrees(-5);
    EXPECT_EQ(bar->get_fill_degrees(), 0);

    ReportCounter reports;
    bar->set_fill_mode(9);
    EXPECT_EQ(reports.last().error, "Index p_fill = 9 is out of bounds (FILL_MODE_MAX = 9).");
    EXPECT_EQ(bar->get_fill_mode(), TextureProgress::FILL_LEFT_TO_RIGHT);
    EXPECT_EQ(bar->get_stretch_margin(Margin(4)), 0);
    EXPECT_EQ(reports.count(), 2);
}

// The over texture sizes the bar only while no under texture is set.
TEST_F(TextureProgressTest, TheOverTextureRefreshesTheMinimumSizeOnlyWithoutAnUnderTexture) {
    logger->watch(bar, "minimum_size_changed", "min");
    bar->set_over_texture(blank_texture(4, 4));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("min").size(), 1u);
    bar->set_under_texture(blank_texture(4, 4));
    MessageQueue::get_singleton()->flush();
    event_log().clear();
    bar->set_over_texture(blank_texture(8, 8));
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(event_log().filtered("min").empty());
}

// Ratio 0.25 of a 100 × 20 texture from the right: region (75, 0, 25, 20) at the offset (10, 0)
// plus the region's position.
TEST_F(TextureProgressTest, LinearModesDrawTheRevealedRegion) {
    Ref<ImageTexture> texture = blank_texture(100, 20);
    bar->set_progress_texture(texture);
    bar->set_texture_progress_offset(Vector2(10, 0));
    bar->set_value(0.25);
    struct Case {
        TextureProgress::FillMode mode;
        Rect2 region;
    };
    const Case cases[] = {
        {TextureProgress::FILL_RIGHT_TO_LEFT, Rect2(75, 0, 25, 20)},
        {TextureProgress::FILL_LEFT_TO_RIGHT, Rect2(0, 0, 25, 20)},
        {TextureProgress::FILL_BOTTOM_TO_TOP, Rect2(0, 15, 100, 5)},
        {TextureProgress::FILL_BILINEAR_LEFT_AND_RIGHT, Rect2(37.5f, 0, 25, 20)},
    };
    for (const Case &c : cases) {
        bar->set_fill_mode(c.mode);
        const Vector<Command *> &drawn = commands();
        ASSERT_EQ(drawn.size(), 1);
        ASSERT_EQ(drawn[0]->type, Command::TYPE_RECT);
        const auto *rect = static_cast<const CommandRect *>(drawn[0]);
        EXPECT_EQ(rect->source, c.region) << int(c.mode);
        EXPECT_EQ(rect->rect, Rect2(c.region.position + Point2(10, 0), c.region.size)) << int(c.mode);
    }
}

TEST_F(TextureProgressTest, RadialModesSweepAWedgeThatKeepsTheCorners) {
    bar->set_progress_texture(blank_texture(64, 64));
    bar->set_fill_mode(TextureProgress::FILL_CLOCKWISE);
    bar->set_value(0);
    EXPECT_TRUE(commands().empty());

    bar->set_value(1); // the whole turn: one rectangle, not a polygon
    const Vector<Command *> &whole = commands();
    ASSERT_EQ(whole.size(), 1);
    ASSERT_EQ(whole[0]->type, Command::TYPE_RECT);
    EXPECT_EQ(static_cast<const CommandRect *>(whole[0])->rect, Rect2(0, 0, 64, 64));

    // Half a turn clockwise from the top: the right half, through the two right corners.
    bar->set_value(0.5);
    const Vector<Command *> &half = commands();
    ASSERT_EQ(half.size(), 1);
    ASSERT_EQ(half[0]->type, Command::TYPE_POLYGON);
    expect_uvs(static_cast<const CommandPolygon *>(half[0])->uvs,
               {Point2(0.5f, 0.5f), Point2(0.5f, 0), Point2(1, 0), Point2(1, 1), Point2(0.5f, 1)});
    EXPECT_NEAR(static_cast<const CommandPolygon *>(half[0])->points[2].x, 64, 1e-4);

    // A quarter counter-clockwise: the top-left quarter.
    bar->set_fill_mode(TextureProgress::FILL_COUNTER_CLOCKWISE);
    bar->set_value(0.25);
    const Vector<Command *> &quarter = commands();
    ASSERT_EQ(quarter.size(), 1);
    expect_uvs(static_cast<const CommandPolygon *>(quarter[0])->uvs,
               {Point2(0.5f, 0.5f), Point2(0, 0.5f), Point2(0, 0), Point2(0.5f, 0)});

    // A centre on the left side: the border points that coincide with it are dropped.
    bar->set_radial_center_offset(Vector2(-32, 0));
    bar->set_fill_mode(TextureProgress::FILL_CLOCKWISE);
    bar->set_value(1);
    bar->set_fill_degrees(180);
    const Vector<Command *> &edge = commands();
    ASSERT_EQ(edge.size(), 1);
    ASSERT_EQ(edge[0]->type, Command::TYPE_POLYGON);
    const Vector<Point2> &uvs = static_cast<const CommandPolygon *>(edge[0])->uvs;
    for (int i = 0; i < uvs.size(); i++) {
        for (int j = 0; j < i; j++) {
            EXPECT_NE(uvs[i], uvs[j]) << i << " repeats " << j;
        }
    }
}

// Width 100, texture 30 with margins 10 and 10, ratio 0.5: W = 50, M' = 10 × 40 / 80 = 5,
// L' = 0, F' = 10, X' = 15.
TEST_F(TextureProgressTest, NinePatchFillShowsTheFilledPartOfTheSections) {
    bar->set_size(Size2(100, 20));
    bar->set_nine_patch_stretch(true);
    bar->set_stretch_margin(MARGIN_LEFT, 10);
    bar->set_stretch_margin(MARGIN_RIGHT, 10);
    bar->set_under_texture(blank_texture(30, 20));
    bar->set_progress_texture(blank_texture(30, 20));
    bar->set_value(0.5);
    const Vector<Command *> &drawn = commands();
    ASSERT_EQ(drawn.size(), 2);
    const auto *under = static_cast<const CommandNinePatch *>(drawn[0]);
    EXPECT_EQ(under->rect, Rect2(0, 0, 100, 20)); // the under texture whole, margins as set
    EXPECT_EQ(under->source, Rect2(0, 0, 30, 20));
    const auto *fill = static_cast<const CommandNinePatch *>(drawn[1]);
    EXPECT_EQ(fill->source, Rect2(0, 0, 15, 20));
    EXPECT_EQ(fill->rect, Rect2(0, 0, 50, 20));
    EXPECT_EQ(fill->margin[0], 10);
    EXPECT_EQ(fill->margin[2], 0);
}

// A control no longer than its two margins has no middle section on screen (N = 0), which the
// bilinear fill divides by: it shows no middle and stays centred on the texture's middle.
TEST_F(TextureProgressTest, BilinearNinePatchFillOfAControlNoLongerThanItsMargins) {
    bar->set_nine_patch_stretch(true);
    bar->set_stretch_margin(MARGIN_LEFT, 10);
    bar->set_stretch_margin(MARGIN_RIGHT, 10);
    bar->set_size(Size2(20, 20));
    bar->set_progress_texture(blank_texture(30, 20));
    bar->set_fill_mode(TextureProgress::FILL_BILINEAR_LEFT_AND_RIGHT);
    bar->set_value(0.5);
    const Vector<Command *> &drawn = commands();
    ASSERT_EQ(drawn.size(), 1);
    const auto *fill = static_cast<const CommandNinePatch *>(drawn[0]);
    EXPECT_EQ(fill->source, Rect2(10, 0, 10, 20));
    EXPECT_EQ(fill->rect, Rect2(5, 0, 10, 20));
    EXPECT_EQ(fill->margin[0], 5);
    EXPECT_EQ(fill->margin[2], 5);
}

} // namespace
