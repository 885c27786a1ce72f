// Animation players driving 1,000 nodes with three value tracks each (3,000 tracks of two keys),
// stepped for one second in 60 steps, beside a plain loop that finds the same keys, interpolates
// them and writes the same values through the same property setter (Object::set_indexed), so the
// pair differs only in what the player adds: cursors, caches, mixing and the one write per target.
// "per_track_step" is the cost of one track in one step.
//
// A player applies at most 1,024 value targets per step, so the 3,000 tracks are spread over three
// players (334, 333 and 333 nodes), each stepped in turn: the same work one player would do.
//
// A third row writes the plain loop's values into the fields directly, without the setter: the
// floor the property path is measured against, labelled as different work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "scene/animation/animation_player.h"
#include "bench/common/scene_bench_env.h"

namespace {

constexpr int NODES = 1000;
constexpr int TRACKS_PER_NODE = 3;
constexpr int PLAYERS = 3;
constexpr int STEPS = 60;
constexpr float STEP = 1.0f / STEPS;
const char *const PROPERTIES[TRACKS_PER_NODE] = {"a", "b", "c"};

// A node with three animatable numbers behind bound setters.
class BenchTarget : public Node {
    VXCLASS(BenchTarget, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_a", &BenchTarget::set_a);
        ClassDB::bind_method("get_a", &BenchTarget::get_a);
        ClassDB::bind_method("set_b", &BenchTarget::set_b);
        ClassDB::bind_method("get_b", &BenchTarget::get_b);
        ClassDB::bind_method("set_c", &BenchTarget::set_c);
        ClassDB::bind_method("get_c", &BenchTarget::get_c);
        ClassDB::add_property("BenchTarget", PropertyInfo(Variant::REAL, "a"), "set_a", "get_a");
        ClassDB::add_property("BenchTarget", PropertyInfo(Variant::REAL, "b"), "set_b", "get_b");
        ClassDB::add_property("BenchTarget", PropertyInfo(Variant::REAL, "c"), "set_c", "get_c");
    }

public:
    float values[TRACKS_PER_NODE] = {0, 0, 0};
    void set_a(float p_value) { values[0] = p_value; }
    float get_a() const { return values[0]; }
    void set_b(float p_value) { values[1] = p_value; }
    float get_b() const { return values[1]; }
    void set_c(float p_value) { values[2] = p_value; }
    float get_c() const { return values[2]; }
};

// The end value of track j of node i; every track starts at 0 at time 0 and ends at time 1.
float end_value(int p_node, int p_track) {
    return float((p_node * TRACKS_PER_NODE + p_track) % 17 + 1);
}

// Core, settings, message queue, scene classes and a tree holding the nodes under "Top".
class AnimationFixture {
    SceneBenchEnv env{[] { ClassDB::register_class<BenchTarget>(); }};
    SceneTree *tree = env.tree;

public:
    std::vector<BenchTarget *> nodes;
    std::vector<AnimationPlayer *> players;

    AnimationFixture() {
        Node *top = memnew(Node);
        top->set_name("Top");
        tree->get_root()->add_child(top);
        for (int i = 0; i < NODES; i++) {
            BenchTarget *node = memnew(BenchTarget);
            node->set_name("N" + itos(i));
            top->add_child(node);
            nodes.push_back(node);
        }
        for (int p = 0; p < PLAYERS; p++) {
            Ref<Animation> animation;
            animation.instance();
            animation->set_length(1.0f);
            for (int i = p; i < NODES; i += PLAYERS) {
                for (int j = 0; j < TRACKS_PER_NODE; j++) {
                    const int track = animation->add_track(Animation::TYPE_VALUE);
                    animation->track_set_path(track, NodePath("N" + itos(i) + ":" + PROPERTIES[j]));
                    animation->track_insert_key(track, 0, 0.0f);
                    animation->track_insert_key(track, 1, end_value(i, j));
                }
            }
            AnimationPlayer *player = memnew(AnimationPlayer);
            player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
            top->add_child(player);
            if (player->add_animation("run", animation) != OK) {
                abort();
            }
            players.push_back(player);
        }
    }
    ~AnimationFixture() {
        nodes.clear();
        players.clear();
    }
};

// One track of the plain loop: its keys and its target.
struct PlainTrack {
    Object *object = nullptr;
    Vector<StringName> subpath;
    float *field = nullptr; // the same property, for the direct row
    std::vector<float> times;
    std::vector<float> values;

