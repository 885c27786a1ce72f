/*
 * Forwards the settings of a particle node to its particle system in the visual server, keeping
 * local copies for the getters. The constructor creates the system first and then runs the
 * setters, so that node and server start from the same values. Emission is the exception: it is
 * read back from the server, and for one-shot systems internal processing polls it until the burst
 * ends. The rest serves the editor: configuration warnings, hidden draw pass slots and the
 * property list.
 */
#include "scene/3d/particles.h"

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

namespace {

// The OS's number for the driver that cannot run particles on the GPU.
constexpr int VIDEO_DRIVER_GLES2 = 1;

// Callers use the result without a null check, so a visual server has to exist for as long as a
// Particles node does.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

} // namespace

// A shader is accepted without a look at what it does; a spatial material has to use the particle
// billboard mode. The configuration warning uses this for mesh surfaces and for the material
// override.
bool Particles::is_animation_material(const Ref<Material> &p_material) {
    if (Object::cast_to<ShaderMaterial>(p_material.ptr())) {
        return true;
    }
    const SpatialMaterial *spatial = Object::cast_to<SpatialMaterial>(p_material.ptr());
    return spatial && spatial->get_billboard_mode() == SpatialMaterial::BILLBOARD_PARTICLES;
}

Particles::Particles() {
    // Comes before the setters, which all address the system by this RID.
    particles = vs()->particles_create();
    set_base(particles);
    one_shot = false;
    // Reads one_shot, which is therefore set just above. As it is false, no internal processing
    // starts.
    set_emitting(true);
    set_one_shot(false);
    set_amount(8);
    set_lifetime(1.0f);
    set_fixed_fps(0);
    set_fractional_delta(true);
    set_pre_process_time(0);
    set_explosiveness_ratio(0);
    set_randomness_ratio(0);
    // Position -4 and size 8 give a box from -4 to 4 on each axis, centred on the node.
    set_visibility_aabb(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
    set_use_local_coordinates(true);
    // Gives the pass list its first, empty entry; from then on it never drops below one.
    set_draw_passes(1);
    set_draw_order(DRAW_ORDER_INDEX);
    set_speed_scale(1.0f);
}

Particles::~Particles() {
    vs()->free(particles);
}

// Processing is needed only to notice the end of a one-shot burst. Continuous emission leaves it
// as it is, since set_one_shot(false) has already turned it off.
void Particles::set_emitting(bool p_emitting) {
    vs()->particles_set_emitting(particles, p_emitting);
    if (!p_emitting) {
        set_process_internal(false);
    } else if (one_shot) {
        set_process_internal(true);
    }
}

// A one-shot burst ends on the server without a call from this node, so a local copy would go
// stale.
bool Particles::is_emitting() const {
    return vs()->particles_get_emitting(particles);
}

// A refused count leaves both the field and the server at the previous value.
void Particles::set_amount(int p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of particles cannot be smaller than 1.");
    amount = p_amount;
    vs()->particles_set_amount(particles, amount);
}

void Particles::set_lifetime(float p_lifetime) {
    ERR_FAIL_COND_MSG(p_lifetime <= 0, "Particles lifetime must be greater than 0.");
    lifetime = p_lifetime;
    vs()->particles_set_lifetime(particles, lifetime);
}

// Turning it on while emitting starts the processing that watches for the end; turning it on while
// idle leaves that to set_emitting. Turning it off while emitting restarts the system and ends
// with processing off. There is no check for an unchanged value, so passing false to a running
// continuous system restarts it too.
void Particles::set_one_shot(bool p_enable) {
    one_shot = p_enable;
    vs()->particles_set_one_shot(particles, one_shot);
    if (is_emitting()) {
        set_process_internal(true);
        if (!one_shot) {
            vs()->particles_restart(particles);
        }
    }
    // Comes last, to undo the processing that the emitting branch has just turned on.
    if (!one_shot) {
        set_process_internal(false);
    }
}

// Stored and sent without a range check, as are the two ratios below; their limits exist only as
// editor hints in _bind_methods.
void Particles::set_pre_process_time(float p_time) {
    pre_process_time = p_time;
    vs()->particles_set_pre_process_time(particles, pre_process_time);
}

void Particles::set_explosiveness_ratio(float p_ratio) {
    explosiveness_ratio = p_ratio;
    vs()->particles_set_explosiveness_ratio(particles, explosiveness_ratio);
}

void Particles::set_randomness_ratio(float p_ratio) {
    randomness_ratio = p_ratio;
    vs()->particles_set_randomness_ratio(particles, randomness_ratio);
}

void Particles::set_visibility_aabb(const AABB &p_aabb) {
    visibility_aabb = p_aabb;
    vs()->particles_set_custom_aabb(particles, visibility_aabb);
}

void Particles::set_use_local_coordinates(bool p_enable) {
    local_coords = p_enable;
    vs()->particles_set_use_local_coordinates(particles, local_coords);
}

void Particles::set_fixed_fps(int p_count) {
    fixed_fps = p_count;
    vs()->particles_set_fixed_fps(particles, fixed_fps);
}

void Particles::set_fractional_delta(bool p_enable) {
    fractional_delta = p_enable;
    vs()->particles_set_fractional_delta(particles, fractional_delta);
}

// A null material is sent as an empty RID, which detaches the previous one from the system.
void Particles::set_process_material(const Ref<Material> &p_material) {
    process_material = p_material;
    vs()->particles_set_process_material(particles, process_material.is_valid() ? process_material->get_rid() : RID());
}

void Particles::set_speed_scale(float p_scale) {
    speed_scale = p_scale;
    vs()->particles_set_speed_scale(particles, speed_scale);
}

// Converted by number, so DrawOrder and the server's enum must keep the same values in the same
// order.
void Particles::set_draw_order(DrawOrder p_order) {
    draw_order = p_order;
    vs()->particles_set_draw_order(particles, VisualServer::ParticlesDrawOrder(p_order));
}

// The list is resized first and the server is told only on success, so both keep the same count.
// Shrinking drops the meshes at the end.
void Particles::set_draw_passes(int p_count) {
    ERR_FAIL_COND(p_count < 1);
    if (draw_passes.resize(p_count) != OK) {
        return; // reported by the vector
    }
    vs()->particles_set_draw_passes(particles, p_count);
}

// Passes count from 0 here, while the property names count from 1. A null mesh clears the slot on
// the server but keeps the pass.
void Particles::set_draw_pass_mesh(int p_pass, const Ref<Mesh> &p_mesh) {
    ERR_FAIL_INDEX(p_pass, draw_passes.size());
    // The vector shares its data between copies, so changes go through write, which first makes
    // the data this vector's own.
    draw_passes.write[p_pass] = p_mesh;
    vs()->particles_set_draw_pass_mesh(particles, p_pass, p_mesh.is_valid() ? p_mesh->get_rid() : RID());
}

// A pass out of range is reported and gives a null mesh.
Ref<Mesh> Particles::get_draw_pass_mesh(int p_pass) const {
    ERR_FAIL_INDEX_V(p_pass, draw_passes.size(), Ref<Mesh>());
    return draw_passes[p_pass];
}

// Turns emission on as well, so that a one-shot system whose burst has ended plays again.
void Particles::restart() {
    vs()->particles_restart(particles);
    vs()->particles_set_emitting(particles, true);
}

// Asks the server for the box of the particles as they are now, which is not the box set by
// set_visibility_aabb.
AABB Particles::capture_aabb() const {
    return vs()->particles_get_current_aabb(particles);
}

// Hides the mesh slots beyond the current pass count. "draw_passes" itself does not match the
// prefix, because an "e" stands where the last underscore would be.
void Particles::_validate_property(PropertyInfo &r_property) const {
    if (!r_property.name.begins_with("draw_pass_")) {
        return;
    }
    // The number is the third slice: "draw_pass_3" splits into "draw", "pass" and "3". With two
    // passes, 3 > 2 hides it, while "draw_pass_2" stays.
    const int index = r_property.name.get_slicec('_', 2).to_int();
    if (index > draw_passes.size()) {
        r_property.usage = 0;
    }
}

String Particles::get_configuration_warning() const {
    // This build has no texts of its own for these warnings: each is its marker alone.
    String warning = GeometryInstance::get_configuration_warning();
    // Puts a separator only between entries. With no mesh, no process material and no text from
    // the base class, the result is "- \n- ".
    auto add_item = [&warning](const char *p_separator) {
        if (!warning.empty()) {
            warning += p_separator;
        }
        warning += "- ";
    };
    // Returns at once, since the other checks mean nothing where the system cannot run.
    if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == VIDEO_DRIVER_GLES2) {
        add_item("\n\n");
        return warning;
    }

    bool meshes_found = false;
    bool anim_material_found = false;
    for (int i = 0; i < draw_passes.size(); i++) {
        const Ref<Mesh> &pass = draw_passes[i];
        if (pass.is_null()) {
            continue;
        }
        meshes_found = true;
        // Reset for each mesh, so one without surfaces does not inherit the result of the pass
        // before it.
        anim_material_found = false;
        for (int j = 0; j < pass->get_surface_count(); j++) {
            anim_material_found = is_animation_material(pass->surface_get_material(j)); // the last surface decides
        }
        // One fitting pass is enough, so the search ends and later passes cannot undo the result.
        if (anim_material_found) {
            break;
        }
    }
    // The override counts on its own, even when no pass has a fitting material.
    anim_material_found = anim_material_found || is_animation_material(get_material_override());

    if (!meshes_found) {
        add_item("\n\n");
    }
    // The last check reads this material's parameters, so there is nothing more to test without
    // it.
    if (process_material.is_null()) {
        add_item("\n");
        return warning;
    }
    const ParticlesMaterial *material = Object::cast_to<ParticlesMaterial>(process_material.ptr());
    // Warns when the process material animates, by a value or a texture for speed or offset, but
    // nothing drawn can show it. A shader as process material fails the cast and is not checked.
    if (!anim_material_found && material &&
        (material->get_param(ParticlesMaterial::PARAM_ANIM_SPEED) != 0 ||
         material->get_param(ParticlesMaterial::PARAM_ANIM_OFFSET) != 0 ||
         material->get_param_texture(ParticlesMaterial::PARAM_ANIM_SPEED).is_valid() ||
         material->get_param_texture(ParticlesMaterial::PARAM_ANIM_OFFSET).is_valid())) {
        add_item("\n");
    }
    return warning;
}

