/*
 * Builds small scenes of rooms, portals and meshes, runs the room manager's conversion on them and
 * checks both the resulting nodes and the records in the server's portal renderer. The base
 * fixture holds a manager pointed at a room list; two derived fixtures add CSG shapes and mesh
 * merging. A test fills the list first and calls convert() after, since rooms, links, bounds and
 * statics come from the scene as it stands at that moment. Some tests skip the conversion and
 * check setters or server messages alone. Project settings and static portal values outlive a
 * test, so tests that change them put them back.
 */
#include "scene/3d/room_manager.h"

#include <gtest/gtest.h>

#include "modules/csg/csg_shape.h"
#include "modules/csg/register_types.h"
#include "scene/3d/camera.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/room.h"
#include "scene/3d/room_group.h"
#include "scene/3d/visibility_notifier.h"
#include "core/config/project_settings.h"
#include "scene/resources/material.h"
#include "scene/resources/primitive_meshes.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A room list under the root: rooms are 10-unit boxes along x, given by a cube mesh each, with
// portals on the walls between them facing +x (from the lower room into the next one).
class RoomConversionTest : public SceneTreeTest {
protected:
    // Both nodes become children of the root in SetUp, so the tree owns them and no test frees
    // them by hand.
    RoomManager *manager = nullptr;
    Spatial *roomlist = nullptr;

    // The base SetUp must run first, since root() is used right after it. The list path is
    // relative to the manager, so it is set once both nodes hang under the root, where
    // "../RoomList" resolves.
    void SetUp() override {
        SceneTreeTest::SetUp();
        roomlist = memnew(Spatial);
        roomlist->set_name("RoomList");
        root()->add_child(roomlist);
        manager = memnew(RoomManager);
        manager->set_name("Manager");
        root()->add_child(manager);
        manager->set_roomlist_path(NodePath("../RoomList"));
        // The PVS logging test compares the complete list of printed lines, so further output from
        // the renderer would break its match.
        renderer().set_logging(false);
    }

    // Goes from the root's world to its scenario RID and from there to the server's record. The
    // result is a reference to the live renderer, so a test sees a change without fetching it
    // again. The lookup is unchecked and needs the root to have a world.
    PortalRenderer &renderer() {
        return VisualComponents::scene->scenario_owner.get(root()->get_world()->get_scenario())->portal_renderer;
    }

    // A room at x 10 * p_index, as a plain node named p_name holding a cube mesh.
    Spatial *plain_room(Node *p_parent, const char *p_name, int p_index) {
        Spatial *node = memnew(Spatial);
        node->set_name(p_name);
        p_parent->add_child(node);
        MeshInstance *mesh = memnew(MeshInstance);
        Ref<CubeMesh> cube;
        cube.instance();
        cube->set_size(Vector3(10, 10, 10));
        mesh->set_mesh(cube);
        // The cube is centred on its own origin, so half its size is added on each axis: index 1
        // puts the centre at x 15 and the room spans 10 to 20, sharing the wall x = 10 with room
        // 0. The node itself stays at the origin; only the mesh is moved.
        mesh->set_translation(Vector3(10 * p_index + 5, 5, 5));
        node->add_child(mesh);
        return node;
    }
    // The position is local to p_room. It equals the world position here because the nodes from
    // plain_room are not moved; y and z of 5 put the portal in the middle of the wall.
    Portal *portal_at(Node *p_room, real_t p_x) {
        Portal *portal = memnew(Portal);
        portal->set_rotation_degrees(Vector3(0, -90, 0)); // local -Z along +x
        portal->set_translation(Vector3(p_x, 5, 5));
        p_room->add_child(portal);
        return portal;
    }
    // Conversion creates and moves nodes, and their transform notifications are deferred; the
    // flush delivers them before a test reads the server. Replaced nodes are only queued for
    // deletion at this point, so tests can still read them through their old pointers.
    void convert() {
        manager->rooms_convert();
        tree->flush_transform_notifications();
    }
};

