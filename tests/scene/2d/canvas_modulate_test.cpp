/*
 * Checks that a canvas carries the node's colour only while the node is in the tree and visible,
 * and is white again once it is hidden or removed. The colour is read from the visual server's own
 * canvas record, not from the node, and membership of a per-canvas group is checked beside it.
 */
#include "scene/2d/canvas_modulate.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

namespace {

class CanvasModulateTest : public SceneTreeTest {
protected:
    // The item must be on a live canvas, since the record found by its RID is dereferenced at
    // once.
    static Color canvas_color(const CanvasItem *p_item) {
        return VisualComponents::canvas->canvas_owner.get(p_item->get_canvas())->modulate;
    }
    // The name ends in the canvas id, so id 7 gives "_canvas_modulate_7".
    static StringName group_of(const CanvasItem *p_item) {
        return StringName("_canvas_modulate_" + itos(int64_t(p_item->get_canvas().get_id())));
    }
};

TEST_F(CanvasModulateTest, ANewNodeIsWhiteAndBoundByName) {
    Object *made = ClassDB::instance("CanvasModulate");
    ASSERT_NE(made, nullptr);
    CanvasModulate *node = Object::cast_to<CanvasModulate>(made);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_color(), Color(1, 1, 1, 1));
    node->set("color", Color(0.5, 0.25, 0, 1));
    EXPECT_EQ(node->get_color(), Color(0.5, 0.25, 0, 1));
    memdelete(node);
}

TEST_F(CanvasModulateTest, TheCanvasTakesTheColourOnlyWhileTheNodeIsVisible) {
    CanvasModulate *node = memnew(CanvasModulate);
    node->set_color(Color(1, 0, 0, 1)); // outside the tree: stored only
    root()->add_child(node);
    EXPECT_EQ(canvas_color(node), Color(1, 0, 0, 1));
    EXPECT_TRUE(node->is_in_group(group_of(node)));

    node->set_color(Color(0, 1, 0, 1));
    EXPECT_EQ(canvas_color(node), Color(0, 1, 0, 1));
    node->hide();
    EXPECT_EQ(canvas_color(node), Color(1, 1, 1, 1));
    EXPECT_FALSE(node->is_in_group(group_of(node)));
    node->set_color(Color(0, 0, 1, 1)); // hidden: the canvas stays white
    EXPECT_EQ(canvas_color(node), Color(1, 1, 1, 1));
    node->show();
    EXPECT_EQ(canvas_color(node), Color(0, 0, 1, 1));
    EXPECT_TRUE(node->is_in_group(group_of(node)));

    // Taken before removal because both helpers find the canvas through the node.
    const RID canvas = node->get_canvas();
    root()->remove_child(node);
    EXPECT_EQ(VisualComponents::canvas->canvas_owner.get(canvas)->modulate, Color(1, 1, 1, 1));
    EXPECT_FALSE(node->is_in_group(StringName("_canvas_modulate_" + itos(int64_t(canvas.get_id())))));
    memdelete(node);
}

} // namespace
