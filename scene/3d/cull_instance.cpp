/*
 * Gives culled objects their scripting and editor interface for the portal settings and passes on
 * changes of mode. Whether called directly or through the property, one setter stores the mode and
 * then lets the derived class apply it to its own server object. The remaining settings are only
 * stored, by the inline setters that are bound here.
 */
#include "scene/3d/cull_instance.h"

#include "core/object/class_db.h"

void CullInstance::set_portal_mode(PortalMode p_mode) {
    // The mode is stored before the hook runs because the hook takes no argument: an override has
    // to read the new value through get_portal_mode. It runs even when the mode is unchanged.
    portal_mode = p_mode;
    _portal_mode_changed();
}

void CullInstance::_bind_methods() {
    ClassDB::bind_method("set_portal_mode", &CullInstance::set_portal_mode);
    ClassDB::bind_method("get_portal_mode", &CullInstance::get_portal_mode);
    ClassDB::bind_method("set_include_in_bound", &CullInstance::set_include_in_bound);
    ClassDB::bind_method("get_include_in_bound", &CullInstance::get_include_in_bound);
    ClassDB::bind_method("set_allow_merging", &CullInstance::set_allow_merging);
    ClassDB::bind_method("get_allow_merging", &CullInstance::get_allow_merging);
    ClassDB::bind_method("set_portal_autoplace_priority", &CullInstance::set_portal_autoplace_priority);
    ClassDB::bind_method("get_portal_autoplace_priority", &CullInstance::get_portal_autoplace_priority);

    const StringName cls = "CullInstance";
    ClassDB::bind_integer_constant(cls, "PortalMode", "PORTAL_MODE_STATIC", PORTAL_MODE_STATIC);
    ClassDB::bind_integer_constant(cls, "PortalMode", "PORTAL_MODE_DYNAMIC", PORTAL_MODE_DYNAMIC);
    ClassDB::bind_integer_constant(cls, "PortalMode", "PORTAL_MODE_ROAMING", PORTAL_MODE_ROAMING);
    ClassDB::bind_integer_constant(cls, "PortalMode", "PORTAL_MODE_GLOBAL", PORTAL_MODE_GLOBAL);
    ClassDB::bind_integer_constant(cls, "PortalMode", "PORTAL_MODE_IGNORE", PORTAL_MODE_IGNORE);

    ClassDB::add_property_group(cls, "Portals", "");
    // The hint's names stand for values by position, so they must keep the enumeration's order:
    // Roaming is third and gives PORTAL_MODE_ROAMING, 2.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "portal_mode", PROPERTY_HINT_ENUM,
                                       "Static,Dynamic,Roaming,Global,Ignore"),
                          "set_portal_mode", "get_portal_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "include_in_bound"), "set_include_in_bound",
                          "get_include_in_bound");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_merging"), "set_allow_merging",
                          "get_allow_merging");
    // The range limits only the editor; the setter stores any integer.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "autoplace_priority", PROPERTY_HINT_RANGE, "-16,16,1"),
                          "set_portal_autoplace_priority", "get_portal_autoplace_priority");
}
