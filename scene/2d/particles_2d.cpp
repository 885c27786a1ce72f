/*
 * Mirrors a node's particle settings into a particle system on the visual server, which does the
 * simulating and drawing. Setters keep a local copy for the getters and pass the value on through
 * the handle made in the constructor, so that handle must exist before any of them runs. Textures
 * take another path: they are only stored, and reach the server when the redraw they request
 * arrives as a draw notification. Notifications also carry pausing, movement of the node and the
 * polling that ends a one-shot burst.
 */
#include "scene/2d/particles_2d.h"

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

// Runs the defaults through the setters, so the node's copies and the server's state agree from
// the start. The handle comes first because the setters send through it. one_shot is set before
// set_emitting, which reads it to decide on internal processing.
Particles2D::Particles2D() {
    particles = VisualServer::get_singleton()->particles_create();
    one_shot = false;
    set_emitting(true);
    set_one_shot(false);
    set_amount(8);
    set_lifetime(1);
    set_fixed_fps(0);
    set_fractional_delta(true);
    set_pre_process_time(0);
    set_explosiveness_ratio(0);
    set_randomness_ratio(0);
    set_visibility_rect(Rect2(Vector2(-100, -100), Vector2(200, 200)));
    set_use_local_coordinates(true);
    set_draw_order(DRAW_ORDER_INDEX);
    set_speed_scale(1);
}

// The handle is a server resource that does not go away with the node's memory, so it has to be
// given back here.
Particles2D::~Particles2D() {
    VisualServer::get_singleton()->free(particles);
}

void Particles2D::set_emitting(bool p_emitting) {
    VisualServer::get_singleton()->particles_set_emitting(particles, p_emitting);
    // Only a one-shot burst needs polling. Starting a continuous system leaves internal processing
    // as it was, while stopping turns it off for both kinds, since there is no end left to wait
    // for.
    if (p_emitting && one_shot) {
        set_process_internal(true);
    } else if (!p_emitting) {
        set_process_internal(false);
    }
}

bool Particles2D::is_emitting() const {
    return VisualServer::get_singleton()->particles_get_emitting(particles);
}

void Particles2D::set_amount(int p_amount) {
    // Rejected before anything is stored: with 0 or less, both the node's copy and the server keep
    // the previous amount.
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of particles cannot be smaller than 1.");
    amount = p_amount;
    VisualServer::get_singleton()->particles_set_amount(particles, amount);
}

void Particles2D::set_lifetime(float p_lifetime) {
    // The same rule as for the amount: a lifetime of 0 or below is refused and the previous one
    // stays in force on both sides.
    ERR_FAIL_COND_MSG(p_lifetime <= 0, "Particles lifetime must be greater than 0.");
    lifetime = p_lifetime;
    VisualServer::get_singleton()->particles_set_lifetime(particles, lifetime);
}

// Three outcomes. Turned on while emitting, the node starts polling for the end of the burst.
// Turned on while idle, it waits for set_emitting(true) to start the polling. Turned off, the last
// block ends the polling, and if the system was emitting it is restarted as well.
void Particles2D::set_one_shot(bool p_enable) {
    one_shot = p_enable;
    VisualServer *vs = VisualServer::get_singleton();
    vs->particles_set_one_shot(particles, one_shot);
    if (is_emitting()) {
        set_process_internal(true);
        if (!one_shot) {
            vs->particles_restart(particles);
        }
    }
    // Has to follow the block above, which switches processing on for any emitting system,
    // including one that has just become continuous.
    if (!one_shot) {
        set_process_internal(false);
    }
}

void Particles2D::set_pre_process_time(float p_time) {
    pre_process_time = p_time;
    VisualServer::get_singleton()->particles_set_pre_process_time(particles, pre_process_time);
}

void Particles2D::set_explosiveness_ratio(float p_ratio) {
    explosiveness_ratio = p_ratio;
    VisualServer::get_singleton()->particles_set_explosiveness_ratio(particles, explosiveness_ratio);
}

void Particles2D::set_randomness_ratio(float p_ratio) {
    randomness_ratio = p_ratio;
    VisualServer::get_singleton()->particles_set_randomness_ratio(particles, randomness_ratio);
}

