/*
 * Checks that a concave polygon shape hands its triangles to the physics server and answers its
 * queries from there. The test queries a new shape first, then sets two triangles through the
 * "data" property and compares the faces, radius and debug lines that come back. Errors are
 * counted by a ReportCounter, and a SignalLogger writes signals into a shared event log.
 */
#include "scene/resources/concave_polygon_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PoolVector<Vector3> corners(std::initializer_list<Vector3> p_points) {
    PoolVector<Vector3> pool;
    for (const Vector3 &p : p_points) {
        (void)pool.push_back(p);
    }
    return pool;
}

TEST(ConcavePolygonShapeTest, TheTrianglesLiveInTheServerShape) {
    Ref<ConcavePolygonShape> shape(Object::cast_to<ConcavePolygonShape>(ClassDB::instance("ConcavePolygonShape")));
    ASSERT_TRUE(shape.is_valid());
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(shape->get_rid()), PhysicsServer::SHAPE_CONCAVE_POLYGON);
    {
        // A new shape sends nothing: the server answers for a shape it holds no data of (reported).
        ReportCounter reports;
        EXPECT_EQ(shape->get_faces().size(), 0);
        EXPECT_TRUE(shape->get_debug_mesh_lines().empty());
        EXPECT_EQ(shape->get_enclosing_radius(), 0.0f);
        EXPECT_EQ(reports.count(), 3);
    }

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shape.ptr(), "changed", "changed");
    // The log is shared, so it is emptied once watching has started; the single event expected
    // below must then come from the set.
    event_log().clear();
    // Two triangles that share the edge (1,0,0)-(0,1,0).
    const PoolVector<Vector3> faces = corners({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                               Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)});
    shape->set("data", faces);
    EXPECT_EQ(event_log().events.size(), 1u);
    memdelete(logger);
    EXPECT_EQ(Variant(shape->get_faces()), Variant(faces));
    // The radius reaches from the origin to the farthest corner, (1,1,0), about 1.414.
    EXPECT_FLOAT_EQ(shape->get_enclosing_radius(), Vector3(1, 1, 0).length());

    // Five distinct edges, each once, whichever way round the triangles walk them.
    const Vector<Vector3> lines = shape->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 10);
    // Two triangles have 6 sides, and the shared one counts once: 5 lines, 10 end points. Each
    // pair is stored smaller end first, so an edge walked backwards still shows as a duplicate.
    std::vector<std::pair<Vector3, Vector3>> edges;
    for (int i = 0; i < lines.size(); i += 2) {
        edges.push_back(lines[i] < lines[i + 1] ? std::make_pair(lines[i], lines[i + 1])
                                                : std::make_pair(lines[i + 1], lines[i]));
    }
    // std::unique drops equal neighbours only, so the edges have to be sorted first.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::unique(edges.begin(), edges.end()), edges.end());
    EXPECT_NE(std::find(edges.begin(), edges.end(), std::make_pair(Vector3(0, 1, 0), Vector3(1, 0, 0))), edges.end());

    List<PropertyInfo> properties;
    ClassDB::get_property_list("ConcavePolygonShape", &properties, true);
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties.front()->get().name, "data");
    EXPECT_EQ(properties.front()->get().usage, 1048581u); // stored, sent, not shown
}

} // namespace
