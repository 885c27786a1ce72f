/*
 * Turns the state of a light node into calls on one visual server light. Data flows one way: a
 * setter writes its field and passes that field on, and nothing is read back from the server. The
 * enabled flag takes a longer path, because it is derived from three inputs: two setters, the tree
 * and visibility notifications and the owner hook all funnel into one helper, and only inside the
 * tree. Canvas and transform arrive through notifications instead of setters. The own rectangle is
 * computed on demand, and the binding step at the end publishes everything under property names
 * that partly differ from the fields.
 */
#include "scene/2d/light_2d.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

// The handle made here stays the same until the destructor, so the setters and notifications below
// use it without testing whether a light exists. This also lets settings be sent before the node
// has entered a tree.
Light2D::Light2D() {
    // A new server light starts with the defaults above, so nothing else is sent.
    canvas_light = VisualServer::get_singleton()->canvas_light_create();
    // Asks for NOTIFICATION_TRANSFORM_CHANGED, the one place in this code where the global
    // transform is sent to the server.
    set_notify_transform(true);
}

// get_light_rid hands out plain copies of this handle, so a copy kept elsewhere refers to nothing
// once the node is gone.
Light2D::~Light2D() {
    VisualServer::get_singleton()->free(canvas_light);
}

// Recomputes the flag from scratch on each call, so callers need not know which input changed or
// in what order. For example, an enabled, visible light with editor_only set gives true && true &&
// !true, and the server is sent false.
void Light2D::_update_light_visibility() {
    VisualServer::get_singleton()->canvas_light_set_enabled(canvas_light,
                                                            enabled && is_visible_in_tree() && !editor_only);
}

void Light2D::_notification(int p_what) {
    VisualServer *vs = VisualServer::get_singleton();
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // Settings made before this point have already reached the server light; attaching it
            // is what ties it to the canvas the node has just joined.
            vs->canvas_light_attach_to_canvas(canvas_light, get_canvas());
            if (is_inside_tree()) {
                // Needed on entry because set_enabled and set_editor_only only store their value
                // while the node is outside the tree. A light disabled before being added is
                // switched off at the server here.
                _update_light_visibility();
            }
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            vs->canvas_light_set_transform(canvas_light, get_global_transform());
            break;
        // Visibility is one of the three inputs of the enabled rule, so a change means working out
        // the flag again, not simply sending the new visibility: a shown light stays off if
        // enabled is false.
        case NOTIFICATION_VISIBILITY_CHANGED:
            if (is_inside_tree()) {
                _update_light_visibility();
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            // The empty RID detaches the light from its canvas without freeing it. The server
            // light keeps its settings, so the node can enter a tree again and only needs a new
            // canvas.
            vs->canvas_light_attach_to_canvas(canvas_light, RID());
            if (is_inside_tree()) {
                _update_light_visibility();
            }
            break;
        default:
            break;
    }
}

// The owner is not an input of the enabled rule, so this resends the current result and changes
// nothing unless one of the three inputs has changed as well.
void Light2D::on_owner_changed() {
    if (is_inside_tree()) {
        _update_light_visibility();
    }
}

// Outside the tree the value is only stored; the entry notification sends it later. Inside the
// tree it takes effect at once, subject to the other two conditions.
void Light2D::set_enabled(bool p_enabled) {
    enabled = p_enabled;
    if (is_inside_tree()) {
        _update_light_visibility();
    }
}

// Works like set_enabled but with the opposite sense: setting it turns the light off. The enabled
// field is left alone, so clearing editor_only brings back whatever set_enabled last asked for.
void Light2D::set_editor_only(bool p_editor_only) {
    editor_only = p_editor_only;
    if (is_inside_tree()) {
        _update_light_visibility();
    }
}

void Light2D::set_texture(const Ref<Texture> &p_texture) {
    if (texture != p_texture) {
        // Holding the reference keeps the texture object alive while the light is set to use it,
        // since the server is given only a RID.
        texture = p_texture;
    }
    // A null reference is a valid argument and takes the texture away: the test sends an empty RID
    // and avoids calling get_rid through a null pointer.
    VisualServer::get_singleton()->canvas_light_set_texture(canvas_light,
                                                            texture.is_valid() ? texture->get_rid() : RID());
}

void Light2D::set_texture_offset(const Vector2 &p_offset) {
    texture_offset = p_offset;
    VisualServer::get_singleton()->canvas_light_set_texture_offset(canvas_light, texture_offset);
    // get_own_rect is built around the offset, so whoever relies on the item's rectangle has to
    // hear that it moved.
    item_rect_changed();
}

