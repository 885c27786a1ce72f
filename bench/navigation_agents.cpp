// Local avoidance of 500 agents on one 2D navigation map, one server step per iteration, so each
// printed time (wall clock: the avoidance runs on the map's worker threads) is the cost of one
// physics step's navigation work:
// - avoidance_step: the server's step alone (commands, map synchronisation, the avoidance of every
//   agent on the map's worker threads, one callback per agent) for a crowd that keeps its state;
// - crowd_step: a moving crowd as agent nodes drive it: each agent's position and wished velocity
//   sent through the 2D server, then the step; positions advance by the safe velocities returned.
// The crowd: a 25 x 20 grid, 1.5 apart, radius 0.5, every agent heading for the grid's centre at
// speed 2, so that neighbours press on each other.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "servers/navigation_2d_server.h"

namespace {

constexpr int COLUMNS = 25;
constexpr int ROWS = 20;
constexpr int AGENTS = COLUMNS * ROWS;
constexpr float STEP = 1.0f / 60;

// Takes each agent's safe velocity, as an agent node's "_avoidance_done" does.
class VelocityTaker : public Object {
    VXCLASS(VelocityTaker, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("_avoidance_done", &VelocityTaker::_avoidance_done); }

public:
    Vector2 velocity;
    int calls = 0;
    void _avoidance_done(Vector3 p_velocity) {
        velocity = Vector2(p_velocity.x, p_velocity.z);
        calls++;
    }
};

struct Crowd {
    VexelNavigationServer *server = nullptr;
    Navigation2DServer *server_2d = nullptr;
    RID map;
    std::vector<RID> agents;
    std::vector<VelocityTaker *> takers;
    std::vector<Vector2> positions;
    Vector2 centre = Vector2((COLUMNS - 1) * 1.5f / 2, (ROWS - 1) * 1.5f / 2);

    Crowd() {
        register_core_types();
        ClassDB::register_virtual_class<NavigationServer>();
        ClassDB::register_virtual_class<VexelNavigationServer>();
        ClassDB::register_virtual_class<Navigation2DServer>();
        ClassDB::register_class<VelocityTaker>();
        server = memnew(VexelNavigationServer);
        server_2d = memnew(Navigation2DServer);
        map = server_2d->map_create();
        server_2d->map_set_active(map, true);
        for (int row = 0; row < ROWS; row++) {
            for (int column = 0; column < COLUMNS; column++) {
                const RID agent = server_2d->agent_create();
                VelocityTaker *taker = memnew(VelocityTaker);
                const Vector2 position(column * 1.5f, row * 1.5f);
                server_2d->agent_set_map(agent, map);
                server_2d->agent_set_radius(agent, 0.5f);
                server_2d->agent_set_neighbor_dist(agent, 5.0f);
                server_2d->agent_set_max_neighbors(agent, 10);
                server_2d->agent_set_time_horizon(agent, 2.0f);
                server_2d->agent_set_max_speed(agent, 2.0f);
                server_2d->agent_set_callback(agent, taker, "_avoidance_done");
                agents.push_back(agent);
                takers.push_back(taker);
                positions.push_back(position);
            }
        }
        reset();
    }
    // Back to the grid, every agent wishing to go to the centre.
    void reset() {
        for (int i = 0; i < AGENTS; i++) {
            positions[i] = Vector2((i % COLUMNS) * 1.5f, (i / COLUMNS) * 1.5f);
            feed(i, Vector2());
        }
        server->process(STEP);
    }
    void feed(int p_index, const Vector2 &p_last_velocity) {
        const Vector2 towards = centre - positions[p_index];
        const Vector2 wish = towards.length() > 0.001f ? towards.normalized() * 2.0f : Vector2();
        server_2d->agent_set_position(agents[p_index], positions[p_index]);
        server_2d->agent_set_target_velocity(agents[p_index], wish);
        server_2d->agent_set_velocity(agents[p_index], p_last_velocity);
    }
    int calls() const {
        int total = 0;
        for (const VelocityTaker *taker : takers) {
            total += taker->calls;
        }
        return total;
    }
};

Crowd &crowd() {
    static Crowd *made = new Crowd; // lives for the process: its worker threads stop at exit
    return *made;
}

void vexel_avoidance_step(benchmark::State &state) {
    Crowd &c = crowd();
    c.reset();
    const int before = c.calls();
    for (auto _ : state) {
        c.server->process(STEP);
    }
    state.counters["agents"] = AGENTS;
    state.counters["callbacks_per_step"] = double(c.calls() - before) / double(state.iterations());
}

void vexel_crowd_step(benchmark::State &state) {
    Crowd &c = crowd();
    c.reset();
    const int before = c.calls();
    int reset_calls = 0; // made by the untimed restarts, not by the timed steps
    int steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < AGENTS; i++) {
            const Vector2 velocity = c.takers[i]->velocity;
            c.positions[i] += velocity * STEP;
            c.feed(i, velocity);
        }
        c.server->process(STEP);
        if (++steps == 600) { // ten seconds in: the crowd has packed at the centre, start again
            state.PauseTiming();
            const int at_reset = c.calls();
            c.reset();
            reset_calls += c.calls() - at_reset;
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["agents"] = AGENTS;
    state.counters["callbacks_per_step"] = double(c.calls() - before - reset_calls) / double(state.iterations());
}

} // namespace

BENCHMARK(vexel_avoidance_step)->Name("vexel/avoidance_step")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(vexel_crowd_step)->Name("vexel/crowd_step")->Unit(benchmark::kMicrosecond)->UseRealTime();
