/*
 * Simulates particles on the CPU and draws them through one multimesh of the VisualServer. An
 * internal process or physics notification runs _process_frame, which picks the step length and
 * calls _step_particles; there each slot is emitted, advanced or retired, and its look is then
 * worked out. The result is packed into instance_buffer under buffer_lock and handed over by
 * _update_render_thread, either on the server's pre-draw signal or, with physics interpolation,
 * directly on the tick. system_time, cycle_count and the slot index together decide when a slot is
 * emitted, so they are reset together.
 */
#include "scene/3d/cpu_particles.h"

#include "core/config/engine.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/templates/sort_array.h"
#include "scene/3d/camera.h"
#include "scene/3d/particles.h"
#include "scene/main/viewport.h"
#include "scene/resources/cpu_particle_math.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

using cpu_particles::emission_hash;
using cpu_particles::rand_from_seed;
using cpu_particles::randf;

// -- Construction and setters -----------------------------------------------------------------------

CPUParticles::CPUParticles() {
    for (int i = 0; i < PARAM_MAX; i++) {
        // Scale is a factor and so starts at 1; the other parameters start at 0, which adds
        // nothing to the motion or the look.
        parameters[i] = i == PARAM_SCALE ? 1.0f : 0.0f;
        randomness[i] = 0;
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        flags[i] = false;
    }
    multimesh = VisualServer::get_singleton()->multimesh_create();
    set_base(multimesh);
    // The particle array is still empty here, so a frame started by set_emitting returns at once.
    // set_amount then creates the slots and allocates the multimesh, which must already exist.
    set_emitting(true);
    set_amount(8);
}

CPUParticles::~CPUParticles() {
    // The node created the multimesh in its constructor and owns it, so it has to free it on the
    // server.
    VisualServer::get_singleton()->free(multimesh);
}

// Interpolated particles are stepped on physics ticks, others on idle frames. The choice rests on
// interpolated, so _process_frame switches the callbacks itself when that flag changes.
void CPUParticles::_set_processing(bool p_enable) {
    if (interpolated) {
        set_physics_process_internal(p_enable);
    } else {
        set_process_internal(p_enable);
    }
}

void CPUParticles::set_emitting(bool p_emitting) {
    // Without this test a repeated call with true would run another first frame while system_time
    // is still 0. restart relies on it too: it clears the flag beforehand to get past this line.
    if (emitting == p_emitting) {
        return;
    }
    emitting = p_emitting;
    if (!emitting) {
        return; // the living particles run out; the driver then stops itself
    }
    _set_processing(true);
    if (system_time == 0 && !interpolated) {
        _process_frame(false); // the first particles show without a frame of delay
    }
}

// Resizes the per-particle arrays and the server's multimesh to the same count. All slots become
// inactive, so particles that are alive vanish; the clock is not reset. A refused amount changes
// nothing.
void CPUParticles::set_amount(int p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of particles must be greater than 0.");
    ERR_FAIL_COND_MSG(p_amount > MAX_AMOUNT, "Amount of particles must be at most 1000000.");
    // Within MAX_AMOUNT the buffers' size fits an int; checked in 64 bits all the same.
    const int64_t floats = int64_t(p_amount) * INSTANCE_FLOATS;
    ERR_FAIL_COND(floats > int64_t(INT32_MAX));

    // The arrays change size together or none does.
    const int old_amount = particles.size();
    // The stage is the number of arrays already resized: undo(2) takes back particles and
    // prev_states and leaves the buffers alone. Keep the numbers in line with the order of the
    // resizes below.
    auto undo = [&](int p_stage) {
        if (p_stage > 0) {
            (void)particles.resize(old_amount);
        }
        if (p_stage > 1) {
            (void)prev_states.resize(old_amount);
        }
        if (p_stage > 2) {
            (void)instance_buffer.resize(old_amount * INSTANCE_FLOATS);
        }
        if (p_stage > 3) {
            (void)instance_buffer_prev.resize(old_amount * INSTANCE_FLOATS);
        }
    };
    if (particles.resize(p_amount) != OK) {
        return; // reported by the array
    }
    if (prev_states.resize(p_amount) != OK) {
        undo(1);
        return;
    }
    if (instance_buffer.resize(int(floats)) != OK) {
        undo(2);
        return;
    }
    if (instance_buffer_prev.resize(int(floats)) != OK) {
        undo(3);
        return;
    }
    if (draw_indices.resize(p_amount) != OK) {
        undo(4);
        return;
    }
    {
        PoolVector<Particle>::Write w = particles.write();
        PoolVector<Snapshot>::Write ws = prev_states.write();
        for (int i = 0; i < p_amount; i++) {
            w[i].active = false;
            // The simulation below writes only the first three custom values, so the fourth has to
            // be cleared here to reach the server as 0.
            w[i].custom[3] = 0;
            ws[i].custom[0] = ws[i].custom[1] = ws[i].custom[2] = ws[i].custom[3] = 0;
        }
    }
    {
        // An entry handed over before the next fill must not show uninitialised floats.
        MutexLock lock(buffer_lock);
        PoolVector<float>::Write w = instance_buffer.write();
        memset(w.ptr(), 0, size_t(floats) * sizeof(float));
        PoolVector<float>::Write wp = instance_buffer_prev.write();
        memset(wp.ptr(), 0, size_t(floats) * sizeof(float));
    }
    VisualServer::get_singleton()->multimesh_allocate(multimesh, p_amount, VisualServer::MULTIMESH_TRANSFORM_3D,
                                                      VisualServer::MULTIMESH_COLOR_8BIT,
                                                      VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
}

void CPUParticles::set_lifetime(float p_lifetime) {
    // The lifetime is a divisor in the step and the modulus of system_time, so 0 cannot be
    // accepted.
    ERR_FAIL_COND_MSG(p_lifetime <= 0, "Particles lifetime must be greater than 0.");
    lifetime = p_lifetime;
}

void CPUParticles::set_pre_process_time(float p_time) {
    // NaN and negative times simulate nothing ahead; the loop is bounded by the step budget too.
    if (!(p_time > 0)) {
        p_time = 0;
    } else if (p_time > MAX_PRE_PROCESS_TIME) {
        p_time = MAX_PRE_PROCESS_TIME;
    }
    pre_process_time = p_time;
}

// Clamps to 0..1, so that the lifetime drawn in _emit lies between 0 and the node's lifetime. NaN
// fails the first comparison and becomes 0; 1.5 becomes 1.
void CPUParticles::set_lifetime_randomness(float p_random) {
    if (!(p_random > 0)) {
        p_random = 0;
    } else if (p_random > 1) {
        p_random = 1;
    }
    lifetime_randomness = p_random;
}

// The flag also decides in _emit whether a new particle is moved into world space, and in
// _step_particles whether the emitter's transform or the identity is the centre of radial and
// orbital motion.
void CPUParticles::set_use_local_coordinates(bool p_enable) {
    local_coords = p_enable;
    set_instance_use_identity_transform(!p_enable); // world-space particles: the instance stays at the identity
}

void CPUParticles::set_draw_order(DrawOrder p_order) {
    ERR_FAIL_INDEX(p_order, DRAW_ORDER_MAX);
    draw_order = p_order;
}

void CPUParticles::set_mesh(const Ref<Mesh> &p_mesh) {
    mesh = p_mesh;
    // Without a mesh an empty RID is passed, which takes the earlier mesh off the multimesh.
    VisualServer::get_singleton()->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
}

// Starts the run from time 0 with no living particles. Because system_time is 0, the first frame
// also repeats the pre-processing if a time is set.
void CPUParticles::restart() {
    system_time = 0;
    idle_time = 0;
    step_remainder = 0;
    cycle_count = 0;
    // Cleared directly so that set_emitting below sees a change; if the flag were still true, it
    // would return without switching processing on.
    emitting = false;
    {
        const int n = particles.size();
        PoolVector<Particle>::Write w = particles.write();
        for (int i = 0; i < n; i++) {
            w[i].active = false;
        }
    }
    set_emitting(true);
}

void CPUParticles::set_param(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    parameters[p_param] = p_value;
}

float CPUParticles::get_param(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return parameters[p_param];
}

void CPUParticles::set_param_randomness(Parameter p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    randomness[p_param] = p_value;
}

float CPUParticles::get_param_randomness(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return randomness[p_param];
}

void CPUParticles::set_param_curve(Parameter p_param, const Ref<Curve> &p_curve) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    if (curve_parameters[p_param] != p_curve) {
        curve_parameters[p_param] = p_curve;
    }
    // Runs on each call, even if the curve is the one already stored.
    cpu_particles::prepare_param_curve(p_param, p_curve);
}

