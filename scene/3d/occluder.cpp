/*
 * Mirrors a node's scenario, shape, visibility and transform into one occluder instance of the
 * visual server. Entering a world sends the whole state, and later notifications send single
 * changes. The shape is also told which node owns it, so each registration in set_shape is matched
 * by an unregistration there or in the destructor.
 */
#include "scene/3d/occluder.h"

#include "scene/resources/world.h"
#include "servers/visual_server.h"

// A node made without a visual server (a tool listing class defaults) gets no instance and sends
// nothing.
Occluder::Occluder() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        occluder_instance = vs->occluder_instance_create();
    }
    // Without this request the node would not be told of transform changes, and the instance would
    // stay where it was on world entry.
    set_notify_transform(true);
}

Occluder::~Occluder() {
    if (occluder_instance.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(occluder_instance);
    }
    // Keeps the shape from listing a destroyed node among its owners.
    if (shape.is_valid()) {
        shape->unregister_owner(this);
    }
}

void Occluder::resource_changed(Ref<Resource> p_resource) {
    (void)p_resource;
}

void Occluder::set_shape(const Ref<OccluderShape> &p_shape) {
    // Setting the same shape again leaves its owner registration untouched.
    if (p_shape == shape) {
        return;
    }
    if (shape.is_valid()) {
        // Done before the assignment, which drops this node's reference to the old shape.
        shape->unregister_owner(this);
    }
    shape = p_shape;
    if (shape.is_null()) {
        return;
    }
    shape->register_owner(this);
    // Outside a world the link waits for the world entry, which makes the same call.
    if (is_inside_world() && get_world().is_valid() && occluder_instance.is_valid()) {
        VisualServer::get_singleton()->occluder_instance_link_resource(occluder_instance, shape->get_rid());
    }
}

// Adds only a separator, and only after text from the base class: "A" without a shape becomes
// "A\n\n", while an empty warning stays empty.
String Occluder::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (shape.is_null() && !warning.empty()) {
        // The entry for a missing shape has no text of its own: only its separator shows.
        warning += "\n\n";
    }
    return warning;
}

void Occluder::_notification(int p_what) {
    VisualServer *vs = VisualServer::get_singleton();
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            ERR_FAIL_COND(get_world().is_null());
            // A valid instance also shows that a server was there to create it, so the cases below
            // test it before using vs.
            if (!occluder_instance.is_valid()) {
                break;
            }
            vs->occluder_instance_set_scenario(occluder_instance, get_world()->get_scenario());
            if (shape.is_valid()) {
                vs->occluder_instance_link_resource(occluder_instance, shape->get_rid());
            }
            // Visibility and transform are sent on each entry, because the instance may have
            // missed changes made while the node was outside the world.
            vs->occluder_instance_set_active(occluder_instance, is_visible_in_tree());
            vs->occluder_instance_set_transform(occluder_instance, get_global_transform());
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // An empty scenario takes the instance out of the world; the shape link is left as it
            // is.
            if (occluder_instance.is_valid()) {
                vs->occluder_instance_set_scenario(occluder_instance, RID());
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            // Changes outside the tree are ignored here; the world entry sends the visibility then
            // in force.
            if (occluder_instance.is_valid() && is_inside_tree()) {
                vs->occluder_instance_set_active(occluder_instance, is_visible_in_tree());
            }
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            if (occluder_instance.is_valid()) {
                vs->occluder_instance_set_transform(occluder_instance, get_global_transform());
            }
        } break;
        default:
            break;
    }
}

void Occluder::_bind_methods() {
    // Has to stay bound under this name, since the shape's change notification calls it by name.
    ClassDB::bind_method("resource_changed", &Occluder::resource_changed);
    ClassDB::bind_method("set_shape", &Occluder::set_shape);
    ClassDB::bind_method("get_shape", &Occluder::get_shape);
    ClassDB::add_property("Occluder",
                          PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "OccluderShape"),
                          "set_shape", "get_shape");
}
