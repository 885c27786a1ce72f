/*
 * Connects scene nodes to the visual server: a VisualInstance creates one server-side instance,
 * keeps it until its own destruction, and forwards its state there through setters and
 * notifications. Entering a world places that instance in the world's scenario and then sends
 * visibility, preceded by the transform when the node has just become visible. After that,
 * transform notifications are filtered by visible_in_tree_sent, which records whether the instance
 * was last sent as shown. GeometryInstance adds materials, flags, shadows, margins and draw range
 * on the same instance.
 */
#include "scene/3d/visual_instance.h"

#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/world.h"
#include "servers/visual_server.h"

namespace {

// Asks for the singleton on each call, so nothing here holds a server pointer between calls.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

} // namespace

// -- VisualInstance -------------------------------------------------------------------------------

VisualInstance::VisualInstance() {
    // Comes first because the calls below and every setter address the server through this RID. It
    // belongs to the node, not to a world, so setters also work before the node enters the tree.
    instance = vs()->instance_create();
    vs()->instance_attach_object_instance_id(instance, get_instance_id());
    // Asks for NOTIFICATION_TRANSFORM_CHANGED, which _notification relies on to forward moves.
    set_notify_transform(true);
}

VisualInstance::~VisualInstance() {
    // Leaving a world only takes the instance out of its scenario; this is where it is given up,
    // so a node that re-enters uses the same RID.
    vs()->free(instance);
}

// Brings the server in line with the node's visibility in the tree, sending a transform only on
// the change from hidden to shown. Example: a non-interpolated node is hidden at x = 0 and moved
// to x = 5. That move is not forwarded, so the server still holds 0; on showing, was_visible is
// false, 5 is sent, and then the instance is made visible.
void VisualInstance::_update_visibility() {
    if (!is_inside_tree()) {
        return;
    }
    const bool visible = is_visible_in_tree();
    if (visible) {
        // Read before the flag is overwritten; a repeated call while visible finds true here and
        // sends no transform.
        const bool was_visible = visible_in_tree_sent;
        visible_in_tree_sent = true;
        // An instance that shows up again must not show the transform it had when it went.
        if (!was_visible) {
            vs()->instance_set_transform(instance, _instance_transform());
        }
    } else {
        visible_in_tree_sent = false;
    }
    // Stays after the transform, so the instance is not switched on while it still has its old
    // place.
    vs()->instance_set_visible(instance, visible);
}

// The one rule for which transform the server gets. Callers make sure the node is inside the tree
// first, as the global transform depends on it.
Transform VisualInstance::_instance_transform() const {
    return is_using_identity_transform() ? Transform() : get_global_transform();
}

void VisualInstance::set_instance_use_identity_transform(bool p_enable) {
    set_use_identity_transform(p_enable);
    // Sent at once, even while hidden, because flipping the switch does not move the node. Outside
    // the tree nothing is sent; _update_visibility does it when the node is next shown.
    if (is_inside_tree()) {
        vs()->instance_set_transform(instance, _instance_transform());
    }
}

void VisualInstance::_portal_mode_changed() {
    vs()->instance_set_portal_mode(instance, get_portal_mode());
}

void VisualInstance::on_physics_interpolated_changed() {
    vs()->instance_set_interpolated(instance, is_physics_interpolated());
}

