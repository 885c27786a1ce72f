#include "scene/2d/cpu_particles_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/sprite.h"
#include "scene/resources/particles_material.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Settings under which no random number changes a particle: no spread, no randomness, a point
// emitter. The simulation is then worked out by hand.
class CPUParticles2DTest : public SpriteTreeTest {
protected:
    CPUParticles2D *make(int p_amount, float p_lifetime) {
        CPUParticles2D *node = memnew(CPUParticles2D);
        node->set_amount(p_amount);
        node->set_lifetime(p_lifetime);
        node->set_spread(0);
        return node;
    }
    // Uploads the instance buffer as the server's pre-draw signal would.
    static void upload(CPUParticles2D *p_node) { p_node->_update_render_thread(); }
    static Transform2D slot_transform(const CPUParticles2D *p_node, int p_slot) {
        return VisualServer::get_singleton()->multimesh_instance_get_transform_2d(p_node->get_multimesh(), p_slot);
    }
    static Color slot_color(const CPUParticles2D *p_node, int p_slot) {
        return VisualServer::get_singleton()->multimesh_instance_get_color(p_node->get_multimesh(), p_slot);
    }
    static Color slot_custom(const CPUParticles2D *p_node, int p_slot) {
        return VisualServer::get_singleton()->multimesh_instance_get_custom_data(p_node->get_multimesh(), p_slot);
    }
    // A slot of an inactive particle holds zeros only.
    static int active_slots(CPUParticles2D *p_node) {
        upload(p_node);
        int count = 0;
        for (int i = 0; i < p_node->get_amount(); i++) {
            if (slot_transform(p_node, i) != Transform2D(0, 0, 0, 0, 0, 0)) {
                count++;
            }
        }
        return count;
    }
    // The colour bytes of a slot in memory order. The headless storage reads the float's bits as
    // one packed 32-bit value with red in the high byte; undo that to see the bytes written.
    static std::vector<int> slot_bytes(const CPUParticles2D *p_node, int p_slot) {
        const Color c = slot_color(p_node, p_slot);
        const uint32_t bits = (uint32_t(std::lround(c.r * 255)) << 24) | (uint32_t(std::lround(c.g * 255)) << 16) |
                              (uint32_t(std::lround(c.b * 255)) << 8) | uint32_t(std::lround(c.a * 255));
        return {int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff), int(bits >> 24)};
    }
    // A node whose cycle has not started runs one frame in its first draw, with the tree's last
    // idle time: an idle step of 0 first makes that frame empty, so each test counts its steps.
    void enter(Node *p_node) {
        frame(0, 0);
        root()->add_child(p_node);
    }
    void frames(int p_count, float p_idle) {
        for (int i = 0; i < p_count; i++) {
            frame(p_idle, p_idle);
        }
    }
};

