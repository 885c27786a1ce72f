/*
 * Checks the two halves of a 2D light occluder against the server: the OccluderPolygon2D resource,
 * which holds the shape, and the LightOccluder2D node, which places it on a canvas. The shape is
 * followed from the resource to the canvas polygon record and on to the storage, where it is held
 * as segment end points. The node has a separate record that links to the polygon by RID and
 * carries canvas, transform, mask and enabled state. Tests change the resource or node and read
 * these records back.
 */
#include "scene/2d/light_occluder_2d.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

class LightOccluder2DTest : public SpriteTreeTest {
protected:
    static const RasterizerCanvas::LightOccluderInstance *server_occluder(const LightOccluder2D *p_node) {
        return VisualComponents::canvas->canvas_light_occluder_owner.get(p_node->get_occluder_rid());
    }
    static const VisualServerCanvas::LightOccluderPolygon *server_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
        return VisualComponents::canvas->canvas_light_occluder_polygon_owner.get(p_polygon->get_rid());
    }
    // The segment end points the storage holds for the polygon.
    static int line_points(const Ref<OccluderPolygon2D> &p_polygon) {
        // Takes two lookups: the canvas record of the polygon holds a second RID, which names the
        // line data in the storage. The first lookup must succeed, since its result is used
        // unchecked. A result of -1 means no storage record, 0 means one without points.
        const RasterizerStorage::CanvasOccluder *lines =
            VisualComponents::storage->get_canvas_occluder(server_polygon(p_polygon)->occluder);
        return lines ? lines->lines.size() : -1;
    }
    static PoolVector2Array points(std::initializer_list<Vector2> p_points) {
        PoolVector2Array out;
        for (const Vector2 &p : p_points) {
            out.push_back(p);
        }
        return out;
    }
};

TEST_F(LightOccluder2DTest, PolygonShapesBecomeSegmentsAtTheServer) {
    struct Case {
        int point_count;
        bool closed;
        int expected_points; // two per segment
    };
    // Three points make three segments when closed (6 end points) and two when open (4). Two
    // points give one segment either way, as closing them would only retrace the same line.
    const Case cases[] = {{3, true, 6}, {3, false, 4}, {2, true, 2}, {2, false, 2}, {4, true, 8}};
    for (const Case &c : cases) {
        Ref<OccluderPolygon2D> polygon;
        polygon.instance();
        polygon->set_closed(c.closed);
        PoolVector2Array shape;
        for (int i = 0; i < c.point_count; i++) {
            shape.push_back(Vector2(i * 10, (i % 2) * 10));
        }
        polygon->set_polygon(shape);
        EXPECT_EQ(line_points(polygon), c.expected_points) << c.point_count << (c.closed ? " closed" : " open");
    }
}

TEST_F(LightOccluder2DTest, ChangedIsEmittedForShapeChangesOnly) {
    Ref<OccluderPolygon2D> polygon;
    polygon.instance();
    EXPECT_TRUE(polygon->is_closed());
    EXPECT_EQ(polygon->get_cull_mode(), OccluderPolygon2D::CULL_DISABLED);
    // Watching starts after the defaults are read, and the log is never cleared, so the sizes
    // below are running totals.
    logger->watch(polygon.ptr(), "changed", "poly:changed");

    polygon->set_closed(true); // unchanged
    EXPECT_TRUE(event_log().filtered("poly:changed").empty());
    polygon->set_closed(false); // changed, but no points to send
    EXPECT_EQ(event_log().filtered("poly:changed").size(), 1u);
    EXPECT_EQ(line_points(polygon), 0);

    polygon->set_cull_mode(OccluderPolygon2D::CULL_COUNTER_CLOCKWISE);
    // Still 1: the cull mode reaches the server without emitting the signal.
    EXPECT_EQ(event_log().filtered("poly:changed").size(), 1u);
    EXPECT_EQ(server_polygon(polygon)->cull_mode, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE);

    polygon->set_polygon(points({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10)}));
    polygon->set_polygon(polygon->get_polygon()); // the same array still emits
    // One from set_closed(false) and two from the set_polygon calls make 3.
    EXPECT_EQ(event_log().filtered("poly:changed").size(), 3u);
    EXPECT_EQ(line_points(polygon), 4);
    polygon->set_closed(true);
    // Closing adds the segment from the last point back to the first, so 4 end points become 6
    // without setting the points again.
    EXPECT_EQ(line_points(polygon), 6);
    EXPECT_EQ(server_polygon(polygon)->aabb, Rect2(0, 0, 10, 10));

    polygon->set("cull_mode", 1);
    EXPECT_EQ(polygon->get_cull_mode(), OccluderPolygon2D::CULL_CLOCKWISE);
}

TEST_F(LightOccluder2DTest, TheNodeLinksItsShapeAndFollowsCanvasTransformAndVisibility) {
    LightOccluder2D *node = Object::cast_to<LightOccluder2D>(ClassDB::instance("LightOccluder2D"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_occluder_light_mask(), 1);
    EXPECT_FALSE(server_occluder(node)->canvas.is_valid());

    Ref<OccluderPolygon2D> polygon;
    polygon.instance();
    polygon->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE);
    polygon->set_polygon(points({Vector2(0, 0), Vector2(4, 0), Vector2(4, 4)}));
    node->set_occluder_polygon(polygon);
    EXPECT_EQ(server_occluder(node)->polygon, polygon->get_rid());
    // The occluder's record keeps its own copy of the cull mode, filled in from the polygon when
    // the two are linked.
    EXPECT_EQ(server_occluder(node)->cull_cache, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);

    // Set before the node enters the tree, so entering has to send the transform itself; the check
    // below runs without a frame(). The later move inside the tree does wait for one.
    node->set_position(Vector2(7, 3));
    root()->add_child(node);
    EXPECT_EQ(server_occluder(node)->canvas, node->get_canvas());
    EXPECT_EQ(server_occluder(node)->xform.get_origin(), Vector2(7, 3));
    EXPECT_TRUE(server_occluder(node)->enabled);

    node->set_position(Vector2(1, 2));
    frame();
    EXPECT_EQ(server_occluder(node)->xform.get_origin(), Vector2(1, 2));
    node->hide();
    EXPECT_FALSE(server_occluder(node)->enabled);
    node->show();
    EXPECT_TRUE(server_occluder(node)->enabled);

    // "light_mask" by name is the occluder's mask, not the canvas item's.
    node->set("light_mask", 5);
    EXPECT_EQ(node->get_occluder_light_mask(), 5);
    EXPECT_EQ(server_occluder(node)->light_mask, 5);
    // Both masks start at 1, so the canvas item's staying at 1 shows that the 5 went to the
    // occluder alone.
    EXPECT_EQ(node->get_light_mask(), 1);

    node->call("_poly_changed");
    // An empty reference must clear the link at the server, not leave the old polygon's RID there.
    node->set_occluder_polygon(Ref<OccluderPolygon2D>());
    EXPECT_FALSE(server_occluder(node)->polygon.is_valid());

    root()->remove_child(node);
    EXPECT_FALSE(server_occluder(node)->canvas.is_valid());
    // Copied before the delete, so the lookup can show that the server record went with the node.
    const RID rid = node->get_occluder_rid();
    memdelete(node);
    EXPECT_EQ(VisualComponents::canvas->canvas_light_occluder_owner.get(rid), nullptr);
}

} // namespace
