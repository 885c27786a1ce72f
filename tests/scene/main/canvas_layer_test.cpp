/*
 * Checks what a CanvasLayer leaves in the raster visual server's viewport and canvas records, and
 * when it announces visibility changes. The tests act on the node, then read the server's record
 * through entry() or vs() instead of trusting the node's getters alone. Visibility is followed
 * through the shared event log, where the layer's signal and the item's notifications land in
 * order of arrival.
 */
#include "scene/main/canvas_layer.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// Stands in for a top-level canvas item: logs the visibility its layer sends.
class TopLevelItem : public Node {
    VXCLASS(TopLevelItem, Node);

protected:
    static void _bind_methods() {
        // Nothing here calls this method directly; it is reached by its bound name through the
        // canvas's group.
        ClassDB::bind_method("_toplevel_visibility_changed", &TopLevelItem::_toplevel_visibility_changed);
    }

public:
    void _toplevel_visibility_changed(bool p_visible) { event_log().add(p_visible ? "shown" : "hidden"); }
};

class CanvasLayerTest : public SceneTreeTest {
protected:
    // Starts without a parent. A test that ends with the layer outside the tree has to delete it
    // itself.
    CanvasLayer *layer = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        layer = memnew(CanvasLayer);
    }
    // The active server must be a VisualServerRaster, as the callers use the cast's result
    // directly.
    static const VisualServerRaster *vs() { return Object::cast_to<VisualServerRaster>(VisualServer::get_singleton()); }
    // Null means the layer's canvas is not attached to that viewport, or the viewport has no
    // record. The pointer leads into the server's own map, so ask again after a change to the
    // tree.
    const VisualServerRaster::CanvasEntry *entry(Viewport *p_viewport) const {
        const VisualServerRaster::Viewport *record = vs()->get_viewport_record(p_viewport->get_viewport_rid());
        if (!record || !record->canvas_map.has(layer->get_canvas())) {
            return nullptr;
        }
        return &record->canvas_map.find(layer->get_canvas())->get();
    }
};

TEST_F(CanvasLayerTest, Defaults) {
    EXPECT_EQ(layer->get_layer(), 1);
    EXPECT_TRUE(layer->is_visible());
    EXPECT_EQ(layer->get_transform(), Transform2D());
    EXPECT_EQ(layer->get_offset(), Vector2());
    EXPECT_EQ(layer->get_rotation(), 0);
    EXPECT_EQ(layer->get_scale(), Vector2(1, 1));
    EXPECT_FALSE(layer->is_following_viewport());
    EXPECT_EQ(layer->get_custom_viewport(), nullptr);
    EXPECT_TRUE(layer->get_canvas().is_valid());
    memdelete(layer);
}

TEST_F(CanvasLayerTest, ComponentsAreDerivedFromTheTransform) {
    // The axes are (1, 0) and (0, -2), so the determinant is -2: the mirroring shows up as a
    // negative y scale, not as a rotation.
    layer->set_transform(Transform2D(1, 0, 0, -2, 5, 6)); // mirrored
    EXPECT_FLOAT_EQ(layer->get_scale().x, 1);
    EXPECT_FLOAT_EQ(layer->get_scale().y, -2);
    EXPECT_FLOAT_EQ(layer->get_rotation(), 0);
    EXPECT_EQ(layer->get_offset(), Vector2(5, 6));

    // The y axis (1, 1) leans. Setting the offset rebuilds the matrix from offset, rotation and
    // scale, which cannot express a lean, so elements[1].x goes from 1 to 0.
    layer->set_transform(Transform2D(1, 0, 1, 1, 0, 0)); // skewed
    layer->set_offset(Vector2(3, 4));
    const Transform2D t = layer->get_transform();
    EXPECT_FLOAT_EQ(t.elements[1].x, 0); // the skew is gone
    EXPECT_EQ(t.elements[2], Vector2(3, 4));

    layer->set_rotation_degrees(90);
    EXPECT_NEAR(layer->get_rotation(), 1.5707964f, 1e-6);
    EXPECT_NEAR(layer->get_rotation_degrees(), 90, 1e-4);
    layer->set_layer(500);
    EXPECT_EQ(layer->get_layer(), 500);
    memdelete(layer);
}

