// A ragdoll of 15 physical bones on 14 cone joints falling onto a floor, stepped through the scene
// tree (each body's state callback overriding its bone, the skeleton's deferred pose update and the
// bodies' transforms), beside the same 15 boxes and 14 cone-twist constraints in Bullet's discrete
// dynamics world. Both sides step with 1/60 s and 8 solver iterations, gravity 9.8, no damping and
// no sleeping; every cone keeps the physical bone's defaults (swing 45 degrees, twist 180 degrees,
// softness 0.8, bias 0.3, relaxation 1), which Bullet's setLimit takes in the same order.
//
//   ragdoll  15 boxes of half-extent 0.1 and mass 1 on a pelvis, two spine bones and a head, two
//            arms of three bones from the upper spine and two legs (three bones and two) from the
//            pelvis, each joined at its own centre to the bone above; the pelvis starts 2 above a
//            floor whose top is at y = 0, the feet 0.9 above it; 180 steps (3 s)
//
// Each side times only its 180 steps (the manual time, on the monotonic clock), not the building
// of the ragdoll; the time is reported per step.
//
// After the 3 s each side says in its label whether the ragdoll lies on the floor with its joints
// holding: every box centre between 0 and 0.5 above the floor and every joint's two anchors within
// 0.1 of each other. A side that left the numbers (NaN or infinite) is reported as an error, so no
// ratio is made from it.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/common/server_scene_bench_env.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

using P = PhysicsServer;

constexpr float STEP = 1.0f / 60.0f;
constexpr int ITERATIONS = 8;
constexpr float GRAVITY = 9.8f;
constexpr float HALF_EXTENT = 0.1f;
constexpr float BONE_MASS = 1.0f;
constexpr int STEPS = 180;
constexpr float PELVIS_HEIGHT = 2.0f;
constexpr float ANCHOR_TOLERANCE = 0.1f;

// The cone's defaults, as the physical bone's joint data holds them.
constexpr float SWING_SPAN = 0.7853982f;
constexpr float TWIST_SPAN = 3.1415927f;
constexpr float SOFTNESS = 0.8f;
constexpr float BIAS = 0.3f;
constexpr float RELAXATION = 1.0f;

struct BoneSpec {
    const char *name;
    int parent;
    float x, y; // place relative to the pelvis
};

const BoneSpec BONES[] = {
        {"pelvis", -1, 0, 0},          {"spine", 0, 0, 0.3f},          {"chest", 1, 0, 0.6f},
        {"head", 2, 0, 1.0f},          {"upper_arm_l", 2, -0.35f, 0.6f}, {"forearm_l", 4, -0.65f, 0.6f},
        {"hand_l", 5, -0.95f, 0.6f},   {"upper_arm_r", 2, 0.35f, 0.6f}, {"forearm_r", 7, 0.65f, 0.6f},
        {"hand_r", 8, 0.95f, 0.6f},    {"thigh_l", 0, -0.15f, -0.35f}, {"shin_l", 10, -0.15f, -0.75f},
        {"foot_l", 11, -0.15f, -1.1f}, {"thigh_r", 0, 0.15f, -0.35f},  {"shin_r", 13, 0.15f, -0.75f},
};
constexpr int BONE_COUNT = sizeof(BONES) / sizeof(BONES[0]);

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point p_start) {
    return std::chrono::duration<double>(Clock::now() - p_start).count();
}

// Whether the ragdoll lies on the floor with its joints holding.
struct Outcome {
    float lowest = 1e30f, highest = -1e30f, widest_gap = 0;
    bool finite = true;
    void add_body(float p_y) {
        finite = finite && std::isfinite(p_y);
        lowest = std::fmin(lowest, p_y);
        highest = std::fmax(highest, p_y);
    }
    void add_gap(float p_gap) {
        finite = finite && std::isfinite(p_gap);
        widest_gap = std::fmax(widest_gap, p_gap);
    }
    std::string label() const {
        const bool lies = lowest > 0 && highest < 0.5f && widest_gap < ANCHOR_TOLERANCE;
        return std::string(lies ? "lies on the floor, joints holding" : "does not lie still") + " after 3 s (centres " +
               std::to_string(lowest) + " to " + std::to_string(highest) + ", widest joint gap " +
               std::to_string(widest_gap) + ")";
    }
};

