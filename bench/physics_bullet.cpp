// The same falling-bodies scene on the built-in 3D physics server and on the Bullet-backed server,
// both driven through the PhysicsServer interface with the same step (1/60 s) and gravity: 1,000
// spheres and boxes dropped into a static open box, stepped 5 s. Each side times only the stepping
// (the manual time, on the monotonic clock), not the building of its scene; time per body-step.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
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
constexpr int FALLING_BODIES = 1000;
constexpr int FALLING_STEPS = 300;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point p_start) {
    return std::chrono::duration<double>(Clock::now() - p_start).count();
}

Vector3 falling_position(int i) {
    return Vector3((float)(i % 10) - 4.5f, 2.0f + (float)(i / 100) * 1.2f, (float)((i / 10) % 10) - 4.5f);
}

// One scene on one server; the server is deleted with the scene.
struct Scene {
    PhysicsServer *ps;
    RID space;

    explicit Scene(PhysicsServer *p_server) :
            ps(p_server) {
        ps->init();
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
            add(PhysicsServer::BODY_MODE_RIGID, i % 2 ? box : sphere, falling_position(i));
        }
    }
    ~Scene() {
        ps->finish();
        memdelete(ps);
    }
    RID shape(PhysicsServer::ShapeType p_type, const Variant &p_data) {
        const RID s = ps->shape_create(p_type);
        ps->shape_set_data(s, p_data);
        return s;
    }
    void add(PhysicsServer::BodyMode p_mode, RID p_shape, const Vector3 &p_origin) {
        const RID b = ps->body_create(p_mode, false);
        ps->body_add_shape(b, p_shape, Transform(), false);
        ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
        ps->body_set_space(b, space);
    }
};

void falling(benchmark::State &p_state, const std::function<PhysicsServer *()> &p_make) {
    (void)core();
    for (auto _ : p_state) {
        Scene scene(p_make());
        const Clock::time_point t0 = Clock::now();
        for (int s = 0; s < FALLING_STEPS; s++) {
            scene.ps->flush_queries();
            scene.ps->step(STEP);
        }
        p_state.SetIterationTime(seconds_since(t0) / ((double)FALLING_BODIES * FALLING_STEPS));
    }
}

void builtin_falling(benchmark::State &p_state) {
    falling(p_state, []() -> PhysicsServer * { return memnew(PhysicsServerSW); });
}
void bullet_server_falling(benchmark::State &p_state) {
    falling(p_state, []() -> PhysicsServer * { return memnew(BulletPhysicsServer); });
}

} // namespace

BENCHMARK(builtin_falling)->Name("vexel/falling_1000_per_body_step")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(bullet_server_falling)->Name("bullet_server/falling_1000_per_body_step")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
