// A ragdoll of 15 bodies on 14 joints falling onto a floor, in the Bullet-backed physics server
// beside the same ragdoll built on Bullet directly: the ratio is the server's own cost (its RIDs,
// its per-body gravity and damping before each step, its contact and area passes, its soft-capable
// world). Both sides use the same shapes, each wrapped in a compound as the server wraps every
// body's shapes (so masses and inertias match), mass 1 and friction 1 per body (the floor's too),
// the engine's rule for combining touching materials, gravity 9.8, no damping, no sleeping,
// Bullet's default 10 solver iterations, 1/60 s steps.
//
//   bodies   pelvis, spine, chest, neck and head (boxes and a sphere); upper arms, forearms,
//            thighs, shins and feet (capsules and boxes), laid out standing, 1 unit above the floor
//   joints   cone twists at the spine, neck, shoulders and hips, hinges at elbows and knees,
//            pins at the ankles; the two bodies of a joint do not collide with each other
//
// Each side times only its 300 steps (the manual time, on the monotonic clock), not the building;
// the time is reported per step. After the steps each side reports in its label where the pelvis
// came to rest; a side whose ragdoll left the numbers (NaN or infinite) is reported as an error,
// so no ratio is made from it.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/register_core_types.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/collision_dispatch_bullet.h"

namespace {

using P = PhysicsServer;
using Clock = std::chrono::steady_clock;

constexpr float STEP = 1.0f / 60.0f;
constexpr float GRAVITY = 9.8f;
constexpr int STEPS = 300;

struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};
void ensure_core() {
    static CoreScope scope;
}

double seconds_since(Clock::time_point p_start) {
    return std::chrono::duration<double>(Clock::now() - p_start).count();
}

enum class Kind { BOX, SPHERE, CAPSULE };

struct Part {
    Kind kind;
    Vector3 size; // box: half extents; sphere: x = radius; capsule (along Z): x = radius, y = height
    Vector3 at;   // centre, standing
};

enum class JointKind { CONE, HINGE, PIN };

struct Link {
    int parent, child;
    JointKind kind;
    Vector3 at; // the joint's point, standing
};

// Laid out in the XY plane, standing on y = 1 (the feet's soles).
const std::vector<Part> &parts() {
    static const std::vector<Part> list = {
            {Kind::BOX, Vector3(0.15f, 0.1f, 0.1f), Vector3(0, 2.0f, 0)},      // 0 pelvis
            {Kind::BOX, Vector3(0.14f, 0.12f, 0.09f), Vector3(0, 2.25f, 0)},   // 1 spine
            {Kind::BOX, Vector3(0.18f, 0.15f, 0.1f), Vector3(0, 2.55f, 0)},    // 2 chest
            {Kind::BOX, Vector3(0.05f, 0.05f, 0.05f), Vector3(0, 2.77f, 0)},   // 3 neck
            {Kind::SPHERE, Vector3(0.11f, 0, 0), Vector3(0, 2.95f, 0)},        // 4 head
            {Kind::CAPSULE, Vector3(0.05f, 0.2f, 0), Vector3(-0.35f, 2.62f, 0)}, // 5 upper arm left
            {Kind::CAPSULE, Vector3(0.05f, 0.2f, 0), Vector3(0.35f, 2.62f, 0)},  // 6 upper arm right
            {Kind::CAPSULE, Vector3(0.04f, 0.2f, 0), Vector3(-0.7f, 2.62f, 0)},  // 7 forearm left
            {Kind::CAPSULE, Vector3(0.04f, 0.2f, 0), Vector3(0.7f, 2.62f, 0)},   // 8 forearm right
            {Kind::CAPSULE, Vector3(0.07f, 0.25f, 0), Vector3(-0.1f, 1.7f, 0)},  // 9 thigh left
            {Kind::CAPSULE, Vector3(0.07f, 0.25f, 0), Vector3(0.1f, 1.7f, 0)},   // 10 thigh right
            {Kind::CAPSULE, Vector3(0.05f, 0.25f, 0), Vector3(-0.1f, 1.3f, 0)},  // 11 shin left
            {Kind::CAPSULE, Vector3(0.05f, 0.25f, 0), Vector3(0.1f, 1.3f, 0)},   // 12 shin right
            {Kind::BOX, Vector3(0.05f, 0.03f, 0.1f), Vector3(-0.1f, 1.03f, 0.05f)}, // 13 foot left
            {Kind::BOX, Vector3(0.05f, 0.03f, 0.1f), Vector3(0.1f, 1.03f, 0.05f)},  // 14 foot right
    };
    return list;
}