TEST_F(CPUParticles2DTest, ANewNodeEmitsEightParticlesWithItsDefaults) {
    CPUParticles2D *node = Object::cast_to<CPUParticles2D>(ClassDB::instance("CPUParticles2D"));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->is_emitting());
    EXPECT_TRUE(node->is_processing_internal());
    EXPECT_FALSE(node->is_transform_notification_enabled());
    EXPECT_EQ(node->get_amount(), 8);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(node->get_multimesh()), 8);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_mesh(node->get_multimesh()), node->get_quad_mesh());
    for (int i = 0; i < CPUParticles2D::PARAM_MAX; i++) {
        EXPECT_EQ(node->get_param(CPUParticles2D::Parameter(i)), i == CPUParticles2D::PARAM_SCALE ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(node->get("emission_shape"), Variant(0));
    EXPECT_EQ(node->get("flag_align_y"), Variant(false));
    node->set("angular_velocity", 30.0);
    node->set("scale_amount_random", 0.5);
    EXPECT_EQ(node->get_param(CPUParticles2D::PARAM_ANGULAR_VELOCITY), 30.0f);
    EXPECT_EQ(node->get_param_randomness(CPUParticles2D::PARAM_SCALE), 0.5f);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, AmountsOutsideOneToAMillionAreRefused) {
    CPUParticles2D *node = make(5, 1);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(node->get_multimesh()), 5);
    ReportCounter reports;
    const int refused[] = {0, -3, CPUParticles2D::MAX_AMOUNT + 1, INT32_MAX};
    for (int amount : refused) {
        node->set_amount(amount);
    }
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].message, "Amount of particles must be greater than 0.");
    EXPECT_EQ(reports.reports()[2].message, "Amount of particles must be at most 1000000.");
    EXPECT_EQ(node->get_amount(), 5);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(node->get_multimesh()), 5);
    node->set_amount(1);
    EXPECT_EQ(node->get_amount(), 1);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, IndexedAccessorsReportIndicesOutsideTheirEnumeration) {
    CPUParticles2D *node = memnew(CPUParticles2D);
    ReportCounter reports;
    node->set_param(CPUParticles2D::PARAM_MAX, 3);
    EXPECT_EQ(node->get_param(CPUParticles2D::PARAM_MAX), 0.0f);
    node->set_param_randomness(CPUParticles2D::Parameter(-1), 3);
    node->set_param_curve(CPUParticles2D::PARAM_MAX, Ref<Curve>());
    EXPECT_TRUE(node->get_param_curve(CPUParticles2D::PARAM_MAX).is_null());
    node->set_particle_flag(CPUParticles2D::FLAG_MAX, true);
    EXPECT_FALSE(node->get_particle_flag(CPUParticles2D::FLAG_MAX));
    node->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_MAX);
    node->set_lifetime(0);
    ASSERT_EQ(reports.count(), 9);
    EXPECT_EQ(reports.reports()[0].error, "Index p_param = 12 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.reports()[2].error, "Index p_param = -1 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.reports()[5].error, "Index p_flag = 3 is out of bounds (FLAG_MAX = 3).");
    EXPECT_EQ(reports.reports()[7].error, "Index p_shape = 5 is out of bounds (EMISSION_SHAPE_MAX = 5).");
    EXPECT_EQ(reports.reports()[8].message, "Particles lifetime must be greater than 0.");
    EXPECT_EQ(node->get_lifetime(), 1.0f);
    EXPECT_EQ(node->get_emission_shape(), CPUParticles2D::EMISSION_SHAPE_POINT);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, AFreshCurveGetsTheRangeOfItsParameter) {
    struct Case {
        CPUParticles2D::Parameter param;
        float min;
        float max;
        int points;
    };
    const Case cases[] = {
        {CPUParticles2D::PARAM_DAMPING, 0, 100, 2},          {CPUParticles2D::PARAM_ANGLE, -360, 360, 2},
        {CPUParticles2D::PARAM_ORBIT_VELOCITY, -500, 500, 2}, {CPUParticles2D::PARAM_RADIAL_ACCEL, -200, 200, 2},
        {CPUParticles2D::PARAM_HUE_VARIATION, -1, 1, 2},     {CPUParticles2D::PARAM_ANIM_SPEED, 0, 200, 2},
        {CPUParticles2D::PARAM_SCALE, 0, 1, 0},              {CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 0, 1, 0},
    };
    CPUParticles2D *node = memnew(CPUParticles2D);
    for (const Case &c : cases) {
        Ref<Curve> curve;
        curve.instance();
        node->set_param_curve(c.param, curve);
        EXPECT_EQ(node->get_param_curve(c.param), curve);
        EXPECT_EQ(curve->get_point_count(), c.points) << c.param;
        EXPECT_EQ(curve->get_min_value(), c.min) << c.param;
        EXPECT_EQ(curve->get_max_value(), c.max) << c.param;
        if (c.points == 2) {
            EXPECT_EQ(curve->get_point_position(0), Vector2(0, 1));
            EXPECT_EQ(curve->get_point_position(1), Vector2(1, 1));
        }
    }
    // A curve already shaped is left alone, also when set twice.
    Ref<Curve> shaped;
    shaped.instance();
    shaped->set_max_value(5);
    node->set_param_curve(CPUParticles2D::PARAM_ANGLE, shaped);
    node->set_param_curve(CPUParticles2D::PARAM_ANGLE, shaped);
    EXPECT_EQ(shaped->get_point_count(), 0);
    EXPECT_EQ(shaped->get_min_value(), 0.0f);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, ALaunchedParticleFallsUnderGravityStepByStep) {
    // One particle born at once, 100 px/s along x, gravity 98 down; steps of 0.1 s. Its first step
    // moves it by the launch velocity only (birth at the cycle's start); each later one adds 9.8 to
    // the vertical speed before moving: x = 10 n, y = 0.98 (0 + 1 + ... + (n - 1)).
    CPUParticles2D *node = make(1, 10);
    node->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100);
    enter(node);
    frames(3, 0.1f);
    upload(node);
    const Transform2D t = slot_transform(node, 0);
    EXPECT_NEAR(t.get_origin().x, 30.0f, 1e-3);
    EXPECT_NEAR(t.get_origin().y, 2.94f, 1e-3);
    EXPECT_EQ(t.elements[0], Vector2(1, -0.0f)); // rotation 0, scale 1
    EXPECT_EQ(t.elements[1], Vector2(0, 1));
    // White turns (0.999, 0.999, 1.0) through the hue rotation: bytes 254, 254, 255, 255.
    EXPECT_EQ(slot_bytes(node, 0), (std::vector<int>{254, 254, 255, 255}));
    // Custom data: age over the node's lifetime (0.2 s of 10).
    EXPECT_NEAR(slot_custom(node, 0).g, 0.02f, 1e-6);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, PreprocessingRunsThirtyHertzStepsBeforeTheFirstFrame) {
    // 0.1 s ahead at 0.033333335 s per step is three steps (the last overshoots), then the frame's
    // own step: x = 3 * 3.3333 + 10, y = 0.108889 + 0.217778 (preprocess) + 16.3333 * 0.1.
    CPUParticles2D *node = make(1, 10);
    node->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100);
    node->set_pre_process_time(0.1f);
    enter(node);
    frames(1, 0.1f);
    upload(node);
    EXPECT_NEAR(slot_transform(node, 0).get_origin().x, 20.0f, 1e-3);
    EXPECT_NEAR(slot_transform(node, 0).get_origin().y, 1.96f, 1e-3);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, PreprocessTimesAreHeldToTheirRangeAndEveryLoopEnds) {
    CPUParticles2D *node = make(1, 1);
    node->set_pre_process_time(2.0e6f);
    EXPECT_EQ(node->get_pre_process_time(), CPUParticles2D::MAX_PRE_PROCESS_TIME);
    node->set_pre_process_time(-5);
    EXPECT_EQ(node->get_pre_process_time(), 0.0f);
    node->set_pre_process_time(NAN);
    EXPECT_EQ(node->get_pre_process_time(), 0.0f);

    // A step of a nanosecond no longer changes 600 s (or a 0.1 s frame) in single precision: the
    // step budget ends both loops.
    node->set_pre_process_time(600);
    node->set_fixed_fps(1000000000);
    enter(node);
    frames(1, 0.1f);
    EXPECT_EQ(active_slots(node), 1);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, ParticlesAreBornAtTheirShareOfTheCycle) {
    // Four particles over 1 s: born at 0, 0.25, 0.5 and 0.75 s into the cycle.
    CPUParticles2D *node = make(4, 1);
    enter(node);
    const int expected[] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 8; i++) {
        frames(1, 0.125f);
        EXPECT_EQ(active_slots(node), expected[i]) << "after step " << i + 1;
    }
    root()->remove_child(node);
    memdelete(node);

    // Explosiveness 1 puts every emission moment at 0: all are born in the first step.
    CPUParticles2D *burst = make(4, 1);
    burst->set_explosiveness_ratio(1);
    enter(burst);
    frames(1, 0.125f);
    EXPECT_EQ(active_slots(burst), 4);
    root()->remove_child(burst);
    memdelete(burst);
}

