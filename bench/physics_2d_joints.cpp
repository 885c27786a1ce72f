// 2D joints: a chain of 20 links hung from a static anchor by pin joints in the engine's built-in
// 2D server, beside the same chain of revolute joints in Box2D 2.4. Both sides step with 1/60 s and
// 8 velocity iterations (Box2D adds its 3 position iterations, which the engine has no counterpart
// for), no damping and no sleeping, so every step solves the whole chain on both sides. The
// engine's pins keep the space's default bias.
//
//   chain   20 circles of radius 0.1, 0.5 apart, each pinned at the centre of the one above it
//           (the first at the anchor), hanging straight down; 300 steps (5 s)
//
// One iteration runs the whole 5 s (building the chain is outside the timing), so the ratio of the
// two sides' times is the ratio per step; the counter gives the time per step. The engine works at
// pixel scale, Box2D in metres: the engine's chain is Box2D's scaled by 32 (lengths and gravity),
// with the same masses. The links are too far apart to touch, so no contact is solved on either
// side.
//
// Before any time is printed each side checks that the chain still hangs where it was built after
// 5 s: every link within 0.05 of its place and slower than 0.05 per second (in metres). A side that
// fails is reported as an error, so no ratio is made from it.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "bench/common/core_bench_env.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

using P = Physics2DServer;

const float STEP = 1.0f / 60.0f;
const int ITERATIONS = 8;
const float SCALE = 32.0f; // engine units per Box2D metre
const float GRAVITY = 9.80665f;
const int LINKS = 20;
const float SPACING = 0.5f;
const float RADIUS = 0.1f;
const float LINK_MASS = 3.14159265f * RADIUS * RADIUS; // Box2D's: density 1
const int STEPS = 300;
const float TOLERANCE = 0.05f; // metres, metres per second

float link_y(int p_link) {
    return -SPACING * (p_link + 1);
}

// How far the worst link is from still where it was built: the larger of its distance (m) and its
// speed (m/s).
struct Drift {
    float worst = 0;
    void add(float p_x, float p_y, int p_link, float p_vx, float p_vy) {
        worst = std::fmax(worst, std::sqrt(p_x * p_x + (p_y - link_y(p_link)) * (p_y - link_y(p_link))));
        worst = std::fmax(worst, std::sqrt(p_vx * p_vx + p_vy * p_vy));
    }
    bool still() const { return worst < TOLERANCE; } // false for NaN too
    std::string label() const { return "hangs still (worst drift " + std::to_string(worst) + ")"; }
    std::string error() const { return "the chain moved (worst drift " + std::to_string(worst) + ")"; }
};

void BM_EngineChain(benchmark::State &state) {
    ensure_core();
    std::string label;
    for (auto _ : state) {
        state.PauseTiming();
        Physics2DServerSW *ps = memnew(Physics2DServerSW);
        ps->init();
        ps->set_collision_iterations(ITERATIONS);
        const RID space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY, GRAVITY * SCALE);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, -1));
        ps->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, 0);
        ps->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, 0);
        const RID circle = ps->circle_shape_create();
        ps->shape_set_data(circle, RADIUS * SCALE);
        auto add = [&](P::BodyMode p_mode, float p_y) {
            const RID b = ps->body_create();
            ps->body_set_mode(b, p_mode);
            ps->body_add_shape(b, circle);
            ps->body_set_param(b, P::BODY_PARAM_MASS, LINK_MASS);
            ps->body_set_state(b, P::BODY_STATE_CAN_SLEEP, false);
            ps->body_set_state(b, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, p_y * SCALE)));
            ps->body_set_space(b, space);
            return b;
        };
        RID previous = add(P::BODY_MODE_STATIC, 0);
        float previous_y = 0;
        std::vector<RID> links;
        for (int i = 0; i < LINKS; i++) {
            const RID link = add(P::BODY_MODE_RIGID, link_y(i));
            ps->pin_joint_create(Vector2(0, previous_y * SCALE), link, previous);
            links.push_back(link);
            previous = link;
            previous_y = link_y(i);
        }
        state.ResumeTiming();
        for (int i = 0; i < STEPS; i++) {
            ps->sync();
            ps->flush_queries();
            ps->end_sync();
            ps->step(STEP);
        }
        state.PauseTiming();
        Drift drift;
        for (int i = 0; i < LINKS; i++) {
            const Vector2 p = Transform2D(ps->body_get_state(links[i], P::BODY_STATE_TRANSFORM)).get_origin() / SCALE;
            const Vector2 v = Vector2(ps->body_get_state(links[i], P::BODY_STATE_LINEAR_VELOCITY)) / SCALE;
            drift.add(p.x, p.y, i, v.x, v.y);
        }
        ps->finish();
        memdelete(ps);
        if (!drift.still()) {
            state.SkipWithError(drift.error().c_str());
            break;
        }
        label = drift.label();
        state.ResumeTiming();
    }
    state.counters["per_step"] =
        benchmark::Counter(STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

void BM_Box2DChain(benchmark::State &state) {
    std::string label;
    for (auto _ : state) {
        state.PauseTiming();
        b2World *world = new b2World(b2Vec2(0, -GRAVITY));
        b2CircleShape circle;
        circle.m_radius = RADIUS;
        auto add = [&](b2BodyType p_type, float p_y) {
            b2BodyDef def;
            def.type = p_type;
            def.position.Set(0, p_y);
            def.allowSleep = false;
            b2Body *body = world->CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
            return body;
        };
        b2Body *previous = add(b2_staticBody, 0);
        std::vector<b2Body *> links;
        for (int i = 0; i < LINKS; i++) {
            b2Body *link = add(b2_dynamicBody, link_y(i));
            b2RevoluteJointDef joint;
            joint.Initialize(link, previous, previous->GetPosition());
            world->CreateJoint(&joint);
            links.push_back(link);
            previous = link;
        }
        state.ResumeTiming();
        for (int i = 0; i < STEPS; i++) {
            world->Step(STEP, ITERATIONS, 3);
        }
        state.PauseTiming();
        Drift drift;
        for (int i = 0; i < LINKS; i++) {
            const b2Vec2 p = links[i]->GetPosition();
            const b2Vec2 v = links[i]->GetLinearVelocity();
            drift.add(p.x, p.y, i, v.x, v.y);
        }
        delete world;
        if (!drift.still()) {
            state.SkipWithError(drift.error().c_str());
            break;
        }
        label = drift.label();
        state.ResumeTiming();
    }
    state.counters["per_step"] =
        benchmark::Counter(STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

} // namespace

BENCHMARK(BM_EngineChain)->Name("vexel/chain")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Box2DChain)->Name("box2d/chain")->Unit(benchmark::kMillisecond)->Iterations(20);
