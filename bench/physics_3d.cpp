// The built-in 3D physics server beside Bullet's discrete dynamics world on the same scenes, with
// the same step (1/60 s), gravity and solver iterations (10):
// - stack: 10 unit boxes stacked on a static plane, stepped 10 s (600 steps) while it settles and
//   sleeps; time per body-step, and whether the stack stood (its top box moved less than 1% of
//   the stack's height);
// - falling: 250, 1,000 and 4,000 spheres and boxes dropped into a static open box, stepped 5 s;
//   time per body-step. The box widens with the count so that the pile keeps its height (10
//   layers), and the cost per body-step should stay near flat along the curve;
// - rays: 10,000 ray casts against 1,000 static shapes; time per ray.
// Both sides settle by the same rules: the engine's space takes Bullet's default sleep thresholds
// and deactivation time. Each side times only the stepping or the casting (the manual time), not
// the building of its scene. The clock is the thread's CPU time: both sides run on the calling thread, and on a shared
// machine the wall clock also counts the time the thread waited for a core, which made the ratios
// swing with the load of the moment.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "servers/physics/physics_server_sw.h"

namespace {

// The core stays up for the whole program (names and objects need it).
struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};
const CoreScope &core() {
    static CoreScope scope;
    return scope;
}

constexpr float STEP = 1.0f / 60.0f;
constexpr int ITERATIONS = 10;
constexpr float GRAVITY = 9.8f;
constexpr int STACK_HEIGHT = 10;
constexpr int STACK_STEPS = 600;
constexpr int FALLING_STEPS = 300;
constexpr int RAY_SHAPES = 1000;
constexpr int RAYS = 10000;

// The calling thread's CPU time, as a steady clock.
struct Clock {
    using time_point = double; // seconds
    static time_point now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
    }
};

double seconds_since(Clock::time_point p_start) {
    return Clock::now() - p_start;
}

// Where the scenes put things, shared by both sides. The falling bodies stand in layers of k x k
// (k = 10 at 1,000 bodies), in an open box of half-width k / 2 + 3.
int falling_side(int p_bodies) {
    return MAX(1, (int)std::lround(10.0 * std::sqrt(p_bodies / 1000.0)));
}
float falling_half_width(int p_bodies) {
    return falling_side(p_bodies) * 0.5f + 3.0f;
}
Vector3 falling_position(int i, int p_bodies) {
    const int k = falling_side(p_bodies);
    const float centre = (k - 1) * 0.5f;
    return Vector3((float)(i % k) - centre, 2.0f + (float)(i / (k * k)) * 1.2f, (float)((i / k) % k) - centre);
}
Vector3 ray_shape_position(int i) {
    return Vector3((float)(i % 10) * 3.0f, (float)((i / 10) % 10) * 3.0f, (float)(i / 100) * 3.0f);
}
void ray_ends(int i, Vector3 &r_from, Vector3 &r_to) {
    const float x = (float)(i % 100) * 0.3f;
    const float y = (float)((i / 100) % 100) * 0.3f;
    r_from = Vector3(x, y, -5.0f);
    r_to = Vector3(x + 0.5f, y - 0.5f, 35.0f);
}

// -- The engine's side ------------------------------------------------------------------------------

struct EngineWorld {
    PhysicsServerSW *ps;
    RID space;
    std::vector<RID> bodies;

