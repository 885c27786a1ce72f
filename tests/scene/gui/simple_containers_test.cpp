// The containers that give every child its own rectangle (centre, aspect ratio, margin, panel) and the leaf
// controls that only draw (panel, colour rectangle).
#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/color_rect.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

using Command = RasterizerCanvas::Item::Command;

// Fixture that puts controls into the scene tree and reads back two results: the rectangles that
// children get, and the draw commands of a canvas item. Layout and drawing are deferred through
// the message queue, so a test changes something, flushes and only then compares.
class SimpleContainersTest : public SpriteTreeTest {
protected:
    void flush() { MessageQueue::get_singleton()->flush(); }

    // The node enters the tree before it gets its size. The root owns it from then on, so the
    // tests here delete nothing themselves.
    template <class T> T *in_tree(const Size2 &p_size) {
        T *node = memnew(T);
        root()->add_child(node);
        node->set_size(p_size);
        return node;
    }
    // The same flags go to both axes. With SIZE_FILL a child takes the whole rectangle offered to
    // it; with 0 it stays at its minimum size.
    Control *child_of(Control *p_parent, const Size2 &p_min, int p_flags = Control::SIZE_FILL) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        c->set_h_size_flags(p_flags);
        c->set_v_size_flags(p_flags);
        p_parent->add_child(c);
        return c;
    }
    static Rect2 rect_of(const Control *p_control) { return Rect2(p_control->get_position(), p_control->get_size()); }
    // Flushes first so that a pending redraw has produced its commands. The result refers to the
    // canvas item's own list, so it must not be used after the item is gone, and a later redraw
    // changes what it shows.
    const Vector<Command *> &commands(const CanvasItem *p_item) {
        flush();
        return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->commands;
    }
};

TEST_F(SimpleContainersTest, CenterContainerCentresOrCentresOnTheOrigin) {
    CenterContainer *center = in_tree<CenterContainer>(Size2(100, 50));
    Control *child = child_of(center, Size2(30, 21), 0);
    Control *hidden = child_of(center, Size2(80, 40), 0);
    hidden->hide();
    flush();
    // Centred on both axes and floored: (100 - 30) / 2 = 35 and (50 - 21) / 2 = 14.5, which gives
    // 14. The odd height 21 is there to produce the half pixel.
    EXPECT_EQ(rect_of(child), Rect2(35, 14, 30, 21));
    EXPECT_EQ(rect_of(hidden), Rect2(10, 5, 80, 40)); // placed although it does not count
    EXPECT_EQ(center->get_minimum_size(), Size2(30, 21));

    // The child is now centred on the container's top left corner, at minus half its size, so it
    // no longer needs room inside and the minimum size drops to zero.
    center->set_use_top_left(true);
    flush();
    EXPECT_EQ(rect_of(child), Rect2(-15, -11, 30, 21)); // -10.5 floors to -11
    EXPECT_EQ(center->get_minimum_size(), Size2());
}

TEST_F(SimpleContainersTest, MarginContainerInsetsByItsConstantsAndTruncates) {
    // The half pixel in the width shows the rounding: 100.5 - 10 - 20 leaves 70.5 for the
    // children, while the height is an exact 60 - 5 - 8 = 47.
    MarginContainer *margins = in_tree<MarginContainer>(Size2(100.5f, 60));
    EXPECT_EQ(margins->get_minimum_size(), Size2()); // the default margins are 0
    margins->add_constant_override("margin_left", 10);
    margins->add_constant_override("margin_top", 5);
    margins->add_constant_override("margin_right", 20);
    margins->add_constant_override("margin_bottom", 8);
    EXPECT_EQ(margins->get_minimum_size(), Size2(30, 13));
    Control *a = child_of(margins, Size2(30, 40));
    Control *b = child_of(margins, Size2(50, 10));
    Control *hidden = child_of(margins, Size2(90, 90));
    hidden->hide();
    flush();
    EXPECT_EQ(rect_of(a), Rect2(10, 5, 70, 47)); // 70.5 truncated
    // Both children get the same rectangle and overlap; the container does not line them up.
    EXPECT_EQ(rect_of(b), Rect2(10, 5, 70, 47));
    // Each axis takes the largest visible child plus the margins: 50 + 30 = 80 from b and 40 + 13
    // = 53 from a. Counting the hidden child would give 120 x 103.
    EXPECT_EQ(margins->get_minimum_size(), Size2(80, 53));
    EXPECT_EQ(hidden->get_position(), Point2(10, 5)); // placed, not counted
}

TEST_F(SimpleContainersTest, PanelContainerFitsVisibleChildrenInsideItsStyleBox) {
    PanelContainer *panel = in_tree<PanelContainer>(Size2(100, 50));
    Ref<StyleBoxEmpty> style;
    style.instance();
    style->set_default_margin(MARGIN_LEFT, 4);
    style->set_default_margin(MARGIN_TOP, 6);
    style->set_default_margin(MARGIN_RIGHT, 8);
    style->set_default_margin(MARGIN_BOTTOM, 2);
    panel->add_style_override("panel", style);
    Control *child = child_of(panel, Size2(10, 10));
    Control *hidden = child_of(panel, Size2(10, 10));
    // A position that differs from the content corner (4, 6), so a layout that moved the hidden
    // child would show.
    hidden->set_position(Point2(3, 3));
    hidden->hide();
    flush();
    // What the margins leave: 100 - 4 - 8 = 88 by 50 - 6 - 2 = 42, starting at the left and top
    // margins.
    EXPECT_EQ(rect_of(child), Rect2(4, 6, 88, 42));
    EXPECT_EQ(hidden->get_position(), Point2(3, 3)); // neither counted nor placed
    EXPECT_EQ(panel->get_minimum_size(), Size2(22, 18));
}

