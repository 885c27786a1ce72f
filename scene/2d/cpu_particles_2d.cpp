/*
 * Simulates a 2D particle system on the CPU and draws it as one multimesh of textured quads. Each
 * internal process frame runs _update_frame, which advances the particles in one or more steps and
 * then fills a float buffer with their transforms, colours and custom data. A callback before the
 * server draws uploads that buffer, under the same lock that guards the fill. Particles sit in a
 * fixed array and are reborn in place, each index having its own moment in the emission cycle.
 * Processing ends by itself some time after emission stops.
 */
#include "scene/2d/cpu_particles_2d.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/string/core_string_names.h"
#include "core/templates/sort_array.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/particles_2d.h"
#include "scene/resources/cpu_particle_math.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

using cpu_particles::emission_hash;
using cpu_particles::rand_from_seed;
using cpu_particles::randf;

// -- Construction and setters -----------------------------------------------------------------------

CPUParticles2D::CPUParticles2D() {
    // Scale defaults to 1 because it multiplies the particle's size; the other parameters are
    // added or multiplied in such a way that 0 switches their effect off.
    for (int i = 0; i < PARAM_MAX; i++) {
        parameters[i] = i == PARAM_SCALE ? 1.0f : 0.0f;
        randomness[i] = 0;
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        flags[i] = false;
    }
    VisualServer *vs = VisualServer::get_singleton();
    quad_mesh = vs->mesh_create();
    instance_multimesh = vs->multimesh_create();
    // The multimesh is tied to the mesh once. _rebuild_quad_mesh later replaces the surface inside
    // the same mesh, so this link never has to be renewed.
    vs->multimesh_set_mesh(instance_multimesh, quad_mesh);

    // Set to false first because set_emitting returns early when nothing changes, and would then
    // not switch internal processing on.
    emitting = false;
    set_emitting(true);
    one_shot = false;
    set_amount(8);
    set_use_local_coordinates(true);
    _rebuild_quad_mesh();
}

CPUParticles2D::~CPUParticles2D() {
    VisualServer *vs = VisualServer::get_singleton();
    // The multimesh refers to the quad mesh, so it is freed before the mesh it uses.
    vs->free(instance_multimesh);
    vs->free(quad_mesh);
}

// Only starting touches the processing state. Stopping leaves it on, so living particles can run
// out; _update_frame switches it off later.
void CPUParticles2D::set_emitting(bool p_emitting) {
    if (emitting == p_emitting) {
        return;
    }
    emitting = p_emitting;
    if (emitting) {
        set_process_internal(true);
    }
}

// Resizes the three parallel arrays and the server's multimesh to the same count. A successful
// call makes every particle inactive, even when the amount stays the same, but does not touch the
// cycle time. On a failed resize the arrays already changed go back to the old size and the server
// is not told.
void CPUParticles2D::set_amount(int p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of particles must be greater than 0.");
    ERR_FAIL_COND_MSG(p_amount > MAX_AMOUNT, "Amount of particles must be at most 1000000.");
    // Within MAX_AMOUNT the instance buffer's size fits an int; checked in 64 bits all the same.
    const int64_t floats = int64_t(p_amount) * INSTANCE_FLOATS;
    ERR_FAIL_COND(floats > int64_t(INT32_MAX));

    // All three arrays change size together or none does.
    const int old_amount = particles.size();
    if (particles.resize(p_amount) != OK) {
        return; // reported by the array
    }
    if (instance_data.resize(int(floats)) != OK) {
        (void)particles.resize(old_amount);
        return;
    }
    if (draw_list.resize(p_amount) != OK) {
        (void)particles.resize(old_amount);
        (void)instance_data.resize(old_amount * INSTANCE_FLOATS);
        return;
    }
    {
        PoolVector<Particle>::Write w = particles.write();
        for (int i = 0; i < p_amount; i++) {
            w[i] = Particle();
        }
    }
    {
        // A transform change can copy the buffer in draw order before any fill has sorted it: the
        // order must name particles from the start.
        PoolVector<int>::Write w = draw_list.write();
        for (int i = 0; i < p_amount; i++) {
            w[i] = i;
        }
    }
    {
        // Every particle is inactive now, and an inactive slot holds zeros: a buffer uploaded
        // before the next fill must not show the new slots' uninitialised floats.
        PoolVector<float>::Write w = instance_data.write();
        memset(w.ptr(), 0, size_t(floats) * sizeof(float));
    }
    // Transform, packed colour and four custom floats per instance: this format has to match the
    // slot layout that _write_transform and _update_particle_data_buffer write.
    VisualServer::get_singleton()->multimesh_allocate(instance_multimesh, p_amount, VisualServer::MULTIMESH_TRANSFORM_2D,
                                                      VisualServer::MULTIMESH_COLOR_8BIT,
                                                      VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
}

void CPUParticles2D::set_lifetime(float p_lifetime) {
    // Zero must be kept out: _simulate_step divides by the lifetime and takes a remainder with it.
    ERR_FAIL_COND_MSG(p_lifetime <= 0, "Particles lifetime must be greater than 0.");
    lifetime = p_lifetime;
}

void CPUParticles2D::set_pre_process_time(float p_time) {
    // NaN and negative times simulate nothing ahead; the loop is bounded by the step budget too.
    if (!(p_time > 0)) {
        p_time = 0;
    } else if (p_time > MAX_PRE_PROCESS_TIME) {
        p_time = MAX_PRE_PROCESS_TIME;
    }
    pre_process_time = p_time;
}

void CPUParticles2D::set_lifetime_randomness(float p_random) {
    // Kept within 0 to 1, NaN becoming 0, so that the factor 1 - roll * randomness in _spawn does
    // not drop below 0 for rolls from 0 to 1.
    if (!(p_random > 0)) {
        p_random = 0;
    } else if (p_random > 1) {
        p_random = 1;
    }
    lifetime_randomness = p_random;
}

void CPUParticles2D::set_use_local_coordinates(bool p_enable) {
    local_coords = p_enable;
    // Transform notices matter only for particles kept in world space: their buffer entries have
    // to be recomputed when the node moves. Local particles simply follow the node.
    set_notify_transform(!p_enable);
}

void CPUParticles2D::set_texture(const Ref<Texture> &p_texture) {
    if (p_texture == texture) {
        return;
    }
    // The signal moves from the old texture to the new one. Together with the early return above,
    // this keeps one connection to the current texture and none to a former one.
    if (texture.is_valid()) {
        texture->disconnect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    texture = p_texture;
    if (texture.is_valid()) {
        (void)texture->connect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    update();
    // The quad takes its size and texture coordinates from the texture, so a new texture, or a
    // change inside the current one, needs a new mesh.
    _rebuild_quad_mesh();
}

void CPUParticles2D::_texture_changed() {
    if (texture.is_valid()) {
        update();
        _rebuild_quad_mesh();
    }
}

void CPUParticles2D::set_normalmap(const Ref<Texture> &p_normalmap) {
    if (normalmap != p_normalmap) {
        normalmap = p_normalmap;
    }
    // No mesh rebuild here: the colour texture alone decides the quad's size and coordinates.
    update();
}

void CPUParticles2D::restart() {
    cycle_time = 0;
    idle_time = 0;
    step_remainder = 0;
    cycle_count = 0;
    // Emission is first marked as off so that the set_emitting call at the end sees a change and
    // turns processing back on, even if the node was already emitting.
    emitting = false;
    {
        const int n = particles.size();
        PoolVector<Particle>::Write w = particles.write();
        for (int i = 0; i < n; i++) {
            // Only the active flag is cleared. The other fields keep old values until _spawn
            // overwrites them at the next birth.
            w[i].active = false;
        }
    }
    // With cycle_time at 0 the next update also runs the pre-process steps again, if a pre-process
    // time is set.
    set_emitting(true);
}

void CPUParticles2D::set_param(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    parameters[p_param] = p_value;
}

float CPUParticles2D::get_param(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return parameters[p_param];
}

void CPUParticles2D::set_param_randomness(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    randomness[p_param] = p_value;
}

float CPUParticles2D::get_param_randomness(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return randomness[p_param];
}

void CPUParticles2D::set_param_curve(Parameter p_param, const Ref<Curve> &p_curve) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    if (curve_parameters[p_param] != p_curve) {
        curve_parameters[p_param] = p_curve;
    }
    // Called even when the curve is the same one as before. A null curve is a valid way to remove
    // it: sampling then gives 0, or 1 in the case of scale.
    cpu_particles::prepare_param_curve(p_param, p_curve);
}

Ref<Curve> CPUParticles2D::get_param_curve(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, Ref<Curve>());
    return curve_parameters[p_param];
}

void CPUParticles2D::set_particle_flag(Flags p_flag, bool p_enable) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    flags[p_flag] = p_enable;
}