const std::vector<Link> &links() {
    static const std::vector<Link> list = {
            {0, 1, JointKind::CONE, Vector3(0, 2.12f, 0)},       {1, 2, JointKind::CONE, Vector3(0, 2.39f, 0)},
            {2, 3, JointKind::CONE, Vector3(0, 2.71f, 0)},       {3, 4, JointKind::CONE, Vector3(0, 2.83f, 0)},
            {2, 5, JointKind::CONE, Vector3(-0.2f, 2.62f, 0)},   {2, 6, JointKind::CONE, Vector3(0.2f, 2.62f, 0)},
            {5, 7, JointKind::HINGE, Vector3(-0.52f, 2.62f, 0)}, {6, 8, JointKind::HINGE, Vector3(0.52f, 2.62f, 0)},
            {0, 9, JointKind::CONE, Vector3(-0.1f, 1.9f, 0)},    {0, 10, JointKind::CONE, Vector3(0.1f, 1.9f, 0)},
            {9, 11, JointKind::HINGE, Vector3(-0.1f, 1.5f, 0)},  {10, 12, JointKind::HINGE, Vector3(0.1f, 1.5f, 0)},
            {11, 13, JointKind::PIN, Vector3(-0.1f, 1.08f, 0)},  {12, 14, JointKind::PIN, Vector3(0.1f, 1.08f, 0)},
    };
    return list;
}

constexpr float SWING_SPAN = 0.6f;
constexpr float TWIST_SPAN = 0.3f;
constexpr float HINGE_LOW = -1.5f;
constexpr float HINGE_HIGH = 0.0f;

// Twist axes (the frame's X) turned to the vertical, so limbs twist about their length.
Basis joint_basis(JointKind p_kind) {
    return p_kind == JointKind::CONE ? Basis(Vector3(0, 0, 1), Math_PI / 2) : Basis();
}

std::string rest_label(bool p_finite, float p_y) {
    return p_finite ? "pelvis at rest height " + std::to_string(p_y) : std::string();
}

void server_ragdoll(benchmark::State &p_state) {
    ensure_core();
    std::string label;
    for (auto _ : p_state) {
        BulletPhysicsServer *ps = memnew(BulletPhysicsServer);
        ps->init();
        const RID space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY, GRAVITY);
        ps->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, 0.0f);
        const RID plane = ps->shape_create(P::SHAPE_PLANE);
        ps->shape_set_data(plane, Plane(0, 1, 0, 0));
        const RID floor = ps->body_create(P::BODY_MODE_STATIC, false);
        ps->body_add_shape(floor, plane, Transform(), false);
        ps->body_set_space(floor, space);
        std::vector<RID> shapes, bodies, joints;
        for (const Part &part : parts()) {
            RID shape;
            switch (part.kind) {
                case Kind::BOX:
                    shape = ps->shape_create(P::SHAPE_BOX);
                    ps->shape_set_data(shape, part.size);
                    break;
                case Kind::SPHERE:
                    shape = ps->shape_create(P::SHAPE_SPHERE);
                    ps->shape_set_data(shape, part.size.x);
                    break;
                case Kind::CAPSULE: {
                    shape = ps->shape_create(P::SHAPE_CAPSULE);
                    Dictionary d;
                    d["radius"] = part.size.x;
                    d["height"] = part.size.y;
                    ps->shape_set_data(shape, d);
                } break;
            }
            const RID body = ps->body_create(P::BODY_MODE_RIGID, false);
            ps->body_add_shape(body, shape, Transform(), false);
            ps->body_set_param(body, P::BODY_PARAM_MASS, 1.0f);
            ps->body_set_state(body, P::BODY_STATE_CAN_SLEEP, false);
            ps->body_set_state(body, P::BODY_STATE_TRANSFORM, Transform(Basis(), part.at));
            ps->body_set_space(body, space);
            shapes.push_back(shape);
            bodies.push_back(body);
        }
        for (const Link &link : links()) {
            const Vector3 &a = parts()[link.parent].at;
            const Vector3 &b = parts()[link.child].at;
            const Transform frame_a(joint_basis(link.kind), link.at - a);
            const Transform frame_b(joint_basis(link.kind), link.at - b);
            RID joint;
            switch (link.kind) {
                case JointKind::CONE:
                    joint = ps->joint_create_cone_twist(bodies[link.parent], frame_a, bodies[link.child], frame_b);
                    ps->cone_twist_joint_set_param(joint, P::CONE_TWIST_JOINT_SWING_SPAN, SWING_SPAN);
                    ps->cone_twist_joint_set_param(joint, P::CONE_TWIST_JOINT_TWIST_SPAN, TWIST_SPAN);
                    break;
                case JointKind::HINGE:
                    joint = ps->joint_create_hinge(bodies[link.parent], frame_a, bodies[link.child], frame_b);
                    ps->hinge_joint_set_param(joint, P::HINGE_JOINT_LIMIT_LOWER, HINGE_LOW);
                    ps->hinge_joint_set_param(joint, P::HINGE_JOINT_LIMIT_UPPER, HINGE_HIGH);
                    break;
                case JointKind::PIN:
                    joint = ps->joint_create_pin(bodies[link.parent], frame_a.origin, bodies[link.child],
                                                 frame_b.origin);
                    break;
            }
            joints.push_back(joint);
        }

        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            ps->flush_queries();
            ps->step(STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);

        const float y = Transform(ps->body_get_state(bodies[0], P::BODY_STATE_TRANSFORM)).origin.y;
        for (const RID &joint : joints) {
            ps->free(joint);
        }
        for (size_t i = 0; i < bodies.size(); i++) {
            ps->free(bodies[i]);
            ps->free(shapes[i]);
        }
        ps->free(floor);
        ps->free(plane);
        ps->free(space);
        ps->finish();
        memdelete(ps);
        if (!std::isfinite(y)) {
            p_state.SkipWithError("the ragdoll left the numbers");
            break;
        }
        label = rest_label(true, y);
    }
    p_state.SetLabel(label);
}

