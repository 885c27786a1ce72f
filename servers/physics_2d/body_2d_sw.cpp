/*
 * Moves a body through a step in two halves: integrate_forces sums area gravity and damping and
 * updates the velocities, and integrate_velocities later turns the velocities, by then changed by
 * any constraint solving, into a new transform. Kinematic bodies run the other way round, deriving
 * velocity from a target transform. The active flag and its list hook decide whether the space
 * processes the body, and setters wake the body or its neighbours when a change could disturb
 * them. Inertia is recomputed lazily through another list. Leaving a space must take the body off
 * all three lists.
 */
#include "servers/physics_2d/body_2d_sw.h"

#include "core/math/math_funcs.h"
#include "core/object/object.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_direct_state_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// Queues a recomputation instead of doing it, so several shape changes in a row cost one update.
// An inertia set by the user is not derived from shapes, and a body without a space is queued when
// set_space gives it one.
void Body2DSW::_update_inertia() {
    if (!user_inertia && get_space() && !inertia_update_list.in_list()) {
        get_space()->body_add_to_inertia_update_list(&inertia_update_list);
    }
}

// Recomputes the inverse mass and inertia that the integration multiplies by. An inverse of 0
// stands for infinite mass or inertia: forces then have no effect.
void Body2DSW::update_inertias() {
    switch (mode) {
        case Physics2DServer::BODY_MODE_RIGID: {
            if (user_inertia) {
                _inv_inertia = inertia > 0 ? (1.0 / inertia) : 0;
                break;
            }
            // Mass is shared out by the area of each shape's bounding box, not of the shape
            // itself. With a mass of 8 and boxes of area 1 and 3, the parts are 2 and 6. Disabled
            // shapes must be skipped in both loops, or the parts would not add up to the mass.
            real_t total_area = 0;
            for (int i = 0; i < get_shape_count(); i++) {
                if (is_shape_set_as_disabled(i)) {
                    continue;
                }
                total_area += get_shape_aabb(i).get_area();
            }
            inertia = 0;
            for (int i = 0; i < get_shape_count(); i++) {
                if (is_shape_set_as_disabled(i)) {
                    continue;
                }
                const Shape2DSW *shape = get_shape(i);
                const real_t area = get_shape_aabb(i).get_area();
                // A body whose shapes have no area at all spreads its mass evenly.
                const real_t mass_part = total_area > 0 ? area * mass / total_area : 0;
                const Transform2D mtx = get_shape_transform(i);
                const Vector2 scale = mtx.get_scale();
                // The parallel axis theorem: the shape's own moment plus its mass times the
                // squared distance from the body's origin. A part of mass 2 placed 3 units away
                // adds 2 * 9 = 18.
                inertia += shape->get_moment_of_inertia(mass_part, scale) + mass_part * mtx.get_origin().length_squared();
            }
            _inv_inertia = inertia > 0 ? (1.0 / inertia) : 0;
            _inv_mass = mass ? (1.0 / mass) : 0;
        } break;
        case Physics2DServer::BODY_MODE_KINEMATIC:
        case Physics2DServer::BODY_MODE_STATIC: {
            _inv_inertia = 0;
            _inv_mass = 0;
        } break;
        case Physics2DServer::BODY_MODE_CHARACTER: {
            // A character has mass but does not turn under torque.
            _inv_inertia = 0;
            _inv_mass = 1.0 / mass;
        } break;
    }
}

// Keeps the flag and the active list in step. The flag is stored even without a space, and
// set_space then adds the body to the list if it is set. The early return keeps a body from being
// added to the list twice.
void Body2DSW::set_active(bool p_active) {
    if (active == p_active) {
        return;
    }
    active = p_active;
    if (!p_active) {
        if (get_space()) {
            get_space()->body_remove_from_active_list(&active_list);
        }
    } else {
        if (mode == Physics2DServer::BODY_MODE_STATIC) {
            return; // static bodies never join the active list
        }
        if (get_space()) {
            get_space()->body_add_to_active_list(&active_list);
        }
    }
}

