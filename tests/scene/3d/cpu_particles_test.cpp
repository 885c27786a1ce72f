/*
 * Runs CPUParticles through simulations worked out by hand and checks what reaches the headless
 * visual server. A simulation test makes a node, changes its settings, puts it in the tree with
 * enter(), advances it with frames() and then reads slots of its multimesh. The slot readers first
 * call the node's render update, since the multimesh could otherwise still hold older data. Tests
 * of settings, listed properties or conversion stay outside the tree and delete their node
 * themselves; a node that was entered is left to the tree.
 */
#include "scene/3d/cpu_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/config/engine.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/3d/particles.h"
#include "scene/resources/particles_material.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A running tree with an Engine (the step reads its physics rate). The particles are made with no
// spread and no randomness, so the simulation is worked out by hand.
class CPUParticlesTest : public SceneTreeTest {
protected:
    // Set only when SetUp() had to make the engine itself. Null means the singleton has another
    // owner and TearDown() must leave it alone.
    Engine *own_engine = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        // A fixed seed lets tests that draw random numbers, such as the one with lifetime
        // randomness, repeat the same run.
        Math::seed(46);
    }
    // The base teardown runs first so that the engine still exists while the tree goes away.
    void TearDown() override {
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
    }

    // Returns a node outside the tree, owned by the caller. With a spread of 0 a particle leaves
    // exactly along the emission direction, so a test can expect x = speed × time and no sideways
    // part.
    static CPUParticles *make(int p_amount, float p_lifetime) {
        CPUParticles *node = memnew(CPUParticles);
        node->set_amount(p_amount);
        node->set_lifetime(p_lifetime);
        node->set_spread(0);
        return node;
    }
    // The node's first frame runs on entering the tree with the tree's last idle time: an idle
    // step of 0 first makes that frame empty, so each test counts its own steps.
    void enter(Node *p_node) {
        frame(0, 0);
        root()->add_child(p_node);
    }
    // Advances p_count × p_idle seconds, so frames(8, 0.1f) is 0.8 s. Successive calls in a test
    // add up.
    void frames(int p_count, float p_idle) {
        for (int i = 0; i < p_count; i++) {
            frame(p_idle, p_idle);
        }
    }
    static Transform slot_transform(CPUParticles *p_node, int p_slot) {
        p_node->_update_render_thread(); // as the server's pre-draw signal would
        return VisualServer::get_singleton()->multimesh_instance_get_transform(p_node->get_multimesh(), p_slot);
    }
    // An unused slot is recognised by a basis of nine exact zeros, so the count holds only while
    // live particles have a scale other than zero.
    static int active_slots(CPUParticles *p_node) {
        int count = 0;
        for (int i = 0; i < p_node->get_amount(); i++) {
            if (slot_transform(p_node, i).basis != Basis(0, 0, 0, 0, 0, 0, 0, 0, 0)) {
                count++;
            }
        }
        return count;
    }
    // The colour bytes of a slot in memory order. The headless storage reads the float's bits as
    // one packed 32-bit value with red in the high byte; undo that to see the bytes written.
    static std::vector<int> slot_bytes(CPUParticles *p_node, int p_slot) {
        p_node->_update_render_thread();
        const Color c = VisualServer::get_singleton()->multimesh_instance_get_color(p_node->get_multimesh(), p_slot);
        // Rounding matters: a byte n comes back as the float n / 255, and 255 times that may land
        // just under n, which a plain cast would turn into n - 1.
        const uint32_t bits = (uint32_t(std::lround(c.r * 255)) << 24) | (uint32_t(std::lround(c.g * 255)) << 16) |
                              (uint32_t(std::lround(c.b * 255)) << 8) | uint32_t(std::lround(c.a * 255));
        return {int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff), int(bits >> 24)};
    }
    // The transform held by the server for this instance, which can differ from the node's own: in
    // world coordinates it stays at the identity while the node moves.
    static Transform instance_transform(const VisualInstance *p_node) {
        return VisualComponents::scene->instance_owner.get(p_node->get_instance())->transform;
    }
};

