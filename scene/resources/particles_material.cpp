/*
 * Turns a set of particle settings into values for the visual server and the text of a particle
 * shader. A setter stores its value and usually sends it as a uniform; one that can change the
 * text also puts the material in a shared queue. flush_dirty_materials drains that queue: each
 * material packs its settings into a key and asks the shared cache for the shader of that key,
 * offering its text generator as a callback. One mutex guards the queue, the cache and the fields
 * behind the key. init_shaders must run before the first material is made, since setters use the
 * interned names without a check.
 */
#include "scene/resources/particles_material.h"

#include "servers/visual_server.h"

// -- Class-wide state -----------------------------------------------------------------------------

// Interned uniform names. The texture of the initial velocity has none: the shader samples it
// under a name no setter sends.
struct ParticlesMaterial::ShaderNames {
    // These strings must match the uniform declarations in _generate_shader_code letter for
    // letter, because the server is told the values by name only.
    StringName direction = "direction";
    StringName spread = "spread";
    StringName flatness = "flatness";
    StringName color = "color_value";
    StringName color_ramp = "color_ramp";
    StringName color_initial_ramp = "color_initial_ramp";
    StringName emission_sphere_radius = "emission_sphere_radius";
    StringName emission_box_extents = "emission_box_extents";
    StringName emission_texture_point_count = "emission_texture_point_count";
    StringName emission_texture_points = "emission_texture_points";
    StringName emission_texture_normal = "emission_texture_normal";
    StringName emission_texture_color = "emission_texture_color";
    // The ring members carry an emission_ prefix that their uniforms lack: emission_ring_height
    // goes out as ring_height. Go by the string, not by the member, when searching the shader
    // text.
    StringName emission_ring_height = "ring_height";
    StringName emission_ring_inner_radius = "ring_inner_radius";
    StringName emission_ring_radius = "ring_radius";
    StringName emission_ring_axis = "ring_axis";
    StringName trail_divisor = "trail_divisor";
    StringName trail_size_modifier = "trail_size_modifier";
    StringName trail_color_modifier = "trail_color_modifier";
    StringName gravity = "gravity";
    StringName lifetime_randomness = "lifetime_randomness";
    // Indexed by Parameter, like the two arrays below and curve_ranges. A new parameter needs an
    // entry at the same position in all four tables, or every later one is sent under its
    // neighbour's name.
    StringName param[PARAM_MAX] = {
        "initial_linear_velocity", "angular_velocity", "orbit_velocity", "linear_accel",
        "radial_accel",            "tangent_accel",    "damping",        "initial_angle",
        "scale",                   "hue_variation",    "anim_speed",     "anim_offset",
    };
    // Each is the name of the value uniform with _random added.
    StringName param_randomness[PARAM_MAX] = {
        "initial_linear_velocity_random", "angular_velocity_random", "orbit_velocity_random",
        "linear_accel_random",            "radial_accel_random",     "tangent_accel_random",
        "damping_random",                 "initial_angle_random",    "scale_random",
        "hue_variation_random",           "anim_speed_random",       "anim_offset_random",
    };
    // Samplers do not always follow the value's name: the angle is sent as initial_angle, but its
    // curve as angle_texture.
    StringName param_texture[PARAM_MAX] = {
        StringName(),            "angular_velocity_texture", "orbit_velocity_texture", "linear_accel_texture",
        "radial_accel_texture",  "tangent_accel_texture",    "damping_texture",        "angle_texture",
        "scale_texture",         "hue_variation_texture",    "anim_speed_texture",     "anim_offset_texture",
    };
};

// Guards the dirty list, the shader cache, each material's current_key and writes to the fields
// that get_shader_key reads. Helpers that run with it held, such as _queue_shader_change_locked
// and _update_shader, do not take it again.
Mutex ParticlesMaterial::material_mutex;
// Null before init_shaders and after finish_shaders. Queueing, flushing and the destructor test
// for that; _update_shader does not, as flush_dirty_materials calls it only with a list in place.
SelfList<ParticlesMaterial>::List *ParticlesMaterial::dirty_materials = nullptr;
// Shared by all materials, so two whose keys are equal can use one shader. That holds only while
// the key covers everything the generator branches on.
KeyedShaderCache<ParticlesMaterial::ShaderKey> ParticlesMaterial::shader_map;
// Dereferenced by _send's callers without a null test, the constructor among them, so no material
// may be made or have a uniform set outside the span from init_shaders to finish_shaders.
ParticlesMaterial::ShaderNames *ParticlesMaterial::shader_names = nullptr;

namespace {

// Tells set_param_texture whether to prepare a newly assigned curve for its parameter, and with
// which limits.
struct CurveRange {
    // When false the curve is left as it came and min and max are not read. That is the case for
    // the first and last parameters, the initial velocity and the animation offset.
    bool fitted;
    // In the parameter's own unit, since the shader adds the curve's value to the parameter
    // without rescaling: -360 to 360 is degrees for the angular velocity. The scale is the
    // exception, where the curve is a factor from 0 to 1.
    float min;
    float max;
};

// The range a default curve gets when a curve texture drives the parameter.
const CurveRange curve_ranges[ParticlesMaterial::PARAM_MAX] = {
    {false, 0, 0},   {true, -360, 360}, {true, -500, 500}, {true, -200, 200},
    {true, -200, 200}, {true, -200, 200}, {true, 0, 100},    {true, -360, 360},
    {true, 0, 1},    {true, -1, 1},     {true, 0, 200},    {false, 0, 0},
};

} // namespace

// Creates the queue and the names. It does not look for an earlier pair, so it is to be called
// once before each finish_shaders.
void ParticlesMaterial::init_shaders() {
    MutexLock lock(material_mutex);
    dirty_materials = memnew(SelfList<ParticlesMaterial>::List);
    shader_names = memnew(ShaderNames);
}

// The cached shaders stay: materials still alive keep naming them.
void ParticlesMaterial::finish_shaders() {
    // Held for the whole teardown, so no other thread can queue or flush against a list that is
    // half gone.
    MutexLock lock(material_mutex);
    if (dirty_materials) {
        // A list that still holds materials reports it and unlinks them as it goes.
        memdelete(dirty_materials);
        // The null is what later calls look for: a material that outlives this point neither
        // queues itself nor tries to unlink itself in its destructor.
        dirty_materials = nullptr;
    }
    if (shader_names) {
        memdelete(shader_names);
        shader_names = nullptr;
    }
}

// Brings every queued material up to date in one go. Setters may have run many times since the
// last flush; each material is still handled once, with the settings it has now.
void ParticlesMaterial::flush_dirty_materials() {
    MutexLock lock(material_mutex);
    // Nothing to do before init_shaders or after finish_shaders.
    if (!dirty_materials) {
        return;
    }
    // Ends only because _update_shader unlinks the head it is called on. An early return there
    // before the removal would make this loop endless with the mutex held.
    while (dirty_materials->first()) {
        dirty_materials->first()->self()->_update_shader();
    }
}

// For callers that do not hold the mutex. The constructor, which does, calls the variant below
// directly.
void ParticlesMaterial::queue_shader_change() {
    MutexLock lock(material_mutex);
    _queue_shader_change_locked();
}

void ParticlesMaterial::_queue_shader_change_locked() {
    // The flag keeps the setters called during construction from queueing a half-built material.
    // The membership test makes repeated changes cheap: three set_flag calls before a flush leave
    // one entry and lead to one shader update.
    if (is_initialized && dirty_materials && !element.in_list()) {
        dirty_materials->add(&element);
    }
}

// Locks because flushes and destructors change the cache under the same mutex, possibly on another
// thread.
int32_t ParticlesMaterial::_get_shader_users(ShaderKey p_key) {
    MutexLock lock(material_mutex);
    return int32_t(shader_map.users(p_key));
}

// The key handed to the cache as the present one, not the key the settings would give now. The two
// can differ from a setter call until the next flush, and a new material has INVALID_KEY until its
// first flush.
ParticlesMaterial::ShaderKey ParticlesMaterial::_get_current_shader_key() const {
    MutexLock lock(material_mutex);
    return current_key;
}

// True from the first queueing change until a flush or finish_shaders unlinks the material.
bool ParticlesMaterial::is_queued_for_shader_change() const {
    MutexLock lock(material_mutex);
    return element.in_list();
}

// Packs whatever can change the shader text into bits: textures of the parameters from bit 0,
// colour ramps at 16 and 17, flags from 18, the shape from 22, trail modifiers at 25 and 26, the
// point colours at 28. With only a scale curve (index 8) and a colour ramp set, and a shape value
// of 0, the key is 256 + 65536 = 65792. A new branch in the generator needs a bit here.
ParticlesMaterial::ShaderKey ParticlesMaterial::get_shader_key() const {
    ShaderKey key = 0;
    for (int i = 0; i < PARAM_MAX; i++) {
        // Only the presence of a texture counts. Replacing one curve by another gives the same
        // key, and the new texture reaches the shader as a uniform. The parameters must stay below
        // bit 16, where the ramps start.
        key |= ShaderKey(param_textures[i].is_valid()) << i;
    }
    key |= ShaderKey(color_ramp.is_valid()) << 16;
    key |= ShaderKey(color_initial_ramp.is_valid()) << 17;
    for (int i = 0; i < FLAG_MAX; i++) {
        // There is room for four flags before the shape begins at bit 22.
        key |= ShaderKey(flags[i]) << (18 + i);
    }
    // Three bits, 22 to 24, so a shape value above 7 would spill into the trail bits.
    key |= ShaderKey(emission_shape) << 22;
    key |= ShaderKey(trail_size_modifier.is_valid()) << 25;
    key |= ShaderKey(trail_color_modifier.is_valid()) << 26;
    // The colour texture appears in the text only for shapes that emit from points. Leaving the
    // bit clear for the point, sphere and box shapes lets those materials share a shader whether
    // or not a colour texture is assigned.
    key |= ShaderKey(emission_shape > EMISSION_SHAPE_BOX && emission_color_texture.is_valid()) << 28;
    return key;
}