bool CPUParticles2D::get_particle_flag(Flags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void CPUParticles2D::set_color_ramp(const Ref<Gradient> &p_ramp) {
    if (color_ramp != p_ramp) {
        color_ramp = p_ramp;
    }
}

void CPUParticles2D::set_color_initial_ramp(const Ref<Gradient> &p_ramp) {
    if (color_initial_ramp != p_ramp) {
        color_initial_ramp = p_ramp;
    }
}

void CPUParticles2D::set_emission_shape(EmissionShape p_shape) {
    ERR_FAIL_INDEX(p_shape, EMISSION_SHAPE_MAX);
    emission_shape = p_shape;
}

// Hides emission properties that the chosen shape does not read by clearing all their usage bits.
// With the Points shape, for example, points and colours stay listed, while normals, radius and
// extents are dropped.
void CPUParticles2D::_validate_property(PropertyInfo &r_property) const {
    const String &name = r_property.name;
    const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
    if ((name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) ||
        (name == "emission_rect_extents" && emission_shape != EMISSION_SHAPE_RECTANGLE) ||
        ((name == "emission_points" || name == "emission_colors") && !points) ||
        (name == "emission_normals" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS)) {
        r_property.usage = 0;
    }
}

String CPUParticles2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    const Ref<Resource> material = get_material();
    const CanvasItemMaterial *canvas_material = Object::cast_to<CanvasItemMaterial>(material.ptr());
    // The animation check concerns nodes with no material or with a canvas material whose particle
    // animation is off. Any other kind of material ends the method with the base class's text.
    const bool applies = material.is_null() || (canvas_material && !canvas_material->get_particles_animation());
    if (!applies) {
        return warning;
    }
    if (parameters[PARAM_ANIM_SPEED] != 0 || parameters[PARAM_ANIM_OFFSET] != 0 ||
        curve_parameters[PARAM_ANIM_SPEED].is_valid() || curve_parameters[PARAM_ANIM_OFFSET].is_valid()) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += "- "; // this build has no text of its own for an animation without a sheet material
    }
    return warning;
}

// -- Simulation -------------------------------------------------------------------------------------

float CPUParticles2D::_curve_sample(Parameter p_param, float p_offset) const {
    // A missing curve gives 0, the neutral value where the sample is added to a parameter. Scale
    // is a factor and needs 1 instead, so _finish samples that curve itself.
    const Ref<Curve> &curve = curve_parameters[p_param];
    return curve.is_valid() ? curve->interpolate(p_offset) : 0.0f;
}

// Called for each internal process frame, and from the draw notification for a cycle that has not
// started. It decides how many steps to simulate, then fills the buffer once for all of them.
void CPUParticles2D::_update_frame() {
    // A hidden node stops drawing and its particles stand still, but processing stays on, so the
    // simulation goes on from the same state once the node is visible.
    if (particles.size() == 0 || !is_visible_in_tree()) {
        _set_redraw(false);
        return;
    }
    float delta = get_process_delta_time();
    if (emitting) {
        idle_time = 0;
    } else {
        idle_time += delta;
        // With a lifetime of 2 the node goes to sleep once more than 2.4 seconds have passed
        // without emission. idle_time counts frame time, not time multiplied by speed_scale. All
        // cycle counters return to 0, so the next start begins a fresh cycle.
        if (double(idle_time) > double(lifetime) * 1.2) {
            set_process_internal(false);
            _set_redraw(false);
            cycle_time = 0;
            idle_time = 0;
            step_remainder = 0;
            cycle_count = 0;
            return;
        }
    }
    _set_redraw(true);

    // The length of one simulation step in seconds. Without a fixed rate, 1/30 is used, and then
    // only for the pre-process steps below.
    const float frame_time = fixed_fps > 0 ? float(1.0 / fixed_fps) : 0.033333335f;
    // A cycle time of 0 marks a cycle that has not begun, so the pre-processing runs at a start or
    // restart and not on each frame.
    if (cycle_time == 0 && pre_process_time > 0) {
        // The time left is subtracted in single precision as always; the budget ends the loop
        // where a very short step no longer changes it.
        const int64_t budget = cpu_particles::step_budget(pre_process_time, frame_time, MAX_PRE_PROCESS_STEPS);
        float remaining = pre_process_time;
        for (int64_t steps = 0; steps < budget; steps++) {
            _simulate_step(frame_time);
            remaining -= frame_time;
            // The loop also runs the step that takes the remainder below zero. With 0.5 seconds
            // and 4 steps per second the remainder goes 0.25, 0, -0.25: three steps, if the budget
            // allows them. The negated test also ends the loop on NaN.
            if (!(remaining >= 0)) {
                break;
            }
        }
    }

    if (fixed_fps > 0) {
        // Caps a slow frame at a tenth of a second, so that one hitch does not bring a burst of
        // catch-up steps; a zero or negative delta still moves on by a millisecond.
        if (double(delta) > 0.1) {
            delta = 0.1f;
        } else if (delta <= 0) {
            delta = 0.001f;
        }
        // Time too short for a whole step is carried to the next frame. At 16 steps per second a
        // step is 0.0625: a frame of 0.1 runs one step and carries 0.0375, and the next frame of
        // 0.1 has 0.1375 to spend, runs two and carries 0.0125.
        float todo = step_remainder + delta;
        const int64_t budget = cpu_particles::step_budget(todo, frame_time, MAX_FRAME_STEPS);
        int64_t steps = 0;
        while (todo >= frame_time && steps < budget) {
            _simulate_step(frame_time);
            todo -= frame_time;
            steps++;
        }
        // A budget that ran out leaves time no step can consume: it is dropped, not carried.
        step_remainder = todo >= frame_time ? 0.0f : todo;
    } else {
        // Without a fixed rate each frame is one step of exactly the frame's length.
        _simulate_step(delta);
    }

    // Filled after the last step, so that intermediate steps cost no sorting or copying.
    _update_particle_data_buffer();
}

