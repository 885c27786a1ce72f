// Loads a text scene of two rigid boxes and whatever joint nodes the input adds after them (any of
// the five kinds, with any node paths, parameters, flags and exclusion switch), instances it under
// a running tree and steps the tree and the 3D physics server, then frees one body under its joints
// and steps again. Whatever the values (NaN, infinities, huge, negative, zero spans and limits),
// nothing may crash, hang or touch a freed body.
#include <cstddef>
#include <cstdint>

#include "scene/3d/physics_body.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "servers/physics_server.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

const char scene_head[] = "[vx_scene load_steps=2 format=2]\n\n"
                          "[sub_resource type=\"BoxShape\" id=1]\n"
                          "extents = Vector3( 0.5, 0.5, 0.5 )\n\n"
                          "[node name=\"Root\" type=\"Spatial\"]\n\n"
                          "[node name=\"A\" type=\"RigidBody\" parent=\".\"]\n\n"
                          "[node name=\"Shape\" type=\"CollisionShape\" parent=\"A\"]\n"
                          "shape = SubResource( 1 )\n\n"
                          "[node name=\"B\" type=\"RigidBody\" parent=\".\"]\n"
                          "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 1.5, 0, 0 )\n\n"
                          "[node name=\"Shape\" type=\"CollisionShape\" parent=\"B\"]\n"
                          "shape = SubResource( 1 )\n\n";

void step(SceneTree *p_tree, int p_frames) {
    PhysicsServer *physics = PhysicsServer::get_singleton();
    for (int i = 0; i < p_frames; i++) {
        physics->flush_queries();
        p_tree->iteration(1.0f / 60);
        physics->step(1.0f / 60);
        p_tree->iteration_end();
        MessageQueue::get_singleton()->flush();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    const FuzzTextFile file("res://fuzz.tscn", fuzz_after_head(scene_head, p_data, p_size));
    const Ref<PackedScene> scene = file.loaded;
    if (scene.is_null() || !scene->can_instance()) {
        return 0;
    }
    Node *root = scene->instance();
    if (!root) {
        return 0;
    }
    const FuzzSceneTree run;
    SceneTree *tree = run.tree;
    const ObjectID root_id = root->get_instance_id();
    PhysicsServer::get_singleton()->set_active(true);
    fuzz_run_in_tree(tree, root, [&]() {
        step(tree, 4);
        // A body freed under its joints: they must let go of it.
        if (ObjectDB::get_instance(root_id) == root) {
            if (Node *body = root->get_node_or_null(NodePath("B"))) {
                root->remove_child(body);
                memdelete(body);
            }
            step(tree, 2);
        }
    });
    return 0;
}