Ref<Curve> CPUParticles::get_param_curve(Parameter p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, Ref<Curve>());
    return curve_parameters[p_param];
}

void CPUParticles::set_particle_flag(Flags p_flag, bool p_enable) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    flags[p_flag] = p_enable;
}

bool CPUParticles::get_particle_flag(Flags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void CPUParticles::set_emission_shape(EmissionShape p_shape) {
    ERR_FAIL_INDEX(p_shape, EMISSION_SHAPE_MAX);
    emission_shape = p_shape;
}

// Hides properties that have no effect with the current shape and flags. With the box shape, for
// example, the box extents stay and the sphere, point and ring properties go. The orbit properties
// show only with FLAG_DISABLE_Z, since _advance_particle applies an orbit only then.
void CPUParticles::_validate_property(PropertyInfo &r_property) const {
    const String &name = r_property.name;
    const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
    if ((name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) ||
        (name == "emission_box_extents" && emission_shape != EMISSION_SHAPE_BOX) ||
        ((name == "emission_points" || name == "emission_colors") && !points) ||
        (name == "emission_normals" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS) ||
        (name.begins_with("emission_ring") && emission_shape != EMISSION_SHAPE_RING) ||
        (name.begins_with("orbit_") && !flags[FLAG_DISABLE_Z])) {
        r_property.usage = 0;
    }
}

String CPUParticles::get_configuration_warning() const {
    String warning = GeometryInstance::get_configuration_warning();
    bool anim_material_found = false;
    if (mesh.is_valid()) {
        // The last surface decides.
        for (int i = 0; i < mesh->get_surface_count(); i++) {
            anim_material_found = Particles::is_animation_material(mesh->surface_get_material(i));
        }
    }
    // A material override counts as well, so an animation material there is enough whatever the
    // surfaces hold.
    anim_material_found = anim_material_found || Particles::is_animation_material(get_material_override());
    // This build has no texts of its own for these warnings: each is its marker alone.
    if (mesh.is_null()) {
        if (!warning.empty()) {
            warning += "\n";
        }
        warning += "- ";
    }
    // A value other than 0 or a curve on either animation parameter counts as using the animation;
    // only then is the missing material worth a warning.
    if (!anim_material_found &&
        (parameters[PARAM_ANIM_SPEED] != 0 || parameters[PARAM_ANIM_OFFSET] != 0 ||
         curve_parameters[PARAM_ANIM_SPEED].is_valid() || curve_parameters[PARAM_ANIM_OFFSET].is_valid())) {
        if (!warning.empty()) {
            warning += "\n";
        }
        warning += "- ";
    }
    return warning;
}

// -- Simulation -------------------------------------------------------------------------------------

float CPUParticles::_curve_sample(Parameter p_param, float p_offset) const {
    const Ref<Curve> &curve = curve_parameters[p_param];
    return curve.is_valid() ? curve->interpolate(p_offset) : 0.0f;
}

float CPUParticles::_physics_tick() {
    // Without an engine (a tool that loads scenes) there is no physics rate: no tick.
    const Engine *engine = Engine::get_singleton();
    const int ips = engine ? engine->get_iterations_per_second() : 0;
    // At 50 iterations per second a tick is 0.02 s. A result of 0 means that there is no tick, and
    // callers must not divide by it.
    return ips > 0 ? float(1.0 / double(ips)) : 0.0f;
}

// Runs one frame: follows a change of interpolation mode, stops the node once emission has long
// ended, simulates ahead at the start of a run, then steps by the frame time or by fixed steps and
// refills the buffer. p_on_physics_tick tells which delta to read and whether the buffer is handed
// over at once.
void CPUParticles::_process_frame(bool p_on_physics_tick) {
    // A hidden or empty system stands still: system_time does not move, so a run that has not
    // begun still starts from 0 when the node is shown.
    if (particles.size() == 0 || !is_visible_in_tree()) {
        _set_redraw(false);
        return;
    }
    float delta = 0;
    if (is_inside_tree()) {
        const bool wanted = is_physics_interpolated_and_enabled();
        if (wanted != interpolated) {
            // The pre-draw connection follows the mode: redraw is switched off and on around it.
            const bool was_redraw = redraw;
            _set_redraw(false);
            interpolated = wanted;
            if (interpolated) {
                // One callback is switched off before the other is switched on, so the node is
                // never stepped by both.
                set_process_internal(false);
                set_physics_process_internal(emitting);
            } else {
                set_physics_process_internal(false);
                set_process_internal(emitting);
            }
            _set_redraw(was_redraw);
        }
        delta = p_on_physics_tick ? float(get_physics_process_delta_time()) : float(get_process_delta_time());
    }

    if (emitting) {
        idle_time = 0;
    } else {
        idle_time += delta;
        // idle_time counts frame time since emission stopped, not scaled by speed_scale. With a
        // lifetime of 2 s the node goes on for 2.4 s, which gives the last particles time to end,
        // and then stops drawing and processing.
        if (double(idle_time) > double(lifetime) * 1.2) {
            _set_processing(false);
            _set_redraw(false);
            // Back at 0, the next set_emitting(true) counts as a new run: it shows its first frame
            // at once and simulates ahead again.
            system_time = 0;
            idle_time = 0;
            step_remainder = 0;
            cycle_count = 0;
            return;
        }
    }
    _set_redraw(true);

    bool processed = false;
    // system_time is 0 only before the run's first step, so simulating ahead normally happens once
    // per run. The steps use the fixed rate, or 1/30 s if none is set.
    if (system_time == 0 && pre_process_time > 0) {
        const float frame_time = fixed_fps > 0 ? float(1.0 / fixed_fps) : 0.033333335f;
        // The time left is subtracted in single precision as always; the budget ends the loop
        // where a very short step no longer changes it.
        const int64_t budget = cpu_particles::step_budget(pre_process_time, frame_time, MAX_PRE_PROCESS_STEPS);
        float remaining = pre_process_time;
        for (int64_t steps = 0; steps < budget; steps++) {
            _step_particles(frame_time);
            remaining -= frame_time;
            // The loop goes on while the rest is 0 or more. One second in steps of 0.25 s takes
            // five steps, unless the budget ends it sooner.
            if (!(remaining >= 0)) {
                break;
            }
        }
        processed = true;
    }

    // With a fixed rate the frame time is collected and spent in equal steps. At 30 fps, a
    // remainder of 0.02 s and a frame of 0.05 s make 0.07 s: two steps run and about 0.0033 s is
    // carried over.
    if (fixed_fps > 0) {
        const float frame_time = float(1.0 / fixed_fps);
        // A long stall counts as 0.1 s at most, which limits the catching up. A delta of 0, a
        // negative one or NaN becomes 1 ms, so time still moves on.
        if (double(delta) > 0.1) {
            delta = 0.1f;
        } else if (!(delta > 0)) {
            delta = 0.001f;
        }
        float todo = step_remainder + delta;
        if (todo >= frame_time) {
            const int64_t budget = cpu_particles::step_budget(todo, frame_time, MAX_FRAME_STEPS);
            int64_t steps = 0;
            while (todo >= frame_time && steps < budget) {
                _step_particles(frame_time);
                todo -= frame_time;
                steps++;
            }
            // A budget that ran out leaves time no step can consume: it is dropped, not carried.
            step_remainder = todo >= frame_time ? 0.0f : todo;
        } else {
            step_remainder = todo;
            // No step ran, so the buffer already holds the current state. After simulating ahead
            // it does not, and the fill at the end must still happen.
            if (!processed) {
                if (p_on_physics_tick && redraw) {
                    _update_render_thread(); // the last buffer still reaches the server
                }
                return;
            }
        }
    } else {
        _step_particles(delta);
    }

    _update_particle_data_buffer(p_on_physics_tick);
}

// Moves the clock on by one step and takes the slots one by one. A slot is emitted when its
// restart time lies within the step or its life is over, otherwise it is advanced or retired;
// _common_update then sets colour, basis and position. Snapshots for interpolation are taken on
// the way.
void CPUParticles::_step_particles(float p_delta) {
    // Scaling here covers normal, fixed and pre-processing steps alike. At a scale of 0 the clock
    // stands still and no restart time is passed.
    p_delta *= speed_scale;

    const int pcount = particles.size();
    PoolVector<Particle>::Write w = particles.write();
    Particle *parray = w.ptr();
    if (!parray) {
        return;
    }
    // Declared outside the if, because the access must stay open as long as prev is used in the
    // loop below.
    PoolVector<Snapshot>::Write ws;
    Snapshot *prev = nullptr;
    if (interpolated) {
        ws = prev_states.write();
        prev = ws.ptr();
        if (!prev) {
            return;
        }
    }

    const float prev_time = system_time;
    system_time += p_delta;
    if (system_time > lifetime) {
        // The clock wraps and keeps the excess: with a lifetime of 1 s, 0.9 s plus a step of 0.2 s
        // gives 0.1 s. The restart test below recognises the wrap by system_time not being above
        // prev_time.
        system_time = Math::fmod(system_time, lifetime);
        cycle_count++;
        if (one_shot && cycle_count > 0) {
            // Called with false, set_emitting only stores the flag and returns, so no second step
            // is started from within this one.
            set_emitting(false); // the particles see the flag per slot below
        }
    }

    // Particles in local coordinates are simulated around the identity; otherwise the emitter's
    // global transform is the centre, read once for the whole step.
    const Transform emission_xform = local_coords ? Transform() : get_global_transform();
    const float system_phase = system_time / lifetime;
    const float tick = _physics_tick();

    for (int i = 0; i < pcount; i++) {
        Particle &p = parray[i];
        // While emitting, inactive slots have to go on, because their turn may come in this step.
        // Once emission has stopped they can be skipped.
        if (!emitting && !p.active) {
            continue;
        }
        // Saves the state before the step; together with the state after it, it forms the pair
        // that the server interpolates between.
        if (prev) {
            prev[i].transform = p.transform;
            prev[i].color = p.color;
            memcpy(prev[i].custom, p.custom, sizeof(p.custom));
        }

        float local_delta = p_delta;
        // Spreads the slots evenly over the lifetime. With 8 slots and a lifetime of 1 s, slot 2
        // has phase 0.25 and is emitted at 0.25 s.
        float restart_phase = float(i) / float(pcount);
        if (randomness_ratio > 0) {
            // A slot whose phase is not yet reached still belongs to the previous cycle, hence the
            // 1 taken off. The hash input so stays the same until the slot has had its turn, and
            // its random delay does not change while it waits. In the first cycle the count
            // becomes -1, which wraps around as an unsigned number.
            uint32_t x = uint32_t(i) + uint32_t(pcount) * uint32_t(cycle_count - (restart_phase >= system_phase ? 1 : 0));
            x = emission_hash(x);
            // The low 16 bits become a fraction from 0 to just under 1. Divided by the slot count,
            // the delay stays below one slot's width for a ratio of up to 1, so slots keep their
            // order.
            const float r = float(x & 0xffffu) * 1.5258789e-05f * randomness_ratio;
            restart_phase = float(double(restart_phase) + double(r) / double(float(pcount)));
        }
        // Explosiveness draws the restart times towards the start of the cycle: at 0.5 the phase
        // 0.25 becomes 0.125, and at 1 all slots are emitted together at 0.
        restart_phase = float(double(restart_phase) * (1.0 - double(explosiveness_ratio)));
        const float restart_time = restart_phase * lifetime;

        bool restart = false;
        if (system_time > prev_time) {
            // The interval includes its start but not its end, so a restart time exactly between
            // two steps is met by the later step only.
            if (prev_time <= restart_time && restart_time < system_time) {
                restart = true;
                if (fractional_delta) {
                    // With fractional delta a new particle moves only for the time since its
                    // emission, which avoids visible clumps of particles at each step.
                    local_delta = system_time - restart_time;
                }
            }
        } else if (p_delta > 0) {
            if (restart_time >= prev_time) {
                restart = true;
                if (fractional_delta) {
                    local_delta = (lifetime - restart_time) + system_time;
                }
            } else if (restart_time < system_time) {
                restart = true;
                if (fractional_delta) {
                    local_delta = system_time - restart_time;
                }
            }
        }
        // Lets a slot restart as soon as its own, perhaps shortened, life is over instead of
        // waiting for its turn. Explosiveness weakens this: at 1 the left side is 0, so only the
        // schedule restarts particles and bursts stay together.
        const bool life_over = double(p.time) * (1.0 - double(explosiveness_ratio)) > double(p.lifetime);
        float frac = 1.0f;
        if (restart) {
            if (interpolated && fractional_delta && !life_over && tick > 0) {
                // The new particle's share of one physics tick, limited to 0..1: 0.005 s of a 0.02
                // s tick gives 0.25. _emit uses the rest of the tick; the default of 1 leaves no
                // rest.
                frac = CLAMP(local_delta / tick, 0.0f, 1.0f);
            }
        } else if (life_over) {
            restart = true;
            local_delta = p_delta;
        }

        float tv = 0;
        if (restart) {
            // With emission off, a slot whose turn comes again is switched off instead of
            // refilled. This is how the remaining particles run out after a one-shot cycle.
            if (!emitting) {
                p.active = false;
                continue;
            }
            _emit(p, prev ? &prev[i] : nullptr, emission_xform, local_delta, frac, tv);
            // _emit may have written an age into tv while advancing the particle. A new particle
            // still takes its scale, colour and hue from the start of the curves.
            tv = 0;
        } else {
            if (!p.active) {
                continue;
            }
            // A lifetime of 0 or less (shortened by the whole node lifetime) is over at once:
            // dividing the age by it would sample the curves at infinity or NaN.
            if (p.time > p.lifetime || !(p.lifetime > 0)) {
                // The particle is past its life but not due to restart. It ends at the last point
                // of the curves and stays inactive, with its age frozen, until its turn comes.
                p.active = false;
                tv = 1;
                local_delta = p_delta;
            } else {
                _advance_particle(p, emission_xform, tv, p_delta);
                local_delta = p_delta;
            }
        }
        // Reached by new, advanced and just retired particles; slots that stay inactive have left
        // the loop earlier.
        _common_update(p, tv, local_delta);
    }
}

// Fills a slot with a new particle: random values, starting velocity, place within the emission
// shape and, for world-space particles, the emitter's transform. Velocity is set before the shape
// is handled, because directed points turn it along their normal.
void CPUParticles::_emit(Particle &r_p, Snapshot *r_prev, const Transform &p_emission, float p_local_delta,
                         float p_frac, float &r_tv) {
    const float tex_angle = _curve_sample(PARAM_ANGLE, 0);
    const float tex_anim_offset = _curve_sample(PARAM_ANIM_OFFSET, 0);

    r_p.active = true;
    r_p.seed = Math::rand();
    // These numbers are drawn once and kept for the whole life, so that angle, scale, hue and
    // animation offset differ between particles but do not jitter from step to step.
    r_p.angle_rand = randf();
    r_p.scale_rand = randf();
    r_p.hue_rot_rand = randf();
    r_p.anim_offset_rand = randf();
    r_p.initial_color = color_initial_ramp.is_valid() ? color_initial_ramp->interpolate(randf()) : Color(1, 1, 1, 1);

    if (flags[FLAG_DISABLE_Z]) {
        const float u = randf();
        // Flat particles leave within spread degrees on either side of the direction's angle in
        // the XY plane. With a spread of 45, u = 0 gives 45 degrees less and u = 1 gives 45
        // degrees more.
        const float a =
            float(double(Math::atan2(direction.y, direction.x)) + (double(u) * 2.0 - 1.0) * Math_PI * double(spread) / 180.0);
        const float speed_rand = randf();
        // The randomness pulls the factor from 1 towards the random number. A velocity of 10 with
        // randomness 0.5 and a draw of 0 gives a speed of 5, so randomness only slows particles
        // down.
        r_p.velocity = Vector3(Math::cos(a), Math::sin(a), 0) * parameters[PARAM_INITIAL_LINEAR_VELOCITY] *
                       Math::lerp(1.0f, speed_rand, randomness[PARAM_INITIAL_LINEAR_VELOCITY]);
    } else {
        const float u1 = randf();
        const float u2 = randf();
        const float a1 = float((double(u1) * 2.0 - 1.0) * Math_PI * double(spread) / 180.0);
        // a2 tilts the direction out of the plane of n and b. Flatness scales it down, and at 1 it
        // is 0, leaving a flat fan.
        const float a2 = float((double(u2) * 2.0 - 1.0) * (1.0 - double(flatness)) * Math_PI * double(spread) / 180.0);
        Vector3 n = direction.normalized();
        // A zero direction has no normal form; the Z axis takes its place so that the particles
        // still leave the emitter.
        if (n == Vector3()) {
            n = Vector3(0, 0, 1);
        }
        Vector3 b = Vector3(0, 1, 0).cross(n);
        // For a direction along Y the cross product is close to zero and could not be normalised.
        // Z is perpendicular to Y and can serve as the side axis instead.
        if (double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z < 1e-8) {
            b = Vector3(0, 0, 1);
        } else {
            b = b.normalized();
        }
        const Vector3 m = b.cross(n);
        // b, m and n are perpendicular unit vectors and the three weights have squares that add up
        // to 1, so v has length 1 and the speed comes from the parameter alone.
        const Vector3 v = b * (Math::sin(a1) * Math::cos(a2)) + m * Math::sin(a2) + n * (Math::cos(a1) * Math::cos(a2));
        const float speed_rand = randf();
        r_p.velocity = v * parameters[PARAM_INITIAL_LINEAR_VELOCITY] *
                       Math::lerp(1.0f, speed_rand, randomness[PARAM_INITIAL_LINEAR_VELOCITY]);
    }

    // custom[0] holds the angle in radians; the last factor is pi / 180, so 90 degrees become
    // about 1.571. custom[1] is the age as a share of the node's lifetime and custom[2] the
    // animation phase.
    r_p.custom[0] = Math::lerp(1.0f, r_p.angle_rand, randomness[PARAM_ANGLE]) * (tex_angle + parameters[PARAM_ANGLE]) *
                    0.017453292f;
    r_p.custom[1] = 0;
    r_p.custom[2] = Math::lerp(1.0f, r_p.anim_offset_rand, randomness[PARAM_ANIM_OFFSET]) *
                    (tex_anim_offset + parameters[PARAM_ANIM_OFFSET]);
    r_p.time = 0;
    r_p.transform = Transform();
    // The life can only be shortened: a node lifetime of 2 s, a randomness of 0.4 and a draw of
    // 0.5 give (1 - 0.2) * 2 = 1.6 s.
    r_p.lifetime = float((1.0 - double(randf() * lifetime_randomness)) * double(lifetime));
    r_p.emission_color = Color(1, 1, 1, 1);

    Vector3 origin;
    switch (emission_shape) {
        case EMISSION_SHAPE_POINT:
            break;
        case EMISSION_SHAPE_SPHERE: {
            // The point lies on the sphere's surface, not inside it. A height z fixes the radius q
            // of the circle at that height: with radius 2 and z = 0.6, q is 1.6 and the Z
            // coordinate 1.2, and 1.6² + 1.2² = 2².
            const float z = float(double(randf()) * 2.0 - 1.0);
            const float angle = float(double(randf()) * Math_TAU);
            const float q = float(double(emission_sphere_radius) * Math::sqrt(1.0 - double(z) * double(z)));
            origin = Vector3(Math::cos(angle) * q, q * Math::sin(angle), emission_sphere_radius * z);
        } break;
        case EMISSION_SHAPE_BOX: {
            // The first draw goes to Z.
            origin.z = float(double(randf()) * 2.0 - 1.0) * emission_box_extents.z;
            origin.y = float(double(randf()) * 2.0 - 1.0) * emission_box_extents.y;
            origin.x = float(double(randf()) * 2.0 - 1.0) * emission_box_extents.x;
        } break;
        case EMISSION_SHAPE_POINTS:
        case EMISSION_SHAPE_DIRECTED_POINTS: {
            const int count = emission_points.size();
            // Without points the particle starts at the emitter's origin, and the modulo below is
            // never taken by 0.
            if (count == 0) {
                break;
            }
            const int k = int(Math::rand() % uint32_t(count));
            origin = emission_points.get(k);
            // Normals count only if there is one for each point, because the same index k is used
            // for both. Otherwise the velocity keeps its direction.
            if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS && emission_normals.size() == count) {
                const Vector3 normal = emission_normals.get(k);
                const Vector3 v = r_p.velocity;
                if (flags[FLAG_DISABLE_Z]) {
                    // Turns the velocity so that its X part runs along the normal: velocity (1, 0)
                    // with normal (0, 1) becomes (0, 1).
                    r_p.velocity.x = v.x * normal.x + v.y * normal.y;
                    r_p.velocity.y = v.x * normal.y - normal.x * v.y;
                } else {
                    // The helper axis must not be parallel to the normal, or the cross product
                    // would vanish; normals close to the Z axis therefore use Y.
                    const Vector3 up = Math::abs(double(normal.z)) < 0.999 ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
                    const Vector3 tangent = up.cross(normal).normalized();
                    const Vector3 bitangent = tangent.cross(normal).normalized();
                    // The velocity's Z part goes along the normal and X and Y go sideways, so a
                    // direction of (0, 0, 1) shoots straight out of the surface.
                    r_p.velocity = tangent * v.x + bitangent * v.y + normal * v.z;
                }
            }
            // As with normals, colours are used only if their number matches the points; otherwise
            // the emission colour stays white.
            if (emission_colors.size() == count) {
                r_p.emission_color = emission_colors.get(k);
            }
        } break;
        case EMISSION_SHAPE_RING: {
            const float angle = float(double(randf()) * 2.0 * Math_PI);
            const float u2 = randf();
            const float u3 = randf();
            const Vector3 axis = emission_ring_axis.normalized();
            // Any vector perpendicular to the ring's axis will do as a start. X is crossed with
            // the axis unless the axis is X itself, where the product would be zero.
            Vector3 ortho = axis == Vector3(1, 0, 0) ? Vector3(0, 1, 0).cross(axis) : Vector3(1, 0, 0).cross(axis);
            ortho = ortho.normalized();
            ortho.rotate(axis, angle);
            ortho = ortho.normalized();
            // Places the particle between the inner and the outer radius: 1 and 3 with a draw of
            // 0.5 give 2.
            const float distance =
                u2 * (emission_ring_radius - emission_ring_inner_radius) + emission_ring_inner_radius;
            // The height is centred on the emitter: with a ring height of 4 and a draw of 0.25 the
            // particle sits at 1 - 2 = -1 along the axis.
            const float height = u3 * emission_ring_height - emission_ring_height * 0.5f;
            origin = ortho * distance + axis * height;
        } break;
        default:
            break;
    }
    r_p.transform.origin = origin;

    // Only world-space particles take the emitter's transform here. Once emitted they do not
    // follow the emitter, while local ones move with the node's own transform.
    if (!local_coords) {
        if (interpolated && fractional_delta) {
            // The emitter is taken where the physics tick is at the emission; this build keeps no
            // interpolated global transform, so that is the current one.
            const Transform xform = get_global_transform();
            r_p.velocity = xform.basis.xform(r_p.velocity);
            // Simulates the part of the tick given by 1 - p_frac: for a tick of 0.02 s and a
            // fraction of 0.25 that is 0.015 s. This also sets the particle's age, so it does not
            // begin at 0 in this case.
            _advance_particle(r_p, xform, r_tv, _physics_tick() * (1.0f - p_frac));
            r_p.transform = xform * r_p.transform;
        } else {
            // Only the basis is applied, because a velocity is a direction and must not be shifted
            // by the emitter's position.
            r_p.velocity = p_emission.basis.xform(r_p.velocity);
            r_p.transform = p_emission * r_p.transform;
        }
    }
    (void)p_local_delta;

    // Done after the emitter's transform, which may have brought a Z part back into the position
    // or the velocity.
    if (flags[FLAG_DISABLE_Z]) {
        r_p.velocity.z = 0;
        r_p.transform.origin.z = 0;
    }
    // The snapshot taken by _step_particles still shows the slot's previous life. Replacing it
    // keeps the new particle from being drawn on its way from the old one's last place.
    if (r_prev) {
        r_prev->transform = r_p.transform;
        r_prev->color = r_p.color;
        memcpy(r_prev->custom, r_p.custom, sizeof(r_p.custom));
    }
}