// Moves the cycle clock on, then goes through each particle once: it is born, expires, or lives on
// by one step. Births are found by asking whether a particle's emission moment falls between the
// previous and the new cycle time.
void CPUParticles2D::_simulate_step(float p_delta) {
    // All later times in this step are scaled by this. A speed of 0 gives a delta of 0, with which
    // the cycle clock does not advance.
    p_delta *= speed_scale;

    const int n = particles.size();
    PoolVector<Particle>::Write w = particles.write();
    Particle *parray = w.ptr();
    if (!parray) {
        return;
    }

    // Kept because the birth test needs both ends of the time span this step covers.
    const float previous_cycle_time = cycle_time;
    cycle_time += p_delta;
    if (cycle_time > lifetime) {
        // Wraps the clock and keeps the surplus: with a lifetime of 1, going from 0.9 by 0.3 gives
        // 1.2 and continues at 0.2. The count goes up by one for the wrap.
        cycle_time = Math::fmod(cycle_time, lifetime);
        cycle_count++;
        if (one_shot && cycle_count > 0 && emitting) {
            // Switched off before the particle loop, so none is born in the new cycle, not even in
            // this very step.
            emitting = false; // the driver stops the node once the last particles have run out
        }
    }

    // Stays the identity for local coordinates, so that _spawn and _update_living treat the node's
    // own origin as the emission centre.
    Transform2D emission_xform;
    if (!local_coords) {
        emission_xform = get_global_transform();
    }
    Transform2D velocity_xform = emission_xform;
    // Velocities are directions: they take the node's rotation and scale, but adding its position
    // would bend and lengthen them.
    velocity_xform.set_origin(Vector2());

    const float cycle_phase = cycle_time / lifetime;

    for (int i = 0; i < n; i++) {
        Particle &p = parray[i];
        // Nothing can be born or change for this slot, so it is skipped; the buffer writes zeros
        // for it.
        if (!emitting && !p.active) {
            continue;
        }
        float local_delta = p_delta;
        // Spreads the births evenly over the cycle: with 8 particles, index 2 is due at phase
        // 0.25, which is 0.5 seconds into a lifetime of 2.
        float emission_phase = float(i) / float(n);
        if (randomness_ratio > 0) {
            // Gives each index a different number in each cycle. Indices whose plain phase has
            // passed use the current cycle, the rest the one before, so the shift does not change
            // between a particle's due time and the step that tests it. In cycle 0 the subtraction
            // wraps around, which is well defined once converted to unsigned.
            uint32_t x = uint32_t(cycle_count - 1 + (emission_phase < cycle_phase ? 1 : 0)) * uint32_t(n) + uint32_t(i);
            x = emission_hash(x);
            // The low 16 bits of the hash divided by 65536 give a fraction below 1. Scaled by the
            // randomness and divided by n, it delays the birth by less than one particle's share
            // of the cycle while the ratio is at most 1.
            emission_phase = float(double(emission_phase) +
                                   double(float(x % 65536u) * 1.5258789e-05f * randomness_ratio) / double(n));
        }
        // Explosiveness squeezes all births towards the start: phase 0.25 becomes 0.125 at a ratio
        // of 0.5, and 0 at a ratio of 1, where all particles are due together.
        emission_phase = float(double(emission_phase) * (1.0 - double(explosiveness_ratio)));
        const float emission_moment = emission_phase * lifetime;

        bool born = false;
        if (cycle_time > previous_cycle_time) {
            // The span includes its start and excludes its end, so a moment lying exactly on the
            // border of two steps belongs to the later one and is not used twice.
            if (previous_cycle_time <= emission_moment && emission_moment < cycle_time) {
                born = true;
                if (fractional_delta) {
                    // A particle due partway through the step moves only for the time since its
                    // moment. From 0.50 to 0.60 with a moment of 0.57, it gets 0.03 instead of
                    // 0.10.
                    local_delta = cycle_time - emission_moment;
                }
            }
        } else if (local_delta > 0) {
            if (emission_moment >= previous_cycle_time) {
                born = true;
                if (fractional_delta) {
                    // With a lifetime of 1, a step from 0.9 to 0.1 and a moment of 0.95, the
                    // particle has existed for 1 - 0.95 + 0.1 = 0.15 seconds.
                    local_delta = lifetime - emission_moment + cycle_time;
                }
            } else if (emission_moment < cycle_time) {
                born = true;
                if (fractional_delta) {
                    local_delta = cycle_time - emission_moment;
                }
            }
        }
        // A particle past its life span can be reborn outside its moment. At explosiveness 0 this
        // happens as soon as its age exceeds the span. Higher ratios shrink the left side, and at
        // 1 it is 0, so rebirth then waits for the cycle.
        if (double(p.age) * (1.0 - double(explosiveness_ratio)) > double(p.life_span)) {
            born = true;
        }

        if (born) {
            // Once emission is off, a particle whose turn comes around again is retired instead of
            // being respawned; this is how the last ones disappear.
            if (!emitting) {
                p.active = false;
                continue;
            }
            _spawn(p, emission_xform, velocity_xform);
            // Phase 0 gives the newborn its starting colour, scale and axes, and local_delta moves
            // it from its birthplace by the time it has already existed.
            _finish(p, 0.0f, local_delta);
            continue;
        }
        if (!p.active) {
            continue;
        }
        // A life span of 0 or less (a shortening by the whole lifetime) is over at once: dividing
        // the age by it would sample the curves at infinity or NaN.
        if (p.age > p.life_span || !(p.life_span > 0)) {
            p.active = false;
            _finish(p, 1.0f, local_delta);
            continue;
        }
        // The age grows after the expiry test, so in its last step a particle may reach a phase
        // slightly above 1: a span of 1 and an age of 0.99 plus 0.02 give 1.01.
        p.age += p_delta;
        const float life_phase = p.age / p.life_span;
        _update_living(p, p_delta, life_phase, emission_xform);
        // local_delta still equals p_delta here; only a birth changes it.
        _finish(p, life_phase, local_delta);
    }
}

// Gives one slot a complete new state; nothing of the former particle may survive, since slots are
// reused. The rolls are drawn in a fixed order, and adding or moving a draw changes which number
// each later property receives.
void CPUParticles2D::_spawn(Particle &r_p, const Transform2D &p_emission, const Transform2D &p_velocity_xform) {
    r_p.active = true;
    const float angle_sample = _curve_sample(PARAM_ANGLE, 0);
    const float anim_offset_sample = _curve_sample(PARAM_ANIM_OFFSET, 0);

    // The seed and the four rolls stay with the particle for life. Later steps reuse them, so its
    // random share of angle, scale, hue and animation offset does not flicker from step to step.
    r_p.seed = Math::rand();
    r_p.angle_roll = randf();
    r_p.scale_roll = randf();
    r_p.hue_roll = randf();
    r_p.anim_offset_roll = randf();

    if (color_initial_ramp.is_valid()) {
        r_p.initial_color = color_initial_ramp->interpolate(randf());
    } else {
        r_p.initial_color = Color(1, 1, 1, 1);
    }

    const float r = randf();
    // The roll is stretched from 0..1 to -1..1 and multiplied by the spread in degrees, on either
    // side of the direction. A roll of 0.75 with a spread of 45 turns the particle by +22.5
    // degrees, converted to radians.
    const float angle = float(Math::atan2(double(direction.y), double(direction.x)) +
                              (double(r) * 2.0 - 1.0) * 3.141592653589793 * double(spread) / 180.0);
    const float r2 = randf();
    // Randomness can only lower the speed for rolls below 1: with randomness 0.5 and a roll of 0.2
    // the factor is 1 + (0.2 - 1) * 0.5 = 0.6, while randomness 0 leaves the full speed.
    r_p.velocity = Vector2(Math::cos(angle), Math::sin(angle)) * parameters[PARAM_INITIAL_LINEAR_VELOCITY] *
                   Math::lerp(1.0f, r2, randomness[PARAM_INITIAL_LINEAR_VELOCITY]);

    // The parameter and the curve are in degrees; the last factor is pi / 180, so 90 becomes about
    // 1.5708 radians.
    r_p.rotation = (parameters[PARAM_ANGLE] + angle_sample) * Math::lerp(1.0f, r_p.angle_roll, randomness[PARAM_ANGLE]) *
                   0.017453292f;
    r_p.custom[0] = 0;
    r_p.custom[1] = 0;
    r_p.custom[2] = (parameters[PARAM_ANIM_OFFSET] + anim_offset_sample) *
                    Math::lerp(1.0f, r_p.anim_offset_roll, randomness[PARAM_ANIM_OFFSET]);
    r_p.custom[3] = 0;

    r_p.transform = Transform2D();
    r_p.age = 0;
    const float r3 = randf();
    // Randomness only shortens a life: a lifetime of 2, randomness 0.5 and a roll of 0.5 give 1.5.
    // A result of 0 is possible, and the expiry test in _simulate_step deals with it.
    r_p.life_span = lifetime * (1.0f - r3 * lifetime_randomness);
    // White is neutral in the colour product of _finish, and stays unless a matching list of
    // emission colours replaces it below.
    r_p.point_color = Color(1, 1, 1, 1);

    switch (emission_shape) {
        case EMISSION_SHAPE_POINT:
            break;
        case EMISSION_SHAPE_SPHERE: {
            const float s = randf();
            const float t = float(double(randf()) * 6.283185307179586);
            // The square root turns an even roll into a distance that leans outwards: a roll of
            // 0.6 gives 0.8 of the radius. The radius is the outer limit.
            const float radius = float(double(emission_sphere_radius) * Math::sqrt(1.0 - double(s) * double(s)));
            r_p.transform.set_origin(Vector2(Math::cos(t), Math::sin(t)) * radius);
        } break;
        case EMISSION_SHAPE_RECTANGLE: {
            const float r4 = randf();
            const float r5 = randf();
            Vector2 origin;
            // The extents are half sizes around the centre: a roll of 0.75 maps to 0.5, which is
            // halfway from the centre to the edge.
            origin.y = float(double(r4) * 2.0 - 1.0) * emission_rect_extents.y;
            origin.x = float(double(r5) * 2.0 - 1.0) * emission_rect_extents.x;
            r_p.transform.set_origin(origin);
        } break;
        case EMISSION_SHAPE_POINTS:
        case EMISSION_SHAPE_DIRECTED_POINTS: {
            const int count = emission_points.size();
            // An empty list keeps the particle at the origin and avoids a remainder by zero below.
            if (count == 0) {
                break;
            }
            const int k = int(Math::rand() % uint32_t(count));
            r_p.transform.set_origin(emission_points.get(k));
            // Normals are used only when there is one for each point, as k was drawn for the point
            // list. A list of another length is ignored, and the same rule holds for the colours.
            if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS && emission_normals.size() == count) {
                const Vector2 normal = emission_normals.get(k);
                const Vector2 v = r_p.velocity;
                // Turns the velocity into the normal's frame: its x part runs along the normal and
                // its y part along (normal.y, -normal.x). With normal (0, 1) the velocity (10, 0)
                // becomes (0, 10).
                r_p.velocity = Vector2(normal.x * v.x + normal.y * v.y, normal.y * v.x - normal.x * v.y);
            }
            if (emission_colors.size() == count) {
                r_p.point_color = emission_colors.get(k);
            }
        } break;
        default:
            break;
    }

    if (!local_coords) {
        // World-space particles take the node's transform once, at birth. Moving the node
        // afterwards does not drag them along.
        r_p.velocity = p_velocity_xform.xform(r_p.velocity);
        r_p.transform = p_emission * r_p.transform;
    }
}

