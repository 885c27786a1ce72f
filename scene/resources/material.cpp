/*
 * Keeps rendering-server materials in step with three kinds of resource: a base that owns the
 * server id and the next-pass chain, one driven by an assigned shader, and one that writes its own
 * shader from settings. In the last, plain values go straight to the server as uniforms, while
 * settings that alter the shader text only queue the material. flush_dirty_materials later packs
 * those settings into a key and lets the shared shader cache switch the material over. Queue,
 * cache and key settings are changed under one mutex. init_shaders has to run before the first
 * SpatialMaterial is built.
 */
#include "scene/resources/material.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

// -- Material ---------------------------------------------------------------------------------------

Material::Material() {
    // One server material exists per object, from here until the destructor frees it. Subclasses
    // reach it through get_rid.
    material = VisualServer::get_singleton()->material_create();
}

Material::~Material() {
    VisualServer::get_singleton()->free(material);
}

// Walks the chain that starts at p_pass and refuses it if this material occurs there. With A
// leading to B, giving B the next pass A is refused, since the walk goes from A to B itself. Since
// every link is checked this way, the walk always ends. A null p_pass skips the loop and clears
// the link.
void Material::set_next_pass(const Ref<Material> &p_pass) {
    for (Ref<Material> pass_child = p_pass; pass_child.is_valid(); pass_child = pass_child->get_next_pass()) {
        ERR_FAIL_COND_MSG(pass_child == this,
                          "Can't set as next_pass one of its parents to prevent crashes due to recursive loop.");
    }
    if (next_pass == p_pass) {
        return;
    }
    // The reference keeps the next material alive for as long as the server is told to use its id.
    next_pass = p_pass;
    VisualServer::get_singleton()->material_set_next_pass(material, p_pass.is_valid() ? p_pass->get_rid() : RID());
}

void Material::set_render_priority(int p_priority) {
    // Out-of-range priorities are reported and dropped rather than clamped, so the old value stays
    // on both sides.
    ERR_FAIL_COND(p_priority < RENDER_PRIORITY_MIN);
    ERR_FAIL_COND(p_priority > RENDER_PRIORITY_MAX);
    render_priority = p_priority;
    VisualServer::get_singleton()->material_set_render_priority(material, p_priority);
}

void Material::_validate_property(PropertyInfo &r_property) const {
    // Takes the property out of the list when the material cannot have a further pass.
    // ShaderMaterial answers that from the mode of its shader.
    if (r_property.name == "next_pass" && !allows_next_pass()) {
        r_property.usage = 0;
    }
}

void Material::_bind_methods() {
    ClassDB::bind_method("set_next_pass", &Material::set_next_pass);
    ClassDB::bind_method("get_next_pass", &Material::get_next_pass);
    ClassDB::bind_method("set_render_priority", &Material::set_render_priority);
    ClassDB::bind_method("get_render_priority", &Material::get_render_priority);

    const StringName material = "Material";
    // The hint repeats the range that set_render_priority enforces through the two constants, so
    // the three have to change together.
    ClassDB::add_property(material, PropertyInfo(Variant::INT, "render_priority", PROPERTY_HINT_RANGE, "-128,127,1"),
                          "set_render_priority", "get_render_priority");
    ClassDB::add_property(material, PropertyInfo(Variant::OBJECT, "next_pass", PROPERTY_HINT_RESOURCE_TYPE, "Material"),
                          "set_next_pass", "get_next_pass");
    ClassDB::bind_integer_constant(material, StringName(), "RENDER_PRIORITY_MAX", RENDER_PRIORITY_MAX);
    ClassDB::bind_integer_constant(material, StringName(), "RENDER_PRIORITY_MIN", RENDER_PRIORITY_MIN);
}

// -- ShaderMaterial ---------------------------------------------------------------------------------

StringName ShaderMaterial::_map_property(const StringName &p_name) const {
    // Names the current shader knows are resolved first. The prefix stripping below is reached
    // only when the shader does not recognise the property.
    StringName uniform = shader->map_param_name(p_name);
    if (uniform != StringName()) {
        return uniform;
    }
    // Older files.
    String name = p_name;
    // Six characters are the length of the prefix: "param/speed" becomes "speed".
    if (name.begins_with("param/")) {
        name = name.substr(6, name.length() - 6);
    }
    if (name.begins_with("shader_param/")) {
        name = name.replace_first("shader_param/", "");
    }
    // A name that lost no prefix is not a shader parameter, and the empty name tells _set and _get
    // to decline it. A stripped name is accepted even though the shader does not list it.
    return name == String(p_name) ? StringName() : StringName(name);
}

bool ShaderMaterial::_set(const StringName &p_name, const Variant &p_value) {
    // Without a shader no name can be mapped, so parameters are declined until set_shader has been
    // called.
    if (shader.is_null()) {
        return false;
    }
    const StringName uniform = _map_property(p_name);
    if (uniform == StringName()) {
        return false;
    }
    set_shader_param(uniform, p_value);
    return true;
}

bool ShaderMaterial::_get(const StringName &p_name, Variant &r_ret) const {
    if (shader.is_null()) {
        return false;
    }
    const StringName uniform = _map_property(p_name);
    if (uniform == StringName()) {
        return false;
    }
    // Reports success for any name that maps, even when neither the server nor this material holds
    // a value and r_ret becomes nil.
    r_ret = get_shader_param(uniform);
    return true;
}

void ShaderMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
    if (shader.is_null()) {
        return;
    }
    // Adds the shader's own parameters first, because the loop below compares against what is
    // already in the list.
    shader->collect_params(p_list);
    // Values set on this material for uniforms the server does not list are saved too.
    for (const Map<StringName, Variant>::Element *E = param_values.front(); E; E = E->next()) {
        const String name = "shader_param/" + String(E->key());
        bool listed = false;
        // Linear search by full property name, so a parameter the shader already listed is not
        // added twice.
        for (const List<PropertyInfo>::Element *P = p_list->front(); P && !listed; P = P->next()) {
            listed = P->get().name == name;
        }
        if (!listed) {
            // With no declaration to ask, the type is taken from the stored value.
            p_list->push_back(PropertyInfo(E->get().get_type(), name));
        }
    }
}

// Stored parameter values are kept across a change of shader. A null shader is passed on as an
// empty id.
void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) {
    shader = p_shader;
    VisualServer::get_singleton()->material_set_shader(get_rid(), shader.is_valid() ? shader->get_rid() : RID());
    emit_changed();
}

void ShaderMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
    // Nil means "no value of its own": the entry is erased instead of stored, so it is not listed
    // for saving. The nil still goes to the server.
    if (p_value.get_type() == Variant::NIL) {
        param_values.erase(p_param);
    } else {
        param_values[p_param] = p_value;
    }
    VisualServer::get_singleton()->material_set_param(get_rid(), p_param, p_value);
}

// The server's value wins and the local map is only the fallback. Nil comes back when neither has
// one.
Variant ShaderMaterial::get_shader_param(const StringName &p_param) const {
    const Variant value = VisualServer::get_singleton()->material_get_param(get_rid(), p_param);
    if (value.get_type() != Variant::NIL) {
        return value;
    }
    const Map<StringName, Variant>::Element *E = param_values.find(p_param);
    return E ? E->get() : Variant();
}

bool ShaderMaterial::property_can_revert(const String &p_name) {
    if (shader.is_null()) {
        return false;
    }
    // Asks the shader directly instead of using _map_property, so the older prefixed spellings
    // offer no revert.
    const StringName uniform = shader->map_param_name(p_name);
    if (uniform == StringName()) {
        return false;
    }
    const Variant default_value = VisualServer::get_singleton()->material_get_param_default(get_rid(), uniform);
    Variant current;
    (void)_get(p_name, current);
    // There is something to revert to only if the server knows a default, and something to revert
    // only if the present value differs from it.
    return default_value.get_type() != Variant::NIL && default_value != current;
}

Variant ShaderMaterial::property_get_revert(const String &p_name) {
    if (shader.is_null()) {
        return Variant();
    }
    const StringName uniform = shader->map_param_name(p_name);
    if (uniform == StringName()) {
        return Variant();
    }
    // Returns the same default that property_can_revert compares with, so the two answers agree.
    return VisualServer::get_singleton()->material_get_param_default(get_rid(), uniform);
}

bool ShaderMaterial::allows_next_pass() const {
    // A missing shader means no next pass, although get_shader_mode reports the spatial mode for
    // that same case.
    return shader.is_valid() && shader->get_mode() == Shader::MODE_SPATIAL;
}

Shader::Mode ShaderMaterial::get_shader_mode() const {
    return shader.is_valid() ? shader->get_mode() : Shader::MODE_SPATIAL;
}

void ShaderMaterial::_bind_methods() {
    ClassDB::bind_method("set_shader", &ShaderMaterial::set_shader);
    ClassDB::bind_method("get_shader", &ShaderMaterial::get_shader);
    ClassDB::bind_method("set_shader_param", &ShaderMaterial::set_shader_param);
    ClassDB::bind_method("get_shader_param", &ShaderMaterial::get_shader_param);
    // Bound by name so that it can be reached as a callback through the class database.
    ClassDB::bind_method("_shader_changed", &ShaderMaterial::_shader_changed);
    ClassDB::bind_method("property_can_revert", &ShaderMaterial::property_can_revert);
    ClassDB::bind_method("property_get_revert", &ShaderMaterial::property_get_revert);
    ClassDB::add_property("ShaderMaterial", PropertyInfo(Variant::OBJECT, "shader", PROPERTY_HINT_RESOURCE_TYPE, "Shader"),
                          "set_shader", "get_shader");
}

// -- SpatialMaterial: class-wide state ------------------------------------------------------------

// Interned uniform names, in the order the generated shader declares them.
struct SpatialMaterial::ShaderNames {
    // Each string must match a uniform name written by _generate_shader_code, since the setters
    // address uniforms by these names alone.
    StringName albedo = "albedo";
    StringName specular = "specular";
    StringName metallic = "metallic";
    StringName roughness = "roughness";
    StringName emission = "emission";
    StringName emission_energy = "emission_energy";
    StringName normal_scale = "normal_scale";
    StringName rim = "rim";
    StringName rim_tint = "rim_tint";
    StringName clearcoat = "clearcoat";
    StringName clearcoat_gloss = "clearcoat_gloss";
    // Field and uniform differ here: the generated text declares anisotropy_ratio.
    StringName anisotropy = "anisotropy_ratio";
    StringName depth_scale = "depth_scale";
    StringName subsurface_scattering_strength = "subsurface_scattering_strength";
    StringName transmission = "transmission";
    StringName refraction = "refraction";
    StringName point_size = "point_size";
    StringName uv1_scale = "uv1_scale";
    StringName uv1_offset = "uv1_offset";
    StringName uv2_scale = "uv2_scale";
    StringName uv2_offset = "uv2_offset";
    StringName particles_anim_h_frames = "particles_anim_h_frames";
    StringName particles_anim_v_frames = "particles_anim_v_frames";
    StringName particles_anim_loop = "particles_anim_loop";
    StringName depth_min_layers = "depth_min_layers";
    StringName depth_max_layers = "depth_max_layers";
    StringName depth_flip = "depth_flip";
    StringName uv1_blend_sharpness = "uv1_blend_sharpness";
    StringName uv2_blend_sharpness = "uv2_blend_sharpness";
    StringName grow = "grow";
    StringName proximity_fade_distance = "proximity_fade_distance";
    StringName distance_fade_min = "distance_fade_min";
    StringName distance_fade_max = "distance_fade_max";
    StringName ao_light_affect = "ao_light_affect";
    StringName metallic_texture_channel = "metallic_texture_channel";
    StringName roughness_texture_channel = "roughness_texture_channel";
    StringName ao_texture_channel = "ao_texture_channel";
    StringName clearcoat_texture_channel = "clearcoat_texture_channel";
    StringName rim_texture_channel = "rim_texture_channel";
    StringName depth_texture_channel = "depth_texture_channel";
    StringName refraction_texture_channel = "refraction_texture_channel";
    StringName alpha_scissor_threshold = "alpha_scissor_threshold";
    // Indexed by TextureParam in set_texture, so the order has to follow that enumeration. A
    // swapped pair would send a texture to the wrong sampler.
    StringName texture_names[TEXTURE_MAX] = {
        "texture_albedo",         "texture_metallic",   "texture_roughness",
        "texture_emission",       "texture_normal",     "texture_rim",
        "texture_clearcoat",      "texture_flowmap",    "texture_ambient_occlusion",
        "texture_depth",          "texture_subsurface_scattering", "texture_transmission",
        "texture_refraction",     "texture_detail_mask", "texture_detail_albedo",
        "texture_detail_normal",
    };
};

// Guards the queue, the shader cache and the settings that enter the key. Functions ending in
// _locked expect the caller to hold it.
Mutex SpatialMaterial::material_mutex;
// Null before init_shaders and after finish_shaders, which is why the users of the queue test it
// first.
SelfList<SpatialMaterial>::List *SpatialMaterial::dirty_materials = nullptr;
// Shared by the whole class: materials with equal keys count as users of one shader.
KeyedShaderCache<SpatialMaterial::ShaderKey> SpatialMaterial::shader_map;
SpatialMaterial::ShaderNames *SpatialMaterial::shader_names = nullptr;
// Ready-made materials, keyed by the option bits put together in get_2d_material_rid.
HashMap<uint64_t, Ref<SpatialMaterial>> SpatialMaterial::materials_for_2d;