// The "-room" ending is matched in any case. A new Room takes over the name and the children, and
// the old node gets a "G" in front of its name, since two siblings cannot share one.
TEST_F(RoomConversionTest, NamedNodesBecomeRoomsAndPortalsAutolink) {
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    plain_room(roomlist, "Yard-ROOM", 1);
    // No linked room is set on the portal, so its target has to be found from its position and
    // facing alone.
    portal_at(hall, 10);
    convert();

    ASSERT_EQ(manager->get_room_count(), 2);
    Room *first = manager->get_room(0);
    EXPECT_EQ(String(first->get_name()), "Hall-room");
    EXPECT_EQ(String(manager->get_room(1)->get_name()), "Yard-ROOM");
    EXPECT_EQ(first->get_parent(), roomlist);
    EXPECT_EQ(first->get_child_count(), 2); // the mesh and the portal moved over
    EXPECT_EQ(String(hall->get_name()), "GHall-room");
    EXPECT_TRUE(hall->is_queued_for_deletion());

    EXPECT_TRUE(renderer().rooms_is_loaded());
    EXPECT_TRUE(renderer().is_pvs_available()); // PVS_MODE_PARTIAL
    EXPECT_FALSE(renderer().is_cull_using_pvs());
    ASSERT_EQ(renderer().get_num_rooms(), 2);
    ASSERT_EQ(renderer().get_num_portals(), 1);
    // Entry 0 is the room that holds the portal, entry 1 the one it leads into.
    EXPECT_EQ(renderer().get_portal(0)->linked_rooms[0], 0);
    EXPECT_EQ(renderer().get_portal(0)->linked_rooms[1], 1);
    // One static per cube mesh; the portal is not counted among them.
    EXPECT_EQ(renderer().get_num_statics(), 2);
    EXPECT_EQ(renderer().find_room(Vector3(5, 5, 5)), 0);
    EXPECT_EQ(renderer().find_room(Vector3(15, 5, 5)), 1);
    // The bound of each room is its cube with the portal wall.
    EXPECT_EQ(renderer().get_room(0)->planes.size(), 6u);
    EXPECT_EQ(first->get_bound_aabb(), AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
}

TEST_F(RoomConversionTest, ACameraInTheHallSeesIntoTheYardThroughThePortal) {
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    plain_room(roomlist, "Yard-room", 1);
    plain_room(roomlist, "Shed-room", 2); // no portal leads there
    Portal *portal = portal_at(hall, 10);
    convert();
    ASSERT_EQ(manager->get_room_count(), 3);

    VisualServer *vs = VisualServer::get_singleton();
    const RID camera = vs->camera_create();
    vs->camera_set_perspective(camera, 70, 0.05, 100);
    // The camera stands in the hall at x 2 and looks along +x, straight at the middle of the
    // portal at (10, 5, 5).
    Transform view = Transform().looking_at(Vector3(1, 0, 0), Vector3(0, 1, 0));
    view.origin = Vector3(2, 5, 5);
    vs->camera_set_transform(camera, view);
    const RID scenario = root()->get_world()->get_scenario();
    // The shed's cube, x 20 to 30, lies on the view axis and well within the far distance of 100.
    // The frustum alone would let it in, so a count of 2 shows that the rooms do the culling.
    EXPECT_EQ(VisualComponents::scene->camera_cull(camera, scenario, 1.0).size(), 2); // hall and yard meshes

    portal->set_portal_active(false);
    // Closing the portal takes effect on the next cull, without a new conversion, and leaves just
    // the hall's mesh.
    EXPECT_EQ(VisualComponents::scene->camera_cull(camera, scenario, 1.0).size(), 1);
    // The camera was created directly on the server, so no node frees it.
    vs->free(camera);
}

// With "rendering/portals/pvs/pvs_logging" on, building the PVS prints the traversal of each
// source room, one tab of indent per level: each room sees the other through the one portal, and
// the portal back into the source room faces away from it.
TEST_F(RoomConversionTest, PvsLoggingPrintsTheTraversal) {
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    plain_room(roomlist, "Yard-room", 1);
    portal_at(hall, 10);
    // The setting has to be on before the conversion, which builds the PVS, and goes off straight
    // afterwards because project settings are shared by the whole process.
    ProjectSettings::get_singleton()->set_setting("rendering/portals/pvs/pvs_logging", true);
    PrintCapture printed;
    convert();
    ProjectSettings::get_singleton()->set_setting("rendering/portals/pvs/pvs_logging", false);
    // Each list starts with its source room: "0, 1, " when tracing from room 0 and "1, 0, " from
    // room 1, which passes the same portal in the other direction.
    const std::vector<std::string> expected = {
        "pvs from room : 0",
        "trace_rooms_recursive room 0",
        "\tportal to room 1",
        "\ttrace_rooms_recursive room 1",
        "\t0, 1, ",
        "\tsecondary : 0, 1, ",
        "pvs from room : 1",
        "trace_rooms_recursive room 1",
        "\tportal to room 0",
        "\ttrace_rooms_recursive room 0",
        "\t1, 0, ",
        "\tsecondary : 1, 0, ",
    };
    EXPECT_EQ(printed.lines, expected);

    // Off again: a new conversion prints nothing.
    PrintCapture quiet;
    // The list now holds the Room nodes made by the first conversion, so this also converts an
    // already converted scene.
    convert();
    EXPECT_TRUE(quiet.lines.empty());
}

// The rooms sit one level deeper, inside the group, and must still be found. The priority is
// checked twice, on the Room node and on the renderer's record, because culling works from the
// latter.
TEST_F(RoomConversionTest, RoomGroupsGiveTheirPriorityToTheirRooms) {
    RoomGroup *group = memnew(RoomGroup);
    group->set_name("Upstairs");
    group->set_roomgroup_priority(2);
    roomlist->add_child(group);
    plain_room(group, "A-room", 0);
    plain_room(group, "B-room", 1);
    convert();
    ASSERT_EQ(manager->get_room_count(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(manager->get_room(i)->get_priority(), 2);
        EXPECT_EQ(renderer().get_room(i)->priority, 2);
        EXPECT_EQ(renderer().get_room(i)->room_groups.size(), 1u);
    }
}

TEST_F(RoomConversionTest, AnUnresolvedOrEmptyRoomListChangesNothing) {
    plain_room(roomlist, "Hall-room", 0);
    // A successful conversion comes first, so that the failing ones have something to lose.
    convert();
    ASSERT_TRUE(renderer().rooms_is_loaded());

    ReportCounter reports;
    manager->set_roomlist_path(NodePath("../Nowhere"));
    manager->rooms_convert();
    // The count covers the path setter and the conversion together; the text is pinned for the
    // first report only.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Cannot resolve nodepath");
    EXPECT_TRUE(renderer().rooms_is_loaded()); // the previous conversion stays

    Node *plain = memnew(Node);
    plain->set_name("Plain");
    root()->add_child(plain);
    reports.clear();
    // This path resolves, but to a node that is not a Spatial, so it fails with a different error
    // from the missing node above.
    manager->set_roomlist_path(NodePath("../Plain"));
    manager->rooms_convert();
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "node is incorrect type");

    Spatial *empty = memnew(Spatial);
    empty->set_name("Empty");
    root()->add_child(empty);
    reports.clear();
    manager->set_roomlist_path(NodePath("../Empty"));
    // An empty Spatial is a valid list, so the conversion goes ahead, reports once and finds no
    // rooms. Unlike the unresolved path, this replaces the earlier result: nothing is loaded
    // afterwards.
    manager->rooms_convert();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(manager->get_room_count(), 0);
    EXPECT_FALSE(renderer().rooms_is_loaded());
}

// The limit is held to 0..255, so 300 becomes 255 and -4 becomes 0. The last value set, 0, stays
// in force for the conversion further down.
TEST_F(RoomConversionTest, DepthLimitIsHeldToAByteAndReachesThePvs) {
    manager->set_portal_depth_limit(300);
    EXPECT_EQ(manager->get_portal_depth_limit(), 255);
    EXPECT_EQ(renderer().get_portal_depth_limit(), 255);
    manager->set_portal_depth_limit(-4);
    EXPECT_EQ(manager->get_portal_depth_limit(), 0);

    // A row of three rooms with depth 0: each PVS is its own room, also on the first conversion.
    Spatial *a = plain_room(roomlist, "A-room", 0);
    Spatial *b = plain_room(roomlist, "B-room", 1);
    plain_room(roomlist, "C-room", 2);
    // One portal per shared wall, each placed in the lower room, links the rooms into the chain A,
    // B, C.
    portal_at(a, 10);
    portal_at(b, 20);
    convert();
    ASSERT_EQ(renderer().get_num_portals(), 2);
    EXPECT_EQ(renderer().get_room_pvs(0).size(), 1);
    // Read with true, the list of the middle room still takes in the neighbour on either side,
    // giving three rooms even at depth 0.
    EXPECT_EQ(renderer().get_room_pvs(1, true).size(), 3);
}

// Simplify values are held to 0..1 on the manager and on the room alike, so 2 and 1.5 both give 1
// and -0.5 gives 0. The overlap threshold of 7 is kept as given.
TEST_F(RoomConversionTest, SettersClampAndStore) {
    manager->set_room_simplify(2);
    EXPECT_FLOAT_EQ(manager->get_room_simplify(), 1);
    manager->set_room_simplify(-0.5);
    EXPECT_FLOAT_EQ(manager->get_room_simplify(), 0);
    manager->set_overlap_warning_threshold(7);
    EXPECT_EQ(manager->get_overlap_warning_threshold(), 7);
    // This room never enters the tree, so nothing else owns it and the test frees it below.
    Room *room = memnew(Room);
    room->set_room_simplify(1.5);
    EXPECT_FLOAT_EQ(room->get_room_simplify(), 1);
    room->set_points(PoolVector3Array());
    room->set_point(3, Vector3(1, 2, 3)); // past the end: nothing
    EXPECT_EQ(room->get_points().size(), 0);
    memdelete(room);

    Room::SimplifyInfo info;
    info.set_simplify(0);
    // The tolerance does not drop to zero with the setting: it is 0.0003 at 0 and 0.04 more,
    // 0.0403, at 1.
    EXPECT_NEAR(info.get_tolerance(), 0.0003, 1e-7);
    info.set_simplify(1);
    EXPECT_NEAR(info.get_tolerance(), 0.0403, 1e-6);
}

// -- Portals ----------------------------------------------------------------------------------------

TEST_F(RoomConversionTest, PortalOutlineIsTheHullPulledInAndSentInWorldSpace) {
    // The outline is already there on a fresh portal, before it enters the tree or gets points of
    // its own.
    Portal *portal = memnew(Portal);
    const LocalVector<Vector2> &local = portal->get_local_polygon();
    ASSERT_EQ(local.size(), 4u);
    // Each corner moves 0.0001 along its diagonal towards the centre. Split over two equal axes
    // that is 0.0001 / sqrt(2), about 0.00007 per axis, so 1 becomes about 0.99993.
    const real_t c = 1 - 0.0001 / Math::sqrt(2.0);
    EXPECT_TRUE(local[0].is_equal_approx(Vector2(-c, -c)));
    EXPECT_TRUE(local[1].is_equal_approx(Vector2(c, -c)));
    EXPECT_TRUE(local[2].is_equal_approx(Vector2(c, c)));
    EXPECT_TRUE(local[3].is_equal_approx(Vector2(-c, c)));

    PoolVector2Array five = portal->get_points();
    five.push_back(Vector2(0, 0.5)); // inside the hull
    portal->set_points(five);
    // The portal keeps the points as given, all five, while the outline worked out from them holds
    // the four hull corners.
    EXPECT_EQ(portal->get_points().size(), 5);
    EXPECT_EQ(portal->get_local_polygon().size(), 4u);
    // Index 10 is past the end, so the call neither writes nor grows the array.
    portal->set_point(10, Vector2(7, 7));
    EXPECT_EQ(portal->get_points().size(), 5);

    root()->add_child(portal);
    // The node's RID leads to the server's record, and the handle kept there leads to the
    // renderer's own entry.
    const VisualServerScene::Portal *record = VisualComponents::scene->portal_owner.get(portal->get_rid());
    const PortalRenderer::PortalEntry *entry = renderer().get_portal_by_handle(record->handle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->points.size(), 4u);
    // An unrotated portal looks along its local -Z, which is also the world's here.
    EXPECT_TRUE(entry->plane.normal.is_equal_approx(Vector3(0, 0, -1)));
    EXPECT_FLOAT_EQ(entry->margin, 1.0);

    // The same points are set again after each change of margin, so the check does not rely on the
    // margin setters sending anything themselves. The entry pointer is read throughout, so the
    // portal's entry must be updated in place: 1 at first, 2 from the new default, then the
    // portal's own 0.5.
    manager->set_default_portal_margin(2);
    portal->set_points(five);
    EXPECT_FLOAT_EQ(entry->margin, 2.0);
    portal->set_use_default_margin(false);
    portal->set_portal_margin(0.5);
    portal->set_points(five);
    EXPECT_FLOAT_EQ(entry->margin, 0.5);
    manager->set_default_portal_margin(1); // shared by every portal
}

// A 4 x 4 quad on the wall x = 10, centred on (10, 5, 5); its first triangle (v0, v2, v1) has the
// normal ((a - c) x (a - b)) = ((0, -4, 0) x (0, -4, -4)) = (16, 0, 0): facing +x. Indexed: four
// vertices and six indices; unindexed: the six corners of the two triangles.
Ref<ArrayMesh> wall_quad(bool p_indexed) {
    const Vector3 v[4] = {Vector3(10, 3, 3), Vector3(10, 7, 3), Vector3(10, 7, 7), Vector3(10, 3, 7)};
    // Both triangles share the edge from v0 to v2 and wind the same way. The second one, (v0, v3,
    // v2), gives (0, -4, -4) x (0, 0, -4) = (16, 0, 0), so it faces +x too.
    const int triangles[6] = {0, 2, 1, 0, 3, 2};
    PoolVector<Vector3> vertices;
    PoolVector<int> indices;
    if (p_indexed) {
        for (const Vector3 &corner : v) {
            vertices.push_back(corner);
        }
        for (int index : triangles) {
            indices.push_back(index);
        }
    } else {
        for (int index : triangles) {
            vertices.push_back(v[index]);
        }
    }
    Array arrays;
    // EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning a mesh cannot do.
    EXPECT_EQ(arrays.resize(VisualServer::ARRAY_MAX), OK);
    arrays[VisualServer::ARRAY_VERTEX] = vertices;
    // Without indices the slot stays null, which marks the surface as a plain list of triangle
    // corners.
    if (p_indexed) {
        arrays[VisualServer::ARRAY_INDEX] = indices;
    }
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
    return mesh;
}

// A mesh named "-portal" (any case) becomes a Portal of that name shaped by the mesh: placed at the
// quad's centre, its Z axis opposite to the first triangle's normal, the corners in its own plane.
TEST_F(RoomConversionTest, MeshesNamedPortalBecomePortalsShapedByTheMesh) {
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    plain_room(roomlist, "Yard-room", 1);
    MeshInstance *arch = memnew(MeshInstance);
    arch->set_name("Arch-PORTAL");
    arch->set_mesh(wall_quad(true));
    hall->add_child(arch);
    MeshInstance *plain = memnew(MeshInstance);
    plain->set_name("portal"); // no dash: stays a mesh
    hall->add_child(plain);
    convert();

    ASSERT_EQ(renderer().get_num_portals(), 1);
    EXPECT_EQ(renderer().get_portal(0)->linked_rooms[0], 0); // found in the hall
    EXPECT_EQ(renderer().get_portal(0)->linked_rooms[1], 1); // facing the yard
    EXPECT_EQ(String(arch->get_name()), "GArch-PORTAL");
    EXPECT_TRUE(arch->is_queued_for_deletion());
    Room *room = manager->get_room(0);
    // The portal is looked up below the new Room, where the hall's children have moved. The path
    // "Arch-PORTAL" finds the Portal, since the source mesh has given up that name.
    Portal *portal = Object::cast_to<Portal>(room->get_node(NodePath("Arch-PORTAL")));
    ASSERT_NE(portal, nullptr);
    EXPECT_NE(Object::cast_to<MeshInstance>(room->get_node(NodePath("portal"))), nullptr);

    const Transform placed = portal->get_global_transform();
    EXPECT_TRUE(placed.origin.is_equal_approx(Vector3(10, 5, 5)));
    EXPECT_TRUE(placed.basis.get_axis(2).is_equal_approx(Vector3(-1, 0, 0)));
    const PoolVector<Vector2> points = portal->get_points();
    ASSERT_EQ(points.size(), 4);
    for (int i = 0; i < 4; i++) {
        // The quad is 4 units wide and high, so around its centre each corner lies 2 away on both
        // axes. Absolute values leave open which corner comes first and which way the portal's x
        // and y axes point.
        EXPECT_TRUE(Vector2(Math::abs(points[i].x), Math::abs(points[i].y)).is_equal_approx(Vector2(2, 2))) << i;
    }
}

// "rendering/portals/advanced/flip_imported_portals", read at each conversion, turns an imported
// portal to face the other way. The six corners of an unindexed quad give its four points once.
TEST_F(RoomConversionTest, FlippedImportedPortalsFaceTheOtherWay) {
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    plain_room(roomlist, "Yard-room", 1);
    MeshInstance *arch = memnew(MeshInstance);
    arch->set_name("arch-portal");
    arch->set_mesh(wall_quad(false));
    hall->add_child(arch);
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // The value is saved and put back right after the conversion, so that later tests find it
    // unchanged even if a check below ends this one early.
    const Variant before = settings->get_setting("rendering/portals/advanced/flip_imported_portals");
    settings->set_setting("rendering/portals/advanced/flip_imported_portals", true);
    convert();
    settings->set_setting("rendering/portals/advanced/flip_imported_portals", before);
    // Conversion copies the setting into this static flag, so restoring the setting does not reset
    // the flag.
    EXPECT_TRUE(Portal::flip_imported_portals);
    Portal::flip_imported_portals = false; // shared by every portal: as the next conversion leaves it

    Portal *portal = Object::cast_to<Portal>(manager->get_room(0)->get_node(NodePath("arch-portal")));
    ASSERT_NE(portal, nullptr);
    // The Z axis is the reverse of the (-1, 0, 0) expected without flipping; the centre stays
    // where it was.
    EXPECT_TRUE(portal->get_global_transform().basis.get_axis(2).is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE(portal->get_global_transform().origin.is_equal_approx(Vector3(10, 5, 5)));
    // The unindexed corners are v0, v2, v1, v0, v3, v2: v0 and v2 occur twice and must be merged
    // to leave four.
    EXPECT_EQ(portal->get_points().size(), 4);
}

TEST_F(RoomConversionTest, LinkedRoomPathIsChecked) {
    Room *room = memnew(Room);
    roomlist->add_child(room);
    Portal *portal = memnew(Portal);
    room->add_child(portal);
    ReportCounter reports;
    // From the portal, ".." is the room that holds it and "../.." is the room list, a Spatial that
    // is no Room. Each call gives one error.
    portal->set_linked_room(NodePath(".."));
    portal->set_linked_room(NodePath("../.."));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Linked room cannot be the parent room of a portal.");
    EXPECT_EQ(reports.error(1), "Linked room path is not a room.");
    // The path is stored even though an error was reported for it.
    EXPECT_EQ(portal->get_linked_room(), NodePath("../.."));
}

// -- Cull instances and gameplay messages -------------------------------------------------------------

TEST_F(RoomConversionTest, PortalModesReachTheServer) {
    MeshInstance *mesh = memnew(MeshInstance);
    mesh->set_portal_mode(CullInstance::PORTAL_MODE_GLOBAL); // before entering a scenario
    root()->add_child(mesh);
    // The mode chosen before the mesh had a scenario takes effect when it enters one.
    EXPECT_EQ(renderer().get_global_count(), 1);
    mesh->set_portal_mode(CullInstance::PORTAL_MODE_ROAMING);
    EXPECT_EQ(renderer().get_global_count(), 0);
    EXPECT_EQ(renderer().get_roaming_count(), 1);
    // A value outside the enum is kept by the node as given, and the instance leaves the roaming
    // list.
    mesh->set_portal_mode(CullInstance::PortalMode(7));
    EXPECT_EQ(mesh->get_portal_mode(), 7);
    EXPECT_EQ(renderer().get_roaming_count(), 0);

    VisibilityNotifier *notifier = memnew(VisibilityNotifier);
    notifier->set_portal_mode(CullInstance::PORTAL_MODE_ROAMING); // outside a world: no ghost
    EXPECT_TRUE(notifier->get_ghost().is_null());
    root()->add_child(notifier);
    // The ghost comes with entering the world, from the mode stored earlier; setting the same mode
    // again must not make a second one.
    const RID ghost = notifier->get_ghost();
    EXPECT_TRUE(ghost.is_valid());
    notifier->set_portal_mode(CullInstance::PORTAL_MODE_ROAMING);
    EXPECT_EQ(notifier->get_ghost(), ghost); // one ghost only
    notifier->set_portal_mode(CullInstance::PORTAL_MODE_STATIC);
    EXPECT_TRUE(notifier->get_ghost().is_null());
    // The RID is looked up on the server as well, to show that the ghost was freed there and not
    // merely forgotten by the node.
    EXPECT_EQ(VisualComponents::scene->ghost_owner.get(ghost), nullptr);
}

TEST_F(RoomConversionTest, GameplayMessagesBecomeNotificationsOrSignals) {
    Spatial *spatial = memnew(Spatial);
    spatial->set_name("Watched");
    root()->add_child(spatial);
    logger->watch(spatial, "gameplay_entered", "entered");
    logger->watch(spatial, "gameplay_exited", "exited");
    Spatial *gone = memnew(Spatial);
    // The id is taken before the object is freed, so the last message names an object that no
    // longer exists.
    const ObjectID gone_id = gone->get_instance_id();
    memdelete(gone);

    VisualServerCallbacks callbacks;
    VisualServerCallbacks::Message messages[4];
    // Type 2 arrives as "entered" and 3 as "exited", while 7 matches neither and is dropped. The
    // last 2 would be a second "entered", but goes to the freed object, so four messages leave two
    // events and no report.
    const int types[4] = {2, 3, 7, 2};
    for (int i = 0; i < 4; i++) {
        messages[i].object_id = i == 3 ? gone_id : spatial->get_instance_id();
        messages[i].type = types[i];
    }
    ReportCounter reports;
    event_log().clear();
    callbacks.push_gameplay_messages(messages, 4);
    // Pushing only queues the messages; the flush delivers them in the order they were pushed.
    callbacks.flush();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"entered", "exited"}));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RoomConversionTest, ReplacedNodesKeepTheSceneOwnerForTheirMovedChildren) {
    Spatial *scene_root = memnew(Spatial);
    root()->add_child(scene_root);
    // An owner has to be an ancestor of the node it owns, so the list is moved below scene_root
    // before the owner is set. That makes the fixture's "../RoomList" stale, and the path is
    // worked out anew.
    roomlist->get_parent()->remove_child(roomlist);
    scene_root->add_child(roomlist);
    roomlist->set_owner(scene_root);
    manager->set_roomlist_path(manager->get_path_to(roomlist));
    Spatial *hall = plain_room(roomlist, "Hall-room", 0);
    hall->set_owner(scene_root);
    Node *mesh = hall->get_child(0); // made without an owner
    Spatial *unowned = memnew(Spatial);
    // This node sits two levels below the replaced one, so the owner has to be handed down through
    // the whole subtree and not just to direct children.
    mesh->add_child(unowned);
    convert();
    Room *room = manager->get_room(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->get_owner(), scene_root);
    // The mesh pointer is still good because children are moved to the new Room, not copied.
    EXPECT_EQ(mesh->get_owner(), scene_root);
    EXPECT_EQ(unowned->get_owner(), scene_root);
}

