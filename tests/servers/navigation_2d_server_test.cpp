/*
 * Checks that the 2D navigation server is a flat front for the 3D one. A recording 3D server is
 * created first, then the facade under test. A test either calls the facade with 2D values and
 * compares the 3D calls that were recorded, or plants a 3D answer and checks the 2D value that
 * comes back. A 2D point (x, y) travels as (x, 0, y), and the height of an answer is dropped. The
 * last test stands outside the fixture, because it needs a facade built while no 3D server exists.
 */
#include "servers/navigation_2d_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "servers/navigation_server.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// Renders a value in the engine's own text form, which the expected strings below rely on: a whole
// float prints without decimals, so Vector3(5, 0, 6) becomes "(5, 0, 6)". The characters are
// copied into the returned string before the temporary buffer goes.
std::string text_of(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

// A 3D server that records what reaches it and answers queries with canned values.
class RecordingNavigationServer : public NavigationServer {
    VXCLASS(RecordingNavigationServer, NavigationServer);

protected:
    static void _bind_methods() {
        // The recorder below is no override, so a call reaches it by this bound name. The null
        // polygon test depends on the facade going through "region_set_navmesh".
        ClassDB::bind_method("region_set_navmesh", &RecordingNavigationServer::record_region_set_navmesh);
    }

public:
    // One line per recorded call, in order of arrival. Tests compare the whole list, so an extra
    // or reordered call fails them too. RIDs are left out of the text.
    std::vector<std::string> calls;
    // The canned answers for map_get_path and map_get_closest_point; a test fills them before it
    // asks the facade.
    Vector<Vector3> path;
    Vector3 point;
    // The last transform that region_set_transform received; that call leaves no line in the list.
    Transform transform;

    void record_region_set_navmesh(RID, const Ref<Resource> &p_mesh) {
        calls.push_back(std::string("region_set_navmesh ") + (p_mesh.is_valid() ? "mesh" : "null"));
    }
    Vector<Vector3> map_get_path(RID, const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                                 uint32_t p_layers) const override {
        // The queries are const in the base class, so the log is reached through a const_cast.
        // This is well defined because the fixture creates the recorder as a non-const object.
        const_cast<RecordingNavigationServer *>(this)->calls.push_back(
            "map_get_path " + text_of(p_origin) + " " + text_of(p_destination) + " " + (p_optimize ? "true" : "false") +
            " " + std::to_string(p_layers));
        return path;
    }
    Vector3 map_get_closest_point(RID, const Vector3 &p_point) const override {
        const_cast<RecordingNavigationServer *>(this)->calls.push_back("map_get_closest_point " + text_of(p_point));
        return point;
    }
    bool region_owns_point(RID, const Vector3 &p_point) const override {
        const_cast<RecordingNavigationServer *>(this)->calls.push_back("region_owns_point " + text_of(p_point));
        return true;
    }
    Vector3 region_get_connection_pathway_start(RID, int p_index) const override {
        // Echoes the index in x, so a test sees which one was forwarded. The 9 is a height that
        // must not show up in the 2D answer: index 4 gives (4, 9, 2) and then (4, 2).
        return Vector3(p_index, 9, 2);
    }
    void map_set_cell_size(RID, float p_size) override { calls.push_back("map_set_cell_size " + text_of(p_size)); }
    void map_set_cell_height(RID, float p_height) override {
        calls.push_back("map_set_cell_height " + text_of(p_height));
    }
    // Kept as a value rather than as text, so that a test can read the basis rows and apply the
    // transform with a tolerance.
    void region_set_transform(RID, const Transform &p_transform) override { transform = p_transform; }
    RID agent_create() override {
        calls.push_back("agent_create");
        // An empty RID is enough here, since the recorder ignores the RIDs it is handed.
        return RID();
    }
    void agent_set_ignore_y(RID, bool p_ignore) override {
        calls.push_back(std::string("agent_set_ignore_y ") + (p_ignore ? "true" : "false"));
    }
    void agent_set_velocity(RID, const Vector3 &p_velocity) override {
        calls.push_back("agent_set_velocity " + text_of(p_velocity));
    }
    void agent_set_target_velocity(RID, const Vector3 &p_velocity) override {
        calls.push_back("agent_set_target_velocity " + text_of(p_velocity));
    }
    void agent_set_position(RID, const Vector3 &p_position) override {
        calls.push_back("agent_set_position " + text_of(p_position));
    }
    void agent_set_callback(RID, Object *p_receiver, const StringName &p_method, const Variant &p_userdata) override {
        // The receiver is logged as present or absent, because its address differs from run to
        // run.
        calls.push_back("agent_set_callback " + std::string(p_receiver ? "receiver" : "none") + " " +
                        text_of(String(p_method)) + " " + text_of(p_userdata));
    }
};

class Navigation2DServerTest : public testing::Test {
protected:
    RecordingNavigationServer *server = nullptr;
    Navigation2DServer *facade = nullptr;

    // Runs once for the suite. The base class is registered ahead of the recorder that derives
    // from it.
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<NavigationServer>();
        ClassDB::register_virtual_class<RecordingNavigationServer>();
        ClassDB::register_virtual_class<Navigation2DServer>();
        ClassDB::register_class<SignalLog>();
    }
    void SetUp() override {
        // The 3D server has to exist first: a facade constructed without one reports an error, as
        // the last test shows.
        server = memnew(RecordingNavigationServer);
        facade = memnew(Navigation2DServer);
    }
    void TearDown() override {
        // Reverse order of creation, so the 3D server is still there while the facade is
        // destroyed.
        memdelete(facade);
        memdelete(server);
    }
};