// Ages a living particle and applies the forces, orbit, damping, rotation and animation phase. The
// position changes here only through the orbit; moving by velocity is left to _common_update. r_tv
// returns the age as a share of the particle's own life, which the caller uses to sample scale and
// colour.
void CPUParticles::_advance_particle(Particle &r_p, const Transform &p_emission, float &r_tv, float p_local_delta) {
    // A copy, so that r_p.seed stays as _emit drew it and the draws of each step begin from the
    // same value.
    uint32_t alt_seed = r_p.seed;

    r_p.time += p_local_delta;
    // Two different shares: with a node lifetime of 2 s, an own lifetime of 1.6 s and an age of
    // 0.8 s, custom[1] is 0.4 and r_tv is 0.5. Curves follow r_tv, so a short-lived particle still
    // passes through them completely.
    r_p.custom[1] = r_p.time / lifetime;
    r_tv = r_p.time / r_p.lifetime;
    const float tv = r_tv;

    const float tex_linear_velocity = _curve_sample(PARAM_INITIAL_LINEAR_VELOCITY, tv);
    const float tex_orbit_velocity = flags[FLAG_DISABLE_Z] ? _curve_sample(PARAM_ORBIT_VELOCITY, tv) : 0.0f;
    const float tex_angular_velocity = _curve_sample(PARAM_ANGULAR_VELOCITY, tv);
    const float tex_linear_accel = _curve_sample(PARAM_LINEAR_ACCEL, tv);
    const float tex_tangential_accel = _curve_sample(PARAM_TANGENTIAL_ACCEL, tv);
    const float tex_radial_accel = _curve_sample(PARAM_RADIAL_ACCEL, tv);
    const float tex_damping = _curve_sample(PARAM_DAMPING, tv);
    const float tex_angle = _curve_sample(PARAM_ANGLE, tv);
    const float tex_anim_speed = _curve_sample(PARAM_ANIM_SPEED, tv);
    const float tex_anim_offset = _curve_sample(PARAM_ANIM_OFFSET, tv);

    Vector3 force = gravity;
    Vector3 pos = r_p.transform.origin;
    if (flags[FLAG_DISABLE_Z]) {
        pos.z = 0;
    }

    // A particle at rest has no direction to accelerate along, so linear acceleration begins only
    // once something else moves it.
    if (r_p.velocity.length() > 0) {
        const float s = rand_from_seed(alt_seed);
        force += r_p.velocity.normalized() * (parameters[PARAM_LINEAR_ACCEL] + tex_linear_accel) *
                 Math::lerp(1.0f, s, randomness[PARAM_LINEAR_ACCEL]);
    }
    // The offset from the emitter is the base of radial, tangential and orbital motion. A positive
    // radial acceleration pushes outwards. At the emitter itself there is no direction and none is
    // applied.
    const Vector3 diff = pos - p_emission.origin;
    if (diff.length() > 0) {
        const float s = rand_from_seed(alt_seed);
        force += diff.normalized() * (parameters[PARAM_RADIAL_ACCEL] + tex_radial_accel) *
                 Math::lerp(1.0f, s, randomness[PARAM_RADIAL_ACCEL]);
    }
    if (flags[FLAG_DISABLE_Z]) {
        const Vector2 yx(diff.y, diff.x);
        if (yx.length() > 0) {
            const float s = rand_from_seed(alt_seed);
            // The offset turned by a quarter: (1, 0) gives (0, 1).
            const Vector2 t = Vector2(-diff.y, diff.x).normalized();
            force += Vector3(t.x, t.y, 0) * (parameters[PARAM_TANGENTIAL_ACCEL] + tex_tangential_accel) *
                     Math::lerp(1.0f, s, randomness[PARAM_TANGENTIAL_ACCEL]);
        }
    } else {
        // In 3D the tangent is perpendicular to both the offset and gravity. Without gravity, or
        // with the offset parallel to it, the product is zero and there is no tangential
        // acceleration.
        const Vector3 crossed = diff.normalized().cross(gravity.normalized());
        if (crossed.length() > 0) {
            const float s = rand_from_seed(alt_seed);
            force += crossed.normalized() * (parameters[PARAM_TANGENTIAL_ACCEL] + tex_tangential_accel) *
                     Math::lerp(1.0f, s, randomness[PARAM_TANGENTIAL_ACCEL]);
        }
    }
    // The velocity changes before _common_update moves the particle, so this step's forces already
    // affect this step's movement.
    r_p.velocity += force * p_local_delta;

    if (flags[FLAG_DISABLE_Z]) {
        const float s = rand_from_seed(alt_seed);
        const float orbit = (parameters[PARAM_ORBIT_VELOCITY] + tex_orbit_velocity) *
                            Math::lerp(1.0f, s, randomness[PARAM_ORBIT_VELOCITY]);
        if (orbit != 0) {
            // Orbit velocity is in turns per second, and the minus sets the sense of rotation. At
            // 0.25 over 1 s the angle is -90 degrees, and an offset of (1, 0) becomes (0, -1).
            const float a = -float(double(orbit * p_local_delta) * Math_PI * 2.0);
            const float c = Math::cos(a);
            const float sn = Math::sin(a);
            const float rx = c * diff.x - sn * diff.y;
            const float ry = sn * diff.x + c * diff.y;
            // Exchanges the old offset for the turned one, so the particle circles the emitter's
            // origin without a change of its velocity.
            r_p.transform.origin.x = r_p.transform.origin.x - diff.x + rx;
            r_p.transform.origin.y = r_p.transform.origin.y - diff.y + ry;
        }
    }

    // With a curve here, the curve alone sets the speed: whatever the forces did to it is dropped,
    // and only their effect on the direction remains.
    if (curve_parameters[PARAM_INITIAL_LINEAR_VELOCITY].is_valid()) {
        r_p.velocity = r_p.velocity.normalized() * tex_linear_velocity;
    }

    const float damping = parameters[PARAM_DAMPING] + tex_damping;
    if (damping > 0) {
        float speed = r_p.velocity.length();
        const float s = rand_from_seed(alt_seed);
        // Damping takes off speed at a constant rate: a speed of 5 with damping 2 over 0.5 s
        // becomes 4. Below 0 the particle stops, since a negative speed would turn it back.
        speed -= Math::lerp(1.0f, s, randomness[PARAM_DAMPING]) * damping * p_local_delta;
        r_p.velocity = speed < 0 ? Vector3() : r_p.velocity.normalized() * speed;
    }

    {
        const float s = rand_from_seed(alt_seed);
        // The angle is worked out anew from the age, since custom[1] * lifetime is the age in
        // seconds. It is not added up over the steps. At 90 degrees per second and an age of 0.5 s
        // the turn is 45 degrees. With full randomness the spin factor runs from -1 to 1, so
        // particles turn both ways.
        r_p.custom[0] = ((tex_angle + parameters[PARAM_ANGLE]) * Math::lerp(1.0f, r_p.angle_rand, randomness[PARAM_ANGLE]) +
                         (tex_angular_velocity + parameters[PARAM_ANGULAR_VELOCITY]) * (r_p.custom[1] * lifetime) *
                             Math::lerp(1.0f, s * 2.0f - 1.0f, randomness[PARAM_ANGULAR_VELOCITY])) *
                        0.017453292f;
    }
    {
        const float s = rand_from_seed(alt_seed);
        // The phase grows with the share of life passed, not with seconds: at a speed of 2 and
        // without a curve it rises by 2 over a whole life, however long that is.
        r_p.custom[2] = (parameters[PARAM_ANIM_OFFSET] + tex_anim_offset) *
                            Math::lerp(1.0f, r_p.anim_offset_rand, randomness[PARAM_ANIM_OFFSET]) +
                        tv * (parameters[PARAM_ANIM_SPEED] + tex_anim_speed) *
                            Math::lerp(1.0f, s, randomness[PARAM_ANIM_SPEED]);
    }
}

