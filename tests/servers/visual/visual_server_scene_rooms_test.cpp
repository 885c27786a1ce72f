// The rooms, portals and ghosts of VisualServerScene: records, handles and what reaches each
// scenario's portal renderer.

#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/servers/visual/portals/portal_test_utils.h"
#include "tests/servers/visual/raster_fixture.h"

namespace {

// The tests call VisualServerScene through vs, then read the effect in the records behind scene()
// and in the portal renderer that each scenario owns. SetUp gives each test a fresh scenario with
// renderer logging off, and two_rooms builds the layout that several tests share. Data flows one
// way: a call changes a record, the record's handle names a slot in the renderer, and culling
// reads the renderer. Rooms and portals must join the scenario before they get bounds, geometry or
// links, and rooms_finalize comes last, before a test expects a loaded layout.
class SceneRoomsTest : public RasterFixture {
protected:
    RID scenario;
    void SetUp() override {
        RasterFixture::SetUp();
        scenario = vs->scenario_create();
        renderer().set_logging(false);
    }
    // Looked up on every call with no null check, so the scenario must still be alive. The
    // reference belongs to the scenario and dies with it.
    PortalRenderer &renderer() { return scene()->scenario_owner.get(scenario)->portal_renderer; }
    VisualServerScene::Instance *instance(RID p_rid) { return scene()->instance_owner.get(p_rid); }