TEST_F(CPUParticles2DTest, AOneShotNodeEmitsOneCycleThenStopsOnceIdleLongEnough) {
    CPUParticles2D *node = make(4, 1);
    node->set_one_shot(true);
    enter(node);
    frames(4, 0.25f); // births at 0, 0.25, 0.5, 0.75
    EXPECT_TRUE(node->is_emitting());
    EXPECT_EQ(active_slots(node), 4);
    frames(1, 0.25f); // the cycle wraps: emission ends and particle 0 is not reborn
    EXPECT_FALSE(node->is_emitting());
    EXPECT_EQ(active_slots(node), 3);
    frames(3, 0.25f); // each of the others ends when its emission moment comes round again
    EXPECT_EQ(active_slots(node), 0);
    EXPECT_TRUE(node->is_processing_internal());
    frames(1, 0.25f); // 1.0 s idle, not yet more than 1.2 s
    EXPECT_TRUE(node->is_processing_internal());
    frames(1, 0.25f);
    EXPECT_FALSE(node->is_processing_internal());
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_visible_instances(node->get_multimesh()), 0);

    node->restart();
    EXPECT_TRUE(node->is_emitting());
    EXPECT_TRUE(node->is_processing_internal());
    frame(0, 0);
    frames(1, 0.25f);
    EXPECT_EQ(active_slots(node), 1);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_visible_instances(node->get_multimesh()), -1);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, FixedRateFramesRunAtMostOneTenthOfASecond) {
    // At 10 steps per second a 0.25 s frame runs one 0.1 s step, not two.
    CPUParticles2D *node = make(1, 10);
    node->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100);
    node->set_gravity(Vector2());
    node->set_fixed_fps(10);
    enter(node);
    frames(1, 0.25f);
    upload(node);
    EXPECT_NEAR(slot_transform(node, 0).get_origin().x, 10.0f, 1e-4);
    frames(1, 0.25f);
    upload(node);
    EXPECT_NEAR(slot_transform(node, 0).get_origin().x, 20.0f, 1e-4);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, FractionalDeltaMovesANewbornOnlyForThePartAfterItsBirth) {
    // Two particles over 1 s: the second is born at 0.5 s, inside the step from 0.4 to 0.6.
    for (bool fractional : {true, false}) {
        CPUParticles2D *node = make(2, 1);
        node->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100);
        node->set_gravity(Vector2());
        node->set_fractional_delta(fractional);
        enter(node);
        frames(3, 0.2f);
        upload(node);
        EXPECT_NEAR(slot_transform(node, 1).get_origin().x, fractional ? 10.0f : 20.0f, 1e-3) << fractional;
        root()->remove_child(node);
        memdelete(node);
    }
}

