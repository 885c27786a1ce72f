// Loads arbitrary bytes as a text resource and, when it is an array mesh or a multimesh, runs the
// mesh tools over what it holds: every surface read back into a SurfaceTool (indexed, expanded,
// given normals and tangents, committed), unpacked by a MeshDataTool and committed again, outlined,
// wrapped in a convex shape and given tangents in place; a multimesh's stored arrays read back and
// its bulk array set from the input's own bytes. Nothing may read past an array or a buffer, and
// no stored form may leave the resource and the server out of step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object/message_queue.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/shape.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/surface_tool.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

void run_surface_tool(const Ref<ArrayMesh> &p_mesh, int p_surface) {
    Ref<SurfaceTool> st;
    st.instance();
    st->create_from(p_mesh, p_surface);
    st->generate_normals();
    st->generate_tangents();
    st->index();
    (void)st->commit_to_arrays();
    st->deindex();
    st->append_from(p_mesh, p_surface, Transform(Basis(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3)));
    (void)st->commit(Ref<ArrayMesh>(), 0);
}

void run_mesh_data_tool(const Ref<ArrayMesh> &p_mesh, int p_surface) {
    Ref<MeshDataTool> mdt;
    mdt.instance();
    if (mdt->create_from_surface(p_mesh, p_surface) != OK) {
        return;
    }
    for (int i = 0; i < mdt->get_face_count(); i++) {
        (void)mdt->get_face_normal(i);
        (void)mdt->get_face_edge(i, 2);
    }
    for (int i = 0; i < mdt->get_edge_count(); i++) {
        (void)mdt->get_edge_faces(i);
    }
    Ref<ArrayMesh> target;
    target.instance();
    (void)mdt->commit_to_surface(target);
}

void run_mesh(const Ref<ArrayMesh> &p_mesh) {
    const int surfaces = MIN(p_mesh->get_surface_count(), 4);
    for (int i = 0; i < surfaces; i++) {
        run_surface_tool(p_mesh, i);
        run_mesh_data_tool(p_mesh, i);
    }
    (void)p_mesh->create_outline(0.25f);
    (void)p_mesh->create_convex_shape(false, false);
    (void)p_mesh->get_faces();
    p_mesh->regen_normalmaps();
}

void run_multimesh(const Ref<MultiMesh> &p_multimesh, const uint8_t *p_data, size_t p_size) {
    (void)p_multimesh->get("transform_array");
    (void)p_multimesh->get("transform_2d_array");
    (void)p_multimesh->get("color_array");
    (void)p_multimesh->get("custom_data_array");
    (void)p_multimesh->get_aabb();
    // The input's bytes as floats, for the bulk array; any length, any bits.
    PoolVector<float> bulk;
    const int count = int(MIN(p_size / sizeof(float), size_t(1024)));
    if (bulk.resize(count) == OK && count > 0) {
        PoolVector<float>::Write w = bulk.write();
        memcpy(w.ptr(), p_data, size_t(count) * sizeof(float));
    }
    p_multimesh->set_as_bulk_array(bulk);
    p_multimesh->set_as_bulk_array_interpolated(bulk, bulk);
    (void)p_multimesh->get_instance_transform(0);
    (void)p_multimesh->get_instance_color(p_multimesh->get_instance_count() - 1);
    (void)p_multimesh->get_aabb();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > 8192) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tres", bytes);
    ResourceLoader::set_abort_on_missing_resources(true);
    {
        Ref<Resource> loaded = fuzz_load_text("res://fuzz.tres", 10000);
        if (Ref<ArrayMesh> mesh = Ref<ArrayMesh>(Object::cast_to<ArrayMesh>(loaded.ptr())); mesh.is_valid()) {
            run_mesh(mesh);
        } else if (Ref<MultiMesh> mm = Ref<MultiMesh>(Object::cast_to<MultiMesh>(loaded.ptr())); mm.is_valid()) {
            // Instance counts are not limited by the setter; keep each input's work small.
            if (mm->get_instance_count() <= 4096) {
                run_multimesh(mm, p_data, p_size);
            }
        }
    }
    MessageQueue::get_singleton()->flush();
    return 0;
}
