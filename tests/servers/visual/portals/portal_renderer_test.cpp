/*
 * Drives PortalRenderer through its public calls and checks the state it keeps and the instances
 * its culling returns. Most tests use the RoomRow fixture, whose build() lays rooms side by side
 * along x, 10 units each, with a portal between neighbours and a static in each room. The usual
 * order is build, then rooms_finalize, then a cull or a lookup, and destroying a room or clearing
 * the layout calls for another finalize. Handles given out by the create calls start at 1 and stay
 * fixed, while room and portal ids count from 0 and can shift.
 */
#include "servers/visual/portals/portal_renderer.h"

#include "servers/visual/portals/portal_pvs_builder.h"
#include "tests/servers/visual/portals/portal_test_utils.h"
#include "tests/test_utils/report_counter.h"

// Expected room ids in ascending order, whichever way the camera looked.
typedef std::vector<int> Seen;

// -- Portal geometry and ids ------------------------------------------------------------------------

TEST(PortalRenderer, GeometryTakesTheAverageNormalAndKeepsTheOldPlaneOnBadInput) {
    PortalRenderer renderer;
    const uint32_t portal = renderer.portal_create();
    Vector<Vector3> triangle;
    triangle.push_back(Vector3(0, 0, 0));
    triangle.push_back(Vector3(0, 0, 1));
    triangle.push_back(Vector3(0, 1, 0));
    renderer.portal_set_geometry(portal, triangle, 0.5);
    // Read through this pointer after each later call, which works because no portal is created or
    // destroyed in between.
    const PortalRenderer::PortalEntry *entry = renderer.get_portal_by_handle(portal);
    EXPECT_EQ(entry->plane.normal, Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(entry->plane.d, 0);
    EXPECT_FLOAT_EQ(entry->margin, 0.5);
    // The centre is the mean of the points: y and z are each (0 + 0 + 1) / 3.
    EXPECT_TRUE(entry->centre.is_equal_approx(Vector3(0, 1.0 / 3, 1.0 / 3)));

    ReportCounter reports;
    Vector<Vector3> line;
    line.push_back(Vector3(5, 0, 0));
    line.push_back(Vector3(5, 1, 0));
    renderer.portal_set_geometry(portal, line, 1);
    renderer.portal_set_geometry(portal, line, 1);
    ASSERT_EQ(reports.count(), 2); // every call
    EXPECT_EQ(reports.last().error, "Portal must have at least 3 vertices");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    // The two bad points are stored all the same; only the plane from the earlier, valid triangle
    // survives.
    EXPECT_EQ(entry->points.size(), 2u);
    EXPECT_EQ(entry->plane.normal, Vector3(1, 0, 0));

    // The second triangle faces the other way: the normals cancel.
    Vector<Vector3> folded = triangle;
    folded.push_back(Vector3(0, 1, 2));
    reports.clear();
    renderer.portal_set_geometry(portal, folded, 1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Nonsense portal detected, normals should be consistent");
    EXPECT_EQ(entry->points.size(), 4u);
    EXPECT_EQ(entry->plane.normal, Vector3(1, 0, 0));
}

TEST(PortalRenderer, DestroyedPortalsGiveUpTheirIdAndSlot) {
    PortalRenderer renderer;
    renderer.set_logging(false);
    const uint32_t first = renderer.portal_create();
    const uint32_t second = renderer.portal_create();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // The handle is 2 but the id is 1, as ids are positions in the dense list of live portals.
    EXPECT_EQ(renderer.get_portal_by_handle(second)->portal_id, 1);
    renderer.portal_destroy(first);
    // Removing the first portal closes the gap in the list, so the second moves from id 1 to 0
    // under the same handle. Code that keeps an id across a destroy would reach the wrong portal.
    EXPECT_EQ(renderer.get_portal_by_handle(second)->portal_id, 0);
    const uint32_t third = renderer.portal_create();
    // The freed handle is handed out again, yet the new portal joins the end of the list with id
    // 1.
    EXPECT_EQ(third, 1u);
    EXPECT_EQ(renderer.get_portal_by_handle(third)->portal_id, 1);
    EXPECT_EQ(renderer.get_num_portals(), 2);
}

TEST_F(RoomRow, OneWayPortalIsKnownToItsFromRoomOnly) {
    build(2, false);
    // A one-way link is entered in the source room's list alone, so a trace from room 1 has no
    // portal to leave by.
    EXPECT_EQ(renderer.get_room(0)->portals.size(), 1u);
    EXPECT_EQ(renderer.get_room(1)->portals.size(), 0u);
    EXPECT_FALSE(renderer.get_portal(0)->internal); // equal priorities
}

// -- Tracing ----------------------------------------------------------------------------------------

TEST_F(RoomRow, CameraSeesTheRoomsThroughPortalsWithinTheDepthLimit) {
    build(4);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    ASSERT_TRUE(renderer.rooms_is_loaded());
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0, 1, 2, 3}));
    EXPECT_EQ(visible(Vector3(35, 5, 5)), Seen({3})); // looking away from every portal
    // The third argument turns the view towards -x, and from room 3 the whole row lies that way.
    EXPECT_EQ(visible(Vector3(35, 5, 5), -1), Seen({0, 1, 2, 3}));

    // The limit counts portals crossed: 1 allows room 0 and its neighbour, and 0 leaves the
    // camera's own room.
    renderer.rooms_set_params(1, 1.0);
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0, 1}));
    renderer.rooms_set_params(0, 1.0);
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0}));

    // The limit goes back up first, so that the closed portal alone can be what stops the view.
    // portals[1] joins rooms 1 and 2, hence rooms 2 and 3 drop out.
    renderer.rooms_set_params(16, 1.0);
    renderer.portal_set_active(portals[1], false);
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0, 1}));
}