    // Two rooms side by side along x joined by one portal, in the scenario.
    void two_rooms(RID &r_room_a, RID &r_room_b, RID &r_portal) {
        r_room_a = vs->room_create();
        r_room_b = vs->room_create();
        r_portal = vs->portal_create();
        vs->room_set_scenario(r_room_a, scenario);
        vs->room_set_scenario(r_room_b, scenario);
        vs->portal_set_scenario(r_portal, scenario);
        // AABB takes a corner and a size, not two corners: a spans x 0 to 10 and b spans x 10 to
        // 20, so they share the face at x = 10.
        const AABB a(Vector3(0, 0, 0), Vector3(10, 10, 10)), b(Vector3(10, 0, 0), Vector3(10, 10, 10));
        vs->room_set_bound(r_room_a, ObjectID(11), box_planes(a), a, box_points(a));
        vs->room_set_bound(r_room_b, ObjectID(12), box_planes(b), b, box_points(b));
        vs->portal_set_geometry(r_portal, portal_square(10), 1.0);
        // The layout is left unfinalized. A test that needs it loaded calls rooms_finalize itself,
        // with the flags it wants.
        vs->portal_link(r_portal, r_room_a, r_room_b, true);
    }
};

// A portal has two numbers. The handle is a slot counted from 1, with 0 meaning no scenario, and
// stays put while the portal is attached. The portal_id is a position counted from 0 that closes
// up when another portal leaves, so it must not be kept across a detach.
TEST_F(SceneRoomsTest, AttachingPortalsHandsOutSlotsAndDenseIds) {
    const RID first = vs->portal_create(), second = vs->portal_create(), third = vs->portal_create();
    vs->portal_set_scenario(first, scenario);
    vs->portal_set_scenario(second, scenario);
    EXPECT_EQ(scene()->portal_owner.get(first)->handle, 1u);
    EXPECT_EQ(scene()->portal_owner.get(second)->handle, 2u);
    vs->portal_set_scenario(first, scenario); // unchanged: nothing happens
    EXPECT_EQ(renderer().get_num_portals(), 2);

    vs->portal_set_scenario(first, RID());
    EXPECT_EQ(scene()->portal_owner.get(first)->handle, 0u);
    // The second portal keeps handle 2, but it is now the only one attached, so its dense id is 0.
    EXPECT_EQ(renderer().get_portal_by_handle(2)->portal_id, 0);
    // Slot 1, given up by the first portal, is used again, while the dense id goes at the end:
    // handle 1 with portal_id 1.
    vs->portal_set_scenario(third, scenario);
    EXPECT_EQ(scene()->portal_owner.get(third)->handle, 1u);
    EXPECT_EQ(renderer().get_portal_by_handle(1)->portal_id, 1);

    vs->free(second); // detached on free
    EXPECT_EQ(renderer().get_num_portals(), 1);
}

TEST_F(SceneRoomsTest, EveryKindMovesBetweenScenarios) {
    const RID other = vs->scenario_create();
    PortalRenderer &first = renderer();
    PortalRenderer &second = scene()->scenario_owner.get(other)->portal_renderer;
    second.set_logging(false);
    const RID room = vs->room_create(), group = vs->roomgroup_create(), ghost = vs->ghost_create();
    const RID occluder = vs->occluder_instance_create();
    // Reads the records afresh on each call, in the order room, group, ghost, occluder, which the
    // expected lists follow.
    auto handles = [&]() {
        return std::vector<uint32_t>{ scene()->room_owner.get(room)->handle, scene()->roomgroup_owner.get(group)->handle,
                                      scene()->ghost_owner.get(ghost)->handle,
                                      scene()->occluder_instance_owner.get(occluder)->handle };
    };
    auto move_all = [&](RID p_scenario) {
        vs->room_set_scenario(room, p_scenario);
        vs->roomgroup_set_scenario(group, p_scenario);
        vs->ghost_set_scenario(ghost, p_scenario, ObjectID(7), AABB(Vector3(), Vector3(1, 1, 1)));
        vs->occluder_instance_set_scenario(occluder, p_scenario);
    };
    move_all(scenario);
    EXPECT_EQ(handles(), (std::vector<uint32_t>{ 1, 1, 1, 1 }));
    EXPECT_EQ(first.get_num_rooms(), 1);
    EXPECT_EQ(first.get_occluder_count(), 1u);
    move_all(other); // the first scenario lets each go, the second hands out its first slots
    EXPECT_EQ(handles(), (std::vector<uint32_t>{ 1, 1, 1, 1 }));
    // Slots are counted per scenario, so the handles read 1 both before and after the move. The
    // record's scenario and the counts on both sides are what prove it happened.
    EXPECT_EQ(scene()->room_owner.get(room)->scenario, scene()->scenario_owner.get(other));
    EXPECT_EQ(first.get_num_rooms(), 0);
    EXPECT_EQ(first.get_occluder_count(), 0u);
    EXPECT_EQ(second.get_num_rooms(), 1);
    EXPECT_EQ(second.get_occluder_count(), 1u);
    // A null RID detaches: the handle goes back to 0 and the scenario pointer to null.
    move_all(RID());
    EXPECT_EQ(handles(), (std::vector<uint32_t>{ 0, 0, 0, 0 }));
    EXPECT_EQ(scene()->ghost_owner.get(ghost)->scenario, nullptr);
    EXPECT_EQ(second.get_num_rooms(), 0);
    EXPECT_EQ(second.get_occluder_count(), 0u);
}

TEST_F(SceneRoomsTest, CallsCheckRecordsAndScenarios) {
    const RID room = vs->room_create();
    const RID group = vs->roomgroup_create();
    const RID other = vs->scenario_create();
    // Created after the valid setup calls, so the indexes below follow the order of the three
    // refused calls.
    ReportCounter reports;
    vs->room_prepare(room, 1); // in no scenario yet
    vs->room_set_scenario(room, scenario);
    vs->roomgroup_set_scenario(group, other);
    // The room is in one scenario and the group in another. The call is refused before the room is
    // touched, so its group list is still empty at the end.
    vs->roomgroup_add_room(group, room);
    EXPECT_FALSE(vs->rooms_is_loaded(room)); // not a scenario
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!room->scenario\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"roomgroup->scenario != room->scenario\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"!scenario\" is true. Returned: false");
    EXPECT_EQ(renderer().get_room_by_handle(1)->room_groups.size(), 0u);
}