// The server takes a 3D box, so the rectangle is laid flat at z = 0 with no depth. The
// constructor's default becomes a box at (-100, -100, 0) of size (200, 200, 0).
void Particles2D::set_visibility_rect(const Rect2 &p_visibility_rect) {
    visibility_rect = p_visibility_rect;
    AABB aabb;
    aabb.position = Vector3(visibility_rect.position.x, visibility_rect.position.y, 0);
    aabb.size = Vector3(visibility_rect.size.x, visibility_rect.size.y, 0);
    VisualServer::get_singleton()->particles_set_custom_aabb(particles, aabb);
    update();
}

void Particles2D::set_use_local_coordinates(bool p_enable) {
    local_coords = p_enable;
    VisualServer::get_singleton()->particles_set_use_local_coordinates(particles, local_coords);
    set_notify_transform(!p_enable);
    // Sends the transform at once, because a node that stays still would give no transform
    // notification to do it. The global transform is read only inside the tree.
    if (!p_enable && is_inside_tree()) {
        _send_emission_transform();
    }
}

// Lifts the 2D transform into 3D: elements 0 and 1 are the axes and element 2 is the origin, each
// with z = 0. The third axis keeps its default. A node at (50, 20) turned by 90 degrees sends the
// axes (0, 1, 0) and (-1, 0, 0) and the origin (50, 20, 0).
void Particles2D::_send_emission_transform() {
    const Transform2D xf = get_global_transform();
    Transform xf3d;
    xf3d.basis.set_axis(0, Vector3(xf.elements[0].x, xf.elements[0].y, 0));
    xf3d.basis.set_axis(1, Vector3(xf.elements[1].x, xf.elements[1].y, 0));
    xf3d.set_origin(Vector3(xf.elements[2].x, xf.elements[2].y, 0));
    VisualServer::get_singleton()->particles_set_emission_transform(particles, xf3d);
}

void Particles2D::set_fixed_fps(int p_count) {
    fixed_fps = p_count;
    VisualServer::get_singleton()->particles_set_fixed_fps(particles, fixed_fps);
}

void Particles2D::set_fractional_delta(bool p_enable) {
    fractional_delta = p_enable;
    VisualServer::get_singleton()->particles_set_fractional_delta(particles, fractional_delta);
}

// Accepts null, which sends an empty RID and so detaches the previous material on the server.
// Other material types, such as a ShaderMaterial, skip the gravity adjustment and are passed on as
// they are.
void Particles2D::set_process_material(const Ref<Material> &p_material) {
    if (process_material != p_material) {
        process_material = p_material;
    }
    Ref<ParticlesMaterial> particles_material = process_material;
    // Both conditions must hold, and the gravity has to match exactly: (0, -9.81, 0) is left
    // alone. Once adjusted, the material has the flag set, so assigning it again does not touch a
    // gravity chosen since then. The change is made on the material itself, so other nodes that
    // share it see it too.
    if (particles_material.is_valid() && !particles_material->get_flag(ParticlesMaterial::FLAG_DISABLE_Z) &&
        particles_material->get_gravity() == Vector3(0, -9.8f, 0)) {
        // A material made for 3D falls down the screen instead of up it.
        particles_material->set_flag(ParticlesMaterial::FLAG_DISABLE_Z, true);
        particles_material->set_gravity(Vector3(0, 98, 0));
    }
    VisualServer::get_singleton()->particles_set_process_material(
        particles, process_material.is_valid() ? process_material->get_rid() : RID());
}

void Particles2D::set_speed_scale(float p_scale) {
    speed_scale = p_scale;
    VisualServer::get_singleton()->particles_set_speed_scale(particles, speed_scale);
}

void Particles2D::set_draw_order(DrawOrder p_order) {
    draw_order = p_order;
    // Converted by number, so the values of DrawOrder have to stay in step with the server's own
    // enum.
    VisualServer::get_singleton()->particles_set_draw_order(particles,
                                                            VisualServer::ParticlesDrawOrder(draw_order));
}

void Particles2D::set_texture(const Ref<Texture> &p_texture) {
    if (texture != p_texture) {
        texture = p_texture;
    }
    // The server learns of the texture only in the draw notification, so without this redraw
    // request the old one would stay on screen.
    update();
}

