#ifndef VEXEL_MESH_INSTANCE_H
#define VEXEL_MESH_INSTANCE_H

// MeshInstance: a GeometryInstance that shows a Mesh, with one material override per surface and
// one weight per blend shape ("blend_shapes/<name>" and "material/<i>" properties), and the link
// to its skeleton: a skin and the path of the Skeleton node, resolved on entering the tree.
// Software skinning is never in use in this build (the headless renderer needs no fallback), so
// the instance always shows the mesh itself.
//
// Main thread only.

#include "core/templates/map.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/skin.h"

class MeshInstance : public GeometryInstance {
    VXCLASS(MeshInstance, GeometryInstance);

    struct BlendShapeTrack {
        int idx = 0; // the shape's index in the mesh
        float value = 0; // the weight last set
    };

    Ref<Mesh> mesh;
    Ref<Skin> skin; // as set; what get_skin answers
    Ref<Skin> skin_internal; // the skin registered with the skeleton
    NodePath skeleton_path = NodePath("..");
    uint32_t skinning_flags = SKINNING_TRANSFORM_NORMALS;
    Map<StringName, BlendShapeTrack> blend_shape_tracks; // keyed "blend_shapes/" + shape name
    Vector<Ref<Material>> materials; // one per mesh surface while a mesh is set; null: no override

    void _mesh_changed();
    void _resolve_skeleton_path();
    void _initialize_skinning(bool p_force_reset = false, bool p_call_attach_skeleton = true);

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

    void _add_collision_body(Node *p_body);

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

    MeshInstance() {}
};

#endif // VEXEL_MESH_INSTANCE_H