namespace {

// The grey weight is the float with bits 0x3EAAAAAA, one step below the nearest to a third.
float grey_weight() {
    // Written as bits because a decimal literal for a third would round to the next float up,
    // 0x3EAAAAAB. memcpy moves the bits without breaking the aliasing rules.
    const uint32_t bits = 0x3EAAAAAA;
    float weight;
    memcpy(&weight, &bits, sizeof(weight));
    return weight;
}

// Turns a channel number into weights for a dot product with the texel: channel 1 gives (0, 1, 0,
// 0) and so picks green, channel 4 averages red, green and blue. The index is not checked here;
// the channel setters do that before calling.
const Plane &channel_mask(int p_channel) {
    static const Plane masks[5] = {
        Plane(1, 0, 0, 0),
        Plane(0, 1, 0, 0),
        Plane(0, 0, 1, 0),
        Plane(0, 0, 0, 1),
        Plane(grey_weight(), grey_weight(), grey_weight(), 0),
    };
    return masks[p_channel];
}

} // namespace

// Must come before any SpatialMaterial is constructed, because the constructor's first setter
// already reads shader_names.
void SpatialMaterial::init_shaders() {
    dirty_materials = memnew(SelfList<SpatialMaterial>::List);
    shader_names = memnew(ShaderNames);
}

void SpatialMaterial::finish_shaders() {
    // Cleared first and outside the lock: materials that only this map kept alive are destroyed
    // here, and their destructor takes the mutex and still finds the list.
    materials_for_2d.clear();
    if (dirty_materials) {
        // Materials still queued are unlinked first, so their later destruction finds no list.
        MutexLock lock(material_mutex);
        while (dirty_materials->first()) {
            dirty_materials->remove(dirty_materials->first());
        }
        memdelete(dirty_materials);
        // The null pointer is what tells later destructors and setters that there is no queue any
        // more.
        dirty_materials = nullptr;
    }
    if (shader_names) {
        memdelete(shader_names);
        shader_names = nullptr;
    }
}

void SpatialMaterial::flush_dirty_materials() {
    MutexLock lock(material_mutex);
    if (!dirty_materials) {
        return;
    }
    // The loop advances only because _update_shader unlinks the element it is called on. The lock
    // is held throughout, so no setter can change a material while its key and text are being
    // built.
    while (dirty_materials->first()) {
        dirty_materials->first()->self()->_update_shader();
    }
}

void SpatialMaterial::queue_shader_change() {
    MutexLock lock(material_mutex);
    _queue_shader_change_locked();
}

void SpatialMaterial::_queue_shader_change_locked() {
    // Being queued already is enough, so ten changes between two flushes cost one update.
    // is_initialized holds back the setters that run inside the constructor, when the settings are
    // not complete yet.
    if (is_initialized && dirty_materials && !element.in_list()) {
        dirty_materials->add(&element);
    }
}

uint32_t SpatialMaterial::_get_shader_users(ShaderKey p_key) {
    MutexLock lock(material_mutex);
    return uint32_t(shader_map.users(p_key));
}

bool SpatialMaterial::is_queued_for_shader_change() const {
    MutexLock lock(material_mutex);
    return element.in_list();
}

// Bits: 0-11 features; 12 detail UV; 13-14 blend; 15-16 depth draw; 17-18 cull; 19-38 flags;
// 39-40 detail blend; 41-43 diffuse; 44-46 specular; 47 invalid marker (never set here);
// 48 deep parallax; 49-50 billboard; 51 grow; 52 proximity fade; 53-54 distance fade;
// 55 emission operator; 56 metallic texture; 57 roughness texture; 58 async mode; 59 forced vertex
// shading. The setters refuse values outside their enumerations, so every field fits its bits.
SpatialMaterial::ShaderKey SpatialMaterial::get_shader_key() const {
    // Packs each setting that influences the shader text into its own bits, so equal keys mean
    // equal text. A cull mode of 2, for example, sets bit 18 alone.
    ShaderKey key = 0;
    for (int i = 0; i < FEATURE_MAX; i++) {
        key |= ShaderKey(features[i]) << i;
    }
    key |= ShaderKey(detail_uv) << 12;
    key |= ShaderKey(blend_mode) << 13;
    key |= ShaderKey(depth_draw_mode) << 15;
    key |= ShaderKey(cull_mode) << 17;
    for (int i = 0; i < FLAG_MAX; i++) {
        // The cast comes before the shift: bool would be promoted to int, where shifts past bit 31
        // are undefined.
        key |= ShaderKey(flags[i]) << (19 + i);
    }
    key |= ShaderKey(detail_blend_mode) << 39;
    key |= ShaderKey(diffuse_mode) << 41;
    key |= ShaderKey(specular_mode) << 44;
    key |= ShaderKey(deep_parallax) << 48;
    key |= ShaderKey(billboard_mode) << 49;
    key |= ShaderKey(grow_enabled) << 51;
    key |= ShaderKey(proximity_fade_enabled) << 52;
    key |= ShaderKey(distance_fade) << 53;
    key |= ShaderKey(emission_op) << 55;
    // For these two textures their mere presence changes the text. The other samplers are declared
    // always or by a feature, so assigning them leaves the key as it is.
    key |= ShaderKey(textures[TEXTURE_METALLIC].is_valid()) << 56;
    key |= ShaderKey(textures[TEXTURE_ROUGHNESS].is_valid()) << 57;
    key |= ShaderKey(async_mode) << 58;
    key |= ShaderKey(force_vertex_shading) << 59;
    return key;
}

void SpatialMaterial::_update_shader() {
    // Called with the mutex held and the element queued. Unlinking comes first, so that
    // flush_dirty_materials moves on to the next material.
    dirty_materials->remove(&element);

    // Hands over the old key, the new key and a callback for the text, leaving it to the cache
    // when to ask for the source.
    shader_map.switch_to(get_rid(), current_key, get_shader_key(), [this]() { return _generate_shader_code(); });
}

// -- SpatialMaterial: construction and values -----------------------------------------------------