TEST_F(RoomRow, DepthLimitIsClampedToAByte) {
    build(2);
    renderer.rooms_set_params(-3, 1.0);
    EXPECT_EQ(renderer.get_portal_depth_limit(), 0);
    renderer.rooms_set_params(1000, 2.0);
    EXPECT_EQ(renderer.get_portal_depth_limit(), 255);
    EXPECT_FLOAT_EQ(renderer.get_roaming_expansion_margin(), 2.0);
}

TEST_F(RoomRow, TraceWithoutNearAndFarPlaneFindsNothing) {
    build(2);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    Vector<Plane> one_plane;
    one_plane.push_back(Plane(Vector3(-1, 0, 0), -5));
    RID_Data *result[8];
    int32_t hint = -1;
    EXPECT_EQ(renderer.cull_instances(Vector3(5, 5, 5), one_plane, result, 8, 0xFFFFFFFF, hint), 0);
    // The room lookup still ran and wrote the camera's room into the hint, although the trace was
    // given up for lack of planes.
    EXPECT_EQ(hint, 0);
}

TEST_F(RoomRow, StaleIdsAfterADestroyAreSkipped) {
    build(3);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    // Portal 1 still names room 2 and room 1 still lists portal 1 after this.
    renderer.room_destroy(rooms[2]);
    // Destroying a room unloads the layout, so it has to be finalized again before culling.
    EXPECT_FALSE(renderer.rooms_is_loaded());
    EXPECT_EQ(renderer.get_num_rooms(), 2);
    // The PVS is asked for here so that its builder meets the stale ids as well as the trace.
    renderer.rooms_finalize(true, false, false, false, "", false, false);
    EXPECT_EQ(visible(Vector3(15, 5, 5)), Seen({1}));
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0, 1}));
}

TEST_F(RoomRow, StaticsSprawlThroughPortalsBeyondTheMarginAndAreListedOnce) {
    build(2);
    FakeInstance crossing, within;
    crossing.bounds = AABB(Vector3(9.5, 4.5, 4.5), Vector3(3, 1, 1)); // 2.5 past the portal, margin 1
    within.bounds = AABB(Vector3(9, 4.5, 4.5), Vector3(1.5, 1, 1));   // 0.5 past it
    renderer.room_add_instance(rooms[0], &crossing, crossing.bounds, false, Vector<Vector3>());
    renderer.room_add_instance(rooms[0], &within, within.bounds, false, Vector<Vector3>());
    // The room's own static plus the two added here. Sprawling happens while the instance is
    // added, before any finalize, so the portals must be linked by then.
    EXPECT_EQ(renderer.get_room(0)->statics.size(), 3u);
    EXPECT_EQ(renderer.get_room(1)->statics.size(), 2u); // its own and the crossing one

    renderer.rooms_finalize(false, false, false, false, "", false, false);
    RID_Data *result[8];
    int32_t hint = -1;
    const int count =
        renderer.cull_instances(Vector3(5, 5, 5), to_vector(view_along_x(Vector3(5, 5, 5))), result, 8, 0xFFFFFFFF, hint);
    // Two statics from build(), the crossing one and the one within the margin. The crossing one
    // is listed in both rooms and would make this 5 if it were not returned once.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::count(result, result + count, &crossing), 1);
}