TEST_F(RoomConversionTest, MultimeshInstancesShapeTheBoundOfTheirRoom) {
    // This node is a Room already, so it needs no "-room" name and is kept, which is why its
    // pointer can be used after the conversion.
    Room *room = memnew(Room);
    room->set_name("Store");
    roomlist->add_child(room);
    Ref<CubeMesh> cube;
    cube.instance();
    cube->set_size(Vector3(2, 2, 2));
    Ref<MultiMesh> multimesh;
    multimesh.instance();
    // A MultiMesh accepts a change of transform format only while it has no instances, so the
    // format is set before the count.
    multimesh->set_transform_format(MultiMesh::TRANSFORM_3D);
    multimesh->set_mesh(cube);
    multimesh->set_instance_count(2);
    // With cubes of size 2, this instance spans (0, 0, 0) to (2, 2, 2) and the next one (8, 4, 2)
    // to (10, 6, 4).
    multimesh->set_instance_transform(0, Transform(Basis(), Vector3(1, 1, 1)));
    multimesh->set_instance_transform(1, Transform(Basis(), Vector3(9, 5, 3)));
    MultiMeshInstance *instances = memnew(MultiMeshInstance);
    instances->set_multimesh(multimesh);
    room->add_child(instances);
    convert();
    ASSERT_EQ(manager->get_room_count(), 1);
    // The corners of the two cubes: (0, 0, 0) to (10, 6, 4).
    EXPECT_EQ(room->get_bound_aabb(), AABB(Vector3(0, 0, 0), Vector3(10, 6, 4)));
    // The whole MultiMesh counts as one static, whose bounds enclose both cubes.
    EXPECT_EQ(renderer().get_num_statics(), 1);
    EXPECT_EQ(renderer().get_static(0)->bounds, AABB(Vector3(0, 0, 0), Vector3(10, 6, 4)));
}

