// The same falling-bodies scene on the built-in 3D physics server, on the Bullet-backed server and
// on Bullet's own discrete dynamics world, with the same step (1/60 s), gravity, friction (1), no
// damping and the same solver iterations (10) on every side: 1,000 spheres and boxes dropped into
// a static open box, stepped 5 s. Each side times only the stepping (the manual time, on the
// monotonic clock), not the building of its scene; time per body-step. A side whose end state is
// not every body inside the box (one escaped, tunnelled or turned NaN) prints an error in place of
// its time (and marks its ratios as different work), so no ratio compares a scene that went wrong
// with one that did not.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "modules/bullet/bullet_physics_server.h"
#include "servers/physics/physics_server_sw.h"

namespace {

struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};
const CoreScope &core() {
    static CoreScope scope;
    return scope;
}

constexpr float STEP = 1.0f / 60.0f;
constexpr float GRAVITY = 9.8f;
constexpr int ITERATIONS = 10;
constexpr int FALLING_BODIES = 1000;
constexpr int FALLING_STEPS = 300;
constexpr float REST_SPEED = 0.1f; // below it a body counts as resting in the end state

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point p_start) {
    return std::chrono::duration<double>(Clock::now() - p_start).count();
}

Vector3 falling_position(int i) {
    return Vector3((float)(i % 10) - 4.5f, 2.0f + (float)(i / 100) * 1.2f, (float)((i / 10) % 10) - 4.5f);
}

// What a side ends with: how many bodies are inside the open box (floor top y = 0, inner walls at
// x, z = +-7) and how many of them rest. Every side must keep all of them inside.
struct EndState {
    int inside = 0;
    int resting = 0;

    void count(const Vector3 &p_origin, const Vector3 &p_velocity) {
        const bool in_box = p_origin.y > -0.1f && p_origin.y < 20.0f && Math::abs(p_origin.x) < 7.1f &&
                            Math::abs(p_origin.z) < 7.1f; // false for NaN too
        if (!in_box) {
            return;
        }
        inside++;
        if (p_velocity.length() < REST_SPEED) {
            resting++;
        }
    }
    // True when the row may print its time.
    bool report(benchmark::State &p_state) const {
        p_state.counters["inside"] = inside;
        p_state.counters["resting"] = resting;
        if (inside != FALLING_BODIES) {
            const std::string what = "only " + std::to_string(inside) + " of " + std::to_string(FALLING_BODIES) +
                                     " bodies ended inside the box";
            // The label also marks the pair's ratio, should the error row still give it a time.
            p_state.SetLabel("different work: " + what);
            p_state.SkipWithError(what.c_str());
            return false;
        }
        return true;
    }
};

// One scene on one engine server; the server is deleted with the scene.
struct ServerScene {
    PhysicsServer *ps;
    RID space;
    std::vector<RID> bodies;

    explicit ServerScene(PhysicsServer *p_server) :
            ps(p_server) {
        ps->init();
        ps->set_collision_iterations(ITERATIONS);
        space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, GRAVITY);
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
        add(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(8, 0.5f, 8)), Vector3(0, -0.5f, 0));
        const RID wall_x = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 10, 8));
        const RID wall_z = shape(PhysicsServer::SHAPE_BOX, Vector3(8, 10, 0.5f));
        add(PhysicsServer::BODY_MODE_STATIC, wall_x, Vector3(-7.5f, 10, 0));
        add(PhysicsServer::BODY_MODE_STATIC, wall_x, Vector3(7.5f, 10, 0));
        add(PhysicsServer::BODY_MODE_STATIC, wall_z, Vector3(0, 10, -7.5f));
        add(PhysicsServer::BODY_MODE_STATIC, wall_z, Vector3(0, 10, 7.5f));
        const RID sphere = shape(PhysicsServer::SHAPE_SPHERE, 0.4f);
        const RID box = shape(PhysicsServer::SHAPE_BOX, Vector3(0.4f, 0.4f, 0.4f));
        for (int i = 0; i < FALLING_BODIES; i++) {
            bodies.push_back(add(PhysicsServer::BODY_MODE_RIGID, i % 2 ? box : sphere, falling_position(i)));
        }
    }
    ~ServerScene() {
        ps->finish();
        memdelete(ps);
    }
    RID shape(PhysicsServer::ShapeType p_type, const Variant &p_data) {
        const RID s = ps->shape_create(p_type);
        ps->shape_set_data(s, p_data);
        return s;
    }
    RID add(PhysicsServer::BodyMode p_mode, RID p_shape, const Vector3 &p_origin) {
        const RID b = ps->body_create(p_mode, false);
        ps->body_add_shape(b, p_shape, Transform(), false);
        ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
        ps->body_set_space(b, space);
        return b;
    }
    EndState end_state() {
        EndState state;
        for (const RID &b : bodies) {
            const Transform xform = ps->body_get_state(b, PhysicsServer::BODY_STATE_TRANSFORM);
            state.count(xform.origin, ps->body_get_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY));
        }
        return state;
    }
};