// Core, settings, message queue, the visual server over the dummy rasterizer, both physics
// servers, the scene classes and a started tree holding the floor; each run adds a ragdoll and
// frees it afterwards.
class RagdollFixture {
    ServerSceneBenchEnv env;

public:
    SceneTree *const tree = env.tree;
    PhysicsServerSW *const physics_server = env.physics_server;

    RagdollFixture() : env(true) {
        physics_server->set_collision_iterations(ITERATIONS);

        const RID space = tree->get_root()->get_world()->get_space();
        physics_server->area_set_param(space, P::AREA_PARAM_GRAVITY, GRAVITY);
        physics_server->area_set_param(space, P::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
        physics_server->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, 0.0f);
        physics_server->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, 0.0f);

        Ref<BoxShape> box;
        box.instance();
        box->set_extents(Vector3(50, 0.5f, 50));
        StaticBody *floor = memnew(StaticBody);
        CollisionShape *floor_shape = memnew(CollisionShape);
        floor_shape->set_shape(box);
        floor->add_child(floor_shape);
        floor->set_translation(Vector3(0, -0.5f, 0));
        tree->get_root()->add_child(floor);
        frame();
    }
    RagdollFixture(const RagdollFixture &) = delete;
    RagdollFixture &operator=(const RagdollFixture &) = delete;

    // One physics frame as the main loop runs it: the state callbacks, the tree's physics step
    // (whose message-queue flush runs the skeleton's update), the server's step, the frame's end.
    void frame() {
        physics_server->flush_queries();
        tree->iteration(STEP);
        physics_server->step(STEP);
        tree->iteration_end();
    }
};

RagdollFixture &fixture() {
    static RagdollFixture instance;
    return instance;
}

void engine_ragdoll(benchmark::State &p_state) {
    RagdollFixture &f = fixture();
    PhysicsServer *ps = PhysicsServer::get_singleton();
    Ref<BoxShape> box;
    box.instance();
    box->set_extents(Vector3(HALF_EXTENT, HALF_EXTENT, HALF_EXTENT));
    std::string label;
    for (auto _ : p_state) {
        Skeleton *skeleton = memnew(Skeleton);
        skeleton->set_translation(Vector3(0, PELVIS_HEIGHT, 0));
        for (int i = 0; i < BONE_COUNT; i++) {
            const BoneSpec &bone = BONES[i];
            skeleton->add_bone(bone.name);
            skeleton->set_bone_parent(i, bone.parent);
            const float px = bone.parent < 0 ? 0 : BONES[bone.parent].x;
            const float py = bone.parent < 0 ? 0 : BONES[bone.parent].y;
            skeleton->set_bone_rest(i, Transform(Basis(), Vector3(bone.x - px, bone.y - py, 0)));
        }
        std::vector<PhysicalBone *> bodies;
        for (int i = 0; i < BONE_COUNT; i++) {
            PhysicalBone *body = memnew(PhysicalBone);
            body->set("bone_name", BONES[i].name);
            if (BONES[i].parent >= 0) {
                body->set_joint_type(PhysicalBone::JOINT_TYPE_CONE);
            }
            body->set_mass(BONE_MASS);
            CollisionShape *shape = memnew(CollisionShape);
            shape->set_shape(box);
            body->add_child(shape);
            skeleton->add_child(body);
            bodies.push_back(body);
        }
        f.tree->get_root()->add_child(skeleton);
        skeleton->physical_bones_start_simulation();
        for (PhysicalBone *body : bodies) {
            ps->body_set_state(body->get_rid(), P::BODY_STATE_CAN_SLEEP, false);
        }

        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            f.frame();
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);

        Outcome outcome;
        for (int i = 0; i < BONE_COUNT; i++) {
            outcome.add_body(bodies[i]->get_global_transform().origin.y);
            if (BONES[i].parent < 0) {
                continue;
            }
            // The child's anchor is its centre; the parent's is where the joint was built, the
            // child's rest offset from it.
            const PhysicalBone *parent = bodies[BONES[i].parent];
            const Vector3 rest = skeleton->get_bone_rest(i).origin;
            const Vector3 anchor = parent->get_global_transform().xform(rest);
            outcome.add_gap(anchor.distance_to(bodies[i]->get_global_transform().origin));
        }
        skeleton->queue_free();
        f.frame(); // frees the ragdoll
        if (!outcome.finite) {
            p_state.SkipWithError("the ragdoll left the numbers");
            break;
        }
        label = outcome.label();
    }
    p_state.SetLabel(label);
}