TEST_F(CanvasLayerTest, AttachesWithLayerPositionAndTransform) {
    // Takes the first place among the children, so the layer's sublayer of 1 below can only come
    // from its position.
    Node *before = memnew(Node);
    root()->add_child(before);
    layer->set_layer(3);
    layer->set_offset(Vector2(7, 8));
    root()->add_child(layer);
    const VisualServerRaster::CanvasEntry *e = entry(root());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->layer, 3);
    EXPECT_EQ(e->sublayer, 1);
    EXPECT_EQ(e->transform.elements[2], Vector2(7, 8));

    root()->move_child(layer, 0);
    EXPECT_EQ(entry(root())->sublayer, 0);
    // A layer that is already attached must pass the new number on to the server at once.
    layer->set_layer(-2);
    EXPECT_EQ(entry(root())->layer, -2);

    root()->remove_child(layer);
    EXPECT_EQ(entry(root()), nullptr);
    memdelete(layer);
}

TEST_F(CanvasLayerTest, CustomViewports) {
    Viewport *custom = memnew(Viewport);
    root()->add_child(custom);
    layer->set_custom_viewport(custom);
    root()->add_child(layer);
    EXPECT_NE(entry(custom), nullptr);
    EXPECT_EQ(entry(root()), nullptr);

    Node *plain = memnew(Node);
    layer->set_custom_viewport(plain); // not a viewport: back to its own
    EXPECT_EQ(layer->get_custom_viewport(), nullptr);
    EXPECT_NE(entry(root()), nullptr);
    EXPECT_EQ(entry(custom), nullptr);

    // Created only now, so that it counts the report for the null argument alone.
    ReportCounter reports;
    layer->set_custom_viewport(nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Cannot set viewport to nullptr.");

    // A custom viewport freed before the next entry: the layer falls back to its own.
    root()->remove_child(layer);
    layer->set_custom_viewport(custom);
    memdelete(custom);
    // The getter must notice that the node is gone rather than return a stale pointer.
    EXPECT_EQ(layer->get_custom_viewport(), nullptr);
    root()->add_child(layer);
    EXPECT_NE(entry(root()), nullptr);
    memdelete(plain);
}

TEST_F(CanvasLayerTest, FollowViewportParentsTheCanvas) {
    root()->add_child(layer);
    // Set while following is still off: the scale has to be kept and sent once following starts.
    layer->set_follow_viewport_scale(2.5f);
    layer->set_follow_viewport(true);
    const VisualServerRaster::Canvas *canvas = vs()->get_canvas_record(layer->get_canvas());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parent, root()->get_world_2d()->get_canvas());
    EXPECT_FLOAT_EQ(canvas->parent_scale, 2.5f);
    layer->set_follow_viewport(false);
    EXPECT_FALSE(canvas->parent.is_valid());
    EXPECT_FLOAT_EQ(canvas->parent_scale, 1.0f);
}

TEST_F(CanvasLayerTest, VisibilityReachesItemsOnceWithTheLatestState) {
    ClassDB::register_class<TopLevelItem>();
    root()->add_child(layer);
    TopLevelItem *item = memnew(TopLevelItem);
    layer->add_child(item);
    // The group name, built from the canvas id, is what links the item to this layer's canvas.
    item->add_to_group("root_canvas" + itos(layer->get_canvas().get_id()));
    logger->watch(layer, "visibility_changed", "signal");

    layer->set_visible(true); // unchanged: nothing
    layer->hide();
    layer->show();
    // Both signals came at once, while the item has heard nothing yet: its notification waits for
    // the frame.
    EXPECT_EQ(event_log().events, (Events{"signal", "signal"}));
    event_log().clear();
    // Hidden, then shown again in the same frame: the items must end shown, once.
    frame();
    EXPECT_EQ(event_log().events, (Events{"shown"}));
    event_log().clear();
    layer->hide();
    frame();
    EXPECT_EQ(event_log().events, (Events{"signal", "hidden"}));
}

TEST_F(CanvasLayerTest, HidingOutsideTheTreeOnlySignals) {
    logger->watch(layer, "visibility_changed", "signal");
    layer->hide();
    // Delivers anything queued, so a wrongly deferred notification would not go unnoticed.
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().events, (Events{"signal"}));
    memdelete(layer);
}

} // namespace
