/*
 * Checks which back buffer copy a BackBufferCopy node requests from the visual server. One node is
 * taken through its modes and rectangles, and after each change the test reads the request stored
 * on the node's canvas item, so nothing has to be drawn.
 */
#include "scene/2d/back_buffer_copy.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// Gives null when the item requests no copy, hence the assertions before each dereference. Fetch
// it anew after a setter, which may replace the record.
const RasterizerCanvas::Item::BackbufferCopy *copy_of(const BackBufferCopy *p_node) {
    return VisualComponents::canvas->canvas_item_owner.get(p_node->get_canvas_item())->copy_back_buffer;
}

class BackBufferCopyTest : public SceneTreeTest {};

} // namespace

TEST_F(BackBufferCopyTest, EachModeSendsItsRequestAndUnknownModesKeepTheLast) {
    BackBufferCopy *node = memnew(BackBufferCopy);
    EXPECT_EQ(node->get_copy_mode(), BackBufferCopy::COPY_MODE_RECT);
    EXPECT_EQ(node->get_rect(), Rect2(-100, -100, 200, 200));
    EXPECT_EQ(node->get_child_anchor_rect(), Rect2(-100, -100, 200, 200));
    // Asked for at construction, before any tree.
    ASSERT_TRUE(copy_of(node));
    EXPECT_EQ(copy_of(node)->rect, Rect2(-100, -100, 200, 200));
    EXPECT_FALSE(copy_of(node)->full);

    node->set_copy_mode(BackBufferCopy::COPY_MODE_VIEWPORT);
    node->set_rect(Rect2(1, 2, 3, 4)); // stored, but the whole viewport is still asked for
    ASSERT_TRUE(copy_of(node));
    EXPECT_TRUE(copy_of(node)->full);
    EXPECT_EQ(node->get_rect(), Rect2(1, 2, 3, 4));

    // The unknown value is stored and reads back as 5, but the full-viewport request from the
    // previous mode stays in force.
    node->set_copy_mode(BackBufferCopy::CopyMode(5));
    EXPECT_EQ(node->get_copy_mode(), 5);
    ASSERT_TRUE(copy_of(node));
    EXPECT_TRUE(copy_of(node)->full);

    node->set_copy_mode(BackBufferCopy::COPY_MODE_RECT);
    node->set_rect(Rect2());
    ASSERT_TRUE(copy_of(node));
    EXPECT_TRUE(copy_of(node)->full); // an empty rectangle is the whole viewport to the server

    node->set_copy_mode(BackBufferCopy::COPY_MODE_DISABLED);
    EXPECT_EQ(copy_of(node), nullptr);
    memdelete(node);
}