// The tolerance of 1e-4 leaves room for rounding in repeated single-precision steps. A failed axis
// does not stop the test, so the other axes are still reported.
void expect_near(const Vector3 &p_actual, const Vector3 &p_expected, const char *p_what) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-4) << p_what;
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-4) << p_what;
    EXPECT_NEAR(p_actual.z, p_expected.z, 1e-4) << p_what;
}

TEST_F(CPUParticlesTest, ANewNodeEmitsEightParticlesIntoItsMultimesh) {
    // Made by class name, so a class that is not registered fails here too.
    CPUParticles *node = Object::cast_to<CPUParticles>(ClassDB::instance("CPUParticles"));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->is_emitting());
    EXPECT_TRUE(node->is_processing_internal());
    EXPECT_EQ(node->get_amount(), 8);
    EXPECT_EQ(node->get_base(), node->get_multimesh());
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(node->get_multimesh()), 8);
    EXPECT_EQ(node->get_aabb(), AABB());
    EXPECT_TRUE(node->is_class("GeometryInstance"));
    // Setting by property name goes through the binding. The orbit velocity is not listed while
    // the planar flag is off, yet it must still accept a value.
    node->set("orbit_velocity", 2.0);
    node->set("emission_ring_radius", 3.0);
    EXPECT_EQ(node->get_param(CPUParticles::PARAM_ORBIT_VELOCITY), 2.0f);
    EXPECT_EQ(node->get_emission_ring_radius(), 3.0f);
    memdelete(node);
}

TEST_F(CPUParticlesTest, RefusedSettingsReportAndKeepTheNode) {
    CPUParticles *node = make(5, 1);
    ReportCounter reports;
    // Above a million the 17 floats of each particle would ask for more than an int can count.
    const int refused_amounts[] = {0, -3, CPUParticles::MAX_AMOUNT + 1, INT32_MAX};
    for (int amount : refused_amounts) {
        node->set_amount(amount);
    }
    node->set_lifetime(0);
    node->set_lifetime(-1);
    node->set_param(CPUParticles::PARAM_MAX, 1);
    EXPECT_EQ(node->get_param(CPUParticles::PARAM_MAX), 0.0f);
    EXPECT_TRUE(node->get_param_curve(CPUParticles::Parameter(-1)).is_null());
    node->set_particle_flag(CPUParticles::FLAG_MAX, true);
    node->set_emission_shape(CPUParticles::EMISSION_SHAPE_MAX);
    node->set_draw_order(CPUParticles::DRAW_ORDER_MAX);
    // Each refused call gives one report, in call order: amounts at 0 to 3, lifetimes at 4 and 5,
    // the parameter setter at 6 and getter at 7, the curve getter at 8, then flag, shape and draw
    // order. This is an assertion because the lines below index into the list.
    ASSERT_EQ(reports.count(), 12);
    EXPECT_EQ(reports.reports()[0].message, "Amount of particles must be greater than 0.");
    EXPECT_EQ(reports.reports()[0].error, "Condition \"p_amount < 1\" is true.");
    EXPECT_EQ(reports.reports()[2].message, "Amount of particles must be at most 1000000.");
    EXPECT_EQ(reports.reports()[3].message, "Amount of particles must be at most 1000000.");
    EXPECT_EQ(reports.reports()[4].error, "Condition \"p_lifetime <= 0\" is true.");
    EXPECT_EQ(reports.reports()[4].message, "Particles lifetime must be greater than 0.");
    EXPECT_EQ(reports.reports()[6].error, "Index p_param = 12 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.reports()[8].error, "Index p_param = -1 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.reports()[9].error, "Index p_flag = 3 is out of bounds (FLAG_MAX = 3).");
    EXPECT_EQ(reports.reports()[10].error, "Index p_shape = 6 is out of bounds (EMISSION_SHAPE_MAX = 6).");
    EXPECT_EQ(reports.reports()[11].error, "Index p_order = 3 is out of bounds (DRAW_ORDER_MAX = 3).");
    // Node and server both keep the last accepted amount, so a refusal has to come before the
    // multimesh is resized.
    EXPECT_EQ(node->get_amount(), 5);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(node->get_multimesh()), 5);
    EXPECT_EQ(node->get_lifetime(), 1.0f);
    node->set_lifetime(0.001f);
    EXPECT_EQ(node->get_lifetime(), 0.001f);
    memdelete(node);
}

