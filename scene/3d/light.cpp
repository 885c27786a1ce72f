/*
 * Puts a scene node in front of a light that lives in the visual server. The base constructor
 * creates the server light, makes it the base of the node's instance and pushes the starting
 * settings through the same setters that callers use later. Such a setter stores the value in the
 * node and then sends it on, while reads are answered from the stored copy. Visibility takes a
 * path of its own, joining the editor-only flag with the tree's visibility. The derived types
 * configure the same server light, so their constructors rely on the base one having run.
 */
#include "scene/3d/light.h"

#include "core/object/class_db.h"

namespace {

// The result is used without a null check, so the server must exist whenever a light is built,
// changed or destroyed.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

// Hidden from the inspector, still stored and saved.
constexpr uint32_t HIDDEN_USAGE = PROPERTY_USAGE_NOEDITOR | 0x100000;

} // namespace

// -- Light ----------------------------------------------------------------------------------------

Light::Light(VisualServer::LightType p_type) : light_type(p_type) {
    // set_color replaces this value with white further down, while shadow_color keeps its black as
    // the node's starting value.
    color = Color(0, 0, 0, 1);
    shadow_color = Color(0, 0, 0, 1);
    // The server light has to exist before the setters below run, since they address it by its
    // RID. The default case takes directional lights and whatever else is passed, so a light is
    // created on every path.
    switch (p_type) {
    case VisualServer::LIGHT_OMNI:
        light = vs()->omni_light_create();
        break;
    case VisualServer::LIGHT_SPOT:
        light = vs()->spot_light_create();
        break;
    default:
        light = vs()->directional_light_create();
        break;
    }
    vs()->instance_set_base(get_instance(), light);
    // These three are stored without a server call. Reverse culling and bake mode reach the server
    // through their setters, so the getters agree with the server as long as a new light starts
    // there with the same values.
    reverse_cull = false;
    editor_only = false;
    bake_mode = BAKE_INDIRECT;

    // Going through the setters fills the stored copy and the server together, so neither side
    // depends on the other's defaults for these settings.
    set_color(Color(1, 1, 1, 1));
    set_shadow(false);
    set_negative(false);
    set_cull_mask(0xFFFFFFFF);

    // Starting values for the three light types. DirectionalLight's constructor runs afterwards
    // and replaces some of them: shadow bias goes from 0.15 to 0.1, normal bias from 0 to 0.8 and
    // the maximum shadow distance from 0 to 100. PARAM_SHADOW_BIAS_SPLIT_SCALE is not sent here
    // and keeps the zero of its initialiser until that constructor sets it to 0.25.
    set_param(PARAM_ENERGY, 1);
    set_param(PARAM_INDIRECT_ENERGY, 1);
    set_param(PARAM_SIZE, 0);
    set_param(PARAM_SPECULAR, 0.5f);
    set_param(PARAM_RANGE, 5);
    set_param(PARAM_ATTENUATION, 1);
    set_param(PARAM_SPOT_ANGLE, 45);
    set_param(PARAM_SPOT_ATTENUATION, 1);
    set_param(PARAM_CONTACT_SHADOW_SIZE, 0);
    set_param(PARAM_SHADOW_MAX_DISTANCE, 0);
    set_param(PARAM_SHADOW_SPLIT_1_OFFSET, 0.1f);
    set_param(PARAM_SHADOW_SPLIT_2_OFFSET, 0.2f);
    set_param(PARAM_SHADOW_SPLIT_3_OFFSET, 0.5f);
    set_param(PARAM_SHADOW_NORMAL_BIAS, 0);
    set_param(PARAM_SHADOW_BIAS, 0.15f);
    set_disable_scale(true);
}

// The instance lets go of the light before the light is freed, so it does not refer to a freed
// base in between. The node created the light and is the one to free it.
Light::~Light() {
    vs()->instance_set_base(get_instance(), RID());
    if (light.is_valid()) {
        vs()->free(light);
    }
}