// CSG shapes in rooms, with the CSG module's reader in place for the suite.
class RoomCSGTest : public RoomConversionTest {
protected:
    // gtest runs this pair once around the suite, not around each test, so the types are
    // registered a single time and taken back after the last test.
    static void SetUpTestSuite() { register_csg_types(); }
    static void TearDownTestSuite() { unregister_csg_types(); }

    // Makes a real Room, so the name needs no suffix. Rooms are numbered in the order they are
    // added to the list, which the test below relies on for indices 0 and 1.
    Room *room(const char *p_name) {
        Room *node = memnew(Room);
        node->set_name(p_name);
        roomlist->add_child(node);
        return node;
    }
};

// The points of a CSG shape are the corners of its root's mesh in world space, the rebuild that
// is still due when the conversion starts run first; a CSG child has no mesh and no place.
TEST_F(RoomCSGTest, CSGShapesShapeTheBoundOfTheirRoom) {
    CSGBox *box = memnew(CSGBox);
    box->set_width(4);
    box->set_depth(6);
    box->set_translation(Vector3(1, 2, 3));
    box->set_extra_cull_margin(0.5f);
    room("Hall")->add_child(box);
    // Guards the premise of the test: if the shape were built already, the conversion would not
    // have to run the pending rebuild itself.
    ASSERT_TRUE(box->get_meshes().empty()); // not built before the conversion

    CSGCombiner *combiner = memnew(CSGCombiner);
    room("Yard")->add_child(combiner);
    CSGBox *part = memnew(CSGBox); // 2 x 2 x 2
    part->set_translation(Vector3(5, 1, 1));
    combiner->add_child(part);

    convert();
    ASSERT_EQ(manager->get_room_count(), 2);
    // Width 4, height 2 and depth 6 around (1, 2, 3).
    EXPECT_EQ(manager->get_room(0)->get_bound_aabb(), AABB(Vector3(-1, 1, 0), Vector3(4, 2, 6)));
    EXPECT_EQ(manager->get_room(1)->get_bound_aabb(), AABB(Vector3(4, 0, 0), Vector3(2, 2, 2)));
    ASSERT_EQ(renderer().get_num_statics(), 2); // the combiner, not its part
    // The manager sends the points' box grown by the 0.5 margin, and the server grows it by the
    // instance's margin once more.
    EXPECT_EQ(renderer().get_static(0)->bounds, AABB(Vector3(-2, 0, -1), Vector3(6, 4, 8)));
    EXPECT_EQ(renderer().get_static(1)->bounds, AABB(Vector3(4, 0, 0), Vector3(2, 2, 2)));
}

