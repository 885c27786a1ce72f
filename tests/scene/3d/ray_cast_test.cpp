#include "scene/3d/ray_cast.h"

#include <gtest/gtest.h>

#include "core/math/math_defs.h"
#include "scene/3d/area.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-3f;

void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, EPS) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, EPS) << "y";
    EXPECT_NEAR(p_actual.z, p_expected.z, EPS) << "z";
}

Ref<Shape> box(const Vector3 &p_extents) {
    Ref<BoxShape> shape;
    shape.instance();
    shape->set_extents(p_extents);
    return shape;
}

// A ray at the root, casting 5 down, above nothing until a test adds bodies.
class RayCastTest : public SceneTreeTest {
protected:
    RayCast *ray = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        ray = memnew(RayCast);
        ray->set_cast_to(Vector3(0, -5, 0));
        root()->add_child(ray);
    }

    // A collision object at p_position holding one box of p_extents.
    template <class T> T *add_box(const Vector3 &p_position, const Vector3 &p_extents, Node *p_parent = nullptr) {
        T *object = memnew(T);
        object->add_child(shape_node(box(p_extents)));
        object->set_translation(p_position);
        (p_parent ? p_parent : root())->add_child(object);
        return object;
    }
    // A floor whose top face lies at y = p_top, wide enough for every ray here.
    StaticBody *floor_at(float p_top) {
        return add_box<StaticBody>(Vector3(0, p_top - 0.5f, 0), Vector3(5, 0.5f, 5));
    }
    void frames(int p_count) {
        for (int i = 0; i < p_count; i++) {
            physics_frame(tree);
        }
    }
};

TEST_F(RayCastTest, AnEnabledRayReportsTheFirstHitEachFrameAndKeepsThePointAfterAMiss) {
    StaticBody *floor = floor_at(-2.5f);
    ray->set_translation(Vector3(1, 0, 2));
    frames(1);
    EXPECT_FALSE(ray->is_colliding()); // disabled: never cast

    ray->set_enabled(true);
    frames(1);
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), floor);
    EXPECT_EQ(ray->get_collider_shape(), 0);
    expect_vector(ray->get_collision_point(), Vector3(1, -2.5f, 2));
    expect_vector(ray->get_collision_normal(), Vector3(0, 1, 0));

    floor->set_translation(Vector3(0, -30, 0));
    frames(2);
    EXPECT_FALSE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), nullptr);
    expect_vector(ray->get_collision_point(), Vector3(1, -2.5f, 2)); // from the last hit
    expect_vector(ray->get_collision_normal(), Vector3(0, 1, 0));

    floor->set_translation(Vector3(0, -2, 0)); // top face at -1.5
    frames(2);
    ASSERT_TRUE(ray->is_colliding());
    expect_vector(ray->get_collision_point(), Vector3(1, -1.5f, 2));
    ray->set_enabled(false); // clears the flag only
    EXPECT_FALSE(ray->is_colliding());
    expect_vector(ray->get_collision_point(), Vector3(1, -1.5f, 2));
}

TEST_F(RayCastTest, TheNodesRotationAndScaleApplyToCastToAndAZeroRayIsAShortOneUp) {
    StaticBody *wall = add_box<StaticBody>(Vector3(3.5f, 0, 0), Vector3(0.5f, 5, 5)); // face at x = 3
    frames(1);
    // Turned 90° about +z, local -y points along +x; scaled 2, (0, -2, 0) reaches x = 4.
    ray->set_rotation(Vector3(0, 0, Math_PI / 2));
    ray->set_cast_to(Vector3(0, -2, 0));
    ray->force_raycast_update();
    EXPECT_FALSE(ray->is_colliding()); // reaches x = 2
    ray->set_scale(Vector3(2, 2, 2));
    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), wall);
    expect_vector(ray->get_collision_point(), Vector3(3, 0, 0));
    expect_vector(ray->get_collision_normal(), Vector3(-1, 0, 0));

    // A ceiling whose lower face is 0.005 above the ray: only the replacement ray of 0.01 up meets it.
    StaticBody *ceiling = add_box<StaticBody>(Vector3(0, 0.505f, 0), Vector3(1, 0.5f, 1));
    ray->set_transform(Transform());
    ray->set_cast_to(Vector3());
    frames(1);
    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), ceiling);
    expect_vector(ray->get_collision_point(), Vector3(0, 0.005f, 0));
    expect_vector(ray->get_collision_normal(), Vector3(0, -1, 0));
}

