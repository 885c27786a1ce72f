/*
 * Mirrors a reflection probe's settings into the visual server, which holds the probe itself under
 * the RID made in the constructor. Setters store the value for the getters and scene saving, then
 * forward it at once; nothing is read back from the server. Extents and origin offset depend on
 * each other, so both setters go through _limit_origin_offset and then _send_box. The rest of the
 * code describes the node to the editor and to scripts.
 */
#include "scene/3d/reflection_probe.h"

#include "core/object/class_db.h"

namespace {

VisualServer *vs() {
    return VisualServer::get_singleton();
}

// The smallest extent and the gap kept between the capture origin and the box's faces.
constexpr float MIN_EXTENT = 0.01f;

} // namespace

// Creates the server probe and makes it the base of this node's instance. No setting is sent here,
// so the members' initial values have to agree with the server's defaults until a setter runs.
ReflectionProbe::ReflectionProbe() {
    probe = vs()->reflection_probe_create();
    vs()->instance_set_base(get_instance(), probe);
    // With scaling off, the size of the box is governed by extents.
    set_disable_scale(true);
}

ReflectionProbe::~ReflectionProbe() {
    // This class frees only the probe it created; the instance obtained through get_instance is
    // not released here.
    if (probe.is_valid()) {
        vs()->free(probe);
    }
}

// The value is stored and sent unclamped; the 0 to 1 range in _bind_methods is only an editor
// hint.
void ReflectionProbe::set_intensity(float p_intensity) {
    intensity = p_intensity;
    vs()->reflection_probe_set_intensity(probe, p_intensity);
}

// This and the two ambient setters below send their values whether or not the probe is an interior
// one, so set_as_interior has nothing to send again when it is switched on.
void ReflectionProbe::set_interior_ambient(Color p_ambient) {
    interior_ambient = p_ambient;
    vs()->reflection_probe_set_interior_ambient(probe, p_ambient);
}

void ReflectionProbe::set_interior_ambient_energy(float p_energy) {
    interior_ambient_energy = p_energy;
    vs()->reflection_probe_set_interior_ambient_energy(probe, p_energy);
}

void ReflectionProbe::set_interior_ambient_probe_contribution(float p_contribution) {
    interior_ambient_probe_contribution = p_contribution;
    vs()->reflection_probe_set_interior_ambient_probe_contribution(probe, p_contribution);
}

void ReflectionProbe::set_max_distance(float p_distance) {
    max_distance = p_distance;
    vs()->reflection_probe_set_max_distance(probe, p_distance);
}

// Holds each offset component within the extent less 0.01 on either side of zero, so the capture
// origin stays inside the box. With an extent of 2, an offset of 3 becomes 1.99 and -3 becomes
// -1.99. At the smallest extent there is practically no room left and the offset ends up next to
// zero.
void ReflectionProbe::_limit_origin_offset() {
    for (int a = 0; a < 3; a++) {
        // The limit is taken in double precision from the float extent, as saved scenes expect.
        const double limit = double(extents[a]) - 0.01;
        if (origin_offset[a] < 0) {
            if (-double(origin_offset[a]) > limit) {
                origin_offset[a] = float(-limit);
            }
        } else if (double(origin_offset[a]) > limit) {
            origin_offset[a] = float(limit);
        }
    }
}

// Both values go out together because a change of extents may have moved the offset as well.
void ReflectionProbe::_send_box() {
    vs()->reflection_probe_set_extents(probe, extents);
    vs()->reflection_probe_set_origin_offset(probe, origin_offset);
}

// Raises small or negative components, so (2, 0, -1) is stored as (2, 0.01, 0.01). This has to
// happen before the offset is limited, as the limit is taken from the stored extents. A cut offset
// is not restored later: 3 within an extent of 5 drops to 1.99 when the extent shrinks to 2, and
// stays there when it grows back.
void ReflectionProbe::set_extents(const Vector3 &p_extents) {
    extents = p_extents;
    for (int a = 0; a < 3; a++) {
        if (extents[a] < MIN_EXTENT) {
            extents[a] = MIN_EXTENT;
        }
    }
    _limit_origin_offset();
    _send_box();
}

// Limited against the extents in force now, so when both change, set the extents first.
void ReflectionProbe::set_origin_offset(const Vector3 &p_offset) {
    origin_offset = p_offset;
    _limit_origin_offset();
    _send_box();
}

void ReflectionProbe::set_as_interior(bool p_enable) {
    interior = p_enable;
    vs()->reflection_probe_set_as_interior(probe, p_enable);
}

void ReflectionProbe::set_enable_box_projection(bool p_enable) {
    box_projection = p_enable;
    vs()->reflection_probe_set_enable_box_projection(probe, p_enable);
}

void ReflectionProbe::set_enable_shadows(bool p_enable) {
    enable_shadows = p_enable;
    vs()->reflection_probe_set_enable_shadows(probe, p_enable);
}

// The mask is passed on as given, with all 32 bits.
void ReflectionProbe::set_cull_mask(uint32_t p_layers) {
    cull_mask = p_layers;
    vs()->reflection_probe_set_cull_mask(probe, p_layers);
}

// The mode is converted by its number, so the values of UpdateMode must stay equal to those of the
// server's enum.
void ReflectionProbe::set_update_mode(UpdateMode p_mode) {
    update_mode = p_mode;
    vs()->reflection_probe_set_update_mode(probe, VisualServer::ReflectionProbeUpdateMode(p_mode));
}