void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
    switch (p_param) {
        case Physics2DServer::BODY_PARAM_BOUNCE:
            bounce = p_value;
            break;
        case Physics2DServer::BODY_PARAM_FRICTION:
            friction = p_value;
            break;
        case Physics2DServer::BODY_PARAM_MASS: {
            // NaN is refused too: it would spread into every velocity it touches.
            ERR_FAIL_COND(!(p_value > 0));
            mass = p_value;
            _update_inertia();
        } break;
        case Physics2DServer::BODY_PARAM_INERTIA: {
            // Zero or less hands the inertia back to the shapes; the old number stays until the
            // queued update runs.
            if (p_value <= 0) {
                user_inertia = false;
                _update_inertia();
            } else {
                user_inertia = true;
                inertia = p_value;
                _inv_inertia = 1.0 / p_value;
            }
        } break;
        case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
            gravity_scale = p_value;
            break;
        case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        default: {
        }
    }
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
    switch (p_param) {
        case Physics2DServer::BODY_PARAM_BOUNCE:
            return bounce;
        case Physics2DServer::BODY_PARAM_FRICTION:
            return friction;
        case Physics2DServer::BODY_PARAM_MASS:
            return mass;
        case Physics2DServer::BODY_PARAM_INERTIA:
            return inertia;
        case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
            return gravity_scale;
        case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
            return linear_damp;
        case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
            return angular_damp;
        default: {
        }
    }
    return 0;
}

// Switches how the body is driven and refreshes what depends on that: inverses, static flag,
// activity and velocities.
void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
    const Physics2DServer::BodyMode prev = mode;
    mode = p_mode;
    switch (p_mode) {
        case Physics2DServer::BODY_MODE_STATIC:
        case Physics2DServer::BODY_MODE_KINEMATIC: {
            _set_inv_transform(get_transform().affine_inverse());
            _inv_mass = 0;
            _inv_inertia = 0;
            _set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
            // A kinematic body that reports contacts stays active even at rest, so that contacts
            // keep being found. Otherwise it sleeps until it is given a transform.
            set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && contacts.size());
            linear_velocity = Vector2();
            angular_velocity = 0;
            if (mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != mode) {
                // Set only on a real change of mode: it makes the next transform take effect at
                // once, instead of being read as motion from wherever the body was before.
                first_time_kinematic = true;
            }
        } break;
        case Physics2DServer::BODY_MODE_RIGID: {
            _inv_mass = mass > 0 ? (1.0 / mass) : 0;
            _inv_inertia = inertia > 0 ? (1.0 / inertia) : 0;
            _set_static(false);
            set_active(true);
            // An inverse of 0 means no usable inertia is known yet, so it is asked for from the
            // shapes.
            if (_inv_inertia == 0) {
                _update_inertia();
            }
        } break;
        case Physics2DServer::BODY_MODE_CHARACTER: {
            _inv_mass = mass > 0 ? (1.0 / mass) : 0;
            _inv_inertia = 0;
            _set_static(false);
            set_active(true);
            angular_velocity = 0;
        } break;
    }
}

// Keeps constraint_map sorted by serial, which gives walks over it a fixed order independent of
// pointer values. p_pos is this body's place in the constraint's body array.
void Body2DSW::add_constraint(Constraint2DSW *p_constraint, int p_pos) {
    // New constraints are the youngest: they almost always go at the end.
    const uint64_t serial = p_constraint->get_serial();
    uint32_t at = constraint_map.size();
    // With serials 3, 5, 9 and a new 7, the search steps back over 9 and stops after 5, inserting
    // at index 2. The test is >= so that a constraint already present is stepped over too, and at
    // then points to it.
    while (at > 0 && constraint_map[at - 1].constraint->get_serial() >= serial) {
        at--;
    }
    // Adding the same constraint again updates its position and makes no second link.
    if (at < constraint_map.size() && constraint_map[at].constraint == p_constraint) {
        constraint_map[at].index = p_pos;
        return;
    }
    constraint_map.insert(at, {p_constraint, p_pos});
}

