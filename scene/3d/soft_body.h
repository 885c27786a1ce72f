#ifndef VEXEL_SOFT_BODY_H
#define VEXEL_SOFT_BODY_H

// SoftBody: a MeshInstance whose vertices the 3D physics server simulates as a deformable body.
// The node owns one server soft body (made at construction), hands it a copy of its mesh that it
// owns itself (surface 0 only), and once per frame, on the visual server's "frame_pre_draw", moves
// its pinned points to their attachments and lets the server write the simulated vertices back
// into that copy through its SoftBodyVisualBuffer. The simulation parameters live in the server
// only; the node keeps its collision layers, the pinned-point list and the flags below.
//
// Pinned points are saved as "pinned_points" (the point indices) and "attachments/<i>/..." (each
// entry's point, attachment path and offset). An attachment is held by instance id, so one freed
// while the body simulates is skipped, never touched.
//
// The built-in 3D server keeps no soft bodies: with it the node's server calls do nothing.
// Main thread only.

#include "core/templates/pool_vector.h"
#include "scene/3d/mesh_instance.h"
#include "servers/physics_server.h"

// The vertex bytes of a mesh surface, as the physics server writes them (the server sees this
// base only). Writes happen between begin_write and end_write and are bounded by the buffer: a
// vertex outside it is reported and nothing is written.
class SoftBodyVisualServerHandler {
protected:
    RID mesh_rid; // the mesh written; null while not prepared (also after a failed preparation)
    int surface_index = 0; // always 0
    PoolVector<uint8_t> vertex_bytes; // the surface's vertex array as the visual server keeps it
    uint32_t vertex_stride = 0;   // bytes from one vertex to the next
    uint32_t position_offset = 0; // of the position (three 32-bit floats) inside a vertex
    uint32_t normal_offset = 0;   // of the normal (octahedral, two 16-bit signed values)
    PoolVector<uint8_t>::Write writer; // held between begin_write and end_write only

    // The byte at which p_size bytes of vertex p_vertex start at p_offset; null (reported) when
    // not writing or when they would pass the end of the buffer.
    uint8_t *_vertex_field(int p_vertex, uint32_t p_offset, uint32_t p_size);

public:
    bool is_ready() const { return mesh_rid.is_valid(); }
    // How many whole vertices (position and normal) the buffer holds.
    int get_vertex_count() const;
    void set_vertex(int p_vertex, const Vector3 &p_position);
    void set_normal(int p_vertex, const Vector3 &p_normal);
    // The bounds of the written surface, set on the mesh as its custom box.
    void set_aabb(const AABB &p_aabb);
};

class SoftBodyVisualBuffer : public SoftBodyVisualServerHandler {
public:
    // Reads surface p_surface of p_mesh from the visual server. On any failure (a null mesh,
    // positions and normals in streams of different strides, bytes too few for the vertex
    // count) it reports and stays unprepared, so nothing is written through it.
    void prepare(RID p_mesh, int p_surface);
    void reset();
    void begin_write();
    void end_write();
    // Sends the bytes back to the mesh surface; nothing while unprepared.
    void upload();

    RID get_mesh_rid() const { return mesh_rid; }
    uint32_t get_vertex_stride() const { return vertex_stride; }
    const PoolVector<uint8_t> &get_vertex_bytes() const { return vertex_bytes; }
};

class SoftBody : public MeshInstance {
    VXCLASS(SoftBody, MeshInstance);

public:
    struct PinnedPoint {
        int point_index = -1;
        NodePath spatial_attachment_path; // relative to the soft body; empty: keep the attachment
        // The attachment resolved from the path, by instance id (0: none): a freed node reads as
        // none instead of being touched.
        ObjectID spatial_attachment_id = 0;
        Vector3 offset; // the point in the attachment's local space
    };

private:
    SoftBodyVisualBuffer visual_buffer;
    RID physics_rid; // null when the server keeps no soft bodies
    bool physics_enabled = true;
    RID owned_mesh_rid; // the ArrayMesh copy this node made and deforms
    uint32_t collision_mask = 1;
    uint32_t collision_layer = 1;
    NodePath parent_collision_ignore;
    PoolVector<PinnedPoint> pinned_points; // in insertion order
    bool simulating = false; // set once the buffer is first prepared; never cleared
    bool pin_cache_dirty = true; // attachments must be resolved again from their paths
    bool ray_pickable = true;

    void _sync_physics_mesh();
    void _become_mesh_owner();
    void _update_cache_pin_points_datas();
    void _apply_ray_pickable();
    // Points record p_index at p_path (empty: keeps its attachment and offset).
    void _set_pinned_point_attachment(int p_index, const NodePath &p_path);
    void _store_pinned_point(int p_point, const NodePath &p_path);
    void _erase_pinned_point(int p_point);
    void _set_pinned_points(const Array &p_points);
    int _find_pinned_point(int p_point) const; // from the last entry; -1 when none

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

public:
    String get_configuration_warning() const override;

    // The per-frame update, run by the visual server's "frame_pre_draw".
    void _draw_soft_mesh();

    RID get_physics_rid() const { return physics_rid; }
    const SoftBodyVisualBuffer &get_visual_buffer() const { return visual_buffer; }

    void set_physics_enabled(bool p_enabled);
    bool is_physics_enabled() const { return physics_enabled; }

    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;

    void set_parent_collision_ignore(const NodePath &p_path) { parent_collision_ignore = p_path; }
    NodePath get_parent_collision_ignore() const { return parent_collision_ignore; }

    Array get_collision_exceptions();
    void add_collision_exception_with(Node *p_node);
    void remove_collision_exception_with(Node *p_node);

    void set_simulation_precision(int p_precision);
    int get_simulation_precision();
    void set_total_mass(float p_total_mass);
    float get_total_mass();
    void set_linear_stiffness(float p_stiffness);
    float get_linear_stiffness();
    void set_areaAngular_stiffness(float p_stiffness);
    float get_areaAngular_stiffness();
    void set_volume_stiffness(float p_stiffness);
    float get_volume_stiffness();
    void set_pressure_coefficient(float p_coefficient);
    float get_pressure_coefficient();
    void set_pose_matching_coefficient(float p_coefficient);
    float get_pose_matching_coefficient();
    void set_damping_coefficient(float p_coefficient);
    float get_damping_coefficient();
    void set_drag_coefficient(float p_coefficient);
    float get_drag_coefficient();

    Vector3 get_point_transform(int p_point);
    void set_point_pinned(int p_point, bool p_pinned, const NodePath &p_attachment = NodePath());
    bool is_point_pinned(int p_point) const;

    void set_ray_pickable(bool p_enabled);
    bool is_ray_pickable() const { return ray_pickable; }

    SoftBody();
    ~SoftBody() override;
};

#endif // VEXEL_SOFT_BODY_H