// Derives what is drawn from the particle's state: colour, basis and scale, and finally the new
// position. It must come after _emit or _advance_particle, whose velocity and custom angle it
// reads.
void CPUParticles::_common_update(Particle &r_p, float p_tv, float p_local_delta) const {
    const Ref<Curve> &scale_curve = curve_parameters[PARAM_SCALE];
    const float tex_scale = scale_curve.is_valid() ? scale_curve->interpolate(p_tv) : 1.0f;
    const float tex_hue = _curve_sample(PARAM_HUE_VARIATION, p_tv);

    r_p.color = color_ramp.is_valid() ? color_ramp->interpolate(p_tv) * color : color;

    // The hue shift is given in turns: 0.5 is half the colour circle. With full randomness the
    // factor lies between -1 and 1, so the shift goes either way.
    const float hue = float(double(Math::lerp(1.0f, r_p.hue_rot_rand * 2.0f - 1.0f, randomness[PARAM_HUE_VARIATION])) *
                            (double(parameters[PARAM_HUE_VARIATION] + tex_hue) * Math_PI * 2.0));
    const Color rotated = cpu_particles::hue_rotated(r_p.color, Math::cos(hue), Math::sin(hue));
    const Color k = r_p.emission_color * r_p.initial_color;
    // The alpha is taken from the colour before the hue rotation, so turning the hue does not
    // change transparency.
    r_p.color = Color(rotated.r * k.r, rotated.g * k.g, rotated.b * k.b, r_p.color.a * k.a);

    Basis &basis = r_p.transform.basis;
    if (flags[FLAG_DISABLE_Z]) {
        if (flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
            if (r_p.velocity.length() > 0) {
                basis.set_axis(1, r_p.velocity.normalized());
            }
            basis.set_axis(0, basis.get_axis(1).cross(basis.get_axis(2)).normalized());
            basis.set_axis(2, Vector3(0, 0, 1));
        } else {
            // The flat rotation is built from the stored angle alone, so nothing of the previous
            // step's scale is left in the basis.
            const float a = r_p.custom[0];
            basis.set_axis(0, Vector3(Math::cos(a), -Math::sin(a), 0));
            basis.set_axis(1, Vector3(Math::sin(a), Math::cos(a), 0));
            basis.set_axis(2, Vector3(0, 0, 1));
        }
    } else {
        if (flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
            const Vector3 y = r_p.velocity.length() > 0 ? r_p.velocity.normalized() : basis.get_axis(1).normalized();
            basis.set_axis(1, y);
            // The order of the cross products depends on which old axis is usable. If Y has just
            // become equal to X, their product would be zero, so X is rebuilt from Z first.
            if (y == basis.get_axis(0)) {
                basis.set_axis(0, y.cross(basis.get_axis(2)).normalized());
                basis.set_axis(2, basis.get_axis(0).cross(y).normalized());
            } else {
                basis.set_axis(2, basis.get_axis(0).cross(y).normalized());
                basis.set_axis(0, y.cross(basis.get_axis(2)).normalized());
            }
        } else {
            // The basis is kept between steps and still carries the last scale. Without this, the
            // scaling below would multiply up step after step.
            basis.orthonormalize();
        }
        if (flags[FLAG_ROTATE_Y]) {
            basis = basis * Basis(Vector3(0, 1, 0), r_p.custom[0]);
        }
    }

    // The randomness moves the scale from the parameter towards 1: a scale of 3 with randomness 1
    // and a stored draw of 0.5 gives 2, before the curve's factor.
    float s = Math::lerp(parameters[PARAM_SCALE], 1.0f, r_p.scale_rand * randomness[PARAM_SCALE]) * tex_scale;
    // A scale of 0 would flatten the basis, and its axes could not be recovered in the next step.
    if (double(s) < 0.000001) {
        s = 0.000001f;
    }
    basis.scale(Vector3(s, s, s));

    if (flags[FLAG_DISABLE_Z]) {
        r_p.velocity.z = 0;
        r_p.transform.origin.z = 0;
    }
    // The position moves last, with the velocity that this step's forces produced. A particle just
    // emitted moves only for its own share of the step.
    r_p.transform.origin += r_p.velocity * p_local_delta;
}