TEST_F(Navigation2DServerTest, PointsAndPathsTravelInThePlaneYZero) {
    (void)server->path.push_back(Vector3(1, 7, 2));
    (void)server->path.push_back(Vector3(3, -1, 4));
    (void)server->path.push_back(Vector3(5, 0, 6));
    // The planted points have heights 7, -1 and 0, and none may survive the trip. Layers 3 differs
    // from the bound default of 1, so the record proves that the argument itself is passed on.
    const Vector<Vector2> path = facade->map_get_path(RID(), Vector2(5, 6), Vector2(7, 8), true, 3);
    // Stops the test on a wrong size, because the lines below index the path.
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[0], Vector2(1, 2));
    EXPECT_EQ(path[1], Vector2(3, 4));
    EXPECT_EQ(path[2], Vector2(5, 6));
    server->point = Vector3(8, 5, 9);
    EXPECT_EQ(facade->map_get_closest_point(RID(), Vector2(1, 2)), Vector2(8, 9));
    EXPECT_TRUE(facade->region_owns_point(RID(), Vector2(3, 4)));
    EXPECT_EQ(facade->region_get_connection_pathway_start(RID(), 4), Vector2(4, 2));
    facade->agent_set_velocity(RID(), Vector2(1, 2));
    facade->agent_set_target_velocity(RID(), Vector2(-3, 4));
    facade->agent_set_position(RID(), Vector2(5, -6));
    EXPECT_EQ(server->calls, std::vector<std::string>({
                                 "map_get_path (5, 0, 6) (7, 0, 8) true 3",
                                 "map_get_closest_point (1, 0, 2)",
                                 "region_owns_point (3, 0, 4)",
                                 "agent_set_velocity (1, 0, 2)",
                                 "agent_set_target_velocity (-3, 0, 4)",
                                 "agent_set_position (5, 0, -6)",
                             }));
}

