#ifndef VEXEL_ARVR_NODES_H
#define VEXEL_ARVR_NODES_H

// The nodes that tie the scene tree to the AR/VR server. ARVROrigin places the tracking space:
// every idle frame it hands its global transform to the server as the world origin and places its
// tracked ARVRCamera child by the primary interface's mono-eye transform; it passes every
// notification on to the initialised interfaces. ARVRCamera answers ray, point and frustum queries
// with the primary interface's projection while there is one. ARVRController and ARVRAnchor follow
// a positional tracker by type and number each idle frame, copying its pose and reporting button
// and mesh changes. Every operation reports a missing server and returns its neutral value.

#include "scene/3d/camera.h"
#include "scene/resources/mesh.h"
#include "servers/arvr/arvr_positional_tracker.h"

class ARVRCamera : public Camera {
    VXCLASS(ARVRCamera, Camera);

protected:
    void _notification(int p_what);

public:
    String get_configuration_warning() const override;

    Vector3 project_local_ray_normal(const Point2 &p_pos) const override;
    Point2 unproject_position(const Vector3 &p_pos) const override;
    Vector3 project_position(const Point2 &p_point, float p_z_depth) const override;
    Vector<Plane> get_frustum() const override;
};

class ARVROrigin : public Spatial {
    VXCLASS(ARVROrigin, Spatial);

    ARVRCamera *tracked_camera = nullptr; // set and cleared only by that camera; not owned

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    String get_configuration_warning() const override;

    void set_tracked_camera(ARVRCamera *p_camera) { tracked_camera = p_camera; }
    ARVRCamera *get_tracked_camera() const { return tracked_camera; }

    // The server's world scale, shared by every origin; 1.0 without a server.
    float get_world_scale() const;
    void set_world_scale(float p_world_scale); // clamped by the server to 0.01 .. 1000
};

class ARVRController : public Spatial {
    VXCLASS(ARVRController, Spatial);

    int controller_id = 1; // 0 binds the node to no tracker
    bool is_active = true; // the tracker was found in the last frame
    int button_states = 0; // bit i while joystick button i (0 to 15) is known to be held
    Ref<Mesh> mesh;        // the tracker's mesh as last seen

    void _update_tracking();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_controller_id(int p_controller_id) { controller_id = p_controller_id; }
    int get_controller_id() const { return controller_id; }
    String get_controller_name() const; // "Not connected" without a tracker
    int get_joystick_id() const;        // -1 without a tracker
    int is_button_pressed(int p_button) const;
    float get_joystick_axis(int p_axis) const;
    bool get_is_active() const { return is_active; }
    ARVRPositionalTracker::TrackerHand get_hand() const;
    float get_rumble() const;
    void set_rumble(float p_rumble); // kept by the tracker; nothing without one
    Ref<Mesh> get_mesh() const { return mesh; }

    String get_configuration_warning() const override;
};

class ARVRAnchor : public Spatial {
    VXCLASS(ARVRAnchor, Spatial);

    int anchor_id = 1;     // 0 binds the node to no tracker
    bool is_active = true; // the tracker was found in the last frame
    Vector3 size;          // extent of the tracked anchor, in scene units
    Ref<Mesh> mesh;        // the tracker's mesh as last seen

    void _update_tracking();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_anchor_id(int p_anchor_id) { anchor_id = p_anchor_id; }
    int get_anchor_id() const { return anchor_id; }
    String get_anchor_name() const; // "Not connected" without a tracker
    bool get_is_active() const { return is_active; }
    Vector3 get_size() const { return size; }
    // Through the local position, with the local Y axis as its normal.
    Plane get_plane() const;
    Ref<Mesh> get_mesh() const { return mesh; }

    String get_configuration_warning() const override;
};

#endif // VEXEL_ARVR_NODES_H