TEST_F(RoomRow, CullPassesOnlyTheMaskedInstanceTypes) {
    build(2);
    // The mask has one bit per base type. Type 5 needs bit 5, which 1u << 1 lacks, so only
    // statics[0] gets through.
    statics[1].base_type = 5;
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    RID_Data *result[8];
    int32_t hint = -1;
    const Vector<Plane> planes = to_vector(view_along_x(Vector3(5, 5, 5)));
    EXPECT_EQ(renderer.cull_instances(Vector3(5, 5, 5), planes, result, 8, 1u << 1, hint), 1);
    EXPECT_EQ(result[0], &statics[0]);
    // Both statics pass the full mask, but the array has room for one and the cull stops there.
    EXPECT_EQ(renderer.cull_instances(Vector3(5, 5, 5), planes, result, 1, 0xFFFFFFFF, hint), 1); // capacity
}

// -- Room lookup and PVS ----------------------------------------------------------------------------

TEST_F(RoomRow, RoomLookupFindsTheContainingOrNearestRoom) {
    build(3);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    EXPECT_EQ(renderer.find_room(Vector3(5, 5, 5)), 0);
    EXPECT_EQ(renderer.find_room(Vector3(15, 5, 5)), 1);
    // The hint names room 0, which does not hold the point, so the search has to go on to the
    // other rooms.
    EXPECT_EQ(renderer.find_room(Vector3(25, 5, 5), 0), 2);
    // This point is above the row and in no room; room 2 is the nearest.
    EXPECT_EQ(renderer.find_room(Vector3(25, 50, 5)), 2);
    EXPECT_EQ(renderer.find_room(Vector3(-5, 5, 5), 7), 0); // an out-of-range hint counts as none

    PortalRenderer empty;
    // With no rooms at all there is no nearest one, and -1 says so.
    EXPECT_EQ(empty.find_room(Vector3(), -1), -1);
}

// Copies and sorts a PVS list so tests can compare its content without relying on the order in
// which the rooms were found.
static std::vector<int> sorted(const Vector<int> &p_rooms) {
    std::vector<int> rooms;
    for (int i = 0; i < p_rooms.size(); i++) {
        rooms.push_back(p_rooms[i]);
    }
    std::sort(rooms.begin(), rooms.end());
    return rooms;
}

TEST_F(RoomRow, PvsListsEveryRoomSeenThroughPortalChains) {
    build(3);
    renderer.rooms_finalize(true, false, false, false, "", false, false);
    ASSERT_TRUE(renderer.is_pvs_available());
    for (int room = 0; room < 3; room++) {
        EXPECT_EQ(sorted(renderer.get_room_pvs(room)), Seen({0, 1, 2})) << room;
    }
    EXPECT_EQ(renderer.get_room_pvs(1)[0], 1); // the room itself first
}

TEST_F(RoomRow, PvsOfDepthZeroIsTheRoomAndItsSecondaryAddsNeighbours) {
    build(3);
    // Has to come before rooms_finalize, which builds the PVS with the depth limit in force at
    // that moment.
    renderer.rooms_set_params(0, 1.0);
    renderer.rooms_finalize(true, true, false, false, "", false, false);
    // The second argument of rooms_finalize switched this on.
    EXPECT_TRUE(renderer.is_cull_using_pvs());
    EXPECT_EQ(sorted(renderer.get_room_pvs(0)), Seen({0}));
    EXPECT_EQ(sorted(renderer.get_room_pvs(1)), Seen({1}));
    // The secondary list adds rooms one portal away: room 0 gains room 1, while the middle room
    // gains both 0 and 2.
    EXPECT_EQ(sorted(renderer.get_room_pvs(0, true)), Seen({0, 1}));
    EXPECT_EQ(sorted(renderer.get_room_pvs(1, true)), Seen({0, 1, 2}));
    // Culling by PVS tests the camera room only.
    EXPECT_EQ(visible(Vector3(15, 5, 5)), Seen({1}));
}