// Works out one step of a living particle in dependent stages: forces change the velocity, the
// orbit turns the position, the velocity curve and damping then adjust the speed, and rotation and
// animation come last. The velocity itself is applied to the position in _finish.
void CPUParticles2D::_update_living(Particle &r_p, float p_delta, float p_life_phase, const Transform2D &p_emission) {
    // The share of the full lifetime, unlike p_life_phase, which is the share of this particle's
    // own and possibly shorter span. The rotation below relies on it.
    r_p.custom[1] = r_p.age / lifetime;

    const float tex_linear_velocity = _curve_sample(PARAM_INITIAL_LINEAR_VELOCITY, p_life_phase);
    const float tex_orbit_velocity = _curve_sample(PARAM_ORBIT_VELOCITY, p_life_phase);
    const float tex_angular_velocity = _curve_sample(PARAM_ANGULAR_VELOCITY, p_life_phase);
    const float tex_linear_accel = _curve_sample(PARAM_LINEAR_ACCEL, p_life_phase);
    const float tex_tangential_accel = _curve_sample(PARAM_TANGENTIAL_ACCEL, p_life_phase);
    const float tex_radial_accel = _curve_sample(PARAM_RADIAL_ACCEL, p_life_phase);
    const float tex_damping = _curve_sample(PARAM_DAMPING, p_life_phase);
    const float tex_angle = _curve_sample(PARAM_ANGLE, p_life_phase);
    const float tex_anim_speed = _curve_sample(PARAM_ANIM_SPEED, p_life_phase);
    const float tex_anim_offset = _curve_sample(PARAM_ANIM_OFFSET, p_life_phase);

    // Works on a copy, so that the stored seed stays the same and each step starts its random
    // numbers from the same value.
    uint32_t alt_seed = r_p.seed;
    Vector2 position = r_p.transform.get_origin();

    Vector2 force = gravity;
    // A particle at rest has no direction to accelerate in, so this force is left out instead of
    // normalising a zero vector. The two radial tests do the same for a particle exactly at the
    // emission centre.
    if (r_p.velocity.length() > 0.0f) {
        const float r = rand_from_seed(alt_seed);
        force += r_p.velocity.normalized() * (parameters[PARAM_LINEAR_ACCEL] + tex_linear_accel) *
                 Math::lerp(1.0f, r, randomness[PARAM_LINEAR_ACCEL]);
    }
    const Vector2 radial_offset = position - p_emission.get_origin();
    if (radial_offset.length() > 0.0f) {
        const float r = rand_from_seed(alt_seed);
        force += radial_offset.normalized() * (parameters[PARAM_RADIAL_ACCEL] + tex_radial_accel) *
                 Math::lerp(1.0f, r, randomness[PARAM_RADIAL_ACCEL]);
    }
    if (radial_offset.length() > 0.0f) {
        const float r = rand_from_seed(alt_seed);
        // The offset turned by a quarter: (1, 0) becomes (0, 1), so this force pushes around the
        // centre, not away from it.
        force += Vector2(-radial_offset.y, radial_offset.x).normalized() *
                 (parameters[PARAM_TANGENTIAL_ACCEL] + tex_tangential_accel) *
                 Math::lerp(1.0f, r, randomness[PARAM_TANGENTIAL_ACCEL]);
    }
    r_p.velocity += force * p_delta;

    {
        const float r = rand_from_seed(alt_seed);
        const float orbit_turns = (parameters[PARAM_ORBIT_VELOCITY] + tex_orbit_velocity) *
                                  Math::lerp(1.0f, r, randomness[PARAM_ORBIT_VELOCITY]);
        if (orbit_turns != 0) {
            // The orbit speed is in turns per second. A quarter turn gives -pi/2, which takes an
            // offset of (1, 0) to (0, -1).
            const float a = float(-(double(orbit_turns * p_delta) * Math_PI * 2.0));
            const float c = Math::cos(a);
            const float s = Math::sin(a);
            // Subtracting the offset leads back to the centre and adding the turned one goes out
            // again, so the distance stays the same. The position changes directly and the
            // velocity keeps its direction.
            position = position - radial_offset +
                       Vector2(c * radial_offset.x - s * radial_offset.y, s * radial_offset.x + c * radial_offset.y);
            r_p.transform.set_origin(position);
        }
    }

    if (curve_parameters[PARAM_INITIAL_LINEAR_VELOCITY].is_valid()) {
        // With a curve present, the curve value alone is the speed. Forces then only steer, as the
        // length they add is replaced in each step.
        r_p.velocity = r_p.velocity.normalized() * tex_linear_velocity;
    }

    const float damping = parameters[PARAM_DAMPING] + tex_damping;
    if (damping > 0) {
        float speed = r_p.velocity.length();
        const float r = rand_from_seed(alt_seed);
        speed -= damping * Math::lerp(1.0f, r, randomness[PARAM_DAMPING]) * p_delta;
        // Damping may stop a particle but not reverse it. At speed 10, damping 4 and a step of 0.5
        // the speed falls to 8; where the result would be negative it becomes zero.
        if (speed < 0) {
            r_p.velocity = Vector2();
        } else {
            r_p.velocity = r_p.velocity.normalized() * speed;
        }
    }

    {
        const float r = rand_from_seed(alt_seed);
        const float base_angle = (parameters[PARAM_ANGLE] + tex_angle) *
                                 Math::lerp(1.0f, r_p.angle_roll, randomness[PARAM_ANGLE]);
        // Computed afresh from the age instead of being added up: custom[1] * lifetime is the age
        // in seconds, so 90 degrees per second after 2 seconds gives 180 plus the base angle. Full
        // randomness ranges the factor from -1 to 1, so particles spin either way.
        r_p.rotation = ((parameters[PARAM_ANGULAR_VELOCITY] + tex_angular_velocity) *
                            Math::lerp(1.0f, r * 2.0f - 1.0f, randomness[PARAM_ANGULAR_VELOCITY]) * r_p.custom[1] *
                            lifetime +
                        base_angle) *
                       0.017453292f;
    }
    {
        const float r = rand_from_seed(alt_seed);
        // Speed 2 at half of the life plus an offset of 0.25 gives an animation position of 1.25.
        // The offset uses the roll made at birth, so at phase 0 this agrees with the value _spawn
        // stored.
        r_p.custom[2] = (parameters[PARAM_ANIM_SPEED] + tex_anim_speed) * p_life_phase *
                            Math::lerp(1.0f, r, randomness[PARAM_ANIM_SPEED]) +
                        (parameters[PARAM_ANIM_OFFSET] + tex_anim_offset) *
                            Math::lerp(1.0f, r_p.anim_offset_roll, randomness[PARAM_ANIM_OFFSET]);
    }
}