// The index is checked before anything changes: a negative value, or PARAM_MAX and above, is
// reported and leaves both the array and the server as they were. The plain cast works because
// Param takes its values from the server's own enum.
void Light::set_param(Param p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    param[p_param] = p_value;
    vs()->light_set_param(light, VisualServer::LightParam(p_param), p_value);
}

// An index out of range is reported and answered with 0, which a caller cannot tell from a
// parameter that is really 0.
float Light::get_param(Param p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return param[p_param];
}

void Light::set_shadow(bool p_enable) {
    shadow = p_enable;
    vs()->light_set_shadow(light, p_enable);
}

void Light::set_negative(bool p_enable) {
    negative = p_enable;
    vs()->light_set_negative(light, p_enable);
}

// A bit mask of 32 layers; the constructor's 0xFFFFFFFF sets every bit, so a new light starts with
// no layer left out.
void Light::set_cull_mask(uint32_t p_cull_mask) {
    cull_mask = p_cull_mask;
    vs()->light_set_cull_mask(light, p_cull_mask);
}

void Light::set_color(const Color &p_color) {
    color = p_color;
    vs()->light_set_color(light, p_color);
}

void Light::set_shadow_reverse_cull_face(bool p_enable) {
    reverse_cull = p_enable;
    vs()->light_set_reverse_cull_face_mode(light, p_enable);
}

void Light::set_shadow_color(const Color &p_shadow_color) {
    shadow_color = p_shadow_color;
    vs()->light_set_shadow_color(light, p_shadow_color);
}

// The cast passes the number through unchanged, so BakeMode has to keep the server's order. The
// mode also decides whether _validate_property leaves "light_size" visible in the inspector.
void Light::set_bake_mode(BakeMode p_mode) {
    bake_mode = p_mode;
    vs()->light_set_bake_mode(light, VisualServer::LightBakeMode(p_mode));
}

// Outside the tree the flag is just stored; the notification on entering the tree applies it
// later.
void Light::set_editor_only(bool p_editor_only) {
    editor_only = p_editor_only;
    _update_visibility();
}

// The light shows when the node is visible in the tree and is not editor-only. A visible node with
// editor_only set therefore sends false, and clearing the flag sends true again. Outside the tree
// nothing is sent, because visibility in the tree has no meaning there.
void Light::_update_visibility() {
    if (!is_inside_tree()) {
        return;
    }
    vs()->instance_set_visible(get_instance(), is_visible_in_tree() && !editor_only);
}

// Takes the same path as a visibility change, so a new owner leads to the state being worked out
// and sent afresh.
void Light::on_owner_changed() {
    _update_visibility();
}

// Entering the tree has to be handled as well as visibility changes, since _update_visibility does
// nothing before that point and a flag set earlier would otherwise not reach the server.
void Light::_notification(int p_what) {
    if (p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_VISIBILITY_CHANGED) {
        _update_visibility();
    }
}

// The box is in the node's local space and is computed from the stored parameters on each call, so
// a new range or angle shows up in the next result. AABB takes a corner and a size, not two
// corners.
AABB Light::get_aabb() const {
    switch (light_type) {
    case VisualServer::LIGHT_DIRECTIONAL:
        // A directional light has no range, so it reports a fixed box of two units a side around
        // the node.
        return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
    case VisualServer::LIGHT_OMNI: {
        // A cube around the sphere of the light. The default range of 5 gives a corner at (-5, -5,
        // -5) and a size of 10 on each axis.
        const float r = param[PARAM_RANGE];
        return AABB(Vector3(-r, -r, -r), Vector3(2 * r, 2 * r, 2 * r));
    }
    case VisualServer::LIGHT_SPOT: {
        const float l = param[PARAM_RANGE];
        // The angle is measured from the axis to the edge of the cone, so the radius at the far
        // end is tan(angle) times the range. With 45 degrees and a range of 5, s is 5: the corner
        // is (-5, -5, -5) and the size (10, 10, 5). The box ends at z = 0 because the cone opens
        // along negative z from the node.
        const float s = Math::tan(param[PARAM_SPOT_ANGLE] * float(Math_PI / 180.0)) * l;
        return AABB(Vector3(-s, -s, -l), Vector3(2 * s, 2 * s, l));
    }
    default:
        return AABB();
    }
}

