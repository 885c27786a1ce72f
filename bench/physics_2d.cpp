// 2D physics: the same three scenes in the engine's built-in 2D server and in Box2D 2.4, stepped
// with the same 1/60 s step, 8 velocity iterations on both sides (Box2D adds its 3 position
// iterations, which the engine has no counterpart for).
//
//   pyramid   20 rows of boxes (210) on a static floor, 600 steps (10 s)
//   falling   250, 1,000 and 4,000 circles and boxes dropped into a static open box, 300 steps
//             (5 s); the box widens with the count so that the pile keeps its height (40 rows), and
//             the cost per body-step should stay near flat along the curve
//   raycast   10,000 rays into a space of 1,000 static shapes
//
// One iteration runs one whole scene (building it is outside the timing; the falling scene's
// stepping is timed on the thread's CPU clock), so the ratio of the two
// sides' times is the ratio per body-step (or per ray: both sides cast the same rays). Counters
// give the time per body-step or per ray. The engine works at pixel scale, Box2D in metres: the
// engine's scenes are Box2D's scaled by 32 (lengths, speeds, gravity), the scale each is tuned for.
//
// Both sides settle by the same rules: Box2D's sleep tolerances (fixed when the library is built:
// 0.01 m/s, 2 degrees/s, 0.5 s still), which the engine's space is given in its units in place of
// its own defaults (2 px/s, 8 degrees/s), and no damping (Box2D's default; the engine's default
// area damps 0.1 and 1.0, which would settle its bodies sooner and make it do less work).
//
// Each scene's end state is checked on both sides by the same rule before any time is printed (a
// side that fails is reported as an error, so no ratio is made from it): the pyramid stood (after
// 10 s its top box is less than half a box from where it started: contacts settle by a few
// centimetres a row, a collapse drops it by metres) and no falling body left the open box (every
// centre within the outer faces of the walls and the floor; under the pile's weight bodies may
// sink into them, but none went through).

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "bench/common/core_bench_env.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

using P = Physics2DServer;

// The falling pair is timed on the calling thread's CPU clock: on a shared machine the wall clock
// also counts the time the thread waited for a core, which made the ratios swing with the load.
double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

const float STEP = 1.0f / 60.0f;
const int ITERATIONS = 8;
const float SCALE = 32.0f; // engine units per Box2D metre
const float GRAVITY = 9.80665f;
const float LINEAR_DAMP = 0.0f; // per second, both sides
const float ANGULAR_DAMP = 0.0f;

const int PYRAMID_ROWS = 20;
const int PYRAMID_STEPS = 600;
const int FALLING_STEPS = 300;
const int RAY_SHAPES = 1000;
const int RAYS = 10000;

// -- The engine's side ------------------------------------------------------------------------------

struct EngineWorld {
    Physics2DServerSW *ps;
    RID space;
    std::vector<RID> rids;

    EngineWorld() {
        ensure_core();
        ps = memnew(Physics2DServerSW);
        ps->init();
        ps->set_collision_iterations(ITERATIONS);
        space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY, GRAVITY * SCALE);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, -1));
        ps->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, LINEAR_DAMP);
        ps->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, ANGULAR_DAMP);
        ps->space_set_param(space, P::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
                            b2_linearSleepTolerance * SCALE);
        ps->space_set_param(space, P::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, b2_angularSleepTolerance);
        ps->space_set_param(space, P::SPACE_PARAM_BODY_TIME_TO_SLEEP, b2_timeToSleep);
    }
    ~EngineWorld() {
        ps->finish();
        memdelete(ps);
    }
    RID shape_box(float p_half_x, float p_half_y) {
        const RID s = ps->rectangle_shape_create();
        ps->shape_set_data(s, Vector2(p_half_x, p_half_y) * SCALE);
        return s;
    }
    RID shape_circle(float p_radius) {
        const RID s = ps->circle_shape_create();
        ps->shape_set_data(s, p_radius * SCALE);
        return s;
    }
    RID add(P::BodyMode p_mode, RID p_shape, float p_x, float p_y) {
        const RID b = ps->body_create();
        ps->body_set_mode(b, p_mode);
        ps->body_add_shape(b, p_shape);
        ps->body_set_param(b, P::BODY_PARAM_FRICTION, 0.6);
        ps->body_set_state(b, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(p_x, p_y) * SCALE));
        ps->body_set_space(b, space);
        rids.push_back(b);
        return b;
    }
    void step() {
        ps->sync();
        ps->flush_queries();
        ps->end_sync();
        ps->step(STEP);
    }
    Vector2 position(RID p_body) {
        return Transform2D(ps->body_get_state(p_body, P::BODY_STATE_TRANSFORM)).get_origin() / SCALE;
    }
};