TEST_F(RoomConversionTest, APreviewCameraOverridesTheViewTheRoomsAreCulledFrom) {
    Camera *preview = memnew(Camera);
    preview->set_name("Preview");
    preview->set_translation(Vector3(5, 5, 5));
    root()->add_child(preview);
    manager->set_preview_camera_path(NodePath("../Preview"));
    EXPECT_EQ(manager->get_preview_camera_path(), NodePath("../Preview"));
    EXPECT_FALSE(renderer().is_camera_overridden()); // sent by the next frame
    // One idle frame lets the manager send the camera; setting the path alone sends nothing.
    tree->idle(0.016);
    ASSERT_TRUE(renderer().is_camera_overridden());
    EXPECT_EQ(renderer().get_override_camera_pos(), Vector3(5, 5, 5));
    EXPECT_EQ(renderer().get_override_camera_planes().size(), 6u);

    // Moved, it is sent again; freed, the override goes.
    preview->set_translation(Vector3(15, 5, 5));
    tree->idle(0.016);
    EXPECT_EQ(renderer().get_override_camera_pos(), Vector3(15, 5, 5));
    // The manager is not told that the camera goes away, so it has to notice on the next frame and
    // must not use the freed node.
    root()->remove_child(preview);
    memdelete(preview);
    tree->idle(0.016);
    EXPECT_FALSE(renderer().is_camera_overridden());

    // A path to anything but a camera is refused, not kept, and switches the override off.
    ReportCounter reports;
    manager->set_preview_camera_path(NodePath("../RoomList"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "node is incorrect type");
    // Unlike a portal's linked room path, a refused camera path is not stored: the getter gives
    // back an empty one.
    EXPECT_EQ(manager->get_preview_camera_path(), NodePath());
}

// Mesh merging inside rooms: every source shows one triangle (0,0,0) (1,0,0) (0,1,0), so a merged
// mesh lists its sources' triangles in merge order, each moved by its source's world position.
class RoomMergeTest : public RoomConversionTest {
protected:
    // It is a Room from the start, so conversions keep the node and this pointer stays usable in
    // the tests.
    Room *room = nullptr;

    void SetUp() override {
        RoomConversionTest::SetUp();
        manager->set_merge_meshes(true);
        room = memnew(Room);
        room->set_name("Hall");
        // The room is moved away from the origin so that local and world positions differ; merged
        // triangles must show up at z 100.
        room->set_translation(Vector3(0, 0, 100));
        roomlist->add_child(room);
        PoolVector<Vector3> box; // a bound by hand, so the bound never depends on the merge
        // The three low bits of i pick the sign on x, y and z, which runs through the eight
        // corners: i = 5 has bits 0 and 2 set and gives (20, -20, 20).
        for (int i = 0; i < 8; i++) {
            (void)box.push_back(Vector3(i & 1 ? 20 : -20, i & 2 ? 20 : -20, i & 4 ? 20 : -20));
        }
        room->set_points(box);
    }
    Ref<ArrayMesh> mesh; // shared, so the sources agree in everything

    Ref<ArrayMesh> triangle_mesh() {
        if (mesh.is_null()) {
            Array arrays;
            (void)arrays.resize(Mesh::ARRAY_MAX);
            PoolVector<Vector3> vertices;
            (void)vertices.push_back(Vector3(0, 0, 0));
            (void)vertices.push_back(Vector3(1, 0, 0));
            (void)vertices.push_back(Vector3(0, 1, 0));
            arrays[Mesh::ARRAY_VERTEX] = vertices;
            mesh.instance();
            // The last argument, 0, switches off the compression of the vertex arrays, so
            // positions are kept as full floats.
            mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
        }
        return mesh;
    }
    MeshInstance *source(Node *p_parent, const char *p_name, const Vector3 &p_at) {
        MeshInstance *mi = memnew(MeshInstance);
        mi->set_name(p_name);
        mi->set_mesh(triangle_mesh());
        // The position is local to p_parent, so a source below another source adds up both
        // offsets.
        mi->set_translation(p_at);
        p_parent->add_child(mi);
        return mi;
    }
    Spatial *plain(Node *p_parent, const char *p_name) {
        Spatial *node = memnew(Spatial);
        node->set_name(p_name);
        p_parent->add_child(node);
        return node;
    }
    // The room's "MergedMesh" children.
    Vector<MeshInstance *> merged_children() const {
        Vector<MeshInstance *> found;
        for (int i = 0; i < room->get_child_count(); i++) {
            MeshInstance *mi = Object::cast_to<MeshInstance>(room->get_child(i));
            // Only the start of the name is compared, because a sibling with the same name gets a
            // changed one. The search covers direct children only.
            if (mi && String(mi->get_name()).begins_with("MergedMesh")) {
                found.push_back(mi);
            }
        }
        return found;
    }
    // The world position of the first corner of each merged triangle, in order.
    static Vector<Vector3> triangle_origins(MeshInstance *p_merged) {
        const PoolVector<Vector3> vertices = p_merged->get_mesh()->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
        const Transform xform = p_merged->get_global_transform();
        Vector<Vector3> origins;
        for (int i = 0; i < vertices.size(); i += 3) {
            // Each source triangle begins at its local origin, so this corner equals the world
            // position of the source it came from. Stepping by three needs an unindexed surface,
            // and only surface 0 is read.
            origins.push_back(xform.xform(vertices[i]));
        }
        return origins;
    }
};

void expect_origins(const Vector<Vector3> &p_actual, std::initializer_list<Vector3> p_expected) {
    // The size is asserted first, as the loop would otherwise read past the end. The assertion
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(p_actual.size(), int(p_expected.size()));
    int i = 0;
    for (const Vector3 &expected : p_expected) {
        EXPECT_TRUE(p_actual[i].is_equal_approx(expected)) << i << ": " << String(p_actual[i]).utf8().get_data();
        i++;
    }
}

TEST_F(RoomMergeTest, MergeableStaticMeshesBecomeOneMergedMeshInTheRoom) {
    MeshInstance *a = source(room, "A", Vector3(1, 0, 0));
    MeshInstance *b = source(room, "B", Vector3(2, 0, 0));
    MeshInstance *c = source(room, "C", Vector3(3, 0, 0));
    Ref<SpatialMaterial> other;
    other.instance();
    MeshInstance *d = source(room, "D", Vector3(4, 0, 0));
    // The geometry is the same, so the material override alone keeps D out of the merge.
    d->set_material_override(other);
    convert();

    const Vector<MeshInstance *> merged = merged_children();
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0]->get_portal_mode(), CullInstance::PORTAL_MODE_STATIC);
    expect_origins(triangle_origins(merged[0]), {Vector3(1, 0, 100), Vector3(2, 0, 100), Vector3(3, 0, 100)});
    for (MeshInstance *member : {a, b, c}) {
        EXPECT_TRUE(member->is_queued_for_deletion()) << String(member->get_name()).utf8().get_data();
        // The merged members stay in the tree until the deletion queue runs. Mode IGNORE keeps
        // them out of the room's statics meanwhile, or they would be counted beside the merged
        // mesh.
        EXPECT_EQ(member->get_portal_mode(), CullInstance::PORTAL_MODE_IGNORE);
    }
    EXPECT_FALSE(d->is_queued_for_deletion());
    EXPECT_EQ(d->get_portal_mode(), CullInstance::PORTAL_MODE_STATIC);
    // The merged mesh and the one left alone are the room's statics; the members are gone from it.
    EXPECT_EQ(renderer().get_num_statics(), 2);
}