TEST_F(CPUParticles2DTest, ALifeShortenedToNothingEndsInsteadOfDividingByIt) {
    // With lifetime_randomness 1 a draw of exactly 1 (2^32 - 56 rounds to 1.0f) leaves a life span
    // of 0. Seeded so that the spawn's eighth draw, the life roll, is that one.
    CPUParticles2D *node = make(1, 1);
    node->set_lifetime_randomness(1);
    node->set_param(CPUParticles2D::PARAM_ANIM_SPEED, 1); // samples the life phase into the custom data
    enter(node);
    frame(0, 0); // the first draw, an empty step
    PCG32Generator check;
    check.seed_with(33778311);
    for (int i = 0; i < 7; i++) {
        (void)check.rand();
    }
    ASSERT_EQ(float(check.rand()) * 2.3283064e-10f, 1.0f);
    Math::seed(33778311);
    frames(1, 0.1f);
    EXPECT_EQ(active_slots(node), 1);
    frames(1, 0.1f);
    upload(node);
    EXPECT_EQ(active_slots(node), 0);
    EXPECT_FALSE(std::isnan(slot_custom(node, 0).b));
    root()->remove_child(node);
    memdelete(node);

    // The setter holds the randomness to 0 .. 1.
    CPUParticles2D *other = memnew(CPUParticles2D);
    const float given[] = {1.5f, -1.0f, NAN, 0.25f};
    const float kept[] = {1.0f, 0.0f, 0.0f, 0.25f};
    for (int i = 0; i < 4; i++) {
        other->set_lifetime_randomness(given[i]);
        EXPECT_EQ(other->get_lifetime_randomness(), kept[i]) << given[i];
    }
    memdelete(other);
}

