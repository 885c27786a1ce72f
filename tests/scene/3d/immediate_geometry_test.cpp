/*
 * Checks the bounding box and the texture references that ImmediateGeometry keeps while shapes are
 * drawn through begin(), add_vertex(), add_sphere() and end(). Both build up over successive
 * calls, and clear() ends the build-up: textures are released at once, but the box stays until
 * another vertex arrives.
 */
#include "scene/3d/immediate_geometry.h"

#include <gtest/gtest.h>

#include "scene/2d/canvas_item.h" // the sprite helpers read canvas items
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

class ImmediateGeometryTest : public SpriteTreeTest {};

TEST_F(ImmediateGeometryTest, TheBoxCoversTheVerticesSinceTheLastClear) {
    ImmediateGeometry *geometry = memnew(ImmediateGeometry);
    root()->add_child(geometry);
    EXPECT_EQ(geometry->get_aabb(), AABB());

    geometry->begin(Mesh::PRIMITIVE_LINES);
    geometry->add_vertex(Vector3(0, 0, 0));
    geometry->add_vertex(Vector3(1, -1, 2));
    geometry->end();
    EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(0, -1, 0), Vector3(1, 1, 2)));

    // Clearing keeps the old box until the next vertex replaces it.
    geometry->clear();
    EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(0, -1, 0), Vector3(1, 1, 2)));
    geometry->add_vertex(Vector3(1, 2, 3));
    EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
}

TEST_F(ImmediateGeometryTest, ASphereOfTwoLatitudesReachesThePolesAndTheEquator) {
    ImmediateGeometry *geometry = memnew(ImmediateGeometry);
    root()->add_child(geometry);
    // With no latitudes nothing is added, so the box stays empty.
    geometry->add_sphere(0, 3, 1.0f);
    EXPECT_EQ(geometry->get_aabb(), AABB());

    // Latitudes -90, 0 and 90 degrees; longitudes 0, 120 and 240 degrees at the equator.
    geometry->add_sphere(2, 3, 2.0f);
    // At radius 2 the equator points have x = 2, -1, -1 and z = 0, ±√3, so x starts at -1 with
    // size 3 and z spans 2√3. The poles give y from -2 to 2.
    const AABB box = geometry->get_aabb();
    EXPECT_NEAR(box.position.x, -1.0, 1e-5);
    EXPECT_NEAR(box.position.y, -2.0, 1e-5);
    EXPECT_NEAR(box.position.z, -std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(box.size.x, 3.0, 1e-5);
    EXPECT_NEAR(box.size.y, 4.0, 1e-5);
    EXPECT_NEAR(box.size.z, 2 * std::sqrt(3.0), 1e-5);
}

TEST_F(ImmediateGeometryTest, TexturesStayReferencedUntilClear) {
    ImmediateGeometry *geometry = memnew(ImmediateGeometry);
    const Ref<ImageTexture> texture = blank_texture(4, 4);
    geometry->begin(Mesh::PRIMITIVE_TRIANGLES, texture);
    geometry->end();
    geometry->begin(Mesh::PRIMITIVE_TRIANGLES, texture);
    geometry->end();
    geometry->begin(Mesh::PRIMITIVE_TRIANGLES);
    geometry->end();
    // The same texture counts once for each begin() that names it, and a begin() without one adds
    // nothing. With the test's own reference that makes 1 + 2 = 3.
    EXPECT_EQ(geometry->get_cached_texture_count(), 2);
    EXPECT_EQ(texture->get_reference_count(), 3);
    geometry->clear();
    EXPECT_EQ(geometry->get_cached_texture_count(), 0);
    EXPECT_EQ(texture->get_reference_count(), 1);
    memdelete(geometry);
}

} // namespace
