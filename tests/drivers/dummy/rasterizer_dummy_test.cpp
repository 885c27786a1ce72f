/*
 * Tests the storage of the dummy rasterizer, which keeps records for textures, meshes, skeletons
 * and lightmap captures but draws nothing. Each test creates a RID, changes the record through it,
 * reads it back and frees it. Calls with a wrong, freed or out-of-range handle must report an
 * error and return a neutral value, and ReportCounter counts those reports within its block. Other
 * families, such as shaders and lights, have no records and hand out null RIDs.
 */
#include "drivers/dummy/rasterizer_dummy.h"

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

namespace {

PoolVector<uint8_t> bytes(std::initializer_list<uint8_t> p_values) {
    PoolVector<uint8_t> array;
    for (uint8_t v : p_values) {
        array.push_back(v);
    }
    return array;
}

// GoogleTest builds a new fixture for each test, so no test sees the RIDs of another.
class RasterizerStorageDummyTest : public testing::Test {
protected:
    RasterizerDummy rasterizer;
    // Borrowed from rasterizer, which owns it, so there is no matching delete.
    RasterizerStorage *storage = nullptr;
    void SetUp() override { storage = rasterizer.get_storage(); }
};

TEST_F(RasterizerStorageDummyTest, TheStorageIsTheProcessWideOne) {
    EXPECT_EQ(RasterizerStorage::get_base_singleton(), storage);
}

TEST_F(RasterizerStorageDummyTest, TexturesKeepFlagsFormatAndPathButReportNoSize) {
    const RID t = storage->texture_create();
    // The 4 comes back as the format and the 7 as the flags. The size 16 by 8 is accepted but not
    // kept, so width and height read as 0.
    storage->texture_allocate(t, 16, 8, 0, 4, 0, 7);
    EXPECT_EQ(storage->texture_get_flags(t), 7u);
    EXPECT_EQ(storage->texture_get_format(t), 4);
    EXPECT_EQ(storage->texture_get_width(t), 0u);
    EXPECT_EQ(storage->texture_get_height(t), 0u);
    storage->texture_set_flags(t, 1);
    storage->texture_set_path(t, "res://icon.png");
    EXPECT_EQ(storage->texture_get_flags(t), 1u);
    EXPECT_EQ(storage->texture_get_path(t), "res://icon.png");
    EXPECT_EQ(storage->get_base_type(t), 0);
    EXPECT_TRUE(storage->free(t));
}

TEST_F(RasterizerStorageDummyTest, MeshSurfacesAreKeptInOrderAndShared) {
    const RID m = storage->mesh_create();
    const PoolVector<uint8_t> first = bytes({1, 2, 3});
    const PoolVector<uint8_t> second = bytes({4, 5});
    Vector<PoolVector<uint8_t>> blend_shapes;
    blend_shapes.push_back(bytes({9}));
    Vector<AABB> bone_aabbs;
    bone_aabbs.push_back(AABB());
    storage->mesh_add_surface(m, 11, 4, first, 3, PoolVector<uint8_t>(), 0, AABB(), Vector<PoolVector<uint8_t>>(),
                              Vector<AABB>());
    // The second surface differs from the first in every value read below, so a getter that
    // ignored its index would be noticed.
    storage->mesh_add_surface(m, 22, 3, second, 2, bytes({0, 1}), 2, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)),
                              blend_shapes, bone_aabbs);
    ASSERT_EQ(storage->mesh_get_surface_count(m), 2);
    EXPECT_EQ(storage->mesh_surface_get_format(m, 1), 22u);
    EXPECT_EQ(storage->mesh_surface_get_array_index_len(m, 1), 2);
    EXPECT_EQ(storage->mesh_surface_get_aabb(m, 1).position, Vector3(1, 2, 3));
    EXPECT_EQ(storage->mesh_surface_get_blend_shapes(m, 1).size(), 1);

    storage->mesh_remove_surface(m, 0);
    ASSERT_EQ(storage->mesh_get_surface_count(m), 1);
    EXPECT_EQ(storage->mesh_surface_get_format(m, 0), 22u); // the second moved down
    // Two bytes are the array {4, 5} of the former second surface; the removed one had three.
    // Indices held by a caller are out of date after a removal.
    EXPECT_EQ(storage->mesh_surface_get_array(m, 0).size(), 2);
    {
        ReportCounter reports;
        // With one surface left, index 1 equals the count and is the first one out of range.
        storage->mesh_remove_surface(m, 1);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_index >= m->surfaces.size()\" is true.");
        EXPECT_EQ(storage->mesh_surface_get_array_len(m, 5), 0); // out of range: reported, no read
        EXPECT_EQ(storage->mesh_surface_get_array_len(m, -1), 0);
        EXPECT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.reports()[1].function, "mesh_surface_get_array_len"); // the operation's own name
    }
    // Set before the clear, so the later check can tell a kept setting from a default.
    storage->mesh_set_blend_shape_count(m, 3);
    // Clearing drops the surfaces (a mesh that kept them would hand their old bytes to the next
    // surface added at index 0); the blend shape settings stay.
    storage->mesh_clear(m);
    EXPECT_EQ(storage->mesh_get_surface_count(m), 0);
    {
        ReportCounter reports;
        EXPECT_EQ(storage->mesh_surface_get_array_len(m, 0), 0); // there is no surface 0
        EXPECT_EQ(reports.count(), 1);
    }
    // The new surface must land at index 0 and show its own format 33, not the 22 that was there
    // before the clear.
    storage->mesh_add_surface(m, 33, 4, bytes({7}), 1, PoolVector<uint8_t>(), 0, AABB(), Vector<PoolVector<uint8_t>>(),
                              Vector<AABB>());
    EXPECT_EQ(storage->mesh_surface_get_format(m, 0), 33u);
    EXPECT_EQ(storage->mesh_get_blend_shape_count(m), 3);
    EXPECT_EQ(storage->get_base_type(m), 1);
    EXPECT_TRUE(storage->free(m));
}