// -- Drawing ----------------------------------------------------------------------------------------

namespace {

// One multimesh entry: the basis rows, each followed by its origin component, then the packed
// colour and the custom data. An inactive particle shows a zero transform.
void write_entry(float *r_entry, bool p_active, const Transform &p_transform, const Color &p_color,
                 const float *p_custom) {
    // An entry is 17 floats: 12 for the transform, 1 for the colour and 4 for the custom data.
    // Callers step through the buffer by INSTANCE_FLOATS, which has to agree with this layout.
    if (p_active) {
        for (int row = 0; row < 3; row++) {
            r_entry[row * 4 + 0] = p_transform.basis.elements[row][0];
            r_entry[row * 4 + 1] = p_transform.basis.elements[row][1];
            r_entry[row * 4 + 2] = p_transform.basis.elements[row][2];
            r_entry[row * 4 + 3] = p_transform.origin[row];
        }
    } else {
        memset(r_entry, 0, 12 * sizeof(float));
    }
    const uint32_t bytes = cpu_particles::pack_color(p_color);
    // The four colour bytes are copied bit by bit into a float's place; converting the number
    // instead would change them.
    memcpy(&r_entry[12], &bytes, sizeof(float));
    r_entry[13] = p_custom[0];
    r_entry[14] = p_custom[1];
    r_entry[15] = p_custom[2];
    r_entry[16] = p_custom[3];
}

} // namespace