// Does nothing if the constraint is not linked.
void Body2DSW::remove_constraint(Constraint2DSW *p_constraint) {
    for (uint32_t i = 0; i < constraint_map.size(); i++) {
        if (constraint_map[i].constraint == p_constraint) {
            constraint_map.remove(i);
            return;
        }
    }
}

void Body2DSW::_shapes_changed() {
    if (get_space()) {
        _update_inertia();
        wakeup();
    }
    // A shape that changed under a sleeping neighbour must wake it.
    for (uint32_t l = 0; l < constraint_map.size(); l++) {
        const ConstraintLink &link = constraint_map[l];
        Constraint2DSW *c = link.constraint;
        for (int i = 0; i < c->get_body_count(); i++) {
            // link.index is this body's own place in the array; the others are its neighbours.
            if (i == link.index) {
                continue;
            }
            Body2DSW *other = c->get_body_ptr()[i];
            if (other->get_mode() == Physics2DServer::BODY_MODE_RIGID && !other->is_active()) {
                other->set_active(true);
            }
        }
    }
}

// Applies one state from outside the step. What a transform does depends on the mode: a kinematic
// body takes it as a target, a static one jumps, and the dynamic modes jump and wake.
void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
    switch (p_state) {
        case Physics2DServer::BODY_STATE_TRANSFORM: {
            if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
                // Only the target is stored. integrate_forces derives the velocities from the
                // distance to it, and integrate_velocities makes it the actual transform.
                new_transform = p_variant;
                set_active(true);
                // Setting the current transform to the target makes the first motion zero, so
                // placing the body does not fling whatever it touches.
                if (first_time_kinematic) {
                    _set_transform(p_variant);
                    _set_inv_transform(get_transform().affine_inverse());
                    first_time_kinematic = false;
                }
            } else if (mode == Physics2DServer::BODY_MODE_STATIC) {
                _set_transform(p_variant);
                _set_inv_transform(get_transform().affine_inverse());
                // A static body does not move by itself, but bodies asleep against it may have
                // lost their support.
                wakeup_neighbours();
            } else {
                Transform2D t = p_variant;
                // Strips scale and skew, leaving a rotation and an origin, so the plain inverse()
                // is enough below where the other modes need the affine one.
                t.orthonormalize();
                new_transform = get_transform(); // the transform before the change, for ray CCD
                // An unchanged transform must not wake the body, or writing the same value each
                // frame would keep it from sleeping.
                if (new_transform == t) {
                    break;
                }
                _set_transform(t);
                _set_inv_transform(get_transform().inverse());
                wakeup();
            }
        } break;
        case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
            linear_velocity = p_variant;
            wakeup();
        } break;
        case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
            angular_velocity = p_variant;
            wakeup();
        } break;
        case Physics2DServer::BODY_STATE_SLEEPING: {
            // Sleep cannot be set from outside in these modes; for a kinematic body, motion and
            // contact reporting decide it.
            if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC) {
                break;
            }
            const bool do_sleep = p_variant;
            if (do_sleep) {
                // Velocities are cleared so that the body does not resume its old motion when it
                // is woken.
                linear_velocity = Vector2();
                angular_velocity = 0;
                set_active(false);
            } else {
                set_active(true);
            }
        } break;
        case Physics2DServer::BODY_STATE_CAN_SLEEP: {
            can_sleep = p_variant;
            // A rigid body already asleep has to be woken, since from now on it is not allowed to
            // be.
            if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep) {
                set_active(true);
            }
        } break;
    }
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
    switch (p_state) {
        case Physics2DServer::BODY_STATE_TRANSFORM:
            return get_transform();
        case Physics2DServer::BODY_STATE_LINEAR_VELOCITY:
            return linear_velocity;
        case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY:
            return angular_velocity;
        case Physics2DServer::BODY_STATE_SLEEPING:
            return !is_active();
        case Physics2DServer::BODY_STATE_CAN_SLEEP:
            return can_sleep;
    }
    return Variant();
}