TEST(PortalPVS, MoreRoomsThanSixteenBitIdsGetNoPvs) {
    PortalRenderer renderer;
    renderer.set_logging(false);
    // 65536 is one above 65535, the largest value 16 bits can hold. The rooms need no bounds, as
    // the count alone is refused.
    for (int i = 0; i < 65536; i++) {
        renderer.room_create();
    }
    // Made after the rooms, so it counts only what calculate_pvs reports.
    ReportCounter reports;
    PVSBuilder builder;
    EXPECT_FALSE(builder.calculate_pvs(renderer, 16, false, false));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(renderer.is_pvs_available());
    EXPECT_TRUE(renderer.get_room_pvs(65535).empty());
}

// -- Moving instances and ghosts --------------------------------------------------------------------

TEST_F(RoomRow, RoamingInstanceIsReplacedOnlyOutsideItsExpandedBox) {
    build(2);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    FakeInstance roamer;
    roamer.bounds = AABB(Vector3(4, 4, 4), Vector3(1, 1, 1));
    const uint32_t handle = renderer.moving_create(&roamer, false, roamer.bounds);
    const PortalRenderer::MovingEntry *entry = renderer.get_moving(handle);
    ASSERT_EQ(entry->rooms.size(), 1u);
    EXPECT_EQ(entry->rooms[0], 0u);
    // The box from 4 to 5 grows by the roaming margin of 1 on each side and so spans 3 to 6.
    EXPECT_EQ(entry->expanded_bounds, AABB(Vector3(3, 3, 3), Vector3(3, 3, 3)));

    // The new box spans 4.5 to 5.5 in x and still fits inside 3 to 6, so the instance is not
    // placed again.
    renderer.moving_update(handle, AABB(Vector3(4.5, 4, 4), Vector3(1, 1, 1)));
    EXPECT_EQ(entry->expanded_bounds, AABB(Vector3(3, 3, 3), Vector3(3, 3, 3))); // kept
    // From 14 to 15 it is well outside, so it leaves room 0's list and enters room 1's.
    renderer.moving_update(handle, AABB(Vector3(14, 4, 4), Vector3(1, 1, 1)));
    EXPECT_EQ(entry->room_id, 1);
    ASSERT_EQ(entry->rooms.size(), 1u);
    EXPECT_EQ(renderer.get_room(0)->moving.size(), 0u);
    EXPECT_EQ(renderer.get_room(1)->moving.size(), 1u);

    // Sets the instance's own box to the one given to moving_update, so that both agree when the
    // cull runs.
    roamer.bounds = AABB(Vector3(14, 4, 4), Vector3(1, 1, 1));
    RID_Data *result[8];
    int32_t hint = -1;
    const int count =
        renderer.cull_instances(Vector3(5, 5, 5), to_vector(view_along_x(Vector3(5, 5, 5))), result, 8, 0xFFFFFFFF, hint);
    // The two statics and the roamer, which is reached through the portal into room 1.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::count(result, result + count, &roamer), 1);
    renderer.moving_destroy(handle);
    EXPECT_EQ(renderer.get_room(1)->moving.size(), 0u);
    EXPECT_EQ(renderer.get_roaming_count(), 0);
}

TEST_F(RoomRow, GlobalInstanceIsInNoRoomAndCulledByTheFrustumOnly) {
    build(2);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    FakeInstance ahead, behind;
    // Far beyond the row, which ends at x = 20, but in front of the camera. A room-based cull
    // would miss it.
    ahead.bounds = AABB(Vector3(50, 4, 4), Vector3(1, 1, 1));
    behind.bounds = AABB(Vector3(-50, 4, 4), Vector3(1, 1, 1));
    const uint32_t a = renderer.moving_create(&ahead, true, ahead.bounds);
    renderer.moving_create(&behind, true, behind.bounds);
    EXPECT_EQ(renderer.get_moving(a)->rooms.size(), 0u);
    RID_Data *result[8];
    int32_t hint = -1;
    const int count =
        renderer.cull_instances(Vector3(5, 5, 5), to_vector(view_along_x(Vector3(5, 5, 5))), result, 8, 0xFFFFFFFF, hint);
    EXPECT_EQ(std::count(result, result + count, &ahead), 1);
    EXPECT_EQ(std::count(result, result + count, &behind), 0);
}