void Particles2D::set_normal_map(const Ref<Texture> &p_normal_map) {
    if (normal_map != p_normal_map) {
        normal_map = p_normal_map;
    }
    // Needed for the same reason as in set_texture: the normal map is handed over while drawing.
    update();
}

// Asks the server for the current bounds of the particles and drops the z part. This does not
// change visibility_rect; a caller that wants to use the result has to pass it to
// set_visibility_rect.
Rect2 Particles2D::capture_rect() const {
    const AABB aabb = VisualServer::get_singleton()->particles_get_current_aabb(particles);
    return Rect2(aabb.position.x, aabb.position.y, aabb.size.x, aabb.size.y);
}

// Also switches emission on, so a system stopped by set_emitting(false) runs again. The flag goes
// straight to the server, which leaves internal processing unchanged.
void Particles2D::restart() {
    VisualServer *vs = VisualServer::get_singleton();
    vs->particles_restart(particles);
    vs->particles_set_emitting(particles, true);
}

// Adds at most one item to the base class's text, since the first two checks return at once. The
// order goes from the broadest obstacle to the narrowest: the video driver, a missing process
// material, then animation settings that the canvas material does not enable.
String Particles2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    // The explanation texts are empty in this build: each item reads "- ".
    auto add_item = [&warning]() {
        // The blank line goes in only between texts: an empty base warning gives "- " alone, with
        // no leading line breaks.
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += "- ";
    };
    if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == 1) { // GLES2
        add_item();
        return warning;
    }
    if (process_material.is_null()) {
        add_item();
        return warning;
    }
    // This reference keeps the material alive while the raw pointer taken from it below is in use.
    const Ref<Resource> material = get_material();
    const CanvasItemMaterial *canvas_material = Object::cast_to<CanvasItemMaterial>(material.ptr());
    // No canvas material at all counts the same as a CanvasItemMaterial with particle animation
    // off. A material of another type makes the cast null and is not judged.
    if (material.is_null() || (canvas_material && !canvas_material->get_particles_animation())) {
        const ParticlesMaterial *particles_material = Object::cast_to<ParticlesMaterial>(process_material.ptr());
        // Either a non-zero value or a texture on animation speed or offset counts as using
        // animation. With both values 0 and no textures there is nothing to warn about.
        if (particles_material &&
            (particles_material->get_param(ParticlesMaterial::PARAM_ANIM_SPEED) != 0 ||
             particles_material->get_param(ParticlesMaterial::PARAM_ANIM_OFFSET) != 0 ||
             particles_material->get_param_texture(ParticlesMaterial::PARAM_ANIM_SPEED).is_valid() ||
             particles_material->get_param_texture(ParticlesMaterial::PARAM_ANIM_OFFSET).is_valid())) {
            add_item();
        }
    }
    return warning;
}

void Particles2D::_notification(int p_what) {
    VisualServer *vs = VisualServer::get_singleton();
    switch (p_what) {
        // The braces give the two RIDs a scope of their own; without them the later case labels
        // would jump over their initialization, which C++ rejects. A missing texture or normal map
        // is sent as an empty RID.
        case NOTIFICATION_DRAW: {
            const RID texture_rid = texture.is_valid() ? texture->get_rid() : RID();
            const RID normal_rid = normal_map.is_valid() ? normal_map->get_rid() : RID();
            vs->canvas_item_add_particles(get_canvas_item(), particles, texture_rid, normal_rid);
        } break;
        case NOTIFICATION_PAUSED:
        case NOTIFICATION_UNPAUSED:
            // can_process decides, not the notification, so a node allowed to run during a pause
            // keeps its speed. The stored speed_scale is not changed: with a value of 2, a halted
            // node sends 0 and sends 2 again when it resumes.
            vs->particles_set_speed_scale(particles, can_process() ? speed_scale : 0.0f);
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            _send_emission_transform();
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            // The server ends a burst by itself and the node finds out only by asking, once per
            // internal process step. After that the polling stops until a new burst is started.
            if (one_shot && !is_emitting()) {
                set_process_internal(false);
            }
            break;
        default:
            break;
    }
}