TEST_F(CPUParticlesTest, TimeSettingsAreHeldToTheirRanges) {
    CPUParticles *node = make(1, 1);
    struct Case {
        float given;
        float pre_process;
        float lifetime_randomness;
    };
    // Both setters get the same value. 5 lies inside the pre-process range of 0 to 600 s but above
    // the randomness range of 0 to 1, hence 5 and 1. NaN has to become 0: it fails every ordered
    // comparison, so a bare minimum and maximum check would let it through.
    const Case cases[] = {
        {-1, 0, 0}, {NAN, 0, 0}, {0.5f, 0.5f, 0.5f}, {5, 5, 1}, {1e9f, 600, 1}, {INFINITY, 600, 1},
    };
    for (const Case &c : cases) {
        node->set_pre_process_time(c.given);
        node->set_lifetime_randomness(c.given);
        EXPECT_EQ(node->get_pre_process_time(), c.pre_process) << c.given;
        EXPECT_EQ(node->get_lifetime_randomness(), c.lifetime_randomness) << c.given;
    }
    memdelete(node);
}

TEST_F(CPUParticlesTest, SlotsAreEmittedEvenlyOverTheCycle) {
    CPUParticles *node = make(8, 1);
    enter(node);
    EXPECT_EQ(active_slots(node), 0);
    // Slot i is due at i/8 of the cycle; each frame advances a tenth of it.
    struct Case {
        int frames;
        int active;
    };
    // The frames add up, so the checks fall at 0.1, 0.2, 0.4 and 0.8 s. At 0.4 s the slots due at
    // 0, 0.125, 0.25 and 0.375 are out, which makes 4; at 0.8 s the slots due up to 0.75 make 7.
    const Case cases[] = {{1, 1}, {1, 2}, {2, 4}, {4, 7}};
    for (const Case &c : cases) {
        frames(c.frames, 0.1f);
        EXPECT_EQ(active_slots(node), c.active) << c.frames;
    }
}

TEST_F(CPUParticlesTest, FullExplosivenessEmitsEverySlotAtOnce) {
    CPUParticles *node = make(8, 1);
    // A ratio of 1 moves the due times of the eight slots to the start of the cycle, so a single
    // frame emits them together.
    node->set_explosiveness_ratio(1);
    enter(node);
    frames(1, 0.1f);
    EXPECT_EQ(active_slots(node), 8);
}

TEST_F(CPUParticlesTest, OneShotStopsEmittingAtTheWrapAndShutsDownOnceIdle) {
    CPUParticles *node = make(8, 1);
    node->set_one_shot(true);
    enter(node);
    frames(8, 0.1f);
    EXPECT_TRUE(node->is_emitting());
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_visible_instances(node->get_multimesh()), -1);
    // Eleven frames reach 1.1 s, so rounding in the summed steps cannot leave the 1 s cycle short
    // of its end. Processing must outlast the wrap: slot 7, due at 0.875 s, lives until 1.875 s.
    frames(3, 0.1f); // the cycle wraps
    EXPECT_FALSE(node->is_emitting());
    EXPECT_TRUE(node->is_processing_internal());
    // 13 × 0.1 = 1.3 s passes the limit of 1.2 × 1 s. The visible count then goes from -1, which
    // draws every instance, to 0.
    frames(13, 0.1f); // idle for more than 1.2 lifetimes
    EXPECT_FALSE(node->is_processing_internal());
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_visible_instances(node->get_multimesh()), 0);
}