    EngineWorld() {
        (void)core();
        ps = memnew(PhysicsServerSW);
        ps->init();
        ps->set_collision_iterations(ITERATIONS);
        space = ps->space_create();
        ps->space_set_active(space, true);
        // The space's default area carries its gravity: the scenes use Bullet's 9.8, no damping.
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, GRAVITY);
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
        // Bodies settle by Bullet's rules: its default sleep thresholds and deactivation time.
        const btRigidBody::btRigidBodyConstructionInfo defaults(1.0f, nullptr, nullptr);
        ps->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
                            defaults.m_linearSleepingThreshold);
        ps->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD,
                            defaults.m_angularSleepingThreshold);
        ps->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, gDeactivationTime);
    }
    ~EngineWorld() {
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
        if (p_mode == PhysicsServer::BODY_MODE_RIGID) {
            bodies.push_back(b);
        }
        return b;
    }
    Vector3 origin(RID p_body) {
        return ((Transform)ps->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin;
    }
    // The walls and floor of the open box the falling scene fills (half-width 8 at 1,000 bodies).
    void container(float h) {
        add(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(h, 0.5f, h)), Vector3(0, -0.5f, 0));
        const RID wall_x = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 10, h));
        const RID wall_z = shape(PhysicsServer::SHAPE_BOX, Vector3(h, 10, 0.5f));
        add(PhysicsServer::BODY_MODE_STATIC, wall_x, Vector3(-(h - 0.5f), 10, 0));
        add(PhysicsServer::BODY_MODE_STATIC, wall_x, Vector3(h - 0.5f, 10, 0));
        add(PhysicsServer::BODY_MODE_STATIC, wall_z, Vector3(0, 10, -(h - 0.5f)));
        add(PhysicsServer::BODY_MODE_STATIC, wall_z, Vector3(0, 10, h - 0.5f));
    }
};

// -- Bullet's side ----------------------------------------------------------------------------------

struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> all;
    std::vector<btRigidBody *> bodies; // the dynamic ones

    BulletWorld() {
        world.setGravity(btVector3(0, -GRAVITY, 0));
        world.getSolverInfo().m_numIterations = ITERATIONS;
    }
    ~BulletWorld() {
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
        all.emplace_back(new btRigidBody(info));
        world.addRigidBody(all.back().get());
        if (p_mass > 0) {
            bodies.push_back(all.back().get());
        }
        return all.back().get();
    }
    void container(float h) {
        add(keep(new btBoxShape(btVector3(h, 0.5f, h))), 0, Vector3(0, -0.5f, 0));
        btCollisionShape *wall_x = keep(new btBoxShape(btVector3(0.5f, 10, h)));
        btCollisionShape *wall_z = keep(new btBoxShape(btVector3(h, 10, 0.5f)));
        add(wall_x, 0, Vector3(-(h - 0.5f), 10, 0));
        add(wall_x, 0, Vector3(h - 0.5f, 10, 0));
        add(wall_z, 0, Vector3(0, 10, -(h - 0.5f)));
        add(wall_z, 0, Vector3(0, 10, h - 0.5f));
    }
    void step() { world.stepSimulation(STEP, 1, STEP); }
};

// -- Stack ------------------------------------------------------------------------------------------

void stack_label(benchmark::State &p_state, float p_moved) {
    const bool stood = p_moved < 0.01f * STACK_HEIGHT;
    p_state.SetLabel(std::string(stood ? "stack stood" : "stack fell") + " (top moved " + std::to_string(p_moved) + ")");
}

void engine_stack(benchmark::State &p_state) {
    for (auto _ : p_state) {
        EngineWorld w;
        w.add(PhysicsServer::BODY_MODE_STATIC, w.shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0)), Vector3());
        const RID box = w.shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
        RID top;
        for (int i = 0; i < STACK_HEIGHT; i++) {
            top = w.add(PhysicsServer::BODY_MODE_RIGID, box, Vector3(0, 0.5f + i, 0));
        }
        const Vector3 start = w.origin(top);
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STACK_STEPS; i++) {
            w.ps->step(STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / (STACK_HEIGHT * STACK_STEPS));
        stack_label(p_state, w.origin(top).distance_to(start));
    }
}

void bullet_stack(benchmark::State &p_state) {
    for (auto _ : p_state) {
        BulletWorld w;
        w.add(w.keep(new btStaticPlaneShape(btVector3(0, 1, 0), 0)), 0, Vector3());
        btCollisionShape *box = w.keep(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
        btRigidBody *top = nullptr;
        for (int i = 0; i < STACK_HEIGHT; i++) {
            top = w.add(box, 1.0f, Vector3(0, 0.5f + i, 0));
        }
        const btVector3 start = top->getWorldTransform().getOrigin();
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < STACK_STEPS; i++) {
            w.step();
        }
        p_state.SetIterationTime(seconds_since(t0) / (STACK_HEIGHT * STACK_STEPS));
        stack_label(p_state, (float)(top->getWorldTransform().getOrigin() - start).length());
    }
}

// -- Falling ----------------------------------------------------------------------------------------