// -- Box2D's side -----------------------------------------------------------------------------------

struct Box2DWorld {
    b2World world{b2Vec2(0, -GRAVITY)};
    b2Body *add(b2BodyType p_type, const b2Shape &p_shape, float p_x, float p_y) {
        b2BodyDef def;
        def.type = p_type;
        def.position.Set(p_x, p_y);
        def.linearDamping = LINEAR_DAMP;
        def.angularDamping = ANGULAR_DAMP;
        b2Body *body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &p_shape;
        fixture.density = 1.0f;
        fixture.friction = 0.6f;
        body->CreateFixture(&fixture);
        return body;
    }
    // A circle of radius 0.5 or a box of side 1.
    b2Body *add_unit(b2BodyType p_type, bool p_circle, float p_x, float p_y) {
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        return p_circle ? add(p_type, circle, p_x, p_y) : add(p_type, box, p_x, p_y);
    }
    void step() { world.Step(STEP, ITERATIONS, 3); }
};

b2PolygonShape b2_box(float p_half_x, float p_half_y) {
    b2PolygonShape s;
    s.SetAsBox(p_half_x, p_half_y);
    return s;
}

// -- Scenes -----------------------------------------------------------------------------------------

// Boxes of side 1 in rows of 20, 19, ... 1 on a floor whose top is y = 0, 0.05 apart.
template <class F> void pyramid_layout(F p_each_box) {
    for (int row = 0; row < PYRAMID_ROWS; row++) {
        const int count = PYRAMID_ROWS - row;
        for (int i = 0; i < count; i++) {
            const float x = (i - (count - 1) * 0.5f) * 1.05f;
            const float y = 0.5f + row * 1.0f;
            p_each_box(x, y);
        }
    }
}

const float PYRAMID_TOP_Y = 0.5f + (PYRAMID_ROWS - 1) * 1.0f;

float top_moved(float p_top_x, float p_top_y) {
    return std::sqrt(p_top_x * p_top_x + (p_top_y - PYRAMID_TOP_Y) * (p_top_y - PYRAMID_TOP_Y));
}

bool pyramid_stood(float p_top_x, float p_top_y) {
    return top_moved(p_top_x, p_top_y) < 0.5f;
}

std::string standing_label(float p_top_x, float p_top_y) {
    return "standing (top moved " + std::to_string(top_moved(p_top_x, p_top_y)) + ")";
}

