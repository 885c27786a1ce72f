#ifndef VEXEL_WEBXR_INTERFACE_H
#define VEXEL_WEBXR_INTERFACE_H

// WebXRInterface: the script face of immersive sessions that a web browser's XR facility runs. Only
// the declaration exists in this build: scripts can name the class, its constants and signals and
// test objects against it, but no object of it exists (it is registered virtual). A browser build
// derives from it, implements the operations and adds its instance to the AR/VR server.

#include "core/templates/pool_vector.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"

class WebXRInterface : public ARVRInterface {
    VXCLASS(WebXRInterface, ARVRInterface);

protected:
    static void _bind_methods();

public:
    enum TargetRayMode : int {
        TARGET_RAY_MODE_UNKNOWN = 0,
        TARGET_RAY_MODE_GAZE = 1,
        TARGET_RAY_MODE_TRACKED_POINTER = 2,
        TARGET_RAY_MODE_SCREEN = 3,
    };

    // Answers later through the signal "session_supported" (session mode, supported).
    virtual void is_session_supported(const String &p_session_mode) = 0;
    virtual void set_session_mode(String p_session_mode) = 0;
    virtual String get_session_mode() const = 0;
    virtual void set_required_features(String p_required_features) = 0;
    virtual String get_required_features() const = 0;
    virtual void set_optional_features(String p_optional_features) = 0;
    virtual String get_optional_features() const = 0;
    virtual void set_requested_reference_space_types(String p_requested_reference_space_types) = 0;
    virtual String get_requested_reference_space_types() const = 0;
    virtual String get_reference_space_type() const = 0;
    virtual Ref<ARVRPositionalTracker> get_controller(int p_controller_id) const = 0;
    virtual TargetRayMode get_controller_target_ray_mode(int p_controller_id) const = 0;
    virtual String get_visibility_state() const = 0;
    virtual PoolVector<Vector3> get_bounds_geometry() const = 0;
    virtual void set_xr_standard_mapping(bool p_enable) = 0;
    virtual bool get_xr_standard_mapping() const = 0;
};

VARIANT_ENUM_CAST(WebXRInterface::TargetRayMode)

// Registers the class (virtual: nothing to instance here); adds no interface to the server.
void register_webxr_types();
void unregister_webxr_types();

#endif // VEXEL_WEBXR_INTERFACE_H