// Rotation and scale reach the 3D region with the scale along the world axes; skew is dropped and
// every point lands in y = 0.
TEST_F(Navigation2DServerTest, RegionTransformsKeepRotationAndScaleInThePlane) {
    facade->region_set_transform(RID(), Transform2D());
    // Even the identity arrives with a zero middle row instead of (0, 1, 0). Such a basis flattens
    // any height to 0 and cannot be inverted.
    EXPECT_EQ(server->transform.basis.get_row(0), Vector3(1, 0, 0));
    EXPECT_EQ(server->transform.basis.get_row(1), Vector3(0, 0, 0));
    EXPECT_EQ(server->transform.basis.get_row(2), Vector3(0, 0, 1));
    EXPECT_EQ(server->transform.origin, Vector3(0, 0, 0));

    struct Case {
        const char *name;
        Transform2D transform;
        // A point of the region in 2D; it enters the 3D transform as (x, 0, y) and must land on
        // the position given next.
        Vector2 local;
        Vector3 placed;
    };
    // In the second case the axes are (0, 2) and (-1, 0). The point (1, 0) first turns to (0, 1)
    // and is then scaled by 2 in x and 1 in z, giving (0, 0, 1), where the 2D transform itself
    // would give (0, 2). In the skewed case the y axis (1, 1) counts only by its length, so (0, 1)
    // lands at z = 1.414 and x stays 0.
    const Case cases[] = {
        {"quarter turn", Transform2D(0, 1, -1, 0, 0, 0), Vector2(1, 0), Vector3(0, 0, 1)},
        {"quarter turn, scale (2, 1)", Transform2D(0, 2, -1, 0, 0, 0), Vector2(1, 0), Vector3(0, 0, 1)},
        {"mirrored", Transform2D(1, 0, 0, -1, 0, 0), Vector2(3, 5), Vector3(3, 0, -5)},
        {"moved and scaled", Transform2D(2, 0, 0, 3, 10, 20), Vector2(1, 1), Vector3(12, 0, 23)},
        {"skewed", Transform2D(1, 0, 1, 1, 0, 0), Vector2(0, 1), Vector3(0, 0, 1.41421356f)},
    };
    for (const Case &c : cases) {
        facade->region_set_transform(RID(), c.transform);
        const Vector3 placed = server->transform.xform(Vector3(c.local.x, 0, c.local.y));
        EXPECT_NEAR(placed.x, c.placed.x, 1e-5) << c.name;
        // Compared exactly, unlike x and z: the zero row leaves no rounding in the height.
        EXPECT_EQ(placed.y, 0.0f) << c.name;
        EXPECT_NEAR(placed.z, c.placed.z, 1e-5) << c.name;
    }
}

TEST_F(Navigation2DServerTest, AgentsIgnoreHeightFromTheirCreationOn) {
    (void)facade->agent_create();
    SignalLog *receiver = memnew(SignalLog);
    facade->agent_set_callback(RID(), receiver, "record", 7);
    // A null receiver is passed on like any other, together with its method and userdata.
    facade->agent_set_callback(RID(), nullptr, "gone", 8);
    // The ignore_y line comes from agent_create itself; the test does not ask for it.
    EXPECT_EQ(server->calls, std::vector<std::string>({"agent_create", "agent_set_ignore_y true",
                                                       "agent_set_callback receiver record 7",
                                                       "agent_set_callback none gone 8"}));
    memdelete(receiver);
}

TEST_F(Navigation2DServerTest, ANullPolygonClearsTheMeshAndAnotherResourceIsRefused) {
    facade->region_set_navpoly(RID(), Ref<Resource>());
    EXPECT_EQ(server->calls, std::vector<std::string>({"region_set_navmesh null"}));
    // Emptied so that the last check sees just what the second call sends.
    server->calls.clear();
    ReportCounter reports;
    // A plain Resource is not a navigation polygon: one error is reported and nothing is sent to
    // the 3D server.
    facade->region_set_navpoly(RID(), Ref<Resource>(memnew(Resource)));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(server->calls.empty());
}

TEST_F(Navigation2DServerTest, MapChangesOfTheServerAreRelayed) {
    SignalLog *log = memnew(SignalLog);
    log->listen(facade, "map_changed");
    // The recorder does not override map_create, so the base class makes this map and the test has
    // to free it.
    RID map = server->map_create();
    (void)server->emit_signal("map_changed", map);
    // Exactly one entry: the signal is passed on once, not repeated.
    ASSERT_EQ(log->entries.size(), 1u);
    // rfind with position 0 is a test for a prefix. The text of the RID argument is left open.
    EXPECT_EQ(log->entries[0].rfind("map_changed(", 0), 0u);
    memdelete(log);
    server->free(map);
}

