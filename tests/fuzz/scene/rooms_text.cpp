// Loads a text scene of a room manager and whatever its room list gets from the input (rooms with
// any points and simplify values, portals with any outlines, transforms, margins and linked paths,
// plain nodes named as rooms, room groups or portals, meshes, notifiers in any portal mode),
// converts it, runs frames with the gameplay monitor and a camera, culls through the rooms, then
// frees a room and converts again. Whatever the points (none, one, collinear, NaN, infinite,
// huge), nothing may crash, hang or read outside a list.
#include <cstddef>
#include <cstdint>

#include "scene/3d/camera.h"
#include "scene/3d/room_manager.h"
#include "scene/resources/packed_scene.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

const char scene_head[] = "[vx_scene load_steps=1 format=2]\n\n"
                          "[node name=\"Root\" type=\"Spatial\"]\n\n"
                          "[node name=\"Manager\" type=\"RoomManager\" parent=\".\"]\n"
                          "roomlist = NodePath(\"../RoomList\")\n"
                          "gameplay_monitor = true\n\n"
                          "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\n"
                          "current = true\n\n"
                          "[node name=\"RoomList\" type=\"Spatial\" parent=\".\"]\n\n";

void step(SceneTree *p_tree, int p_frames) {
    for (int i = 0; i < p_frames; i++) {
        p_tree->iteration(1.0f / 60);
        p_tree->iteration_end();
        MessageQueue::get_singleton()->flush();
    }
}

void cull(Node *p_root) {
    Camera *camera = Object::cast_to<Camera>(p_root->get_node_or_null(NodePath("Camera")));
    Spatial *spatial = Object::cast_to<Spatial>(p_root);
    if (!camera || !spatial || spatial->get_world().is_null()) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    const RID view = vs->camera_create();
    vs->camera_set_perspective(view, 70, 0.05, 100);
    vs->camera_set_transform(view, camera->get_global_transform());
    (void)VisualComponents::scene->camera_cull(view, spatial->get_world()->get_scenario(), 1.0);
    vs->free(view);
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
    fuzz_run_in_tree(tree, root, [&]() {
        RoomManager *manager = Object::cast_to<RoomManager>(root->get_node_or_null(NodePath("Manager")));
        if (manager) {
            manager->rooms_convert();
        }
        step(tree, 2);
        if (ObjectDB::get_instance(root_id) == root) {
            cull(root);
            // A room freed under the converted layout: the server must unload, not follow stale ids.
            Node *list = root->get_node_or_null(NodePath("RoomList"));
            if (list && list->get_child_count()) {
                Node *first = list->get_child(0);
                list->remove_child(first);
                memdelete(first);
            }
            cull(root);
            if (manager && ObjectDB::get_instance(root_id) == root) {
                manager->rooms_convert();
            }
            step(tree, 2);
            if (ObjectDB::get_instance(root_id) == root) {
                cull(root);
            }
        }
    });
    return 0;
}
