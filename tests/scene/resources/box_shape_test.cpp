/*
 * Checks that a box shape passes its half-sizes to the physics server, signals "changed" on each
 * set and derives its debug edges and enclosing radius from them. The tests set extents, then read
 * them back from both the shape and the server, since the two must agree.
 */
#include "scene/resources/box_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(BoxShapeTest, SendsItsExtentsAndNotifiesOnEverySet) {
    Ref<BoxShape> box(Object::cast_to<BoxShape>(ClassDB::instance("BoxShape")));
    ASSERT_TRUE(box.is_valid());
    const RID rid = box->get_rid();
    EXPECT_EQ(box->get_extents(), Vector3(1, 1, 1));
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_BOX);
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(Vector3(1, 1, 1)));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(box.ptr(), "changed", "changed");
    // The log is shared, so it is emptied before the sets that are counted.
    event_log().clear();
    box->set_extents(Vector3(-2, 1, 1)); // stored and sent unchecked
    box->set_extents(Vector3(-2, 1, 1));
    // The second set repeats the same value and still signals.
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    EXPECT_EQ(box->get_extents(), Vector3(-2, 1, 1));

    // Edge 0 runs from (+ex, -ey, -ez) to (-ex, -ey, -ez), with ex the stored -2.
    Vector<Vector3> lines = box->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(lines[0], Vector3(-2, -1, -1));
    EXPECT_EQ(lines[1], Vector3(2, -1, -1));

    box->set_extents(Vector3(1, 2, 2));
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(Vector3(1, 2, 2)));
    // The distance from centre to corner: sqrt(1 + 4 + 4) = 3.
    EXPECT_EQ(box->get_enclosing_radius(), 3.0f);
}

TEST(BoxShapeTest, DebugLinesAreTheTwelveEdges) {
    Ref<BoxShape> box;
    box.instance();
    // Two points for each edge, compared by index, so both the edge order and each edge's
    // direction are fixed.
    const Vector3 expected[24] = {
            {1, -1, -1},  {-1, -1, -1}, {1, -1, 1},  {1, -1, -1}, {-1, -1, 1}, {1, -1, 1},
            {-1, -1, -1}, {-1, -1, 1},  {-1, 1, -1}, {1, 1, -1},  {1, 1, -1},  {1, 1, 1},
            {1, 1, 1},    {-1, 1, 1},   {-1, 1, 1},  {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1},
            {-1, -1, -1}, {-1, 1, -1},  {1, -1, -1}, {1, 1, -1},  {1, -1, 1},  {1, 1, 1},
    };
    Vector<Vector3> lines = box->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 24);
    for (int i = 0; i < 24; i++) {
        EXPECT_EQ(lines[i], expected[i]) << "point " << i;
    }
}

} // namespace