TEST_F(RoomRow, GhostInAReusedSlotIsPlacedFromItsOwnBox) {
    build(2);
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    const uint32_t first = renderer.roaming_ghost_create(ObjectID(7), AABB(Vector3(14, 4, 4), Vector3(1, 1, 1)));
    ASSERT_EQ(renderer.get_ghost(first)->rooms.size(), 1u);
    renderer.roaming_ghost_destroy(first);
    // Inside the first ghost's expanded box: without a fresh start it would stay in no room.
    const uint32_t second = renderer.roaming_ghost_create(ObjectID(8), AABB(Vector3(14.2, 4, 4), Vector3(1, 1, 1)));
    // The test shows something only if the slot really is reused, so this is an assertion and not
    // a mere expectation.
    ASSERT_EQ(second, first);
    const PortalRenderer::GhostEntry *ghost = renderer.get_ghost(second);
    ASSERT_EQ(ghost->rooms.size(), 1u);
    EXPECT_EQ(ghost->rooms[0], 1u);
    EXPECT_EQ(renderer.get_room(1)->ghosts.size(), 1u);
}

TEST_F(RoomRow, GhostMadeBeforeFinalizeIsPlacedFromItsLastBox) {
    build(2);
    const uint32_t ghost = renderer.roaming_ghost_create(ObjectID(7), AABB(Vector3(4, 4, 4), Vector3(1, 1, 1)));
    // Before finalize there is nothing to place the ghost in, but the box must still be
    // remembered. The first box would give room 0, the last one gives room 1.
    renderer.roaming_ghost_update(ghost, AABB(Vector3(14, 4, 4), Vector3(1, 1, 1)));
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    EXPECT_EQ(renderer.get_ghost(ghost)->room_id, 1);
}

// -- The layout -------------------------------------------------------------------------------------

TEST_F(RoomRow, ClearKeepsTheHandlesSoTheLayoutCanBeRebuilt) {
    build(2);
    renderer.rooms_finalize(true, false, false, false, "", false, false);
    renderer.rooms_and_portals_clear();
    EXPECT_FALSE(renderer.rooms_is_loaded());
    EXPECT_FALSE(renderer.is_pvs_available());
    EXPECT_EQ(renderer.get_num_statics(), 0);
    // Clearing undoes the link and keeps the portal itself, so portals[0] and the room handles can
    // be used again below.
    EXPECT_EQ(renderer.get_portal(0)->linked_rooms[0], -1);
    EXPECT_EQ(renderer.get_room(1)->room_id, 1);

    renderer.room_set_bound(rooms[0], ObjectID(1000), box_planes(room_box(0)), room_box(0), box_points(room_box(0)));
    renderer.room_set_bound(rooms[1], ObjectID(1001), box_planes(room_box(1)), room_box(1), box_points(room_box(1)));
    renderer.portal_set_geometry(portals[0], portal_square(10), 1.0);
    // Links come after the bounds and geometry and before the statics, because adding an instance
    // looks at the portals already linked.
    renderer.portal_link(portals[0], rooms[0], rooms[1], true);
    for (int i = 0; i < 2; i++) {
        renderer.room_add_instance(rooms[i], &statics[i], statics[i].bounds, false, Vector<Vector3>());
    }
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    EXPECT_EQ(visible(Vector3(5, 5, 5)), Seen({0, 1}));
}

TEST_F(RoomRow, NullHandlesAreRefused) {
    build(1);
    ReportCounter reports;
    // Real handles start at 1, which leaves 0 free to mean none.
    EXPECT_EQ(renderer.room_add_instance(0, &statics[0], AABB(), false, Vector<Vector3>()), 0u);
    renderer.portal_link(0, rooms[0], rooms[0], true);
    renderer.room_prepare(0, 3);
    renderer.roomgroup_add_room(0, rooms[0]);
    // One report for each of the four calls.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"!p_room\" is true. Returned: 0");
    EXPECT_EQ(reports.error(1), "Condition \"!p_portal\" is true.");
    // The one static from build(1) is still the only one, so the refused call added nothing.
    EXPECT_EQ(renderer.get_num_statics(), 1);
}