TEST_F(SceneRoomsTest, RoomInstanceBoxGrowsByTheExtraMarginAndOnlyStaticModesArePlaced) {
    RID a, b, portal;
    two_rooms(a, b, portal);
    const RID placed = vs->instance_create(), roaming = vs->instance_create();
    vs->instance_set_scenario(placed, scenario);
    vs->instance_set_scenario(roaming, scenario);
    // The margin has to be set before room_add_instance, which works it into the stored box:
    // corner 0 - 0.5 = -0.5, size 1 + 2 * 0.5 = 2.
    vs->instance_set_extra_visibility_margin(placed, 0.5);
    // Mode 2 is a roaming mode, so the later room_add_instance makes no static entry and the count
    // stays at 1.
    vs->instance_set_portal_mode(roaming, 2);
    vs->room_add_instance(a, placed, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), Vector<Vector3>());
    vs->room_add_instance(a, roaming, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), Vector<Vector3>());
    ASSERT_EQ(renderer().get_num_statics(), 1);
    EXPECT_EQ(renderer().get_static(0)->bounds, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(2, 2, 2)));
    EXPECT_EQ(instance(placed)->occlusion_handle, VSPortalTypes::STATIC_HANDLE);
    EXPECT_NE(instance(roaming)->occlusion_handle, VSPortalTypes::STATIC_HANDLE);

    // Changing a placed instance's mode unloads the layout.
    vs->rooms_finalize(scenario, false, false, false, false, "", false, false);
    ASSERT_TRUE(vs->rooms_is_loaded(scenario));
    // The instance turns from placed to roaming, so it joins the one already there and the roaming
    // count becomes 2.
    vs->instance_set_portal_mode(placed, 2);
    EXPECT_FALSE(vs->rooms_is_loaded(scenario));
    EXPECT_EQ(renderer().get_roaming_count(), 2);
}

TEST_F(SceneRoomsTest, PortalModeDecidesTheMovingEntry) {
    const RID inst = vs->instance_create();
    vs->instance_set_portal_mode(inst, 3); // outside a scenario: only recorded
    EXPECT_EQ(instance(inst)->occlusion_handle, 0u);
    // Joining the scenario turns the recorded mode into an entry: mode 3 counts as global, mode 2
    // as roaming. A later mode change removes the old entry before the new count is read.
    vs->instance_set_scenario(inst, scenario);
    EXPECT_EQ(renderer().get_global_count(), 1);
    vs->instance_set_portal_mode(inst, 2);
    EXPECT_EQ(renderer().get_global_count(), 0);
    EXPECT_EQ(renderer().get_roaming_count(), 1);
    vs->instance_set_portal_mode(inst, 7); // stored, no entry
    EXPECT_EQ(instance(inst)->portal_mode, 7);
    EXPECT_EQ(renderer().get_roaming_count(), 0);
    EXPECT_EQ(instance(inst)->occlusion_handle, 0u);
    // Back to a mode that has an entry, since otherwise the zero count after the free would prove
    // nothing.
    vs->instance_set_portal_mode(inst, 2);
    vs->free(inst);
    EXPECT_EQ(renderer().get_roaming_count(), 0);
}

TEST_F(SceneRoomsTest, FinalizeUsesItsArguments) {
    RID a, b, portal;
    two_rooms(a, b, portal);
    vs->rooms_finalize(scenario, false, true, false, false, "", false, false);
    EXPECT_TRUE(vs->rooms_is_loaded(scenario));
    EXPECT_FALSE(renderer().is_pvs_available());
    EXPECT_FALSE(renderer().is_cull_using_pvs()); // no PVS to cull with
    // Only the first flag differs from the call above, so it is what builds the PVS. Finalizing an
    // already loaded scenario again is allowed.
    vs->rooms_finalize(scenario, true, true, false, false, "", false, false);
    EXPECT_TRUE(renderer().is_pvs_available());
    EXPECT_TRUE(renderer().is_cull_using_pvs());
    EXPECT_EQ(renderer().get_room_pvs(0).size(), 2);
}