// Runs with the mutex held, for a material that is in the list.
void ParticlesMaterial::_update_shader() {
    // Unlinking comes first and is also what moves the loop in flush_dirty_materials forward.
    dirty_materials->remove(&element);

    // The text is offered as a callback instead of a finished string, because building it is the
    // costly part and is pointless for a key whose shader already exists. The callback reads this
    // material's fields, which is why setters change them under the mutex.
    shader_map.switch_to(get_rid(), current_key, get_shader_key(), [this]() { return _generate_shader_code(); });
}

// -- Construction and values ----------------------------------------------------------------------

ParticlesMaterial::ParticlesMaterial() : element(this) {
    // Defaults go through the setters, not straight into the fields, so that the server receives
    // the uniforms as well.
    set_direction(Vector3(1, 0, 0));
    set_spread(45);
    set_flatness(0);
    for (int i = 0; i < PARAM_MAX; i++) {
        // The scale multiplies the particle's size, so its neutral value is 1; the other
        // parameters are added to something or are a speed or an angle, where 0 means no effect.
        set_param(Parameter(i), i == PARAM_SCALE ? 1 : 0);
    }
    // The shape has no uniform. It acts only through the shader text, so storing it is enough
    // here.
    emission_shape = EMISSION_SHAPE_POINT;
    queue_shader_change(); // not initialised yet: nothing is queued
    set_emission_sphere_radius(1);
    set_emission_box_extents(Vector3(1, 1, 1));
    set_trail_divisor(1);
    set_gravity(Vector3(0, -9.8f, 0));
    set_lifetime_randomness(0);
    emission_point_count = 1;
    // The ring's defaults repeat those written into the shader's declarations for the ring shape:
    // height 1, inner radius 0, radius 2, axis Z. Change both together.
    set_emission_ring_height(1);
    set_emission_ring_inner_radius(0);
    set_emission_ring_radius(2);
    set_emission_ring_axis(Vector3(0, 0, 1));
    for (int i = 0; i < PARAM_MAX; i++) {
        set_param_randomness(Parameter(i), 0);
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        // Like the shape, flags are never sent; they only choose between pieces of shader text.
        flags[i] = false;
    }
    set_color(Color(1, 1, 1, 1));

    // Held to the end of the constructor, which is why the last line uses the variant that does
    // not lock.
    MutexLock lock(material_mutex);
    // Marks that no shader has been chosen yet, to be replaced through the first flush.
    current_key = INVALID_KEY;
    // Must be set before the call below, which ignores a material that is not initialised.
    is_initialized = true;
    _queue_shader_change_locked();
}

// Gives up the material's use of its cached shader and leaves the queue in one locked step, so
// that a flush on another thread cannot pick up a material that is being destroyed.
ParticlesMaterial::~ParticlesMaterial() {
    {
        MutexLock lock(material_mutex);
        shader_map.release(get_rid(), current_key);
        // After finish_shaders the list is gone, and with it any need to unlink.
        if (element.in_list() && dirty_materials) {
            dirty_materials->remove(&element);
        }
    }
    // Done outside the lock: dropping a last reference runs the texture's destructor, which should
    // not happen while other materials wait for the mutex.
    for (int i = PARAM_MAX - 1; i >= 0; i--) {
        param_textures[i].unref();
    }
}

// Sends a value whether or not the present shader declares it. The constructor, for example, sends
// the box extents although the default shape declares no such uniform; the value is then already
// there if the shape changes later.
void ParticlesMaterial::_send(const StringName &p_name, const Variant &p_value) {
    VisualServer::get_singleton()->material_set_param(get_rid(), p_name, p_value);
}

// Stores a texture whose presence is part of the key. The lock is needed because a flush on
// another thread may be reading the field in get_shader_key or in the generator.
void ParticlesMaterial::_store_texture(Ref<Texture> &r_field, const Ref<Texture> &p_texture) {
    MutexLock lock(material_mutex);
    if (r_field != p_texture) {
        r_field = p_texture;
    }
}

// Gives a curve texture a default curve over the stated range. No texture, or one of another kind,
// comes out of the conversion as null and is left alone.
void ParticlesMaterial::fit_curve_range(const Ref<Texture> &p_texture, float p_min, float p_max) {
    Ref<CurveTexture> curve_texture = p_texture;
    if (curve_texture.is_null()) {
        return;
    }
    curve_texture->ensure_default_curve(p_min, p_max);
}

// Defines a setter for a value that lives only in a uniform: keep it, send it, done. None of these
// queue a shader change, so a setting that alters the shader text must not be written with this
// macro.
#define UNIFORM_SETTER(m_setter, m_type, m_field, m_name)                                                              \
    void ParticlesMaterial::m_setter(m_type p_value) {                                                                 \
        m_field = p_value;                                                                                             \
        _send(shader_names->m_name, p_value);                                                                          \
    }

// The third argument is the field and the fourth the member of ShaderNames, which differ for the
// point count: emission_point_count is sent through emission_texture_point_count.
UNIFORM_SETTER(set_direction, const Vector3 &, direction, direction)
UNIFORM_SETTER(set_spread, float, spread, spread)
UNIFORM_SETTER(set_flatness, float, flatness, flatness)
UNIFORM_SETTER(set_emission_sphere_radius, float, emission_sphere_radius, emission_sphere_radius)
UNIFORM_SETTER(set_emission_box_extents, const Vector3 &, emission_box_extents, emission_box_extents)
UNIFORM_SETTER(set_emission_point_count, int, emission_point_count, emission_texture_point_count)
UNIFORM_SETTER(set_emission_ring_radius, float, emission_ring_radius, emission_ring_radius)
UNIFORM_SETTER(set_emission_ring_inner_radius, float, emission_ring_inner_radius, emission_ring_inner_radius)
UNIFORM_SETTER(set_emission_ring_height, float, emission_ring_height, emission_ring_height)
UNIFORM_SETTER(set_emission_ring_axis, const Vector3 &, emission_ring_axis, emission_ring_axis)
UNIFORM_SETTER(set_trail_divisor, int, trail_divisor, trail_divisor)
UNIFORM_SETTER(set_lifetime_randomness, float, lifetime_randomness, lifetime_randomness)

// The colour reaches the server before the material keeps it, unlike the uniforms above.
void ParticlesMaterial::set_color(const Color &p_color) {
    _send(shader_names->color, p_color);
    color = p_color;
}

#undef UNIFORM_SETTER

// The shader normalises gravity for the tangential acceleration: a zero vector would give NaN.
void ParticlesMaterial::set_gravity(const Vector3 &p_gravity) {
    gravity = p_gravity;
    // Only the copy that is sent gets nudged, so the field still holds the zero the caller gave.
    // The nudged vector normalises to (0, -1, 0), which makes straight down the reference for
    // tangential acceleration, while its own pull of 0.000001 is negligible.
    Vector3 sent = p_gravity;
    if (sent == Vector3(0, 0, 0)) {
        sent.y = -1e-6f;
    }
    _send(shader_names->gravity, sent);
}

// Changes a number the shader reads, not its text, so there is no lock and no queueing. An index
// out of range is reported and changes nothing.
void ParticlesMaterial::set_param(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    params[p_param] = p_value;
    _send(shader_names->param[p_param], p_value);
}

float ParticlesMaterial::get_param(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return params[p_param];
}

// The ratio is how far chance may move a parameter, usually as mix(1.0, random, ratio). A value of
// 10 with ratio 0.5 and a random 0.2 gives 10 * 0.6 = 6. Scale, angular velocity and hue use other
// forms in the shader. The ratio is not clamped here.
void ParticlesMaterial::set_param_randomness(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    param_randomness[p_param] = p_value;
    _send(shader_names->param_randomness[p_param], p_value);
}

float ParticlesMaterial::get_param_randomness(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return param_randomness[p_param];
}

// Sets the curve that varies a parameter over a particle's life: the texture is stored under the
// lock, sent where it has a uniform name, fitted to the parameter's range, and the material is
// queued because the shader declares a sampler only for parameters that have one.
void ParticlesMaterial::set_param_texture(Parameter p_param, const Ref<Texture> &p_texture) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    _store_texture(param_textures[p_param], p_texture);
    if (p_param != PARAM_INITIAL_LINEAR_VELOCITY) {
        _send(shader_names->param_texture[p_param], Variant(p_texture.ptr()));
    }
    // The angular velocity, for instance, gets -360 to 360, and the damping 0 to 100, so that a
    // fresh curve spans useful values.
    if (curve_ranges[p_param].fitted) {
        fit_curve_range(p_texture, curve_ranges[p_param].min, curve_ranges[p_param].max);
    }
    // Queued even if one texture merely replaces another. The key then stays as it was, and the
    // text is the same.
    queue_shader_change();
}

Ref<Texture> ParticlesMaterial::get_param_texture(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, Ref<Texture>());
    return param_textures[p_param];
}

// With a ramp the shader samples the particle's colour by age. Its presence adds a sampler and
// changes the COLOR line, hence the queueing after the texture is stored.
void ParticlesMaterial::set_color_ramp(const Ref<Texture> &p_texture) {
    _store_texture(color_ramp, p_texture);
    _send(shader_names->color_ramp, Variant(p_texture.ptr()));
    queue_shader_change();
}

// Unlike color_ramp this one is sampled at a random position that stays fixed for the particle,
// giving each a starting tint that multiplies its colour.
void ParticlesMaterial::set_color_initial_ramp(const Ref<Texture> &p_texture) {
    _store_texture(color_initial_ramp, p_texture);
    _send(shader_names->color_initial_ramp, Variant(p_texture.ptr()));
    queue_shader_change();
}