TEST_F(RoomMergeTest, SourcesAreTakenDepthFirstFromTheRoomsSpatials) {
    MeshInstance *a = source(room, "A", Vector3(1, 0, 0));
    source(a, "A1", Vector3(0, 1, 0)); // world (1, 1, 100)
    source(room, "B", Vector3(2, 0, 0));
    source(room, "floor-Bound", Vector3(5, 0, 0)); // the room's manual bound: never a source
    MeshInstance *dynamic = source(room, "Moving", Vector3(6, 0, 0));
    dynamic->set_portal_mode(CullInstance::PORTAL_MODE_DYNAMIC);
    Node *not_spatial = memnew(Node);
    room->add_child(not_spatial);
    // Its parent is a plain Node, and the search does not go through nodes that are not Spatials,
    // so this mesh is not reached.
    source(not_spatial, "Unreached", Vector3(7, 0, 0));
    convert();

    const Vector<MeshInstance *> merged = merged_children();
    ASSERT_EQ(merged.size(), 1);
    // Three of the six sources are merged: A, then its child A1, and only then A's sibling B.
    expect_origins(triangle_origins(merged[0]), {Vector3(1, 0, 100), Vector3(1, 1, 100), Vector3(2, 0, 100)});
}

TEST_F(RoomMergeTest, MembersWithChildrenGiveThemToAPlainSpatialOfTheirName) {
    Spatial *props = plain(room, "Props");
    MeshInstance *lamp = source(props, "Lamp", Vector3(1, 2, 3));
    Position3D *bulb = memnew(Position3D); // live content: what it holds is no dangling branch
    lamp->add_child(bulb);
    source(props, "Table", Vector3(2, 0, 0));
    convert();

    ASSERT_EQ(merged_children().size(), 1);
    // The old node gives up its name so that its replacement, a sibling, can be called "Lamp".
    EXPECT_EQ(String(lamp->get_name()), "DeleteMe");
    EXPECT_TRUE(lamp->is_queued_for_deletion());
    EXPECT_EQ(lamp->get_child_count(), 0);
    Spatial *replacement = Object::cast_to<Spatial>(bulb->get_parent());
    ASSERT_NE(replacement, nullptr);
    // The class name is compared because the cast above would accept a derived class too, such as
    // a second MeshInstance.
    EXPECT_EQ(replacement->get_class_name(), StringName("Spatial"));
    EXPECT_EQ(String(replacement->get_name()), "Lamp");
    EXPECT_EQ(replacement->get_parent(), props);
    // The replacement takes over the lamp's local transform, so the bulb keeps its place in the
    // world.
    EXPECT_EQ(replacement->get_transform().origin, Vector3(1, 2, 3));
    // Props keeps the replacement, which keeps its bulb: nothing there is dangling.
    EXPECT_FALSE(props->is_queued_for_deletion());
    EXPECT_FALSE(replacement->is_queued_for_deletion());
    EXPECT_FALSE(bulb->is_queued_for_deletion());
}

