// Loads arbitrary text through the text resource loader as a scene (.tscn) and runs every
// CPUParticles of it inside a scene tree: a few idle frames and physics ticks of varied lengths,
// a restart, each emission shape and draw order, world and local space, the buffer handed over.
// Whatever the settings (NaN, infinite or negative times and ratios, huge amounts, curves and
// ramps of any shape, empty or mismatched point lists), nothing may crash, hang or read freed
// memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/3d/cpu_particles.h"
#include "scene/resources/packed_scene.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

// Keeps one input's work small: the node may hold a million particles and pre-process 600 s at
// 1,000 steps a second, which is correct but takes minutes, not what an input should test.
void bound_work(CPUParticles *p_node) {
    if (p_node->get_amount() > 64) {
        p_node->set_amount(64);
    }
    const int rate = p_node->get_fixed_fps() > 30 ? p_node->get_fixed_fps() : 30;
    if (double(p_node->get_pre_process_time()) * rate > 20000.0) {
        p_node->set_pre_process_time(float(20000.0 / rate));
    }
}

void run_frames(SceneTree *p_tree, const float *p_deltas, int p_count) {
    for (int i = 0; i < p_count; i++) {
        p_tree->iteration(p_deltas[i]);
        p_tree->iteration_end();
        p_tree->idle(p_deltas[i]);
        MessageQueue::get_singleton()->flush();
    }
}

void exercise(SceneTree *p_tree, ObjectID p_id, uint8_t p_choice) {
    static const float deltas[] = {1.0f / 60, 0.5f, 0.0f, 1.0f / 60, 0.2f};
    CPUParticles *node = Object::cast_to<CPUParticles>(ObjectDB::get_instance(p_id));
    if (!node) {
        return;
    }
    bound_work(node);
    run_frames(p_tree, deltas, 5);
    node = Object::cast_to<CPUParticles>(ObjectDB::get_instance(p_id));
    if (!node) {
        return;
    }
    node->set_emission_shape(CPUParticles::EmissionShape(p_choice % CPUParticles::EMISSION_SHAPE_MAX));
    node->set_draw_order(CPUParticles::DrawOrder((p_choice >> 3) % CPUParticles::DRAW_ORDER_MAX));
    node->set_use_local_coordinates(p_choice & 0x40);
    node->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, p_choice & 0x80);
    node->restart();
    run_frames(p_tree, deltas, 3);
    node = Object::cast_to<CPUParticles>(ObjectDB::get_instance(p_id));
    if (!node) {
        return;
    }
    node->_update_render_thread();
    node->set_amount(3);
    run_frames(p_tree, deltas, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    const FuzzTextFile file("res://fuzz.tscn", p_data + 1, p_data + p_size);
    const Ref<PackedScene> scene = file.loaded;
    if (scene.is_null() || !scene->can_instance()) {
        return 0;
    }
    const FuzzSceneTree run;
    Node *node = scene->instance();
    if (node) {
        // Bounded before entering the tree, whose first frame already steps.
        const std::vector<ObjectID> emitters = fuzz_find_nodes<CPUParticles>(node, 8);
        fuzz_exercise_nodes<CPUParticles>(emitters, bound_work);
        fuzz_run_in_tree(run.tree, node, [&]() {
            for (const ObjectID emitter : emitters) {
                exercise(run.tree, emitter, p_data[0]);
            }
        });
    }
    return 0;
}