    float sample(float p_time) const {
        // The segment that holds the time, as the resource finds it: the last key at or before it.
        const size_t next = size_t(std::upper_bound(times.begin(), times.end(), p_time) - times.begin());
        if (next == 0) {
            return values.front();
        }
        if (next == times.size()) {
            return values.back();
        }
        const size_t idx = next - 1;
        if (times[next] - p_time < 0.00001f) {
            return values[next]; // as the resource does, a time this close to a key is at the key
        }
        const float c = (p_time - times[idx]) / (times[next] - times[idx]);
        return values[idx] + (values[next] - values[idx]) * c;
    }
};

std::vector<PlainTrack> plain_tracks(AnimationFixture &p_fixture) {
    std::vector<PlainTrack> tracks;
    for (int i = 0; i < NODES; i++) {
        for (int j = 0; j < TRACKS_PER_NODE; j++) {
            PlainTrack track;
            track.object = p_fixture.nodes[i];
            track.subpath.push_back(PROPERTIES[j]);
            track.field = &p_fixture.nodes[i]->values[j];
            track.times = {0.0f, 1.0f};
            track.values = {0.0f, end_value(i, j)};
            tracks.push_back(track);
        }
    }
    return tracks;
}

void per_track_step(benchmark::State &state) {
    state.counters["per_track_step"] = benchmark::Counter(
        double(NODES) * TRACKS_PER_NODE * STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The end of each second is checked once, outside the timing: every side must have written the
// end values.
void check_end_values(benchmark::State &state, AnimationFixture &p_fixture) {
    for (int i = 0; i < NODES; i++) {
        for (int j = 0; j < TRACKS_PER_NODE; j++) {
            if (p_fixture.nodes[i]->values[j] != end_value(i, j)) {
                state.SkipWithError("a track did not reach its end value");
                return;
            }
        }
    }
}

void BM_PlayerSecond(benchmark::State &state) {
    AnimationFixture fixture;
    for (auto _ : state) {
        for (AnimationPlayer *player : fixture.players) {
            player->play("run");
            player->seek(0);
        }
        for (int step = 0; step < STEPS; step++) {
            for (AnimationPlayer *player : fixture.players) {
                player->advance(STEP);
            }
        }
    }
    check_end_values(state, fixture);
    per_track_step(state);
}

// The player's time at each step, reproduced: the same float sums.
std::vector<float> step_times() {
    std::vector<float> times;
    float time = 0;
    for (int step = 0; step < STEPS; step++) {
        time = std::min(1.0f, time + STEP);
        times.push_back(time);
    }
    return times;
}

void BM_PlainSecond(benchmark::State &state) {
    AnimationFixture fixture;
    const std::vector<PlainTrack> tracks = plain_tracks(fixture);
    const std::vector<float> times = step_times();
    for (auto _ : state) {
        for (float time : times) {
            for (const PlainTrack &track : tracks) {
                track.object->set_indexed(track.subpath, track.sample(time));
            }
        }
    }
    check_end_values(state, fixture);
    per_track_step(state);
}

void BM_PlainSecondDirect(benchmark::State &state) {
    AnimationFixture fixture;
    const std::vector<PlainTrack> tracks = plain_tracks(fixture);
    const std::vector<float> times = step_times();
    for (auto _ : state) {
        for (float time : times) {
            for (const PlainTrack &track : tracks) {
                *track.field = track.sample(time);
            }
            benchmark::ClobberMemory();
        }
    }
    check_end_values(state, fixture);
    state.SetLabel("different work: the values written into the fields, no property setter");
    per_track_step(state);
}

} // namespace

BENCHMARK(BM_PlayerSecond)->Name("vexel/animate_3000_value_tracks_60_steps")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSecond)->Name("std/animate_3000_value_tracks_60_steps")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSecondDirect)->Name("direct/animate_3000_value_tracks_60_steps")->Unit(benchmark::kMillisecond);