void ParticlesMaterial::set_flag(Flags p_flag, bool p_enable) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    {
        // The inner block releases the mutex before queue_shader_change takes it again.
        MutexLock lock(material_mutex);
        flags[p_flag] = p_enable;
    }
    queue_shader_change();
}

bool ParticlesMaterial::get_flag(Flags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void ParticlesMaterial::set_emission_shape(EmissionShape p_shape) {
    // Keeps EMISSION_SHAPE_MAX out of the field, so the generator's cases for it are there only to
    // cover the enum.
    ERR_FAIL_INDEX(p_shape, EMISSION_SHAPE_MAX);
    {
        // As in set_flag, the lock ends with the block, before the queueing call locks again.
        MutexLock lock(material_mutex);
        emission_shape = p_shape;
    }
    queue_shader_change();
}

void ParticlesMaterial::set_emission_point_texture(const Ref<Texture> &p_points) {
    // No lock and no queueing: the shader declares this sampler by the emission shape alone, so
    // whether a texture is present does not enter the key. The same goes for the normals below.
    emission_point_texture = p_points;
    _send(shader_names->emission_texture_points, Variant(p_points.ptr()));
}

void ParticlesMaterial::set_emission_normal_texture(const Ref<Texture> &p_normals) {
    emission_normal_texture = p_normals;
    _send(shader_names->emission_texture_normal, Variant(p_normals.ptr()));
}

void ParticlesMaterial::set_emission_color_texture(const Ref<Texture> &p_colors) {
    // In contrast to the points and normals, the presence of colours changes the text, so this
    // field is stored under the lock and the material queued.
    _store_texture(emission_color_texture, p_colors);
    _send(shader_names->emission_texture_color, Variant(p_colors.ptr()));
    queue_shader_change();
}

void ParticlesMaterial::set_trail_size_modifier(const Ref<CurveTexture> &p_trail_size_modifier) {
    {
        // Written out instead of using _store_texture, which takes a reference to a Ref<Texture>
        // and cannot bind to this field's narrower type.
        MutexLock lock(material_mutex);
        if (trail_size_modifier != p_trail_size_modifier) {
            trail_size_modifier = p_trail_size_modifier;
        }
    }
    if (p_trail_size_modifier.is_valid()) {
        // The curve is a factor on the particle's size along the trail, so 0 to 1 runs from
        // nothing to full size.
        p_trail_size_modifier->ensure_default_curve(0, 1);
    }
    _send(shader_names->trail_size_modifier, Variant(p_trail_size_modifier.ptr()));
    queue_shader_change();
}

void ParticlesMaterial::set_trail_color_modifier(const Ref<GradientTexture> &p_trail_color_modifier) {
    {
        MutexLock lock(material_mutex);
        if (trail_color_modifier != p_trail_color_modifier) {
            trail_color_modifier = p_trail_color_modifier;
        }
    }
    // The shader samples the gradient only while trail_divisor is above 1, so setting it has no
    // visible effect without trails.
    _send(shader_names->trail_color_modifier, Variant(p_trail_color_modifier.ptr()));
    queue_shader_change();
}

// -- What is shown and stored ---------------------------------------------------------------------

// Replaces the base's filter: next_pass stays listed although no next pass is allowed.
void ParticlesMaterial::_validate_property(PropertyInfo &r_property) const {
    // Properties are matched by their registered names, so a rename in _bind_methods has to be
    // repeated here. A usage of 0 takes a property out of both the editor and the saved file:
    // settings of a shape that is not selected are not stored.
    const String &name = r_property.name;
    const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
    if (name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) {
        r_property.usage = 0;
    }
    if (name == "emission_box_extents" && emission_shape != EMISSION_SHAPE_BOX) {
        r_property.usage = 0;
    }
    if ((name == "emission_point_texture" || name == "emission_color_texture") && !points) {
        r_property.usage = 0;
    }
    if (name == "emission_normal_texture" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS) {
        r_property.usage = 0;
    }
    if (name == "emission_point_count" && !points) {
        r_property.usage = 0;
    }
    // The prefix covers the radius, inner radius, height and axis at once.
    if (name.begins_with("emission_ring_") && emission_shape != EMISSION_SHAPE_RING) {
        r_property.usage = 0;
    }
    // Covers the orbit velocity, its randomness and its curve. The shader applies orbiting only in
    // its flat form, so they are hidden while motion in Z is allowed.
    if (name.begins_with("orbit_") && !flags[FLAG_DISABLE_Z]) {
        r_property.usage = 0;
    }
}

// -- The shader text ------------------------------------------------------------------------------

String ParticlesMaterial::_generate_shader_code() const {
    // Builds the whole shader as text from the settings alone. Every condition used in this method
    // must be reflected in get_shader_key, otherwise two materials with the same key would share a
    // text that suits only one of them.
    const bool flat = flags[FLAG_DISABLE_Z];
    const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
    const auto has = [this](Parameter p_param) { return param_textures[p_param].is_valid(); };

    String code = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's ParticlesMaterial.\n\n";
    code += "shader_type particles;\n";

    // Declared in every variant, whatever the settings, so the code further down may use these
    // names without a condition.
    code += "uniform vec3 direction;\n";
    code += "uniform float spread;\n";
    code += "uniform float flatness;\n";
    code += "uniform float initial_linear_velocity;\n";
    code += "uniform float initial_angle;\n";
    code += "uniform float angular_velocity;\n";
    code += "uniform float orbit_velocity;\n";
    code += "uniform float linear_accel;\n";
    code += "uniform float radial_accel;\n";
    code += "uniform float tangent_accel;\n";
    code += "uniform float damping;\n";
    code += "uniform float scale;\n";
    code += "uniform float hue_variation;\n";
    code += "uniform float anim_speed;\n";
    code += "uniform float anim_offset;\n";
    code += "uniform float initial_linear_velocity_random;\n";
    code += "uniform float initial_angle_random;\n";
    code += "uniform float angular_velocity_random;\n";
    code += "uniform float orbit_velocity_random;\n";
    code += "uniform float linear_accel_random;\n";
    code += "uniform float radial_accel_random;\n";
    code += "uniform float tangent_accel_random;\n";
    code += "uniform float damping_random;\n";
    code += "uniform float scale_random;\n";
    code += "uniform float hue_variation_random;\n";
    code += "uniform float anim_speed_random;\n";
    code += "uniform float anim_offset_random;\n";
    code += "uniform float lifetime_randomness;\n";

    // Only the chosen shape's uniforms are declared, which is why the second switch over the shape
    // must use no others.
    switch (emission_shape) {
        case EMISSION_SHAPE_POINT:
        case EMISSION_SHAPE_MAX:
            break;
        case EMISSION_SHAPE_SPHERE:
            code += "uniform float emission_sphere_radius;\n";
            break;
        case EMISSION_SHAPE_BOX:
            code += "uniform vec3 emission_box_extents;\n";
            break;
        case EMISSION_SHAPE_DIRECTED_POINTS:
            // Directed points need everything plain points need plus the normals, so this case
            // adds its sampler and falls through.
            code += "uniform sampler2D emission_texture_normal : hint_black;\n";
            [[fallthrough]];
        case EMISSION_SHAPE_POINTS:
            code += "uniform sampler2D emission_texture_points : hint_black;\n";
            code += "uniform int emission_texture_point_count;\n";
            if (emission_color_texture.is_valid()) {
                code += "uniform sampler2D emission_texture_color : hint_white;\n";
            }
            break;
        case EMISSION_SHAPE_RING:
            // The initial values equal the constructor's defaults for the ring.
            code += "uniform float ring_radius = 2.0;\n";
            code += "uniform float ring_height = 1.0;\n";
            code += "uniform float ring_inner_radius = 0.0;\n";
            code += "uniform vec3 ring_axis = vec3(0.0, 0.0, 1.0);\n";
            break;
    }

    code += "uniform vec4 color_value : hint_color;\n";
    code += "uniform int trail_divisor;\n";
    code += "uniform vec3 gravity;\n";

    if (color_ramp.is_valid()) {
        code += "uniform sampler2D color_ramp;\n";
    }
    if (color_initial_ramp.is_valid()) {
        code += "uniform sampler2D color_initial_ramp;\n";
    }
    // The initial velocity samples under its own name; the orbit comes before the angular
    // velocity in the declarations.
    static const struct {
        Parameter param;
        const char *line;
    } samplers[] = {
        {PARAM_INITIAL_LINEAR_VELOCITY, "uniform sampler2D linear_velocity_texture;\n"},
        {PARAM_ORBIT_VELOCITY, "uniform sampler2D orbit_velocity_texture;\n"},
        {PARAM_ANGULAR_VELOCITY, "uniform sampler2D angular_velocity_texture;\n"},
        {PARAM_LINEAR_ACCEL, "uniform sampler2D linear_accel_texture;\n"},
        {PARAM_RADIAL_ACCEL, "uniform sampler2D radial_accel_texture;\n"},
        {PARAM_TANGENTIAL_ACCEL, "uniform sampler2D tangent_accel_texture;\n"},
        {PARAM_DAMPING, "uniform sampler2D damping_texture;\n"},
        {PARAM_ANGLE, "uniform sampler2D angle_texture;\n"},
        {PARAM_SCALE, "uniform sampler2D scale_texture;\n"},
        {PARAM_HUE_VARIATION, "uniform sampler2D hue_variation_texture;\n"},
        {PARAM_ANIM_SPEED, "uniform sampler2D anim_speed_texture;\n"},
        {PARAM_ANIM_OFFSET, "uniform sampler2D anim_offset_texture;\n"},
    };
    // Declares a sampler only where a texture is set. The code that samples it tests the same
    // condition through has(), so no undeclared sampler is used.
    for (const auto &sampler : samplers) {
        if (has(sampler.param)) {
            code += sampler.line;
        }
    }
    if (trail_size_modifier.is_valid()) {
        code += "uniform sampler2D trail_size_modifier;\n";
    }
    if (trail_color_modifier.is_valid()) {
        code += "uniform sampler2D trail_color_modifier;\n";
    }

    // Utility functions.
    code += "\n\n";
    // A multiplicative generator: the new seed is 16807 * s modulo 2147483647. Splitting s by
    // 127773 keeps each product inside 32 bits, which works because 16807 * 127773 + 2836 =
    // 2147483647. From seed 1 the next is 16807, and the value returned is 16807 / 65535, about
    // 0.256.
    code += "float rand_from_seed(inout uint seed) {\n";
    code += "\tint k;\n";
    code += "\tint s = int(seed);\n";
    // Zero would reproduce itself for ever and every draw would be 0, so it is replaced by another
    // seed.
    code += "\tif (s == 0)\n";
    code += "\ts = 305420679;\n";
    code += "\tk = s / 127773;\n";
    code += "\ts = 16807 * (s - k * 127773) - 2836 * k;\n";
    // The subtraction can fall below zero; adding the modulus brings the seed back into range.
    code += "\tif (s < 0)\n";
    code += "\t\ts += 2147483647;\n";
    // The seed is an inout argument, so every call advances it. The order of the draws is
    // therefore part of the result: inserting one shifts all that follow on the same seed.
    code += "\tseed = uint(s);\n";
    // Uses the low 16 bits divided by 65535, so both 0.0 and exactly 1.0 can occur. Code that
    // turns the result into an index has to allow for 1.0.
    code += "\treturn float(seed % uint(65536)) / 65535.0;\n";
    code += "}\n";
    code += "\n";
    code += "float rand_from_seed_m1_p1(inout uint seed) {\n";
    code += "\treturn rand_from_seed(seed) * 2.0 - 1.0;\n";
    code += "}\n";
    code += "\n";
    // Scatters neighbouring particle numbers over the seed range. Fed directly, seeds n and n + 1
    // would give first draws about 0.256 apart, a visible pattern between neighbours.
    code += "uint hash(uint x) {\n";
    code += "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n";
    code += "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n";
    code += "\tx = (x >> uint(16)) ^ x;\n";
    code += "\treturn x;\n";
    code += "}\n";
    code += "\n";

    // Per-particle random values and the restart branch.
    code += "void vertex() {\n";
    // Particles of one trail share a number and with it all their random values. With a divisor of
    // 4, particles 8 to 11 all get number 2. The shader divides by this, so the divisor must be at
    // least 1.
    code += "\tuint base_number = NUMBER / uint(trail_divisor);\n";
    // Computed afresh on every run from values that do not depend on the particle's age, so the
    // draws below come out the same each frame while RANDOM_SEED stays the same. That is how a
    // particle keeps its random angle, scale and hue without storing them.
    code += "\tuint alt_seed = hash(base_number + uint(1) + RANDOM_SEED);\n";
    code += "\tfloat angle_rand = rand_from_seed(alt_seed);\n";
    code += "\tfloat scale_rand = rand_from_seed(alt_seed);\n";
    code += "\tfloat hue_rot_rand = rand_from_seed(alt_seed);\n";
    code += "\tfloat anim_offset_rand = rand_from_seed(alt_seed);\n";
    if (color_initial_ramp.is_valid()) {
        // This draw exists only with an initial ramp, so assigning one also shifts the later draws
        // from the same seed, such as the choice of emission point.
        code += "\tfloat color_initial_rand = rand_from_seed(alt_seed);\n";
    }
    code += "\tfloat pi = 3.14159;\n";
    code += "\tfloat degree_to_rad = pi / 180.0;\n";
    code += "\n";
    if (points) {
        // Picks a texel index. A draw of exactly 1.0 with 100 points would give 100, one past the
        // end, and min brings it back to 99. As the seed repeats each frame, so does the index,
        // which lets the colour lookup near the end reuse it.
        code += "\tint point = min(emission_texture_point_count - 1, int(rand_from_seed(alt_seed) * "
                "float(emission_texture_point_count)));\n";
        code += "\tivec2 emission_tex_size = textureSize(emission_texture_points, 0);\n";
        // Turns the index into a column and a row. In a texture 64 wide, point 130 is at (2, 2).
        code += "\tivec2 emission_tex_ofs = ivec2(point % emission_tex_size.x, point / emission_tex_size.x);\n";
    }
    code += "\tbool restart = false;\n";
    code += "\tfloat tv = 0.0;\n";
    // CUSTOM carries the particle's state between frames: x the angle in radians, y the age as a
    // fraction of LIFETIME, z the animation position, w the age at which this particle ends.
    // Passing w starts it again.
    code += "\tif (CUSTOM.y > CUSTOM.w) {\n";
    code += "\t\trestart = true;\n";
    code += "\t\ttv = 1.0;\n";
    code += "\t}\n\n";
    code += "\tif (RESTART || restart) {\n";
    // A second random stream, with another offset, for values needed only at birth: direction,
    // speed, lifetime and position. Values that later frames must reproduce use alt_seed instead.
    code += "\t\tuint alt_restart_seed = hash(base_number + uint(301184) + RANDOM_SEED);\n";
    // At birth the curves are read at their left edge, age 0. Without a texture the variable is
    // still declared, as 0.0, so that later expressions need no variants.
    code += has(PARAM_INITIAL_LINEAR_VELOCITY)
                    ? "\t\tfloat tex_linear_velocity = textureLod(linear_velocity_texture, vec2(0.0, 0.0), 0.0).r;\n"
                    : "\t\tfloat tex_linear_velocity = 0.0;\n";
    code += has(PARAM_ANGLE) ? "\t\tfloat tex_angle = textureLod(angle_texture, vec2(0.0, 0.0), 0.0).r;\n"
                             : "\t\tfloat tex_angle = 0.0;\n";
    code += has(PARAM_ANIM_OFFSET)
                    ? "\t\tfloat tex_anim_offset = textureLod(anim_offset_texture, vec2(0.0, 0.0), 0.0).r;\n"
                    : "\t\tfloat tex_anim_offset = 0.0;\n";
    code += "\t\tfloat spread_rad = spread * degree_to_rad;\n";

    code += "\t\t{\n";
    if (flat) {
        // Flat emission needs a single angle within plus or minus spread, added to the angle of
        // direction in the XY plane.
        code += "\t\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_restart_seed) * spread_rad;\n";
        // With x at 0 the sign of y decides: (0, 1) gives plus 90 degrees and (0, -1) minus 90. A
        // zero direction gives angle 0, which is along +X.
        code += "\t\t\tangle1_rad += direction.x != 0.0 ? atan(direction.y, direction.x) : sign(direction.y) * (pi / "
                "2.0);\n";
        code += "\t\t\tvec3 rot = vec3(cos(angle1_rad), sin(angle1_rad), 0.0);\n";
        // With a speed of 10, a ratio of 0.5 and a draw of 0.4, the factor is 0.7 and the particle
        // starts at 7.
        code += "\t\t\tVELOCITY = rot * initial_linear_velocity * mix(1.0, rand_from_seed(alt_restart_seed), "
                "initial_linear_velocity_random);\n";
    } else {
        code += "\t\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_restart_seed) * spread_rad;\n";
        // Flatness shrinks only the second angle. At 1 it is always 0, and the spread becomes a
        // flat fan instead of a cone.
        code += "\t\t\tfloat angle2_rad = rand_from_seed_m1_p1(alt_restart_seed) * spread_rad * (1.0 - flatness);\n";
        code += "\t\t\tvec3 direction_xz = vec3(sin(angle1_rad), 0.0, cos(angle1_rad));\n";
        code += "\t\t\tvec3 direction_yz = vec3(0.0, sin(angle2_rad), cos(angle2_rad));\n";
        // Dividing z by its own square root leaves the square root, 0.5 becoming about 0.707,
        // which evens out the spread of directions. The max keeps a z of 0 from dividing by zero.
        code += "\t\t\tdirection_yz.z = direction_yz.z / max(0.0001,sqrt(abs(direction_yz.z))); // better uniform "
                "distribution\n";
        // The direction is first built around +Z, so two zero angles give (0, 0, 1); the lines
        // below turn that axis onto the wanted direction.
        code += "\t\t\tvec3 spread_direction = vec3(direction_xz.x * direction_yz.z, direction_yz.y, direction_xz.z * "
                "direction_yz.z);\n";
        // Normalising a zero vector gives no usable direction, so +Z stands in for it.
        code += "\t\t\tvec3 direction_nrm = length(direction) > 0.0 ? normalize(direction) : vec3(0.0, 0.0, 1.0);\n";
        code += "\t\t\t// rotate spread to direction\n";
        code += "\t\t\tvec3 binormal = cross(vec3(0.0, 1.0, 0.0), direction_nrm);\n";
        // For a direction along Y the cross product above vanishes and could not be normalised, so
        // another axis perpendicular to Y is used.
        code += "\t\t\tif (length(binormal) < 0.0001) {\n";
        code += "\t\t\t\t// direction is parallel to Y. Choose Z as the binormal.\n";
        code += "\t\t\t\tbinormal = vec3(0.0, 0.0, 1.0);\n";
        code += "\t\t\t}\n";
        code += "\t\t\tbinormal = normalize(binormal);\n";
        code += "\t\t\tvec3 normal = cross(binormal, direction_nrm);\n";
        // Reads the spread direction as coordinates along binormal, normal and direction. Its z
        // part goes to direction_nrm, so without spread the particle flies exactly that way.
        code += "\t\t\tspread_direction = binormal * spread_direction.x + normal * spread_direction.y + direction_nrm "
                "* spread_direction.z;\n";
        code += "\t\t\tVELOCITY = spread_direction * initial_linear_velocity * mix(1.0, "
                "rand_from_seed(alt_restart_seed), initial_linear_velocity_random);\n";
    }
    code += "\t\t}\n";

    // The same formula stands in the branch for later frames, where spin is added. Keep the two
    // alike, or the particle jumps in its second frame.
    code += "\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n";
    code += "\t\tCUSTOM.x = base_angle * degree_to_rad;\n";
    code += "\t\tCUSTOM.y = 0.0;\n";
    // Shortens the life by chance: with a lifetime randomness of 0.5 and a draw of 0.6, w is 0.7
    // and the particle ends at 70 percent of LIFETIME.
    code += "\t\tCUSTOM.w = (1.0 - lifetime_randomness * rand_from_seed(alt_restart_seed));\n";
    code += "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random);\n";

    // Places the particle in the emitter's own space. The emission transform is applied after the
    // switch, so a new shape must write its local position here and not transform it itself.
    switch (emission_shape) {
        case EMISSION_SHAPE_POINT:
        case EMISSION_SHAPE_MAX:
            break;
        case EMISSION_SHAPE_SPHERE:
            // Picks a height s evenly and then an angle around it, which spreads points evenly
            // over the sphere's surface, not its inside. With radius 2 and s at 0.6 the circle has
            // radius 1.6 at height 1.2, again a distance of 2 from the centre.
            code += "\t\tfloat s = rand_from_seed(alt_restart_seed) * 2.0 - 1.0;\n";
            code += "\t\tfloat t = rand_from_seed(alt_restart_seed) * 2.0 * pi;\n";
            code += "\t\tfloat radius = emission_sphere_radius * sqrt(1.0 - s * s);\n";
            code += "\t\tTRANSFORM[3].xyz = vec3(radius * cos(t), radius * sin(t), emission_sphere_radius * s);\n";
            break;
        case EMISSION_SHAPE_BOX:
            // Extents are half sizes: (1, 1, 1) gives a box from -1 to 1 on each axis.
            code += "\t\tTRANSFORM[3].xyz = vec3(rand_from_seed(alt_restart_seed) * 2.0 - 1.0, "
                    "rand_from_seed(alt_restart_seed) * 2.0 - 1.0, rand_from_seed(alt_restart_seed) * 2.0 - 1.0) * "
                    "emission_box_extents;\n";
            break;
        case EMISSION_SHAPE_POINTS:
        case EMISSION_SHAPE_DIRECTED_POINTS:
            code += "\t\tTRANSFORM[3].xyz = texelFetch(emission_texture_points, emission_tex_ofs, 0).xyz;\n";
            // Velocity was computed as if the surface faced a fixed axis; this block turns it to
            // the normal of the chosen point.
            if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS) {
                code += "\t\t{\n";
                if (flat) {
                    code += "\t\t\tmat2 rotm;";
                    code += "\t\t\trotm[0] = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xy;\n";
                    // The first column is the normal itself, so a velocity along +X comes out
                    // along the normal. The second column is perpendicular to it.
                    code += "\t\t\trotm[1] = rotm[0].yx * vec2(1.0, -1.0);\n";
                    code += "\t\t\tVELOCITY.xy = rotm * VELOCITY.xy;\n";
                } else {
                    code += "\t\t\tvec3 normal = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xyz;\n";
                    // Any vector not parallel to the normal will do to build the tangent. Z serves
                    // unless the normal is almost Z itself, where the cross product would vanish.
                    code += "\t\t\tvec3 v0 = abs(normal.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);\n";
                    code += "\t\t\tvec3 tangent = normalize(cross(v0, normal));\n";
                    code += "\t\t\tvec3 bitangent = normalize(cross(tangent, normal));\n";
                    // The normal is the third column, so here it is the velocity's Z that ends up
                    // along the normal, not X as in the flat case.
                    code += "\t\t\tVELOCITY = mat3(tangent, bitangent, normal) * VELOCITY;\n";
                }
                code += "\t\t}\n";
            }
            break;
        case EMISSION_SHAPE_RING:
            code += "\t\tfloat ring_spawn_angle = rand_from_seed(alt_restart_seed) * 2.0 * pi;\n";
            // Picks a distance between the two radii: with an inner radius of 1, an outer of 2 and
            // a draw of 0.25, the particle is 1.25 from the axis.
            code += "\t\tfloat ring_random_radius = rand_from_seed(alt_restart_seed) * (ring_radius - "
                    "ring_inner_radius) + ring_inner_radius;\n";
            code += "\t\tvec3 axis = normalize(ring_axis);\n";
            code += "\t\tvec3 ortho_axis = vec3(0.0);\n";
            // Finds some vector perpendicular to the axis. Crossing with X serves in general, but
            // for the X axis itself that product is zero, so Y takes its place.
            code += "\t\tif (axis == vec3(1.0, 0.0, 0.0)) {\n";
            code += "\t\t\tortho_axis = cross(axis, vec3(0.0, 1.0, 0.0));\n";
            code += "\t\t} else {\n";
            code += " \t\t\tortho_axis = cross(axis, vec3(1.0, 0.0, 0.0));\n";
            code += "\t\t}\n";
            code += "\t\tortho_axis = normalize(ortho_axis);\n";
            code += "\t\tfloat s = sin(ring_spawn_angle);\n";
            code += "\t\tfloat c = cos(ring_spawn_angle);\n";
            code += "\t\tfloat oc = 1.0 - c;\n";
            // Rotates that perpendicular vector about the axis by the spawn angle. The angle
            // covers the full circle evenly, so the sense of the turn makes no difference.
            code += "\t\tortho_axis = mat3(\n";
            code += "\t\t\tvec3(c + axis.x * axis.x * oc, axis.x * axis.y * oc - axis.z * s, axis.x * axis.z *oc + "
                    "axis.y * s),\n";
            code += "\t\t\tvec3(axis.x * axis.y * oc + s * axis.z, c + axis.y * axis.y * oc, axis.y * axis.z * oc - "
                    "axis.x * s),\n";
            code += "\t\t\tvec3(axis.z * axis.x * oc - axis.y * s, axis.z * axis.y * oc + axis.x * s, c + axis.z * "
                    "axis.z * oc)\n";
            code += "\t\t\t) * ortho_axis;\n";
            code += "\t\tortho_axis = normalize(ortho_axis);\n";
            // The height is centred on the emitter: a ring_height of 1 spreads particles from -0.5
            // to 0.5 along the axis.
            code += "\t\tTRANSFORM[3].xyz = ortho_axis * ring_random_radius + (rand_from_seed(alt_restart_seed) * "
                    "ring_height - ring_height / 2.0) * axis;\n";
            break;
    }
    // The w of 0 leaves out the transform's translation: a velocity is turned and scaled with the
    // emitter but not moved.
    code += "\t\tVELOCITY = (EMISSION_TRANSFORM * vec4(VELOCITY, 0.0)).xyz;\n";
    // Must follow every write to the local position above, since it carries that position into the
    // emission space.
    code += "\t\tTRANSFORM = EMISSION_TRANSFORM * TRANSFORM;\n";
    if (flat) {
        // Repeated after the transform because a tilted emitter can bring Z back into values that
        // were flat before.
        code += "\t\tVELOCITY.z = 0.0;\n";
        code += "\t\tTRANSFORM[3].z = 0.0;\n";
    }

    // Every later frame.
    code += "\t} else {\n";
    // Age advances as a fraction: 0.1 seconds of a 2 second LIFETIME adds 0.05.
    code += "\t\tCUSTOM.y += DELTA / LIFETIME;\n";
    // Position along the curves, scaled to this particle's own life. With an end at 0.7 and an age
    // of 0.35 it is 0.5, so a shortened life still runs through the whole curve.
    code += "\t\ttv = CUSTOM.y / CUSTOM.w;\n";
    // Emits one curve lookup, named tex_ plus the given suffix. Without a texture it declares the
    // same variable as 0.0, neutral where the curve's value is added to the parameter.
    const auto over_life = [&](Parameter p_param, const char *p_tex, const char *p_sampler) {
        if (has(p_param)) {
            code += String("\t\tfloat tex_") + p_tex + " = textureLod(" + p_sampler + ", vec2(tv, 0.0), 0.0).r;\n";
        } else {
            code += String("\t\tfloat tex_") + p_tex + " = 0.0;\n";
        }
    };
    over_life(PARAM_INITIAL_LINEAR_VELOCITY, "linear_velocity", "linear_velocity_texture");
    // The orbit's sampler is read only in the flat variant, the only one that uses the result
    // further down.
    if (flat) {
        over_life(PARAM_ORBIT_VELOCITY, "orbit_velocity", "orbit_velocity_texture");
    }
    over_life(PARAM_ANGULAR_VELOCITY, "angular_velocity", "angular_velocity_texture");
    over_life(PARAM_LINEAR_ACCEL, "linear_accel", "linear_accel_texture");
    over_life(PARAM_RADIAL_ACCEL, "radial_accel", "radial_accel_texture");
    over_life(PARAM_TANGENTIAL_ACCEL, "tangent_accel", "tangent_accel_texture");
    over_life(PARAM_DAMPING, "damping", "damping_texture");
    over_life(PARAM_ANGLE, "angle", "angle_texture");
    over_life(PARAM_ANIM_SPEED, "anim_speed", "anim_speed_texture");
    over_life(PARAM_ANIM_OFFSET, "anim_offset", "anim_offset_texture");

    // Sums gravity and the three accelerations into one force, which is applied once below.
    code += "\t\tvec3 force = gravity;\n";
    code += "\t\tvec3 pos = TRANSFORM[3].xyz;\n";
    if (flat) {
        code += "\t\tpos.z = 0.0;\n";
    }
    code += "\t\t// apply linear acceleration\n";
    // Pushes along the present motion. A resting particle has no direction to normalise, so it
    // gets nothing.
    code += "\t\tforce += length(VELOCITY) > 0.0 ? normalize(VELOCITY) * (linear_accel + tex_linear_accel) * mix(1.0, "
            "rand_from_seed(alt_seed), linear_accel_random) : vec3(0.0);\n";
    code += "\t\t// apply radial acceleration\n";
    // The emitter's present origin is the centre for radial and tangential acceleration and, in
    // the flat variant, for orbiting.
    code += "\t\tvec3 org = EMISSION_TRANSFORM[3].xyz;\n";
    code += "\t\tvec3 diff = pos - org;\n";
    code += "\t\tforce += length(diff) > 0.0 ? normalize(diff) * (radial_accel + tex_radial_accel) * mix(1.0, "
            "rand_from_seed(alt_seed), radial_accel_random) : vec3(0.0);\n";
    code += "\t\t// apply tangential acceleration;\n";
    if (flat) {
        // Swapping the components and negating one gives the perpendicular in the plane: an offset
        // of (1, 0) is pushed along (0, 1).
        code += "\t\tforce += length(diff.yx) > 0.0 ? vec3(normalize(diff.yx * vec2(-1.0, 1.0)), 0.0) * "
                "((tangent_accel + tex_tangent_accel) * mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : "
                "vec3(0.0);\n";
    } else {
        // In 3D a tangent needs a second reference, which is gravity: the push is perpendicular to
        // both the offset and gravity. That is why set_gravity never sends a zero vector. Where
        // offset and gravity are parallel there is no such direction and no push.
        code += "\t\tvec3 crossDiff = cross(normalize(diff), normalize(gravity));\n";
        code += "\t\tforce += length(crossDiff) > 0.0 ? normalize(crossDiff) * ((tangent_accel + tex_tangent_accel) * "
                "mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : vec3(0.0);\n";
    }
    code += "\t\t// apply attractor forces\n";
    code += "\t\tVELOCITY += force * DELTA;\n";
    code += "\t\t// orbit velocity\n";
    if (flat) {
        code += "\t\tfloat orbit_amount = (orbit_velocity + tex_orbit_velocity) * mix(1.0, rand_from_seed(alt_seed), "
                "orbit_velocity_random);\n";
        code += "\t\tif (orbit_amount != 0.0) {\n";
        // Orbit velocity is in turns per second: 0.5 over a frame of 0.1 seconds turns the
        // particle by about 0.314 radians.
        code += "\t\t     float ang = orbit_amount * DELTA * pi * 2.0;\n";
        code += "\t\t     mat2 rot = mat2(vec2(cos(ang), -sin(ang)), vec2(sin(ang), cos(ang)));\n";
        // Removing the offset puts the particle on the emitter's origin; adding the rotated offset
        // puts it back at the same distance. Orbiting thus moves the position directly and leaves
        // VELOCITY alone.
        code += "\t\t     TRANSFORM[3].xy -= diff.xy;\n";
        code += "\t\t     TRANSFORM[3].xy += rot * diff.xy;\n";
        code += "\t\t}\n";
    }
    if (has(PARAM_INITIAL_LINEAR_VELOCITY)) {
        // With a velocity curve the curve alone decides the speed. This follows the forces, so
        // accelerations can still bend the path but not change how fast the particle goes.
        code += "\t\tVELOCITY = normalize(VELOCITY) * tex_linear_velocity;\n";
    }
    code += "\t\tif (damping + tex_damping > 0.0) {\n";
    code += "\t\t\tfloat v = length(VELOCITY);\n";
    code += "\t\t\tfloat damp = (damping + tex_damping) * mix(1.0, rand_from_seed(alt_seed), damping_random);\n";
    // Takes off speed at a constant rate: speed 5 with a damping of 20 is 3 after 0.1 seconds. The
    // test below stops at zero, as a negative speed would send the particle backwards.
    code += "\t\t\tv -= damp * DELTA;\n";
    code += "\t\t\tif (v < 0.0) {\n";
    code += "\t\t\t\tVELOCITY = vec3(0.0);\n";
    code += "\t\t\t} else {\n";
    code += "\t\t\t\tVELOCITY = normalize(VELOCITY) * v;\n";
    code += "\t\t\t}\n";
    code += "\t\t}\n";
    code += "\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n";
    // The angle is worked out from the age each time and not accumulated. At 90 degrees per
    // second, a quarter of a 4 second life gives 90 degrees. The random factor reaches from -1 to
    // 1 at full randomness, so particles may spin either way.
    code += "\t\tbase_angle += CUSTOM.y * LIFETIME * (angular_velocity + tex_angular_velocity) * mix(1.0, "
            "rand_from_seed(alt_seed) * 2.0 - 1.0, angular_velocity_random);\n";
    code += "\t\tCUSTOM.x = base_angle * degree_to_rad;\n";
    // The speed is per life, not per second: a speed of 2 raises CUSTOM.z by 2 between birth and
    // end.
    code += "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random) + tv * "
            "(anim_speed + tex_anim_speed) * mix(1.0, rand_from_seed(alt_seed), anim_speed_random);\n";
    code += "\t}\n";

    // Common tail: scale, hue and colour, orientation.
    code += has(PARAM_SCALE) ? "\tfloat tex_scale = textureLod(scale_texture, vec2(tv, 0.0), 0.0).r;\n"
                             : "\tfloat tex_scale = 1.0;\n";
    // The hue is added, so 0.0 is neutral without a curve, whereas the scale above multiplies and
    // needs 1.0.
    code += has(PARAM_HUE_VARIATION)
                    ? "\tfloat tex_hue_variation = textureLod(hue_variation_texture, vec2(tv, 0.0), 0.0).r;\n"
                    : "\tfloat tex_hue_variation = 0.0;\n";
    // Hue variation counts in full turns of the colour wheel: 0.25 is a quarter turn. Full
    // randomness spreads it to both sides of zero.
    code += "\tfloat hue_rot_angle = (hue_variation + tex_hue_variation) * pi * 2.0 * mix(1.0, hue_rot_rand * 2.0 - "
            "1.0, hue_variation_random);\n";
    code += "\tfloat hue_rot_c = cos(hue_rot_angle);\n";
    code += "\tfloat hue_rot_s = sin(hue_rot_angle);\n";
    // Hue rotation as a sum of three matrices: a grey part, one weighted by the cosine and one by
    // the sine. At angle 0 the first two add up to nearly the identity, 0.299 + 0.701 = 1 in the
    // first entry, so colours stay as they are. Alpha passes through unchanged.
    code += "\tmat4 hue_rot_mat = mat4(vec4(0.299, 0.587, 0.114, 0.0),\n";
    code += "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n";
    code += "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n";
    code += "\t\t\tvec4(0.000, 0.000, 0.000, 1.0)) +\n";
    code += "\t\tmat4(vec4(0.701, -0.587, -0.114, 0.0),\n";
    code += "\t\t\tvec4(-0.299, 0.413, -0.114, 0.0),\n";
    code += "\t\t\tvec4(-0.300, -0.588, 0.886, 0.0),\n";
    code += "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_c +\n";
    code += "\t\tmat4(vec4(0.168, 0.330, -0.497, 0.0),\n";
    code += "\t\t\tvec4(-0.328, 0.035,  0.292, 0.0),\n";
    code += "\t\t\tvec4(1.250, -1.050, -0.203, 0.0),\n";
    code += "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_s;\n";
    if (color_ramp.is_valid()) {
        // The product is evaluated from the left: the hue turn acts on the ramp's colour, and
        // color_value then tints the result. Without a ramp, color_value itself is turned.
        code += "\tCOLOR = hue_rot_mat * textureLod(color_ramp, vec2(tv, 0.0), 0.0) * color_value;\n";
    } else {
        code += "\tCOLOR = hue_rot_mat * color_value;\n";
    }
    if (color_initial_ramp.is_valid()) {
        code += "\tvec4 start_color = textureLod(color_initial_ramp, vec2(color_initial_rand, 0.0), 0.0);\n";
        code += "\tCOLOR *= start_color;\n";
    }
    // The texel offset is declared only for point shapes, so the shape has to be part of this
    // condition.
    if (emission_color_texture.is_valid() && points) {
        code += "\tCOLOR *= texelFetch(emission_texture_color, emission_tex_ofs, 0);\n";
    }
    if (trail_color_modifier.is_valid()) {
        code += "\tif (trail_divisor > 1) {\n";
        // Position within the trail from 0 to 1: with a divisor of 5 the particles get 0, 0.25,
        // 0.5, 0.75 and 1. The test around it avoids a division by zero for a divisor of 1.
        code += "\t\tCOLOR *= textureLod(trail_color_modifier, vec2(float(int(NUMBER) % trail_divisor) / "
                "float(trail_divisor - 1), 0.0), 0.0);\n";
        code += "\t}\n";
    }
    code += "\n";

    if (flat) {
        // Aligned particles take their Y axis from the motion and ignore the angle in CUSTOM.x;
        // otherwise that angle turns them about Z.
        if (flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
            code += "\tif (length(VELOCITY) > 0.0) {\n";
            code += "\t\tTRANSFORM[1].xyz = normalize(VELOCITY);\n";
            code += "\t} else {\n";
            // A resting particle keeps its last orientation, freed from the scale applied in the
            // previous frame.
            code += "\t\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n";
            code += "\t}\n";
            code += "\tTRANSFORM[0].xyz = normalize(cross(TRANSFORM[1].xyz, TRANSFORM[2].xyz));\n";
        } else {
            code += "\tTRANSFORM[0] = vec4(cos(CUSTOM.x), -sin(CUSTOM.x), 0.0, 0.0);\n";
            code += "\tTRANSFORM[1] = vec4(sin(CUSTOM.x), cos(CUSTOM.x), 0.0, 0.0);\n";
        }
        code += "\tTRANSFORM[2] = vec4(0.0, 0.0, 1.0, 0.0);\n";
    } else {
        if (flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
            code += "\tif (length(VELOCITY) > 0.0) {\n";
            code += "\t\tTRANSFORM[1].xyz = normalize(VELOCITY);\n";
            code += "\t} else {\n";
            code += "\t\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n";
            code += "\t}\n";
            // Rebuilds the other two axes at right angles to the new Y. If X coincides with Y
            // their cross product would be zero, so X is first derived from Z; otherwise Z is
            // derived from X and then X corrected.
            code += "\tif (TRANSFORM[1].xyz == normalize(TRANSFORM[0].xyz)) {\n";
            code += "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n";
            code += "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n";
            code += "\t} else {\n";
            code += "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n";
            code += "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n";
            code += "\t}\n";
        } else {
            // The basis persists from frame to frame and is multiplied by the size further down.
            // Without normalising, a scale of 0.5 would compound to 0.25, 0.125 and so on.
            code += "\tTRANSFORM[0].xyz = normalize(TRANSFORM[0].xyz);\n";
            code += "\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n";
            code += "\tTRANSFORM[2].xyz = normalize(TRANSFORM[2].xyz);\n";
        }
        if (flags[FLAG_ROTATE_Y]) {
            // Replaces all three axes by a turn about Y and keeps only the position, so it also
            // overrides the alignment to velocity when both flags are set.
            code += "\tTRANSFORM = mat4(vec4(cos(CUSTOM.x), 0.0, -sin(CUSTOM.x), 0.0), vec4(0.0, 1.0, 0.0, 0.0), "
                    "vec4(sin(CUSTOM.x), 0.0, cos(CUSTOM.x), 0.0), TRANSFORM[3]);\n";
        }
    }

    // Randomness moves the scale towards 1: a scale of 3 with full randomness and a draw of 0.5
    // becomes 2. The curve multiplies the result.
    code += "\tfloat base_scale = tex_scale * mix(scale, 1.0, scale_random * scale_rand);\n";
    // A size of zero would collapse the axes, and normalising them in the next frame would fail,
    // so a tiny size is kept.
    code += "\tif (base_scale < 0.000001) {\n";
    code += "\t\tbase_scale = 0.000001;\n";
    code += "\t}\n";
    if (trail_size_modifier.is_valid()) {
        code += "\tif (trail_divisor > 1) {\n";
        code += "\t\tbase_scale *= textureLod(trail_size_modifier, vec2(float(int(NUMBER) % trail_divisor) / "
                "float(trail_divisor - 1), 0.0), 0.0).r;\n";
        code += "\t}\n";
    }
    // Only the three axes are scaled; the fourth column is the position and must stay as it is.
    code += "\tTRANSFORM[0].xyz *= base_scale;\n";
    code += "\tTRANSFORM[1].xyz *= base_scale;\n";
    code += "\tTRANSFORM[2].xyz *= base_scale;\n";
    if (flat) {
        // Applied on every run, as forces and the emission transform may have added some Z since.
        code += "\tVELOCITY.z = 0.0;\n";
        code += "\tTRANSFORM[3].z = 0.0;\n";
    }
    // The same comparison as at the top of vertex(): this run switches the particle off, and a
    // later run that still finds these values takes the restart branch.
    code += "\tif (CUSTOM.y > CUSTOM.w) {";
    code += "\t\tACTIVE = false;\n";
    code += "\t}\n";
    code += "}\n";
    code += "\n";
    return code;
}