void VisualInstance::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_RESET_PHYSICS_INTERPOLATION: {
            // A reset keeps a sudden jump from being drawn as a glide from the old place.
            // Instances sent as hidden or not interpolated are left alone.
            if (visible_in_tree_sent && is_physics_interpolated()) {
                vs()->instance_reset_physics_interpolation(instance);
            }
        } break;
        case NOTIFICATION_ENTER_WORLD: {
            // Without a world there is no scenario to join, so nothing is sent at all.
            ERR_FAIL_COND(get_world().is_null());
            vs()->instance_set_scenario(instance, get_world()->get_scenario());
            // EXIT_WORLD cleared the flag, so a visible node coming back gets a fresh transform
            // here.
            _update_visibility();
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            vs()->instance_set_scenario(instance, RID());
            // ENTER_WORLD does not attach a skeleton again, so a node that returns to a world
            // needs a new attach call.
            vs()->instance_attach_skeleton(instance, RID());
            // Cleared without telling the server to hide the instance; what matters is that the
            // next showing counts as new and resends the transform.
            visible_in_tree_sent = false;
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            _update_visibility();
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            // Moves of a hidden, non-interpolated instance are dropped to save server calls, and
            // _update_visibility makes up for them on showing. Interpolated instances keep sending
            // while hidden.
            if (!visible_in_tree_sent && !is_physics_interpolated_and_enabled()) {
                return;
            }
            if (is_using_identity_transform()) {
                return; // the instance stays at the identity
            }
            vs()->instance_set_transform(instance, get_global_transform());
            // Handled after the new transform is sent, so the reset applies to the new place.
            // Example: a shown node jumps from x = 0 to x = 100 with a reset requested; 100 is
            // sent, then the reset, and no in-between position is drawn.
            if (is_physics_interpolation_reset_requested()) {
                if (visible_in_tree_sent && is_physics_interpolated()) {
                    vs()->instance_reset_physics_interpolation(instance);
                }
                // Cleared even if no reset was sent because the instance is hidden, so the request
                // does not carry over to a later, ordinary move.
                set_physics_interpolation_reset_requested(false);
            }
        } break;
        default:
            break;
    }
}

// Only the RID is kept, which does not hold a reference to the resource behind it; the caller has
// to keep that alive.
void VisualInstance::set_base(const RID &p_base) {
    vs()->instance_set_base(instance, p_base);
    base = p_base;
}

void VisualInstance::set_layer_mask(uint32_t p_mask) {
    layers = p_mask;
    vs()->instance_set_layer_mask(instance, p_mask);
}

void VisualInstance::set_layer_mask_bit(int p_layer, bool p_enable) {
    // Bits run from 0 to 31; shifting a 32-bit value by 32 or more is undefined.
    ERR_FAIL_INDEX(p_layer, 32);
    const uint32_t bit = 1u << p_layer;
    // Goes through set_layer_mask so that the node's copy and the server change together. Example:
    // with layers 1, enabling bit 2 gives 1 | 4 = 5; disabling bit 0 then gives 5 & ~1 = 4.
    set_layer_mask(p_enable ? (layers | bit) : (layers & ~bit));
}

bool VisualInstance::get_layer_mask_bit(int p_layer) const {
    ERR_FAIL_INDEX_V(p_layer, 32, false);
    return layers & (1u << p_layer);
}

// Finds the axis-aligned world box around the transformed local box without visiting its eight
// corners. Example: a box from (0, 0, 0) with size (2, 1, 1), turned 90 degrees about Z and moved
// to (10, 0, 0), gives x from 9 to 10, y from 0 to 2 and z from 0 to 1. At other angles the result
// is looser: a unit cube turned 45 degrees about Z becomes about 1.414 wide.
AABB VisualInstance::get_transformed_aabb() const {
    const AABB box = get_aabb();
    const Transform xform = get_global_transform();
    const Vector3 min = box.position;
    const Vector3 max = box.position + box.size;
    Vector3 tmin, tmax;
    for (int i = 0; i < 3; i++) {
        // Both bounds start at the translation, which shifts the box but adds nothing to its size.
        tmin[i] = tmax[i] = xform.origin[i];
        for (int j = 0; j < 3; j++) {
            const real_t e = xform.basis[i][j] * min[j];
            const real_t f = xform.basis[i][j] * max[j];
            // A negative basis entry makes the local maximum give the smaller product, so the two
            // products are compared for each term. Taking e for the minimum throughout would turn
            // the box inside out under rotation.
            tmin[i] += MIN(e, f);
            tmax[i] += MAX(e, f);
        }
    }
    return AABB(tmin, tmax - tmin);
}