TEST_F(RoomMergeTest, EmptiedPlainSpatialsAreRemovedDeepestFirst) {
    Spatial *outer = plain(room, "Outer");
    Spatial *middle = plain(outer, "Middle");
    Spatial *inner = plain(middle, "Inner");
    // Both meshes sit in the innermost node. Once they are merged away Inner is empty, which
    // empties Middle and then Outer; checked from the top down, Outer would still seem to hold
    // something.
    source(inner, "A", Vector3(1, 0, 0));
    source(inner, "B", Vector3(2, 0, 0));
    Spatial *kept = plain(room, "Kept");
    Node *live = memnew(Node);
    // A plain Node counts as content, so its parent stays.
    kept->add_child(live);
    Spatial *derived_empty = memnew(Position3D); // a class derived from Spatial stays
    room->add_child(derived_empty);
    convert();

    ASSERT_EQ(merged_children().size(), 1);
    EXPECT_TRUE(inner->is_queued_for_deletion());
    EXPECT_TRUE(middle->is_queued_for_deletion());
    EXPECT_TRUE(outer->is_queued_for_deletion());
    EXPECT_FALSE(kept->is_queued_for_deletion());
    EXPECT_FALSE(derived_empty->is_queued_for_deletion());
    EXPECT_FALSE(room->is_queued_for_deletion());
}