TEST_F(SceneRoomsTest, SettingsReachTheRenderer) {
    vs->rooms_set_params(scenario, 300, 2.5);
    // The depth limit is held to 255 rather than wrapped, which would have given 300 - 256 = 44.
    EXPECT_EQ(renderer().get_portal_depth_limit(), 255);
    EXPECT_FLOAT_EQ(renderer().get_roaming_expansion_margin(), 2.5);
    // Feature 1 leaves the sprawl flag alone; feature 0 is the one that sets it.
    vs->rooms_set_debug_feature(scenario, 1, true);
    EXPECT_FALSE(renderer().is_debug_sprawl());
    vs->rooms_set_debug_feature(scenario, 0, true);
    EXPECT_TRUE(renderer().is_debug_sprawl());
    Vector<Plane> planes;
    planes.push_back(Plane(Vector3(0, 1, 0), 2));
    vs->rooms_override_camera(scenario, true, Vector3(1, 2, 3), &planes);
    // Switching the override off still stores the new position, and null planes mean keep the
    // earlier ones.
    vs->rooms_override_camera(scenario, false, Vector3(4, 5, 6), nullptr);
    EXPECT_FALSE(renderer().is_camera_overridden());
    EXPECT_EQ(renderer().get_override_camera_pos(), Vector3(4, 5, 6));
    EXPECT_EQ(renderer().get_override_camera_planes().size(), 1u); // kept
}

TEST_F(SceneRoomsTest, GhostsFollowTheirScenario) {
    RID a, b, portal;
    two_rooms(a, b, portal);
    // Finalized before the ghost joins, so the ghost gets its room straight from
    // ghost_set_scenario.
    vs->rooms_finalize(scenario, false, false, false, false, "", false, false);
    const RID ghost = vs->ghost_create();
    vs->ghost_set_scenario(ghost, scenario, ObjectID((1ull << 40) + 5), AABB(Vector3(14, 4, 4), Vector3(1, 1, 1)));
    const VisualServerScene::Ghost *record = scene()->ghost_owner.get(ghost);
    EXPECT_EQ(record->object_id, ObjectID(5)); // the low 32 bits
    ASSERT_NE(record->handle, 0u);
    EXPECT_EQ(renderer().get_ghost(record->handle)->room_id, 1);
    // The box moves from x 14 to 15, inside room b, to x 4 to 5, inside room a, and the room id
    // follows without another finalize.
    vs->ghost_update(ghost, AABB(Vector3(4, 4, 4), Vector3(1, 1, 1)));
    EXPECT_EQ(renderer().get_ghost(record->handle)->room_id, 0);
    vs->free(ghost);
    // The update left the ghost in room 0, so this is the list the free must clear.
    EXPECT_EQ(renderer().get_room(0)->ghosts.size(), 0u);
}

TEST_F(SceneRoomsTest, CameraCullGoesThroughTheRooms) {
    RID a, b, portal;
    two_rooms(a, b, portal);
    RID instances[3];
    // These are box corners, not centres. The third box ends at y = 1.2. At its far side, x =
    // 15.5, a 30 degree view from x = 2 reaches 13.5 * tan(15), about 3.6, below its axis at y =
    // 5, so only down to about y = 1.4.
    const Vector3 places[3] = {Vector3(4.5, 4.5, 4.5), Vector3(14.5, 4.5, 4.5), Vector3(14.5, 0.2, 4.5)};
    for (int i = 0; i < 3; i++) {
        instances[i] = vs->instance_create();
        vs->instance_set_scenario(instances[i], scenario);
        vs->instance_attach_object_instance_id(instances[i], ObjectID(100 + i));
        vs->room_add_instance(i ? b : a, instances[i], AABB(places[i], Vector3(1, 1, 1)), Vector<Vector3>());
    }
    vs->rooms_finalize(scenario, false, false, false, false, "", false, false);
    const RID camera = vs->camera_create();
    vs->camera_set_perspective(camera, 30, 0.05, 100);
    // In room a, looking +x through the portal: the narrow view misses the third box.
    Transform view = Transform().looking_at(Vector3(1, 0, 0), Vector3(0, 1, 0));
    // Set after looking_at, which aims at a point: from the zero origin the target (1, 0, 0) is
    // also the direction +x.
    view.origin = Vector3(2, 5, 5);
    vs->camera_set_transform(camera, view);
    Vector<ObjectID> seen = scene()->camera_cull(camera, scenario, 1.0);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], ObjectID(100));
    EXPECT_EQ(seen[1], ObjectID(101));
    // The cull stores the room it found the camera in, here room a, on the camera record.
    EXPECT_EQ(scene()->camera_owner.get(camera)->previous_room_id_hint, 0);

    // Closing the portal takes effect at the next cull, with no new finalize, and hides what lies
    // in room b.
    vs->portal_set_active(portal, false);
    seen = scene()->camera_cull(camera, scenario, 1.0);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], ObjectID(100));
}

