/*
 * Checks occluders through three stages: a store holding shapes, a renderer that links instances
 * to the shapes and files them under rooms, and a culler that picks active occluders and tests
 * boxes against them. A shape is built by creating a resource, preparing it for a type and then
 * updating it; an instance then links to its handle and gets a transform. Results are read through
 * handles, element ids and pool counts, so a leaked element fails a test as a wrong value does.
 * The culler tests add their instances first, because preparing the occluders is what fills the
 * active slots.
 */
#include "servers/visual/portals/portal_resources.h"

#include <gtest/gtest.h>

#include "servers/visual/portals/portal_occlusion_culler.h"
#include "tests/servers/visual/portals/portal_test_utils.h"
#include "tests/test_utils/report_counter.h"

using namespace VSPortalTypes;

namespace {

typedef std::vector<int> Seen;

// Each Plane stands for a sphere: its normal is the centre, not normalised, and its d is the
// radius.
Vector<Plane> spheres(std::initializer_list<Plane> p_spheres) {
    Vector<Plane> list;
    for (const Plane &sphere : p_spheres) {
        list.push_back(sphere);
    }
    return list;
}

// A square in the plane z = p_z facing +z, wound clockwise seen from its front.
PortalResources::MeshInput quad(real_t p_z, real_t p_half) {
    PortalResources::MeshInput input;
    input.vertices.push_back(Vector3(-p_half, -p_half, p_z));
    input.vertices.push_back(Vector3(-p_half, p_half, p_z));
    input.vertices.push_back(Vector3(p_half, p_half, p_z));
    input.vertices.push_back(Vector3(p_half, -p_half, p_z));
    PortalResources::MeshInput::Face face;
    // The plane's d is the distance along the normal, so it equals p_z for a +z normal: quad(-10,
    // 5) gives d = -10.
    face.plane = Plane(Vector3(0, 0, 1), p_z);
    for (uint32_t i = 0; i < 4; i++) {
        face.indices.push_back(i);
    }
    input.faces.push_back(face);
    return input;
}

TEST(PortalResources, SphereUpdatesKeepIdsForTheSameCountAndClampRadii) {
    PortalResources store;
    const uint32_t handle = store.occluder_resource_create();
    store.occluder_resource_prepare(handle, OT_SPHERE);
    // The radius of -2 is there to be stored as 0.
    store.occluder_resource_update_spheres(handle, spheres({Plane(Vector3(1, 2, 3), 1), Plane(Vector3(), -2)}));
    const VSOccluder_Resource *res = store.get_resource_by_handle(handle);
    ASSERT_EQ(res->list_ids.size(), 2u);
    // Kept so that the next update can be shown to reuse the element instead of allocating
    // another. res is read again after each update and must show the new state.
    const uint32_t first = res->list_ids[0];
    EXPECT_EQ(store.get_sphere(first).pos, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(store.get_sphere(res->list_ids[1]).radius, 0);
    EXPECT_EQ(res->revision, 1u);

    // Two spheres again, so the ids stay. A NaN radius must end up as 0 like a negative one.
    store.occluder_resource_update_spheres(handle, spheres({Plane(Vector3(), NAN), Plane(Vector3(), 4)}));
    EXPECT_EQ(res->list_ids[0], first);
    EXPECT_FLOAT_EQ(store.get_sphere(first).radius, 0);
    // Going from two spheres to one changes the count, and the surplus element must go back to the
    // pool. This is the third update, hence revision 3.
    store.occluder_resource_update_spheres(handle, spheres({Plane(Vector3(), 1)}));
    EXPECT_EQ(store.sphere_count(), 1u);
    EXPECT_EQ(res->revision, 3u);

    ReportCounter reports;
    store.occluder_resource_update_mesh(handle, quad(0, 1)); // not a mesh resource
    ASSERT_EQ(reports.count(), 1);
    // The report quotes the store's condition word for word, so rewording that condition means
    // changing this string too.
    EXPECT_EQ(reports.error(0), "Condition \"occ.type != VSOccluder_Resource::OT_MESH\" is true.");
    EXPECT_EQ(store.poly_count(), 0u);
}

TEST(PortalResources, SecondPrepareLetsTheOldElementsGo) {
    PortalResources store;
    const uint32_t handle = store.occluder_resource_create();
    store.occluder_resource_prepare(handle, OT_SPHERE);
    store.occluder_resource_update_spheres(handle, spheres({Plane(Vector3(), 1), Plane(Vector3(), 2)}));
    // The ids in list_ids refer to spheres under one type and to polygons under the other, so none
    // may survive the change of type.
    store.occluder_resource_prepare(handle, OT_MESH);
    EXPECT_EQ(store.get_resource_by_handle(handle)->type, OT_MESH);
    EXPECT_EQ(store.sphere_count(), 0u);
    EXPECT_EQ(store.get_resource_by_handle(handle)->list_ids.size(), 0u);
    store.occluder_resource_update_mesh(handle, quad(0, 1));
    EXPECT_EQ(store.poly_count(), 1u);
}

TEST(PortalResources, FacesAreCutAtEightVerticesAndFourHolesAndBadIndicesEmptyTheFace) {
    PortalResources store;
    const uint32_t handle = store.occluder_resource_create();
    store.occluder_resource_prepare(handle, OT_MESH);
    // The quad's indices 0 to 3 are followed by 0, 1, 2, 3, 0, 1, which makes ten. All of them are
    // valid, so only the limit of eight can shorten the face.
    PortalResources::MeshInput input = quad(0, 1);
    for (int i = 0; i < 6; i++) {
        input.faces[0].indices.push_back(i % 4);
    }
    for (int h = 0; h < 5; h++) {
        PortalResources::MeshInput::Hole hole;
        hole.indices.push_back(0);
        hole.indices.push_back(1);
        hole.indices.push_back(2);
        input.faces[0].holes.push_back(hole);
    }
    // The mesh has four vertices, so 9 is out of range. The face still takes its place in
    // list_ids, but with no vertices, not even the two valid ones.
    PortalResources::MeshInput::Face broken;
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    broken.indices.push_back(9); // no such vertex
    input.faces.push_back(broken);
    store.occluder_resource_update_mesh(handle, input);
    const VSOccluder_Resource *res = store.get_resource_by_handle(handle);
    ASSERT_EQ(res->list_ids.size(), 2u);
    const OccluderPolyData &poly = store.get_poly(res->list_ids[0]);
    EXPECT_EQ(poly.num_verts, 8);
    EXPECT_EQ(poly.num_holes, 4);
    EXPECT_EQ(store.hole_count(), 4u);
    EXPECT_EQ(store.get_poly(res->list_ids[1]).num_verts, 0);

    // Destroying the resource must release the holes along with the polygons that own them.
    store.occluder_resource_destroy(handle);
    EXPECT_EQ(store.poly_count(), 0u);
    EXPECT_EQ(store.hole_count(), 0u);
}

// -- Instances in a renderer -------------------------------------------------------------------------

TEST_F(RoomRow, OccludersFollowTheirRoomWhileLoaded) {
    build(2);
    PortalResources store;
    renderer.set_resources(&store);
    const uint32_t res = store.occluder_resource_create();
    store.occluder_resource_prepare(res, OT_SPHERE);
    store.occluder_resource_update_spheres(res, spheres({Plane(Vector3(), 1)}));
    const uint32_t occ = renderer.occluder_create();
    renderer.occluder_link_resource(occ, res, store);
    // Set before the rooms are finalized, so the occluder has a position but no room; finalizing
    // then has to place it in room 0, which spans x from 0 to 10.
    renderer.occluder_set_transform(occ, Transform(Basis(), Vector3(5, 5, 5)));
    EXPECT_EQ(renderer.get_occluder(occ)->room_id, -1); // not loaded yet
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    EXPECT_EQ(renderer.get_occluder(occ)->room_id, 0);
    EXPECT_EQ(renderer.get_room(0)->occluders.size(), 1u);

    // x = 15 lies in room 1. The move has to take effect at once, without finalizing again, and
    // take the occluder off room 0's list.
    renderer.occluder_set_transform(occ, Transform(Basis(), Vector3(15, 5, 5)));
    EXPECT_EQ(renderer.get_occluder(occ)->room_id, 1);
    EXPECT_EQ(renderer.get_room(0)->occluders.size(), 0u);
    renderer.occluder_set_active(occ, false);
    EXPECT_EQ(renderer.get_room(1)->occluders.size(), 0u);

    // World copies follow the transform's scale.
    renderer.occluder_set_transform(occ, Transform(Basis().scaled(Vector3(1, 2, 3)), Vector3(15, 5, 5)));
    // This call takes the zero-based index, one less than the handle. The occluder is still
    // inactive, yet its world copy is brought up to date.
    ASSERT_TRUE(renderer.occluder_ensure_up_to_date_sphere(store, occ - 1));
    // The occluder's own list_ids index world spheres, unlike the resource's, which index local
    // ones. Scale factors 1, 2 and 3 turn the radius of 1 into 2.
    EXPECT_FLOAT_EQ(renderer.get_world_sphere(renderer.get_occluder(occ)->list_ids[0]).radius, 2);
}

TEST_F(RoomRow, CullingSkipsWhatAnOccluderInTheRoomHides) {
    build(2);
    PortalResources store;
    renderer.set_resources(&store);
    // A sphere in the first room between the camera and that room's static. It hides what the
    // room holds; the room behind the portal has occluders of its own (none).
    const uint32_t res = store.occluder_resource_create();
    store.occluder_resource_prepare(res, OT_SPHERE);
    store.occluder_resource_update_spheres(res, spheres({Plane(Vector3(), 2)}));
    const uint32_t occ = renderer.occluder_create();
    renderer.occluder_link_resource(occ, res, store);
    renderer.occluder_set_transform(occ, Transform(Basis(), Vector3(4, 5, 5)));
    renderer.rooms_finalize(false, false, false, false, "", false, false);
    // Static 0 starts at x = 4.5, 3.5 from the camera, while the sphere's centre is 3 away. Static
    // 1 at x = 15 lies on the same line but is seen through the portal, as the sphere counts for
    // its own room only.
    EXPECT_EQ(visible(Vector3(1, 5, 5)), Seen({1}));
    renderer.occluder_set_active(occ, false);
    // The same view with the occluder off shows static 0, so it was the occluder and not the
    // frustum that removed it.
    EXPECT_EQ(visible(Vector3(1, 5, 5)), Seen({0, 1}));
}

// -- The culler -------------------------------------------------------------------------------------

class CullerTest : public testing::Test {
protected:
    PortalRenderer renderer;
    PortalResources store;
    // Refers to the renderer's own culler, so renderer has to be declared before it: members are
    // initialised in declaration order.
    OcclusionCuller &culler = renderer.get_occlusion_culler();

    // Builds a resource and one instance of it, and returns the instance's handle. Only the
    // argument that matches p_type is used. The identity transform makes the shape's coordinates
    // world coordinates.
    uint32_t add(OccluderType p_type, const Vector<Plane> &p_spheres, const PortalResources::MeshInput &p_mesh) {
        const uint32_t res = store.occluder_resource_create();
        store.occluder_resource_prepare(res, p_type);
        if (p_type == OT_SPHERE) {
            store.occluder_resource_update_spheres(res, p_spheres);
        } else {
            store.occluder_resource_update_mesh(res, p_mesh);
        }
        const uint32_t occ = renderer.occluder_create();
        renderer.occluder_link_resource(occ, res, store);
        renderer.occluder_set_transform(occ, Transform());
        return occ;
    }
    // A camera at the origin looking down -z with a 90 degree view.
    void prepare() {
        CameraMatrix projection;
        projection.set_perspective(90, 1, 0.1, 100);
        culler.set_camera(projection);
        // Offers every occluder id the renderer has. The plane list is empty, so no plane passed
        // in can reject a candidate. Call it again after changing a capacity, or the active slots
        // stay as they were.
        culler.prepare_occluders(&renderer, store, renderer.get_occluder_ids(), Vector3(), LocalVector<Plane>(),
                                 nullptr);
    }
};

TEST_F(CullerTest, SphereHidesWhatLiesInItsShadow) {
    add(OT_SPHERE, spheres({Plane(Vector3(0, 0, -10), 2)}), PortalResources::MeshInput());
    prepare();
    ASSERT_TRUE(culler.are_occluders_present());
    // Seen from the origin, a radius of 2 at distance 10 casts a shadow about 4 wide to each side
    // at distance 20. This box reaches 0.5 to the side and is covered; the next one starts at 4.5
    // and is clear of it.
    EXPECT_TRUE(culler.is_aabb_occluded(AABB(Vector3(-0.5, -0.5, -20.5), Vector3(1, 1, 1))));
    EXPECT_FALSE(culler.is_aabb_occluded(AABB(Vector3(4.5, -0.5, -20.5), Vector3(1, 1, 1))));
    EXPECT_FALSE(culler.is_aabb_occluded(AABB(Vector3(-0.5, -0.5, -5.5), Vector3(1, 1, 1)))); // in front
    EXPECT_TRUE(culler.build_debug_mesh().vertices.empty()); // spheres are not drawn
}

TEST_F(CullerTest, PolygonHidesBoxesWellBehindItAndShowsItsOutline) {
    // The square faces the camera. Its half width of 5 at distance 10 grows to 10 at distance 20.
    add(OT_MESH, Vector<Plane>(), quad(-10, 5));
    prepare();
    ASSERT_EQ(culler.get_num_active_polys(), 1);
    EXPECT_TRUE(culler.is_aabb_occluded(AABB(Vector3(-0.5, -0.5, -20.5), Vector3(1, 1, 1))));
    // This box begins only 0.05 behind the polygon's plane and must still count as visible, so a
    // box has to be further back before it is hidden.
    EXPECT_FALSE(culler.is_aabb_occluded(AABB(Vector3(-0.05, -0.05, -10.15), Vector3(0.1, 0.1, 0.1))));
    EXPECT_FALSE(culler.is_aabb_occluded(AABB(Vector3(30, -0.5, -20.5), Vector3(1, 1, 1))));
    const Geometry::MeshData mesh = culler.build_debug_mesh();
    EXPECT_EQ(mesh.vertices.size(), 4);
    ASSERT_EQ(mesh.faces.size(), 1);
    EXPECT_EQ(mesh.faces[0].indices.size(), 4);
}

TEST_F(CullerTest, ActiveSlotsAreHeldToTheirCapacity) {
    culler.set_max_active_spheres(100);
    EXPECT_EQ(culler.get_max_active_spheres(), OcclusionCuller::MAX_SPHERES);
    culler.set_max_active_polygons(-3);
    EXPECT_EQ(culler.get_max_active_polygons(), 0);
    // 70 candidate spheres fill no more than the 64 slots.
    Vector<Plane> many;
    // The spheres run out to x = 207 at z = -10, far beyond the 90 degree view, so the test sets
    // only an upper bound on how many become active.
    for (int i = 0; i < 70; i++) {
        many.push_back(Plane(Vector3(i * 3.0, 0, -10), 1));
    }
    add(OT_SPHERE, many, PortalResources::MeshInput());
    // A valid polygon that would hide things, offered while the polygon capacity is 0.
    add(OT_MESH, Vector<Plane>(), quad(-10, 5));
    prepare();
    EXPECT_LE(culler.get_num_active_spheres(), OcclusionCuller::MAX_SPHERES);
    EXPECT_EQ(culler.get_num_active_polys(), 0);
    // With both capacities at 0 nothing may become active, although the 71 shapes are still there.
    culler.set_max_active_spheres(0);
    prepare();
    EXPECT_FALSE(culler.are_occluders_present());
}

} // namespace