void Body2DSW::set_space(Space2DSW *p_space) {
    if (get_space()) {
        // Has to come before the space changes: neighbours are found through the constraints, and
        // those go away with the shapes.
        wakeup_neighbours();
        if (inertia_update_list.in_list()) {
            get_space()->body_remove_from_inertia_update_list(&inertia_update_list);
        }
        if (active_list.in_list()) {
            get_space()->body_remove_from_active_list(&active_list);
        }
        if (direct_state_query_list.in_list()) {
            get_space()->body_remove_from_state_query_list(&direct_state_query_list);
        }
    }
    _set_space(p_space);
    if (get_space()) {
        _update_inertia();
        // Uses the flag kept by set_active, which may have been set while the body had no space.
        if (active) {
            get_space()->body_add_to_active_list(&active_list);
        }
    }
    // The first force integration in a space applies no force or damping, leaving velocities as
    // they were.
    first_integration = true;
}

// Adds one area's contribution to the running gravity and damping sums. It does not reset them, so
// the caller decides whether areas combine or replace.
void Body2DSW::_compute_area_gravity_and_dampenings(const Area2DSW *p_area) {
    if (p_area->is_gravity_point()) {
        // Here the gravity vector is a point in the area's space, and v leads from the body to it.
        const Vector2 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().get_origin();
        if (p_area->get_gravity_distance_scale() > 0) {
            // The + 1 keeps the divisor from reaching zero at the centre. With gravity 9.8, scale
            // 1 and a distance of 1, d is 2 and the pull is 9.8 / 4 = 2.45; at a distance of 0 the
            // divisor is 1.
            const real_t d = v.length() * p_area->get_gravity_distance_scale() + 1;
            gravity += v.normalized() * (p_area->get_gravity() / (d * d));
        } else {
            gravity += v.normalized() * p_area->get_gravity();
        }
    } else {
        gravity += p_area->get_gravity_vector() * p_area->get_gravity();
    }
    area_linear_damp += p_area->get_linear_damp();
    area_angular_damp += p_area->get_angular_damp();
}