TEST_F(CPUParticles2DTest, NaNAgesKeepTheLifetimeOrderWithinTheList) {
    // A NaN speed scale turns the living particles' ages NaN while the dead keep theirs; the
    // lifetime order must still be a strict order or the sort's unguarded scans leave the list.
    CPUParticles2D *node = make(64, 1);
    node->set_draw_order(CPUParticles2D::DRAW_ORDER_LIFETIME);
    enter(node);
    frames(5, 0.1f);
    node->set_speed_scale(NAN);
    frames(2, 0.1f);
    upload(node);
    EXPECT_EQ(node->get_amount(), 64);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, ColourChannelsAreClampedToBytes) {
    CPUParticles2D *node = make(1, 10);
    node->set_color(Color(2, -1, 0.5, 1));
    enter(node);
    frames(1, 0.1f);
    upload(node);
    // Red 2 - 0.0005 and green -1.0005 after the hue rotation; blue 0.5 gives 127.5, truncated.
    EXPECT_EQ(slot_bytes(node, 0), (std::vector<int>{255, 0, 127, 255}));
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, LifetimeOrderDrawsTheOldestFirst) {
    // Three particles over 0.75 s in steps of 0.25: after the fourth step the first is reborn (age
    // 0), the second is 0.5 s old and the third 0.25 s; custom.y is the age over 0.75.
    for (CPUParticles2D::DrawOrder order : {CPUParticles2D::DRAW_ORDER_INDEX, CPUParticles2D::DRAW_ORDER_LIFETIME}) {
        CPUParticles2D *node = make(3, 0.75f);
        node->set_draw_order(order);
        enter(node);
        frames(4, 0.25f);
        upload(node);
        const float expected_index[] = {0.0f, 0.5f / 0.75f, 0.25f / 0.75f};
        const float expected_lifetime[] = {0.5f / 0.75f, 0.25f / 0.75f, 0.0f};
        for (int slot = 0; slot < 3; slot++) {
            const float expected =
                order == CPUParticles2D::DRAW_ORDER_INDEX ? expected_index[slot] : expected_lifetime[slot];
            EXPECT_NEAR(slot_custom(node, slot).g, expected, 1e-6) << order << " slot " << slot;
        }
        root()->remove_child(node);
        memdelete(node);
    }
}

TEST_F(CPUParticles2DTest, CanvasSpaceParticlesStayWhereTheyWereEmitted) {
    for (bool local : {true, false}) {
        CPUParticles2D *node = make(1, 10);
        node->set_gravity(Vector2());
        node->set_use_local_coordinates(local);
        EXPECT_EQ(node->is_transform_notification_enabled(), !local);
        node->set_position(Vector2(100, 0));
        enter(node);
        frames(1, 0.1f);
        upload(node);
        EXPECT_EQ(slot_transform(node, 0).get_origin(), Vector2(0, 0)) << local;
        node->set_position(Vector2(150, 0));
        frames(1, 0.1f);
        upload(node);
        // In canvas space the particle stays at (100, 0), which is -50 from the moved node.
        EXPECT_EQ(slot_transform(node, 0).get_origin(), local ? Vector2(0, 0) : Vector2(-50, 0)) << local;
        root()->remove_child(node);
        memdelete(node);
    }
}