// -- Script interface ------------------------------------------------------------------------------

void ParticlesMaterial::_bind_methods() {
    // Registers the names under which scripts and saved files reach this class. The properties
    // below refer to their setters and getters by these strings, so a method renamed here must be
    // renamed there too.
    ClassDB::bind_method("set_direction", &ParticlesMaterial::set_direction);
    ClassDB::bind_method("get_direction", &ParticlesMaterial::get_direction);
    ClassDB::bind_method("set_spread", &ParticlesMaterial::set_spread);
    ClassDB::bind_method("get_spread", &ParticlesMaterial::get_spread);
    ClassDB::bind_method("set_flatness", &ParticlesMaterial::set_flatness);
    ClassDB::bind_method("get_flatness", &ParticlesMaterial::get_flatness);
    ClassDB::bind_method("set_param", &ParticlesMaterial::set_param);
    ClassDB::bind_method("get_param", &ParticlesMaterial::get_param);
    ClassDB::bind_method("set_param_randomness", &ParticlesMaterial::set_param_randomness);
    ClassDB::bind_method("get_param_randomness", &ParticlesMaterial::get_param_randomness);
    ClassDB::bind_method("set_param_texture", &ParticlesMaterial::set_param_texture);
    ClassDB::bind_method("get_param_texture", &ParticlesMaterial::get_param_texture);
    ClassDB::bind_method("set_color", &ParticlesMaterial::set_color);
    ClassDB::bind_method("get_color", &ParticlesMaterial::get_color);
    ClassDB::bind_method("set_color_ramp", &ParticlesMaterial::set_color_ramp);
    ClassDB::bind_method("get_color_ramp", &ParticlesMaterial::get_color_ramp);
    ClassDB::bind_method("set_color_initial_ramp", &ParticlesMaterial::set_color_initial_ramp);
    ClassDB::bind_method("get_color_initial_ramp", &ParticlesMaterial::get_color_initial_ramp);
    ClassDB::bind_method("set_flag", &ParticlesMaterial::set_flag);
    ClassDB::bind_method("get_flag", &ParticlesMaterial::get_flag);
    ClassDB::bind_method("set_emission_shape", &ParticlesMaterial::set_emission_shape);
    ClassDB::bind_method("get_emission_shape", &ParticlesMaterial::get_emission_shape);
    ClassDB::bind_method("set_emission_sphere_radius", &ParticlesMaterial::set_emission_sphere_radius);
    ClassDB::bind_method("get_emission_sphere_radius", &ParticlesMaterial::get_emission_sphere_radius);
    ClassDB::bind_method("set_emission_box_extents", &ParticlesMaterial::set_emission_box_extents);
    ClassDB::bind_method("get_emission_box_extents", &ParticlesMaterial::get_emission_box_extents);
    ClassDB::bind_method("set_emission_point_texture", &ParticlesMaterial::set_emission_point_texture);
    ClassDB::bind_method("get_emission_point_texture", &ParticlesMaterial::get_emission_point_texture);
    ClassDB::bind_method("set_emission_normal_texture", &ParticlesMaterial::set_emission_normal_texture);
    ClassDB::bind_method("get_emission_normal_texture", &ParticlesMaterial::get_emission_normal_texture);
    ClassDB::bind_method("set_emission_color_texture", &ParticlesMaterial::set_emission_color_texture);
    ClassDB::bind_method("get_emission_color_texture", &ParticlesMaterial::get_emission_color_texture);
    ClassDB::bind_method("set_emission_point_count", &ParticlesMaterial::set_emission_point_count);
    ClassDB::bind_method("get_emission_point_count", &ParticlesMaterial::get_emission_point_count);
    ClassDB::bind_method("set_emission_ring_radius", &ParticlesMaterial::set_emission_ring_radius);
    ClassDB::bind_method("get_emission_ring_radius", &ParticlesMaterial::get_emission_ring_radius);
    ClassDB::bind_method("set_emission_ring_inner_radius", &ParticlesMaterial::set_emission_ring_inner_radius);
    ClassDB::bind_method("get_emission_ring_inner_radius", &ParticlesMaterial::get_emission_ring_inner_radius);
    ClassDB::bind_method("set_emission_ring_height", &ParticlesMaterial::set_emission_ring_height);
    ClassDB::bind_method("get_emission_ring_height", &ParticlesMaterial::get_emission_ring_height);
    ClassDB::bind_method("set_emission_ring_axis", &ParticlesMaterial::set_emission_ring_axis);
    ClassDB::bind_method("get_emission_ring_axis", &ParticlesMaterial::get_emission_ring_axis);
    ClassDB::bind_method("set_trail_divisor", &ParticlesMaterial::set_trail_divisor);
    ClassDB::bind_method("get_trail_divisor", &ParticlesMaterial::get_trail_divisor);
    ClassDB::bind_method("set_trail_size_modifier", &ParticlesMaterial::set_trail_size_modifier);
    ClassDB::bind_method("get_trail_size_modifier", &ParticlesMaterial::get_trail_size_modifier);
    ClassDB::bind_method("set_trail_color_modifier", &ParticlesMaterial::set_trail_color_modifier);
    ClassDB::bind_method("get_trail_color_modifier", &ParticlesMaterial::get_trail_color_modifier);
    ClassDB::bind_method("get_gravity", &ParticlesMaterial::get_gravity);
    ClassDB::bind_method("set_gravity", &ParticlesMaterial::set_gravity);
    ClassDB::bind_method("set_lifetime_randomness", &ParticlesMaterial::set_lifetime_randomness);
    ClassDB::bind_method("get_lifetime_randomness", &ParticlesMaterial::get_lifetime_randomness);

    const StringName particles = "ParticlesMaterial";
    // The properties that follow belong to this group until the next one is opened, so the order
    // of the calls shapes the editor's list. The last argument is the prefix shared by a group's
    // property names.
    ClassDB::add_property_group(particles, "Time", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "lifetime_randomness", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_lifetime_randomness", "get_lifetime_randomness");
    ClassDB::add_property_group(particles, "Trail", "trail_");
    // The minimum of 1 matters, as the shader divides by this value. The range is a hint for the
    // editor; set_trail_divisor itself does not enforce it.
    ClassDB::add_property(particles, PropertyInfo(Variant::INT, "trail_divisor", PROPERTY_HINT_RANGE, "1,1000000,1"), "set_trail_divisor", "get_trail_divisor");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "trail_size_modifier", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_trail_size_modifier", "get_trail_size_modifier");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "trail_color_modifier", PROPERTY_HINT_RESOURCE_TYPE, "GradientTexture"), "set_trail_color_modifier", "get_trail_color_modifier");
    ClassDB::add_property_group(particles, "Emission Shape", "emission_");
    // The labels stand in the order of the EmissionShape values. A new shape needs its label at
    // the matching place, a constant below and a case in both switches of the generator.
    ClassDB::add_property(particles, PropertyInfo(Variant::INT, "emission_shape", PROPERTY_HINT_ENUM, "Point,Sphere,Box,Points,Directed Points,Ring"), "set_emission_shape", "get_emission_shape");
    // This name and the other emission_ names are compared as text in _validate_property to hide
    // what the chosen shape does not use.
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "emission_sphere_radius", PROPERTY_HINT_RANGE, "0.01,128,0.01,or_greater"), "set_emission_sphere_radius", "get_emission_sphere_radius");
    ClassDB::add_property(particles, PropertyInfo(Variant::VECTOR3, "emission_box_extents", PROPERTY_HINT_NONE, ""), "set_emission_box_extents", "get_emission_box_extents");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "emission_point_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_emission_point_texture", "get_emission_point_texture");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "emission_normal_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_emission_normal_texture", "get_emission_normal_texture");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "emission_color_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_emission_color_texture", "get_emission_color_texture");
    ClassDB::add_property(particles, PropertyInfo(Variant::INT, "emission_point_count", PROPERTY_HINT_RANGE, "0,1000000,1"), "set_emission_point_count", "get_emission_point_count");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "emission_ring_radius", PROPERTY_HINT_RANGE, "0.01,1000,0.01,or_greater"), "set_emission_ring_radius", "get_emission_ring_radius");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "emission_ring_inner_radius", PROPERTY_HINT_RANGE, "0.0,1000,0.01,or_greater"), "set_emission_ring_inner_radius", "get_emission_ring_inner_radius");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "emission_ring_height", PROPERTY_HINT_RANGE, "0.0,100,0.01,or_greater"), "set_emission_ring_height", "get_emission_ring_height");
    ClassDB::add_property(particles, PropertyInfo(Variant::VECTOR3, "emission_ring_axis", PROPERTY_HINT_NONE, ""), "set_emission_ring_axis", "get_emission_ring_axis");
    ClassDB::add_property_group(particles, "Flags", "flag_");
    // The trailing argument is an index handed to set_flag and get_flag as their first parameter,
    // so one pair of methods serves the three flag properties. The parameters below share
    // set_param and its relatives in the same way.
    ClassDB::add_property(particles, PropertyInfo(Variant::BOOL, "flag_align_y", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ALIGN_Y_TO_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::BOOL, "flag_rotate_y", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_ROTATE_Y);
    ClassDB::add_property(particles, PropertyInfo(Variant::BOOL, "flag_disable_z", PROPERTY_HINT_NONE, ""), "set_flag", "get_flag", FLAG_DISABLE_Z);
    ClassDB::add_property_group(particles, "Direction", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::VECTOR3, "direction", PROPERTY_HINT_NONE, ""), "set_direction", "get_direction");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_spread", "get_spread");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "flatness", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_flatness", "get_flatness");
    ClassDB::add_property_group(particles, "Gravity", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::VECTOR3, "gravity", PROPERTY_HINT_NONE, ""), "set_gravity", "get_gravity");
    ClassDB::add_property_group(particles, "Initial Velocity", "initial_");
    // The property is called initial_velocity while its uniform is initial_linear_velocity; the
    // index, not the name, connects them. It is the one parameter registered without a curve
    // property.
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "initial_velocity", PROPERTY_HINT_RANGE, "0,1000,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_INITIAL_LINEAR_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "initial_velocity_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_INITIAL_LINEAR_VELOCITY);
    ClassDB::add_property_group(particles, "Angular Velocity", "angular_");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "angular_velocity", PROPERTY_HINT_RANGE, "-720,720,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_ANGULAR_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "angular_velocity_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_ANGULAR_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "angular_velocity_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_ANGULAR_VELOCITY);
    ClassDB::add_property_group(particles, "Orbit Velocity", "orbit_");
    // Shown only while flag_disable_z is set, because _validate_property hides names that begin
    // with orbit_ otherwise.
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "orbit_velocity", PROPERTY_HINT_RANGE, "-1000,1000,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_ORBIT_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "orbit_velocity_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_ORBIT_VELOCITY);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "orbit_velocity_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_ORBIT_VELOCITY);
    ClassDB::add_property_group(particles, "Linear Accel", "linear_");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "linear_accel", PROPERTY_HINT_RANGE, "-100,100,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_LINEAR_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "linear_accel_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_LINEAR_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "linear_accel_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_LINEAR_ACCEL);
    ClassDB::add_property_group(particles, "Radial Accel", "radial_");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "radial_accel", PROPERTY_HINT_RANGE, "-100,100,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_RADIAL_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "radial_accel_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_RADIAL_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "radial_accel_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_RADIAL_ACCEL);
    ClassDB::add_property_group(particles, "Tangential Accel", "tangential_");
    // Another pair of differing names: tangential_accel here, tangent_accel in the shader.
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "tangential_accel", PROPERTY_HINT_RANGE, "-100,100,0.01,or_lesser,or_greater"), "set_param", "get_param", PARAM_TANGENTIAL_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "tangential_accel_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_TANGENTIAL_ACCEL);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "tangential_accel_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_TANGENTIAL_ACCEL);
    ClassDB::add_property_group(particles, "Damping", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_RANGE, "0,100,0.01,or_greater"), "set_param", "get_param", PARAM_DAMPING);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "damping_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_DAMPING);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "damping_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_DAMPING);
    ClassDB::add_property_group(particles, "Angle", "");
    // Registered as angle but sent as initial_angle. The value is in degrees and the shader
    // converts it.
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "angle", PROPERTY_HINT_RANGE, "-720,720,0.1,or_lesser,or_greater"), "set_param", "get_param", PARAM_ANGLE);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "angle_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_ANGLE);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "angle_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_ANGLE);
    ClassDB::add_property_group(particles, "Scale", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "scale", PROPERTY_HINT_RANGE, "0,1000,0.01,or_greater"), "set_param", "get_param", PARAM_SCALE);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "scale_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_SCALE);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "scale_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_SCALE);
    ClassDB::add_property_group(particles, "Color", "");
    ClassDB::add_property(particles, PropertyInfo(Variant::COLOR, "color", PROPERTY_HINT_NONE, ""), "set_color", "get_color");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "GradientTexture"), "set_color_ramp", "get_color_ramp");
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "color_initial_ramp", PROPERTY_HINT_RESOURCE_TYPE, "GradientTexture"), "set_color_initial_ramp", "get_color_initial_ramp");
    ClassDB::add_property_group(particles, "Hue Variation", "hue_");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "hue_variation", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_param", "get_param", PARAM_HUE_VARIATION);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "hue_variation_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_HUE_VARIATION);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "hue_variation_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_HUE_VARIATION);
    ClassDB::add_property_group(particles, "Animation", "anim_");
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "anim_speed", PROPERTY_HINT_RANGE, "0,128,0.01,or_greater"), "set_param", "get_param", PARAM_ANIM_SPEED);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "anim_speed_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_ANIM_SPEED);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "anim_speed_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_ANIM_SPEED);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "anim_offset", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param", "get_param", PARAM_ANIM_OFFSET);
    ClassDB::add_property(particles, PropertyInfo(Variant::REAL, "anim_offset_random", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_param_randomness", "get_param_randomness", PARAM_ANIM_OFFSET);
    ClassDB::add_property(particles, PropertyInfo(Variant::OBJECT, "anim_offset_curve", PROPERTY_HINT_RESOURCE_TYPE, "CurveTexture"), "set_param_texture", "get_param_texture", PARAM_ANIM_OFFSET);

    // Exposes the enum values to scripts under the enum's name. These numbers are also positions
    // in the name tables and in curve_ranges, and bits in the shader key.
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_INITIAL_LINEAR_VELOCITY", PARAM_INITIAL_LINEAR_VELOCITY);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_ANGULAR_VELOCITY", PARAM_ANGULAR_VELOCITY);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_ORBIT_VELOCITY", PARAM_ORBIT_VELOCITY);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_LINEAR_ACCEL", PARAM_LINEAR_ACCEL);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_RADIAL_ACCEL", PARAM_RADIAL_ACCEL);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_TANGENTIAL_ACCEL", PARAM_TANGENTIAL_ACCEL);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_DAMPING", PARAM_DAMPING);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_ANGLE", PARAM_ANGLE);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_SCALE", PARAM_SCALE);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_HUE_VARIATION", PARAM_HUE_VARIATION);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_ANIM_SPEED", PARAM_ANIM_SPEED);
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_ANIM_OFFSET", PARAM_ANIM_OFFSET);
    // The count is exposed as well, though set_param and its relatives refuse it as an index.
    ClassDB::bind_integer_constant(particles, "Parameter", "PARAM_MAX", PARAM_MAX);
    ClassDB::bind_integer_constant(particles, "Flags", "FLAG_ALIGN_Y_TO_VELOCITY", FLAG_ALIGN_Y_TO_VELOCITY);
    ClassDB::bind_integer_constant(particles, "Flags", "FLAG_ROTATE_Y", FLAG_ROTATE_Y);
    ClassDB::bind_integer_constant(particles, "Flags", "FLAG_DISABLE_Z", FLAG_DISABLE_Z);
    ClassDB::bind_integer_constant(particles, "Flags", "FLAG_MAX", FLAG_MAX);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_POINT", EMISSION_SHAPE_POINT);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_SPHERE", EMISSION_SHAPE_SPHERE);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_BOX", EMISSION_SHAPE_BOX);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_POINTS", EMISSION_SHAPE_POINTS);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_DIRECTED_POINTS", EMISSION_SHAPE_DIRECTED_POINTS);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_RING", EMISSION_SHAPE_RING);
    ClassDB::bind_integer_constant(particles, "EmissionShape", "EMISSION_SHAPE_MAX", EMISSION_SHAPE_MAX);
}
