// 3D joints: a chain of 20 links hung from a static anchor by pin joints in the engine's built-in
// 3D server, beside the same chain of point-to-point constraints (btPoint2PointConstraint) in
// Bullet's discrete dynamics world. Both sides step with 1/60 s and 8 solver iterations, gravity
// 9.8, no damping and no sleeping, so every step solves the whole chain on both sides; each pin
// keeps its side's defaults (the engine's bias 0.3, Bullet's tau 0.3).
//
//   chain   20 spheres of radius 0.1 and mass 1, 0.5 apart, each pinned at the centre of the one
//           above it (the first at the anchor), hanging straight down; 300 steps (5 s)
//
// Each side times only its 300 steps (the manual time, on the monotonic clock), not the building
// of the chain; the time is reported per step. The links are too far apart to touch, so no
// contact is solved on either side.
//
// After the 5 s each side says in its label whether the chain still hangs where it was built:
// every link within 0.05 of its place and slower than 0.05 per second. A side whose chain left
// the numbers (NaN or infinite) is reported as an error, so no ratio is made from it.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "bench/common/core_bench_env.h"
#include "servers/physics/physics_server_sw.h"

namespace {

using P = PhysicsServer;

constexpr float STEP = 1.0f / 60.0f;
constexpr int ITERATIONS = 8;
constexpr float GRAVITY = 9.8f;
constexpr int LINKS = 20;
constexpr float SPACING = 0.5f;
constexpr float RADIUS = 0.1f;
constexpr float LINK_MASS = 1.0f;
constexpr int STEPS = 300;
constexpr float TOLERANCE = 0.05f;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point p_start) {
    return std::chrono::duration<double>(Clock::now() - p_start).count();
}

float link_y(int p_link) {
    return -SPACING * (p_link + 1);
}

// How far the worst link is from still where it was built: the larger of its distance and its
// speed.
struct Drift {
    float worst = 0;
    bool finite = true;
    void add(float p_x, float p_y, float p_z, int p_link, float p_vx, float p_vy, float p_vz) {
        const float dy = p_y - link_y(p_link);
        const float distance = std::sqrt(p_x * p_x + dy * dy + p_z * p_z);
        const float speed = std::sqrt(p_vx * p_vx + p_vy * p_vy + p_vz * p_vz);
        finite = finite && std::isfinite(distance) && std::isfinite(speed);
        worst = std::fmax(worst, std::fmax(distance, speed));
    }
    std::string label() const {
        return std::string(worst < TOLERANCE ? "hangs still" : "moves") + " after 5 s (worst drift " +
               std::to_string(worst) + ")";
    }
};

void engine_chain(benchmark::State &p_state) {
    ensure_core();
    std::string label;
    for (auto _ : p_state) {
        PhysicsServerSW *ps = memnew(PhysicsServerSW);
        ps->init();
        ps->set_collision_iterations(ITERATIONS);
        const RID space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY, GRAVITY);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
        ps->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, 0.0f);
        const RID sphere = ps->shape_create(P::SHAPE_SPHERE);
        ps->shape_set_data(sphere, RADIUS);
        std::vector<RID> links;
        RID previous; // the world first
        for (int i = 0; i < LINKS; i++) {
            const RID link = ps->body_create(P::BODY_MODE_RIGID, false);
            ps->body_add_shape(link, sphere, Transform(), false);
            ps->body_set_param(link, P::BODY_PARAM_MASS, LINK_MASS);
            ps->body_set_state(link, P::BODY_STATE_CAN_SLEEP, false);
            ps->body_set_state(link, P::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, link_y(i), 0)));
            ps->body_set_space(link, space);
            // Its top point, SPACING above its centre, held to the centre of the link above (or
            // to the world anchor at the origin).
            (void)ps->joint_create_pin(link, Vector3(0, SPACING, 0), previous, Vector3());
            links.push_back(link);
            previous = link;
        }
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            ps->flush_queries();
            ps->step(STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);
        Drift drift;
        for (int i = 0; i < LINKS; i++) {
            const Vector3 p = Transform(ps->body_get_state(links[i], P::BODY_STATE_TRANSFORM)).origin;
            const Vector3 v = ps->body_get_state(links[i], P::BODY_STATE_LINEAR_VELOCITY);
            drift.add(p.x, p.y, p.z, i, v.x, v.y, v.z);
        }
        ps->finish();
        memdelete(ps);
        if (!drift.finite) {
            p_state.SkipWithError("the chain left the numbers");
            break;
        }
        label = drift.label();
    }
    p_state.SetLabel(label);
}

void bullet_chain(benchmark::State &p_state) {
    std::string label;
    for (auto _ : p_state) {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -GRAVITY, 0));
        world.getSolverInfo().m_numIterations = ITERATIONS;
        btSphereShape sphere(RADIUS);
        btVector3 inertia;
        sphere.calculateLocalInertia(LINK_MASS, inertia);
        std::vector<btRigidBody *> links;
        std::vector<btDefaultMotionState *> states;
        std::vector<btTypedConstraint *> joints;
        btRigidBody *previous = nullptr;
        for (int i = 0; i < LINKS; i++) {
            btDefaultMotionState *state =
                new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, link_y(i), 0)));
            btRigidBody *link =
                new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(LINK_MASS, state, &sphere, inertia));
            link->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(link);
            btTypedConstraint *pin =
                previous ? new btPoint2PointConstraint(*link, *previous, btVector3(0, SPACING, 0), btVector3(0, 0, 0))
                         : new btPoint2PointConstraint(*link, btVector3(0, SPACING, 0));
            world.addConstraint(pin, true);
            links.push_back(link);
            states.push_back(state);
            joints.push_back(pin);
            previous = link;
        }
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            world.stepSimulation(STEP, 1, STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);
        Drift drift;
        for (int i = 0; i < LINKS; i++) {
            const btVector3 p = links[i]->getCenterOfMassPosition();
            const btVector3 v = links[i]->getLinearVelocity();
            drift.add(p.x(), p.y(), p.z(), i, v.x(), v.y(), v.z());
        }
        for (btTypedConstraint *pin : joints) {
            world.removeConstraint(pin);
            delete pin;
        }
        for (size_t i = 0; i < links.size(); i++) {
            world.removeRigidBody(links[i]);
            delete links[i];
            delete states[i];
        }
        if (!drift.finite) {
            p_state.SkipWithError("the chain left the numbers");
            break;
        }
        label = drift.label();
    }
    p_state.SetLabel(label);
}

} // namespace

BENCHMARK(engine_chain)
    ->Name("vexel/chain_20_pins_per_step")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet_chain)
    ->Name("bullet/chain_20_pins_per_step")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