void Particles::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PAUSED:
        case NOTIFICATION_UNPAUSED:
            // Speed 0 holds the particles still during a pause. The field keeps the real value:
            // with a scale of 2, pausing sends 0 and resuming sends 2 again.
            vs()->particles_set_speed_scale(particles, can_process() ? speed_scale : 0.0f);
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            // A one-shot burst has ended: nothing is left to watch for.
            if (one_shot && !is_emitting()) {
                set_process_internal(false);
            }
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // A system shown again is asked to process, unless the server reports it inactive.
            if (is_visible_in_tree() && !vs()->particles_is_inactive(particles)) {
                vs()->particles_request_process(particles);
            }
            break;
        default:
            break;
    }
}

void Particles::_bind_methods() {
    ClassDB::bind_method("set_emitting", &Particles::set_emitting);
    ClassDB::bind_method("set_amount", &Particles::set_amount);
    ClassDB::bind_method("set_lifetime", &Particles::set_lifetime);
    ClassDB::bind_method("set_one_shot", &Particles::set_one_shot);
    ClassDB::bind_method("set_pre_process_time", &Particles::set_pre_process_time);
    ClassDB::bind_method("set_explosiveness_ratio", &Particles::set_explosiveness_ratio);
    ClassDB::bind_method("set_randomness_ratio", &Particles::set_randomness_ratio);
    ClassDB::bind_method("set_visibility_aabb", &Particles::set_visibility_aabb);
    ClassDB::bind_method("set_use_local_coordinates", &Particles::set_use_local_coordinates);
    ClassDB::bind_method("set_fixed_fps", &Particles::set_fixed_fps);
    ClassDB::bind_method("set_fractional_delta", &Particles::set_fractional_delta);
    ClassDB::bind_method("set_process_material", &Particles::set_process_material);
    ClassDB::bind_method("set_speed_scale", &Particles::set_speed_scale);
    ClassDB::bind_method("is_emitting", &Particles::is_emitting);
    ClassDB::bind_method("get_amount", &Particles::get_amount);
    ClassDB::bind_method("get_lifetime", &Particles::get_lifetime);
    ClassDB::bind_method("get_one_shot", &Particles::get_one_shot);
    ClassDB::bind_method("get_pre_process_time", &Particles::get_pre_process_time);
    ClassDB::bind_method("get_explosiveness_ratio", &Particles::get_explosiveness_ratio);
    ClassDB::bind_method("get_randomness_ratio", &Particles::get_randomness_ratio);
    ClassDB::bind_method("get_visibility_aabb", &Particles::get_visibility_aabb);
    ClassDB::bind_method("get_use_local_coordinates", &Particles::get_use_local_coordinates);
    ClassDB::bind_method("get_fixed_fps", &Particles::get_fixed_fps);
    ClassDB::bind_method("get_fractional_delta", &Particles::get_fractional_delta);
    ClassDB::bind_method("get_process_material", &Particles::get_process_material);
    ClassDB::bind_method("get_speed_scale", &Particles::get_speed_scale);
    ClassDB::bind_method("set_draw_order", &Particles::set_draw_order);
    ClassDB::bind_method("get_draw_order", &Particles::get_draw_order);
    ClassDB::bind_method("set_draw_passes", &Particles::set_draw_passes);
    ClassDB::bind_method("set_draw_pass_mesh", &Particles::set_draw_pass_mesh);
    ClassDB::bind_method("get_draw_passes", &Particles::get_draw_passes);
    ClassDB::bind_method("get_draw_pass_mesh", &Particles::get_draw_pass_mesh);
    ClassDB::bind_method("restart", &Particles::restart);
    ClassDB::bind_method("capture_aabb", &Particles::capture_aabb);

    const StringName c = "Particles";
    // The getter asks the server, so the property reads false once a one-shot burst has ended.
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
    // The minimum of 1 matches what set_amount accepts; likewise, the 0.01 for the lifetime below
    // stays above the 0 that its setter refuses.
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"), "set_amount",
                          "get_amount");
    ClassDB::add_property_group(c, "Time", "");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "lifetime", PROPERTY_HINT_EXP_RANGE, "0.01,600.0,0.01,or_greater"),
                          "set_lifetime", "get_lifetime");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "get_one_shot");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "preprocess", PROPERTY_HINT_EXP_RANGE, "0.00,600.0,0.01"),
                          "set_pre_process_time", "get_pre_process_time");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "speed_scale", PROPERTY_HINT_RANGE, "0,64,0.01"),
                          "set_speed_scale", "get_speed_scale");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "explosiveness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_explosiveness_ratio", "get_explosiveness_ratio");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_randomness_ratio", "get_randomness_ratio");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"), "set_fixed_fps",
                          "get_fixed_fps");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
                          "get_fractional_delta");
    ClassDB::add_property_group(c, "Drawing", "");
    ClassDB::add_property(c, PropertyInfo(Variant::AABB, "visibility_aabb"), "set_visibility_aabb",
                          "get_visibility_aabb");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
                          "get_use_local_coordinates");
    // The names stand for 0, 1 and 2 by position, so their order has to follow the DrawOrder enum.
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime,View Depth"),
                          "set_draw_order", "get_draw_order");
    ClassDB::add_property_group(c, "Process Material", "");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::OBJECT, "process_material", PROPERTY_HINT_RESOURCE_TYPE,
                                       "ShaderMaterial,ParticlesMaterial"),
                          "set_process_material", "get_process_material");
    // The mesh slots added below share the "draw_" prefix and so fall into this group.
    ClassDB::add_property_group(c, "Draw Passes", "draw_");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::INT, "draw_passes", PROPERTY_HINT_RANGE,
                                       "0," + itos(MAX_DRAW_PASSES) + ",1"),
                          "set_draw_passes", "get_draw_passes");
    // All slots share one setter and getter, told apart by the index given last: "draw_pass_1"
    // passes 0 and "draw_pass_4" passes 3. Each slot is registered whatever the pass count, and
    // _validate_property hides the spare ones per node.
    for (int i = 0; i < MAX_DRAW_PASSES; i++) {
        ClassDB::add_property(c,
                              PropertyInfo(Variant::OBJECT, "draw_pass_" + itos(i + 1), PROPERTY_HINT_RESOURCE_TYPE,
                                           "Mesh"),
                              "set_draw_pass_mesh", "get_draw_pass_mesh", i);
    }

    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_VIEW_DEPTH", DRAW_ORDER_VIEW_DEPTH);
    ClassDB::bind_integer_constant(c, StringName(), "MAX_DRAW_PASSES", MAX_DRAW_PASSES);
}