TEST_F(Navigation2DServerTest, ScriptMethodsAreBoundWithTheirDefaults) {
    const char *bound[] = {
        "get_maps", "map_create", "map_set_active", "map_is_active", "map_set_cell_size", "map_get_cell_size",
        "map_set_cell_height", "map_get_cell_height", "map_set_edge_connection_margin",
        "map_get_edge_connection_margin", "map_get_path", "map_get_closest_point", "map_get_closest_point_owner",
        "map_get_regions", "map_get_agents", "map_force_update", "region_create", "region_set_enter_cost",
        "region_get_enter_cost", "region_set_travel_cost", "region_get_travel_cost", "region_owns_point",
        "region_set_map", "region_get_map", "region_set_navigation_layers", "region_get_navigation_layers",
        "region_set_transform", "region_set_navpoly", "region_get_connections_count",
        "region_get_connection_pathway_start", "region_get_connection_pathway_end", "agent_create", "agent_set_map",
        "agent_get_map", "agent_set_neighbor_dist", "agent_set_max_neighbors", "agent_set_time_horizon",
        "agent_set_radius", "agent_set_max_speed", "agent_set_velocity", "agent_set_target_velocity",
        "agent_set_position", "agent_is_map_changed", "agent_set_callback", "free_rid", "_emit_map_changed",
    };
    for (const char *name : bound) {
        // An unbound name gives null; the loop goes on, so one run names each missing method.
        MethodBind *bind = ClassDB::get_method("Navigation2DServer", name);
        EXPECT_NE(bind, nullptr) << name;
    }
    List<MethodInfo> methods;
    ClassDB::get_method_list("Navigation2DServer", &methods, true);
    // Catches the opposite slip, a method that is bound but absent from the list above. Inherited
    // methods are not counted.
    EXPECT_EQ(methods.size(), int(sizeof(bound) / sizeof(bound[0])));
    EXPECT_FALSE(ClassDB::has_method("Navigation2DServer", "agent_set_ignore_y", true));

    MethodBind *path = ClassDB::get_method("Navigation2DServer", "map_get_path");
    ASSERT_EQ(path->get_default_argument_count(), 1);
    // Arguments count from 0 without the object, so 4 is the layers value after map, origin,
    // destination and optimize.
    EXPECT_EQ(path->get_default_argument(4).get_type(), Variant::INT);
    EXPECT_EQ(int(path->get_default_argument(4)), 1);
    EXPECT_EQ(path->get_return_info().type, Variant::POOL_VECTOR2_ARRAY);
    MethodBind *callback = ClassDB::get_method("Navigation2DServer", "agent_set_callback");
    ASSERT_EQ(callback->get_default_argument_count(), 1);
    EXPECT_EQ(callback->get_default_argument(3).get_type(), Variant::NIL);

    // The cell-height methods reach the cell height, not the size.
    (void)facade->call("map_set_cell_height", RID(), 0.5f);
    EXPECT_EQ(server->calls, std::vector<std::string>({"map_set_cell_height 0.5"}));
}

// A plain TEST, since the fixture would create the 3D server whose absence is checked here.
TEST(Navigation2DServerAloneTest, WithoutTheNavigationServerItReportsAndRelaysNothing) {
    ReportCounter reports;
    Navigation2DServer *facade = memnew(Navigation2DServer);
    // The facade registers itself as the singleton in spite of the error.
    EXPECT_EQ(Navigation2DServer::get_singleton(), facade);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!NavigationServer::get_singleton()\" is true.");
    EXPECT_EQ(reports.last().message,
              "The NavigationServer singleton should be initialized before the Navigation2DServer one.");
    EXPECT_EQ(reports.last().file, "servers/navigation_2d_server.cpp");
    // With no 3D server to ask, a query returns an empty path instead of failing.
    EXPECT_TRUE(facade->map_get_path(RID(), Vector2(), Vector2(1, 1), true).empty());
    memdelete(facade);
    // The destructor clears the singleton, leaving no dangling pointer behind.
    EXPECT_EQ(Navigation2DServer::get_singleton(), nullptr);
}

} // namespace