TEST_F(RayCastTest, AForcedCastWorksOnADisabledRayAndAFreedColliderReadsAsNull) {
    StaticBody *floor = floor_at(-1);
    frames(1);
    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), floor);

    memdelete(floor);
    frames(2);
    EXPECT_TRUE(ray->is_colliding()); // disabled: nobody cast again
    EXPECT_EQ(ray->get_collider(), nullptr);
    ray->force_raycast_update();
    EXPECT_FALSE(ray->is_colliding());
}

TEST_F(RayCastTest, AnExcludedBodyFreedLaterLeavesTheOtherExceptionsInPlace) {
    // "gone" is excepted first, so every lookup in the exceptions passes it; once freed, its
    // memory goes to the body made next. The upper floor stays excepted: the ray reaches the lower.
    StaticBody *gone = add_box<StaticBody>(Vector3(100, 0, 0), Vector3(1, 1, 1));
    StaticBody *upper = floor_at(-1);
    StaticBody *lower = floor_at(-3);
    ray->add_exception(gone);
    ray->add_exception(upper);
    const RID gone_rid = gone->get_rid();
    memdelete(gone);
    add_box<StaticBody>(Vector3(-100, 0, 0), Vector3(1, 1, 1));
    frames(1);

    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), lower);
    expect_vector(ray->get_collision_point(), Vector3(0, -3, 0));
    ray->remove_exception_rid(gone_rid); // found by the id it carries
    ray->remove_exception(upper);
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), upper);
}

