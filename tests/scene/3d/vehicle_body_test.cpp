#include "scene/3d/vehicle_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-4f;

Ref<Shape> box(const Vector3 &p_extents) {
    Ref<BoxShape> shape;
    shape.instance();
    shape->set_extents(p_extents);
    return shape;
}

// A floor whose top lies at y = 0 and a 40 kg vehicle above it with a chassis box 2 × 1 × 4 and
// four wheels 0.5 below its origin, in the order front-left, front-right, rear-left, rear-right
// (front is +z). The wheels are stiff enough (50 per unit of mass) for four of them to carry the
// body: at rest each compresses (40 × 9.8 / 4) / (50 × 40) = 0.049 from its rest length 0.15.
class VehicleBodyTest : public SceneTreeTest {
protected:
    StaticBody *floor = nullptr;
    VehicleBody *vehicle = nullptr;
    VehicleWheel *wheels[4] = {};

    void SetUp() override {
        SceneTreeTest::SetUp();
        floor = memnew(StaticBody);
        floor->set_name("Floor");
        floor->add_child(shape_node(box(Vector3(100, 0.5f, 100))));
        floor->set_translation(Vector3(0, -0.5f, 0));
        root()->add_child(floor);

        vehicle = memnew(VehicleBody);
        vehicle->add_child(shape_node(box(Vector3(1, 0.5f, 2))));
        vehicle->set_translation(Vector3(0, 1.1f, 0));
        const Vector3 mounts[4] = {Vector3(1, -0.5f, 1.5f), Vector3(-1, -0.5f, 1.5f), Vector3(1, -0.5f, -1.5f),
                                   Vector3(-1, -0.5f, -1.5f)};
        for (int i = 0; i < 4; i++) {
            wheels[i] = memnew(VehicleWheel);
            wheels[i]->set_translation(mounts[i]);
            wheels[i]->set_suspension_stiffness(50);
            wheels[i]->set_use_as_traction(i >= 2);
            wheels[i]->set_use_as_steering(i < 2);
            vehicle->add_child(wheels[i]);
        }
        root()->add_child(vehicle);
    }

    void frames(int p_count, float p_step = 1.0f / 60) {
        for (int i = 0; i < p_count; i++) {
            physics_frame(tree, p_step);
        }
    }
};

TEST_F(VehicleBodyTest, OnAFlatFloorItAcceleratesWithEngineForceAndStopsWithBrake) {
    frames(120);
    for (VehicleWheel *wheel : wheels) {
        EXPECT_TRUE(wheel->is_in_contact());
        EXPECT_EQ(wheel->get_contact_body(), floor);
        EXPECT_FLOAT_EQ(wheel->get_skidinfo(), 1.0f);
    }
    EXPECT_NEAR(vehicle->get_linear_velocity().length(), 0.0f, 0.05f); // settled on its springs

    // Two traction wheels push 200 each: 400 / 40 = 10 along +z, less the space's damping of 0.1
    // a second (about 5 % over the second).
    vehicle->set_engine_force(200);
    frames(60);
    const float speed = vehicle->get_linear_velocity().z;
    EXPECT_GT(speed, 9.0f);
    EXPECT_LT(speed, 10.0f);
    EXPECT_NEAR(vehicle->get_linear_velocity().x, 0.0f, 0.01f);
    EXPECT_GT(vehicle->get_translation().z, 4.0f);
    // A rolling wheel turns v / r radians a second: rpm = v / 0.5 × 60 / 2π.
    EXPECT_NEAR(wheels[2]->get_rpm(), speed / 0.5f * 60 / (2 * Math_PI), 0.05f * speed / 0.5f * 60 / (2 * Math_PI));
    EXPECT_NEAR(wheels[0]->get_rpm(), wheels[2]->get_rpm(), 1.0f); // the front wheels roll too

    // Four wheels braking 1 a step take 4 / 40 = 0.1 off the speed each step (stopped in under
    // 100 steps); once stopped the brake holds the vehicle.
    vehicle->set_engine_force(0);
    vehicle->set_brake(1);
    const float braking_from = vehicle->get_translation().z;
    frames(100);
    // From about 9.5 at 6 a second squared: some 7.5 further on.
    EXPECT_GT(vehicle->get_translation().z - braking_from, 5.0f);
    EXPECT_LT(vehicle->get_translation().z - braking_from, 9.0f);
    // Each braking wheel cancels the whole relative speed by itself, so the stop rocks a little
    // before it settles.
    EXPECT_LT(std::fabs(vehicle->get_linear_velocity().z), 0.3f);
    const float stopped_at = vehicle->get_translation().z;
    frames(100);
    EXPECT_NEAR(vehicle->get_linear_velocity().z, 0.0f, 0.05f);
    EXPECT_NEAR(vehicle->get_translation().z, stopped_at, 0.1f);
    EXPECT_NEAR(wheels[2]->get_rpm(), 0.0f, 1.0f);
}

TEST_F(VehicleBodyTest, MotionControlsFanOutToTheWheelsRegisteredAtTheTime) {
    vehicle->set_engine_force(100);
    vehicle->set_brake(1);
    vehicle->set_steering(0.25f);
    const float engine[4] = {0, 0, 100, 100};
    const float steer[4] = {0.25f, 0.25f, 0, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(wheels[i]->get_engine_force(), engine[i]) << i;
        EXPECT_FLOAT_EQ(wheels[i]->get_brake(), 1.0f) << i;
        EXPECT_FLOAT_EQ(wheels[i]->get_steering(), steer[i]) << i;
    }

    // A wheel that registers later keeps its own values; the flag changes nothing by itself.
    VehicleWheel *late = memnew(VehicleWheel);
    late->set_use_as_traction(true);
    vehicle->add_child(late);
    EXPECT_FLOAT_EQ(late->get_engine_force(), 0.0f);
    wheels[0]->set_use_as_traction(true);
    EXPECT_FLOAT_EQ(wheels[0]->get_engine_force(), 0.0f);
    vehicle->set_engine_force(50);
    EXPECT_FLOAT_EQ(late->get_engine_force(), 50.0f);
    EXPECT_FLOAT_EQ(wheels[0]->get_engine_force(), 50.0f);

    // Leaving the tree unregisters: the body's setter no longer reaches it.
    vehicle->remove_child(late);
    vehicle->set_engine_force(10);
    EXPECT_FLOAT_EQ(late->get_engine_force(), 50.0f);
    memdelete(late);
}

