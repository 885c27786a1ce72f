/*
 * Keeps the marker's size in the node's metadata, so a node at the default size carries no entry
 * at all. The setter and the getter share one key and must agree that a missing entry means the
 * default.
 */
#include "scene/2d/position_2d.h"

#include "core/object/class_db.h"

namespace {
const char *const GIZMO_EXTENTS_META = "_gizmo_extents_";
}

void Position2D::_set_gizmo_extents(float p_extents) {
    // Setting 10 clears the entry, while 10.5 is stored as it is; reading after the first finds
    // nothing and falls through to the constant.
    if (p_extents == DEFAULT_GIZMO_EXTENTS) {
        set_meta(GIZMO_EXTENTS_META, Variant()); // an empty value removes the entry
    } else {
        set_meta(GIZMO_EXTENTS_META, p_extents);
    }
    update();
}

float Position2D::_get_gizmo_extents() const {
    if (has_meta(GIZMO_EXTENTS_META)) {
        return get_meta(GIZMO_EXTENTS_META);
    }
    return DEFAULT_GIZMO_EXTENTS;
}

void Position2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_ENTER_TREE) {
        update();
    }
}

void Position2D::_bind_methods() {
    ClassDB::bind_method("_set_gizmo_extents", &Position2D::_set_gizmo_extents);
    ClassDB::bind_method("_get_gizmo_extents", &Position2D::_get_gizmo_extents);
    // Shown in the editor but not stored as a property: the value lives in the metadata.
    ClassDB::add_property("Position2D",
                          PropertyInfo(Variant::REAL, "gizmo_extents", PROPERTY_HINT_RANGE, "0,1000,0.1,or_greater",
                                       PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_gizmo_extents", "_get_gizmo_extents");
}