btTransform bt_frame(JointKind p_kind, const Vector3 &p_offset) {
    const Basis b = joint_basis(p_kind);
    return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]),
                       btVector3(p_offset.x, p_offset.y, p_offset.z));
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
        install_contact_callbacks(); // whichever side runs first
        btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
        btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane));
        floor.setFriction(1);
        world.addRigidBody(&floor);
        std::vector<btCollisionShape *> shapes;
        std::vector<btCompoundShape *> compounds;
        std::vector<btRigidBody *> bodies;
        std::vector<btTypedConstraint *> joints;
        for (const Part &part : parts()) {
            btCollisionShape *shape = nullptr;
            switch (part.kind) {
                case Kind::BOX:
                    shape = new btBoxShape(btVector3(part.size.x, part.size.y, part.size.z));
                    break;
                case Kind::SPHERE:
                    shape = new btSphereShape(part.size.x);
                    break;
                case Kind::CAPSULE:
                    shape = new btCapsuleShapeZ(part.size.x, part.size.y);
                    break;
            }
            shape->setMargin(0.04f);
            btCompoundShape *compound = new btCompoundShape(false, 1);
            compound->addChildShape(btTransform::getIdentity(), shape);
            btVector3 inertia(0, 0, 0);
            compound->calculateLocalInertia(1, inertia);
            btRigidBody *body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, compound, inertia));
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(part.at.x, part.at.y, part.at.z)));
            body->setActivationState(DISABLE_DEACTIVATION);
            body->setFriction(1);
            world.addRigidBody(body);
            shapes.push_back(shape);
            compounds.push_back(compound);
            bodies.push_back(body);
        }
        for (const Link &link : links()) {
            btRigidBody &a = *bodies[link.parent];
            btRigidBody &b = *bodies[link.child];
            const btTransform frame_a = bt_frame(link.kind, link.at - parts()[link.parent].at);
            const btTransform frame_b = bt_frame(link.kind, link.at - parts()[link.child].at);
            btTypedConstraint *joint = nullptr;
            switch (link.kind) {
                case JointKind::CONE: {
                    btConeTwistConstraint *cone = new btConeTwistConstraint(a, b, frame_a, frame_b);
                    cone->setLimit(4, SWING_SPAN);
                    cone->setLimit(5, SWING_SPAN);
                    cone->setLimit(3, TWIST_SPAN);
                    joint = cone;
                } break;
                case JointKind::HINGE: {
                    btHingeConstraint *hinge = new btHingeConstraint(a, b, frame_a, frame_b);
                    hinge->setLimit(HINGE_LOW, HINGE_HIGH);
                    joint = hinge;
                } break;
                case JointKind::PIN:
                    joint = new btPoint2PointConstraint(a, b, frame_a.getOrigin(), frame_b.getOrigin());
                    break;
            }
            world.addConstraint(joint, true);
            joints.push_back(joint);
        }

        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STEPS; i++) {
            world.stepSimulation(STEP, 0, STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / STEPS);

        const float y = bodies[0]->getWorldTransform().getOrigin().y();
        for (btTypedConstraint *joint : joints) {
            world.removeConstraint(joint);
            delete joint;
        }
        for (size_t i = 0; i < bodies.size(); i++) {
            world.removeRigidBody(bodies[i]);
            delete bodies[i];
            delete compounds[i];
            delete shapes[i];
        }
        world.removeRigidBody(&floor);
        if (!std::isfinite(y)) {
            p_state.SkipWithError("the ragdoll left the numbers");
            break;
        }
        label = rest_label(true, y);
    }
    p_state.SetLabel(label);
}

} // namespace

BENCHMARK(server_ragdoll)
    ->Name("vexel/ragdoll_15_bodies_per_step")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet_ragdoll)
    ->Name("bullet/ragdoll_15_bodies_per_step")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