TEST_F(CPUParticles2DTest, EmissionShapesPlaceBirths) {
    CPUParticles2D *rect = make(16, 1);
    rect->set_explosiveness_ratio(1);
    rect->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_RECTANGLE);
    rect->set_emission_rect_extents(Vector2(10, 0));
    rect->set_gravity(Vector2());
    enter(rect);
    frames(1, 0.1f);
    upload(rect);
    for (int i = 0; i < 16; i++) {
        const Vector2 at = slot_transform(rect, i).get_origin();
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_LE(std::fabs(at.x), 10.0f);
    }
    root()->remove_child(rect);
    memdelete(rect);

    CPUParticles2D *sphere = make(16, 1);
    sphere->set_explosiveness_ratio(1);
    sphere->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_SPHERE);
    sphere->set_emission_sphere_radius(10);
    sphere->set_gravity(Vector2());
    enter(sphere);
    frames(1, 0.1f);
    upload(sphere);
    for (int i = 0; i < 16; i++) {
        EXPECT_LE(slot_transform(sphere, i).get_origin().length(), 10.0f + 1e-4);
    }
    root()->remove_child(sphere);
    memdelete(sphere);

    // Directed points: normals of another count leave the velocity unturned, colours of another
    // count leave the point colour white.
    CPUParticles2D *points = make(1, 10);
    points->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_DIRECTED_POINTS);
    PoolVector2Array at;
    at.push_back(Vector2(5, 5));
    PoolVector2Array normals;
    normals.push_back(Vector2(0, 1));
    normals.push_back(Vector2(1, 0));
    PoolColorArray colors;
    points->set_emission_points(at);
    points->set_emission_normals(normals);
    points->set_emission_colors(colors);
    points->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100);
    points->set_gravity(Vector2());
    enter(points);
    frames(1, 0.1f);
    upload(points);
    EXPECT_NEAR(slot_transform(points, 0).get_origin().x, 15.0f, 1e-4);
    EXPECT_NEAR(slot_transform(points, 0).get_origin().y, 5.0f, 1e-4);
    EXPECT_EQ(slot_bytes(points, 0), (std::vector<int>{254, 254, 255, 255}));
    // One normal per point: (0, 1) turns the x velocity to (N.x vx + N.y vy, N.y vx - N.x vy) = (0, 100).
    (void)normals.resize(1);
    points->set_emission_normals(normals);
    points->restart();
    frame(0, 0);
    frames(1, 0.1f);
    upload(points);
    EXPECT_NEAR(slot_transform(points, 0).get_origin().x, 5.0f, 1e-4);
    EXPECT_NEAR(slot_transform(points, 0).get_origin().y, 15.0f, 1e-4);
    root()->remove_child(points);
    memdelete(points);
}