// Derives what is drawn from the simulated state, for newborn, living and expiring particles
// alike: colour, axes and scale, and last the move along the velocity. The axes are rebuilt or
// normalised before scaling, since the transform still carries the scale of the step before.
void CPUParticles2D::_finish(Particle &r_p, float p_life_phase, float p_delta) const {
    const Ref<Curve> &scale_curve = curve_parameters[PARAM_SCALE];
    const float tex_scale = scale_curve.is_valid() ? scale_curve->interpolate(p_life_phase) : 1.0f;
    const float tex_hue = _curve_sample(PARAM_HUE_VARIATION, p_life_phase);

    // The variation is in whole turns of hue, so 0.25 is a quarter turn, pi/2. Full randomness
    // spreads it over both directions.
    const float hue = float(double(parameters[PARAM_HUE_VARIATION] + tex_hue) * Math_PI * 2.0 *
                            double(Math::lerp(1.0f, r_p.hue_roll * 2.0f - 1.0f, randomness[PARAM_HUE_VARIATION])));
    const float c = Math::cos(hue);
    const float s = Math::sin(hue);

    Color base = color;
    if (color_ramp.is_valid()) {
        // The ramp is sampled over the particle's life and tinted by the node's colour; without a
        // ramp the node's colour stands alone.
        base = color_ramp->interpolate(p_life_phase) * color;
    }
    const Color rotated = cpu_particles::hue_rotated(base, c, s);
    r_p.color = rotated * (r_p.point_color * r_p.initial_color);

    if (flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
        if (r_p.velocity.length() > 0.0f) {
            // The y axis follows the velocity and the x axis is set at a right angle to it: a
            // velocity of (0, 5) gives y (0, 1) and x (1, 0), the unrotated case. The stored
            // rotation is not used in this mode.
            r_p.transform.elements[1] = r_p.velocity.normalized();
            r_p.transform.elements[0] = Vector2(r_p.transform.elements[1].y, -r_p.transform.elements[1].x);
        } else {
            // Kept axes are brought back to unit length, so the scale below does not compound.
            r_p.transform.elements[0] = r_p.transform.elements[0].normalized();
            r_p.transform.elements[1] = r_p.transform.elements[1].normalized();
        }
    } else {
        r_p.transform.elements[0] = Vector2(Math::cos(r_p.rotation), -Math::sin(r_p.rotation));
        r_p.transform.elements[1] = Vector2(Math::sin(r_p.rotation), Math::cos(r_p.rotation));
    }

    // Randomness pulls the scale towards 1, not towards 0: a scale of 3 with randomness 1 and a
    // roll of 0.5 gives 2. The curve then multiplies the result.
    float particle_scale =
        tex_scale * Math::lerp(parameters[PARAM_SCALE], 1.0f, r_p.scale_roll * randomness[PARAM_SCALE]);
    // Zero and negative scales become a tiny positive one. The axes thus keep a direction, which
    // the normalising branch above needs in the next step.
    if (double(particle_scale) < 0.000001) {
        particle_scale = 0.000001f;
    }
    r_p.transform.elements[0] *= particle_scale;
    r_p.transform.elements[1] *= particle_scale;

    // Element 2 is the position. It moves last, with the velocity that this step's forces and
    // damping have already changed.
    r_p.transform.elements[2] += r_p.velocity * p_delta;
}

// -- Drawing ----------------------------------------------------------------------------------------

void CPUParticles2D::_write_transform(float *r_slot, const Particle &p_particle) const {
    // World-space particles are brought back into the node's space, because the canvas item
    // applies the node's transform when drawing and would otherwise apply it on top of their world
    // position.
    const Transform2D t = local_coords ? p_particle.transform : emission_inverse * p_particle.transform;
    // Two rows of four floats, one for x and one for y: x axis, y axis, an unused 0, position. An
    // unscaled, unrotated particle at (5, 7) is written as 1 0 0 5 and 0 1 0 7.
    r_slot[0] = t.elements[0][0];
    r_slot[1] = t.elements[1][0];
    r_slot[2] = 0;
    r_slot[3] = t.elements[2][0];
    r_slot[4] = t.elements[0][1];
    r_slot[5] = t.elements[1][1];
    r_slot[6] = 0;
    r_slot[7] = t.elements[2][1];
}

void CPUParticles2D::_update_particle_data_buffer() {
    // The upload in _update_render_thread takes the same lock, so it does not read a half-written
    // buffer.
    MutexLock lock(buffer_lock);
    const int n = particles.size();
    PoolVector<float>::Write w = instance_data.write();
    PoolVector<Particle>::Read r = particles.read();
    float *out = w.ptr();
    const Particle *parray = r.ptr();
    if (!out || !parray) {
        return;
    }
    PoolVector<int>::Write order_write;
    int *order = nullptr;
    if (draw_order != DRAW_ORDER_INDEX) {
        order_write = draw_list.write();
        order = order_write.ptr();
        if (!order) {
            return;
        }
        for (int i = 0; i < n; i++) {
            // Started again from the plain order on each fill, so that the list names each
            // particle once whatever the last sort or amount left in it.
            order[i] = i;
        }
        if (draw_order == DRAW_ORDER_LIFETIME) {
            SortArray<int, SortByAge> sorter;
            // The list holds indices, not particles, so the comparison needs the array to look up
            // the ages.
            sorter.compare.particles = parray;
            sorter.sort(order, n);
        }
    }
    for (int k = 0; k < n; k++) {
        const Particle &p = parray[order ? order[k] : k];
        // k is the place in the drawing order, not the particle's index. It is widened to 64 bits
        // before the multiplication.
        float *slot = out + int64_t(k) * INSTANCE_FLOATS;
        if (!p.active) {
            // An all-zero transform shrinks the quad to a single point, so an inactive particle
            // shows nothing although its instance is still there.
            for (int f = 0; f < INSTANCE_FLOATS; f++) {
                slot[f] = 0;
            }
            continue;
        }
        _write_transform(slot, p);
        const uint32_t bytes = cpu_particles::pack_color(p.color);
        memcpy(&slot[8], &bytes, sizeof(float)); // the bytes in memory order red, green, blue, alpha
        // Floats 0 to 7 hold the transform, 8 the packed colour and 9 to 12 the custom data. A
        // change to this layout must also be made in the allocation format in set_amount.
        slot[9] = p.custom[0];
        slot[10] = p.custom[1];
        slot[11] = p.custom[2];
        slot[12] = p.custom[3];
    }
}

// Connected by name to the server's frame_pre_draw signal while redrawing is on. It hands over the
// latest filled buffer and leaves early when the OS object is absent or reports no pending update.
void CPUParticles2D::_update_render_thread() {
    if (!OS::get_singleton() || !OS::get_singleton()->is_update_pending(true)) {
        return;
    }
    MutexLock lock(buffer_lock);
    VisualServer::get_singleton()->multimesh_set_as_bulk_array(instance_multimesh, instance_data);
}