PoolVector<Face3> Light::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    // A light has no surface of its own, so the list is empty whatever faces are asked for.
    return PoolVector<Face3>();
}

void Light::_validate_property(PropertyInfo &r_property) const {
    // The headless renderer is the low-end one: contact shadows do not apply.
    if (r_property.name == "shadow_contact") {
        r_property.usage = HIDDEN_USAGE;
    }
    // The size stays editable just for BAKE_ALL. Hiding changes the usage flags alone: the stored
    // parameter and its setter keep working.
    if (bake_mode != BAKE_ALL && r_property.name == "light_size") {
        r_property.usage = HIDDEN_USAGE;
    }
}

// Methods are bound first because the properties below refer to their setters and getters by name.
// Range, attenuation, spot angle, split offsets and normal bias are left to the derived classes,
// which register the shared parameters under names of their own.
void Light::_bind_methods() {
    ClassDB::bind_method("set_editor_only", &Light::set_editor_only);
    ClassDB::bind_method("is_editor_only", &Light::is_editor_only);
    ClassDB::bind_method("set_param", &Light::set_param);
    ClassDB::bind_method("get_param", &Light::get_param);
    ClassDB::bind_method("set_shadow", &Light::set_shadow);
    ClassDB::bind_method("has_shadow", &Light::has_shadow);
    ClassDB::bind_method("set_negative", &Light::set_negative);
    ClassDB::bind_method("is_negative", &Light::is_negative);
    ClassDB::bind_method("set_cull_mask", &Light::set_cull_mask);
    ClassDB::bind_method("get_cull_mask", &Light::get_cull_mask);
    ClassDB::bind_method("set_color", &Light::set_color);
    ClassDB::bind_method("get_color", &Light::get_color);
    ClassDB::bind_method("set_shadow_reverse_cull_face", &Light::set_shadow_reverse_cull_face);
    ClassDB::bind_method("get_shadow_reverse_cull_face", &Light::get_shadow_reverse_cull_face);
    ClassDB::bind_method("set_shadow_color", &Light::set_shadow_color);
    ClassDB::bind_method("get_shadow_color", &Light::get_shadow_color);
    ClassDB::bind_method("set_bake_mode", &Light::set_bake_mode);
    ClassDB::bind_method("get_bake_mode", &Light::get_bake_mode);

    const StringName cls = "Light";
    // Float settings share one setter and one getter; the index passed last tells set_param and
    // get_param which array element a property stands for. A new parameter therefore needs a
    // property line here but no accessor of its own.
    const auto param_property = [&](const char *p_name, const char *p_hint, Param p_index) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_hint), "set_param",
                              "get_param", p_index);
    };
    ClassDB::add_property_group(cls, "Light", "light_");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "light_color", PROPERTY_HINT_COLOR_NO_ALPHA), "set_color",
                          "get_color");
    param_property("light_energy", "0,16,0.001,or_greater", PARAM_ENERGY);
    param_property("light_indirect_energy", "0,16,0.001,or_greater", PARAM_INDIRECT_ENERGY);
    param_property("light_size", "0,1,0.001,or_greater", PARAM_SIZE);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "light_negative"), "set_negative", "is_negative");
    param_property("light_specular", "0,16,0.001,or_greater", PARAM_SPECULAR);
    // The names in the hint follow the order of BakeMode, since the inspector stores the position
    // in the list: "Disable" is 0, "Indirect Only" 1 and the last entry 2.
    ClassDB::add_property(
        cls, PropertyInfo(Variant::INT, "light_bake_mode", PROPERTY_HINT_ENUM, "Disable,Indirect Only,All (Direct + Indirect)"),
        "set_bake_mode", "get_bake_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "light_cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER),
                          "set_cull_mask", "get_cull_mask");
    ClassDB::add_property_group(cls, "Shadow", "shadow_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shadow_enabled"), "set_shadow", "has_shadow");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "shadow_color", PROPERTY_HINT_COLOR_NO_ALPHA),
                          "set_shadow_color", "get_shadow_color");
    param_property("shadow_bias", "-10,10,0.001", PARAM_SHADOW_BIAS);
    param_property("shadow_contact", "0,10,0.001", PARAM_CONTACT_SHADOW_SIZE);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shadow_reverse_cull_face"), "set_shadow_reverse_cull_face",
                          "get_shadow_reverse_cull_face");
    ClassDB::add_property_group(cls, "Editor", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_only"), "set_editor_only", "is_editor_only");
    // An empty name ends the "Editor" group, so that later properties do not fall under it.
    ClassDB::add_property_group(cls, "", "");

    // The position in this table is the value that gets bound, so the names must follow the
    // server's numbering exactly. One slot more than PARAM_MAX makes room for PARAM_MAX itself. A
    // parameter added to the enum without a name here would leave a null pointer in the last slot.
    static const char *const PARAM_NAMES[PARAM_MAX + 1] = {
        "PARAM_ENERGY",
        "PARAM_INDIRECT_ENERGY",
        "PARAM_SIZE",
        "PARAM_SPECULAR",
        "PARAM_RANGE",
        "PARAM_ATTENUATION",
        "PARAM_SPOT_ANGLE",
        "PARAM_SPOT_ATTENUATION",
        "PARAM_CONTACT_SHADOW_SIZE",
        "PARAM_SHADOW_MAX_DISTANCE",
        "PARAM_SHADOW_SPLIT_1_OFFSET",
        "PARAM_SHADOW_SPLIT_2_OFFSET",
        "PARAM_SHADOW_SPLIT_3_OFFSET",
        "PARAM_SHADOW_NORMAL_BIAS",
        "PARAM_SHADOW_BIAS",
        "PARAM_SHADOW_BIAS_SPLIT_SCALE",
        "PARAM_MAX",
    };
    // The bound is inclusive because the last name, PARAM_MAX, is exported as a constant too.
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(cls, StringName(), PARAM_NAMES[i], i);
    }
    ClassDB::bind_integer_constant(cls, StringName(), "BAKE_DISABLED", BAKE_DISABLED);
    ClassDB::bind_integer_constant(cls, StringName(), "BAKE_INDIRECT", BAKE_INDIRECT);
    ClassDB::bind_integer_constant(cls, StringName(), "BAKE_ALL", BAKE_ALL);
}

