#include "scene/3d/spring_arm.h"

#include <gtest/gtest.h>

#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_test_utils.h"

namespace {

constexpr float EPS = 1e-3f;

void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected, float p_eps = EPS) {
    EXPECT_NEAR(p_actual.x, p_expected.x, p_eps) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, p_eps) << "y";
    EXPECT_NEAR(p_actual.z, p_expected.z, p_eps) << "z";
}

// An arm at the root along +z, 5 long, with one child turned a quarter about y; a wall that a
// test can put across the arm.
class SpringArmTest : public SceneTreeTest {
protected:
    SpringArm *arm = nullptr;
    Spatial *child = nullptr;
    const Basis child_basis = Basis(Vector3(0, 1, 0), Math_PI / 2);

    void SetUp() override {
        SceneTreeTest::SetUp();
        arm = memnew(SpringArm);
        arm->set_length(5);
        child = memnew(Spatial);
        child->set_transform(Transform(child_basis, Vector3()));
        arm->add_child(child);
        root()->add_child(arm);
    }

    // A wall 10 × 10 whose near face lies at z = p_face.
    StaticBody *wall_at(float p_face) {
        Ref<BoxShape> box;
        box.instance();
        box->set_extents(Vector3(5, 5, 0.5f));
        StaticBody *wall = memnew(StaticBody);
        wall->add_child(shape_node(box));
        wall->set_translation(Vector3(0, 0, p_face + 0.5f));
        root()->add_child(wall);
        return wall;
    }
};

TEST_F(SpringArmTest, UnobstructedChildrenSitAtTheFullLengthKeepingTheirRotation) {
    EXPECT_FLOAT_EQ(arm->get_hit_length(), 0.0f); // before the first physics frame
    arm->set_translation(Vector3(1, 2, 3));
    physics_frame(tree);
    EXPECT_FLOAT_EQ(arm->get_hit_length(), 5.0f);
    expect_vector(child->get_global_transform().origin, Vector3(1, 2, 8));
    EXPECT_TRUE(child->get_global_transform().basis.is_equal_approx(child_basis));
}

TEST_F(SpringArmTest, ShortensAgainstAWall) {
    wall_at(3);
    physics_frame(tree);
    // Ray mode: the hit distance less the margin.
    EXPECT_NEAR(arm->get_hit_length(), 2.99f, EPS);
    expect_vector(child->get_global_transform().origin, Vector3(0, 0, 2.99f));
    EXPECT_TRUE(child->get_global_transform().basis.is_equal_approx(child_basis));

    // Shape mode ignores the margin: a sphere of radius 0.5 stops with its centre 0.5 short.
    Ref<SphereShape> sphere;
    sphere.instance();
    sphere->set_radius(0.5f);
    arm->set_shape(sphere);
    arm->set_margin(1);
    physics_frame(tree);
    EXPECT_NEAR(arm->get_hit_length(), 2.5f, 0.02f);
    expect_vector(child->get_global_transform().origin, Vector3(0, 0, arm->get_hit_length()));
    EXPECT_LE(arm->get_hit_length(), 2.5f); // safe: never inside the wall
}

TEST_F(SpringArmTest, ExcludedObjectsAndTheMaskLetTheArmThrough) {
    StaticBody *wall = wall_at(3);
    arm->add_excluded_object(wall->get_rid());
    physics_frame(tree);
    EXPECT_FLOAT_EQ(arm->get_hit_length(), 5.0f);

    EXPECT_TRUE(arm->remove_excluded_object(wall->get_rid()));
    EXPECT_FALSE(arm->remove_excluded_object(wall->get_rid())); // no longer there
    physics_frame(tree);
    EXPECT_NEAR(arm->get_hit_length(), 2.99f, EPS);

    arm->set_collision_mask(2); // the wall is on layer 1 only
    physics_frame(tree);
    EXPECT_FLOAT_EQ(arm->get_hit_length(), 5.0f);
}

// The direction is not normalised, so a scale of 2 doubles the arm in the world; a hit must
// still stop the children at the hit less the margin, not at twice that (past the wall).
TEST_F(SpringArmTest, AScaledArmReachesTwiceAsFarAndStopsAtTheWall) {
    arm->set_scale(Vector3(2, 2, 2));
    arm->set_length(1);
    physics_frame(tree);
    EXPECT_FLOAT_EQ(arm->get_hit_length(), 1.0f);
    expect_vector(child->get_global_transform().origin, Vector3(0, 0, 2));

    arm->set_length(5);
    wall_at(3);
    physics_frame(tree);
    expect_vector(child->get_global_transform().origin, Vector3(0, 0, 2.99f));
    EXPECT_NEAR(arm->get_hit_length(), 1.495f, EPS); // in the arm's own units
}

TEST_F(SpringArmTest, ANegativeLengthKeepsTheChildrenBehindTheArmOnTheSideItCast) {
    arm->set_length(-5);
    EXPECT_FLOAT_EQ(arm->get_length(), -5.0f); // stored unclamped
    wall_at(3); // on the other side: not in the way
    Ref<BoxShape> box;
    box.instance();
    box->set_extents(Vector3(5, 5, 0.5f));
    StaticBody *back_wall = memnew(StaticBody);
    back_wall->add_child(shape_node(box));
    back_wall->set_translation(Vector3(0, 0, -2.5f)); // near face at z = -2
    root()->add_child(back_wall);
    physics_frame(tree);
    EXPECT_NEAR(arm->get_hit_length(), -1.99f, EPS);
    expect_vector(child->get_global_transform().origin, Vector3(0, 0, -1.99f));
}

TEST(SpringArmRegistrationTest, PropertiesInOrderWithTheirHints) {
    List<PropertyInfo> properties;
    ClassDB::get_property_list("SpringArm", &properties, true);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        names.push_back(text(e->get().name));
        if (e->get().name == "shape") {
            EXPECT_EQ(e->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
            EXPECT_EQ(text(e->get().hint_string), "Shape");
        }
        if (e->get().name == "collision_mask") {
            EXPECT_EQ(e->get().hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"collision_mask", "shape", "spring_length", "margin"}));
}

} // namespace