void VisualInstance::_bind_methods() {
    ClassDB::bind_method("_get_visual_instance_rid", &VisualInstance::_get_visual_instance_rid);
    ClassDB::bind_method("set_base", &VisualInstance::set_base);
    ClassDB::bind_method("get_base", &VisualInstance::get_base);
    ClassDB::bind_method("get_instance", &VisualInstance::get_instance);
    ClassDB::bind_method("set_layer_mask", &VisualInstance::set_layer_mask);
    ClassDB::bind_method("get_layer_mask", &VisualInstance::get_layer_mask);
    ClassDB::bind_method("set_layer_mask_bit", &VisualInstance::set_layer_mask_bit);
    ClassDB::bind_method("get_layer_mask_bit", &VisualInstance::get_layer_mask_bit);
    ClassDB::bind_method("get_transformed_aabb", &VisualInstance::get_transformed_aabb);
    ClassDB::bind_method("get_aabb", &VisualInstance::get_aabb);
    // Refers to its accessors by the names bound above, so a rename has to be made in both places.
    ClassDB::add_property("VisualInstance", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_LAYERS_3D_RENDER),
                          "set_layer_mask", "get_layer_mask");
}

// -- GeometryInstance -----------------------------------------------------------------------------

void GeometryInstance::set_flag(Flags p_flag, bool p_value) {
    // FLAG_MAX is the count, not a flag, so it is refused as well; the check also guards the index
    // into flags.
    ERR_FAIL_INDEX(int(p_flag), int(FLAG_MAX));
    if (flags[p_flag] == p_value) {
        return;
    }
    flags[p_flag] = p_value;
    // The flag is cast by number, so the values of Flags must line up with
    // VisualServer::InstanceFlags.
    vs()->instance_geometry_set_flag(get_instance(), VisualServer::InstanceFlags(p_flag), p_value);
}

bool GeometryInstance::get_flag(Flags p_flag) const {
    ERR_FAIL_INDEX_V(int(p_flag), int(FLAG_MAX), false);
    return flags[p_flag];
}

void GeometryInstance::set_cast_shadows_setting(ShadowCastingSetting p_shadow_casting_setting) {
    // As with the flags, the cast below needs both enums to use the same numbers.
    shadow_casting_setting = p_shadow_casting_setting;
    vs()->instance_geometry_set_cast_shadows_setting(get_instance(),
                                                     VisualServer::ShadowCastingSetting(p_shadow_casting_setting));
}

void GeometryInstance::set_lightmap_scale(LightmapScale p_scale) {
    ERR_FAIL_INDEX(int(p_scale), int(LIGHTMAP_SCALE_MAX));
    // Kept on the node only; this setter sends the server nothing.
    lightmap_scale = p_scale;
}

// The server takes all four values in one call, so each setter stores its own and then resends the
// full set. Changing only the maximum distance therefore repeats the current minimum and both
// hysteresis values.
void GeometryInstance::_send_draw_range() {
    vs()->instance_geometry_set_draw_range(get_instance(), lod_min_distance, lod_max_distance, lod_min_hysteresis,
                                           lod_max_hysteresis);
}

void GeometryInstance::set_lod_min_distance(float p_dist) {
    lod_min_distance = p_dist;
    _send_draw_range();
}

void GeometryInstance::set_lod_max_distance(float p_dist) {
    lod_max_distance = p_dist;
    _send_draw_range();
}

void GeometryInstance::set_lod_min_hysteresis(float p_dist) {
    lod_min_hysteresis = p_dist;
    _send_draw_range();
}

void GeometryInstance::set_lod_max_hysteresis(float p_dist) {
    lod_max_hysteresis = p_dist;
    _send_draw_range();
}

void GeometryInstance::set_material_override(const Ref<Material> &p_material) {
    // Holding the Ref keeps the material alive while the server knows it only by RID. A null Ref
    // is allowed and sends an empty RID, which removes the override.
    material_override = p_material;
    vs()->instance_geometry_set_material_override(get_instance(),
                                                  p_material.is_valid() ? p_material->get_rid() : RID());
}

void GeometryInstance::set_material_overlay(const Ref<Material> &p_material) {
    // Held and cleared in the same way as the override, but in a separate slot, so both can be set
    // together.
    material_overlay = p_material;
    vs()->instance_geometry_set_material_overlay(get_instance(), p_material.is_valid() ? p_material->get_rid() : RID());
}

