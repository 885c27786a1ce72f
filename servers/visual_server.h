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

#include "core/math/color.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/object/object.h"
#include "core/object/object_id.h"
#include "core/os/mutex.h"
#include "core/templates/list.h"
#include "core/templates/rid.h"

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
