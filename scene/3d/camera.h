#ifndef VEXEL_CAMERA_H
#define VEXEL_CAMERA_H

// Camera: a point of view in the 3D world. It owns one camera of the visual server from
// construction to destruction and pushes every projection change to it at once.
//
// Current camera: each viewport shows its world through at most one current camera. The `current`
// flag is the camera's wish; the viewport's record is what holds. A camera entering a world
// registers with its viewport and takes the role when it is flagged current or is the first one
// there; a current camera that leaves hands the role to the next registered camera and keeps its
// flag, so it takes the role again when it comes back. While current it is in its world's
// notifier index (NOTIFICATION_BECAME_CURRENT / NOTIFICATION_LOST_CURRENT).

#include "core/math/camera_matrix.h"
#include "core/math/plane.h"
#include "core/templates/set.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"

class Camera : public Spatial {
    VXCLASS(Camera, Spatial);

public:
    enum Projection : int {
        PROJECTION_PERSPECTIVE,
        PROJECTION_ORTHOGONAL,
        PROJECTION_FRUSTUM,
    };
    enum KeepAspect : int {
        KEEP_WIDTH,
        KEEP_HEIGHT,
    };
    enum DopplerTracking : int {
        DOPPLER_TRACKING_DISABLED,
        DOPPLER_TRACKING_IDLE_STEP,
        DOPPLER_TRACKING_PHYSICS_STEP,
    };
    enum {
        NOTIFICATION_BECAME_CURRENT = 50,
        NOTIFICATION_LOST_CURRENT = 51,
    };

private:
    bool force_change = false; // the next projection setter sends even an unchanged projection
    bool current = false;
    Viewport *viewport = nullptr; // registered with while in a world; not owned
    Ref<World> registered_world;  // whose notifier index holds this camera while current
    Projection mode = PROJECTION_PERSPECTIVE;
    float fov = 0;    // degrees, along the kept axis
    float size = 1;   // world units along the kept axis (orthogonal and frustum)
    Vector2 frustum_offset;
    float z_near = 0; // distances along -Z
    float z_far = 0;
    float v_offset = 0;
    float h_offset = 0;
    KeepAspect keep_aspect = KEEP_HEIGHT;
    RID camera; // the server camera; null only when no visual server exists
    uint32_t layers = 0xfffff;
    DopplerTracking doppler_tracking = DOPPLER_TRACKING_DISABLED;
    Ref<SpatialVelocityTracker> velocity_tracker; // made at construction, never replaced

    void _update_camera_mode();
    // Projection matrices for a view of p_size with near distance p_near (KEEP_WIDTH flips fov
    // and size onto the width).
    CameraMatrix _perspective_for(const Size2 &p_size, float p_near) const;
    CameraMatrix _orthogonal_for(const Size2 &p_size, float p_near) const;
    Array _get_frustum_array() const; // get_frustum for scripts

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;
    // Re-sends the transform; subclasses that move the view differently override it.
    virtual void _request_camera_update() { _update_camera(); }
    void _update_camera();

public:
    // Each sends only when the mode or a value differs (or an update is forced); no range checks.
    void set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
    void set_orthogonal(float p_size, float p_z_near, float p_z_far);
    void set_frustum(float p_size, Vector2 p_offset, float p_z_near, float p_z_far);

    void make_current();
    // p_enable_next: hand the role to the first other registered camera inside the tree.
    void clear_current(bool p_enable_next = true);
    void set_current(bool p_current);
    // Inside the tree: whether the viewport shows this camera; outside: the flag.
    bool is_current() const;

    RID get_camera_rid() const { return camera; }
    virtual Transform get_camera_transform() const;

    void set_fov(float p_fov); // 1..179, else reported and kept
    float get_fov() const { return fov; }
    void set_size(float p_size); // 0.001..16384, else reported and kept
    float get_size() const { return size; }
    void set_frustum_offset(const Vector2 &p_offset);
    Vector2 get_frustum_offset() const { return frustum_offset; }
    void set_znear(float p_near);
    float get_znear() const { return z_near; }
    void set_zfar(float p_far);
    float get_zfar() const { return z_far; }
    void set_projection(Projection p_mode); // a value outside the enumeration is ignored
    Projection get_projection() const { return mode; }
    void set_h_offset(float p_offset);
    float get_h_offset() const { return h_offset; }
    void set_v_offset(float p_offset);
    float get_v_offset() const { return v_offset; }
    void set_cull_mask(uint32_t p_layers);
    uint32_t get_cull_mask() const { return layers; }
    void set_cull_mask_bit(int p_layer, bool p_enable); // layer 0..31
    bool get_cull_mask_bit(int p_layer) const;
    void set_keep_aspect_mode(KeepAspect p_aspect);
    KeepAspect get_keep_aspect_mode() const { return keep_aspect; }
    // Switching tracking on restarts the tracker at the camera's position.
    void set_doppler_tracking(DopplerTracking p_tracking);
    DopplerTracking get_doppler_tracking() const { return doppler_tracking; }
    // The camera's velocity as its tracker estimates it; zero while tracking is off.
    Vector3 get_doppler_tracked_velocity() const;

