/*
 * Provides an occluder shape as a shared resource and a node that places such a shape in a canvas.
 * Each owns one visual server object from construction to destruction. The resource sends its
 * points to its server polygon, while the node passes only that polygon's RID to its server
 * occluder. Reshaping the resource therefore updates the same server polygon that its nodes
 * already refer to, and they need not send anything again. Canvas, transform and visibility reach
 * the occluder through the node's notifications.
 */
#include "scene/2d/light_occluder_2d.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

// -- OccluderPolygon2D ------------------------------------------------------------------------------

OccluderPolygon2D::OccluderPolygon2D() {
    occ_polygon = VisualServer::get_singleton()->canvas_occluder_polygon_create();
}

// A LightOccluder2D holds a reference to its shape, which keeps this from running while the node
// still uses the polygon.
OccluderPolygon2D::~OccluderPolygon2D() {
    VisualServer::get_singleton()->free(occ_polygon);
}

// Sends the points and the closed flag together, even when the array is empty or equal to the old
// one, so this call also delivers a flag that set_closed had only stored. Listeners are told each
// time.
void OccluderPolygon2D::set_polygon(const PoolVector<Vector2> &p_polygon) {
    polygon = p_polygon;
    VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
    emit_changed();
}

void OccluderPolygon2D::set_closed(bool p_closed) {
    // Setting the same value again causes neither a server call nor a change signal.
    if (closed == p_closed) {
        return;
    }
    closed = p_closed;
    // Without points there is no shape to resend, so the flag just waits in the field. After
    // set_closed(false) on an empty polygon, a later set_polygon with three points sends them as
    // an open line.
    if (polygon.size()) {
        VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
    }
    // Emitted even if nothing was sent above, because the property itself has changed.
    emit_changed();
}

// Converted by number, so the order of CullMode has to match the server's enumeration.
void OccluderPolygon2D::set_cull_mode(CullMode p_mode) {
    cull = p_mode;
    VisualServer::get_singleton()->canvas_occluder_polygon_set_cull_mode(
        occ_polygon, VisualServer::CanvasOccluderPolygonCullMode(cull));
}

void OccluderPolygon2D::_bind_methods() {
    ClassDB::bind_method("set_closed", &OccluderPolygon2D::set_closed);
    ClassDB::bind_method("is_closed", &OccluderPolygon2D::is_closed);
    ClassDB::bind_method("set_cull_mode", &OccluderPolygon2D::set_cull_mode);
    ClassDB::bind_method("get_cull_mode", &OccluderPolygon2D::get_cull_mode);
    ClassDB::bind_method("set_polygon", &OccluderPolygon2D::set_polygon);
    ClassDB::bind_method("get_polygon", &OccluderPolygon2D::get_polygon);
    const StringName occluder_class = "OccluderPolygon2D";
    ClassDB::add_property(occluder_class, PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
    // The editor list counts from 0 in this order, which the CULL_ constants below have to follow.
    ClassDB::add_property(occluder_class,
                          PropertyInfo(Variant::INT, "cull_mode", PROPERTY_HINT_ENUM,
                                       "Disabled,ClockWise,CounterClockWise"),
                          "set_cull_mode", "get_cull_mode");
    // The order in which "closed" and "polygon" are set does not matter: with the flag first,
    // set_polygon sends it along; with the points first, set_closed sends the shape again.
    ClassDB::add_property(occluder_class, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon",
                          "get_polygon");
    ClassDB::bind_integer_constant(occluder_class, StringName(), "CULL_DISABLED", CULL_DISABLED);
    ClassDB::bind_integer_constant(occluder_class, StringName(), "CULL_CLOCKWISE", CULL_CLOCKWISE);
    ClassDB::bind_integer_constant(occluder_class, StringName(), "CULL_COUNTER_CLOCKWISE", CULL_COUNTER_CLOCKWISE);
}

// -- LightOccluder2D --------------------------------------------------------------------------------

LightOccluder2D::LightOccluder2D() {
    // A new server occluder is enabled, with light mask 1, the identity transform and no polygon.
    occluder = VisualServer::get_singleton()->canvas_light_occluder_create();
    // Asks for the transform notification; without it the occluder would stay where it was when
    // the node entered the canvas.
    set_notify_transform(true);
}

LightOccluder2D::~LightOccluder2D() {
    VisualServer::get_singleton()->free(occluder);
}

void LightOccluder2D::_notification(int p_what) {
    VisualServer *vs = VisualServer::get_singleton();
    switch (p_what) {
        case NOTIFICATION_ENTER_CANVAS:
            // The transform and visibility may have changed while the node was outside a canvas,
            // so entering one sends both afresh along with the attachment.
            vs->canvas_light_occluder_attach_to_canvas(occluder, get_canvas());
            vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
            vs->canvas_light_occluder_set_enabled(occluder, is_visible_in_tree());
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // Visibility in the tree alone decides here; unlike Light2D, this node combines it
            // with no switch of its own.
            vs->canvas_light_occluder_set_enabled(occluder, is_visible_in_tree());
            break;
        case NOTIFICATION_EXIT_CANVAS:
            // Detaches the occluder but keeps it, with its polygon and light mask, ready for the
            // next canvas.
            vs->canvas_light_occluder_attach_to_canvas(occluder, RID());
            break;
        default:
            break;
    }
}

// Null is accepted and removes the shape by sending an empty RID. The stored reference keeps the
// resource alive while the server occluder uses its polygon. This works outside a canvas too,
// since the occluder exists from construction.
void LightOccluder2D::set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
    occluder_polygon = p_polygon;
    VisualServer::get_singleton()->canvas_light_occluder_set_polygon(
        occluder, occluder_polygon.is_valid() ? occluder_polygon->get_rid() : RID());
}

void LightOccluder2D::set_occluder_light_mask(int p_mask) {
    mask = p_mask;
    VisualServer::get_singleton()->canvas_light_occluder_set_light_mask(occluder, mask);
}

String LightOccluder2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    // The null test must come first: it stops the evaluation before get_polygon is called on a
    // missing resource.
    const bool no_shape = occluder_polygon.is_null() || occluder_polygon->get_polygon().size() == 0;
    if (no_shape && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for an occluder without a shape
    }
    return warning;
}

void LightOccluder2D::_bind_methods() {
    ClassDB::bind_method("set_occluder_polygon", &LightOccluder2D::set_occluder_polygon);
    ClassDB::bind_method("get_occluder_polygon", &LightOccluder2D::get_occluder_polygon);
    ClassDB::bind_method("set_occluder_light_mask", &LightOccluder2D::set_occluder_light_mask);
    ClassDB::bind_method("get_occluder_light_mask", &LightOccluder2D::get_occluder_light_mask);
    ClassDB::bind_method("_poly_changed", &LightOccluder2D::_poly_changed);
    const StringName occluder_class = "LightOccluder2D";
    // The "occluder" property is the shape resource handled by set_occluder_polygon, not the
    // server handle that the class keeps in its field of the same name.
    ClassDB::add_property(occluder_class,
                          PropertyInfo(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"),
                          "set_occluder_polygon", "get_occluder_polygon");
    // Shadows CanvasItem's light_mask: a lookup by name finds this class's entry first.
    ClassDB::add_property(occluder_class, PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
                          "set_occluder_light_mask", "get_occluder_light_mask");
}
