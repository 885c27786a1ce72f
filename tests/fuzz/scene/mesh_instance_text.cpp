// Loads arbitrary bytes as a text resource and, when it is an array mesh, shows it on mesh
// instances under a skeleton with software skinning forced on: the skinned copies are built, every
// bone moved and a pass run with and without normals (and with a material that asks for tangents
// and correct normals); then the instances are merged into a third one in local and world space,
// with and without the compatibility test, and debug tangents are drawn. Whatever the surfaces
// hold (any primitive, missing or short attributes, any bone index or weight), nothing may read
// or write past a buffer, and the copy's surfaces must stay in step with their records.
#include <cstddef>
#include <cstdint>

#include "core/object/message_queue.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

// Switches the process-wide skinning decision for this target.
struct MeshInstanceTestAccess {
    static void force_software_skinning(int p_forced) { MeshInstance::software_skinning_forced = p_forced; }
    static void update_skinning(MeshInstance *p_node) { p_node->_update_skinning(); }
};

namespace {

void move_bones(Skeleton *p_skeleton, float p_step) {
    for (int i = 0; i < p_skeleton->get_bone_count(); i++) {
        p_skeleton->set_bone_pose(i, Transform(Basis(Vector3(0, 0, 1), p_step * (i + 1)).scaled(Vector3(1 + i, 1, 1)),
                                               Vector3(p_step * i, 0, 0)));
    }
    (void)p_skeleton->get_bone_global_pose(0); // runs the update, which runs the passes
}

void run(const Ref<ArrayMesh> &p_mesh, SceneTree *p_tree) {
    Skeleton *skeleton = memnew(Skeleton);
    for (int i = 0; i < 4; i++) {
        skeleton->add_bone("b" + itos(i));
    }
    p_tree->get_root()->add_child(skeleton);
    MeshInstance *first = memnew(MeshInstance);
    MeshInstance *second = memnew(MeshInstance);
    first->set_mesh(p_mesh);
    second->set_mesh(p_mesh);
    second->set_scale(Vector3(2, 1, 1));
    skeleton->add_child(first);
    skeleton->add_child(second);

    move_bones(skeleton, 0.5f);
    first->set_software_skinning_transform_normals(false);
    move_bones(skeleton, 1.0f);
    first->set_software_skinning_transform_normals(true);
    Ref<SpatialMaterial> material;
    material.instance();
    material->set_feature(SpatialMaterial::FEATURE_NORMAL_MAPPING, true);
    material->set_flag(SpatialMaterial::FLAG_ENSURE_CORRECT_NORMALS, true);
    if (first->get_surface_material_count() > 0) {
        first->set_surface_material(first->get_surface_material_count() - 1, material);
    }
    move_bones(skeleton, -2.0f);
    MeshInstanceTestAccess::update_skinning(second);
    first->create_debug_tangents();

    MeshInstance *merged = memnew(MeshInstance);
    p_tree->get_root()->add_child(merged);
    Vector<Variant> list;
    list.push_back(Variant(first));
    list.push_back(Variant(second));
    (void)merged->merge_meshes(list, false, true);
    (void)merged->merge_meshes(list, true, false);
    (void)first->is_mergeable_with(merged);
    MeshInstance *outside = memnew(MeshInstance);
    (void)outside->merge_meshes(list, false, false);
    memdelete(outside);

    first->set_mesh(Ref<Mesh>());
    p_tree->get_root()->remove_child(skeleton);
    memdelete(skeleton);
    p_tree->get_root()->remove_child(merged);
    memdelete(merged);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > 8192) {
        return 0;
    }
    MeshInstanceTestAccess::force_software_skinning(1);
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tres", bytes);
    ResourceLoader::set_abort_on_missing_resources(true);
    {
        Ref<Resource> loaded = fuzz_load_text("res://fuzz.tres", 10000);
        Ref<ArrayMesh> mesh = Ref<ArrayMesh>(Object::cast_to<ArrayMesh>(loaded.ptr()));
        if (mesh.is_valid() && mesh->get_surface_count() <= 8) {
            SceneTree *tree = memnew(SceneTree);
            tree->init();
            run(mesh, tree);
            tree->finish();
            memdelete(tree);
        }
    }
    MessageQueue::get_singleton()->flush();
    return 0;
}