AABB ReflectionProbe::get_aabb() const {
    return AABB(-origin_offset, origin_offset + extents);
}

// The probe offers no triangles to code that gathers geometry, whatever flags are asked for.
PoolVector<Face3> ReflectionProbe::get_faces(uint32_t) const {
    return PoolVector<Face3>();
}

// Edits the property description in place, according to the interior flag at the time of the
// query. The names compared here must match those registered in _bind_methods, or the settings
// would stay visible.
void ReflectionProbe::_validate_property(PropertyInfo &r_property) const {
    // The ambient settings only matter for an interior probe: hidden, still saved.
    if (!interior && (r_property.name == "interior_ambient_color" || r_property.name == "interior_ambient_energy" ||
                      r_property.name == "interior_ambient_contrib")) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR | 0x100000;
    }
}

void ReflectionProbe::_bind_methods() {
    ClassDB::bind_method("set_intensity", &ReflectionProbe::set_intensity);
    ClassDB::bind_method("get_intensity", &ReflectionProbe::get_intensity);
    ClassDB::bind_method("set_interior_ambient", &ReflectionProbe::set_interior_ambient);
    ClassDB::bind_method("get_interior_ambient", &ReflectionProbe::get_interior_ambient);
    ClassDB::bind_method("set_interior_ambient_energy", &ReflectionProbe::set_interior_ambient_energy);
    ClassDB::bind_method("get_interior_ambient_energy", &ReflectionProbe::get_interior_ambient_energy);
    ClassDB::bind_method("set_interior_ambient_probe_contribution",
                         &ReflectionProbe::set_interior_ambient_probe_contribution);
    ClassDB::bind_method("get_interior_ambient_probe_contribution",
                         &ReflectionProbe::get_interior_ambient_probe_contribution);
    ClassDB::bind_method("set_max_distance", &ReflectionProbe::set_max_distance);
    ClassDB::bind_method("get_max_distance", &ReflectionProbe::get_max_distance);
    ClassDB::bind_method("set_extents", &ReflectionProbe::set_extents);
    ClassDB::bind_method("get_extents", &ReflectionProbe::get_extents);
    ClassDB::bind_method("set_origin_offset", &ReflectionProbe::set_origin_offset);
    ClassDB::bind_method("get_origin_offset", &ReflectionProbe::get_origin_offset);
    ClassDB::bind_method("set_as_interior", &ReflectionProbe::set_as_interior);
    ClassDB::bind_method("is_set_as_interior", &ReflectionProbe::is_set_as_interior);
    ClassDB::bind_method("set_enable_box_projection", &ReflectionProbe::set_enable_box_projection);
    ClassDB::bind_method("is_box_projection_enabled", &ReflectionProbe::is_box_projection_enabled);
    ClassDB::bind_method("set_enable_shadows", &ReflectionProbe::set_enable_shadows);
    ClassDB::bind_method("are_shadows_enabled", &ReflectionProbe::are_shadows_enabled);
    ClassDB::bind_method("set_cull_mask", &ReflectionProbe::set_cull_mask);
    ClassDB::bind_method("get_cull_mask", &ReflectionProbe::get_cull_mask);
    ClassDB::bind_method("set_update_mode", &ReflectionProbe::set_update_mode);
    ClassDB::bind_method("get_update_mode", &ReflectionProbe::get_update_mode);

    // Each property is tied to its accessors by the method names bound above; a misspelt string is
    // not caught by the compiler.
    const StringName cls = "ReflectionProbe";
    // The labels follow the numeric order of UpdateMode, since the editor stores the chosen
    // entry's index.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "update_mode", PROPERTY_HINT_ENUM, "Once (Fast),Always (Slow)"),
                          "set_update_mode", "get_update_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "intensity", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_intensity", "get_intensity");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_EXP_RANGE, "0,16384,0.1,or_greater"),
                          "set_max_distance", "get_max_distance");
    // Extents are listed before origin_offset on purpose of order: applied in this sequence, a
    // saved offset is limited against its own extents and not against smaller ones still in place,
    // which would cut it.
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "origin_offset"), "set_origin_offset",
                          "get_origin_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "box_projection"), "set_enable_box_projection",
                          "is_box_projection_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enable_shadows"), "set_enable_shadows",
                          "are_shadows_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER),
                          "set_cull_mask", "get_cull_mask");
    // The group gathers the properties whose names start with this prefix, which is why the switch
    // is registered as interior_enable although its setter is set_as_interior.
    ClassDB::add_property_group(cls, "Interior", "interior_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interior_enable"), "set_as_interior",
                          "is_set_as_interior");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "interior_ambient_color", PROPERTY_HINT_COLOR_NO_ALPHA),
                          "set_interior_ambient", "get_interior_ambient");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "interior_ambient_energy", PROPERTY_HINT_RANGE, "0,16,0.01"),
                          "set_interior_ambient_energy", "get_interior_ambient_energy");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "interior_ambient_contrib", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_interior_ambient_probe_contribution", "get_interior_ambient_probe_contribution");

    ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_ONCE", UPDATE_ONCE);
    ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_ALWAYS", UPDATE_ALWAYS);
}