TEST_F(SimpleContainersTest, PanelAndColorRectDrawOverTheirWholeRectangle) {
    ColorRect *rect = in_tree<ColorRect>(Size2(40, 30));
    EXPECT_EQ(rect->get_frame_color(), Color(1, 1, 1, 1));
    rect->set_frame_color(Color(0, 0, 1, 0)); // transparent is still drawn
    const Vector<Command *> &drawn = commands(rect);
    ASSERT_EQ(drawn.size(), 1);
    // This has to be an assertion that stops the test: the static_cast below checks nothing, and
    // reading a different command as a CommandRect would be undefined.
    ASSERT_EQ(drawn[0]->type, Command::TYPE_RECT);
    const auto *fill = static_cast<const RasterizerCanvas::Item::CommandRect *>(drawn[0]);
    EXPECT_EQ(fill->rect, Rect2(0, 0, 40, 30));
    EXPECT_EQ(fill->modulate, Color(0, 0, 1, 0));

    Panel *panel = in_tree<Panel>(Size2(60, 20));
    EXPECT_EQ(panel->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
    Control *child = child_of(panel, Size2(5, 5));
    child->set_position(Point2(7, 7));
    // The flush inside commands() would also run a pending layout, so the child's position checked
    // at the end has had its chance to change.
    const Vector<Command *> &panel_drawn = commands(panel);
    ASSERT_EQ(panel_drawn.size(), 1);
    EXPECT_EQ(panel_drawn[0]->type, Command::TYPE_NINEPATCH); // the default theme's texture box
    EXPECT_EQ(static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(panel_drawn[0])->rect,
              Rect2(0, 0, 60, 20));
    EXPECT_EQ(child->get_position(), Point2(7, 7)); // a panel places nothing
}

TEST_F(SimpleContainersTest, AspectRatioContainerSizesByItsStretchModeAndAligns) {
    AspectRatioContainer *aspect = in_tree<AspectRatioContainer>(Size2(200, 100));
    Control *child = child_of(aspect, Size2());
    struct Case {
        AspectRatioContainer::StretchMode mode;
        float ratio;
        Rect2 rect;
    };
    // Worked for 200 x 100 and ratio 1: fit takes the largest square inside, 100 x 100, and
    // centres it at (200 - 100) / 2 = 50. Cover takes the smallest square that fills both axes,
    // 200 x 200, which starts at (100 - 200) / 2 = -50. The other two modes derive one side from
    // the other, 200 / 1 or 100 * 1. At ratio 2 the fitted rectangle is the container itself.
    const Case cases[] = {
        {AspectRatioContainer::STRETCH_FIT, 1, Rect2(50, 0, 100, 100)},
        {AspectRatioContainer::STRETCH_COVER, 1, Rect2(0, -50, 200, 200)},
        {AspectRatioContainer::STRETCH_WIDTH_CONTROLS_HEIGHT, 1, Rect2(0, -50, 200, 200)},
        {AspectRatioContainer::STRETCH_HEIGHT_CONTROLS_WIDTH, 1, Rect2(50, 0, 100, 100)},
        {AspectRatioContainer::STRETCH_FIT, 2, Rect2(0, 0, 200, 100)},
    };
    // One container goes through all the rows, so the later ones rely on the setters to queue a
    // new layout.
    for (const Case &c : cases) {
        aspect->set_stretch_mode(c.mode);
        aspect->set_ratio(c.ratio);
        flush();
        EXPECT_EQ(rect_of(child), c.rect) << "mode " << int(c.mode) << " ratio " << c.ratio;
    }

    // The child's minimum size wins over the ratio; the alignments place what is left.
    aspect->set_stretch_mode(AspectRatioContainer::STRETCH_FIT);
    aspect->set_ratio(1);
    child->set_custom_minimum_size(Size2(150, 20));
    flush();
    // The fitted square would be 100 wide, but the minimum raises it to 150. Centring then leaves
    // (200 - 150) / 2 = 25 on the left, and the end alignment below puts all 50 there.
    EXPECT_EQ(rect_of(child), Rect2(25, 0, 150, 100));
    aspect->set_alignment_horizontal(AspectRatioContainer::ALIGN_END);
    flush();
    EXPECT_EQ(rect_of(child), Rect2(50, 0, 150, 100));
    aspect->set_alignment_horizontal(AspectRatioContainer::ALIGN_BEGIN);
    flush();
    EXPECT_EQ(rect_of(child), Rect2(0, 0, 150, 100));
    EXPECT_EQ(aspect->get_minimum_size(), Size2(150, 20));
}

// A ratio of 0 (or below) is accepted by the setter but would divide by zero or give a negative
// width: the child keeps its minimum size, aligned as usual.
TEST_F(SimpleContainersTest, AspectRatioContainerGivesNoGrowthForARatioThatIsNotPositive) {
    AspectRatioContainer *aspect = in_tree<AspectRatioContainer>(Size2(200, 100));
    Control *child = child_of(aspect, Size2(150, 20));
    for (float ratio : {0.0f, -2.0f}) {
        for (int mode = 0; mode < 4; mode++) {
            aspect->set_stretch_mode(AspectRatioContainer::StretchMode(mode));
            aspect->set_ratio(ratio);
            flush();
            // With no growth, the 150 x 20 child is centred in 200 x 100: 50 / 2 = 25 and 80 / 2 =
            // 40, the same in all four modes.
            EXPECT_EQ(rect_of(child), Rect2(25, 40, 150, 20)) << "ratio " << ratio << " mode " << mode;
        }
    }
    EXPECT_EQ(aspect->get_ratio(), -2.0f); // stored as given
}

} // namespace