// Slot 0 of a single-particle system: emitted in the first step, moved by its velocity at once;
// gravity joins from the second step. After k steps of d: x = v·k·d, y = -g·d²·k(k-1)/2.
TEST_F(CPUParticlesTest, VelocityAndGravityIntegrateStepByStep) {
    // A lifetime of 10 s keeps the particle in its first life for the whole 0.5 s run. With k = 5,
    // d = 0.1 and g = 9.8, x = 10 × 0.5 = 5 and y = -9.8 × 0.01 × 10 = -0.98.
    CPUParticles *node = make(1, 10);
    node->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 10);
    enter(node);
    frames(5, 0.1f);
    expect_near(slot_transform(node, 0).origin, Vector3(5.0f, -0.98f, 0), "local");
    EXPECT_EQ(slot_transform(node, 0).basis, Basis());
}

TEST_F(CPUParticlesTest, WorldCoordinatesCarryTheEmissionAndKeepTheInstanceAtTheIdentity) {
    CPUParticles *node = make(1, 10);
    node->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 10);
    // Turned a quarter about Z: the emission direction +X becomes +Y in the world.
    node->set_transform(Transform(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(100, 0, 0)));
    node->set_use_local_coordinates(false);
    enter(node);
    frames(5, 0.1f);
    expect_near(slot_transform(node, 0).origin, Vector3(100, 5.0f - 0.98f, 0), "world");
    // The slots already hold world positions, so an instance that also carried the emitter's
    // transform would apply the offset of 100 twice.
    EXPECT_EQ(instance_transform(node), Transform());

    // Switching the mode inside the tree has to reach the server at once, in both directions, with
    // no frame in between.
    node->set_use_local_coordinates(true);
    EXPECT_EQ(instance_transform(node), node->get_global_transform());
    node->set_use_local_coordinates(false);
    EXPECT_EQ(instance_transform(node), Transform());
    node->set_translation(Vector3(1, 2, 3)); // moving the emitter does not move the instance
    // Transform changes are queued. Without this flush the node would not yet have been told of
    // the move, and the check below would prove nothing.
    tree->flush_transform_notifications();
    EXPECT_EQ(instance_transform(node), Transform());
}

TEST_F(CPUParticlesTest, PreProcessRunsWholeStepsAheadOnRestart) {
    CPUParticles *node = make(12, 1);
    node->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 10);
    node->set_gravity(Vector3());
    node->set_pre_process_time(0.1f);
    enter(node);
    // Three steps of 1/30 s: slot 0 (due at 0) travels 10 × 0.1, slot 1 (due at 1/12) is out.
    node->restart();
    // Slot 2 is due at 2/12 = 0.167 s, beyond the 0.1 s that were run, so exactly two slots are
    // out.
    EXPECT_EQ(active_slots(node), 2);
    EXPECT_NEAR(slot_transform(node, 0).origin.x, 1.0f, 1e-5);
}

TEST_F(CPUParticlesTest, PreProcessEndsAtAnyFixedRate) {
    CPUParticles *node = make(1, 1);
    // A step of half a nanosecond no longer changes 600 s left in single precision: the step
    // budget ends the loop.
    node->set_fixed_fps(2000000000);
    node->set_pre_process_time(600);
    enter(node);
    node->restart();
    EXPECT_EQ(active_slots(node), 1);
}