SpatialMaterial::SpatialMaterial() : element(this) {
    // Defaults go through the setters so that the field and the server's uniform start out equal.
    // Nothing is queued by these calls, because is_initialized is not set yet.
    set_albedo(Color(1, 1, 1, 1));
    set_specular(0.5);
    set_roughness(1);
    set_metallic(0);
    set_emission(Color(0, 0, 0));
    set_emission_energy(1);
    set_normal_scale(1);
    set_rim(1);
    set_rim_tint(0.5);
    set_clearcoat(1);
    set_clearcoat_gloss(0.5);
    set_anisotropy(0);
    set_depth_scale(0.05f);
    set_subsurface_scattering_strength(0);
    set_transmission(Color(0, 0, 0));
    set_refraction(0.05f);
    set_line_width(1);
    set_point_size(1);
    set_uv1_offset(Vector3(0, 0, 0));
    set_uv1_scale(Vector3(1, 1, 1));
    set_uv1_triplanar_blend_sharpness(1);
    set_uv2_offset(Vector3(0, 0, 0));
    set_uv2_scale(Vector3(1, 1, 1));
    set_uv2_triplanar_blend_sharpness(1);
    set_billboard_mode(BILLBOARD_DISABLED);
    set_particles_anim_h_frames(1);
    set_particles_anim_v_frames(1);
    set_particles_anim_loop(false);
    set_alpha_scissor_threshold(0.98f);
    // Settings that only shape the text have no uniform to send, so from here on several of them
    // are assigned directly.
    emission_op = EMISSION_OP_ADD;
    proximity_fade_enabled = false;
    distance_fade = DISTANCE_FADE_DISABLED;
    set_proximity_fade_distance(1);
    set_distance_fade_min_distance(0);
    set_distance_fade_max_distance(10);
    set_ao_light_affect(0);
    set_metallic_texture_channel(TEXTURE_CHANNEL_RED);
    set_roughness_texture_channel(TEXTURE_CHANNEL_RED);
    set_ao_texture_channel(TEXTURE_CHANNEL_RED);
    set_refraction_texture_channel(TEXTURE_CHANNEL_RED);
    grow_enabled = false;
    set_grow(0);
    deep_parallax = false;
    // Both flips need a value before the flip setter further down runs, because it sends the two
    // together.
    depth_parallax_flip_tangent = false;
    depth_parallax_flip_binormal = false;
    set_depth_deep_parallax_min_layers(8);
    set_depth_deep_parallax_max_layers(32);
    // One call is enough for both directions: with both flips off it sends (1, 1).
    set_depth_deep_parallax_flip_tangent(false);
    detail_uv = DETAIL_UV_1;
    blend_mode = BLEND_MODE_MIX;
    detail_blend_mode = BLEND_MODE_MIX;
    depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
    cull_mode = CULL_BACK;
    for (int i = 0; i < FLAG_MAX; i++) {
        flags[i] = false;
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Read once per material, so a later change of the project setting reaches only new materials.
    // Missing settings count as off. The result has its own key bit, which keeps materials made
    // under different settings apart in the cache.
    force_vertex_shading = settings && bool(settings->get("rendering/quality/shading/force_vertex_shading"));

    // Held to the end of the constructor, so another thread's flush cannot pick up the material
    // before the remaining settings are in place.
    MutexLock lock(material_mutex);
    // Has to precede the queue call at the end, which would otherwise do nothing.
    is_initialized = true;
    // Assigned directly: the setters would take the mutex again and queue the material before it
    // is complete.
    diffuse_mode = DIFFUSE_BURLEY;
    specular_mode = SPECULAR_SCHLICK_GGX;
    async_mode = ASYNC_MODE_VISIBLE;
    for (int i = 0; i < FEATURE_MAX; i++) {
        features[i] = false;
    }
    // No shader is in use yet, so the first flush moves the material from the invalid key to the
    // one for these defaults.
    current_key = INVALID_KEY;
    _queue_shader_change_locked();
}

SpatialMaterial::~SpatialMaterial() {
    {
        // Giving up the shader and leaving the queue happen under one lock, so a flush sees the
        // material either whole or not at all.
        MutexLock lock(material_mutex);
        shader_map.release(get_rid(), current_key);
        // The list may be gone already, because a material can outlive finish_shaders.
        if (element.in_list() && dirty_materials) {
            dirty_materials->remove(&element);
        }
    }
    // The texture references are dropped after the mutex is released, from the last slot to the
    // first.
    for (int i = TEXTURE_MAX - 1; i >= 0; i--) {
        textures[i].unref();
    }
}

// The direct route to the server for values. It neither queues the material nor touches the key,
// so animating a colour or a factor costs no shader change.
void SpatialMaterial::_send(const StringName &p_name, const Variant &p_value) {
    VisualServer::get_singleton()->material_set_param(get_rid(), p_name, p_value);
}

// Defines a setter that stores and sends without clamping or comparing: set_roughness(2) keeps 2
// and sends 2. Field and uniform are separate arguments because some pairs differ, as
// uv1_triplanar_sharpness and uv1_blend_sharpness do.
#define UNIFORM_SETTER(m_setter, m_type, m_field, m_name)                                                              \
    void SpatialMaterial::m_setter(m_type p_value) {                                                                   \
        m_field = p_value;                                                                                             \
        _send(shader_names->m_name, p_value);                                                                          \
    }

// Use this list only for values that leave the shader text alone. A setting that adds or removes
// lines of the text needs a key bit and one of the queueing setters below.
UNIFORM_SETTER(set_albedo, const Color &, albedo, albedo)
UNIFORM_SETTER(set_specular, float, specular, specular)
UNIFORM_SETTER(set_metallic, float, metallic, metallic)
UNIFORM_SETTER(set_roughness, float, roughness, roughness)
UNIFORM_SETTER(set_emission, const Color &, emission, emission)
UNIFORM_SETTER(set_emission_energy, float, emission_energy, emission_energy)
UNIFORM_SETTER(set_normal_scale, float, normal_scale, normal_scale)
UNIFORM_SETTER(set_rim, float, rim, rim)
UNIFORM_SETTER(set_rim_tint, float, rim_tint, rim_tint)
UNIFORM_SETTER(set_clearcoat, float, clearcoat, clearcoat)
UNIFORM_SETTER(set_clearcoat_gloss, float, clearcoat_gloss, clearcoat_gloss)
UNIFORM_SETTER(set_anisotropy, float, anisotropy, anisotropy)
UNIFORM_SETTER(set_depth_scale, float, depth_scale, depth_scale)
UNIFORM_SETTER(set_subsurface_scattering_strength, float, subsurface_scattering_strength,
               subsurface_scattering_strength)
UNIFORM_SETTER(set_transmission, const Color &, transmission, transmission)
UNIFORM_SETTER(set_refraction, float, refraction, refraction)
UNIFORM_SETTER(set_point_size, float, point_size, point_size)
UNIFORM_SETTER(set_alpha_scissor_threshold, float, alpha_scissor_threshold, alpha_scissor_threshold)
UNIFORM_SETTER(set_grow, float, grow, grow)
UNIFORM_SETTER(set_ao_light_affect, float, ao_light_affect, ao_light_affect)
UNIFORM_SETTER(set_particles_anim_h_frames, int, particles_anim_h_frames, particles_anim_h_frames)
UNIFORM_SETTER(set_particles_anim_v_frames, int, particles_anim_v_frames, particles_anim_v_frames)
UNIFORM_SETTER(set_particles_anim_loop, bool, particles_anim_loop, particles_anim_loop)
UNIFORM_SETTER(set_uv1_scale, const Vector3 &, uv1_scale, uv1_scale)
UNIFORM_SETTER(set_uv1_offset, const Vector3 &, uv1_offset, uv1_offset)
UNIFORM_SETTER(set_uv1_triplanar_blend_sharpness, float, uv1_triplanar_sharpness, uv1_blend_sharpness)
UNIFORM_SETTER(set_uv2_scale, const Vector3 &, uv2_scale, uv2_scale)
UNIFORM_SETTER(set_uv2_offset, const Vector3 &, uv2_offset, uv2_offset)
UNIFORM_SETTER(set_uv2_triplanar_blend_sharpness, float, uv2_triplanar_sharpness, uv2_blend_sharpness)
UNIFORM_SETTER(set_depth_deep_parallax_min_layers, int, deep_parallax_min_layers, depth_min_layers)
UNIFORM_SETTER(set_depth_deep_parallax_max_layers, int, deep_parallax_max_layers, depth_max_layers)
UNIFORM_SETTER(set_proximity_fade_distance, float, proximity_fade_distance, proximity_fade_distance)
UNIFORM_SETTER(set_distance_fade_min_distance, float, distance_fade_min_distance, distance_fade_min)
UNIFORM_SETTER(set_distance_fade_max_distance, float, distance_fade_max_distance, distance_fade_max)

#undef UNIFORM_SETTER

void SpatialMaterial::set_line_width(float p_line_width) {
    // Not a uniform: the server keeps the line width as a property of the material itself.
    line_width = p_line_width;
    VisualServer::get_singleton()->material_set_line_width(get_rid(), p_line_width);
}

void SpatialMaterial::set_depth_deep_parallax_flip_tangent(bool p_flip) {
    depth_parallax_flip_tangent = p_flip;
    // One vec2 uniform carries both signs, so each flip setter sends the other flag's current
    // value along. Flipping only the tangent sends (-1, 1).
    _send(shader_names->depth_flip,
          Vector2(depth_parallax_flip_tangent ? -1 : 1, depth_parallax_flip_binormal ? -1 : 1));
}

void SpatialMaterial::set_depth_deep_parallax_flip_binormal(bool p_flip) {
    depth_parallax_flip_binormal = p_flip;
    // Sends the same pair as the tangent setter; the two expressions must stay identical.
    _send(shader_names->depth_flip,
          Vector2(depth_parallax_flip_tangent ? -1 : 1, depth_parallax_flip_binormal ? -1 : 1));
}

// Defines a setter that refuses channels outside 0 to 4, the range of channel_mask, and sends the
// weight vector instead of the number. Changing the channel therefore needs no other shader text.
#define CHANNEL_SETTER(m_setter, m_field, m_name)                                                                      \
    void SpatialMaterial::m_setter(TextureChannel p_channel) {                                                        \
        ERR_FAIL_INDEX(p_channel, 5);                                                               \
        m_field = p_channel;                                                                                           \
        _send(shader_names->m_name, channel_mask(p_channel));                                                          \
    }

// The stored channel number is what the property getters return; the shader only ever receives the
// mask.
CHANNEL_SETTER(set_metallic_texture_channel, metallic_texture_channel, metallic_texture_channel)
CHANNEL_SETTER(set_roughness_texture_channel, roughness_texture_channel, roughness_texture_channel)
CHANNEL_SETTER(set_ao_texture_channel, ao_texture_channel, ao_texture_channel)
CHANNEL_SETTER(set_refraction_texture_channel, refraction_texture_channel, refraction_texture_channel)

#undef CHANNEL_SETTER

// Shape-deciding setters store under the material lock, so a flush on another thread never reads a
// half-made change. "If changed": setting the value held returns at once.
#define MODE_SETTER_IF_CHANGED(m_setter, m_type, m_field, m_max)                                                      \
    void SpatialMaterial::m_setter(m_type p_mode) {                                                                   \
        ERR_FAIL_INDEX(p_mode, m_max);                                                    \
        MutexLock lock(material_mutex);                                                                                \
        if (m_field == p_mode) {                                                                                       \
            return;                                                                                                    \
        }                                                                                                              \
        m_field = p_mode;                                                                                              \
        _queue_shader_change_locked();                                                                                 \
    }

#define MODE_SETTER_ALWAYS(m_setter, m_type, m_field, m_max)                                                          \
    void SpatialMaterial::m_setter(m_type p_mode) {                                                                   \
        ERR_FAIL_INDEX(p_mode, m_max);                                                    \
        MutexLock lock(material_mutex);                                                                                \
        m_field = p_mode;                                                                                              \
        _queue_shader_change_locked();                                                                                 \
    }

MODE_SETTER_IF_CHANGED(set_diffuse_mode, DiffuseMode, diffuse_mode, DIFFUSE_MAX)
MODE_SETTER_IF_CHANGED(set_specular_mode, SpecularMode, specular_mode, SPECULAR_MAX)
MODE_SETTER_IF_CHANGED(set_blend_mode, BlendMode, blend_mode, BLEND_MODE_MAX)
MODE_SETTER_IF_CHANGED(set_cull_mode, CullMode, cull_mode, CULL_MAX)
MODE_SETTER_IF_CHANGED(set_depth_draw_mode, DepthDrawMode, depth_draw_mode, DEPTH_DRAW_MAX)
MODE_SETTER_IF_CHANGED(set_detail_uv, DetailUV, detail_uv, DETAIL_UV_MAX)
MODE_SETTER_IF_CHANGED(set_emission_operator, EmissionOperator, emission_op, EMISSION_OP_MAX)
MODE_SETTER_ALWAYS(set_detail_blend_mode, BlendMode, detail_blend_mode, BLEND_MODE_MAX)
MODE_SETTER_ALWAYS(set_billboard_mode, BillboardMode, billboard_mode, BILLBOARD_MAX)
MODE_SETTER_ALWAYS(set_distance_fade, DistanceFadeMode, distance_fade, DISTANCE_FADE_MAX)
MODE_SETTER_ALWAYS(set_async_mode, AsyncMode, async_mode, ASYNC_MODE_MAX)

#undef MODE_SETTER_IF_CHANGED
#undef MODE_SETTER_ALWAYS

#define SWITCH_SETTER(m_setter, m_field)                                                                               \
    void SpatialMaterial::m_setter(bool p_enable) {                                                                    \
        MutexLock lock(material_mutex);                                                                                \
        m_field = p_enable;                                                                                            \
        _queue_shader_change_locked();                                                                                 \
    }

SWITCH_SETTER(set_grow_enabled, grow_enabled)
SWITCH_SETTER(set_depth_deep_parallax, deep_parallax)
SWITCH_SETTER(set_proximity_fade, proximity_fade_enabled)

#undef SWITCH_SETTER

void SpatialMaterial::set_flag(Flags p_flag, bool p_enabled) {
    // Refused before use, since the value indexes the array and also selects a key bit.
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    MutexLock lock(material_mutex);
    // Setting the value already held does not queue the material.
    if (flags[p_flag] == p_enabled) {
        return;
    }
    flags[p_flag] = p_enabled;
    _queue_shader_change_locked();
}

bool SpatialMaterial::get_flag(Flags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void SpatialMaterial::set_feature(Feature p_feature, bool p_enabled) {
    // The same scheme as set_flag. The feature number is also its bit position in the key, so it
    // must stay below FEATURE_MAX.
    ERR_FAIL_INDEX(p_feature, FEATURE_MAX);
    MutexLock lock(material_mutex);
    if (features[p_feature] == p_enabled) {
        return;
    }
    features[p_feature] = p_enabled;
    _queue_shader_change_locked();
}

bool SpatialMaterial::get_feature(Feature p_feature) const {
    ERR_FAIL_INDEX_V(p_feature, FEATURE_MAX, false);
    return features[p_feature];
}

// Does both kinds of update: the texture id goes to the server at once, and the material is queued
// because a metallic or roughness texture appearing or vanishing changes the text.
void SpatialMaterial::set_texture(TextureParam p_param, const Ref<Texture> &p_texture) {
    ERR_FAIL_INDEX(p_param, TEXTURE_MAX);
    {
        // The reference is stored under the lock because get_shader_key and the text generator
        // test it during a flush. The lock is released before queue_shader_change takes it again.
        MutexLock lock(material_mutex);
        textures[p_param] = p_texture;
    }
    // An empty id detaches the texture when a null reference is given.
    _send(shader_names->texture_names[p_param], p_texture.is_valid() ? p_texture->get_rid() : RID());
    queue_shader_change();
}

Ref<Texture> SpatialMaterial::get_texture(TextureParam p_param) const {
    ERR_FAIL_INDEX_V(p_param, TEXTURE_MAX, Ref<Texture>());
    return textures[p_param];
}

// -- SpatialMaterial: what is shown and stored ----------------------------------------------------

void SpatialMaterial::_validate_property(PropertyInfo &r_property) const {
    // The base class goes first, so the next_pass rule applies here as well.
    Material::_validate_property(r_property);
    const String &name = r_property.name;
    struct FeaturePrefix {
        const char *prefix;
        Feature feature;
    };
    // Ties the first part of a property name to the feature that makes it meaningful. Names
    // registered in _bind_methods have to start with these strings for the hiding to work.
    static const FeaturePrefix feature_prefixes[] = {
        {"normal", FEATURE_NORMAL_MAPPING},
        {"emission", FEATURE_EMISSION},
        {"rim", FEATURE_RIM},
        {"clearcoat", FEATURE_CLEARCOAT},
        {"anisotropy", FEATURE_ANISOTROPY},
        {"ao", FEATURE_AMBIENT_OCCLUSION},
        {"depth", FEATURE_DEPTH_MAPPING},
        {"subsurf_scatter", FEATURE_SUBSURACE_SCATTERING},
        {"transmission", FEATURE_TRANSMISSION},
        {"refraction", FEATURE_REFRACTION},
        {"detail", FEATURE_DETAIL},
    };
    for (const FeaturePrefix &fp : feature_prefixes) {
        // The switch itself stays visible, or the feature could not be turned on again. With rim
        // off, "rim" and "rim_tint" disappear while "rim_enabled" remains.
        if (name.begins_with(fp.prefix) && name != String(fp.prefix) + "_enabled" && !features[fp.feature]) {
            r_property.usage = 0;
        }
    }
    if (name.begins_with("subsurf_scatter")) {
        r_property.usage |= 0x400000;
    }
    if (name.begins_with("depth")) {
        r_property.usage |= 0x400000;
    }
    // The frame counts and the loop switch are used only by the particle billboard's vertex code.
    if (name.begins_with("particles_anim_") && billboard_mode != BILLBOARD_PARTICLES) {
        r_property.usage = 0;
    }
    // Compared by full name, because the switch "params_grow" shares the beginning and has to stay
    // visible.
    if (name == "params_grow_amount" && !grow_enabled) {
        r_property.usage = 0;
    }
    if (name == "proximity_fade_distance" && !proximity_fade_enabled) {
        r_property.usage = 0;
    }
    // The mode property begins the same way and must remain, so only the two distances are named.
    if ((name == "distance_fade_max_distance" || name == "distance_fade_min_distance") &&
        distance_fade == DISTANCE_FADE_DISABLED) {
        r_property.usage = 0;
    }
    // The threshold is declared in the shader only while the alpha scissor is on.
    if (name == "params_alpha_scissor_threshold" && !flags[FLAG_USE_ALPHA_SCISSOR]) {
        r_property.usage = 0;
    }
    if ((name == "depth_min_layers" || name == "depth_max_layers") && !deep_parallax) {
        r_property.usage = 0;
    }
    // Hides what an unshaded material does not use. Here the whole prefix goes, including switches
    // such as "rim_enabled", and "metallic" also covers "metallic_specular".
    if (flags[FLAG_UNSHADED]) {
        static const char *const shaded_only[] = {"anisotropy", "ao",     "clearcoat", "emission",        "metallic",
                                                  "normal",     "rim",    "roughness", "subsurf_scatter", "transmission"};
        for (const char *prefix : shaded_only) {
            if (name.begins_with(prefix)) {
                r_property.usage = 0;
            }
        }
    }
}

// -- SpatialMaterial: the shader text -------------------------------------------------------------

String SpatialMaterial::_generate_shader_code() const {
    // The text may depend only on settings that get_shader_key encodes. A new branch on anything
    // else would let two materials with different text share one cached shader. Values are never
    // written into the text, only the uniforms that receive them, so materials that differ in
    // colour alone have the same source.
    const bool uv1_triplanar = flags[FLAG_UV1_USE_TRIPLANAR];
    const bool uv2_triplanar = flags[FLAG_UV2_USE_TRIPLANAR];
    // The headless server is of the low-end kind: the effects it leaves out are left out here too.
    const bool low_end = true;
    // Either the material's own flag or the project-wide setting is enough.
    const bool vertex_lighting = flags[FLAG_USE_VERTEX_LIGHTING] || force_vertex_shading;
    // A lookup through the uv1 triplanar projection when it is on, at base_uv otherwise.
    auto by_uv1 = [&](const char *p_triplanar, const char *p_plain) { return String(uv1_triplanar ? p_triplanar : p_plain); };

    // The text is built strictly in order: render modes, uniforms, varyings, vertex(), the
    // triplanar helper and fragment().
    String code = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's SpatialMaterial.\n\n";
    // The last statement of this function searches for "render_mode " to insert the async mode, so
    // this spelling has to stay unique and come first.
    code += "shader_type spatial;\nrender_mode ";
    // Indexed by the enumeration's value, as are the name tables below, so each table must keep
    // its enumeration's order. Only this one has no leading comma, because the blend mode opens
    // the list.
    static const char *const blend_names[] = {"blend_mix", "blend_add", "blend_sub", "blend_mul"};
    if (blend_mode < BLEND_MODE_MAX) {
        code += blend_names[blend_mode];
    }
    static const char *const depth_names[] = {",depth_draw_opaque", ",depth_draw_always", ",depth_draw_never",
                                              ",depth_draw_alpha_prepass"};
    // Refraction ignores the chosen depth mode. It writes full alpha and takes the background from
    // the screen texture, so the depth is always drawn.
    if (features[FEATURE_REFRACTION]) {
        code += ",depth_draw_always";
    } else if (depth_draw_mode < DEPTH_DRAW_MAX) {
        code += depth_names[depth_draw_mode];
    }
    static const char *const cull_names[] = {",cull_back", ",cull_front", ",cull_disabled"};
    if (cull_mode < CULL_MAX) {
        code += cull_names[cull_mode];
    }
    static const char *const diffuse_names[] = {",diffuse_burley", ",diffuse_lambert", ",diffuse_lambert_wrap",
                                                ",diffuse_oren_nayar", ",diffuse_toon"};
    if (diffuse_mode < DIFFUSE_MAX) {
        code += diffuse_names[diffuse_mode];
    }
    static const char *const specular_names[] = {",specular_schlick_ggx", ",specular_blinn", ",specular_phong",
                                                 ",specular_toon", ",specular_disabled"};
    // Each table is read only below its enumeration's MAX, so an index never runs past the end.
    if (specular_mode < SPECULAR_MAX) {
        code += specular_names[specular_mode];
    }
    if (flags[FLAG_UNSHADED]) {
        code += ",unshaded";
    }
    if (flags[FLAG_DISABLE_DEPTH_TEST]) {
        code += ",depth_test_disable";
    }
    if (vertex_lighting) {
        code += ",vertex_lighting";
    }
    // World coordinates are requested only if a triplanar projection is on. The mode affects all
    // of vertex(), so it applies to both projections at once.
    if (flags[FLAG_TRIPLANAR_USE_WORLD] && (uv1_triplanar || uv2_triplanar)) {
        code += ",world_vertex_coords";
    }
    if (flags[FLAG_DONT_RECEIVE_SHADOWS]) {
        code += ",shadows_disabled";
    }
    if (flags[FLAG_DISABLE_AMBIENT_LIGHT]) {
        code += ",ambient_light_disabled";
    }
    if (flags[FLAG_ENSURE_CORRECT_NORMALS]) {
        code += ",ensure_correct_normals";
    }
    if (flags[FLAG_USE_SHADOW_TO_OPACITY]) {
        code += ",shadow_to_opacity";
    }
    code += ";\n";

    // These uniforms are declared for every material. Most of those that follow depend on a switch
    // and must be declared under the same condition as the code that uses them, or the shader
    // would name something undeclared.
    code += "uniform vec4 albedo : hint_color;\n";
    code += "uniform sampler2D texture_albedo : hint_albedo;\n";
    code += "uniform float specular;\n";
    code += "uniform float metallic;\n";
    // The grow distance is read in vertex() under the same switch.
    if (grow_enabled) {
        code += "uniform float grow;\n";
    }
    if (proximity_fade_enabled) {
        code += "uniform float proximity_fade_distance;\n";
    }
    if (distance_fade != DISTANCE_FADE_DISABLED) {
        code += "uniform float distance_fade_min;\n";
        code += "uniform float distance_fade_max;\n";
    }
    if (flags[FLAG_USE_ALPHA_SCISSOR]) {
        code += "uniform float alpha_scissor_threshold;\n";
    }
    code += "uniform float roughness : hint_range(0,1);\n";
    code += "uniform float point_size : hint_range(0,128);\n";
    // Without a texture neither the sampler nor the channel mask is declared, and fragment() uses
    // the plain factor.
    if (textures[TEXTURE_METALLIC].is_valid()) {
        code += "uniform sampler2D texture_metallic : hint_white;\n";
        code += "uniform vec4 metallic_texture_channel;\n";
    }
    if (textures[TEXTURE_ROUGHNESS].is_valid()) {
        code += "uniform sampler2D texture_roughness : hint_white;\n";
        code += "uniform vec4 roughness_texture_channel;\n";
    }
    if (billboard_mode == BILLBOARD_PARTICLES) {
        code += "uniform int particles_anim_h_frames;\n";
        code += "uniform int particles_anim_v_frames;\n";
        code += "uniform bool particles_anim_loop;\n";
    }
    // The operator is not a uniform: adding or multiplying is written into the text, which is why
    // it has a key bit.
    if (features[FEATURE_EMISSION]) {
        code += "uniform sampler2D texture_emission : hint_black_albedo;\n";
        code += "uniform vec4 emission : hint_color;\n";
        code += "uniform float emission_energy;\n";
    }
    // The refraction block in fragment() reads all three of these, and also the normal map when
    // that feature is on.
    if (features[FEATURE_REFRACTION]) {
        code += "uniform sampler2D texture_refraction;\n";
        code += "uniform float refraction : hint_range(-16,16);\n";
        code += "uniform vec4 refraction_texture_channel;\n";
    }
    if (features[FEATURE_NORMAL_MAPPING]) {
        code += "uniform sampler2D texture_normal : hint_normal;\n";
        code += "uniform float normal_scale : hint_range(-16,16);\n";
    }
    if (features[FEATURE_RIM]) {
        code += "uniform float rim : hint_range(0,1);\n";
        code += "uniform float rim_tint : hint_range(0,1);\n";
        code += "uniform sampler2D texture_rim : hint_white;\n";
    }
    if (features[FEATURE_CLEARCOAT]) {
        code += "uniform float clearcoat : hint_range(0,1);\n";
        code += "uniform float clearcoat_gloss : hint_range(0,1);\n";
        code += "uniform sampler2D texture_clearcoat : hint_white;\n";
    }
    if (features[FEATURE_ANISOTROPY]) {
        code += "uniform float anisotropy_ratio : hint_range(0,256);\n";
        code += "uniform sampler2D texture_flowmap : hint_aniso;\n";
    }
    // Declared whichever UV set is used; AO_ON_UV2 only changes the lookup.
    if (features[FEATURE_AMBIENT_OCCLUSION]) {
        code += "uniform sampler2D texture_ambient_occlusion : hint_white;\n";
        code += "uniform vec4 ao_texture_channel;\n";
        code += "uniform float ao_light_affect;\n";
    }
    // The blend mode and the UV set of the detail layer are fixed in the text and so have no
    // uniform here.
    if (features[FEATURE_DETAIL]) {
        code += "uniform sampler2D texture_detail_albedo : hint_albedo;\n";
        code += "uniform sampler2D texture_detail_normal : hint_normal;\n";
        code += "uniform sampler2D texture_detail_mask : hint_white;\n";
    }
    if (features[FEATURE_SUBSURACE_SCATTERING]) {
        code += "uniform float subsurface_scattering_strength : hint_range(0,1);\n";
        code += "uniform sampler2D texture_subsurface_scattering : hint_white;\n";
    }
    if (features[FEATURE_TRANSMISSION]) {
        code += "uniform vec4 transmission : hint_color;\n";
        code += "uniform sampler2D texture_transmission : hint_black;\n";
    }
    if (features[FEATURE_DEPTH_MAPPING]) {
        code += "uniform sampler2D texture_depth : hint_black;\n";
        code += "uniform float depth_scale;\n";
        code += "uniform int depth_min_layers;\n";
        code += "uniform int depth_max_layers;\n";
        code += "uniform vec2 depth_flip;\n";
    }
    // The projected position is worked out per vertex and interpolated, so fragment() only has to
    // sample.
    if (uv1_triplanar) {
        code += "varying vec3 uv1_triplanar_pos;\n";
    }
    if (uv2_triplanar) {
        code += "varying vec3 uv2_triplanar_pos;\n";
    }
    // The sharpness is needed only in vertex(), which passes the finished weights on as a varying.
    if (uv1_triplanar) {
        code += "uniform float uv1_blend_sharpness;\n";
        code += "varying vec3 uv1_power_normal;\n";
    }
    if (uv2_triplanar) {
        code += "uniform float uv2_blend_sharpness;\n";
        code += "varying vec3 uv2_power_normal;\n";
    }
    // Scale and offset of both UV sets are declared unconditionally: the first set needs them with
    // and without triplanar mapping, and the second costs nothing when unused.
    code += "uniform vec3 uv1_scale;\n";
    code += "uniform vec3 uv1_offset;\n";
    code += "uniform vec3 uv2_scale;\n";
    code += "uniform vec3 uv2_offset;\n";
    code += "\n\n";

    // The order inside vertex() matters. The billboard replaces the model-view matrix, keep-scale
    // multiplies the result, and fixed size scales that again; any other order would lose a step.
    code += "void vertex() {\n";
    // Converts sRGB vertex colours to linear unless the output itself is sRGB. mix picks the
    // straight part where the channel is below 0.04045: 0.02 becomes 0.02 / 12.92, about 0.0015,
    // while 0.5 goes through the power curve to about 0.214.
    if (flags[FLAG_SRGB_VERTEX_COLOR]) {
        code += "\tif (!OUTPUT_IS_SRGB) {\n";
        code += "\t\tCOLOR.rgb = mix(pow((COLOR.rgb + vec3(0.055)) * (1.0 / (1.0 + 0.055)), vec3(2.4)), COLOR.rgb * (1.0 / "
                "12.92), lessThan(COLOR.rgb, vec3(0.04045)));\n";
        code += "\t}\n";
    }
    if (flags[FLAG_USE_POINT_SIZE]) {
        code += "\tPOINT_SIZE=point_size;\n";
    }
    // Lighting per vertex needs the roughness before fragment() runs.
    if (vertex_lighting) {
        code += "\tROUGHNESS=roughness;\n";
    }
    // Scale and offset are applied once here, so fragment() can use UV as it arrives: UV (0.5,
    // 0.5) with scale 2 and offset (0.1, 0) becomes (1.1, 1). With the triplanar projection they
    // are applied to the position instead.
    if (!uv1_triplanar) {
        code += "\tUV=UV*uv1_scale.xy+uv1_offset.xy;\n";
    }
    switch (billboard_mode) {
        case BILLBOARD_DISABLED:
            break;
        case BILLBOARD_ENABLED:
            // Takes the three axes from the camera and only the position from the object. The
            // object's rotation and scale are lost; the keep-scale step further down can restore
            // the scale.
            code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * "
                    "mat4(CAMERA_MATRIX[0],CAMERA_MATRIX[1],CAMERA_MATRIX[2],WORLD_MATRIX[3]);\n";
            break;
        case BILLBOARD_FIXED_Y:
            // Keeps the world's up axis and turns the object around it. The two other axes are
            // cross products of up with camera axes, normalised so that looking up or down does
            // not shorten them.
            code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat4(vec4(normalize(cross(vec3(0.0, 1.0, 0.0), "
                    "CAMERA_MATRIX[2].xyz)),0.0),vec4(0.0, 1.0, 0.0, 0.0),vec4(normalize(cross(CAMERA_MATRIX[0].xyz, "
                    "vec3(0.0, 1.0, 0.0))),0.0),WORLD_MATRIX[3]);\n";
            break;
        case BILLBOARD_PARTICLES:
            // Includes lengths taken from the world matrix, which is why the keep-scale step below
            // leaves this mode out.
            code += "\tmat4 mat_world = "
                    "mat4(normalize(CAMERA_MATRIX[0])*length(WORLD_MATRIX[0]),normalize(CAMERA_MATRIX[1])*length(WORLD_"
                    "MATRIX[0]),normalize(CAMERA_MATRIX[2])*length(WORLD_MATRIX[2]),WORLD_MATRIX[3]);\n";
            // The particle's custom x value is an angle in radians that spins the quad within its
            // own plane.
            code += "\tmat_world = mat_world * mat4( vec4(cos(INSTANCE_CUSTOM.x),-sin(INSTANCE_CUSTOM.x), 0.0, 0.0), "
                    "vec4(sin(INSTANCE_CUSTOM.x), cos(INSTANCE_CUSTOM.x), 0.0, 0.0),vec4(0.0, 0.0, 1.0, 0.0),vec4(0.0, "
                    "0.0, 0.0, 1.0));\n";
            code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat_world;\n";
            code += "\tfloat h_frames = float(particles_anim_h_frames);\n";
            code += "\tfloat v_frames = float(particles_anim_v_frames);\n";
            code += "\tfloat particle_total_frames = float(particles_anim_h_frames * particles_anim_v_frames);\n";
            // The custom z value runs through the whole sheet. On a sheet of 4 x 2 frames, z =
            // 0.65 gives floor(5.2) = frame 5.
            code += "\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n";
            // At z = 1 the frame number equals the total, one past the end: clamping holds the
            // last frame, looping goes back to frame 0.
            code += "\tif (!particles_anim_loop) {\n";
            code += "\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n";
            code += "\t} else {\n";
            code += "\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n";
            code += "\t}";
            code += "\tUV /= vec2(h_frames, v_frames);\n";
            // Moves the shrunken UV to the frame's cell. Frame 5 of the 4 x 2 sheet is column 1,
            // row 1, so (0.25, 0.5) is added. The extra 0.5 in the row term keeps a frame that
            // starts a row from being rounded down into the row before.
            code += "\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor((particle_frame + 0.5) / h_frames) / "
                    "v_frames);\n";
            break;
        default:
            break;
    }
    // Multiplies the lengths of the world matrix columns back in. Without a billboard the matrix
    // still holds its scale, and applying it again would square it.
    if ((billboard_mode == BILLBOARD_ENABLED || billboard_mode == BILLBOARD_FIXED_Y) &&
        flags[FLAG_BILLBOARD_KEEP_SCALE]) {
        code += "\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(length(WORLD_MATRIX[0].xyz), 0.0, 0.0, "
                "0.0),vec4(0.0, length(WORLD_MATRIX[1].xyz), 0.0, 0.0),vec4(0.0, 0.0, length(WORLD_MATRIX[2].xyz), "
                "0.0),vec4(0.0, 0.0, 0.0, 1.0));\n";
    }
    if (flags[FLAG_FIXED_SIZE]) {
        // This matrix element is 0 for a perspective projection and non-zero for an orthographic
        // one.
        code += "\tif (PROJECTION_MATRIX[3][3] != 0.0) {\n";
        code += "\t\tfloat h = abs(1.0 / (2.0 * PROJECTION_MATRIX[1][1]));\n";
        // The result is 1 / PROJECTION_MATRIX[1][1]: an element of 0.2 gives h = 2.5 and a factor
        // of 5, so the size follows the visible height.
        code += "\t\tfloat sc = (h * 2.0); //consistent with Y-fov\n";
        code += "\t\tMODELVIEW_MATRIX[0]*=sc;\n";
        code += "\t\tMODELVIEW_MATRIX[1]*=sc;\n";
        code += "\t\tMODELVIEW_MATRIX[2]*=sc;\n";
        code += "\t} else {\n";
        // Scaling by the distance cancels the perspective division: at 10 units the object is
        // drawn 10 times larger. Only the three axes are scaled; the position column stays.
        code += "\t\tfloat sc = -(MODELVIEW_MATRIX)[3].z;\n";
        code += "\t\tMODELVIEW_MATRIX[0]*=sc;\n";
        code += "\t\tMODELVIEW_MATRIX[1]*=sc;\n";
        code += "\t\tMODELVIEW_MATRIX[2]*=sc;\n";
        code += "\t}\n";
    }
    // Looks at the detail UV choice alone, not at whether the detail feature is on. With the
    // second triplanar projection the scale goes into the position instead.
    if (detail_uv == DETAIL_UV_2 && !uv2_triplanar) {
        code += "\tUV2=UV2*uv2_scale.xy+uv2_offset.xy;\n";
    }
    // Triplanar lookups ignore the mesh's UVs, so its own tangents would not fit and new ones are
    // derived from the normal. A normal along x gives tangent (0, 0, -1) and binormal (0, 1, 0),
    // one along y gives (1, 0, 0) and (0, 0, -1).
    if (uv1_triplanar || uv2_triplanar) {
        code += "\tTANGENT = vec3(0.0,0.0,-1.0) * abs(NORMAL.x);\n";
        code += "\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.y);\n";
        code += "\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.z);\n";
        code += "\tTANGENT = normalize(TANGENT);\n";
        code += "\tBINORMAL = vec3(0.0,1.0,0.0) * abs(NORMAL.x);\n";
        code += "\tBINORMAL+= vec3(0.0,0.0,-1.0) * abs(NORMAL.y);\n";
        code += "\tBINORMAL+= vec3(0.0,1.0,0.0) * abs(NORMAL.z);\n";
        code += "\tBINORMAL = normalize(BINORMAL);\n";
    }
    if (uv1_triplanar) {
        // Blend weights for the three projections, divided by their sum so that they add up to 1.
        // For the normal (0.6, 0.8, 0) a sharpness of 1 gives about (0.43, 0.57, 0), and 4 gives
        // about (0.24, 0.76, 0), a harder transition.
        code += "\tuv1_power_normal=pow(abs(NORMAL),vec3(uv1_blend_sharpness));\n";
        code += "\tuv1_power_normal/=dot(uv1_power_normal,vec3(1.0));\n";
        code += "\tuv1_triplanar_pos = VERTEX * uv1_scale + uv1_offset;\n";
        // Negating y turns over the v coordinate in the two side projections, which use y as v.
        // The projection from above uses x and z and is unaffected.
        code += "\tuv1_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n";
    }
    if (uv2_triplanar) {
        // The same weights as for the first set, with the second set's sharpness; both projections
        // can be active together.
        code += "\tuv2_power_normal=pow(abs(NORMAL), vec3(uv2_blend_sharpness));\n";
        code += "\tuv2_power_normal/=dot(uv2_power_normal,vec3(1.0));\n";
        code += "\tuv2_triplanar_pos = VERTEX * uv2_scale + uv2_offset;\n";
        code += "\tuv2_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n";
    }
    // Comes after the triplanar position has been taken, so growing the surface does not shift the
    // projected textures.
    if (grow_enabled) {
        code += "\tVERTEX+=NORMAL*grow;\n";
    }
    code += "}\n";
    code += "\n\n";

    // Emitted once for both projections, since position and weights are parameters.
    if (uv1_triplanar || uv2_triplanar) {
        code += "vec4 triplanar_texture(sampler2D p_sampler,vec3 p_weights,vec3 p_triplanar_pos) {\n";
        code += "\tvec4 samp=vec4(0.0);\n";
        // Each plane is weighted by the axis perpendicular to it. A surface facing z has weights
        // (0, 0, 1) and shows the xy lookup alone.
        code += "\tsamp+= texture(p_sampler,p_triplanar_pos.xy) * p_weights.z;\n";
        code += "\tsamp+= texture(p_sampler,p_triplanar_pos.xz) * p_weights.y;\n";
        code += "\tsamp+= texture(p_sampler,p_triplanar_pos.zy * vec2(-1.0,1.0)) * p_weights.x;\n";
        code += "\treturn samp;\n";
        code += "}\n";
    }
    code += "\n\n";

    code += "void fragment() {\n";
    // base_uv does not exist when the first projection is on. Lookups on the first UV set
    // therefore choose their text by uv1_triplanar, most of them through by_uv1; a bare use of
    // base_uv would not compile in that mode.
    if (!uv1_triplanar) {
        code += "\tvec2 base_uv = UV;\n";
    }
    // Declared exactly when the detail layer, the occlusion map or the emission map is set to read
    // the second UV set. A further user of base_uv2 has to be added to this condition.
    if ((features[FEATURE_DETAIL] && detail_uv == DETAIL_UV_2) ||
        (features[FEATURE_AMBIENT_OCCLUSION] && flags[FLAG_AO_ON_UV2]) ||
        (features[FEATURE_EMISSION] && flags[FLAG_EMISSION_ON_UV2])) {
        code += "\tvec2 base_uv2 = UV2;\n";
    }
    if (features[FEATURE_DEPTH_MAPPING] && uv1_triplanar) {
        // Printed while the text is generated, not for each frame drawn.
        WARN_PRINT("Depth mapping is not supported with UV1 triplanar; the depth map is ignored.");
    }
    // low_end keeps this block out of the text, although the depth uniforms above are still
    // declared when the feature is on.
    if (features[FEATURE_DEPTH_MAPPING] && !uv1_triplanar && !low_end) {
        code += "\t{\n";
        code += "\t\tvec3 view_dir = normalize(normalize(-VERTEX)*mat3(TANGENT*depth_flip.x,-BINORMAL*depth_flip.y,NORMAL));\n";
        if (deep_parallax) {
            code += "\t\tfloat num_layers = mix(float(depth_max_layers),float(depth_min_layers), abs(dot(vec3(0.0, 0.0, "
                    "1.0), view_dir)));\n";
            code += "\t\tfloat layer_depth = 1.0 / num_layers;\n";
            code += "\t\tfloat current_layer_depth = 0.0;\n";
            code += "\t\tvec2 P = view_dir.xy * depth_scale;\n";
            code += "\t\tvec2 delta = P / num_layers;\n";
            code += "\t\tvec2 ofs = base_uv;\n";
            code += "\t\tfloat depth = textureLod(texture_depth, ofs, 0.0).r;\n";
            code += "\t\tfloat current_depth = 0.0;\n";
            code += "\t\twhile(current_depth < depth) {\n";
            code += "\t\t\tofs -= delta;\n";
            code += "\t\t\tdepth = textureLod(texture_depth, ofs, 0.0).r;\n";
            code += "\t\t\tcurrent_depth += layer_depth;\n";
            code += "\t\t}\n";
            code += "\t\tvec2 prev_ofs = ofs + delta;\n";
            code += "\t\tfloat after_depth  = depth - current_depth;\n";
            code += "\t\tfloat before_depth = textureLod(texture_depth, prev_ofs, 0.0).r - current_depth + layer_depth;\n";
            code += "\t\tfloat weight = after_depth / (after_depth - before_depth);\n";
            code += "\t\tofs = mix(ofs,prev_ofs,weight);\n";
        } else {
            code += "\t\tfloat depth = texture(texture_depth, base_uv).r;\n";
            code += "\t\tvec2 ofs = base_uv - view_dir.xy * depth * depth_scale;\n";
        }
        code += "\t\tbase_uv=ofs;\n";
        if (features[FEATURE_DETAIL] && detail_uv == DETAIL_UV_2) {
            code += "\t\tbase_uv2-=ofs;\n";
        }
        code += "\t}\n";
    }
    // Point sprites take precedence over both UV routes and use the coordinate within the point.
    // Each branch must define albedo_tex, since the alpha and refraction code below reads it.
    if (flags[FLAG_USE_POINT_SIZE]) {
        code += "\tvec4 albedo_tex = texture(texture_albedo,POINT_COORD);\n";
    } else if (uv1_triplanar) {
        code += "\tvec4 albedo_tex = triplanar_texture(texture_albedo,uv1_power_normal,uv1_triplanar_pos);\n";
    } else {
        code += "\tvec4 albedo_tex = texture(texture_albedo,base_uv);\n";
    }
    // Alpha is read as a distance with the outline at 0.5 and turned into a soft edge: 0.375 gives
    // 0, 0.5 gives 0.5 and 0.625 gives 1. The texture's colour is replaced by white, so the tint
    // alone sets the colour.
    if (flags[FLAG_ALBEDO_TEXTURE_SDF]) {
        code += "\tconst float smoothing = 0.125;\n";
        code += "\tfloat dist = albedo_tex.a;\n";
        code += "\talbedo_tex.a = smoothstep(0.5 - smoothing, 0.5 + smoothing, dist);\n";
        code += "\talbedo_tex.rgb = vec3(1.0);\n";
    } else if (flags[FLAG_ALBEDO_TEXTURE_FORCE_SRGB]) {
        // The same curve as for vertex colours, applied to the texel. The distance-field branch
        // excludes it because its colour is plain white.
        code += "\talbedo_tex.rgb = mix(pow((albedo_tex.rgb + vec3(0.055)) * (1.0 / (1.0 + "
                "0.055)),vec3(2.4)),albedo_tex.rgb.rgb * (1.0 / 12.92),lessThan(albedo_tex.rgb,vec3(0.04045)));\n";
    }
    // Multiplies alpha too, and comes after the conversions above so that the vertex colour is not
    // converted with the texel.
    if (flags[FLAG_ALBEDO_FROM_VERTEX_COLOR]) {
        code += "\talbedo_tex *= COLOR;\n";
    }
    code += "\tALBEDO = albedo.rgb * albedo_tex.rgb;\n";
    // The dot product with the mask extracts one channel, and the factor then scales it: a texel
    // of 0.5 with metallic 0.8 gives 0.4.
    if (textures[TEXTURE_METALLIC].is_valid()) {
        code += by_uv1("\tfloat metallic_tex = dot(triplanar_texture(texture_metallic,uv1_power_normal,uv1_triplanar_pos),"
                       "metallic_texture_channel);\n",
                       "\tfloat metallic_tex = dot(texture(texture_metallic,base_uv),metallic_texture_channel);\n");
        code += "\tMETALLIC = metallic_tex * metallic;\n";
    } else {
        code += "\tMETALLIC = metallic;\n";
    }
    // Must stay ahead of the refraction block, which reads ROUGHNESS to choose how blurred the
    // background is.
    if (textures[TEXTURE_ROUGHNESS].is_valid()) {
        code += by_uv1("\tfloat roughness_tex = dot(triplanar_texture(texture_roughness,uv1_power_normal,uv1_triplanar_"
                       "pos),roughness_texture_channel);\n",
                       "\tfloat roughness_tex = dot(texture(texture_roughness,base_uv),roughness_texture_channel);\n");
        code += "\tROUGHNESS = roughness_tex * roughness;\n";
    } else {
        code += "\tROUGHNESS = roughness;\n";
    }
    code += "\tSPECULAR = specular;\n";
    // Refraction and the detail layer read NORMALMAP back further down, so it is written before
    // them. The texel is stored as sampled, still in the range 0 to 1.
    if (features[FEATURE_NORMAL_MAPPING]) {
        code += by_uv1("\tNORMALMAP = triplanar_texture(texture_normal,uv1_power_normal,uv1_triplanar_pos).rgb;\n",
                       "\tNORMALMAP = texture(texture_normal,base_uv).rgb;\n");
        code += "\tNORMALMAP_DEPTH = normal_scale;\n";
    }
    if (features[FEATURE_EMISSION]) {
        // The second UV set has its own choice between projection and plain lookup, so by_uv1
        // cannot be used for it.
        if (flags[FLAG_EMISSION_ON_UV2]) {
            code += uv2_triplanar
                        ? "\tvec3 emission_tex = triplanar_texture(texture_emission,uv2_power_normal,uv2_triplanar_pos).rgb;\n"
                        : "\tvec3 emission_tex = texture(texture_emission,base_uv2).rgb;\n";
        } else {
            code += by_uv1("\tvec3 emission_tex = triplanar_texture(texture_emission,uv1_power_normal,uv1_triplanar_pos)."
                           "rgb;\n",
                           "\tvec3 emission_tex = texture(texture_emission,base_uv).rgb;\n");
        }
        // With colour 0.5, texel 0.4 and energy 2, adding gives 1.8 and multiplying gives 0.4.
        if (emission_op == EMISSION_OP_ADD) {
            code += "\tEMISSION = (emission.rgb+emission_tex)*emission_energy;\n";
        } else {
            code += "\tEMISSION = (emission.rgb*emission_tex)*emission_energy;\n";
        }
    }
    // Comes after the emission block, because it adds the refracted background to EMISSION and a
    // later assignment would erase it.
    if (features[FEATURE_REFRACTION]) {
        if (features[FEATURE_NORMAL_MAPPING]) {
            code += "\tvec3 unpacked_normal = NORMALMAP;\n";
            // Brings x and y from 0..1 to -1..1 and rebuilds z from unit length: a texel of (0.5,
            // 0.5) becomes the unchanged normal (0, 0, 1). The max keeps the root from receiving a
            // negative number.
            code += "\tunpacked_normal.xy = unpacked_normal.xy * 2.0 - 1.0;\n";
            code += "\tunpacked_normal.z = sqrt(max(0.0, 1.0 - dot(unpacked_normal.xy, unpacked_normal.xy)));\n";
            // NORMALMAP_DEPTH blends between the surface normal at 0 and the mapped one at 1.
            code += "\tvec3 ref_normal = normalize( mix(NORMAL,TANGENT * unpacked_normal.x + BINORMAL * unpacked_normal.y "
                    "+ NORMAL * unpacked_normal.z,NORMALMAP_DEPTH) );\n";
        } else {
            code += "\tvec3 ref_normal = NORMAL;\n";
        }
        // Shifts the screen position along the normal's x and y. The chosen texture channel scales
        // the shift per pixel, so the effect can be painted.
        code += by_uv1("\tvec2 ref_ofs = SCREEN_UV - ref_normal.xy * "
                       "dot(triplanar_texture(texture_refraction,uv1_power_normal,uv1_triplanar_pos),refraction_texture_"
                       "channel) * refraction;\n",
                       "\tvec2 ref_ofs = SCREEN_UV - ref_normal.xy * "
                       "dot(texture(texture_refraction,base_uv),refraction_texture_channel) * refraction;\n");
        // What alpha leaves open is filled by the background. With an alpha of 0.25, three
        // quarters of the screen colour is added and the surface's own colour is reduced to a
        // quarter.
        code += "\tfloat ref_amount = 1.0 - albedo.a * albedo_tex.a;\n";
        // The roughness picks the mipmap level, from 0 when smooth to 8 when fully rough, so rough
        // surfaces show a blurred background.
        code += "\tEMISSION += textureLod(SCREEN_TEXTURE,ref_ofs,ROUGHNESS * 8.0).rgb * ref_amount;\n";
        code += "\tALBEDO *= 1.0 - ref_amount;\n";
        // The background is already mixed in, so blending it a second time has to be prevented.
        code += "\tALPHA = 1.0;\n";
    } else if (features[FEATURE_TRANSPARENT] || flags[FLAG_USE_ALPHA_SCISSOR] || flags[FLAG_USE_SHADOW_TO_OPACITY] ||
               distance_fade == DISTANCE_FADE_PIXEL_ALPHA || proximity_fade_enabled) {
        // Written only when one of the listed settings needs it. The pixel-alpha fade and the
        // proximity fade are listed because their code below multiplies ALPHA and needs this first
        // value.
        code += "\tALPHA = albedo.a * albedo_tex.a;\n";
    }
    if (proximity_fade_enabled) {
        // Reads the depth of the scene behind the pixel to find how far the surface is from it.
        code += "\tfloat depth_tex = textureLod(DEPTH_TEXTURE,SCREEN_UV,0.0).r;\n";
        // Undoes the projection, so despite its name world_pos is in view space, the same space as
        // VERTEX.
        code += "\tvec4 world_pos = INV_PROJECTION_MATRIX * vec4(SCREEN_UV*2.0-1.0,depth_tex*2.0-1.0,1.0);\n";
        code += "\tworld_pos.xyz/=world_pos.w;\n";
        code += "\tALPHA*=clamp(1.0-smoothstep(world_pos.z+proximity_fade_distance,world_pos.z,VERTEX.z),0.0,1.0);\n";
    }
    if (distance_fade == DISTANCE_FADE_PIXEL_ALPHA) {
        // The view looks along negative z, hence the sign. With limits 0 and 10, a pixel 5 units
        // away keeps half its alpha.
        code += "\tALPHA*=clamp(smoothstep(distance_fade_min,distance_fade_max,-VERTEX.z),0.0,1.0);\n";
    } else if ((distance_fade == DISTANCE_FADE_PIXEL_DITHER || distance_fade == DISTANCE_FADE_OBJECT_DITHER) &&
               !low_end) {
        code += "\t{\n";
        if (distance_fade == DISTANCE_FADE_OBJECT_DITHER) {
            code += "\t\tfloat fade_distance = abs((INV_CAMERA_MATRIX * WORLD_MATRIX[3]).z);\n";
        } else {
            code += "\t\tfloat fade_distance=-VERTEX.z;\n";
        }
        code += "\t\tfloat fade=clamp(smoothstep(distance_fade_min,distance_fade_max,fade_distance),0.0,1.0);\n";
        code += "\t\tint x = int(FRAGCOORD.x) % 4;\n";
        code += "\t\tint y = int(FRAGCOORD.y) % 4;\n";
        code += "\t\tint index = x + y * 4;\n";
        code += "\t\tfloat limit = 0.0;\n\n";
        code += "\t\tif (x < 8) {\n";
        static const char *const limits[16] = {"0.0625", "0.5625", "0.1875", "0.6875", "0.8125", "0.3125",
                                               "0.9375", "0.4375", "0.25",   "0.75",   "0.125",  "0.625",
                                               "1.0",    "0.5",    "0.875",  "0.375"};
        for (int i = 0; i < 16; i++) {
            code += "\t\t\tif (index == " + itos(i) + ") limit = " + limits[i] + ";\n";
        }
        code += "\t\t}\n\n";
        code += "\tif (fade < limit)\n";
        code += "\t\tdiscard;\n";
        code += "\t}\n\n";
    }
    // Red scales the strength and green the tint, so one texture serves both values.
    if (features[FEATURE_RIM]) {
        code += by_uv1("\tvec2 rim_tex = triplanar_texture(texture_rim,uv1_power_normal,uv1_triplanar_pos).xy;\n",
                       "\tvec2 rim_tex = texture(texture_rim,base_uv).xy;\n");
        code += "\tRIM = rim*rim_tex.x;";
        code += "\tRIM_TINT = rim_tint*rim_tex.y;\n";
    }
    // Packed like the rim texture: red for the strength, green for the gloss.
    if (features[FEATURE_CLEARCOAT]) {
        code += by_uv1("\tvec2 clearcoat_tex = triplanar_texture(texture_clearcoat,uv1_power_normal,uv1_triplanar_pos).xy;"
                       "\n",
                       "\tvec2 clearcoat_tex = texture(texture_clearcoat,base_uv).xy;\n");
        code += "\tCLEARCOAT = clearcoat*clearcoat_tex.x;";
        code += "\tCLEARCOAT_GLOSS = clearcoat_gloss*clearcoat_tex.y;\n";
    }
    if (features[FEATURE_ANISOTROPY]) {
        // The swizzle rga puts the texture's alpha into b, so below b is the strength while r and
        // g are the direction.
        code += by_uv1("\tvec3 anisotropy_tex = triplanar_texture(texture_flowmap,uv1_power_normal,uv1_triplanar_pos).rga;"
                       "\n",
                       "\tvec3 anisotropy_tex = texture(texture_flowmap,base_uv).rga;\n");
        code += "\tANISOTROPY = anisotropy_ratio*anisotropy_tex.b;\n";
        // Maps the stored direction from 0..1 to -1..1, so a texel of 0.5 means no direction along
        // that axis.
        code += "\tANISOTROPY_FLOW = anisotropy_tex.rg*2.0-1.0;\n";
    }
    // The second UV set chooses between projection and lookup by its own flag, as emission does.
    if (features[FEATURE_AMBIENT_OCCLUSION]) {
        if (flags[FLAG_AO_ON_UV2]) {
            code += uv2_triplanar ? "\tAO = dot(triplanar_texture(texture_ambient_occlusion,uv2_power_normal,uv2_"
                                    "triplanar_pos),ao_texture_channel);\n"
                                  : "\tAO = dot(texture(texture_ambient_occlusion,base_uv2),ao_texture_channel);\n";
        } else {
            code += by_uv1("\tAO = dot(triplanar_texture(texture_ambient_occlusion,uv1_power_normal,uv1_triplanar_pos),ao_"
                           "texture_channel);\n",
                           "\tAO = dot(texture(texture_ambient_occlusion,base_uv),ao_texture_channel);\n");
        }
        code += "\tAO_LIGHT_AFFECT = ao_light_affect;\n";
    }
    // Only the red channel of the texture scales the strength.
    if (features[FEATURE_SUBSURACE_SCATTERING]) {
        code += by_uv1("\tfloat sss_tex = triplanar_texture(texture_subsurface_scattering,uv1_power_normal,uv1_triplanar_"
                       "pos).r;\n",
                       "\tfloat sss_tex = texture(texture_subsurface_scattering,base_uv).r;\n");
        code += "\tSSS_STRENGTH=subsurface_scattering_strength*sss_tex;\n";
    }
    if (features[FEATURE_TRANSMISSION]) {
        code += by_uv1("\tvec3 transmission_tex = triplanar_texture(texture_transmission,uv1_power_normal,uv1_triplanar_"
                       "pos).rgb;\n",
                       "\tvec3 transmission_tex = texture(texture_transmission,base_uv).rgb;\n");
        // Texture and colour are added, so a black colour leaves the texture alone in effect.
        code += "\tTRANSMISSION = (transmission.rgb+transmission_tex);\n";
    }
    // Runs near the end because it blends over the ALBEDO and NORMALMAP that the blocks above have
    // produced.
    if (features[FEATURE_DETAIL]) {
        // The projection has to belong to the UV set the detail layer uses; a projection on the
        // other set does not count.
        const bool triplanar = (detail_uv == DETAIL_UV_1 && uv1_triplanar) || (detail_uv == DETAIL_UV_2 && uv2_triplanar);
        if (triplanar) {
            // The set's name becomes part of the variable names: "uv2" produces uv2_power_normal
            // and uv2_triplanar_pos.
            const String t = detail_uv == DETAIL_UV_1 ? "uv1" : "uv2";
            code += "\tvec4 detail_tex = triplanar_texture(texture_detail_albedo," + t + "_power_normal," + t +
                    "_triplanar_pos);\n";
            code += "\tvec4 detail_norm_tex = triplanar_texture(texture_detail_normal," + t + "_power_normal," + t +
                    "_triplanar_pos);\n";
        } else {
            // Choosing base_uv is valid here, because with UV1 this branch is reached only when
            // the first projection is off.
            const String b = detail_uv == DETAIL_UV_1 ? "base_uv" : "base_uv2";
            code += "\tvec4 detail_tex = texture(texture_detail_albedo," + b + ");\n";
            code += "\tvec4 detail_norm_tex = texture(texture_detail_normal," + b + ");\n";
        }
        // The mask is read through the first UV set even if the detail textures use the second.
        code += by_uv1("\tvec4 detail_mask_tex = triplanar_texture(texture_detail_mask,uv1_power_normal,uv1_triplanar_pos);"
                       "\n",
                       "\tvec4 detail_mask_tex = texture(texture_detail_mask,base_uv);\n");
        // In each mode the detail texture's alpha decides how much of the blended colour is used.
        // With ALBEDO 0.8 and a detail value of 0.5 at full alpha, multiplying gives 0.4.
        switch (detail_blend_mode) {
            case BLEND_MODE_MIX:
                code += "\tvec3 detail = mix(ALBEDO.rgb,detail_tex.rgb,detail_tex.a);\n";
                break;
            case BLEND_MODE_ADD:
                code += "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb+detail_tex.rgb,detail_tex.a);\n";
                break;
            case BLEND_MODE_SUB:
                code += "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb-detail_tex.rgb,detail_tex.a);\n";
                break;
            case BLEND_MODE_MUL:
                code += "\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb*detail_tex.rgb,detail_tex.a);\n";
                break;
            default:
                break;
        }
        code += "\tvec3 detail_norm = mix(NORMALMAP,detail_norm_tex.rgb,detail_tex.a);\n";
        code += "\tNORMALMAP = mix(NORMALMAP,detail_norm,detail_mask_tex.r);\n";
        // The mask's red channel applies the result per pixel: at 0.5 the example's 0.8 and 0.4
        // end up as 0.6.
        code += "\tALBEDO.rgb = mix(ALBEDO.rgb,detail,detail_mask_tex.r);\n";
    }
    if (flags[FLAG_USE_ALPHA_SCISSOR]) {
        code += "\tALPHA_SCISSOR=alpha_scissor_threshold;\n";
    }
    code += "}\n";

    const char *async_token = async_mode == ASYNC_MODE_VISIBLE ? "async_visible"
                              : async_mode == ASYNC_MODE_HIDDEN ? "async_hidden"
                                                                : "";
    // Puts the async mode in front of the blend mode, as in "render_mode async_visible,blend_mix".
    // The comma belongs to the inserted part, because the list that follows starts without one.
    return code.replace_first("render_mode ", String("render_mode ") + async_token + ",");
}

// -- SpatialMaterial: ready-made materials --------------------------------------------------------

RID SpatialMaterial::get_2d_material_rid(bool p_shaded, bool p_transparent, bool p_double_sided, bool p_cut_alpha,
                                         bool p_opaque_prepass, bool p_billboard, bool p_billboard_y,
                                         bool p_no_depth_test, bool p_fixed_size, bool p_albedo_sdf) {
    // Each option has its own bit, in an order that differs from the parameters. Unshaded,
    // transparent and double-sided alone give 2 + 16 = 18. A new option needs a new bit, or two
    // different requests would share one material.
    const uint64_t key = uint64_t(p_shaded) | uint64_t(p_transparent) << 1 | uint64_t(p_cut_alpha) << 2 |
                         uint64_t(p_opaque_prepass) << 3 | uint64_t(p_double_sided) << 4 |
                         uint64_t(p_billboard) << 5 | uint64_t(p_billboard_y) << 6 | uint64_t(p_no_depth_test) << 7 |
                         uint64_t(p_fixed_size) << 8 | uint64_t(p_albedo_sdf) << 9;
    // Equal requests share one material, so changing it through the returned id would affect every
    // other user.
    if (const Ref<SpatialMaterial> *found = materials_for_2d.getptr(key)) {
        return (*found)->get_rid();
    }
    Ref<SpatialMaterial> material;
    material.instance();
    // The parameter asks for shading while the flag turns it off, hence the negation.
    material->set_flag(FLAG_UNSHADED, !p_shaded);
    material->set_feature(FEATURE_TRANSPARENT, p_transparent);
    material->set_cull_mode(p_double_sided ? CULL_DISABLED : CULL_BACK);
    material->set_depth_draw_mode(p_opaque_prepass ? DEPTH_DRAW_ALPHA_OPAQUE_PREPASS : DEPTH_DRAW_OPAQUE_ONLY);
    // Vertex colours are used as an sRGB tint in all variants, so neither flag needs a key bit.
    material->set_flag(FLAG_SRGB_VERTEX_COLOR, true);
    material->set_flag(FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
    material->set_flag(FLAG_USE_ALPHA_SCISSOR, p_cut_alpha);
    material->set_flag(FLAG_DISABLE_DEPTH_TEST, p_no_depth_test);
    material->set_flag(FLAG_FIXED_SIZE, p_fixed_size);
    material->set_flag(FLAG_ALBEDO_TEXTURE_SDF, p_albedo_sdf);
    if (p_billboard || p_billboard_y) {
        material->set_flag(FLAG_BILLBOARD_KEEP_SCALE, true);
        // If both billboard options are set, the one around the Y axis wins.
        material->set_billboard_mode(p_billboard_y ? BILLBOARD_FIXED_Y : BILLBOARD_ENABLED);
    }
    // The map holds the reference that keeps the material, and with it the returned id, valid
    // until finish_shaders clears it.
    materials_for_2d[key] = material;
    // The new material is only queued so far. Flushing now gives it its shader before the id is
    // handed out, and also updates all other materials waiting in the queue.
    flush_dirty_materials();
    return material->get_rid();
}

// -- SpatialMaterial: script interface ------------------------------------------------------------

void SpatialMaterial::_bind_methods() {
    // Features and flags are bound as one indexed pair of methods each. The properties below reuse
    // them by passing the enumeration value.
    ClassDB::bind_method("set_feature", &SpatialMaterial::set_feature);
    ClassDB::bind_method("get_feature", &SpatialMaterial::get_feature);
    ClassDB::bind_method("set_flag", &SpatialMaterial::set_flag);
    ClassDB::bind_method("get_flag", &SpatialMaterial::get_flag);
    ClassDB::bind_method("set_diffuse_mode", &SpatialMaterial::set_diffuse_mode);
    ClassDB::bind_method("get_diffuse_mode", &SpatialMaterial::get_diffuse_mode);
    ClassDB::bind_method("set_specular_mode", &SpatialMaterial::set_specular_mode);
    ClassDB::bind_method("get_specular_mode", &SpatialMaterial::get_specular_mode);
    ClassDB::bind_method("set_blend_mode", &SpatialMaterial::set_blend_mode);
    ClassDB::bind_method("get_blend_mode", &SpatialMaterial::get_blend_mode);
    ClassDB::bind_method("set_cull_mode", &SpatialMaterial::set_cull_mode);
    ClassDB::bind_method("get_cull_mode", &SpatialMaterial::get_cull_mode);
    ClassDB::bind_method("set_depth_draw_mode", &SpatialMaterial::set_depth_draw_mode);
    ClassDB::bind_method("get_depth_draw_mode", &SpatialMaterial::get_depth_draw_mode);
    ClassDB::bind_method("set_line_width", &SpatialMaterial::set_line_width);
    ClassDB::bind_method("get_line_width", &SpatialMaterial::get_line_width);
    ClassDB::bind_method("set_point_size", &SpatialMaterial::set_point_size);
    ClassDB::bind_method("get_point_size", &SpatialMaterial::get_point_size);
    ClassDB::bind_method("set_billboard_mode", &SpatialMaterial::set_billboard_mode);
    ClassDB::bind_method("get_billboard_mode", &SpatialMaterial::get_billboard_mode);
    ClassDB::bind_method("set_grow_enabled", &SpatialMaterial::set_grow_enabled);
    ClassDB::bind_method("is_grow_enabled", &SpatialMaterial::is_grow_enabled);
    ClassDB::bind_method("set_grow", &SpatialMaterial::set_grow);
    ClassDB::bind_method("get_grow", &SpatialMaterial::get_grow);
    ClassDB::bind_method("set_alpha_scissor_threshold", &SpatialMaterial::set_alpha_scissor_threshold);
    ClassDB::bind_method("get_alpha_scissor_threshold", &SpatialMaterial::get_alpha_scissor_threshold);
    ClassDB::bind_method("set_particles_anim_h_frames", &SpatialMaterial::set_particles_anim_h_frames);
    ClassDB::bind_method("get_particles_anim_h_frames", &SpatialMaterial::get_particles_anim_h_frames);
    ClassDB::bind_method("set_particles_anim_v_frames", &SpatialMaterial::set_particles_anim_v_frames);
    ClassDB::bind_method("get_particles_anim_v_frames", &SpatialMaterial::get_particles_anim_v_frames);
    ClassDB::bind_method("set_particles_anim_loop", &SpatialMaterial::set_particles_anim_loop);
    ClassDB::bind_method("get_particles_anim_loop", &SpatialMaterial::get_particles_anim_loop);
    ClassDB::bind_method("set_albedo", &SpatialMaterial::set_albedo);
    ClassDB::bind_method("get_albedo", &SpatialMaterial::get_albedo);
    // Textures follow the same indexed scheme, with the TextureParam as the index.
    ClassDB::bind_method("set_texture", &SpatialMaterial::set_texture);
    ClassDB::bind_method("get_texture", &SpatialMaterial::get_texture);
    ClassDB::bind_method("set_metallic", &SpatialMaterial::set_metallic);
    ClassDB::bind_method("get_metallic", &SpatialMaterial::get_metallic);
    ClassDB::bind_method("set_specular", &SpatialMaterial::set_specular);
    ClassDB::bind_method("get_specular", &SpatialMaterial::get_specular);
    ClassDB::bind_method("set_metallic_texture_channel", &SpatialMaterial::set_metallic_texture_channel);
    ClassDB::bind_method("get_metallic_texture_channel", &SpatialMaterial::get_metallic_texture_channel);
    ClassDB::bind_method("set_roughness", &SpatialMaterial::set_roughness);
    ClassDB::bind_method("get_roughness", &SpatialMaterial::get_roughness);
    ClassDB::bind_method("set_roughness_texture_channel", &SpatialMaterial::set_roughness_texture_channel);
    ClassDB::bind_method("get_roughness_texture_channel", &SpatialMaterial::get_roughness_texture_channel);
    ClassDB::bind_method("set_emission", &SpatialMaterial::set_emission);
    ClassDB::bind_method("get_emission", &SpatialMaterial::get_emission);
    ClassDB::bind_method("set_emission_energy", &SpatialMaterial::set_emission_energy);
    ClassDB::bind_method("get_emission_energy", &SpatialMaterial::get_emission_energy);
    ClassDB::bind_method("set_emission_operator", &SpatialMaterial::set_emission_operator);
    ClassDB::bind_method("get_emission_operator", &SpatialMaterial::get_emission_operator);
    ClassDB::bind_method("set_normal_scale", &SpatialMaterial::set_normal_scale);
    ClassDB::bind_method("get_normal_scale", &SpatialMaterial::get_normal_scale);
    ClassDB::bind_method("set_rim", &SpatialMaterial::set_rim);
    ClassDB::bind_method("get_rim", &SpatialMaterial::get_rim);
    ClassDB::bind_method("set_rim_tint", &SpatialMaterial::set_rim_tint);
    ClassDB::bind_method("get_rim_tint", &SpatialMaterial::get_rim_tint);
    ClassDB::bind_method("set_clearcoat", &SpatialMaterial::set_clearcoat);
    ClassDB::bind_method("get_clearcoat", &SpatialMaterial::get_clearcoat);
    ClassDB::bind_method("set_clearcoat_gloss", &SpatialMaterial::set_clearcoat_gloss);
    ClassDB::bind_method("get_clearcoat_gloss", &SpatialMaterial::get_clearcoat_gloss);
    ClassDB::bind_method("set_anisotropy", &SpatialMaterial::set_anisotropy);
    ClassDB::bind_method("get_anisotropy", &SpatialMaterial::get_anisotropy);
    ClassDB::bind_method("set_ao_light_affect", &SpatialMaterial::set_ao_light_affect);
    ClassDB::bind_method("get_ao_light_affect", &SpatialMaterial::get_ao_light_affect);
    ClassDB::bind_method("set_ao_texture_channel", &SpatialMaterial::set_ao_texture_channel);
    ClassDB::bind_method("get_ao_texture_channel", &SpatialMaterial::get_ao_texture_channel);
    ClassDB::bind_method("set_depth_scale", &SpatialMaterial::set_depth_scale);
    ClassDB::bind_method("get_depth_scale", &SpatialMaterial::get_depth_scale);
    ClassDB::bind_method("set_depth_deep_parallax", &SpatialMaterial::set_depth_deep_parallax);
    ClassDB::bind_method("is_depth_deep_parallax_enabled", &SpatialMaterial::is_depth_deep_parallax_enabled);
    ClassDB::bind_method("set_depth_deep_parallax_min_layers", &SpatialMaterial::set_depth_deep_parallax_min_layers);
    ClassDB::bind_method("get_depth_deep_parallax_min_layers", &SpatialMaterial::get_depth_deep_parallax_min_layers);
    ClassDB::bind_method("set_depth_deep_parallax_max_layers", &SpatialMaterial::set_depth_deep_parallax_max_layers);
    ClassDB::bind_method("get_depth_deep_parallax_max_layers", &SpatialMaterial::get_depth_deep_parallax_max_layers);
    // Bound under the method's long name, while the property further down is called
    // "depth_flip_tangent".
    ClassDB::bind_method("set_depth_deep_parallax_flip_tangent", &SpatialMaterial::set_depth_deep_parallax_flip_tangent);
    ClassDB::bind_method("get_depth_deep_parallax_flip_tangent", &SpatialMaterial::get_depth_deep_parallax_flip_tangent);
    ClassDB::bind_method("set_depth_deep_parallax_flip_binormal", &SpatialMaterial::set_depth_deep_parallax_flip_binormal);
    ClassDB::bind_method("get_depth_deep_parallax_flip_binormal", &SpatialMaterial::get_depth_deep_parallax_flip_binormal);
    ClassDB::bind_method("set_subsurface_scattering_strength", &SpatialMaterial::set_subsurface_scattering_strength);
    ClassDB::bind_method("get_subsurface_scattering_strength", &SpatialMaterial::get_subsurface_scattering_strength);
    ClassDB::bind_method("set_transmission", &SpatialMaterial::set_transmission);
    ClassDB::bind_method("get_transmission", &SpatialMaterial::get_transmission);
    ClassDB::bind_method("set_refraction", &SpatialMaterial::set_refraction);
    ClassDB::bind_method("get_refraction", &SpatialMaterial::get_refraction);
    ClassDB::bind_method("set_refraction_texture_channel", &SpatialMaterial::set_refraction_texture_channel);
    ClassDB::bind_method("get_refraction_texture_channel", &SpatialMaterial::get_refraction_texture_channel);
    ClassDB::bind_method("set_detail_blend_mode", &SpatialMaterial::set_detail_blend_mode);
    ClassDB::bind_method("get_detail_blend_mode", &SpatialMaterial::get_detail_blend_mode);
    ClassDB::bind_method("set_detail_uv", &SpatialMaterial::set_detail_uv);
    ClassDB::bind_method("get_detail_uv", &SpatialMaterial::get_detail_uv);
    ClassDB::bind_method("set_uv1_scale", &SpatialMaterial::set_uv1_scale);
    ClassDB::bind_method("get_uv1_scale", &SpatialMaterial::get_uv1_scale);
    ClassDB::bind_method("set_uv1_offset", &SpatialMaterial::set_uv1_offset);
    ClassDB::bind_method("get_uv1_offset", &SpatialMaterial::get_uv1_offset);
    ClassDB::bind_method("set_uv1_triplanar_blend_sharpness", &SpatialMaterial::set_uv1_triplanar_blend_sharpness);
    ClassDB::bind_method("get_uv1_triplanar_blend_sharpness", &SpatialMaterial::get_uv1_triplanar_blend_sharpness);
    ClassDB::bind_method("set_uv2_scale", &SpatialMaterial::set_uv2_scale);
    ClassDB::bind_method("get_uv2_scale", &SpatialMaterial::get_uv2_scale);
    ClassDB::bind_method("set_uv2_offset", &SpatialMaterial::set_uv2_offset);
    ClassDB::bind_method("get_uv2_offset", &SpatialMaterial::get_uv2_offset);
    ClassDB::bind_method("set_uv2_triplanar_blend_sharpness", &SpatialMaterial::set_uv2_triplanar_blend_sharpness);
    ClassDB::bind_method("get_uv2_triplanar_blend_sharpness", &SpatialMaterial::get_uv2_triplanar_blend_sharpness);
    ClassDB::bind_method("set_proximity_fade", &SpatialMaterial::set_proximity_fade);
    ClassDB::bind_method("is_proximity_fade_enabled", &SpatialMaterial::is_proximity_fade_enabled);
    ClassDB::bind_method("set_proximity_fade_distance", &SpatialMaterial::set_proximity_fade_distance);
    ClassDB::bind_method("get_proximity_fade_distance", &SpatialMaterial::get_proximity_fade_distance);
    ClassDB::bind_method("set_distance_fade", &SpatialMaterial::set_distance_fade);
    ClassDB::bind_method("get_distance_fade", &SpatialMaterial::get_distance_fade);
    ClassDB::bind_method("set_distance_fade_min_distance", &SpatialMaterial::set_distance_fade_min_distance);
    ClassDB::bind_method("get_distance_fade_min_distance", &SpatialMaterial::get_distance_fade_min_distance);
    ClassDB::bind_method("set_distance_fade_max_distance", &SpatialMaterial::set_distance_fade_max_distance);
    ClassDB::bind_method("get_distance_fade_max_distance", &SpatialMaterial::get_distance_fade_max_distance);
    ClassDB::bind_method("set_async_mode", &SpatialMaterial::set_async_mode);
    ClassDB::bind_method("get_async_mode", &SpatialMaterial::get_async_mode);

    const StringName spatial = "SpatialMaterial";
    // The second string is the prefix shared by the group's properties. _validate_property matches
    // many names by prefix as well, so renaming a property can change when it is hidden.
    ClassDB::add_property_group(spatial, "Flags", "flags_");
    // The last argument is the index given to the shared accessors. This property sits among the
    // flags but is a feature, so it uses set_feature.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_transparent", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_TRANSPARENT);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_use_shadow_to_opacity", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_USE_SHADOW_TO_OPACITY);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_unshaded", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_UNSHADED);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_vertex_lighting", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_USE_VERTEX_LIGHTING);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_no_depth_test", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_DISABLE_DEPTH_TEST);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_use_point_size", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_USE_POINT_SIZE);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_world_triplanar", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_TRIPLANAR_USE_WORLD);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_fixed_size", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_FIXED_SIZE);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_albedo_tex_force_srgb", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ALBEDO_TEXTURE_FORCE_SRGB);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_do_not_receive_shadows", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_DONT_RECEIVE_SHADOWS);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_disable_ambient_light", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_DISABLE_AMBIENT_LIGHT);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_ensure_correct_normals", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ENSURE_CORRECT_NORMALS);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "flags_albedo_tex_msdf", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ALBEDO_TEXTURE_SDF);
    ClassDB::add_property_group(spatial, "Vertex Color", "vertex_color");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "vertex_color_use_as_albedo", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ALBEDO_FROM_VERTEX_COLOR);
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "vertex_color_is_srgb", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_SRGB_VERTEX_COLOR);
    ClassDB::add_property_group(spatial, "Parameters", "params_");
    // The position of a name in the hint is the value stored, so the order has to match the
    // enumeration and the name table in _generate_shader_code.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_diffuse_mode", PROPERTY_HINT_ENUM, "Burley,Lambert,Lambert Wrap,Oren Nayar,Toon"), "set_diffuse_mode", "get_diffuse_mode");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_specular_mode", PROPERTY_HINT_ENUM, "SchlickGGX,Blinn,Phong,Toon,Disabled"), "set_specular_mode", "get_specular_mode");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul"), "set_blend_mode", "get_blend_mode");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_cull_mode", PROPERTY_HINT_ENUM, "Back,Front,Disabled"), "set_cull_mode", "get_cull_mode");
    // The fourth entry stands for the alpha pre-pass, written as depth_draw_alpha_prepass in the
    // shader.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_depth_draw_mode", PROPERTY_HINT_ENUM, "Opaque Only,Always,Never,Opaque Pre-Pass"), "set_depth_draw_mode", "get_depth_draw_mode");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "params_line_width", PROPERTY_HINT_RANGE, "0.1,128,0.1"), "set_line_width", "get_line_width");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "params_point_size", PROPERTY_HINT_RANGE, "0.1,128,0.1"), "set_point_size", "get_point_size");
    // The last entry brings the particle animation properties into view.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "params_billboard_mode", PROPERTY_HINT_ENUM, "Disabled,Enabled,Y-Billboard,Particle Billboard"), "set_billboard_mode", "get_billboard_mode");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "params_billboard_keep_scale", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_BILLBOARD_KEEP_SCALE);
    // This is the switch; _validate_property hides "params_grow_amount" by its exact name while it
    // is off.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "params_grow", PROPERTY_HINT_NONE, ""), "set_grow_enabled", "is_grow_enabled");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "params_grow_amount", PROPERTY_HINT_RANGE, "-16,16,0.001"), "set_grow", "get_grow");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "params_use_alpha_scissor", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_USE_ALPHA_SCISSOR);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "params_alpha_scissor_threshold", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_alpha_scissor_threshold", "get_alpha_scissor_threshold");
    ClassDB::add_property_group(spatial, "Particles Anim", "particles_anim_");
    // The lower limit of 1 keeps the editor from entering 0, by which the vertex code would
    // divide.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "particles_anim_h_frames", PROPERTY_HINT_RANGE, "1,128,1"), "set_particles_anim_h_frames", "get_particles_anim_h_frames");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "particles_anim_v_frames", PROPERTY_HINT_RANGE, "1,128,1"), "set_particles_anim_v_frames", "get_particles_anim_v_frames");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "particles_anim_loop", PROPERTY_HINT_NONE, ""), "set_particles_anim_loop", "get_particles_anim_loop");
    ClassDB::add_property_group(spatial, "Albedo", "albedo_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::COLOR, "albedo_color", PROPERTY_HINT_NONE, ""), "set_albedo", "get_albedo");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "albedo_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_ALBEDO);
    ClassDB::add_property_group(spatial, "Metallic", "metallic_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "metallic", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_metallic", "get_metallic");
    // Stored as "metallic_specular" but handled by the specular setter. The prefix places it in
    // the metallic group and hides it along with that group on unshaded materials.
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "metallic_specular", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_specular", "get_specular");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "metallic_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_METALLIC);
    // "Gray" is channel 4, the average of red, green and blue in channel_mask.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "metallic_texture_channel", PROPERTY_HINT_ENUM, "Red,Green,Blue,Alpha,Gray"), "set_metallic_texture_channel", "get_metallic_texture_channel");
    ClassDB::add_property_group(spatial, "Roughness", "roughness_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "roughness", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_roughness", "get_roughness");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "roughness_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_ROUGHNESS);
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "roughness_texture_channel", PROPERTY_HINT_ENUM, "Red,Green,Blue,Alpha,Gray"), "set_roughness_texture_channel", "get_roughness_texture_channel");
    ClassDB::add_property_group(spatial, "Emission", "emission_");
    // Ends in "_enabled", the one form that _validate_property leaves visible while the feature is
    // off. The other feature switches follow the same pattern.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "emission_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_EMISSION);
    // Offered without alpha, as the shader reads only the rgb part of this uniform.
    ClassDB::add_property(spatial, PropertyInfo(Variant::COLOR, "emission", PROPERTY_HINT_COLOR_NO_ALPHA, ""), "set_emission", "get_emission");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "emission_energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"), "set_emission_energy", "get_emission_energy");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "emission_operator", PROPERTY_HINT_ENUM, "Add,Multiply"), "set_emission_operator", "get_emission_operator");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "emission_on_uv2", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_EMISSION_ON_UV2);
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "emission_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_EMISSION);
    ClassDB::add_property_group(spatial, "NormalMap", "normal_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "normal_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_NORMAL_MAPPING);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "normal_scale", PROPERTY_HINT_RANGE, "-16,16,0.01"), "set_normal_scale", "get_normal_scale");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "normal_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_NORMAL);
    ClassDB::add_property_group(spatial, "Rim", "rim_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "rim_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_RIM);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "rim", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_rim", "get_rim");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "rim_tint", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_rim_tint", "get_rim_tint");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "rim_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_RIM);
    ClassDB::add_property_group(spatial, "Clearcoat", "clearcoat_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "clearcoat_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_CLEARCOAT);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "clearcoat", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_clearcoat", "get_clearcoat");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "clearcoat_gloss", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_clearcoat_gloss", "get_clearcoat_gloss");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "clearcoat_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_CLEARCOAT);
    ClassDB::add_property_group(spatial, "Anisotropy", "anisotropy_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "anisotropy_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_ANISOTROPY);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "anisotropy", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_anisotropy", "get_anisotropy");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "anisotropy_flowmap", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_FLOWMAP);
    ClassDB::add_property_group(spatial, "Ambient Occlusion", "ao_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "ao_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_AMBIENT_OCCLUSION);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "ao_light_affect", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_ao_light_affect", "get_ao_light_affect");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "ao_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_AMBIENT_OCCLUSION);
    // A flag, not a feature, but hidden together with the occlusion feature because of its prefix.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "ao_on_uv2", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_AO_ON_UV2);
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "ao_texture_channel", PROPERTY_HINT_ENUM, "Red,Green,Blue,Alpha,Gray"), "set_ao_texture_channel", "get_ao_texture_channel");
    ClassDB::add_property_group(spatial, "Depth", "depth_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "depth_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_DEPTH_MAPPING);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "depth_scale", PROPERTY_HINT_RANGE, "-16,16,0.001"), "set_depth_scale", "get_depth_scale");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "depth_deep_parallax", PROPERTY_HINT_NONE, ""), "set_depth_deep_parallax", "is_depth_deep_parallax_enabled");
    // Shown only with deep parallax on; _validate_property compares these two layer names in full.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "depth_min_layers", PROPERTY_HINT_RANGE, "1,64,1"), "set_depth_deep_parallax_min_layers", "get_depth_deep_parallax_min_layers");
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "depth_max_layers", PROPERTY_HINT_RANGE, "1,64,1"), "set_depth_deep_parallax_max_layers", "get_depth_deep_parallax_max_layers");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "depth_flip_tangent", PROPERTY_HINT_NONE, ""), "set_depth_deep_parallax_flip_tangent", "get_depth_deep_parallax_flip_tangent");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "depth_flip_binormal", PROPERTY_HINT_NONE, ""), "set_depth_deep_parallax_flip_binormal", "get_depth_deep_parallax_flip_binormal");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "depth_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_DEPTH);
    ClassDB::add_property_group(spatial, "Subsurf Scatter", "subsurf_scatter_");
    // The short prefix "subsurf_scatter" is the one in the feature table, unlike the longer names
    // of the methods.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "subsurf_scatter_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_SUBSURACE_SCATTERING);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "subsurf_scatter_strength", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_subsurface_scattering_strength", "get_subsurface_scattering_strength");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "subsurf_scatter_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_SUBSURFACE_SCATTERING);
    ClassDB::add_property_group(spatial, "Transmission", "transmission_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "transmission_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_TRANSMISSION);
    ClassDB::add_property(spatial, PropertyInfo(Variant::COLOR, "transmission", PROPERTY_HINT_COLOR_NO_ALPHA, ""), "set_transmission", "get_transmission");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "transmission_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_TRANSMISSION);
    ClassDB::add_property_group(spatial, "Refraction", "refraction_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "refraction_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_REFRACTION);
    // The property is called "refraction_scale", while setter and uniform are simply named
    // refraction.
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "refraction_scale", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_refraction", "get_refraction");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "refraction_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_REFRACTION);
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "refraction_texture_channel", PROPERTY_HINT_ENUM, "Red,Green,Blue,Alpha,Gray"), "set_refraction_texture_channel", "get_refraction_texture_channel");
    ClassDB::add_property_group(spatial, "Detail", "detail_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "detail_enabled", PROPERTY_HINT_NONE, ""), "set_feature", "get_feature", FEATURE_DETAIL);
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "detail_mask", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_DETAIL_MASK);
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "detail_blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul"), "set_detail_blend_mode", "get_detail_blend_mode");
    // Decides which scale, offset and triplanar switch the detail textures follow.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "detail_uv_layer", PROPERTY_HINT_ENUM, "UV1,UV2"), "set_detail_uv", "get_detail_uv");
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "detail_albedo", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_DETAIL_ALBEDO);
    ClassDB::add_property(spatial, PropertyInfo(Variant::OBJECT, "detail_normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", TEXTURE_DETAIL_NORMAL);
    ClassDB::add_property_group(spatial, "UV1", "uv1_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "uv1_scale", PROPERTY_HINT_NONE, ""), "set_uv1_scale", "get_uv1_scale");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "uv1_offset", PROPERTY_HINT_NONE, ""), "set_uv1_offset", "get_uv1_offset");
    // Changes the text heavily: varyings replace base_uv, so this is a flag with a key bit and not
    // a uniform.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "uv1_triplanar", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_UV1_USE_TRIPLANAR);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "uv1_triplanar_sharpness", PROPERTY_HINT_EXP_EASING, ""), "set_uv1_triplanar_blend_sharpness", "get_uv1_triplanar_blend_sharpness");
    ClassDB::add_property_group(spatial, "UV2", "uv2_");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "uv2_scale", PROPERTY_HINT_NONE, ""), "set_uv2_scale", "get_uv2_scale");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "uv2_offset", PROPERTY_HINT_NONE, ""), "set_uv2_offset", "get_uv2_offset");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "uv2_triplanar", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_UV2_USE_TRIPLANAR);
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "uv2_triplanar_sharpness", PROPERTY_HINT_EXP_EASING, ""), "set_uv2_triplanar_blend_sharpness", "get_uv2_triplanar_blend_sharpness");
    ClassDB::add_property_group(spatial, "Proximity Fade", "proximity_fade_");
    // Spelled "_enable", not "_enabled". Proximity fade is not in the feature table, so the
    // general rule for switches does not apply to it.
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "proximity_fade_enable", PROPERTY_HINT_NONE, ""), "set_proximity_fade", "is_proximity_fade_enabled");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "proximity_fade_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_proximity_fade_distance", "get_proximity_fade_distance");
    ClassDB::add_property_group(spatial, "Distance Fade", "distance_fade_");
    // Any entry but the first makes the two distances below visible and declares their uniforms.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "distance_fade_mode", PROPERTY_HINT_ENUM, "Disabled,PixelAlpha,PixelDither,ObjectDither"), "set_distance_fade", "get_distance_fade");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "distance_fade_min_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_distance_fade_min_distance", "get_distance_fade_min_distance");
    ClassDB::add_property(spatial, PropertyInfo(Variant::REAL, "distance_fade_max_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_distance_fade_max_distance", "get_distance_fade_max_distance");
    // Belongs to no feature and is always shown. The choice ends up as the first render mode in
    // the text.
    ClassDB::add_property(spatial, PropertyInfo(Variant::INT, "async_mode", PROPERTY_HINT_ENUM, "Visible,Hidden"), "set_async_mode", "get_async_mode");
    // The three counts let scripts loop over the indices that set_flag, set_feature and
    // set_texture accept.
    ClassDB::bind_integer_constant(spatial, StringName(), "FLAG_MAX", FLAG_MAX);
    ClassDB::bind_integer_constant(spatial, StringName(), "FEATURE_MAX", FEATURE_MAX);
    ClassDB::bind_integer_constant(spatial, StringName(), "TEXTURE_MAX", TEXTURE_MAX);
}