TEST_F(CPUParticles2DTest, ACurveScalesParticlesOverTheirLife) {
    CPUParticles2D *node = make(1, 10);
    Ref<Curve> curve;
    curve.instance();
    (void)curve->add_point(Vector2(0, 0.5f));
    (void)curve->add_point(Vector2(1, 0.5f));
    node->set_param_curve(CPUParticles2D::PARAM_SCALE, curve);
    node->set_param(CPUParticles2D::PARAM_SCALE, 0); // multiplied by the curve, floored at 0.000001
    enter(node);
    frames(1, 0.1f);
    upload(node);
    EXPECT_NEAR(slot_transform(node, 0).elements[1].y, 0.000001f, 1e-9);
    node->set_param(CPUParticles2D::PARAM_SCALE, 1);
    frames(1, 0.1f);
    upload(node);
    EXPECT_NEAR(slot_transform(node, 0).elements[1].y, 0.5f, 1e-6);
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, TheQuadTakesTheTextureSizeAndAtlasRegion) {
    CPUParticles2D *node = memnew(CPUParticles2D);
    auto surface = [node](int p_array) {
        return VisualServer::get_singleton()->mesh_surface_get_arrays(node->get_quad_mesh(), 0)[p_array];
    };
    PoolVector2Array vertices = surface(VisualServer::ARRAY_VERTEX);
    ASSERT_EQ(vertices.size(), 4);
    EXPECT_EQ(vertices[0], Vector2(-0.5, -0.5));
    EXPECT_EQ(vertices[2], Vector2(0.5, 0.5));

    Ref<AtlasTexture> atlas;
    atlas.instance();
    atlas->set_atlas(blank_texture(64, 16));
    atlas->set_region(Rect2(16, 0, 16, 16));
    node->set_texture(atlas);
    vertices = surface(VisualServer::ARRAY_VERTEX);
    EXPECT_EQ(vertices[0], Vector2(-8, -8));
    EXPECT_EQ(vertices[2], Vector2(8, 8));
    const PoolVector2Array uvs = surface(VisualServer::ARRAY_TEX_UV);
    ASSERT_EQ(uvs.size(), 4);
    EXPECT_EQ(uvs[0], Vector2(0.25, 0));
    EXPECT_EQ(uvs[1], Vector2(0.5, 0));
    EXPECT_EQ(uvs[2], Vector2(0.5, 1));
    EXPECT_EQ(uvs[3], Vector2(0.25, 1));

    // A change of the texture's content rebuilds the quad; the old texture is no longer heard.
    atlas->set_region(Rect2(0, 0, 32, 16));
    EXPECT_EQ(PoolVector2Array(surface(VisualServer::ARRAY_VERTEX))[0], Vector2(-16, -8));
    node->set_texture(Ref<Texture>());
    EXPECT_EQ(PoolVector2Array(surface(VisualServer::ARRAY_VERTEX))[0], Vector2(-0.5, -0.5));
    atlas->set_region(Rect2(0, 0, 64, 16));
    EXPECT_EQ(PoolVector2Array(surface(VisualServer::ARRAY_VERTEX))[0], Vector2(-0.5, -0.5));
    memdelete(node);
}

TEST_F(CPUParticles2DTest, TheDrawPassAddsTheMultimeshWhileDrawingIsOn) {
    CPUParticles2D *node = make(2, 1);
    Ref<ImageTexture> texture = blank_texture(4, 4);
    node->set_texture(texture);
    enter(node);
    frames(1, 0.1f);
    const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(node->get_canvas_item());
    ASSERT_EQ(item->commands.size(), 1);
    ASSERT_EQ(item->commands[0]->type, RasterizerCanvas::Item::Command::TYPE_MULTIMESH);
    const auto *command = static_cast<const RasterizerCanvas::Item::CommandMultiMesh *>(item->commands[0]);
    EXPECT_EQ(command->multimesh, node->get_multimesh());
    EXPECT_EQ(command->texture, texture->get_rid());
    EXPECT_TRUE(VisualServer::get_singleton()->is_connected("frame_pre_draw", node, "_update_render_thread"));

    node->hide();
    frames(1, 0.1f);
    EXPECT_FALSE(VisualServer::get_singleton()->is_connected("frame_pre_draw", node, "_update_render_thread"));
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(CPUParticles2DTest, OnlyTheEmissionPropertiesOfTheShapeAreListed) {
    CPUParticles2D *node = memnew(CPUParticles2D);
    const char *names[] = {"emission_sphere_radius", "emission_rect_extents", "emission_points", "emission_normals",
                           "emission_colors"};
    struct Case {
        CPUParticles2D::EmissionShape shape;
        bool listed[5];
    };
    const Case cases[] = {
        {CPUParticles2D::EMISSION_SHAPE_POINT, {false, false, false, false, false}},
        {CPUParticles2D::EMISSION_SHAPE_SPHERE, {true, false, false, false, false}},
        {CPUParticles2D::EMISSION_SHAPE_RECTANGLE, {false, true, false, false, false}},
        {CPUParticles2D::EMISSION_SHAPE_POINTS, {false, false, true, false, true}},
        {CPUParticles2D::EMISSION_SHAPE_DIRECTED_POINTS, {false, false, true, true, true}},
    };
    for (const Case &c : cases) {
        node->set_emission_shape(c.shape);
        List<PropertyInfo> list;
        node->get_property_list(&list);
        for (int i = 0; i < 5; i++) {
            bool listed = false;
            for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
                listed = listed || (e->get().name == names[i] && e->get().usage != 0);
            }
            EXPECT_EQ(listed, c.listed[i]) << c.shape << " " << names[i];
        }
    }
    memdelete(node);
}