void CPUParticles2D::_set_redraw(bool p_redraw) {
    // Acts on changes only, which keeps connecting and disconnecting in pairs: repeated calls with
    // true, as _update_frame makes in each frame, do not connect again.
    if (redraw == p_redraw) {
        return;
    }
    redraw = p_redraw;
    {
        MutexLock lock(buffer_lock);
        VisualServer *vs = VisualServer::get_singleton();
        if (redraw) {
            (void)vs->connect("frame_pre_draw", this, "_update_render_thread");
            vs->canvas_item_set_update_when_visible(get_canvas_item(), true);
            // -1 shows all instances and 0 shows none, so hiding needs no reallocation and no
            // clearing of the buffer.
            vs->multimesh_set_visible_instances(instance_multimesh, -1);
        } else {
            if (vs->is_connected("frame_pre_draw", this, "_update_render_thread")) {
                vs->disconnect("frame_pre_draw", this, "_update_render_thread");
            }
            vs->canvas_item_set_update_when_visible(get_canvas_item(), false);
            vs->multimesh_set_visible_instances(instance_multimesh, 0);
        }
    }
    update();
}

void CPUParticles2D::_rebuild_quad_mesh() {
    const Vector2 size = texture.is_valid() ? texture->get_size() : Vector2(1, 1);
    // Centres the quad on the particle's position: a texture of 64 by 32 spans -32 to 32 and -16
    // to 16. Without a texture the quad is one unit wide and high.
    const float x0 = -size.x * 0.5f;
    const float y0 = -size.y * 0.5f;
    const float x1 = size.x + x0;
    const float y1 = size.y + y0;

    PoolVector2Array vertices;
    vertices.push_back(Vector2(x0, y0));
    vertices.push_back(Vector2(x1, y0));
    vertices.push_back(Vector2(x1, y1));
    vertices.push_back(Vector2(x0, y1));

    PoolVector2Array uvs;
    const AtlasTexture *atlas_texture = Object::cast_to<AtlasTexture>(texture.ptr());
    // An atlas texture shows only a part of a larger image, so the corners are divided by the
    // atlas size: a region at x 64 with width 32 in an atlas 256 wide runs from 0.25 to 0.375. The
    // corners come in the same order as the vertices.
    if (atlas_texture && atlas_texture->get_atlas().is_valid()) {
        const Rect2 region = atlas_texture->get_region();
        const Size2 atlas_size = atlas_texture->get_atlas()->get_size();
        uvs.push_back(Vector2(region.position.x / atlas_size.x, region.position.y / atlas_size.y));
        uvs.push_back(Vector2((region.position.x + region.size.x) / atlas_size.x, region.position.y / atlas_size.y));
        uvs.push_back(Vector2((region.position.x + region.size.x) / atlas_size.x,
                              (region.position.y + region.size.y) / atlas_size.y));
        uvs.push_back(Vector2(region.position.x / atlas_size.x, (region.position.y + region.size.y) / atlas_size.y));
    } else {
        uvs.push_back(Vector2(0, 0));
        uvs.push_back(Vector2(1, 0));
        uvs.push_back(Vector2(1, 1));
        uvs.push_back(Vector2(0, 1));
    }

    PoolColorArray colors;
    for (int i = 0; i < 4; i++) {
        // White vertices leave the colour of each instance as it is.
        colors.push_back(Color(1, 1, 1, 1));
    }
    PoolIntArray indices;
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const int quad_indices[6] = {0, 1, 2, 2, 3, 0};
    for (int index : quad_indices) {
        indices.push_back(index);
    }

    Array arrays;
    (void)arrays.resize(VisualServer::ARRAY_MAX);
    arrays[VisualServer::ARRAY_VERTEX] = vertices;
    arrays[VisualServer::ARRAY_TEX_UV] = uvs;
    arrays[VisualServer::ARRAY_COLOR] = colors;
    arrays[VisualServer::ARRAY_INDEX] = indices;

    VisualServer *vs = VisualServer::get_singleton();
    // The old surface is removed first; otherwise each rebuild would add another quad to the same
    // mesh.
    vs->mesh_clear(quad_mesh);
    vs->mesh_add_surface_from_arrays(quad_mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(),
                                     VisualServer::ARRAY_COMPRESS_DEFAULT);
}

void CPUParticles2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // Processing follows the emitting flag on entry, so a node that does not emit costs no
            // frames until set_emitting starts it.
            set_process_internal(emitting);
            break;
        case NOTIFICATION_EXIT_TREE:
            // Disconnects the pre-draw callback and hides the instances, so a node outside the
            // tree uploads nothing more.
            _set_redraw(false);
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            _update_frame();
            break;
        case NOTIFICATION_DRAW: {
            // A cycle that has not started yet starts now, so the first drawn frame shows it.
            if (emitting && cycle_time == 0) {
                _update_frame();
            }
            // Nothing is drawn while redrawing is off, for instance after the system has gone to
            // sleep.
            if (!redraw) {
                break;
            }
            const RID texture_rid = texture.is_valid() ? texture->get_rid() : RID();
            const RID normal_rid = normalmap.is_valid() ? normalmap->get_rid() : RID();
            VisualServer::get_singleton()->canvas_item_add_multimesh(get_canvas_item(), instance_multimesh,
                                                                     texture_rid, normal_rid);
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            // Refreshed before the local check, and before any _write_transform call below, which
            // uses it for world-space particles.
            emission_inverse = get_global_transform().affine_inverse();
            if (local_coords) {
                break;
            }
            // The node moved but the particles should stay where they are in the world, so their
            // entries are recomputed against the new inverse without waiting for the next
            // simulation step.
            MutexLock lock(buffer_lock);
            const int n = particles.size();
            PoolVector<float>::Write w = instance_data.write();
            PoolVector<Particle>::Read r = particles.read();
            float *out = w.ptr();
            const Particle *parray = r.ptr();
            if (!out || !parray) {
                break;
            }
            PoolVector<int>::Read order_read;
            const int *order = nullptr;
            if (draw_order != DRAW_ORDER_INDEX) {
                // Reuses the order of the last fill without sorting. Each transform must land in
                // the slot that already holds the same particle's colour and custom data.
                order_read = draw_list.read();
                order = order_read.ptr();
            }
            for (int k = 0; k < n; k++) {
                const Particle &p = parray[order ? order[k] : k];
                float *slot = out + int64_t(k) * INSTANCE_FLOATS;
                if (p.active) {
                    _write_transform(slot, p);
                } else {
                    // Only the eight transform floats are rewritten here; colour and custom data
                    // do not depend on the node's position.
                    for (int f = 0; f < 8; f++) {
                        slot[f] = 0;
                    }
                }
            }
        } break;
        default:
            break;
    }
}

// -- Conversion from Particles2D --------------------------------------------------------------------