// -- DirectionalLight -----------------------------------------------------------------------------

DirectionalLight::DirectionalLight() : Light(VisualServer::LIGHT_DIRECTIONAL) {
    // Runs after Light's constructor, so these calls override the shared defaults on a server
    // light that already exists.
    set_param(PARAM_SHADOW_NORMAL_BIAS, 0.8f);
    set_param(PARAM_SHADOW_BIAS, 0.1f);
    set_param(PARAM_SHADOW_MAX_DISTANCE, 100);
    set_param(PARAM_SHADOW_BIAS_SPLIT_SCALE, 0.25f);
    set_shadow_mode(SHADOW_PARALLEL_4_SPLITS);
    set_shadow_depth_range(SHADOW_DEPTH_RANGE_STABLE);
    blend_splits = false;
}

// The stored mode also steers _validate_property, which hides the split settings that the mode
// does not use.
void DirectionalLight::set_shadow_mode(ShadowMode p_mode) {
    shadow_mode = p_mode;
    vs()->light_directional_set_shadow_mode(get_light_rid(), VisualServer::LightDirectionalShadowMode(p_mode));
}

void DirectionalLight::set_shadow_depth_range(ShadowDepthRange p_range) {
    shadow_depth_range = p_range;
    vs()->light_directional_set_shadow_depth_range_mode(get_light_rid(),
                                                        VisualServer::LightDirectionalShadowDepthRangeMode(p_range));
}

void DirectionalLight::set_blend_splits(bool p_enable) {
    blend_splits = p_enable;
    vs()->light_directional_set_blend_splits(get_light_rid(), p_enable);
}