// Packs the particles into the instance buffer in drawing order. With interpolation it packs the
// snapshots into the second buffer too.
void CPUParticles::_update_particle_data_buffer(bool p_on_physics_tick) {
    {
        // Held while both buffers are written, so that _update_render_thread cannot send a
        // half-filled one.
        MutexLock lock(buffer_lock);
        const int n = particles.size();
        PoolVector<Particle>::Read r = particles.read();
        const Particle *parray = r.ptr();

        PoolVector<int>::Write order_write;
        int *order = nullptr;
        if (draw_order != DRAW_ORDER_INDEX && n > 0) {
            Camera *camera = nullptr;
            if (draw_order == DRAW_ORDER_VIEW_DEPTH) {
                ERR_FAIL_NULL(get_viewport());
                camera = get_viewport()->get_camera();
            }
            order_write = draw_indices.write();
            order = order_write.ptr();
            // Starts from index order each time. If depth sorting finds no camera, this order is
            // used as it is.
            for (int i = 0; i < n; i++) {
                order[i] = i;
            }
            if (draw_order == DRAW_ORDER_LIFETIME) {
                SortArray<int, SortByAge> sorter;
                sorter.compare.particles = parray;
                sorter.sort(order, n);
            } else if (camera) {
                SortArray<int, SortByDepth> sorter;
                sorter.compare.particles = parray;
                // Depth is compared along the camera's Z axis only, not by the distance to the
                // camera.
                sorter.compare.axis = camera->get_global_transform().basis.get_axis(2).normalized();
                sorter.sort(order, n);
            }
        }

        PoolVector<float>::Write w = instance_buffer.write();
        float *out = w.ptr();
        PoolVector<float>::Write wp;
        float *out_prev = nullptr;
        PoolVector<Snapshot>::Read rs;
        const Snapshot *prev = nullptr;
        if (interpolated) {
            wp = instance_buffer_prev.write();
            out_prev = wp.ptr();
            rs = prev_states.read();
            prev = rs.ptr();
        }
        for (int k = 0; k < n; k++) {
            // Current and previous entries use the same place k for the same particle s. If they
            // differed, the server would blend between two different particles.
            const int s = order ? order[k] : k;
            const Particle &p = parray[s];
            write_entry(out + int64_t(k) * INSTANCE_FLOATS, p.active, p.transform, p.color, p.custom);
            if (out_prev && prev) {
                write_entry(out_prev + int64_t(k) * INSTANCE_FLOATS, p.active, prev[s].transform, prev[s].color,
                            prev[s].custom);
            }
        }
        buffer_ready = true;
    }
    if (p_on_physics_tick && redraw) {
        // Called after the locked block has ended, because _update_render_thread takes buffer_lock
        // itself.
        _update_render_thread(); // under interpolation nothing waits for the pre-draw signal
    }
}

void CPUParticles::_update_render_thread() {
    // When no update is pending, the data is kept: buffer_ready stays set, and a later call sends
    // it.
    if (!OS::get_singleton() || !OS::get_singleton()->is_update_pending(true)) {
        return;
    }
    MutexLock lock(buffer_lock);
    // Nothing was filled since the last hand-over, so the server already has this state.
    if (!buffer_ready) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (interpolated) {
        vs->multimesh_set_as_bulk_array_interpolated(multimesh, instance_buffer, instance_buffer_prev);
    } else {
        vs->multimesh_set_as_bulk_array(multimesh, instance_buffer);
    }
    buffer_ready = false;
}

// Switches drawing on or off. Only the mode without interpolation needs the pre-draw signal, so
// interpolated must not change while redraw is on; _process_frame turns redraw off around such a
// change.
void CPUParticles::_set_redraw(bool p_redraw) {
    if (redraw == p_redraw) {
        return;
    }
    redraw = p_redraw;
    MutexLock lock(buffer_lock);
    VisualServer *vs = VisualServer::get_singleton();
    if (!interpolated) {
        if (redraw) {
            (void)vs->connect("frame_pre_draw", this, "_update_render_thread");
        } else if (vs->is_connected("frame_pre_draw", this, "_update_render_thread")) {
            vs->disconnect("frame_pre_draw", this, "_update_render_thread");
        }
    }
    vs->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE, true);
    // -1 draws all instances and 0 draws none, so the multimesh keeps its allocation while nothing
    // is shown.
    vs->multimesh_set_visible_instances(multimesh, redraw ? -1 : 0);
}

