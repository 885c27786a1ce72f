/*
 * Checks how a flat outline becomes solid collision on the parent body. The outline is split into
 * convex pieces, each piece is extruded along z by the depth into a ConvexPolygonShape, and all
 * pieces sit in a single shape owner on the parent. That owner lasts only while the node is
 * parented, so settings made earlier are stored and applied on parenting. The tests change the
 * node and read the pieces back through the body.
 */
#include "scene/3d/collision_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/math/geometry.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/convex_polygon_shape.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Vector<Vector2> outline(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> out;
    for (const Vector2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

const Vector<Vector2> SQUARE = outline({Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
// A 2 by 2 square without its upper right quarter; the inward corner at (1, 1) makes it concave.
const Vector<Vector2> L_SHAPE =
        outline({Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2)});

// root ─ Body (a static body) ─ Polygon
class CollisionPolygonTest : public SceneTreeTest {
protected:
    StaticBody *body = nullptr;
    CollisionPolygon *polygon = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        body = memnew(StaticBody);
        root()->add_child(body);
        polygon = memnew(CollisionPolygon);
        body->add_child(polygon);
    }

    // Looks the id up afresh on each call. It uses EXPECT because gtest's ASSERT macros need a
    // function returning void, so with no owner it records a failure and falls back to 0.
    uint32_t owner_id() const {
        List<uint32_t> owners;
        body->get_shape_owners(&owners);
        EXPECT_EQ(owners.size(), 1);
        return owners.empty() ? 0 : owners.front()->get();
    }
    Ref<ConvexPolygonShape> piece(int p_index) const {
        return body->shape_owner_get_shape(owner_id(), p_index);
    }
};

TEST_F(CollisionPolygonTest, NewNodeDefaults) {
    CollisionPolygon *fresh = Object::cast_to<CollisionPolygon>(ClassDB::instance("CollisionPolygon"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->get_depth(), 1);
    EXPECT_FLOAT_EQ(fresh->get_margin(), 0.04f);
    EXPECT_FALSE(fresh->is_disabled());
    EXPECT_TRUE(fresh->get_polygon().empty());
    // With no outline the bounds are a cube from -1 to 1 on each axis rather than an empty box.
    EXPECT_EQ(fresh->get_polygon_bounds(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    EXPECT_TRUE(fresh->call("_is_editable_3d_polygon").operator bool());
    EXPECT_TRUE(fresh->is_local_transform_notification_enabled());
    EXPECT_EQ(fresh->get_configuration_warning(), String()); // an empty base: nothing appended
    memdelete(fresh);
}

// Each outline vertex gives two points, on the front face (z = depth / 2) and then on the back.
TEST_F(CollisionPolygonTest, ASquareGivesOnePrismPiece) {
    polygon->set_margin(0.1f);
    polygon->set_polygon(SQUARE);
    ASSERT_EQ(body->shape_owner_get_shape_count(owner_id()), 1);
    const Ref<ConvexPolygonShape> shape = piece(0);
    ASSERT_TRUE(shape.is_valid());
    EXPECT_FLOAT_EQ(shape->get_margin(), 0.1f);
    const PoolVector<Vector3> points = shape->get_points();
    // Four vertices with two points each; the loop then steps by two to take one front and back
    // pair at a time.
    ASSERT_EQ(points.size(), 8);
    std::vector<std::pair<float, float>> corners;
    for (int i = 0; i < 8; i += 2) {
        EXPECT_EQ(points[i].x, points[i + 1].x);
        EXPECT_EQ(points[i].y, points[i + 1].y);
        EXPECT_FLOAT_EQ(points[i].z, 0.5f);
        EXPECT_FLOAT_EQ(points[i + 1].z, -0.5f);
        corners.emplace_back(points[i].x, points[i].y);
    }
    // Sorting makes the check independent of the vertex at which the decomposed piece starts and
    // of its winding.
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST_F(CollisionPolygonTest, AConcaveOutlineGivesOnePieceEachInOneOwner) {
    polygon->set_polygon(L_SHAPE);
    // The count comes from the same decomposition, so the test does not fix how the outline is
    // cut. At least two pieces are certain, as one convex piece cannot match a concave outline.
    const int expected = Geometry::decompose_polygon_in_convex(L_SHAPE).size();
    ASSERT_GE(expected, 2);
    EXPECT_EQ(body->shape_owner_get_shape_count(owner_id()), expected);

    // Disabled pieces stay disabled through a rebuild.
    polygon->set_disabled(true);
    EXPECT_TRUE(body->is_shape_owner_disabled(owner_id()));
    polygon->set_polygon(SQUARE);
    // The disabled flag belongs to the owner, which outlives the pieces replaced by the new
    // outline.
    EXPECT_TRUE(body->is_shape_owner_disabled(owner_id()));
    EXPECT_EQ(body->shape_owner_get_shape_count(owner_id()), 1);

    // An empty outline clears the pieces; the owner stays.
    polygon->set_polygon(Vector<Vector2>());
    EXPECT_EQ(body->shape_owner_get_shape_count(owner_id()), 0);
}

TEST_F(CollisionPolygonTest, SettingsWaitForAParentAndFollowTheTransform) {
    CollisionPolygon *loose = memnew(CollisionPolygon);
    loose->set_depth(2); // unparented: stored only
    loose->set_polygon(SQUARE);
    loose->set_translation(Vector3(0, 3, 0));
    // The fixture's polygon leaves first, because owner_id() expects exactly one owner on the
    // body.
    body->remove_child(polygon);
    memdelete(polygon);
    body->add_child(loose);
    polygon = loose;
    ASSERT_EQ(body->shape_owner_get_shape_count(owner_id()), 1);
    // The first point lies on the front face, at depth / 2 = 2 / 2 = 1, so the depth stored before
    // parenting was used.
    EXPECT_FLOAT_EQ(piece(0)->get_points()[0].z, 1);
    EXPECT_EQ(body->shape_owner_get_transform(owner_id()).origin, Vector3(0, 3, 0));
    EXPECT_EQ(body->shape_owner_get_owner(owner_id()), loose);

    loose->set_translation(Vector3(1, 0, 0));
    EXPECT_EQ(body->shape_owner_get_transform(owner_id()).origin, Vector3(1, 0, 0));

    body->remove_child(loose);
    // Lists the owners directly, since owner_id() would record a failure when there are none.
    List<uint32_t> owners;
    body->get_shape_owners(&owners);
    EXPECT_EQ(owners.size(), 0);
    // Parented again, the node belongs to the body once more, so the test does not free it by
    // hand.
    body->add_child(loose);
}

} // namespace