TEST_F(VehicleBodyTest, AWheelOutOfReachHangsAtRestLengthWithoutContact) {
    vehicle->set_gravity_scale(0);
    vehicle->set_translation(Vector3(0, 10, 0));
    frames(3);
    for (VehicleWheel *wheel : wheels) {
        EXPECT_FALSE(wheel->is_in_contact());
        EXPECT_EQ(wheel->get_contact_body(), nullptr);
        EXPECT_FLOAT_EQ(wheel->get_skidinfo(), 1.0f);
        EXPECT_FLOAT_EQ(wheel->get_rpm(), 0.0f);
    }
    // At the rest length 0.15 along its -y from where it was mounted.
    const Vector3 origin = wheels[1]->get_transform().origin;
    EXPECT_NEAR(origin.x, -1.0f, EPS);
    EXPECT_NEAR(origin.y, -0.65f, EPS);
    EXPECT_NEAR(origin.z, 1.5f, EPS);
    EXPECT_NEAR(vehicle->get_linear_velocity().length(), 0.0f, EPS); // no impulse without contact
}

TEST_F(VehicleBodyTest, TheContactBodyIsNeverHandedOutOnceFreed) {
    frames(2);
    ASSERT_EQ(wheels[0]->get_contact_body(), floor);
    memdelete(floor);
    EXPECT_EQ(wheels[0]->get_contact_body(), nullptr);
    EXPECT_TRUE(wheels[0]->is_in_contact()); // the state of the last step
}

// A step of no time must not turn the spin rate into NaN (the rate divides by the step).
TEST_F(VehicleBodyTest, AStepOfNoTimeReportsNoSpin) {
    frames(30);
    vehicle->set_engine_force(200);
    frames(10);
    ASSERT_GT(wheels[2]->get_rpm(), 0.0f);
    // A frame of no time sets the space's step to 0; the state handed over then carries it.
    frames(1, 0);
    PhysicsDirectBodyState *state = PhysicsServer::get_singleton()->body_get_direct_state(vehicle->get_rid());
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->get_step(), 0.0f);
    vehicle->_direct_state_changed(state);
    for (VehicleWheel *wheel : wheels) {
        EXPECT_FALSE(std::isnan(wheel->get_rpm()));
        EXPECT_FLOAT_EQ(wheel->get_rpm(), 0.0f);
    }
}

TEST(VehicleWheelTest, ARadiusOfZeroOrLessIsRefused) {
    VehicleWheel wheel;
    for (float radius : {0.0f, -1.0f, NAN}) {
        ReportCounter reports;
        wheel.set_radius(radius);
        EXPECT_EQ(reports.count(), 1) << radius;
        EXPECT_FLOAT_EQ(wheel.get_radius(), 0.5f) << radius;
    }
    wheel.set_radius(0.25f);
    EXPECT_FLOAT_EQ(wheel.get_radius(), 0.25f);
}

TEST(VehicleWheelTest, SuspensionTravelIsKeptInHundredths) {
    VehicleWheel wheel;
    EXPECT_FLOAT_EQ(wheel.get_suspension_travel(), 5.0f);
    wheel.set_suspension_travel(0.2f);
    EXPECT_FLOAT_EQ(wheel.get_suspension_travel(), 0.2f);
}

TEST_F(VehicleBodyTest, AWheelUnderAnotherNodeStaysUnregistered) {
    Spatial *holder = memnew(Spatial);
    VehicleWheel *stray = memnew(VehicleWheel);
    holder->add_child(stray);
    root()->add_child(holder);
    frames(2);
    EXPECT_FALSE(stray->is_in_contact());
    EXPECT_EQ(stray->get_contact_body(), nullptr);
    EXPECT_EQ(text(stray->get_configuration_warning()), ""); // the inherited text is empty
    EXPECT_EQ(text(wheels[0]->get_configuration_warning()), "");

    // Moving it under the vehicle registers it, mounted from its local transform of that moment.
    stray->set_translation(Vector3(0, -0.5f, 0));
    holder->remove_child(stray);
    vehicle->add_child(stray);
    frames(2);
    EXPECT_TRUE(stray->is_in_contact());
}

TEST(VehicleBodyRegistrationTest, PropertiesInTheirGroups) {
    struct Case {
        const char *type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
            {"VehicleBody", {"Motion", "engine_force", "brake", "steering"}},
            {"VehicleWheel",
             {"Per-Wheel Motion", "engine_force", "brake", "steering", "VehicleBody Motion", "use_as_traction",
              "use_as_steering", "Wheel", "wheel_roll_influence", "wheel_radius", "wheel_rest_length",
              "wheel_friction_slip", "Suspension", "suspension_travel", "suspension_stiffness",
              "suspension_max_force", "Damping", "damping_compression", "damping_relaxation"}},
    };
    for (const Case &c : cases) {
        List<PropertyInfo> properties;
        ClassDB::get_property_list(c.type, &properties, true);
        std::vector<std::string> names;
        for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
            names.push_back(text(e->get().name));
        }
        EXPECT_EQ(names, c.names) << c.type;
    }
}

} // namespace