void GeometryInstance::set_extra_cull_margin(float p_margin) {
    // A negative margin is refused before anything is stored, leaving node and server at the
    // previous value; zero is accepted.
    ERR_FAIL_COND(p_margin < 0);
    extra_cull_margin = p_margin;
    vs()->instance_set_extra_visibility_margin(get_instance(), extra_cull_margin);
}

void GeometryInstance::set_custom_aabb(AABB p_aabb) {
    // Passed straight on without a copy on the node, which is why only a setter is bound for it.
    vs()->instance_set_custom_aabb(get_instance(), p_aabb);
}

void GeometryInstance::_bind_methods() {
    ClassDB::bind_method("set_material_override", &GeometryInstance::set_material_override);
    ClassDB::bind_method("get_material_override", &GeometryInstance::get_material_override);
    ClassDB::bind_method("set_material_overlay", &GeometryInstance::set_material_overlay);
    ClassDB::bind_method("get_material_overlay", &GeometryInstance::get_material_overlay);
    ClassDB::bind_method("set_flag", &GeometryInstance::set_flag);
    ClassDB::bind_method("get_flag", &GeometryInstance::get_flag);
    ClassDB::bind_method("set_cast_shadows_setting", &GeometryInstance::set_cast_shadows_setting);
    ClassDB::bind_method("get_cast_shadows_setting", &GeometryInstance::get_cast_shadows_setting);
    ClassDB::bind_method("set_generate_lightmap", &GeometryInstance::set_generate_lightmap);
    ClassDB::bind_method("get_generate_lightmap", &GeometryInstance::get_generate_lightmap);
    ClassDB::bind_method("set_lightmap_scale", &GeometryInstance::set_lightmap_scale);
    ClassDB::bind_method("get_lightmap_scale", &GeometryInstance::get_lightmap_scale);
    ClassDB::bind_method("set_lod_max_hysteresis", &GeometryInstance::set_lod_max_hysteresis);
    ClassDB::bind_method("get_lod_max_hysteresis", &GeometryInstance::get_lod_max_hysteresis);
    ClassDB::bind_method("set_lod_max_distance", &GeometryInstance::set_lod_max_distance);
    ClassDB::bind_method("get_lod_max_distance", &GeometryInstance::get_lod_max_distance);
    ClassDB::bind_method("set_lod_min_hysteresis", &GeometryInstance::set_lod_min_hysteresis);
    ClassDB::bind_method("get_lod_min_hysteresis", &GeometryInstance::get_lod_min_hysteresis);
    ClassDB::bind_method("set_lod_min_distance", &GeometryInstance::set_lod_min_distance);
    ClassDB::bind_method("get_lod_min_distance", &GeometryInstance::get_lod_min_distance);
    ClassDB::bind_method("set_extra_cull_margin", &GeometryInstance::set_extra_cull_margin);
    ClassDB::bind_method("get_extra_cull_margin", &GeometryInstance::get_extra_cull_margin);
    ClassDB::bind_method("set_custom_aabb", &GeometryInstance::set_custom_aabb);

    const StringName geometry_class = "GeometryInstance";
    ClassDB::add_property_group(geometry_class, "Geometry", "");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::OBJECT, "material_override", PROPERTY_HINT_RESOURCE_TYPE,
                                       "ShaderMaterial,SpatialMaterial"),
                          "set_material_override", "get_material_override");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::OBJECT, "material_overlay", PROPERTY_HINT_RESOURCE_TYPE,
                                       "ShaderMaterial,SpatialMaterial"),
                          "set_material_overlay", "get_material_overlay");
    // The position in the hint list is the number passed to the setter, so its order must follow
    // ShadowCastingSetting.
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::INT, "cast_shadow", PROPERTY_HINT_ENUM,
                                       "Off,On,Double-Sided,Shadows Only"),
                          "set_cast_shadows_setting", "get_cast_shadows_setting");
    // The range guides the editor only; a script can go above 16384, as the setter refuses nothing
    // but negative values.
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::REAL, "extra_cull_margin", PROPERTY_HINT_RANGE, "0,16384,0.01"),
                          "set_extra_cull_margin", "get_extra_cull_margin");
    ClassDB::add_property_group(geometry_class, "Baked Light", "");
    // The last argument is an index handed to set_flag and get_flag as their first parameter, so
    // one accessor pair can serve a property per flag.
    ClassDB::add_property(geometry_class, PropertyInfo(Variant::BOOL, "use_in_baked_light"), "set_flag", "get_flag",
                          FLAG_USE_BAKED_LIGHT);
    ClassDB::add_property(geometry_class, PropertyInfo(Variant::BOOL, "generate_lightmap"), "set_generate_lightmap",
                          "get_generate_lightmap");
    // The value is the position in the list, not the factor: choosing 4x passes 2.
    ClassDB::add_property(geometry_class, PropertyInfo(Variant::INT, "lightmap_scale", PROPERTY_HINT_ENUM, "1x,2x,4x,8x"),
                          "set_lightmap_scale", "get_lightmap_scale");
    // Properties whose names start with lod_ are gathered under this group, so a new one needs
    // that prefix to appear here.
    ClassDB::add_property_group(geometry_class, "LOD", "lod_");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::INT, "lod_min_distance", PROPERTY_HINT_RANGE, "0,32768,0.01"),
                          "set_lod_min_distance", "get_lod_min_distance");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::INT, "lod_min_hysteresis", PROPERTY_HINT_RANGE, "0,32768,0.01"),
                          "set_lod_min_hysteresis", "get_lod_min_hysteresis");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::INT, "lod_max_distance", PROPERTY_HINT_RANGE, "0,32768,0.01"),
                          "set_lod_max_distance", "get_lod_max_distance");
    ClassDB::add_property(geometry_class,
                          PropertyInfo(Variant::INT, "lod_max_hysteresis", PROPERTY_HINT_RANGE, "0,32768,0.01"),
                          "set_lod_max_hysteresis", "get_lod_max_hysteresis");

    ClassDB::bind_integer_constant(geometry_class, "", "LIGHTMAP_SCALE_1X", LIGHTMAP_SCALE_1X);
    ClassDB::bind_integer_constant(geometry_class, "", "LIGHTMAP_SCALE_2X", LIGHTMAP_SCALE_2X);
    ClassDB::bind_integer_constant(geometry_class, "", "LIGHTMAP_SCALE_4X", LIGHTMAP_SCALE_4X);
    ClassDB::bind_integer_constant(geometry_class, "", "LIGHTMAP_SCALE_8X", LIGHTMAP_SCALE_8X);
    ClassDB::bind_integer_constant(geometry_class, "", "LIGHTMAP_SCALE_MAX", LIGHTMAP_SCALE_MAX);
    ClassDB::bind_integer_constant(geometry_class, "", "SHADOW_CASTING_SETTING_OFF", SHADOW_CASTING_SETTING_OFF);
    ClassDB::bind_integer_constant(geometry_class, "", "SHADOW_CASTING_SETTING_ON", SHADOW_CASTING_SETTING_ON);
    ClassDB::bind_integer_constant(geometry_class, "", "SHADOW_CASTING_SETTING_DOUBLE_SIDED",
                                   SHADOW_CASTING_SETTING_DOUBLE_SIDED);
    ClassDB::bind_integer_constant(geometry_class, "", "SHADOW_CASTING_SETTING_SHADOWS_ONLY",
                                   SHADOW_CASTING_SETTING_SHADOWS_ONLY);
    ClassDB::bind_integer_constant(geometry_class, "", "FLAG_USE_BAKED_LIGHT", FLAG_USE_BAKED_LIGHT);
    // Has no property above, so scripts reach this flag through set_flag with the constant.
    ClassDB::bind_integer_constant(geometry_class, "", "FLAG_DRAW_NEXT_FRAME_IF_VISIBLE",
                                   FLAG_DRAW_NEXT_FRAME_IF_VISIBLE);
    // Exposed as a count; passing it to set_flag or get_flag fails their range check.
    ClassDB::bind_integer_constant(geometry_class, "", "FLAG_MAX", FLAG_MAX);
}