void BM_EnginePyramid(benchmark::State &state) {
    std::string label;
    for (auto _ : state) {
        state.PauseTiming();
        EngineWorld w;
        w.add(P::BODY_MODE_STATIC, w.shape_box(40, 1), 0, -1);
        const RID box = w.shape_box(0.5, 0.5);
        RID top;
        pyramid_layout([&](float p_x, float p_y) { top = w.add(P::BODY_MODE_RIGID, box, p_x, p_y); });
        state.ResumeTiming();
        for (int i = 0; i < PYRAMID_STEPS; i++) {
            w.step();
        }
        state.PauseTiming();
        const Vector2 p = w.position(top);
        if (!pyramid_stood(p.x, p.y)) {
            state.SkipWithError(("the pyramid fell (top moved " + std::to_string(top_moved(p.x, p.y)) + ")").c_str());
            break;
        }
        label = standing_label(p.x, p.y);
        state.ResumeTiming();
    }
    const double body_steps = 210.0 * PYRAMID_STEPS;
    state.counters["per_body_step"] = benchmark::Counter(body_steps, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
    state.SetLabel(label);
}

void BM_Box2DPyramid(benchmark::State &state) {
    std::string label;
    for (auto _ : state) {
        state.PauseTiming();
        Box2DWorld w;
        w.add(b2_staticBody, b2_box(40, 1), 0, -1);
        const b2PolygonShape box = b2_box(0.5, 0.5);
        b2Body *top = nullptr;
        pyramid_layout([&](float p_x, float p_y) { top = w.add(b2_dynamicBody, box, p_x, p_y); });
        state.ResumeTiming();
        for (int i = 0; i < PYRAMID_STEPS; i++) {
            w.step();
        }
        state.PauseTiming();
        const b2Vec2 p = top->GetPosition();
        if (!pyramid_stood(p.x, p.y)) {
            state.SkipWithError(("the pyramid fell (top moved " + std::to_string(top_moved(p.x, p.y)) + ")").c_str());
            break;
        }
        label = standing_label(p.x, p.y);
        state.ResumeTiming();
    }
    state.counters["per_body_step"] = benchmark::Counter(210.0 * PYRAMID_STEPS,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.SetLabel(label);
}

// An open box 80 tall whose walls stand at +-wall_x on a floor that runs under them (a body the
// pile squeezes into a wall's foot stays in the box); bodies in a grid of n / 40 per row above the
// floor, every other one a circle (at 1,000 bodies: 25 per row, walls at +-21).
struct FallingBox {
    int per_row;
    float wall_x;
    explicit FallingBox(int p_bodies) : per_row(MAX(1, p_bodies / 40)), wall_x(per_row * 0.75f + 2.25f) {}
    template <class F> void layout(int p_bodies, F p_each_body) const {
        for (int i = 0; i < p_bodies; i++) {
            const float x = -(per_row * 0.75f) + 0.75f + (i % per_row) * 1.5f + ((i / per_row) % 2) * 0.25f;
            const float y = 2.0f + (i / per_row) * 1.5f;
            p_each_body(i % 2 == 0, x, y);
        }
    }
    // A falling body stayed in the open box: its centre lies within the outer faces of the walls
    // and of the floor (y = -2), below the walls' tops (y = 79).
    bool holds(float p_x, float p_y) const { return std::fabs(p_x) < wall_x + 1 && p_y > -2.0f && p_y < 79.0f; }
};

void BM_EngineFalling(benchmark::State &state) {
    const int count = (int)state.range(0);
    const FallingBox open_box(count);
    for (auto _ : state) {
        EngineWorld w;
        w.add(P::BODY_MODE_STATIC, w.shape_box(open_box.wall_x + 1, 1), 0, -1);
        const RID wall = w.shape_box(1, 40);
        w.add(P::BODY_MODE_STATIC, wall, -open_box.wall_x, 39);
        w.add(P::BODY_MODE_STATIC, wall, open_box.wall_x, 39);
        const RID circle = w.shape_circle(0.5);
        const RID box = w.shape_box(0.5, 0.5);
        std::vector<RID> bodies;
        open_box.layout(count, [&](bool p_circle, float p_x, float p_y) {
            bodies.push_back(w.add(P::BODY_MODE_RIGID, p_circle ? circle : box, p_x, p_y));
        });
        const double t0 = thread_cpu_seconds();
        for (int i = 0; i < FALLING_STEPS; i++) {
            w.step();
        }
        state.SetIterationTime(thread_cpu_seconds() - t0);
        int outside = 0;
        for (const RID &body : bodies) {
            const Vector2 p = w.position(body);
            outside += open_box.holds(p.x, p.y) ? 0 : 1;
        }
        if (outside) {
            state.SkipWithError((std::to_string(outside) + " bodies ended outside the box").c_str());
            break;
        }
    }
    state.counters["per_body_step"] = benchmark::Counter(double(count) * FALLING_STEPS,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_Box2DFalling(benchmark::State &state) {
    const int count = (int)state.range(0);
    const FallingBox open_box(count);
    for (auto _ : state) {
        Box2DWorld w;
        w.add(b2_staticBody, b2_box(open_box.wall_x + 1, 1), 0, -1);
        const b2PolygonShape wall = b2_box(1, 40);
        w.add(b2_staticBody, wall, -open_box.wall_x, 39);
        w.add(b2_staticBody, wall, open_box.wall_x, 39);
        std::vector<b2Body *> bodies;
        open_box.layout(count, [&](bool p_circle, float p_x, float p_y) {
            bodies.push_back(w.add_unit(b2_dynamicBody, p_circle, p_x, p_y));
        });
        const double t0 = thread_cpu_seconds();
        for (int i = 0; i < FALLING_STEPS; i++) {
            w.step();
        }
        state.SetIterationTime(thread_cpu_seconds() - t0);
        int outside = 0;
        for (const b2Body *body : bodies) {
            outside += open_box.holds(body->GetPosition().x, body->GetPosition().y) ? 0 : 1;
        }
        if (outside) {
            state.SkipWithError((std::to_string(outside) + " bodies ended outside the box").c_str());
            break;
        }
    }
    state.counters["per_body_step"] = benchmark::Counter(double(count) * FALLING_STEPS,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// 1,000 static shapes on a 40 x 25 grid, 2 apart, circles and boxes alternating; the rays run
// from points on a ring of radius 60 through the middle to the opposite side.
template <class F> void ray_shapes_layout(F p_each_shape) {
    for (int i = 0; i < RAY_SHAPES; i++) {
        p_each_shape(i % 2 == 0, -40.0f + (i % 40) * 2.0f, -25.0f + (i / 40) * 2.0f);
    }
}

void ray_ends(int p_ray, float &r_from_x, float &r_from_y, float &r_to_x, float &r_to_y) {
    const float a = p_ray * 0.000628318530718f * 10.0f;
    const float b = a + 3.0f + (p_ray % 7) * 0.05f;
    r_from_x = std::cos(a) * 60.0f;
    r_from_y = std::sin(a) * 60.0f;
    r_to_x = std::cos(b) * 60.0f;
    r_to_y = std::sin(b) * 60.0f;
}

void BM_EngineRaycast(benchmark::State &state) {
    EngineWorld w;
    const RID circle = w.shape_circle(0.5);
    const RID box = w.shape_box(0.5, 0.5);
    ray_shapes_layout([&](bool p_circle, float p_x, float p_y) {
        w.add(P::BODY_MODE_STATIC, p_circle ? circle : box, p_x, p_y);
    });
    w.step();
    w.ps->sync();
    Physics2DDirectSpaceState *space = w.ps->space_get_direct_state(w.space);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < RAYS; i++) {
            float fx, fy, tx, ty;
            ray_ends(i, fx, fy, tx, ty);
            Physics2DDirectSpaceState::RayResult result;
            if (space->intersect_ray(Vector2(fx, fy) * SCALE, Vector2(tx, ty) * SCALE, result)) {
                hits++;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    w.ps->end_sync();
    state.counters["per_ray"] = benchmark::Counter(RAYS, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(hits) + " hits");
}

// The nearest hit, as the engine's ray query answers it.
struct NearestHit : public b2RayCastCallback {
    bool hit = false;
    float ReportFixture(b2Fixture *, const b2Vec2 &, const b2Vec2 &, float p_fraction) override {
        hit = true;
        return p_fraction;
    }
};

void BM_Box2DRaycast(benchmark::State &state) {
    Box2DWorld w;
    ray_shapes_layout([&](bool p_circle, float p_x, float p_y) { w.add_unit(b2_staticBody, p_circle, p_x, p_y); });
    w.step();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < RAYS; i++) {
            float fx, fy, tx, ty;
            ray_ends(i, fx, fy, tx, ty);
            NearestHit callback;
            w.world.RayCast(&callback, b2Vec2(fx, fy), b2Vec2(tx, ty));
            if (callback.hit) {
                hits++;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["per_ray"] = benchmark::Counter(RAYS, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(hits) + " hits");
}

} // namespace

BENCHMARK(BM_EnginePyramid)->Name("vexel/pyramid")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Box2DPyramid)->Name("box2d/pyramid")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineFalling)->Name("vexel/falling")->Arg(250)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Box2DFalling)->Name("box2d/falling")->Arg(250)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EngineRaycast)->Name("vexel/raycast")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2DRaycast)->Name("box2d/raycast")->Unit(benchmark::kMillisecond);