TEST_F(RayCastTest, TheParentBodyStaysExcludedThroughClearExceptionsWhileExcludeParentHolds) {
    // The ray hangs under a body whose box lies across it, top face 1.5 below.
    StaticBody *holder = memnew(StaticBody);
    CollisionShape *holder_shape = shape_node(box(Vector3(5, 0.5f, 5)));
    holder_shape->set_translation(Vector3(0, -2, 0));
    holder->add_child(holder_shape);
    root()->add_child(holder);
    RayCast *held = memnew(RayCast);
    held->set_cast_to(Vector3(0, -5, 0));
    holder->add_child(held);
    frames(1);

    struct Step {
        const char *what;
        std::function<void()> act;
        bool hits;
    };
    const RID holder_rid = holder->get_rid();
    const Step steps[] = {
        {"entered under the body", [] {}, false},
        {"exclude_parent off, inside the tree", [&] { held->set_exclude_parent_body(false); }, true},
        {"cleared without exclude_parent", [&] { held->clear_exceptions(); }, true},
        {"exclude_parent on again", [&] { held->set_exclude_parent_body(true); }, false},
        {"cleared with exclude_parent: the parent is put back", [&] { held->clear_exceptions(); }, false},
        {"remove_exception", [&] { held->remove_exception(holder); }, true},
        {"add_exception", [&] { held->add_exception(holder); }, false},
        {"remove_exception_rid", [&] { held->remove_exception_rid(holder_rid); }, true},
        {"add_exception_rid", [&] { held->add_exception_rid(holder_rid); }, false},
        {"re-entered with exclude_parent off",
         [&] {
             holder->remove_child(held);
             held->set_exclude_parent_body(false); // outside the tree: stored only
             holder->add_child(held);
         },
         true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        held->force_raycast_update();
        EXPECT_EQ(held->is_colliding(), step.hits);
        if (step.hits) {
            EXPECT_EQ(held->get_collider(), holder);
            expect_vector(held->get_collision_point(), Vector3(0, -1.5f, 0));
        }
    }
}

TEST_F(RayCastTest, AreasAreHitOnlyWhenAskedAndTheMaskChoosesLayers) {
    StaticBody *floor = floor_at(-2.5f);
    Area *area = add_box<Area>(Vector3(0, -1, 0), Vector3(5, 0.25f, 5)); // top face at -0.75
    frames(1);

    struct Case {
        bool bodies, areas;
        uint32_t mask;
        Object *expected;
        float point_y;
    };
    const Case cases[] = {
        {true, false, 1, floor, -2.5f},
        {true, true, 1, area, -0.75f},
        {false, true, 1, area, -0.75f},
        {false, false, 1, nullptr, 0},
        {true, false, 2, nullptr, 0}, // the floor is on layer 1 only
        {true, false, 3, floor, -2.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bodies " << c.bodies << " areas " << c.areas << " mask " << c.mask);
        ray->set_collide_with_bodies(c.bodies);
        ray->set_collide_with_areas(c.areas);
        ray->set_collision_mask(c.mask);
        ray->force_raycast_update();
        EXPECT_EQ(ray->get_collider(), c.expected);
        EXPECT_EQ(ray->is_colliding(), c.expected != nullptr);
        if (c.expected) {
            expect_vector(ray->get_collision_point(), Vector3(0, c.point_y, 0));
            expect_vector(ray->get_collision_normal(), Vector3(0, 1, 0));
        }
    }
}

TEST_F(RayCastTest, BadArgumentsAreReportedAndChangeNothing) {
    {
        ReportCounter reports;
        ray->set_collision_mask_bit(32, true);
        EXPECT_FALSE(ray->get_collision_mask_bit(-1));
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().message, "Collision mask bit must be between 0 and 31 inclusive.");
        EXPECT_EQ(ray->get_collision_mask(), 1u);
    }
    ray->set_collision_mask_bit(31, true);
    EXPECT_TRUE(ray->get_collision_mask_bit(31));
    ray->set_collision_mask_bit(0, false);
    EXPECT_EQ(ray->get_collision_mask(), 0x80000000u);
    ray->set_collision_mask(1);

    StaticBody *floor = floor_at(-1);
    frames(1);
    Spatial *not_a_body = memnew(Spatial);
    root()->add_child(not_a_body);
    {
        ReportCounter reports;
        ray->add_exception(not_a_body); // ignored silently
        ray->remove_exception(not_a_body);
        EXPECT_EQ(reports.count(), 0);
        ray->add_exception(nullptr);
        ray->remove_exception(nullptr);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Parameter \"p_object\" is null.");
        EXPECT_EQ(reports.error(1), "Parameter \"p_object\" is null.");
    }
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), floor);

    // Outside the tree there is no world: the last result stays, and disabling still clears it.
    root()->remove_child(ray);
    {
        ReportCounter reports;
        ray->force_raycast_update();
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"w3d.is_null()\" is true.");
        EXPECT_EQ(reports.last().function, "_update_raycast_state");
    }
    EXPECT_TRUE(ray->is_colliding());
    ray->set_enabled(false);
    EXPECT_FALSE(ray->is_colliding());
    root()->add_child(ray);
}

TEST_F(RayCastTest, TheDebugMaterialIsMadeOnceAndTakesTheCustomOrTheTreesColour) {
    EXPECT_TRUE(ray->get_debug_material().is_null());
    ray->set_debug_shape_custom_color(Color(1, 0, 0, 1)); // no material yet: none is made
    EXPECT_TRUE(ray->get_debug_material().is_null());

    ray->update_debug_shape_material();
    Ref<SpatialMaterial> material = ray->get_debug_material();
    ASSERT_TRUE(material.is_valid());
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_UNSHADED));
    EXPECT_TRUE(material->get_feature(SpatialMaterial::FEATURE_TRANSPARENT));
    EXPECT_EQ(material->get_cull_mode(), SpatialMaterial::CULL_DISABLED);
    EXPECT_EQ(material->get_albedo(), Color(1, 0, 0, 1));

    // Only black with alpha 1 means "no custom colour": black at half alpha is used as it is.
    ray->set_debug_shape_custom_color(Color(0, 0, 0, 0.5f));
    EXPECT_EQ(ray->get_debug_material(), material);
    EXPECT_EQ(material->get_albedo(), Color(0, 0, 0, 0.5f));
    ray->set_debug_shape_custom_color(Color(0, 0, 0, 1));
    EXPECT_EQ(material->get_albedo(), Color(0, 0.6f, 0.7f, 0.42f)); // the collision shape colour

    // Outside the tree there is no colour to take: the albedo stays, nothing is reported.
    material->set_albedo(Color(0, 1, 0, 1));
    root()->remove_child(ray);
    ReportCounter reports;
    ray->update_debug_shape_material();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(material->get_albedo(), Color(0, 1, 0, 1));
    root()->add_child(ray);
}