TEST_F(SceneRoomsTest, OccluderInstancesLetGoOfAFreedResource) {
    const RID resource = vs->occluder_resource_create();
    vs->occluder_resource_prepare(resource, 1);
    Vector<Plane> spheres;
    // A Plane carries a sphere here: the normal is the centre (0, 0, -10) and d is the radius 2.
    spheres.push_back(Plane(Vector3(0, 0, -10), 2));
    vs->occluder_resource_spheres_update(resource, spheres);
    const RID occluder = vs->occluder_instance_create();
    ReportCounter reports;
    vs->occluder_instance_link_resource(occluder, resource); // in no scenario yet
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!oi->scenario\" is true.");
    vs->occluder_instance_set_scenario(occluder, scenario);
    // The refused link was not remembered, so it has to be made again once the instance is in a
    // scenario.
    vs->occluder_instance_link_resource(occluder, resource);
    const uint32_t handle = scene()->occluder_instance_owner.get(occluder)->handle;
    ASSERT_NE(renderer().get_occluder(handle)->resource_pool_id, VSPortalTypes::NO_ID);

    // Without rooms the camera cull asks the occluders: a box behind the sphere is hidden.
    const RID mesh = vs->mesh_create();
    const RID hidden = vs->instance_create2(mesh, scenario);
    // instance_create2 starts its instances in mode 3, which the renderer counts as global; the
    // culls below run with mode 0 instead.
    vs->instance_set_portal_mode(hidden, 0);
    // The mesh has no surfaces to give it bounds, so the custom box is what puts the instance in
    // the index.
    vs->instance_set_custom_aabb(hidden, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
    vs->instance_set_transform(hidden, Transform(Basis(), Vector3(0, 0, -20)));
    vs->instance_attach_object_instance_id(hidden, ObjectID(77));
    const RID camera = vs->camera_create();
    vs->camera_set_perspective(camera, 60, 0.05, 100);
    EXPECT_EQ(scene()->camera_cull(camera, scenario, 1.0).size(), 0);
    // With occlusion off the box is seen, which shows that it lies inside the view and that only
    // the sphere hid it.
    vs->set_use_occlusion_culling(false);
    EXPECT_EQ(scene()->camera_cull(camera, scenario, 1.0).size(), 1);
    vs->set_use_occlusion_culling(true);

    // Freed under the instance, the resource's slot goes to the next one made.
    vs->free(resource);
    // Freeing the resource clears the instance's pool id. A kept id would make it use whichever
    // resource takes the slot next.
    EXPECT_EQ(renderer().get_occluder(handle)->resource_pool_id, VSPortalTypes::NO_ID);
    EXPECT_EQ(renderer().get_world_sphere_count(), 0u);
    const RID other = vs->occluder_resource_create();
    vs->occluder_resource_prepare(other, 2);
    // Occlusion is on again, so the box is seen because the occluder has let go, not because of
    // the switch.
    EXPECT_EQ(scene()->camera_cull(camera, scenario, 1.0).size(), 1);
    vs->free(other);
    vs->free(occluder);
    vs->free(hidden);
    vs->free(camera);
    vs->free(mesh);
}

TEST_F(SceneRoomsTest, ScenarioCullersHoldTheActiveSlotsToTheirCapacity) {
    // Set before scenario_create, as the new scenario's culler takes its limits from the settings:
    // 500 spheres are held to 64 and -4 polygons to 0.
    settings->set_setting("rendering/misc/occlusion_culling/max_active_spheres", 500);
    settings->set_setting("rendering/misc/occlusion_culling/max_active_polygons", -4);
    const RID other = vs->scenario_create();
    // The culler is part of the scenario, so this reference must not be used after the free below.
    const OcclusionCuller &culler = scene()->scenario_owner.get(other)->portal_renderer.get_occlusion_culler();
    EXPECT_EQ(culler.get_max_active_spheres(), 64);
    EXPECT_EQ(culler.get_max_active_polygons(), 0);
    vs->free(other);
}

} // namespace