void server_falling(benchmark::State &p_state, const std::function<PhysicsServer *()> &p_make) {
    (void)core();
    for (auto _ : p_state) {
        ServerScene scene(p_make());
        const Clock::time_point t0 = Clock::now();
        for (int s = 0; s < FALLING_STEPS; s++) {
            scene.ps->flush_queries();
            scene.ps->step(STEP);
        }
        const double seconds = seconds_since(t0);
        if (!scene.end_state().report(p_state)) {
            return;
        }
        p_state.SetIterationTime(seconds / ((double)FALLING_BODIES * FALLING_STEPS));
    }
}

void builtin_falling(benchmark::State &p_state) {
    server_falling(p_state, []() -> PhysicsServer * { return memnew(PhysicsServerSW); });
}
void bullet_server_falling(benchmark::State &p_state) {
    server_falling(p_state, []() -> PhysicsServer * { return memnew(BulletPhysicsServer); });
}

// The same scene in Bullet's own world.
struct BulletScene {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> all;
    std::vector<btRigidBody *> bodies; // the falling ones

    BulletScene() {
        world.setGravity(btVector3(0, -GRAVITY, 0));
        world.getSolverInfo().m_numIterations = ITERATIONS;
        add(keep(new btBoxShape(btVector3(8, 0.5f, 8))), 0, Vector3(0, -0.5f, 0));
        btCollisionShape *wall_x = keep(new btBoxShape(btVector3(0.5f, 10, 8)));
        btCollisionShape *wall_z = keep(new btBoxShape(btVector3(8, 10, 0.5f)));
        add(wall_x, 0, Vector3(-7.5f, 10, 0));
        add(wall_x, 0, Vector3(7.5f, 10, 0));
        add(wall_z, 0, Vector3(0, 10, -7.5f));
        add(wall_z, 0, Vector3(0, 10, 7.5f));
        btCollisionShape *sphere = keep(new btSphereShape(0.4f));
        btCollisionShape *box = keep(new btBoxShape(btVector3(0.4f, 0.4f, 0.4f)));
        for (int i = 0; i < FALLING_BODIES; i++) {
            bodies.push_back(add(i % 2 ? box : sphere, 1.0f, falling_position(i)));
        }
    }
    ~BulletScene() {
        for (auto &body : all) {
            world.removeRigidBody(body.get());
        }
    }
    btCollisionShape *keep(btCollisionShape *p_shape) {
        shapes.emplace_back(p_shape);
        return p_shape;
    }
    btRigidBody *add(btCollisionShape *p_shape, float p_mass, const Vector3 &p_origin) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(p_origin.x, p_origin.y, p_origin.z));
        states.emplace_back(new btDefaultMotionState(t));
        btVector3 inertia(0, 0, 0);
        if (p_mass > 0) {
            p_shape->calculateLocalInertia(p_mass, inertia);
        }
        btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), p_shape, inertia);
        info.m_friction = 1.0f; // the servers' default friction and bounce
        info.m_restitution = 0.0f;
        all.emplace_back(new btRigidBody(info));
        world.addRigidBody(all.back().get());
        return all.back().get();
    }
    EndState end_state() const {
        EndState state;
        for (const btRigidBody *b : bodies) {
            const btVector3 &o = b->getWorldTransform().getOrigin();
            const btVector3 &v = b->getLinearVelocity();
            state.count(Vector3(o.x(), o.y(), o.z()), Vector3(v.x(), v.y(), v.z()));
        }
        return state;
    }
};

void raw_bullet_falling(benchmark::State &p_state) {
    for (auto _ : p_state) {
        BulletScene scene;
        const Clock::time_point t0 = Clock::now();
        for (int s = 0; s < FALLING_STEPS; s++) {
            // One fixed step of exactly the frame's length, as the Bullet server steps its spaces.
            scene.world.stepSimulation(STEP, 0, STEP);
        }
        const double seconds = seconds_since(t0);
        if (!scene.end_state().report(p_state)) {
            return;
        }
        p_state.SetIterationTime(seconds / ((double)FALLING_BODIES * FALLING_STEPS));
    }
}

} // namespace

BENCHMARK(builtin_falling)->Name("vexel/falling_1000_per_body_step")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(bullet_server_falling)->Name("bullet_server/falling_1000_per_body_step")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(raw_bullet_falling)->Name("bullet/falling_1000_per_body_step")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