    // Screen and world points. Screen points are in viewport pixels; outside the tree each query
    // reports and answers zero. The frustum mode projects rays and screen points as perspective
    // but ray origins and the frustum planes as orthogonal.
    virtual Vector3 project_local_ray_normal(const Point2 &p_pos) const;
    virtual Vector3 project_ray_normal(const Point2 &p_pos) const;
    virtual Vector3 project_ray_origin(const Point2 &p_pos) const;
    virtual Point2 unproject_position(const Vector3 &p_pos) const;
    virtual Vector3 project_position(const Point2 &p_point, float p_z_depth) const;
    // True for points behind the camera or nearer than the near distance.
    bool is_position_behind(const Vector3 &p_pos) const;
    // The six world-space planes bounding the view (near, far, left, top, right, bottom); empty
    // (reported) outside a world.
    virtual Vector<Plane> get_frustum() const;
    // The apex and the four corners of the near rectangle, in camera space.
    Vector<Vector3> get_near_plane_points() const;

    Camera();
    ~Camera() override;
};

// ClippedCamera: a Camera below a Spatial parent that keeps its view clear of what lies between the
// parent and itself. Every internal physics (or idle) tick it sweeps its near-plane pyramid from
// the plane through the parent, facing the view, to the camera; on a hit the view is pulled forward
// by the free distance (the clip offset). The node's own transform never changes: only the camera
// transform (sent to the visual server and used by every projection query) moves.
class ClippedCamera : public Camera {
    VXCLASS(ClippedCamera, Camera);

public:
    enum ProcessMode : int {
        CLIP_PROCESS_PHYSICS,
        CLIP_PROCESS_IDLE,
    };

private:
    ProcessMode process_mode = CLIP_PROCESS_PHYSICS;
    RID pyramid_shape; // a convex polygon of the physics server, owned; null without a physics server
    float margin = 0;
    float clip_offset = 0; // distance the view is pulled forward; kept while a tick does not reach it
    uint32_t collision_mask = 1;
    bool clip_to_areas = false;
    bool clip_to_bodies = true;
    Set<RID> exclude;
    Vector<Vector3> points; // the five near-plane points last sent to the shape; zeros at first

    void _clip();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_margin(float p_margin) { margin = p_margin; }
    float get_margin() const { return margin; }
    // Switches to internal idle or internal physics processing; a value outside the enumeration
    // is reported and changes nothing.
    void set_process_mode(ProcessMode p_mode);
    ProcessMode get_process_mode() const { return process_mode; }
    void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_mask_bit(int p_bit, bool p_value); // bit 0..31
    bool get_collision_mask_bit(int p_bit) const;

    void add_exception_rid(const RID &p_rid) { exclude.insert(p_rid); }
    // Only collision objects count; any other object is ignored without a report.
    void add_exception(Object *p_object);
    void remove_exception_rid(const RID &p_rid) { exclude.erase(p_rid); }
    void remove_exception(Object *p_object);
    void clear_exceptions() { exclude.clear(); }

    void set_clip_to_areas(bool p_clip) { clip_to_areas = p_clip; }
    bool is_clip_to_areas_enabled() const { return clip_to_areas; }
    void set_clip_to_bodies(bool p_clip) { clip_to_bodies = p_clip; }
    bool is_clip_to_bodies_enabled() const { return clip_to_bodies; }

    float get_clip_offset() const { return clip_offset; }

    // The camera's transform moved forward along the view by the clip offset.
    Transform get_camera_transform() const override;

    ClippedCamera();
    ~ClippedCamera() override;
};

VARIANT_ENUM_CAST(Camera::Projection)
VARIANT_ENUM_CAST(Camera::KeepAspect)
VARIANT_ENUM_CAST(Camera::DopplerTracking)
VARIANT_ENUM_CAST(ClippedCamera::ProcessMode)

#endif // VEXEL_CAMERA_H
