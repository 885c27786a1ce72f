/*
 * Publishes the script-facing side of browser-run XR sessions to ClassDB: methods, properties,
 * signals and the target ray constants. No session logic runs here, since the bound methods are
 * pure virtual and a call goes to the override in whichever derived class the object belongs to. A
 * script sets the mode, features and reference spaces through properties, and hears of results and
 * state changes through signals. The class has to be registered before scripts can use any of
 * these names.
 */
#include "servers/arvr/webxr_interface.h"

#include "core/object/class_db.h"

void WebXRInterface::_bind_methods() {
    const StringName cls = get_class_static();
    ClassDB::bind_method("is_session_supported", &WebXRInterface::is_session_supported);
    ClassDB::bind_method("set_session_mode", &WebXRInterface::set_session_mode);
    ClassDB::bind_method("get_session_mode", &WebXRInterface::get_session_mode);
    ClassDB::bind_method("set_required_features", &WebXRInterface::set_required_features);
    ClassDB::bind_method("get_required_features", &WebXRInterface::get_required_features);
    ClassDB::bind_method("set_optional_features", &WebXRInterface::set_optional_features);
    ClassDB::bind_method("get_optional_features", &WebXRInterface::get_optional_features);
    ClassDB::bind_method("get_reference_space_type", &WebXRInterface::get_reference_space_type);
    ClassDB::bind_method("set_requested_reference_space_types", &WebXRInterface::set_requested_reference_space_types);
    ClassDB::bind_method("get_requested_reference_space_types", &WebXRInterface::get_requested_reference_space_types);
    ClassDB::bind_method("get_controller", &WebXRInterface::get_controller);
    ClassDB::bind_method("get_controller_target_ray_mode", &WebXRInterface::get_controller_target_ray_mode);
    ClassDB::bind_method("get_visibility_state", &WebXRInterface::get_visibility_state);
    ClassDB::bind_method("get_bounds_geometry", &WebXRInterface::get_bounds_geometry);
    ClassDB::bind_method("set_xr_standard_mapping", &WebXRInterface::set_xr_standard_mapping);
    ClassDB::bind_method("get_xr_standard_mapping", &WebXRInterface::get_xr_standard_mapping);

    // A property refers to its accessors by their bound names, so these strings must match the
    // bind_method calls above. Renaming one means changing both places.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "session_mode"), "set_session_mode", "get_session_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "required_features"), "set_required_features",
                          "get_required_features");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "optional_features"), "set_optional_features",
                          "get_optional_features");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "requested_reference_space_types"),
                          "set_requested_reference_space_types", "get_requested_reference_space_types");
    // No setter is bound for reference_space_type, visibility_state or bounds_geometry, so scripts
    // can read these three but not assign them.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "reference_space_type"), "", "get_reference_space_type");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "visibility_state"), "", "get_visibility_state");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "bounds_geometry"), "", "get_bounds_geometry");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "xr_standard_mapping"), "set_xr_standard_mapping",
                          "get_xr_standard_mapping");

    // The mode travels with the answer, so a script that asked about several modes can tell which
    // one each result belongs to.
    ClassDB::add_signal(cls, MethodInfo("session_supported", PropertyInfo(Variant::STRING, "session_mode"),
                                        PropertyInfo(Variant::BOOL, "supported")));
    ClassDB::add_signal(cls, MethodInfo("session_started"));
    ClassDB::add_signal(cls, MethodInfo("session_ended"));
    ClassDB::add_signal(cls, MethodInfo("session_failed", PropertyInfo(Variant::STRING, "message")));
    // The six select and squeeze signals share one signature: a single integer, the same kind of
    // id that get_controller and get_controller_target_ray_mode take, so a handler can pass it
    // straight on.
    for (const char *controller_signal : {"selectstart", "select", "selectend", "squeezestart", "squeeze", "squeezeend"}) {
        ClassDB::add_signal(cls, MethodInfo(controller_signal, PropertyInfo(Variant::INT, "controller_id")));
    }
    ClassDB::add_signal(cls, MethodInfo("visibility_state_changed"));
    ClassDB::add_signal(cls, MethodInfo("reference_space_reset"));

    ClassDB::bind_integer_constant(cls, "TargetRayMode", "TARGET_RAY_MODE_UNKNOWN", TARGET_RAY_MODE_UNKNOWN);
    ClassDB::bind_integer_constant(cls, "TargetRayMode", "TARGET_RAY_MODE_GAZE", TARGET_RAY_MODE_GAZE);
    ClassDB::bind_integer_constant(cls, "TargetRayMode", "TARGET_RAY_MODE_TRACKED_POINTER",
                                   TARGET_RAY_MODE_TRACKED_POINTER);
    ClassDB::bind_integer_constant(cls, "TargetRayMode", "TARGET_RAY_MODE_SCREEN", TARGET_RAY_MODE_SCREEN);
}

// Registered as virtual because the class is abstract: scripts can name it and read its constants,
// but cannot create an object of it.
void register_webxr_types() {
    ClassDB::register_virtual_class<WebXRInterface>();
}

// Empty because registration adds no interface to the server and keeps no object that would have
// to be released.
void unregister_webxr_types() {}