void Particles2D::_bind_methods() {
    ClassDB::bind_method("set_emitting", &Particles2D::set_emitting);
    ClassDB::bind_method("set_amount", &Particles2D::set_amount);
    ClassDB::bind_method("set_lifetime", &Particles2D::set_lifetime);
    ClassDB::bind_method("set_one_shot", &Particles2D::set_one_shot);
    ClassDB::bind_method("set_pre_process_time", &Particles2D::set_pre_process_time);
    ClassDB::bind_method("set_explosiveness_ratio", &Particles2D::set_explosiveness_ratio);
    ClassDB::bind_method("set_randomness_ratio", &Particles2D::set_randomness_ratio);
    ClassDB::bind_method("set_visibility_rect", &Particles2D::set_visibility_rect);
    ClassDB::bind_method("set_use_local_coordinates", &Particles2D::set_use_local_coordinates);
    ClassDB::bind_method("set_fixed_fps", &Particles2D::set_fixed_fps);
    ClassDB::bind_method("set_fractional_delta", &Particles2D::set_fractional_delta);
    ClassDB::bind_method("set_process_material", &Particles2D::set_process_material);
    ClassDB::bind_method("set_speed_scale", &Particles2D::set_speed_scale);
    ClassDB::bind_method("is_emitting", &Particles2D::is_emitting);
    ClassDB::bind_method("get_amount", &Particles2D::get_amount);
    ClassDB::bind_method("get_lifetime", &Particles2D::get_lifetime);
    ClassDB::bind_method("get_one_shot", &Particles2D::get_one_shot);
    ClassDB::bind_method("get_pre_process_time", &Particles2D::get_pre_process_time);
    ClassDB::bind_method("get_explosiveness_ratio", &Particles2D::get_explosiveness_ratio);
    ClassDB::bind_method("get_randomness_ratio", &Particles2D::get_randomness_ratio);
    ClassDB::bind_method("get_visibility_rect", &Particles2D::get_visibility_rect);
    ClassDB::bind_method("get_use_local_coordinates", &Particles2D::get_use_local_coordinates);
    ClassDB::bind_method("get_fixed_fps", &Particles2D::get_fixed_fps);
    ClassDB::bind_method("get_fractional_delta", &Particles2D::get_fractional_delta);
    ClassDB::bind_method("get_process_material", &Particles2D::get_process_material);
    ClassDB::bind_method("get_speed_scale", &Particles2D::get_speed_scale);
    ClassDB::bind_method("set_draw_order", &Particles2D::set_draw_order);
    ClassDB::bind_method("get_draw_order", &Particles2D::get_draw_order);
    ClassDB::bind_method("set_texture", &Particles2D::set_texture);
    ClassDB::bind_method("get_texture", &Particles2D::get_texture);
    ClassDB::bind_method("set_normal_map", &Particles2D::set_normal_map);
    ClassDB::bind_method("get_normal_map", &Particles2D::get_normal_map);
    ClassDB::bind_method("capture_rect", &Particles2D::capture_rect);
    ClassDB::bind_method("restart", &Particles2D::restart);

    const StringName c = "Particles2D";
    // Accessors are looked up by name, so each name here has to match one bound above. Several
    // properties are named differently from their methods, such as preprocess and fract_delta. A
    // group covers the properties added after it, which makes the order of these calls matter.
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"), "set_amount",
                          "get_amount");
    ClassDB::add_property_group(c, "Time", "");
    // The range is a hint for editing, not a check: set_lifetime itself accepts values below 0.01
    // as long as they are above 0.
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "lifetime", PROPERTY_HINT_RANGE, "0.01,600.0,0.01,or_greater"),
                          "set_lifetime", "get_lifetime");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "get_one_shot");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "preprocess", PROPERTY_HINT_RANGE, "0.00,600.0,0.01"),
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
    ClassDB::add_property(c, PropertyInfo(Variant::RECT2, "visibility_rect"), "set_visibility_rect",
                          "get_visibility_rect");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
                          "get_use_local_coordinates");
    // The labels stand for 0 and 1 in the order of the enum. A new draw order needs an entry in
    // DrawOrder, in this hint and in the constants below.
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime"),
                          "set_draw_order", "get_draw_order");
    ClassDB::add_property_group(c, "Process Material", "process_");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::OBJECT, "process_material", PROPERTY_HINT_RESOURCE_TYPE,
                                       "ShaderMaterial,ParticlesMaterial"),
                          "set_process_material", "get_process_material");
    ClassDB::add_property_group(c, "Textures", "");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_map", "get_normal_map");

    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
}
