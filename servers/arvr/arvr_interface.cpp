/*
 * Exposes the interface base class to scripts and implements its two switches, being primary and
 * being initialized. Neither switch keeps state here: the primary role is read from and changed
 * through the AR/VR server, and initialization is left to the subclass. An interface has to be
 * initialized before set_is_primary accepts it, so callers turning both on must keep that order.
 */
#include "servers/arvr/arvr_interface.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/string/print_string.h"
#include "servers/arvr_server.h"

void ARVRInterface::_bind_methods() {
    const StringName iface = get_class_static();
    // Virtual methods bound through base class pointers still reach the subclass's override, so a
    // concrete interface need not bind these again.
    ClassDB::bind_method("get_name", &ARVRInterface::get_name);
    ClassDB::bind_method("get_capabilities", &ARVRInterface::get_capabilities);
    ClassDB::bind_method("is_primary", &ARVRInterface::is_primary);
    ClassDB::bind_method("set_is_primary", &ARVRInterface::set_is_primary);
    ClassDB::bind_method("is_initialized", &ARVRInterface::is_initialized);
    ClassDB::bind_method("set_is_initialized", &ARVRInterface::set_is_initialized);
    ClassDB::bind_method("initialize", &ARVRInterface::initialize);
    ClassDB::bind_method("uninitialize", &ARVRInterface::uninitialize);
    ClassDB::bind_method("get_tracking_status", &ARVRInterface::get_tracking_status);
    ClassDB::bind_method("get_render_targetsize", &ARVRInterface::get_render_targetsize);
    ClassDB::bind_method("is_stereo", &ARVRInterface::is_stereo);

    ClassDB::add_property_group(iface, "Interface", "interface_");
    // Assigning these properties runs the setters below, so a script writing to them can start or
    // stop the device or change the server's primary interface.
    ClassDB::add_property(iface, PropertyInfo(Variant::BOOL, "interface_is_primary"), "set_is_primary", "is_primary");
    ClassDB::add_property(iface, PropertyInfo(Variant::BOOL, "interface_is_initialized"), "set_is_initialized",
                          "is_initialized");

    ClassDB::bind_method("get_anchor_detection_is_enabled", &ARVRInterface::get_anchor_detection_is_enabled);
    ClassDB::bind_method("set_anchor_detection_is_enabled", &ARVRInterface::set_anchor_detection_is_enabled);
    ClassDB::bind_method("get_camera_feed_id", &ARVRInterface::get_camera_feed_id);

    ClassDB::add_property_group(iface, "AR", "ar_");
    ClassDB::add_property(iface, PropertyInfo(Variant::BOOL, "ar_is_anchor_detection_enabled"),
                          "set_anchor_detection_is_enabled", "get_anchor_detection_is_enabled");

    // Capabilities combine as bits, so an interface offering mono and stereo reports 1 | 2 = 3;
    // the eyes and tracking states are plain values.
    ClassDB::bind_integer_constant(iface, "Capabilities", "ARVR_NONE", ARVR_NONE);
    ClassDB::bind_integer_constant(iface, "Capabilities", "ARVR_MONO", ARVR_MONO);
    ClassDB::bind_integer_constant(iface, "Capabilities", "ARVR_STEREO", ARVR_STEREO);
    ClassDB::bind_integer_constant(iface, "Capabilities", "ARVR_AR", ARVR_AR);
    ClassDB::bind_integer_constant(iface, "Capabilities", "ARVR_EXTERNAL", ARVR_EXTERNAL);
    ClassDB::bind_integer_constant(iface, "Eyes", "EYE_MONO", EYE_MONO);
    ClassDB::bind_integer_constant(iface, "Eyes", "EYE_LEFT", EYE_LEFT);
    ClassDB::bind_integer_constant(iface, "Eyes", "EYE_RIGHT", EYE_RIGHT);
    ClassDB::bind_integer_constant(iface, "Tracking_status", "ARVR_NORMAL_TRACKING", ARVR_NORMAL_TRACKING);
    ClassDB::bind_integer_constant(iface, "Tracking_status", "ARVR_EXCESSIVE_MOTION", ARVR_EXCESSIVE_MOTION);
    ClassDB::bind_integer_constant(iface, "Tracking_status", "ARVR_INSUFFICIENT_FEATURES", ARVR_INSUFFICIENT_FEATURES);
    ClassDB::bind_integer_constant(iface, "Tracking_status", "ARVR_UNKNOWN_TRACKING", ARVR_UNKNOWN_TRACKING);
    ClassDB::bind_integer_constant(iface, "Tracking_status", "ARVR_NOT_TRACKING", ARVR_NOT_TRACKING);
}

StringName ARVRInterface::get_name() const {
    return "Unknown";
}

bool ARVRInterface::is_primary() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, false);
    // Compares object identity, so another instance of the same class does not count; with no
    // primary the pointer is null and the answer is false.
    return arvr_server->get_primary_interface().ptr() == this;
}

void ARVRInterface::set_is_primary(bool p_is_primary) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    if (p_is_primary) {
        ERR_FAIL_COND(!is_initialized());
        arvr_server->set_primary_interface(Ref<ARVRInterface>(this));
        return;
    }
    // Only the current holder gives the role up, so passing false to another interface leaves the
    // primary one in place.
    if (arvr_server->get_primary_interface().ptr() == this) {
        print_verbose("ARVR: Clearing primary interface");
        arvr_server->clear_primary_interface_if(Ref<ARVRInterface>(this));
    }
}

void ARVRInterface::set_is_initialized(bool p_initialized) {
    const bool initialized = is_initialized();
    // The result of initialize is dropped; a caller that needs to know whether the device started
    // asks is_initialized afterwards.
    if (p_initialized && !initialized) {
        (void)initialize();
    } else if (!p_initialized && initialized) {
        uninitialize();
    }
}
