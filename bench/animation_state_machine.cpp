// 100 characters, each driven by an AnimationTree whose root is a state machine of 20 states,
// stepped for one second in 60 frames: "per_character_frame" is the cost of one tree step.
//
// The states are clips of their own animation (one value track on the character, 0.5 s), except
// "locomotion", a 1D blend space of two clips at -1 and 1, played at 0.3. The states form a ring,
// each passing to the next at its end with a 0.1 s cross-fade, so every second of every character
// has switches and fades; one character in four is sent travelling across the ring at the start of
// each second.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/scene_bench_env.h"
#include "scene/2d/node_2d.h"
#include "scene/animation/animation_blend_space_1d.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"

namespace {

constexpr int CHARACTERS = 100;
constexpr int STATES = 20;
constexpr int FRAMES = 60;
constexpr float FRAME = 1.0f / FRAMES;
constexpr int LOCOMOTION = 7; // the state that blends

StringName state_name(int p_state) {
    return p_state == LOCOMOTION ? StringName("locomotion") : StringName("s" + itos(p_state));
}

Ref<AnimationNodeAnimation> clip(const String &p_animation) {
    Ref<AnimationNodeAnimation> node;
    node.instance();
    node->set_animation(p_animation);
    return node;
}

// One machine shared by every character: the play state lives in each tree.
Ref<AnimationNodeStateMachine> make_machine() {
    Ref<AnimationNodeStateMachine> sm;
    sm.instance();
    for (int i = 0; i < STATES; i++) {
        Ref<AnimationNode> node;
        if (i == LOCOMOTION) {
            Ref<AnimationNodeBlendSpace1D> blend;
            blend.instance();
            blend->add_blend_point(clip("a" + itos(i)), -1);
            blend->add_blend_point(clip("b" + itos(i)), 1);
            node = blend;
        } else {
            node = clip("a" + itos(i));
        }
        sm->add_node(state_name(i), node, Vector2(i % 5, i / 5));
    }
    for (int i = 0; i < STATES; i++) {
        Ref<AnimationNodeStateMachineTransition> t;
        t.instance();
        t->set_auto_advance(true);
        t->set_switch_mode(AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END);
        t->set_xfade_time(0.1f);
        sm->add_transition(state_name(i), state_name((i + 1) % STATES), t);
    }
    sm->set_start_node(state_name(0));
    return sm;
}

Ref<Animation> animation(float p_end) {
    Ref<Animation> a;
    a.instance();
    a->set_length(0.5f);
    const int track = a->add_track(Animation::TYPE_VALUE);
    a->track_set_path(track, NodePath("Body:position:x"));
    a->track_insert_key(track, 0, 0.0f);
    a->track_insert_key(track, 0.5f, p_end);
    return a;
}

class CrowdFixture {
    SceneBenchEnv env{[] {}};

public:
    std::vector<AnimationTree *> trees;
    std::vector<Node2D *> bodies;

    CrowdFixture() {
        const Ref<AnimationNodeStateMachine> sm = make_machine();
        for (int c = 0; c < CHARACTERS; c++) {
            Node *character = memnew(Node);
            character->set_name("C" + itos(c));
            env.tree->get_root()->add_child(character);
            Node2D *body = memnew(Node2D);
            body->set_name("Body");
            character->add_child(body);
            AnimationPlayer *player = memnew(AnimationPlayer);
            player->set_name("Player");
            character->add_child(player);
            for (int i = 0; i < STATES; i++) {
                if (player->add_animation("a" + itos(i), animation(float(i + 1))) != OK ||
                    player->add_animation("b" + itos(i), animation(float(-i - 1))) != OK) {
                    abort();
                }
            }
            AnimationTree *tree = memnew(AnimationTree);
            tree->set_name("Tree");
            character->add_child(tree);
            tree->set_animation_player(NodePath("../Player"));
            tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
            tree->set_tree_root(sm);
            tree->set("parameters/locomotion/blend_position", 0.3f);
            trees.push_back(tree);
            bodies.push_back(body);
        }
        for (AnimationTree *tree : trees) {
            tree->advance(0); // caches and the first seek outside the timing
        }
    }

    Ref<AnimationNodeStateMachinePlayback> playback(int p_character) const {
        return Ref<AnimationNodeStateMachinePlayback>(trees[p_character]->get("parameters/playback"));
    }
};

void BM_StateMachineCrowd(benchmark::State &state) {
    CrowdFixture crowd;
    int second = 0;
    for (auto _ : state) {
        for (int c = 0; c < CHARACTERS; c += 4) {
            crowd.playback(c)->travel(state_name((second * 7 + c) % STATES));
        }
        for (int frame = 0; frame < FRAMES; frame++) {
            for (AnimationTree *tree : crowd.trees) {
                tree->advance(FRAME);
            }
        }
        second++;
    }
    // Every character must still be playing, and must have been moved by its states.
    for (int c = 0; c < CHARACTERS; c++) {
        if (!crowd.playback(c)->is_playing() || crowd.bodies[c]->get_position().x == 0) {
            state.SkipWithError("a character's state machine stopped or wrote nothing");
            return;
        }
    }
    state.counters["per_character_frame"] = benchmark::Counter(
        double(CHARACTERS) * FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_StateMachineCrowd)->Name("vexel/state_machine_20_states_100_characters_60_frames")->Unit(benchmark::kMillisecond);