TEST_F(CPUParticlesTest, ShortenedLivesNeverMakeNonFiniteEntries) {
    CPUParticles *node = make(16, 1);
    node->set_lifetime_randomness(7); // held to 1: a life can shorten to nothing but not below
    node->set_explosiveness_ratio(0.5f);
    node->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 3);
    Ref<Curve> curve;
    curve.instance();
    node->set_param_curve(CPUParticles::PARAM_SCALE, curve);
    enter(node);
    // 60 × 0.05 = 3 s spans three cycles, so slots are emitted again with newly drawn lives.
    // Dividing by a life of zero length could put NaN or infinity into the position or, through
    // the scale curve, into the basis diagonal.
    for (int k = 0; k < 60; k++) {
        frames(1, 0.05f);
        for (int i = 0; i < node->get_amount(); i++) {
            const Transform t = slot_transform(node, i);
            for (int axis = 0; axis < 3; axis++) {
                ASSERT_TRUE(std::isfinite(t.origin[axis])) << "slot " << i;
                ASSERT_TRUE(std::isfinite(t.basis.elements[axis][axis])) << "slot " << i;
            }
        }
    }
}

TEST_F(CPUParticlesTest, ColoursPackAsClampedTruncatedBytes) {
    CPUParticles *node = make(1, 1);
    // Covers both clamps and the rounding rule: 1.5 is held to 1 and gives 255, 0.5 × 255 = 127.5
    // is cut to 127, and -0.2 is held to 0.
    node->set_color(Color(1.5f, 0.5f, -0.2f, 1));
    enter(node);
    frames(1, 0.1f);
    EXPECT_EQ(slot_bytes(node, 0), (std::vector<int>{255, 127, 0, 255}));
}

TEST_F(CPUParticlesTest, PropertiesOfOtherShapesAndThePlanarOrbitAreHidden) {
    CPUParticles *node = make(1, 1);
    // True only for a name listed with the storage bit. A name missing from the list and one
    // listed without that bit both count as hidden.
    auto listed = [node](const char *p_name) {
        List<PropertyInfo> list;
        node->get_property_list(&list);
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            if (e->get().name == p_name) {
                return (e->get().usage & PROPERTY_USAGE_STORAGE) != 0;
            }
        }
        return false;
    };
    EXPECT_FALSE(listed("emission_box_extents"));
    EXPECT_FALSE(listed("emission_ring_axis"));
    EXPECT_FALSE(listed("orbit_velocity"));
    node->set_emission_shape(CPUParticles::EMISSION_SHAPE_RING);
    node->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, true);
    EXPECT_TRUE(listed("emission_ring_axis"));
    EXPECT_TRUE(listed("orbit_velocity_curve"));
    EXPECT_FALSE(listed("emission_points"));
    memdelete(node);
}

TEST_F(CPUParticlesTest, ConversionTakesTheSettingsOfAParticlesNode) {
    CPUParticles *node = make(3, 1);
    ReportCounter reports;
    Node *plain = memnew(Node);
    node->convert_from_particles(plain);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Only Particles nodes can be converted to CPUParticles.");
    memdelete(plain);

    Particles *source = memnew(Particles);
    source->set_amount(20);
    source->set_lifetime(2.5f);
    Ref<ParticlesMaterial> material;
    material.instance();
    material->set_spread(12);
    material->set_gravity(Vector3(0, 0, -1));
    material->set_param(ParticlesMaterial::PARAM_DAMPING, 4);
    source->set_process_material(material);
    // Amount and lifetime come from the source node, while spread, gravity and damping come from
    // its process material. The source is only read, not taken over, so the test deletes both
    // nodes.
    node->convert_from_particles(source);
    EXPECT_FALSE(node->is_emitting()); // the headless storage never reports emission
    EXPECT_EQ(node->get_amount(), 20);
    EXPECT_EQ(node->get_lifetime(), 2.5f);
    EXPECT_EQ(node->get_spread(), 12.0f);
    EXPECT_EQ(node->get_gravity(), Vector3(0, 0, -1));
    EXPECT_EQ(node->get_param(CPUParticles::PARAM_DAMPING), 4.0f);
    memdelete(source);
    memdelete(node);
}

} // namespace