void CPUParticles2D::convert_from_particles(Node *p_particles) {
    // Copies the settings through the setters, so their range checks and side effects, such as the
    // resizing and the quad rebuild, apply. Living particles are not carried over. A null node or
    // one of another class is refused before anything changes.
    Particles2D *source = Object::cast_to<Particles2D>(p_particles);
    ERR_FAIL_COND_MSG(!source, "Only Particles2D nodes can be converted to CPUParticles2D.");

    set_emitting(source->is_emitting());
    set_amount(source->get_amount());
    set_lifetime(source->get_lifetime());
    set_one_shot(source->get_one_shot());
    set_pre_process_time(source->get_pre_process_time());
    set_explosiveness_ratio(source->get_explosiveness_ratio());
    set_randomness_ratio(source->get_randomness_ratio());
    set_use_local_coordinates(source->get_use_local_coordinates());
    set_fixed_fps(source->get_fixed_fps());
    set_speed_scale(source->get_speed_scale());
    set_fractional_delta(source->get_fractional_delta());
    // Converted by number, so both classes must list the drawing orders in the same sequence. The
    // emission shape and the parameter loop below depend on their enumerations in the same way.
    set_draw_order(DrawOrder(source->get_draw_order()));
    set_texture(source->get_texture());
    set_material(source->get_material());

    Ref<ParticlesMaterial> material = source->get_process_material();
    // Without a process material of the expected class there is nothing more to copy, and the
    // remaining settings of this node stay as they are.
    if (material.is_null()) {
        return;
    }
    const Vector3 dir = material->get_direction();
    // The material is three-dimensional; the z part of direction, extents and gravity is dropped.
    set_direction(Vector2(dir.x, dir.y));
    set_spread(material->get_spread());
    set_color(material->get_color());
    Ref<GradientTexture> ramp = material->get_color_ramp();
    // The material stores its ramps and curves as textures, while this node samples the gradient
    // or curve inside them. Where the source has none, the one already set here is kept.
    if (ramp.is_valid()) {
        set_color_ramp(ramp->get_gradient());
    }
    Ref<GradientTexture> initial_ramp = material->get_color_initial_ramp();
    if (initial_ramp.is_valid()) {
        set_color_initial_ramp(initial_ramp->get_gradient());
    }
    set_particle_flag(FLAG_ALIGN_Y_TO_VELOCITY, material->get_flag(ParticlesMaterial::FLAG_ALIGN_Y_TO_VELOCITY));
    set_emission_shape(EmissionShape(material->get_emission_shape()));
    set_emission_sphere_radius(material->get_emission_sphere_radius());
    const Vector3 extents = material->get_emission_box_extents();
    set_emission_rect_extents(Vector2(extents.x, extents.y));
    const Vector3 material_gravity = material->get_gravity();
    set_gravity(Vector2(material_gravity.x, material_gravity.y));
    set_lifetime_randomness(material->get_lifetime_randomness());

    for (int i = 0; i < PARAM_MAX; i++) {
        const ParticlesMaterial::Parameter param = ParticlesMaterial::Parameter(i);
        set_param(Parameter(i), material->get_param(param));
        set_param_randomness(Parameter(i), material->get_param_randomness(param));
        Ref<CurveTexture> curve_texture = material->get_param_texture(param);
        if (curve_texture.is_valid()) {
            set_param_curve(Parameter(i), curve_texture->get_curve());
        }
    }
}

// -- Bindings ---------------------------------------------------------------------------------------