// First half of a step, before constraints are solved. It needs a space, because the default area
// comes from there, and it leaves velocities, cleared biases and an empty contact list for the
// solver to work on.
void Body2DSW::integrate_forces(real_t p_step) {
    if (mode == Physics2DServer::BODY_MODE_STATIC) {
        return;
    }
    Area2DSW *def_area = get_space()->get_default_area();
    ERR_FAIL_COND(!def_area);

    const int ac = areas.size();
    bool stopped = false;
    gravity = Vector2(0, 0);
    area_angular_damp = 0;
    area_linear_damp = 0;
    if (ac) {
        areas.sort();
        const AreaCMP *aa = &areas[0];
        // Walks the sorted areas from the last to the first until one of them stops the walk.
        for (int i = ac - 1; i >= 0 && !stopped; i--) {
            const Physics2DServer::AreaSpaceOverrideMode mode_i = aa[i].area->get_space_override_mode();
            switch (mode_i) {
                case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE:
                // Adds to what has been gathered. COMBINE lets later areas add more, while
                // COMBINE_REPLACE shuts them out, the default area included.
                case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE: {
                    _compute_area_gravity_and_dampenings(aa[i].area);
                    stopped = mode_i == Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
                } break;
                case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE:
                case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE: {
                    // Drops what earlier areas added. If a COMBINE area with gravity 5 is visited
                    // first and a REPLACE area with gravity 2 next, both pointing the same way,
                    // the sum goes 5, 0, 2 and the walk ends. REPLACE_COMBINE would go on from 2.
                    gravity = Vector2(0, 0);
                    area_angular_damp = 0;
                    area_linear_damp = 0;
                    _compute_area_gravity_and_dampenings(aa[i].area);
                    stopped = mode_i == Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE;
                } break;
                default: {
                }
            }
        }
    }
    // The space's default area is the last in line, and counts only if no area stopped the walk.
    if (!stopped) {
        _compute_area_gravity_and_dampenings(def_area);
    }
    gravity *= gravity_scale;

    // A damping of zero or more set on the body overrides the sum from the areas; a negative value
    // means that the areas decide. A value of 0 therefore turns damping off.
    if (angular_damp >= 0) {
        area_angular_damp = angular_damp;
    }
    if (linear_damp >= 0) {
        area_linear_damp = linear_damp;
    }

    Vector2 motion;
    bool do_motion = false;

    if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
        // Velocity is worked backwards from the target, so that bodies touched by this one are
        // pushed at the speed it really moves.
        motion = new_transform.get_origin() - get_transform().get_origin();
        linear_velocity = motion / p_step;
        const double rot = (double)new_transform.get_rotation() - (double)get_transform().get_rotation();
        // The remainder picks the shorter way round. Turning from 3.1 to -3.1 radians differs by
        // -6.2, which becomes about 0.083, a small step forward instead of almost a full turn
        // back.
        angular_velocity = (real_t)(std::remainder(rot, 2.0 * Math_PI) / (double)p_step);
        do_motion = true;
    } else {
        if (!omit_force_integration && !first_integration) {
            const Vector2 force = gravity * mass + applied_force;
            const real_t torque = applied_torque;
            // Clamped at 0 because strong damping would otherwise reverse the motion: a damping of
            // 120 with a step of 1/60 gives 1 - 2 = -1.
            const real_t damp = MAX((real_t)0, 1 - p_step * area_linear_damp);
            const real_t angular = MAX((real_t)0, 1 - p_step * area_angular_damp);
            // Gravity is multiplied by the mass here and by its inverse again, so it accelerates
            // light and heavy bodies alike, while applied_force moves heavy ones less.
            linear_velocity = linear_velocity * damp + force * _inv_mass * p_step;
            angular_velocity = angular_velocity * angular + torque * _inv_inertia * p_step;
        }
        if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
            // The motion is estimated from the velocity before solving; the solver may still
            // change where the body ends up.
            motion = linear_velocity * p_step;
            do_motion = true;
        }
    }

    first_integration = false;
    // Biases last for one step. They are cleared here, and whatever gathers in them is used up by
    // integrate_velocities.
    biased_angular_velocity = 0;
    biased_linear_velocity = Vector2();

    if (do_motion) {
        _update_shapes_with_motion(motion);
    }
    // Contacts reported from now on belong to this step. Only the count is reset; the buffer keeps
    // its size.
    contact_count = 0;
}

// Second half of a step, after solving: moves the body by its final velocities, or puts a
// kinematic one on its target.
void Body2DSW::integrate_velocities(real_t p_step) {
    if (mode == Physics2DServer::BODY_MODE_STATIC) {
        return;
    }
    // Comes before the kinematic return, so kinematic bodies with a callback are queued as well.
    if (fi_callback && !direct_state_query_list.in_list()) {
        get_space()->body_add_to_state_query_list(&direct_state_query_list);
    }
    if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
        _set_transform(new_transform, false);
        _set_inv_transform(new_transform.affine_inverse());
        // Reached the target and stands still: nothing is left to do until a new transform
        // arrives, unless contacts are being reported.
        if (contacts.size() == 0 && linear_velocity == Vector2() && angular_velocity == 0) {
            set_active(false);
        }
        return;
    }

    // The bias moves the body but is not stored in its velocity, so a positional correction adds
    // no lasting speed.
    const real_t total_angular_velocity = angular_velocity + biased_angular_velocity;
    const Vector2 total_linear_velocity = linear_velocity + biased_linear_velocity;

    const real_t angle = get_transform().get_rotation() + total_angular_velocity * p_step;
    const Vector2 pos = get_transform().get_origin() + total_linear_velocity * p_step;

    // The second argument is false for bodies whose shapes integrate_forces already updated with
    // their motion, here and in the kinematic branch above.
    _set_transform(Transform2D(angle, pos), continuous_cd_mode == Physics2DServer::CCD_MODE_DISABLED);
    _set_inv_transform(get_transform().inverse());

    if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
        new_transform = get_transform();
    }
}