TEST_F(RoomMergeTest, SettingsDecideWhetherToMergeAndPrune) {
    Spatial *group = plain(room, "Group");
    MeshInstance *a = source(group, "A", Vector3(1, 0, 0));
    MeshInstance *b = source(group, "B", Vector3(2, 0, 0));
    Spatial *empty = plain(room, "Empty");

    manager->set_merge_meshes(false);
    // The first conversion leaves the meshes and the empty node as they were, so the same scene
    // can serve for the second one.
    convert();
    EXPECT_EQ(merged_children().size(), 0);
    EXPECT_FALSE(a->is_queued_for_deletion());
    EXPECT_FALSE(empty->is_queued_for_deletion()); // no pruning without merging

    // Merging and pruning are separate switches: with this setting off the meshes are still
    // merged, but the emptied nodes stay. It is turned on again straight after the conversion
    // because other tests share it.
    ProjectSettings::get_singleton()->set_setting("rendering/portals/optimize/remove_danglers", false);
    manager->set_merge_meshes(true);
    convert();
    ProjectSettings::get_singleton()->set_setting("rendering/portals/optimize/remove_danglers", true);
    EXPECT_EQ(merged_children().size(), 1);
    EXPECT_TRUE(b->is_queued_for_deletion());
    // Group has lost both its meshes to the merge and would be pruned with the setting on.
    EXPECT_FALSE(group->is_queued_for_deletion());
    EXPECT_FALSE(empty->is_queued_for_deletion());
}

} // namespace