// Only an exact zero is replaced. After set_texture_scale(0) the getter answers 0.00001, and a
// texture 100 units wide gives a rectangle 0.001 wide. Negative values pass unchanged and make the
// size in get_own_rect negative.
void Light2D::set_texture_scale(float p_scale) {
    // A zero scale would make the own rectangle empty, as if the light had no texture.
    texture_scale = p_scale == 0 ? 0.00001f : p_scale;
    VisualServer::get_singleton()->canvas_light_set_scale(canvas_light, texture_scale);
    // The scale multiplies the size in get_own_rect, so the rectangle has changed here too.
    item_rect_changed();
}

void Light2D::set_color(const Color &p_color) {
    color = p_color;
    VisualServer::get_singleton()->canvas_light_set_color(canvas_light, color);
}

void Light2D::set_height(float p_height) {
    height = p_height;
    VisualServer::get_singleton()->canvas_light_set_height(canvas_light, height);
}

// Energy travels as a value of its own and is not multiplied into the color, so get_color still
// answers exactly what set_color was given.
void Light2D::set_energy(float p_energy) {
    energy = p_energy;
    VisualServer::get_singleton()->canvas_light_set_energy(canvas_light, energy);
}

// The server call takes both bounds, so the stored maximum goes along unchanged. The bounds are
// not ordered or swapped: from the default -1024 to 1024, setting the minimum to 2000 sends (2000,
// 1024), and a later maximum of 3000 sends (2000, 3000).
void Light2D::set_z_range_min(int p_min_z) {
    z_min = p_min_z;
    VisualServer::get_singleton()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

// Counterpart of set_z_range_min: the stored minimum is sent again with the new maximum, so the
// two setters may be called in either order and end with the same pair.
void Light2D::set_z_range_max(int p_max_z) {
    z_max = p_max_z;
    VisualServer::get_singleton()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

// Sends the pair in the same way as the z range. Both layer bounds start at 0, so raising only the
// maximum to 3 sends (0, 3).
void Light2D::set_layer_range_min(int p_min_layer) {
    layer_min = p_min_layer;
    VisualServer::get_singleton()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_layer_range_max(int p_max_layer) {
    layer_max = p_max_layer;
    VisualServer::get_singleton()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_item_cull_mask(int p_mask) {
    item_mask = p_mask;
    VisualServer::get_singleton()->canvas_light_set_item_cull_mask(canvas_light, item_mask);
}

// Independent of item_mask: the two masks are stored and sent separately, and changing one leaves
// the other as it was.
void Light2D::set_item_shadow_cull_mask(int p_mask) {
    item_shadow_mask = p_mask;
    VisualServer::get_singleton()->canvas_light_set_item_shadow_cull_mask(canvas_light, item_shadow_mask);
}

// The cast carries the number over without a table, so the order of Mode has to stay in step with
// the server's enumeration. MODE_MIX, for instance, is sent as 2.
void Light2D::set_mode(Mode p_mode) {
    mode = p_mode;
    VisualServer::get_singleton()->canvas_light_set_mode(canvas_light, VisualServer::CanvasLightMode(mode));
}

void Light2D::set_shadow_enabled(bool p_enabled) {
    shadow = p_enabled;
    VisualServer::get_singleton()->canvas_light_set_shadow_enabled(canvas_light, shadow);
}

void Light2D::set_shadow_buffer_size(int p_size) {
    shadow_buffer_size = p_size;
    VisualServer::get_singleton()->canvas_light_set_shadow_buffer_size(canvas_light, shadow_buffer_size);
}

void Light2D::set_shadow_smooth(float p_amount) {
    shadow_smooth = p_amount;
    VisualServer::get_singleton()->canvas_light_set_shadow_smooth(canvas_light, shadow_smooth);
}

void Light2D::set_shadow_gradient_length(float p_multiplier) {
    shadow_gradient_length = p_multiplier;
    VisualServer::get_singleton()->canvas_light_set_shadow_gradient_length(canvas_light, shadow_gradient_length);
}

// Converted by number like the mode: SHADOW_FILTER_PCF5 is sent as 2, so inserting a value in the
// middle of ShadowFilter would shift the ones after it.
void Light2D::set_shadow_filter(ShadowFilter p_filter) {
    shadow_filter = p_filter;
    VisualServer::get_singleton()->canvas_light_set_shadow_filter(
        canvas_light, VisualServer::CanvasLightShadowFilter(shadow_filter));
}

void Light2D::set_shadow_color(const Color &p_shadow_color) {
    shadow_color = p_shadow_color;
    VisualServer::get_singleton()->canvas_light_set_shadow_color(canvas_light, shadow_color);
}

// Works in the node's local space and from the stored fields alone. A 64 by 32 texture with scale
// 2 and offset (10, 0) gives size (128, 64); half of that is (64, 32), so the rectangle starts at
// (-54, -32).
Rect2 Light2D::get_own_rect() const {
    if (texture.is_null()) {
        return Rect2();
    }
    const Size2 size = texture->get_size() * texture_scale;
    return Rect2(texture_offset - size * 0.5f, size);
}

String Light2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    if (texture.is_null() && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for a light without a texture
    }
    return warning;
}

// Methods are bound before the properties because a property refers to its setter and getter by
// these strings. Renaming a method here means changing the matching property entry below as well.
void Light2D::_bind_methods() {
    ClassDB::bind_method("set_enabled", &Light2D::set_enabled);
    ClassDB::bind_method("is_enabled", &Light2D::is_enabled);
    ClassDB::bind_method("set_editor_only", &Light2D::set_editor_only);
    ClassDB::bind_method("is_editor_only", &Light2D::is_editor_only);
    ClassDB::bind_method("set_texture", &Light2D::set_texture);
    ClassDB::bind_method("get_texture", &Light2D::get_texture);
    ClassDB::bind_method("set_texture_offset", &Light2D::set_texture_offset);
    ClassDB::bind_method("get_texture_offset", &Light2D::get_texture_offset);
    ClassDB::bind_method("set_color", &Light2D::set_color);
    ClassDB::bind_method("get_color", &Light2D::get_color);
    ClassDB::bind_method("set_height", &Light2D::set_height);
    ClassDB::bind_method("get_height", &Light2D::get_height);
    ClassDB::bind_method("set_energy", &Light2D::set_energy);
    ClassDB::bind_method("get_energy", &Light2D::get_energy);
    ClassDB::bind_method("set_texture_scale", &Light2D::set_texture_scale);
    ClassDB::bind_method("get_texture_scale", &Light2D::get_texture_scale);
    ClassDB::bind_method("set_z_range_min", &Light2D::set_z_range_min);
    ClassDB::bind_method("get_z_range_min", &Light2D::get_z_range_min);
    ClassDB::bind_method("set_z_range_max", &Light2D::set_z_range_max);
    ClassDB::bind_method("get_z_range_max", &Light2D::get_z_range_max);
    ClassDB::bind_method("set_layer_range_min", &Light2D::set_layer_range_min);
    ClassDB::bind_method("get_layer_range_min", &Light2D::get_layer_range_min);
    ClassDB::bind_method("set_layer_range_max", &Light2D::set_layer_range_max);
    ClassDB::bind_method("get_layer_range_max", &Light2D::get_layer_range_max);
    ClassDB::bind_method("set_item_cull_mask", &Light2D::set_item_cull_mask);
    ClassDB::bind_method("get_item_cull_mask", &Light2D::get_item_cull_mask);
    ClassDB::bind_method("set_item_shadow_cull_mask", &Light2D::set_item_shadow_cull_mask);
    ClassDB::bind_method("get_item_shadow_cull_mask", &Light2D::get_item_shadow_cull_mask);
    ClassDB::bind_method("set_mode", &Light2D::set_mode);
    ClassDB::bind_method("get_mode", &Light2D::get_mode);
    ClassDB::bind_method("set_shadow_enabled", &Light2D::set_shadow_enabled);
    ClassDB::bind_method("is_shadow_enabled", &Light2D::is_shadow_enabled);
    ClassDB::bind_method("set_shadow_buffer_size", &Light2D::set_shadow_buffer_size);
    ClassDB::bind_method("get_shadow_buffer_size", &Light2D::get_shadow_buffer_size);
    ClassDB::bind_method("set_shadow_smooth", &Light2D::set_shadow_smooth);
    ClassDB::bind_method("get_shadow_smooth", &Light2D::get_shadow_smooth);
    ClassDB::bind_method("set_shadow_gradient_length", &Light2D::set_shadow_gradient_length);
    ClassDB::bind_method("get_shadow_gradient_length", &Light2D::get_shadow_gradient_length);
    ClassDB::bind_method("set_shadow_filter", &Light2D::set_shadow_filter);
    ClassDB::bind_method("get_shadow_filter", &Light2D::get_shadow_filter);
    ClassDB::bind_method("set_shadow_color", &Light2D::set_shadow_color);
    ClassDB::bind_method("get_shadow_color", &Light2D::get_shadow_color);

    // Shared by the property, group and constant registrations below, so that they all land on the
    // same class.
    const StringName light_class = "Light2D";
    ClassDB::add_property(light_class, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    ClassDB::add_property(light_class, PropertyInfo(Variant::BOOL, "editor_only"), "set_editor_only",
                          "is_editor_only");
    ClassDB::add_property(light_class, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    // Published as "offset", although the field and its methods say texture_offset; a scene or
    // script has to use the property name.
    ClassDB::add_property(light_class, PropertyInfo(Variant::VECTOR2, "offset"), "set_texture_offset",
                          "get_texture_offset");
    // The range guides the editor only. The setter does not clamp to it, so code can store a scale
    // below 0.01 or above 50.
    ClassDB::add_property(light_class, PropertyInfo(Variant::REAL, "texture_scale", PROPERTY_HINT_RANGE, "0.01,50,0.01"),
                          "set_texture_scale", "get_texture_scale");
    ClassDB::add_property(light_class, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    ClassDB::add_property(light_class, PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"),
                          "set_energy", "get_energy");
    // The list is positional: "Add" stands for 0 and "Mask" for 3, so its order must follow Mode.
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Add,Sub,Mix,Mask"),
                          "set_mode", "get_mode");
    // Gathers the properties up to the next group, each of which carries the range_ prefix. A new
    // property placed among them needs that prefix to belong to the group.
    ClassDB::add_property_group(light_class, "Range", "range_");
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::REAL, "range_height", PROPERTY_HINT_RANGE,
                                       "-2048,2048,0.1,or_lesser,or_greater"),
                          "set_height", "get_height");
    // Builds the "min,max,step" text from the server's limits, so the editor range follows if
    // those constants change. Limits of -100 and 100 would give "-100,100,1".
    const String z_hint =
        itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "range_z_min", PROPERTY_HINT_RANGE, z_hint),
                          "set_z_range_min", "get_z_range_min");
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "range_z_max", PROPERTY_HINT_RANGE, z_hint),
                          "set_z_range_max", "get_z_range_max");
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "range_layer_min", PROPERTY_HINT_RANGE, "-512,512,1"),
                          "set_layer_range_min", "get_layer_range_min");
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "range_layer_max", PROPERTY_HINT_RANGE, "-512,512,1"),
                          "set_layer_range_max", "get_layer_range_max");
    ClassDB::add_property(light_class, PropertyInfo(Variant::INT, "range_item_cull_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
                          "set_item_cull_mask", "get_item_cull_mask");
    // Starts the second group; from here on the property names begin with shadow_ instead of
    // range_.
    ClassDB::add_property_group(light_class, "Shadow", "shadow_");
    ClassDB::add_property(light_class, PropertyInfo(Variant::BOOL, "shadow_enabled"), "set_shadow_enabled",
                          "is_shadow_enabled");
    ClassDB::add_property(light_class, PropertyInfo(Variant::COLOR, "shadow_color"), "set_shadow_color",
                          "get_shadow_color");
    // With a step of 1 the editor can pick a size such as 1000. The getter then answers 1000 even
    // where the server works with another size.
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::INT, "shadow_buffer_size", PROPERTY_HINT_RANGE, "32,16384,1"),
                          "set_shadow_buffer_size", "get_shadow_buffer_size");
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::REAL, "shadow_gradient_length", PROPERTY_HINT_RANGE, "0,4096,0.1"),
                          "set_shadow_gradient_length", "get_shadow_gradient_length");
    // Positional like the mode list: "None" is 0 and "PCF13" is 5, matching ShadowFilter.
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::INT, "shadow_filter", PROPERTY_HINT_ENUM,
                                       "None,PCF3,PCF5,PCF7,PCF9,PCF13"),
                          "set_shadow_filter", "get_shadow_filter");
    // The property name has an extra "filter" in it: shadow_filter_smooth is served by
    // set_shadow_smooth and the shadow_smooth field.
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::REAL, "shadow_filter_smooth", PROPERTY_HINT_RANGE, "0,64,0.1"),
                          "set_shadow_smooth", "get_shadow_smooth");
    // The word order differs from the methods so that the name carries the group's prefix:
    // shadow_item_cull_mask reaches item_shadow_mask.
    ClassDB::add_property(light_class,
                          PropertyInfo(Variant::INT, "shadow_item_cull_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
                          "set_item_shadow_cull_mask", "get_item_shadow_cull_mask");

    // Plain integers of the class: the enumeration names stand only in the method signatures.
    ClassDB::bind_integer_constant(light_class, StringName(), "MODE_ADD", MODE_ADD);
    ClassDB::bind_integer_constant(light_class, StringName(), "MODE_SUB", MODE_SUB);
    ClassDB::bind_integer_constant(light_class, StringName(), "MODE_MIX", MODE_MIX);
    ClassDB::bind_integer_constant(light_class, StringName(), "MODE_MASK", MODE_MASK);
    // The filter values count from 0 again, so they overlap with the modes: MODE_SUB and
    // SHADOW_FILTER_PCF3 are both 1. The prefixes keep the names apart within the class.
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_NONE", SHADOW_FILTER_NONE);
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_PCF3", SHADOW_FILTER_PCF3);
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_PCF5", SHADOW_FILTER_PCF5);
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_PCF7", SHADOW_FILTER_PCF7);
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_PCF9", SHADOW_FILTER_PCF9);
    ClassDB::bind_integer_constant(light_class, StringName(), "SHADOW_FILTER_PCF13", SHADOW_FILTER_PCF13);
}