void CPUParticles2D::_bind_methods() {
    // The properties further down name their setters and getters by these strings, so a renamed
    // binding has to be changed there too.
    ClassDB::bind_method("set_emitting", &CPUParticles2D::set_emitting);
    ClassDB::bind_method("set_amount", &CPUParticles2D::set_amount);
    ClassDB::bind_method("set_lifetime", &CPUParticles2D::set_lifetime);
    ClassDB::bind_method("set_one_shot", &CPUParticles2D::set_one_shot);
    ClassDB::bind_method("set_pre_process_time", &CPUParticles2D::set_pre_process_time);
    ClassDB::bind_method("set_explosiveness_ratio", &CPUParticles2D::set_explosiveness_ratio);
    ClassDB::bind_method("set_randomness_ratio", &CPUParticles2D::set_randomness_ratio);
    ClassDB::bind_method("set_lifetime_randomness", &CPUParticles2D::set_lifetime_randomness);
    ClassDB::bind_method("set_use_local_coordinates", &CPUParticles2D::set_use_local_coordinates);
    ClassDB::bind_method("set_fixed_fps", &CPUParticles2D::set_fixed_fps);
    ClassDB::bind_method("set_fractional_delta", &CPUParticles2D::set_fractional_delta);
    ClassDB::bind_method("set_speed_scale", &CPUParticles2D::set_speed_scale);
    ClassDB::bind_method("is_emitting", &CPUParticles2D::is_emitting);
    ClassDB::bind_method("get_amount", &CPUParticles2D::get_amount);
    ClassDB::bind_method("get_lifetime", &CPUParticles2D::get_lifetime);
    ClassDB::bind_method("get_one_shot", &CPUParticles2D::get_one_shot);
    ClassDB::bind_method("get_pre_process_time", &CPUParticles2D::get_pre_process_time);
    ClassDB::bind_method("get_explosiveness_ratio", &CPUParticles2D::get_explosiveness_ratio);
    ClassDB::bind_method("get_randomness_ratio", &CPUParticles2D::get_randomness_ratio);
    ClassDB::bind_method("get_lifetime_randomness", &CPUParticles2D::get_lifetime_randomness);
    ClassDB::bind_method("get_use_local_coordinates", &CPUParticles2D::get_use_local_coordinates);
    ClassDB::bind_method("get_fixed_fps", &CPUParticles2D::get_fixed_fps);
    ClassDB::bind_method("get_fractional_delta", &CPUParticles2D::get_fractional_delta);
    ClassDB::bind_method("get_speed_scale", &CPUParticles2D::get_speed_scale);
    ClassDB::bind_method("set_draw_order", &CPUParticles2D::set_draw_order);
    ClassDB::bind_method("get_draw_order", &CPUParticles2D::get_draw_order);
    ClassDB::bind_method("set_texture", &CPUParticles2D::set_texture);
    ClassDB::bind_method("get_texture", &CPUParticles2D::get_texture);
    ClassDB::bind_method("set_normalmap", &CPUParticles2D::set_normalmap);
    ClassDB::bind_method("get_normalmap", &CPUParticles2D::get_normalmap);
    ClassDB::bind_method("restart", &CPUParticles2D::restart);
    ClassDB::bind_method("set_direction", &CPUParticles2D::set_direction);
    ClassDB::bind_method("get_direction", &CPUParticles2D::get_direction);
    ClassDB::bind_method("set_spread", &CPUParticles2D::set_spread);
    ClassDB::bind_method("get_spread", &CPUParticles2D::get_spread);
    ClassDB::bind_method("set_param", &CPUParticles2D::set_param);
    ClassDB::bind_method("get_param", &CPUParticles2D::get_param);
    ClassDB::bind_method("set_param_randomness", &CPUParticles2D::set_param_randomness);
    ClassDB::bind_method("get_param_randomness", &CPUParticles2D::get_param_randomness);
    ClassDB::bind_method("set_param_curve", &CPUParticles2D::set_param_curve);
    ClassDB::bind_method("get_param_curve", &CPUParticles2D::get_param_curve);
    ClassDB::bind_method("set_color", &CPUParticles2D::set_color);
    ClassDB::bind_method("get_color", &CPUParticles2D::get_color);
    ClassDB::bind_method("set_color_ramp", &CPUParticles2D::set_color_ramp);
    ClassDB::bind_method("get_color_ramp", &CPUParticles2D::get_color_ramp);
    ClassDB::bind_method("set_color_initial_ramp", &CPUParticles2D::set_color_initial_ramp);
    ClassDB::bind_method("get_color_initial_ramp", &CPUParticles2D::get_color_initial_ramp);
    ClassDB::bind_method("set_particle_flag", &CPUParticles2D::set_particle_flag);
    ClassDB::bind_method("get_particle_flag", &CPUParticles2D::get_particle_flag);
    ClassDB::bind_method("set_emission_shape", &CPUParticles2D::set_emission_shape);
    ClassDB::bind_method("get_emission_shape", &CPUParticles2D::get_emission_shape);
    ClassDB::bind_method("set_emission_sphere_radius", &CPUParticles2D::set_emission_sphere_radius);
    ClassDB::bind_method("get_emission_sphere_radius", &CPUParticles2D::get_emission_sphere_radius);
    ClassDB::bind_method("set_emission_rect_extents", &CPUParticles2D::set_emission_rect_extents);
    ClassDB::bind_method("get_emission_rect_extents", &CPUParticles2D::get_emission_rect_extents);
    ClassDB::bind_method("set_emission_points", &CPUParticles2D::set_emission_points);
    ClassDB::bind_method("get_emission_points", &CPUParticles2D::get_emission_points);
    ClassDB::bind_method("set_emission_normals", &CPUParticles2D::set_emission_normals);
    ClassDB::bind_method("get_emission_normals", &CPUParticles2D::get_emission_normals);
    ClassDB::bind_method("set_emission_colors", &CPUParticles2D::set_emission_colors);
    ClassDB::bind_method("get_emission_colors", &CPUParticles2D::get_emission_colors);
    ClassDB::bind_method("get_gravity", &CPUParticles2D::get_gravity);
    ClassDB::bind_method("set_gravity", &CPUParticles2D::set_gravity);
    ClassDB::bind_method("convert_from_particles", &CPUParticles2D::convert_from_particles);
    // This method and the next are signal targets that are connected by name, which is why these
    // internal methods are bound.
    ClassDB::bind_method("_update_render_thread", &CPUParticles2D::_update_render_thread);
    ClassDB::bind_method("_texture_changed", &CPUParticles2D::_texture_changed);

    const StringName c = "CPUParticles2D";
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
    // The hint mirrors the limits that set_amount enforces. Ranges marked or_greater or or_lesser
    // also accept values beyond their bounds.
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"), "set_amount",
                          "get_amount");
    ClassDB::add_property_group(c, "Time", "");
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
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "lifetime_randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_lifetime_randomness", "get_lifetime_randomness");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"), "set_fixed_fps",
                          "get_fixed_fps");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
                          "get_fractional_delta");
    ClassDB::add_property_group(c, "Drawing", "");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
                          "get_use_local_coordinates");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime"),
                          "set_draw_order", "get_draw_order");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "normalmap", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normalmap", "get_normalmap");

    // Plain integers of the class: the enumeration names stand only in the method signatures.
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);

    ClassDB::add_property_group(c, "Emission Shape", "emission_");
    // Its value decides which of the emission properties below are listed.
    ClassDB::add_property(c,
                          PropertyInfo(Variant::INT, "emission_shape", PROPERTY_HINT_ENUM,
                                       "Point,Sphere,Rectangle,Points,Directed Points",
                                       PROPERTY_USAGE_DEFAULT | (1 << 16)),
                          "set_emission_shape", "get_emission_shape");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "emission_sphere_radius", PROPERTY_HINT_RANGE,
                                       "0.01,128,0.01,or_greater"),
                          "set_emission_sphere_radius", "get_emission_sphere_radius");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR2, "emission_rect_extents"), "set_emission_rect_extents",
                          "get_emission_rect_extents");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "emission_points"), "set_emission_points",
                          "get_emission_points");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "emission_normals"), "set_emission_normals",
                          "get_emission_normals");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_COLOR_ARRAY, "emission_colors"), "set_emission_colors",
                          "get_emission_colors");
    ClassDB::add_property_group(c, "Flags", "flag_");
    // The last argument is the index handed to the shared setter and getter, so one pair of
    // methods can serve many properties; the parameters below work in the same way.
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "flag_align_y"), "set_particle_flag", "get_particle_flag",
                          FLAG_ALIGN_Y_TO_VELOCITY);
    ClassDB::add_property_group(c, "Direction", "");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR2, "direction"), "set_direction", "get_direction");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_spread",
                          "get_spread");
    ClassDB::add_property_group(c, "Gravity", "");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR2, "gravity"), "set_gravity", "get_gravity");

    // The three properties of one parameter: value, randomness and (but for the initial velocity) curve.
    struct ParamGroup {
        const char *title;
        const char *prefix;
        const char *name;
        const char *hint;
        Parameter param;
        bool curve;
    };
    // The row order is the order of listing in the editor. It is free to differ from the
    // enumeration, since each row carries its own parameter value.
    const ParamGroup groups[] = {
        {"Initial Velocity", "initial_", "initial_velocity", "0,1000,0.01,or_greater", PARAM_INITIAL_LINEAR_VELOCITY,
         false},
        {"Angular Velocity", "angular_", "angular_velocity", "-720,720,0.01,or_lesser,or_greater",
         PARAM_ANGULAR_VELOCITY, true},
        {"Orbit Velocity", "orbit_", "orbit_velocity", "-1000,1000,0.01,or_lesser,or_greater", PARAM_ORBIT_VELOCITY,
         true},
        {"Linear Accel", "linear_", "linear_accel", "-100,100,0.01,or_lesser,or_greater", PARAM_LINEAR_ACCEL, true},
        {"Radial Accel", "radial_", "radial_accel", "-100,100,0.01,or_lesser,or_greater", PARAM_RADIAL_ACCEL, true},
        {"Tangential Accel", "tangential_", "tangential_accel", "-100,100,0.01,or_lesser,or_greater",
         PARAM_TANGENTIAL_ACCEL, true},
        {"Damping", "", "damping", "0,100,0.01,or_greater", PARAM_DAMPING, true},
        {"Angle", "", "angle", "-720,720,0.1,or_lesser,or_greater", PARAM_ANGLE, true},
        {"Scale", "", "scale_amount", "0,1000,0.01,or_greater", PARAM_SCALE, true},
    };
    // Derives the names from the base name: damping gives damping, damping_random and
    // damping_curve, all bound to the same parameter index.
    auto add_param = [&c](const ParamGroup &p_group) {
        const String name = p_group.name;
        ClassDB::add_property(c, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, p_group.hint), "set_param",
                              "get_param", p_group.param);
        ClassDB::add_property(c, PropertyInfo(Variant::REAL, name + "_random", PROPERTY_HINT_RANGE, "0,1,0.01"),
                              "set_param_randomness", "get_param_randomness", p_group.param);
        if (p_group.curve) {
            ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, name + "_curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"),
                                  "set_param_curve", "get_param_curve", p_group.param);
        }
    };
    for (const ParamGroup &group : groups) {
        ClassDB::add_property_group(c, group.title, group.prefix);
        add_param(group);
    }
    ClassDB::add_property_group(c, "Color", "");
    ClassDB::add_property(c, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_color_ramp", "get_color_ramp");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::OBJECT, "color_initial_ramp", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_color_initial_ramp", "get_color_initial_ramp");
    ClassDB::add_property_group(c, "Hue Variation", "hue_");
    // Title and prefix are left empty because add_param does not read them; the group was added on
    // its own just before.
    add_param({"", "", "hue_variation", "-1,1,0.01", PARAM_HUE_VARIATION, true});
    ClassDB::add_property_group(c, "Animation", "anim_");
    add_param({"", "", "anim_speed", "0,128,0.01,or_greater", PARAM_ANIM_SPEED, true});
    add_param({"", "", "anim_offset", "0,1,0.01", PARAM_ANIM_OFFSET, true});

    // The position in the list is the value that gets bound, so the names must follow the
    // enumeration order. The extra entry is the count itself, which the loop includes with <=.
    const char *const param_names[PARAM_MAX + 1] = {
        "PARAM_INITIAL_LINEAR_VELOCITY", "PARAM_ANGULAR_VELOCITY", "PARAM_ORBIT_VELOCITY", "PARAM_LINEAR_ACCEL",
        "PARAM_RADIAL_ACCEL", "PARAM_TANGENTIAL_ACCEL", "PARAM_DAMPING", "PARAM_ANGLE", "PARAM_SCALE",
        "PARAM_HUE_VARIATION", "PARAM_ANIM_SPEED", "PARAM_ANIM_OFFSET", "PARAM_MAX"};
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), param_names[i], i);
    }
    // Bound by position as well: inserting a flag in the enumeration means inserting its name at
    // the same place here. The same holds for the shape names below.
    const char *const flag_names[FLAG_MAX + 1] = {"FLAG_ALIGN_Y_TO_VELOCITY", "FLAG_ROTATE_Y", "FLAG_DISABLE_Z",
                                                  "FLAG_MAX"};
    for (int i = 0; i <= FLAG_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), flag_names[i], i);
    }
    const char *const shape_names[EMISSION_SHAPE_MAX + 1] = {
        "EMISSION_SHAPE_POINT", "EMISSION_SHAPE_SPHERE", "EMISSION_SHAPE_RECTANGLE", "EMISSION_SHAPE_POINTS",
        "EMISSION_SHAPE_DIRECTED_POINTS", "EMISSION_SHAPE_MAX"};
    for (int i = 0; i <= EMISSION_SHAPE_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), shape_names[i], i);
    }
}