// The debug mesh of the ray: a line surface and, above thickness 1, a 14-vertex strip.
TEST_F(RayCastTest, TheDebugMeshFollowsCastToAndThickness) {
    ray->_rebuild_debug_mesh(); // disabled: nothing is built
    EXPECT_EQ(ray->get_debug_shape(), nullptr);
    EXPECT_EQ(ray->get_child_count(), 0);

    ray->set_enabled(true);
    ray->_rebuild_debug_mesh();
    MeshInstance *shape = Object::cast_to<MeshInstance>(ray->get_debug_shape());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->get_parent(), ray);
    const Ref<Mesh> mesh = shape->get_mesh();
    ASSERT_EQ(mesh->get_surface_count(), 2); // thickness 2
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
    EXPECT_EQ(mesh->surface_get_primitive_type(1), Mesh::PRIMITIVE_TRIANGLE_STRIP);
    EXPECT_TRUE(ray->get_debug_material().is_valid());
    EXPECT_EQ(mesh->surface_get_material(0), ray->get_debug_material());
    EXPECT_EQ(mesh->surface_get_material(1), ray->get_debug_material());
    const PoolVector<Vector3> line = mesh->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0], Vector3());
    EXPECT_EQ(line[1], Vector3(0, -5, 0));
    // Along -y the perpendicular is (1, 0, 0) * 0.02. The strip starts at corner 4, a third of it
    // beside the end point, turned 45 degrees about the ray.
    PoolVector<Vector3> strip = mesh->surface_get_arrays(1)[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(strip.size(), 14);
    const float third = 0.02f / 3 * Math_SQRT12;
    expect_vector(strip[0], Vector3(third, -5, third));
    for (int i = 0; i < strip.size(); i++) {
        SCOPED_TRACE(i);
        const Vector3 v = strip[i];
        const bool near_end = v.y < -1;
        EXPECT_NEAR(Vector2(v.x, v.z).length(), near_end ? 0.02f / 3 : 0.02f, 1e-5f);
    }

    // Along z the second perpendicular, (0, -1, 0); a thickness of 9 is kept as given.
    ray->set_cast_to(Vector3(0, 0, 3));
    ray->set_debug_shape_thickness(9);
    EXPECT_EQ(ray->get_debug_shape_thickness(), 9);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    strip = mesh->surface_get_arrays(1)[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(strip.size(), 14);
    expect_vector(strip[2], Vector3(0.09f * Math_SQRT12, -0.09f * Math_SQRT12, 0)); // corner 0

    ray->set_debug_shape_thickness(1); // a line only
    ASSERT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
    ray->set_cast_to(Vector3()); // nothing to draw
    EXPECT_EQ(mesh->get_surface_count(), 0);
    EXPECT_EQ(ray->get_debug_shape(), shape); // kept and reused
}

TEST_F(RayCastTest, PropertiesCarryTheirHints) {
    List<PropertyInfo> list;
    ray->get_property_list(&list);
    auto find = [&](const char *p_name) {
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            if (e->get().name == p_name) {
                return e->get();
            }
        }
        return PropertyInfo();
    };
    EXPECT_EQ(find("collision_mask").hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
    EXPECT_EQ(find("collide_with_areas").hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
    EXPECT_EQ(find("collide_with_bodies").hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
    EXPECT_EQ(find("debug_shape_thickness").hint, PROPERTY_HINT_RANGE);
    EXPECT_EQ(text(find("debug_shape_thickness").hint_string), "1,5");
    EXPECT_EQ(find("debug_shape_custom_color").type, Variant::COLOR);
    ray->set_debug_shape_thickness(9); // the range is an editor hint only
    EXPECT_EQ(ray->get_debug_shape_thickness(), 9);
}

} // namespace