TEST_F(CPUParticles2DTest, TheAnimationWarningNeedsASheetMaterial) {
    CPUParticles2D *node = memnew(CPUParticles2D);
    EXPECT_EQ(text(node->get_configuration_warning()), "");
    node->set_param(CPUParticles2D::PARAM_ANIM_SPEED, 1);
    EXPECT_EQ(text(node->get_configuration_warning()), "- ");
    Ref<CanvasItemMaterial> sheet;
    sheet.instance();
    node->set_material(sheet);
    EXPECT_EQ(text(node->get_configuration_warning()), "- ");
    sheet->set_particles_animation(true);
    EXPECT_EQ(text(node->get_configuration_warning()), "");
    Ref<ShaderMaterial> shader;
    shader.instance();
    node->set_material(shader);
    EXPECT_EQ(text(node->get_configuration_warning()), "");
    memdelete(node);
}

TEST_F(CPUParticles2DTest, ConversionCopiesAParticles2DAndItsMaterial) {
    CPUParticles2D *node = memnew(CPUParticles2D);
    node->set_spread(10);
    Sprite *sprite = memnew(Sprite);
    ReportCounter reports;
    node->convert_from_particles(sprite);
    node->convert_from_particles(nullptr);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "Only Particles2D nodes can be converted to CPUParticles2D.");
    EXPECT_EQ(node->get_spread(), 10.0f);

    Particles2D *source = memnew(Particles2D);
    source->set_amount(16);
    source->set_lifetime(3);
    source->set_one_shot(true);
    source->set_explosiveness_ratio(0.5);
    source->set_fixed_fps(30);
    Ref<ParticlesMaterial> material;
    material.instance();
    material->set_spread(20);
    material->set_direction(Vector3(0, -1, 0));
    material->set_gravity(Vector3(1, 2, 3));
    material->set_param(ParticlesMaterial::PARAM_DAMPING, 7);
    material->set_emission_shape(ParticlesMaterial::EMISSION_SHAPE_RING); // no 2D counterpart: kept
    source->set_process_material(material);
    node->convert_from_particles(source);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(node->get_amount(), 16);
    EXPECT_EQ(active_slots(node), 0);
    EXPECT_EQ(node->get_lifetime(), 3.0f);
    EXPECT_TRUE(node->get_one_shot());
    EXPECT_EQ(node->get_explosiveness_ratio(), 0.5f);
    EXPECT_EQ(node->get_fixed_fps(), 30);
    EXPECT_EQ(node->get_spread(), 20.0f);
    EXPECT_EQ(node->get_direction(), Vector2(0, -1));
    EXPECT_EQ(node->get_gravity(), Vector2(1, 2));
    EXPECT_EQ(node->get_param(CPUParticles2D::PARAM_DAMPING), 7.0f);
    EXPECT_EQ(node->get_emission_shape(), CPUParticles2D::EMISSION_SHAPE_POINT);
    EXPECT_FALSE(node->is_emitting()); // the stub particle storage never reports emission

    memdelete(source);
    memdelete(sprite);
    memdelete(node);
}

} // namespace
