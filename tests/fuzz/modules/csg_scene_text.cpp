// Fuzz target: CSG trees from arbitrary scene text: polygons and paths of any points (repeated,
// crossing, non-finite), any mode, depth, spin and interval values, mesh nodes whose surfaces hold
// arrays of any length and indices of any value, boxes and spheres of any size, nested under
// combiners with any operation. The scene is instanced into a tree, the deferred rebuilds run
// (merges, meshes, collision faces) and every shape's faces are read. Nothing may crash, hang or
// read outside its memory; what the shapes build is not checked. Scenes whose primitives would make
// more than a few thousand faces are skipped before the merges: they are slow, not wrong.

#include <vector>

#include "modules/csg/csg_shape.h"
#include "modules/csg/register_types.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

constexpr int MAX_FUZZ_FACES = 4000;

bool set_up() {
    fuzz_set_up_scene();
    register_csg_types();
    return true;
}

// The nodes below p_root, depth first, at most p_limit of them.
std::vector<Node *> nodes_below(Node *p_root, size_t p_limit) {
    std::vector<Node *> out;
    std::vector<Node *> stack = {p_root};
    while (!stack.empty() && out.size() < p_limit) {
        Node *n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (int i = 0; i < n->get_child_count(); i++) {
            stack.push_back(n->get_child(i));
        }
    }
    return out;
}

// Faces the primitive's own brush would have, from its settings; cheap, read before anything is
// built.
double estimated_faces(Node *p_node) {
    if (CSGPolygon *polygon = Object::cast_to<CSGPolygon>(p_node)) {
        const double sides = 2.0 * polygon->get_polygon().size();
        switch (polygon->get_mode()) {
            case CSGPolygon::MODE_SPIN:
                return sides * polygon->get_spin_sides() + sides;
            case CSGPolygon::MODE_PATH:
                return sides * 16; // the steps depend on the curve; the builder bounds them
            default:
                return sides * 2;
        }
    }
    if (CSGSphere *sphere = Object::cast_to<CSGSphere>(p_node)) {
        return 2.0 * sphere->get_radial_segments() * sphere->get_rings();
    }
    if (CSGCylinder *cylinder = Object::cast_to<CSGCylinder>(p_node)) {
        return 4.0 * cylinder->get_sides();
    }
    if (CSGTorus *torus = Object::cast_to<CSGTorus>(p_node)) {
        return 2.0 * torus->get_sides() * torus->get_ring_sides();
    }
    if (CSGMesh *mesh = Object::cast_to<CSGMesh>(p_node)) {
        double faces = 0;
        const Ref<Mesh> m = mesh->get_mesh();
        for (int s = 0; m.is_valid() && s < m->get_surface_count(); s++) {
            const Array arrays = m->surface_get_arrays(s);
            if (arrays.size() > Mesh::ARRAY_INDEX) {
                faces += (PoolVector<Vector3>(arrays[Mesh::ARRAY_VERTEX]).size() +
                          PoolVector<int>(arrays[Mesh::ARRAY_INDEX]).size()) /
                         3.0;
            }
        }
        return faces;
    }
    return Object::cast_to<CSGBox>(p_node) ? 12 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > 8192) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.tscn", Bytes(p_data, p_data + p_size));
    ResourceLoader::set_abort_on_missing_resources(true);
    const Ref<PackedScene> scene = fuzz_load_text("res://fuzz.tscn", 10000);
    if (scene.is_null() || !scene->can_instance()) {
        return 0;
    }
    Node *node = scene->instance();
    if (!node) {
        return 0;
    }
    double faces = 0;
    const std::vector<Node *> nodes = nodes_below(node, 64);
    for (Node *n : nodes) {
        faces += estimated_faces(n);
    }
    if (faces > MAX_FUZZ_FACES || nodes.size() >= 64) {
        memdelete(node);
        return 0;
    }
    SceneTree *tree = memnew(SceneTree);
    tree->init();
    const ObjectID id = node->get_instance_id();
    tree->get_root()->add_child(node);
    MessageQueue::get_singleton()->flush(); // the deferred rebuilds
    for (Node *n : nodes_below(node, 64)) {
        if (CSGShape *shape = Object::cast_to<CSGShape>(n)) {
            (void)shape->get_brush_faces();
            (void)shape->get_meshes();
            (void)shape->get_aabb();
        }
    }
    if (ObjectDB::get_instance(id) == node) {
        tree->get_root()->remove_child(node);
        memdelete(node);
    }
    MessageQueue::get_singleton()->flush();
    tree->finish();
    memdelete(tree);
    MessageQueue::get_singleton()->flush();
    return 0;
}