// Hides the split settings without effect in the current mode. Orthogonal hides all three offsets,
// blending and the split scale; two splits hide offsets 2 and 3 and keep offset 1; four splits
// hide none of them.
void DirectionalLight::_validate_property(PropertyInfo &r_property) const {
    if (shadow_mode == SHADOW_ORTHOGONAL &&
        (r_property.name == "directional_shadow_split_1" || r_property.name == "directional_shadow_blend_splits" ||
         r_property.name == "directional_shadow_bias_split_scale")) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
    // Any mode but one or two splits counts as four.
    if ((uint32_t)shadow_mode <= SHADOW_PARALLEL_2_SPLITS &&
        (r_property.name == "directional_shadow_split_2" || r_property.name == "directional_shadow_split_3")) {
        // The unsigned comparison sends a negative mode to the four-split side as well: -1 becomes
        // a huge number and is not below the limit, so the offsets stay visible.
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
    // The base rules run in addition to those above. They test other property names, so the order
    // of the two does not change the outcome.
    Light::_validate_property(r_property);
}

void DirectionalLight::_bind_methods() {
    ClassDB::bind_method("set_shadow_mode", &DirectionalLight::set_shadow_mode);
    ClassDB::bind_method("get_shadow_mode", &DirectionalLight::get_shadow_mode);
    ClassDB::bind_method("set_shadow_depth_range", &DirectionalLight::set_shadow_depth_range);
    ClassDB::bind_method("get_shadow_depth_range", &DirectionalLight::get_shadow_depth_range);
    ClassDB::bind_method("set_blend_splits", &DirectionalLight::set_blend_splits);
    ClassDB::bind_method("is_blend_splits_enabled", &DirectionalLight::is_blend_splits_enabled);

    const StringName cls = "DirectionalLight";
    // Unlike the helper in Light, this one takes the hint kind too, because the maximum distance
    // uses an exponential range while the others use a linear one.
    const auto param_property = [&](const char *p_name, PropertyHint p_hint, const char *p_hint_string, Param p_index) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, p_hint, p_hint_string), "set_param",
                              "get_param", p_index);
    };
    ClassDB::add_property_group(cls, "Directional Shadow", "directional_shadow_");
    // The order of the names must match ShadowMode, where orthogonal is 0, two splits 1 and four
    // splits 2.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "directional_shadow_mode", PROPERTY_HINT_ENUM,
                                       "Orthogonal (Fast),PSSM 2 Splits (Average),PSSM 4 Splits (Slow)"),
                          "set_shadow_mode", "get_shadow_mode");
    param_property("directional_shadow_split_1", PROPERTY_HINT_RANGE, "0,1,0.001", PARAM_SHADOW_SPLIT_1_OFFSET);
    param_property("directional_shadow_split_2", PROPERTY_HINT_RANGE, "0,1,0.001", PARAM_SHADOW_SPLIT_2_OFFSET);
    param_property("directional_shadow_split_3", PROPERTY_HINT_RANGE, "0,1,0.001", PARAM_SHADOW_SPLIT_3_OFFSET);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "directional_shadow_blend_splits"), "set_blend_splits",
                          "is_blend_splits_enabled");
    param_property("directional_shadow_normal_bias", PROPERTY_HINT_RANGE, "0,10,0.001", PARAM_SHADOW_NORMAL_BIAS);
    param_property("directional_shadow_bias_split_scale", PROPERTY_HINT_RANGE, "0,1,0.001",
                   PARAM_SHADOW_BIAS_SPLIT_SCALE);
    ClassDB::add_property(
        cls, PropertyInfo(Variant::INT, "directional_shadow_depth_range", PROPERTY_HINT_ENUM, "Stable,Optimized"),
        "set_shadow_depth_range", "get_shadow_depth_range");
    param_property("directional_shadow_max_distance", PROPERTY_HINT_EXP_RANGE, "0,8192,0.1,or_greater",
                   PARAM_SHADOW_MAX_DISTANCE);

    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_ORTHOGONAL", SHADOW_ORTHOGONAL);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_PARALLEL_2_SPLITS", SHADOW_PARALLEL_2_SPLITS);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_PARALLEL_4_SPLITS", SHADOW_PARALLEL_4_SPLITS);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DEPTH_RANGE_STABLE", SHADOW_DEPTH_RANGE_STABLE);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DEPTH_RANGE_OPTIMIZED", SHADOW_DEPTH_RANGE_OPTIMIZED);
}

