#ifndef VEXEL_TESTS_RAW_MESH_TEST_UTILS_H
#define VEXEL_TESTS_RAW_MESH_TEST_UTILS_H

// A mesh that hands out its arrays as given, bad indices included: the visual server would not
// take such a surface, but another Mesh class (or a loaded resource) may still produce one. Each
// surface may also report counts other than its arrays hold.

#include <vector>

#include "scene/resources/mesh.h"

class RawMesh : public Mesh {
    VXCLASS(RawMesh, Mesh);

public:
    struct Surface {
        Array arrays;
        uint32_t format = 0;
        PrimitiveType primitive = PRIMITIVE_TRIANGLES;
        int reported_len = -1;       // -1: the size of the vertex array
        int reported_index_len = -1; // -1: the size of the index array
    };
    std::vector<Surface> surfaces;

    Surface &add(const PoolVector<Vector3> &p_vertices, const PoolVector<int> &p_indices, bool p_indexed = true,
                 PrimitiveType p_primitive = PRIMITIVE_TRIANGLES) {
        Surface s;
        (void)s.arrays.resize(ARRAY_MAX);
        s.arrays[ARRAY_VERTEX] = p_vertices;
        s.format = ARRAY_FORMAT_VERTEX;
        s.primitive = p_primitive;
        if (p_indexed) {
            s.arrays[ARRAY_INDEX] = p_indices;
            s.format |= ARRAY_FORMAT_INDEX;
        }
        surfaces.push_back(s);
        return surfaces.back();
    }

    int get_surface_count() const override { return int(surfaces.size()); }
    int surface_get_array_len(int p_idx) const override {
        const Surface &s = surfaces[p_idx];
        return s.reported_len >= 0 ? s.reported_len : PoolVector<Vector3>(s.arrays[ARRAY_VERTEX]).size();
    }
    int surface_get_array_index_len(int p_idx) const override {
        const Surface &s = surfaces[p_idx];
        return s.reported_index_len >= 0 ? s.reported_index_len : PoolVector<int>(s.arrays[ARRAY_INDEX]).size();
    }
    Array surface_get_arrays(int p_surface) const override { return surfaces[p_surface].arrays; }
    Array surface_get_blend_shape_arrays(int) const override { return Array(); }
    uint32_t surface_get_format(int p_idx) const override { return surfaces[p_idx].format; }
    PrimitiveType surface_get_primitive_type(int p_idx) const override { return surfaces[p_idx].primitive; }
    void surface_set_material(int, const Ref<Material> &) override {}
    Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
    int get_blend_shape_count() const override { return 0; }
    StringName get_blend_shape_name(int) const override { return StringName(); }
    void set_blend_shape_name(int, const StringName &) override {}
    AABB get_aabb() const override { return AABB(); }
};

#endif // VEXEL_TESTS_RAW_MESH_TEST_UTILS_H
