// Loads a text scene whose SoftBody node takes its properties from the input (the pinned-point
// list "pinned_points" and the per-entry "attachments/<i>/..." fields above all), instances it
// under a running tree, gives the body a mesh and runs its per-frame update, reads every property
// back, frees the attachment target and updates again. Whatever indices, paths and offsets the
// file holds, nothing may read past the list, touch a freed attachment or write outside the
// vertex buffer.
#include <cstddef>
#include <cstdint>

#include "scene/3d/soft_body.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

const char scene_head[] = "[vx_scene format=2]\n\n"
                          "[node name=\"Root\" type=\"Spatial\"]\n\n"
                          "[node name=\"Anchor\" type=\"Spatial\" parent=\".\"]\n"
                          "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3 )\n\n"
                          "[node name=\"Cloth\" type=\"SoftBody\" parent=\".\"]\n";

Ref<ArrayMesh> triangle_mesh() {
    PoolVector3Array vertices;
    PoolVector3Array normals;
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        vertices.push_back(v);
        normals.push_back(Vector3(0, 0, 1));
    }
    Array arrays;
    if (arrays.resize(Mesh::ARRAY_MAX) != OK) {
        return Ref<ArrayMesh>();
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    return mesh;
}

void read_back(Object *p_object) {
    List<PropertyInfo> properties;
    p_object->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        (void)p_object->get(e->get().name);
    }
}

void frame(SceneTree *p_tree, SoftBody *p_body) {
    p_tree->iteration(1.0f / 60);
    p_tree->iteration_end();
    p_tree->idle(1.0f / 60);
    p_body->_draw_soft_mesh();
    MessageQueue::get_singleton()->flush();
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
        SoftBody *body = Object::cast_to<SoftBody>(root->get_node_or_null(NodePath("Cloth")));
        if (body) {
            const ObjectID body_id = body->get_instance_id();
            body->set_mesh(triangle_mesh());
            frame(tree, body);
            read_back(body);
            // Pin again every listed point at its stored path, then lose the anchor.
            const Array points = body->get("pinned_points");
            for (int i = 0; i < points.size() && i < 64; i++) {
                body->set_point_pinned(points[i], true,
                                       body->get(vformat("attachments/%d/spatial_attachment_path", i)));
            }
            if (Node *anchor = root->get_node_or_null(NodePath("Anchor"))) {
                root->remove_child(anchor);
                memdelete(anchor);
            }
            body->set("pinned_points", points); // the same list again: every entry stays
            if (ObjectDB::get_instance(body_id) == body) {
                frame(tree, body);
                read_back(body);
            }
        }
    });
    return 0;
}