void CPUParticles::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            _set_processing(emitting);
            // Runs the first frame on entry, so that particles appear without waiting for the next
            // process call. A run already under way has a system_time above 0 and simply
            // continues.
            if (emitting && system_time == 0 && !interpolated) {
                _process_frame(false);
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            // Also drops the connection to the pre-draw signal, so the server does not call a node
            // that is out of the tree.
            _set_redraw(false);
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            _process_frame(false);
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            _process_frame(true);
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // A node that was hidden until now has not begun its run, since _process_frame leaves
            // early for hidden nodes. Its first particles are made at once here.
            if (emitting && system_time == 0 && !interpolated) {
                _process_frame(false);
            }
            break;
        default:
            break;
    }
}

// -- Conversion from Particles ----------------------------------------------------------------------

void CPUParticles::convert_from_particles(Node *p_particles) {
    // Within this method the local name hides the member array particles.
    Particles *particles = Object::cast_to<Particles>(p_particles);
    ERR_FAIL_COND_MSG(!particles, "Only Particles nodes can be converted to CPUParticles.");

    set_emitting(particles->is_emitting());
    set_amount(particles->get_amount());
    set_lifetime(particles->get_lifetime());
    set_one_shot(particles->get_one_shot());
    set_pre_process_time(particles->get_pre_process_time());
    set_explosiveness_ratio(particles->get_explosiveness_ratio());
    set_randomness_ratio(particles->get_randomness_ratio());
    set_use_local_coordinates(particles->get_use_local_coordinates());
    set_fixed_fps(particles->get_fixed_fps());
    set_speed_scale(particles->get_speed_scale());
    set_fractional_delta(particles->get_fractional_delta());
    set_draw_order(DrawOrder(particles->get_draw_order()));
    set_mesh(particles->get_draw_pass_mesh(0));

    Ref<ParticlesMaterial> material = particles->get_process_material();
    // Without a process material only the settings above are taken over; direction, colours, shape
    // and parameters keep their present values.
    if (material.is_null()) {
        return;
    }
    set_direction(material->get_direction());
    set_spread(material->get_spread());
    set_flatness(material->get_flatness());
    set_color(material->get_color());
    Ref<GradientTexture> ramp = material->get_color_ramp();
    // A ramp is copied only if the source has one, so a ramp set on this node before stays
    // otherwise.
    if (ramp.is_valid()) {
        set_color_ramp(ramp->get_gradient());
    }
    Ref<GradientTexture> initial_ramp = material->get_color_initial_ramp();
    if (initial_ramp.is_valid()) {
        set_color_initial_ramp(initial_ramp->get_gradient());
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        // The flags, like the emission shape and the parameters below, are converted by number, so
        // the enums of both classes must keep the same order.
        flags[i] = material->get_flag(ParticlesMaterial::Flags(i));
    }
    set_emission_shape(EmissionShape(material->get_emission_shape()));
    set_emission_sphere_radius(material->get_emission_sphere_radius());
    set_emission_box_extents(material->get_emission_box_extents());
    set_emission_ring_height(material->get_emission_ring_height());
    set_emission_ring_radius(material->get_emission_ring_radius());
    set_emission_ring_inner_radius(material->get_emission_ring_inner_radius());
    set_emission_ring_axis(material->get_emission_ring_axis());
    set_gravity(material->get_gravity());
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

void CPUParticles::_bind_methods() {
    ClassDB::bind_method("set_emitting", &CPUParticles::set_emitting);
    ClassDB::bind_method("set_amount", &CPUParticles::set_amount);
    ClassDB::bind_method("set_lifetime", &CPUParticles::set_lifetime);
    ClassDB::bind_method("set_one_shot", &CPUParticles::set_one_shot);
    ClassDB::bind_method("set_pre_process_time", &CPUParticles::set_pre_process_time);
    ClassDB::bind_method("set_explosiveness_ratio", &CPUParticles::set_explosiveness_ratio);
    ClassDB::bind_method("set_randomness_ratio", &CPUParticles::set_randomness_ratio);
    ClassDB::bind_method("set_lifetime_randomness", &CPUParticles::set_lifetime_randomness);
    ClassDB::bind_method("set_use_local_coordinates", &CPUParticles::set_use_local_coordinates);
    ClassDB::bind_method("set_fixed_fps", &CPUParticles::set_fixed_fps);
    ClassDB::bind_method("set_fractional_delta", &CPUParticles::set_fractional_delta);
    ClassDB::bind_method("set_speed_scale", &CPUParticles::set_speed_scale);
    ClassDB::bind_method("is_emitting", &CPUParticles::is_emitting);
    ClassDB::bind_method("get_amount", &CPUParticles::get_amount);
    ClassDB::bind_method("get_lifetime", &CPUParticles::get_lifetime);
    ClassDB::bind_method("get_one_shot", &CPUParticles::get_one_shot);
    ClassDB::bind_method("get_pre_process_time", &CPUParticles::get_pre_process_time);
    ClassDB::bind_method("get_explosiveness_ratio", &CPUParticles::get_explosiveness_ratio);
    ClassDB::bind_method("get_randomness_ratio", &CPUParticles::get_randomness_ratio);
    ClassDB::bind_method("get_lifetime_randomness", &CPUParticles::get_lifetime_randomness);
    ClassDB::bind_method("get_use_local_coordinates", &CPUParticles::get_use_local_coordinates);
    ClassDB::bind_method("get_fixed_fps", &CPUParticles::get_fixed_fps);
    ClassDB::bind_method("get_fractional_delta", &CPUParticles::get_fractional_delta);
    ClassDB::bind_method("get_speed_scale", &CPUParticles::get_speed_scale);
    ClassDB::bind_method("set_draw_order", &CPUParticles::set_draw_order);
    ClassDB::bind_method("get_draw_order", &CPUParticles::get_draw_order);
    ClassDB::bind_method("set_mesh", &CPUParticles::set_mesh);
    ClassDB::bind_method("get_mesh", &CPUParticles::get_mesh);
    ClassDB::bind_method("restart", &CPUParticles::restart);
    ClassDB::bind_method("set_direction", &CPUParticles::set_direction);
    ClassDB::bind_method("get_direction", &CPUParticles::get_direction);
    ClassDB::bind_method("set_spread", &CPUParticles::set_spread);
    ClassDB::bind_method("get_spread", &CPUParticles::get_spread);
    ClassDB::bind_method("set_flatness", &CPUParticles::set_flatness);
    ClassDB::bind_method("get_flatness", &CPUParticles::get_flatness);
    ClassDB::bind_method("set_param", &CPUParticles::set_param);
    ClassDB::bind_method("get_param", &CPUParticles::get_param);
    ClassDB::bind_method("set_param_randomness", &CPUParticles::set_param_randomness);
    ClassDB::bind_method("get_param_randomness", &CPUParticles::get_param_randomness);
    ClassDB::bind_method("set_param_curve", &CPUParticles::set_param_curve);
    ClassDB::bind_method("get_param_curve", &CPUParticles::get_param_curve);
    ClassDB::bind_method("set_color", &CPUParticles::set_color);
    ClassDB::bind_method("get_color", &CPUParticles::get_color);
    ClassDB::bind_method("set_color_ramp", &CPUParticles::set_color_ramp);
    ClassDB::bind_method("get_color_ramp", &CPUParticles::get_color_ramp);
    ClassDB::bind_method("set_color_initial_ramp", &CPUParticles::set_color_initial_ramp);
    ClassDB::bind_method("get_color_initial_ramp", &CPUParticles::get_color_initial_ramp);
    ClassDB::bind_method("set_particle_flag", &CPUParticles::set_particle_flag);
    ClassDB::bind_method("get_particle_flag", &CPUParticles::get_particle_flag);
    ClassDB::bind_method("set_emission_shape", &CPUParticles::set_emission_shape);
    ClassDB::bind_method("get_emission_shape", &CPUParticles::get_emission_shape);
    ClassDB::bind_method("set_emission_sphere_radius", &CPUParticles::set_emission_sphere_radius);
    ClassDB::bind_method("get_emission_sphere_radius", &CPUParticles::get_emission_sphere_radius);
    ClassDB::bind_method("set_emission_box_extents", &CPUParticles::set_emission_box_extents);
    ClassDB::bind_method("get_emission_box_extents", &CPUParticles::get_emission_box_extents);
    ClassDB::bind_method("set_emission_points", &CPUParticles::set_emission_points);
    ClassDB::bind_method("get_emission_points", &CPUParticles::get_emission_points);
    ClassDB::bind_method("set_emission_normals", &CPUParticles::set_emission_normals);
    ClassDB::bind_method("get_emission_normals", &CPUParticles::get_emission_normals);
    ClassDB::bind_method("set_emission_colors", &CPUParticles::set_emission_colors);
    ClassDB::bind_method("get_emission_colors", &CPUParticles::get_emission_colors);
    ClassDB::bind_method("set_emission_ring_radius", &CPUParticles::set_emission_ring_radius);
    ClassDB::bind_method("get_emission_ring_radius", &CPUParticles::get_emission_ring_radius);
    ClassDB::bind_method("set_emission_ring_inner_radius", &CPUParticles::set_emission_ring_inner_radius);
    ClassDB::bind_method("get_emission_ring_inner_radius", &CPUParticles::get_emission_ring_inner_radius);
    ClassDB::bind_method("set_emission_ring_height", &CPUParticles::set_emission_ring_height);
    ClassDB::bind_method("get_emission_ring_height", &CPUParticles::get_emission_ring_height);
    ClassDB::bind_method("set_emission_ring_axis", &CPUParticles::set_emission_ring_axis);
    ClassDB::bind_method("get_emission_ring_axis", &CPUParticles::get_emission_ring_axis);
    ClassDB::bind_method("get_gravity", &CPUParticles::get_gravity);
    ClassDB::bind_method("set_gravity", &CPUParticles::set_gravity);
    ClassDB::bind_method("convert_from_particles", &CPUParticles::convert_from_particles);
    // Bound although it is internal: _set_redraw connects it to the server's signal by name, which
    // needs a registered method.
    ClassDB::bind_method("_update_render_thread", &CPUParticles::_update_render_thread);

    const StringName c = "CPUParticles";
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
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
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "lifetime_randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_lifetime_randomness", "get_lifetime_randomness");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"), "set_fixed_fps",
                          "get_fixed_fps");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
                          "get_fractional_delta");
    ClassDB::add_property_group(c, "Drawing", "");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
                          "get_use_local_coordinates");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime,View Depth"),
                          "set_draw_order", "get_draw_order");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
                          "get_mesh");

    ClassDB::add_property_group(c, "Emission Shape", "emission_");
    // The names in the hint stand for the values 0, 1, 2 and so on, so their order must match the
    // EmissionShape enum.
    ClassDB::add_property(c,
                          PropertyInfo(Variant::INT, "emission_shape", PROPERTY_HINT_ENUM,
                                       "Point,Sphere,Box,Points,Directed Points, Ring"),
                          "set_emission_shape", "get_emission_shape");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "emission_sphere_radius", PROPERTY_HINT_RANGE,
                                       "0.01,128,0.01,or_greater"),
                          "set_emission_sphere_radius", "get_emission_sphere_radius");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR3, "emission_box_extents"), "set_emission_box_extents",
                          "get_emission_box_extents");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "emission_points"), "set_emission_points",
                          "get_emission_points");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "emission_normals"), "set_emission_normals",
                          "get_emission_normals");
    ClassDB::add_property(c, PropertyInfo(Variant::POOL_COLOR_ARRAY, "emission_colors"), "set_emission_colors",
                          "get_emission_colors");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "emission_ring_radius", PROPERTY_HINT_RANGE,
                                       "0.01,1000,0.01,or_greater"),
                          "set_emission_ring_radius", "get_emission_ring_radius");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "emission_ring_inner_radius", PROPERTY_HINT_RANGE,
                                       "0.0,1000,0.01,or_greater"),
                          "set_emission_ring_inner_radius", "get_emission_ring_inner_radius");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::REAL, "emission_ring_height", PROPERTY_HINT_RANGE,
                                       "0.0,100,0.01,or_greater"),
                          "set_emission_ring_height", "get_emission_ring_height");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR3, "emission_ring_axis"), "set_emission_ring_axis",
                          "get_emission_ring_axis");
    ClassDB::add_property_group(c, "Flags", "flag_");
    // The three flags share one setter and getter; the last argument is the index passed to them
    // as the flag.
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "flag_align_y"), "set_particle_flag", "get_particle_flag",
                          FLAG_ALIGN_Y_TO_VELOCITY);
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "flag_rotate_y"), "set_particle_flag", "get_particle_flag",
                          FLAG_ROTATE_Y);
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "flag_disable_z"), "set_particle_flag", "get_particle_flag",
                          FLAG_DISABLE_Z);
    ClassDB::add_property_group(c, "Direction", "");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR3, "direction"), "set_direction", "get_direction");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_spread",
                          "get_spread");
    ClassDB::add_property(c, PropertyInfo(Variant::REAL, "flatness", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_flatness",
                          "get_flatness");
    ClassDB::add_property_group(c, "Gravity", "");
    ClassDB::add_property(c, PropertyInfo(Variant::VECTOR3, "gravity"), "set_gravity", "get_gravity");

    // The properties of one parameter: value, randomness and (but for the initial velocity) curve.
    struct ParamGroup {
        const char *title;
        const char *prefix;
        const char *name;
        const char *hint;
        Parameter param;
        bool curve;
    };
    auto add_param = [&c](const ParamGroup &p_group) {
        // A null title keeps the property in the group opened before: anim_offset so joins
        // anim_speed under Animation.
        if (p_group.title) {
            ClassDB::add_property_group(c, p_group.title, p_group.prefix);
        }
        const String name = p_group.name;
        ClassDB::add_property(c, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, p_group.hint), "set_param",
                              "get_param", p_group.param);
        // The names are derived from the base name: damping gives damping_random and
        // damping_curve. _validate_property finds the orbit properties by such a common prefix.
        ClassDB::add_property(c, PropertyInfo(Variant::REAL, name + "_random", PROPERTY_HINT_RANGE, "0,1,0.01"),
                              "set_param_randomness", "get_param_randomness", p_group.param);
        if (p_group.curve) {
            ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, name + "_curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"),
                                  "set_param_curve", "get_param_curve", p_group.param);
        }
    };
    const ParamGroup motion[] = {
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
    for (const ParamGroup &group : motion) {
        add_param(group);
    }
    ClassDB::add_property_group(c, "Color", "");
    ClassDB::add_property(c, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    ClassDB::add_property(c, PropertyInfo(Variant::OBJECT, "color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_color_ramp", "get_color_ramp");
    ClassDB::add_property(c,
                          PropertyInfo(Variant::OBJECT, "color_initial_ramp", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_color_initial_ramp", "get_color_initial_ramp");
    add_param({"Hue Variation", "hue_", "hue_variation", "-1,1,0.01", PARAM_HUE_VARIATION, true});
    add_param({"Animation", "anim_", "anim_speed", "0,128,0.01,or_greater", PARAM_ANIM_SPEED, true});
    add_param({nullptr, nullptr, "anim_offset", "0,1,0.01", PARAM_ANIM_OFFSET, true});

    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
    ClassDB::bind_integer_constant(c, StringName(), "DRAW_ORDER_VIEW_DEPTH", DRAW_ORDER_VIEW_DEPTH);
    // The position in the list is the constant's value, so the names must follow the enum's order.
    // The loop includes PARAM_MAX itself, hence the extra element; the flag and shape lists work
    // the same way.
    const char *const param_names[PARAM_MAX + 1] = {
        "PARAM_INITIAL_LINEAR_VELOCITY", "PARAM_ANGULAR_VELOCITY", "PARAM_ORBIT_VELOCITY", "PARAM_LINEAR_ACCEL",
        "PARAM_RADIAL_ACCEL", "PARAM_TANGENTIAL_ACCEL", "PARAM_DAMPING", "PARAM_ANGLE", "PARAM_SCALE",
        "PARAM_HUE_VARIATION", "PARAM_ANIM_SPEED", "PARAM_ANIM_OFFSET", "PARAM_MAX"};
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), param_names[i], i);
    }
    const char *const flag_names[FLAG_MAX + 1] = {"FLAG_ALIGN_Y_TO_VELOCITY", "FLAG_ROTATE_Y", "FLAG_DISABLE_Z",
                                                  "FLAG_MAX"};
    for (int i = 0; i <= FLAG_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), flag_names[i], i);
    }
    const char *const shape_names[EMISSION_SHAPE_MAX + 1] = {
        "EMISSION_SHAPE_POINT", "EMISSION_SHAPE_SPHERE", "EMISSION_SHAPE_BOX", "EMISSION_SHAPE_POINTS",
        "EMISSION_SHAPE_DIRECTED_POINTS", "EMISSION_SHAPE_RING", "EMISSION_SHAPE_MAX"};
    for (int i = 0; i <= EMISSION_SHAPE_MAX; i++) {
        ClassDB::bind_integer_constant(c, StringName(), shape_names[i], i);
    }
}