void bullet_ragdoll(benchmark::State &p_state) {
    std::string label;
    for (auto _ : p_state) {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -GRAVITY, 0));
        world.getSolverInfo().m_numIterations = ITERATIONS;

        btBoxShape floor_shape(btVector3(50, 0.5f, 50));
        btDefaultMotionState floor_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floor_state, &floor_shape));
        world.addRigidBody(&floor);

        btBoxShape box(btVector3(HALF_EXTENT, HALF_EXTENT, HALF_EXTENT));
        btVector3 inertia;
        box.calculateLocalInertia(BONE_MASS, inertia);
        std::vector<btRigidBody *> bodies;
        std::vector<btDefaultMotionState *> states;
        std::vector<btConeTwistConstraint *> joints;
        for (int i = 0; i < BONE_COUNT; i++) {
            const BoneSpec &bone = BONES[i];
            btDefaultMotionState *state = new btDefaultMotionState(
                    btTransform(btQuaternion::getIdentity(), btVector3(bone.x, PELVIS_HEIGHT + bone.y, 0)));
            btRigidBody *body =
                    new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(BONE_MASS, state, &box, inertia));
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body);
            bodies.push_back(body);
            states.push_back(state);
            if (bone.parent < 0) {
                continue;
            }
            // Built as the physical bone builds its joint: the frame at the child's centre, seen
            // from the parent, and the child's own frame.
            const BoneSpec &parent = BONES[bone.parent];
            const btTransform in_parent(btQuaternion::getIdentity(),
                                        btVector3(bone.x - parent.x, bone.y - parent.y, 0));
            btConeTwistConstraint *cone = new btConeTwistConstraint(*bodies[bone.parent], *body, in_parent,
                                                                    btTransform::getIdentity());
            cone->setLimit(SWING_SPAN, SWING_SPAN, TWIST_SPAN, SOFTNESS, BIAS, RELAXATION);
            world.addConstraint(cone, true);
            joints.push_back(cone);
        }

        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            world.stepSimulation(STEP, 1, STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);

        Outcome outcome;
        for (int i = 0; i < BONE_COUNT; i++) {
            const btTransform &t = bodies[i]->getCenterOfMassTransform();
            outcome.add_body(t.getOrigin().y());
            if (BONES[i].parent < 0) {
                continue;
            }
            const BoneSpec &parent = BONES[BONES[i].parent];
            const btVector3 anchor = bodies[BONES[i].parent]->getCenterOfMassTransform() *
                                     btVector3(BONES[i].x - parent.x, BONES[i].y - parent.y, 0);
            outcome.add_gap(anchor.distance(t.getOrigin()));
        }
        for (btConeTwistConstraint *cone : joints) {
            world.removeConstraint(cone);
            delete cone;
        }
        for (size_t i = 0; i < bodies.size(); i++) {
            world.removeRigidBody(bodies[i]);
            delete bodies[i];
            delete states[i];
        }
        world.removeRigidBody(&floor);
        if (!outcome.finite) {
            p_state.SkipWithError("the ragdoll left the numbers");
            break;
        }
        label = outcome.label();
    }
    p_state.SetLabel(label);
}

} // namespace

BENCHMARK(engine_ragdoll)
    ->Name("vexel/ragdoll_15_bones_14_cones_per_step")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet_ragdoll)
    ->Name("bullet/ragdoll_15_bones_14_cones_per_step")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