// Tells whether this body agrees to sleep; it does not put it to sleep. Static and kinematic
// bodies agree at once, so they do not keep others awake. A character agrees only when it is
// already inactive.
bool Body2DSW::sleep_test(real_t p_step) {
    if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC) {
        return true;
    }
    if (mode == Physics2DServer::BODY_MODE_CHARACTER) {
        return !active;
    }
    if (!can_sleep) {
        return false;
    }
    const Space2DSW *space = get_space();
    // Compares squared speeds, which saves a square root. Both the turning and the linear speed
    // must be below their limits.
    if (Math::abs(angular_velocity) < space->get_body_angular_velocity_sleep_threshold() &&
        linear_velocity.length_squared() <
            space->get_body_linear_velocity_sleep_threshold() * space->get_body_linear_velocity_sleep_threshold()) {
        still_time += p_step;
        // The stillness must exceed the limit: with steps of 0.25 and a limit of 0.5, the third
        // still call in a row is the first to return true. One faster step starts the count again.
        return still_time > space->get_body_time_to_sleep();
    }
    still_time = 0;
    return false;
}

// Wakes the sleeping rigid bodies that share a constraint with this one, but not this body. It
// reaches direct neighbours only.
void Body2DSW::wakeup_neighbours() {
    for (uint32_t l = 0; l < constraint_map.size(); l++) {
        const ConstraintLink &link = constraint_map[l];
        const Constraint2DSW *c = link.constraint;
        Body2DSW **n = c->get_body_ptr();
        const int bc = c->get_body_count();
        for (int i = 0; i < bc; i++) {
            if (i == link.index) {
                continue;
            }
            Body2DSW *b = n[i];
            if (b->mode != Physics2DServer::BODY_MODE_RIGID) {
                continue;
            }
            if (!b->is_active()) {
                b->set_active(true);
            }
        }
    }
}

void Body2DSW::set_max_contacts_reported(int p_size) {
    // A script may pass any count: the buffer is allocated at once, so keep it to what is useful.
    const int size = CLAMP(p_size, 0, MAX_CONTACTS_REPORTED);
    Error err = contacts.resize(size);
    ERR_FAIL_COND(err != OK);
    contact_count = 0;
    // A sleeping kinematic body has to be active to collect contacts. With a size of 0 it is left
    // alone and goes inactive once it stops moving.
    if (mode == Physics2DServer::BODY_MODE_KINEMATIC && size) {
        set_active(true);
    }
}

void Body2DSW::call_force_integration() {
    if (!fi_callback) {
        return;
    }
    // Copied: the callback may replace or remove the record it was called through.
    const ObjectID id = fi_callback->id;
    const StringName method = fi_callback->method;
    const Variant udata = fi_callback->udata;
    Object *obj = ObjectDB::get_instance(id);
    if (!obj) {
        // The receiver no longer exists. Dropping the record also keeps integrate_velocities from
        // queuing the body again.
        set_force_integration_callback(0, StringName());
        return;
    }
    const Variant v = direct_state;
    const Variant *vp[2] = {&v, &udata};
    Variant::CallError ce;
    // The user data is passed only if there is some, so a callback without it takes the state
    // alone.
    const int argc = (udata.get_type() == Variant::NIL) ? 1 : 2;
    obj->call(method, vp, argc, ce);
}

// Replaces the callback, or removes it when p_id is 0. The old record is deleted at once, so
// pointers into it must not be held across this call.
void Body2DSW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
    if (fi_callback) {
        memdelete(fi_callback);
        fi_callback = nullptr;
    }
    if (p_id != 0) {
        fi_callback = memnew(ForceIntegrationCallback);
        fi_callback->id = p_id;
        fi_callback->method = p_method;
        fi_callback->udata = p_udata;
    }
}

Body2DSW::Body2DSW()
    : CollisionObject2DSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
    _set_static(false);
    // The state object is owned by the body, lives as long as it does, and points back to it.
    direct_state = memnew(Physics2DDirectBodyStateSW);
    direct_state->body = this;
}

Body2DSW::~Body2DSW() {
    if (fi_callback) {
        memdelete(fi_callback);
    }
    memdelete(direct_state);
}
