#ifndef VEXEL_VISUAL_SERVER_H
#define VEXEL_VISUAL_SERVER_H

// VisualServer: the interface through which scenes describe what would be drawn. The headless
// build draws nothing, but keeps the bookkeeping that nodes rely on: canvases and their parents,
// viewports and the canvases attached to them with their stacking and transforms, scenarios.
// Records are named by RIDs; an RID that names nothing (freed, or of another kind) is reported
// and changes nothing.
//
// One instance per process (VisualServerRaster, created by the platform layer); main thread only.
// Frame operations: sync_frame, has_pending_changes, render_frame, init and finish.

#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/object/object.h"
#include "core/object/object_id.h"
#include "core/os/mutex.h"
#include "core/templates/list.h"
#include "core/templates/pool_vector.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"

// Notifications the visual server owes to objects, delivered on the main thread between frames.
class VisualServerCallbacks {
public:
    struct Message {
        ObjectID object_id = 0;
        int notification = 0;
    };

private:
    Mutex mutex; // guards messages
    List<Message> messages;

public:
    // Any thread.
    void push_message(ObjectID p_object_id, int p_notification);
    // Delivers each notification to its object when that still exists, then empties the list.
    // The notifications are sent without the lock held.
    void flush();
};

class VisualServer : public Object {
    VXCLASS(VisualServer, Object);

    static VisualServer *singleton; // the live server; null while there is none

protected:
    static void _bind_methods();

public:
    static VisualServer *get_singleton() { return singleton; }

    // Enumerations scenes pass on; their values are part of the interface.
    enum InstanceType {
        INSTANCE_NONE = 0,
        INSTANCE_MESH = 1,
        INSTANCE_LIGHTMAP_CAPTURE = 8,
    };
    enum ChangedPriority {
        CHANGED_PRIORITY_ANY = 0,
        CHANGED_PRIORITY_LOW = 1,
        CHANGED_PRIORITY_HIGH = 2,
    };

    // -- Resources (kept by the back end's storage; see servers/visual/rasterizer.h) ----------------
    virtual RID texture_create() = 0;
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format, int p_type,
                                  uint32_t p_flags) = 0;
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
    virtual uint32_t texture_get_flags(RID p_texture) const = 0;
    virtual int texture_get_format(RID p_texture) const = 0;
    virtual int texture_get_type(RID p_texture) const = 0;
    virtual uint32_t texture_get_width(RID p_texture) const = 0;
    virtual uint32_t texture_get_height(RID p_texture) const = 0;
    virtual uint32_t texture_get_depth(RID p_texture) const = 0;
    virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
    virtual String texture_get_path(RID p_texture) const = 0;
    virtual RID sky_create() = 0;
    virtual RID shader_create() = 0;
    virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
    virtual String shader_get_code(RID p_shader) const = 0;
    virtual RID material_create() = 0;
    virtual void material_set_shader(RID p_material, RID p_shader) = 0;
    virtual RID material_get_shader(RID p_material) const = 0;
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const = 0;
    virtual RID mesh_create() = 0;
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive, const PoolVector<uint8_t> &p_array,
                                  int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                  const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                  const Vector<AABB> &p_bone_aabbs) = 0;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, int p_mode) = 0;
    virtual int mesh_get_blend_shape_mode(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) = 0;
    virtual PoolVector<float> mesh_get_blend_shape_values(RID p_mesh) const = 0;
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
    virtual int mesh_get_surface_count(RID p_mesh) const = 0;
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
    virtual void mesh_clear(RID p_mesh) = 0;
    virtual int light_get_type(RID p_light) const = 0;
    virtual RID lightmap_capture_create() = 0;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) = 0;
    virtual float lightmap_capture_get_energy(RID p_capture) const = 0;
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const = 0;
    virtual RID directional_light_create() = 0;
    virtual RID omni_light_create() = 0;
    virtual RID spot_light_create() = 0;
    // The instance type of a resource RID (INSTANCE_MESH, INSTANCE_LIGHTMAP_CAPTURE, or INSTANCE_NONE).
    virtual int get_base_type(RID p_rid) const = 0;

    // -- Canvases -----------------------------------------------------------------------------------
    // A canvas: modulate white, no parent, parent scale 1.
    virtual RID canvas_create() = 0;
    virtual void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) = 0;

    // -- Viewports ----------------------------------------------------------------------------------
    virtual RID viewport_create() = 0;
    virtual void viewport_set_size(RID p_viewport, int p_width, int p_height) = 0;
    virtual void viewport_set_active(RID p_viewport, bool p_active) = 0;
    // Attaches with an identity transform, layer 0, sublayer 0.
    virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
    virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
    virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) = 0;
    virtual void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) = 0;
    virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;

    // -- Scenarios ----------------------------------------------------------------------------------
    virtual RID scenario_create() = 0;
    virtual void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) = 0;

    // -- Whole server -------------------------------------------------------------------------------
    virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
    virtual void set_interpolation_active(bool p_active) = 0;
    virtual void interpolation_begin_tick() = 0;
    virtual void interpolation_update_frame(bool p_will_draw) = 0;
    virtual void set_default_clear_color(const Color &p_color) = 0;
    virtual void set_boot_image_color(const Color &p_color, bool p_scale, bool p_use_filter) = 0;
    // The queue whose notifications the frame delivers; not owned, may be null.
    virtual void callbacks_register(VisualServerCallbacks *p_callbacks) = 0;
    virtual VisualServerCallbacks *get_callbacks() const = 0;

    // Frees whatever record p_rid names; reports when it names none.
    virtual void free(RID p_rid) = 0;

    virtual void init() = 0;
    virtual void finish() = 0;
    // Applies what other threads queued; then no change is pending.
    virtual void sync_frame() = 0;
    // p_priority: CHANGED_PRIORITY_ANY counts every change, _HIGH only high-priority ones.
    virtual bool has_pending_changes(int p_priority = CHANGED_PRIORITY_ANY) const = 0;
    virtual void render_frame(bool p_swap_buffers, double p_frame_step) = 0;
    bool is_render_loop_enabled() const { return render_loop_enabled; }
    void set_render_loop_enabled(bool p_enabled) { render_loop_enabled = p_enabled; }

    // Becomes the singleton.
    VisualServer();
    ~VisualServer() override;

private:
    bool render_loop_enabled = true; // "--disable-render-loop" clears it
};

#endif // VEXEL_VISUAL_SERVER_H
