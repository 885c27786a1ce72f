/*
 * Checks that a YSort made by class name sorts by default, and that changes by property or setter
 * reach both the node and its canvas item at the visual server.
 */
#include "scene/2d/y_sort.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// Reads the server's own record, not the node's copy, so p_item must still be alive.
bool server_sorts_by_y(const CanvasItem *p_item) {
    return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->sort_y;
}

TEST(YSortTest, ANewNodeSortsItsChildrenAtTheServerAndTheFlagFollowsTheProperty) {
    Object *made = ClassDB::instance("YSort");
    ASSERT_NE(made, nullptr);
    YSort *sort = Object::cast_to<YSort>(made);
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->is_sort_enabled());
    EXPECT_TRUE(server_sorts_by_y(sort));

    sort->set("sort_enabled", false);
    EXPECT_FALSE(sort->is_sort_enabled());
    EXPECT_FALSE(server_sorts_by_y(sort));
    sort->set_sort_enabled(true);
    EXPECT_TRUE(server_sorts_by_y(sort));
    memdelete(sort);
}

} // namespace