void engine_falling(benchmark::State &p_state) {
    const int count = (int)p_state.range(0);
    for (auto _ : p_state) {
        EngineWorld w;
        w.container(falling_half_width(count));
        const RID sphere = w.shape(PhysicsServer::SHAPE_SPHERE, 0.4f);
        const RID box = w.shape(PhysicsServer::SHAPE_BOX, Vector3(0.4f, 0.4f, 0.4f));
        for (int i = 0; i < count; i++) {
            w.add(PhysicsServer::BODY_MODE_RIGID, i % 2 ? box : sphere, falling_position(i, count));
        }
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < FALLING_STEPS; i++) {
            w.ps->step(STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / ((double)count * FALLING_STEPS));
    }
}

void bullet_falling(benchmark::State &p_state) {
    const int count = (int)p_state.range(0);
    for (auto _ : p_state) {
        BulletWorld w;
        w.container(falling_half_width(count));
        btCollisionShape *sphere = w.keep(new btSphereShape(0.4f));
        btCollisionShape *box = w.keep(new btBoxShape(btVector3(0.4f, 0.4f, 0.4f)));
        for (int i = 0; i < count; i++) {
            w.add(i % 2 ? box : sphere, 1.0f, falling_position(i, count));
        }
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < FALLING_STEPS; i++) {
            w.step();
        }
        p_state.SetIterationTime(seconds_since(t0) / ((double)count * FALLING_STEPS));
    }
}

// -- Rays -------------------------------------------------------------------------------------------

void engine_rays(benchmark::State &p_state) {
    EngineWorld w;
    const RID sphere = w.shape(PhysicsServer::SHAPE_SPHERE, 0.8f);
    const RID box = w.shape(PhysicsServer::SHAPE_BOX, Vector3(0.8f, 0.8f, 0.8f));
    for (int i = 0; i < RAY_SHAPES; i++) {
        w.add(PhysicsServer::BODY_MODE_STATIC, i % 2 ? box : sphere, ray_shape_position(i));
    }
    w.ps->step(STEP);
    PhysicsDirectSpaceState *state = w.ps->space_get_direct_state(w.space);
    int hits = 0;
    for (auto _ : p_state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < RAYS; i++) {
            Vector3 from, to;
            ray_ends(i, from, to);
            PhysicsDirectSpaceState::RayResult result;
            hits += state->intersect_ray(from, to, result) ? 1 : 0;
        }
        p_state.SetIterationTime(seconds_since(t0) / RAYS);
    }
    benchmark::DoNotOptimize(hits);
    p_state.counters["hits"] = hits / (double)p_state.iterations();
}

void bullet_rays(benchmark::State &p_state) {
    BulletWorld w;
    btCollisionShape *sphere = w.keep(new btSphereShape(0.8f));
    btCollisionShape *box = w.keep(new btBoxShape(btVector3(0.8f, 0.8f, 0.8f)));
    for (int i = 0; i < RAY_SHAPES; i++) {
        w.add(i % 2 ? box : sphere, 0, ray_shape_position(i));
    }
    w.world.updateAabbs();
    w.world.computeOverlappingPairs();
    int hits = 0;
    for (auto _ : p_state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < RAYS; i++) {
            Vector3 from, to;
            ray_ends(i, from, to);
            const btVector3 a(from.x, from.y, from.z);
            const btVector3 b(to.x, to.y, to.z);
            btCollisionWorld::ClosestRayResultCallback result(a, b);
            w.world.rayTest(a, b, result);
            hits += result.hasHit() ? 1 : 0;
        }
        p_state.SetIterationTime(seconds_since(t0) / RAYS);
    }
    benchmark::DoNotOptimize(hits);
    p_state.counters["hits"] = hits / (double)p_state.iterations();
}

} // namespace

BENCHMARK(engine_stack)->Name("vexel/stack_10_boxes_per_body_step")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(bullet_stack)->Name("bullet/stack_10_boxes_per_body_step")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(engine_falling)->Name("vexel/falling_per_body_step")->Arg(250)->Arg(1000)->Arg(4000)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(bullet_falling)->Name("bullet/falling_per_body_step")->Arg(250)->Arg(1000)->Arg(4000)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(engine_rays)->Name("vexel/ray_cast_per_query")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(bullet_rays)->Name("bullet/ray_cast_per_query")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