TEST_F(RasterizerStorageDummyTest, RidsOfAnotherKindOrFreedResolveToNothing) {
    const RID t = storage->texture_create();
    const RID capture = storage->lightmap_capture_create();
    EXPECT_EQ(storage->get_base_type(capture), 8);
    {
        ReportCounter reports;
        // A valid RID of the wrong kind: the texture is not found among the meshes, so the call
        // reports and changes nothing.
        storage->mesh_add_surface(t, 0, 0, PoolVector<uint8_t>(), 0, PoolVector<uint8_t>(), 0, AABB(),
                                  Vector<PoolVector<uint8_t>>(), Vector<AABB>());
        EXPECT_EQ(storage->texture_get_format(capture), 4); // the fallback format
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!m\" is true.");
    }
    EXPECT_TRUE(storage->free(t));
    // Freeing twice is answered with false, so a caller can tell that the RID no longer named
    // anything.
    EXPECT_FALSE(storage->free(t));
    {
        ReportCounter reports;
        EXPECT_EQ(storage->texture_get_flags(t), 0u);
        EXPECT_EQ(reports.count(), 1);
    }
    // The energy is not kept: 2.0 goes in and 0.0 comes out. The octree pointer is not null even
    // so, and points to an empty vector, so callers may dereference it.
    storage->lightmap_capture_set_energy(capture, 2.0f);
    EXPECT_EQ(storage->lightmap_capture_get_energy(capture), 0.0f);
    ASSERT_NE(storage->lightmap_capture_get_octree_ptr(capture), nullptr);
    EXPECT_EQ(storage->lightmap_capture_get_octree_ptr(capture)->size(), 0);
    EXPECT_TRUE(storage->free(capture));
    EXPECT_FALSE(storage->free(RID()));
}

TEST_F(RasterizerStorageDummyTest, SkeletonsKeepTheirBoneTransformsUntilReallocated) {
    const RID s = storage->skeleton_create();
    ASSERT_TRUE(s.is_valid());
    EXPECT_EQ(storage->skeleton_get_bone_count(s), 0);
    storage->skeleton_allocate(s, 2, false);
    const Transform moved(Basis(), Vector3(1, 2, 3));
    // Only bone 1 is moved; bone 0 has to keep the identity it got on allocation.
    storage->skeleton_bone_set_transform(s, 1, moved);
    EXPECT_EQ(storage->skeleton_get_bone_count(s), 2);
    EXPECT_EQ(storage->skeleton_bone_get_transform(s, 1), moved);
    EXPECT_EQ(storage->skeleton_bone_get_transform(s, 0), Transform());
    {
        ReportCounter reports;
        // Index 2 is one past the end of two bones, and a negative count is refused. Each gives
        // one report, and the failed allocation leaves the old bones in place.
        storage->skeleton_bone_set_transform(s, 2, moved);
        storage->skeleton_allocate(s, -1, false);
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(storage->skeleton_get_bone_count(s), 2);
    }
    {
        ReportCounter reports; // the 2D forms refuse a skeleton allocated for 3D
        storage->skeleton_bone_set_transform_2d(s, 0, Transform2D(0, Vector2(1, 2)));
        EXPECT_EQ(reports.count(), 1);
    }
    // Allocating again drops the old transforms even though the count grows: bone 1 had been moved
    // and no longer reads as moved. It also switches the skeleton to 2D, which the 2D calls below
    // need.
    storage->skeleton_allocate(s, 3, true);
    EXPECT_EQ(storage->skeleton_bone_get_transform(s, 1), Transform());
    storage->skeleton_bone_set_transform_2d(s, 2, Transform2D(0, Vector2(1, 2)));
    EXPECT_EQ(storage->skeleton_bone_get_transform_2d(s, 2), Transform2D(0, Vector2(1, 2)));
    EXPECT_EQ(storage->skeleton_bone_get_transform_2d(s, 0), Transform2D());
    EXPECT_TRUE(storage->free(s));
    // Declared after the free, so it counts just the report of the lookup that follows.
    ReportCounter reports;
    EXPECT_EQ(storage->skeleton_get_bone_count(s), 0);
    EXPECT_EQ(reports.count(), 1);
}

// These create calls return null RIDs, so the getters must cope with a null RID. They answer with
// fixed values: light type 1, although 2 was asked for, opaque black, and an empty Variant.
TEST_F(RasterizerStorageDummyTest, StatelessFamiliesAnswerNeutralValues) {
    EXPECT_TRUE(storage->shader_create().is_null());
    EXPECT_TRUE(storage->material_create().is_null());
    EXPECT_TRUE(storage->light_create(2).is_null());
    EXPECT_EQ(storage->light_get_type(RID()), 1);
    EXPECT_EQ(storage->light_get_color(RID()), Color(0, 0, 0, 1));
    EXPECT_EQ(storage->material_get_param(RID(), "albedo").get_type(), Variant::NIL);
}

} // namespace
