#ifndef VEXEL_MESH_INSTANCE_H
#define VEXEL_MESH_INSTANCE_H

// MeshInstance: a GeometryInstance that shows a Mesh, with one material override per surface and
// one weight per blend shape ("blend_shapes/<name>" and "material/<i>" properties), and the link
// to its skeleton: a skin and the path of the Skeleton node, resolved on entering the tree.
//
// Skinning runs on the renderer unless the process decided on software skinning (see
// _is_software_skinning_enabled): then the instance shows a private copy of the mesh without bone
// data, whose vertices are recomputed on the CPU on every "skeleton_updated" of the skeleton.
// Surfaces that cannot be skinned (not triangles, no bones or weights) are left out of the copy,
// so the copy's surface c draws the source surface named by its record.
//
// merge_meshes replaces the mesh by one built from the meshes of other instances, surface index by
// surface index, in this node's local space or in world space.
//
// Main thread only.

#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/skin.h"

class MeshInstance : public GeometryInstance {
    VXCLASS(MeshInstance, GeometryInstance);

    struct BlendShapeTrack {
        int idx = 0; // the shape's index in the mesh
        float value = 0; // the weight last set
    };

    // One surface of the software-skinned copy. The buffers use the layouts that
    // VisualServer::mesh_surface_make_offsets_from_format gives for their formats, with plain
    // floats for positions, normals, tangents and weights and bytes for bone indices.
    struct SkinnedSurface {
        int source_surface = -1; // the surface of mesh that this copy surface draws
        PoolVector<uint8_t> source_bytes; // rest positions, bones, weights (and normals, tangents)
        uint32_t format_read = 0; // format of source_bytes
        PoolVector<uint8_t> write_bytes; // the copy's vertex buffer, written in place by each pass
        PoolVector<uint8_t>::Write write_access; // held open for the life of the record
        bool skins_tangents = false;
        bool corrects_normals = false; // normals take the inverse transpose of the blended basis
    };
    struct SoftwareSkinning {
        Ref<ArrayMesh> software_skinning_mesh; // the copy the instance shows
        LocalVector<SkinnedSurface> surface_data; // index c: the copy's surface c
    };

    Ref<Mesh> mesh;
    Ref<Skin> skin; // as set; what get_skin answers
    Ref<Skin> skin_internal; // the skin registered with the skeleton (set, or made by the skeleton)
    Ref<SkinReference> skin_ref; // the skeleton's registration of skin_internal; null: unskinned
    NodePath skeleton_path = NodePath("..");
    SoftwareSkinning *software_skinning = nullptr; // owned; only while software skinning is active
    uint32_t skinning_flags = SKINNING_TRANSFORM_NORMALS;
    Map<StringName, BlendShapeTrack> blend_shape_tracks; // keyed "blend_shapes/" + shape name
    Vector<Ref<Material>> materials; // one per mesh surface while a mesh is set; null: no override

    // -1: the process decision of _is_software_skinning_enabled; 0 or 1: forced (tests only).
    static int software_skinning_forced;
    // Once-per-run warnings of merging, shared by all instances; armed at start.
    static bool warn_no_vertices;
    static bool warn_index_out_of_range;
    static bool _software_skinning_in_use();

    void _mesh_changed();
    void _resolve_skeleton_path();
    void _initialize_skinning(bool p_force_reset = false, bool p_call_attach_skeleton = true);
    void _build_software_skinning();
    void _clear_software_skinning();
    void _update_skinning();
    // Connects or disconnects the registration's skeleton's "skeleton_updated" to _update_skinning.
    void _connect_skeleton_updated(bool p_connect);
    void _send_surface_materials();

    bool _is_mergeable_with(const MeshInstance &p_other) const;
    bool _merge_meshes(const Vector<MeshInstance *> &p_list, bool p_use_global_space, bool p_check_compatibility);
    void _merge_into_mesh_data(const MeshInstance &p_mi, const Transform &p_dest_tr_inv, int p_surface_id,
                               PoolVector<Vector3> &r_verts, PoolVector<Vector3> &r_norms, PoolVector<real_t> &r_tangents,
                               PoolVector<Color> &r_colors, PoolVector<Vector2> &r_uvs, PoolVector<Vector2> &r_uv2s,
                               LocalVector<int> &r_inds);

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

    void _add_collision_body(Node *p_body);

    friend struct MeshInstanceTestAccess;

public:
    enum {
        SKINNING_TRANSFORM_NORMALS = 1,
        SKINNING_BONES_READY = 2,
    };

    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const { return mesh; }
    void set_skin(const Ref<Skin> &p_skin);
    Ref<Skin> get_skin() const { return skin; }
    void set_skeleton_path(const NodePath &p_skeleton);
    NodePath get_skeleton_path() { return skeleton_path; }

    int get_surface_material_count() const { return materials.size(); }
    void set_surface_material(int p_surface, const Ref<Material> &p_material);
    Ref<Material> get_surface_material(int p_surface) const;
    // The material a surface draws with: the override of the node, the surface's own override, the
    // mesh's surface material, or none.
    Ref<Material> get_active_material(int p_surface) const;

    void set_software_skinning_transform_normals(bool p_enabled);
    bool is_software_skinning_transform_normals_enabled() const { return skinning_flags & SKINNING_TRANSFORM_NORMALS; }

    void set_material_override(const Ref<Material> &p_material) override;
    void set_material_overlay(const Ref<Material> &p_material) override;

    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    // Static collision from the mesh: each adds a StaticBody named after this node plus "_col" as
    // its last child, with one CollisionShape per shape (a triangle shape, one convex hull, or the
    // hulls of a convex decomposition), owned by this node's owner. Without a mesh or without
    // shapes nothing is added, with a report.
    void create_trimesh_collision();
    void create_convex_collision(bool p_clean = true, bool p_simplify = false);
    void create_multiple_convex_collisions();

    // Adds a child "DebugTangents" drawing each vertex's normal (blue), tangent (red) and binormal
    // (green) as lines 0.04 long; nothing without a mesh or without normals and tangents.
    void create_debug_tangents();

    // Whether p_other (a MeshInstance) agrees with this one in everything a merged mesh takes from
    // one of them: both allow merging, mesh surface count, formats and active materials, overlay and
    // override, shadow and baked-light settings, own visibility. False for null and other classes.
    bool is_mergeable_with(Node *p_other) const;
    // Replaces the mesh by one merging the meshes of the MeshInstances in p_list (other elements
    // and this node are refused with a report). In this node's local space unless
    // p_use_global_space; with p_check_compatibility, sources not mergeable with the first are
    // left out. False, with the mesh unchanged, when nothing can be merged.
    bool merge_meshes(const Vector<Variant> &p_list = Vector<Variant>(), bool p_use_global_space = false,
                      bool p_check_compatibility = true);

    // Screens p_indices (whole triangles only) for triangles that repeat an index or have (almost)
    // no area. Without r_output: false at the first such triangle. With r_output: the valid
    // triangles are appended to it and the result is true. An index outside p_vertices makes the
    // triangle invalid.
    static bool filter_valid_triangles(const LocalVector<int> &p_indices, const PoolVector<Vector3> &p_vertices,
                                       LocalVector<int> *r_output);

    MeshInstance() {}
    ~MeshInstance() override;
};

#endif // VEXEL_MESH_INSTANCE_H