// -- OmniLight ------------------------------------------------------------------------------------

OmniLight::OmniLight() : Light(VisualServer::LIGHT_OMNI) {
    // The setters need the RID that Light's constructor created, and they bring the stored modes
    // and the server to the same state.
    set_shadow_mode(SHADOW_CUBE);
    set_shadow_detail(SHADOW_DETAIL_HORIZONTAL);
}

void OmniLight::set_shadow_mode(ShadowMode p_mode) {
    shadow_mode = p_mode;
    vs()->light_omni_set_shadow_mode(get_light_rid(), VisualServer::LightOmniShadowMode(p_mode));
}

void OmniLight::set_shadow_detail(ShadowDetail p_detail) {
    shadow_detail = p_detail;
    vs()->light_omni_set_shadow_detail(get_light_rid(), VisualServer::LightOmniShadowDetail(p_detail));
}

void OmniLight::_bind_methods() {
    ClassDB::bind_method("set_shadow_mode", &OmniLight::set_shadow_mode);
    ClassDB::bind_method("get_shadow_mode", &OmniLight::get_shadow_mode);
    ClassDB::bind_method("set_shadow_detail", &OmniLight::set_shadow_detail);
    ClassDB::bind_method("get_shadow_detail", &OmniLight::get_shadow_detail);

    const StringName cls = "OmniLight";
    ClassDB::add_property_group(cls, "Omni", "omni_");
    // PARAM_RANGE is the parameter that get_aabb uses for the box. SpotLight registers the same
    // one as "spot_range", so the two names reach one array slot, each in its own class.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "omni_range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.001,or_greater"),
                          "set_param", "get_param", PARAM_RANGE);
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "omni_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"),
                          "set_param", "get_param", PARAM_ATTENUATION);
    // The list order has to follow ShadowMode: 0 is dual paraboloid and 1 is cube, the
    // constructor's choice.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "omni_shadow_mode", PROPERTY_HINT_ENUM, "Dual Paraboloid,Cube"),
                          "set_shadow_mode", "get_shadow_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "omni_shadow_detail", PROPERTY_HINT_ENUM, "Vertical,Horizontal"),
                          "set_shadow_detail", "get_shadow_detail");

    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DUAL_PARABOLOID", SHADOW_DUAL_PARABOLOID);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CUBE", SHADOW_CUBE);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DETAIL_VERTICAL", SHADOW_DETAIL_VERTICAL);
    ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DETAIL_HORIZONTAL", SHADOW_DETAIL_HORIZONTAL);
}

// -- SpotLight ------------------------------------------------------------------------------------

SpotLight::SpotLight() : Light(VisualServer::LIGHT_SPOT) {}

// Starts from Node's text. If that is "A", shadows are on and the angle is 90, the result is "A"
// followed by a blank line; at 89 degrees, or without shadows, it is "A" alone. An empty text
// stays empty, since a separator needs something before it.
String SpotLight::get_configuration_warning() const {
    String warning = Node::get_configuration_warning();
    // The wide-cone message comes from the editor's translations, which a server build lacks: only
    // its separator shows.
    if (has_shadow() && get_param(PARAM_SPOT_ANGLE) >= 90.0f) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void SpotLight::_bind_methods() {
    const StringName cls = "SpotLight";
    ClassDB::add_property_group(cls, "Spot", "spot_");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "spot_range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.001,or_greater"),
                          "set_param", "get_param", PARAM_RANGE);
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spot_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"),
                          "set_param", "get_param", PARAM_ATTENUATION);
    // The value is the angle from the axis to the cone's edge, in degrees, as get_aabb and the
    // configuration warning read it.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spot_angle", PROPERTY_HINT_RANGE, "0,180,0.01"),
                          "set_param", "get_param", PARAM_SPOT_ANGLE);
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "spot_angle_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"),
                          "set_param", "get_param", PARAM_SPOT_ATTENUATION);
}
