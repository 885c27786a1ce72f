/*
 * Keeps the state of one physics body and moves it through a step. integrate_forces turns area
 * gravity, damping, applied forces or a kinematic target into velocities; constraints then adjust
 * those and the separate biased velocities; integrate_velocities moves the transform by their sum,
 * and call_queries hands the result to a user callback. Mass and inertia are derived in the body's
 * frame by update_inertias, and their world-space forms must be refreshed whenever the orientation
 * changes. The active flag decides whether the body sits on its space's active list, and the
 * constraint map lets a change here wake the bodies it touches.
 */
#include "servers/physics/body_sw.h"

#include "servers/physics/area_sw.h"
#include "servers/physics/space_sw.h"

// Identity goes by the area's RID, so a lookup key can carry any reference count. Ordering, below,
// goes by priority alone, and two different areas may tie.
bool BodySW::AreaCMP::operator==(const AreaCMP &p_cmp) const {
    return area->get_self() == p_cmp.area->get_self();
}

bool BodySW::AreaCMP::operator<(const AreaCMP &p_cmp) const {
    return area->get_priority() < p_cmp.area->get_priority();
}

BodySW::BodySW()
        : CollisionObjectSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
    _set_static(false);
    // The body owns this object and frees it in the destructor; the back pointer is how the direct
    // state reads the contacts and the space.
    direct_state = memnew(PhysicsDirectBodyStateSW);
    direct_state->body = this;
}

BodySW::~BodySW() {
    if (fi_callback) {
        memdelete(fi_callback);
    }
    memdelete(direct_state);
}

// Rotates the diagonal inverse inertia into world axes as R · D · Rᵀ. With an inverse of (1, 2, 4)
// and a quarter turn about z, the world diagonal becomes (2, 1, 4). principal_inertia_axes and
// _inv_inertia must be up to date before the call. Modes other than rigid get a zero tensor, so
// torque cannot turn them.
void BodySW::_update_inertia_tensor() {
    if (mode == PhysicsServer::BODY_MODE_RIGID) {
        const Basis tb = principal_inertia_axes;
        const Basis tbt = tb.transposed();
        Basis diag;
        diag.set(_inv_inertia.x, 0, 0, 0, _inv_inertia.y, 0, 0, 0, _inv_inertia.z);
        _inv_inertia_tensor = tb * diag * tbt;
    } else {
        _inv_inertia_tensor.set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
}

// Rebuilds everything that depends on mass, mode or shapes: first the values in the body's frame,
// then their world-space forms at the end. With mass 8 and two boxes of volume 1 and 3, the shapes
// get 2 and 6; if their origins lie at x = 0 and x = 4, the centre of mass is at x = 3.
void BodySW::update_inertias() {
    // Mass is split between the shapes by volume. Volumes that are not finite (a plane's) or
    // mirrored (negative) must not take the whole mass or make it negative: their magnitude is
    // used, the infinite ones are left out, and with no volume at all the shapes share equally.
    switch (mode) {
        case PhysicsServer::BODY_MODE_RIGID: {
            const int count = get_shape_count();
            double total_volume = 0.0;
            int weighted = 0;
            for (int i = 0; i < count; i++) {
                if (is_shape_disabled(i)) {
                    continue;
                }
                const float volume = Math::abs(get_shape(i)->get_volume());
                if (Math::is_finite(volume)) {
                    total_volume += volume;
                    weighted++;
                }
            }
            // Counted apart from the finite volumes because the equal split below covers each
            // enabled shape, including those with infinite volume.
            int enabled = 0;
            for (int i = 0; i < count; i++) {
                enabled += is_shape_disabled(i) ? 0 : 1;
            }
            // Fraction of the body's mass for one enabled shape. A plane beside a box gets 0 and
            // the box 1; a plane alone leaves the total at 0 and so gets 1 / 1. Callers skip
            // disabled shapes themselves.
            const auto share = [&](int p_index) -> double {
                if (total_volume > 0.0) {
                    const float volume = Math::abs(get_shape(p_index)->get_volume());
                    return Math::is_finite(volume) ? volume / total_volume : 0.0;
                }
                return enabled ? 1.0 / enabled : 0.0;
            };
            (void)weighted;

            // This must be finished before the inertia loop, which measures each shape's offset
            // from it.
            center_of_mass_local = Vector3();
            for (int i = 0; i < count; i++) {
                if (is_shape_disabled(i)) {
                    continue;
                }
                center_of_mass_local += get_shape_transform(i).origin * (float)share(i);
            }
            // Inertia about the centre of mass, parallel axis for each shape's offset.
            Basis inertia_tensor;
            inertia_tensor.set(0, 0, 0, 0, 0, 0, 0, 0, 0);
            for (int i = 0; i < count; i++) {
                if (is_shape_disabled(i)) {
                    continue;
                }
                const ShapeSW *shape = get_shape(i);
                const float shape_mass = (float)(share(i) * mass);
                const Vector3 moment = shape->get_moment_of_inertia(shape_mass);
                const Transform &xform = get_shape_transform(i);
                // Only the rotation may be applied to the tensor; a scale left in the basis would
                // multiply the moments.
                const Basis rot = xform.basis.orthonormalized();
                Basis local;
                local.set(moment.x, 0, 0, 0, moment.y, 0, 0, 0, moment.z);
                Basis shape_tensor = rot * local * rot.transposed();
                const Vector3 d = xform.origin - center_of_mass_local;
                const float d2 = d.length_squared();
                Basis offset;
                // Parallel axis term, d² · identity − d ⊗ d. For d = (2, 0, 0) the diagonal is (0,
                // 4, 4), so a shape of mass 3 adds 12 about y and z and nothing about x, the axis
                // it is shifted along.
                offset.set(d2 - d.x * d.x, -d.x * d.y, -d.x * d.z, -d.y * d.x, d2 - d.y * d.y, -d.y * d.z, -d.z * d.x,
                           -d.z * d.y, d2 - d.z * d.z);
                shape_tensor += offset * shape_mass;
                inertia_tensor += shape_tensor;
            }
            // Principal axes: the tensor of boxes and spheres at the centre is diagonal; for the
            // rest the diagonal of the tensor is a sound, stable approximation.
            principal_inertia_axes_local = Basis();
            Vector3 moments(inertia_tensor[0][0], inertia_tensor[1][1], inertia_tensor[2][2]);
            // A vanishing moment gives an inverse of 0, which means no turning about that axis,
            // instead of a division by zero.
            _inv_inertia = Vector3(moments.x > 1e-12f ? 1.0f / moments.x : 0.0f, moments.y > 1e-12f ? 1.0f / moments.y : 0.0f,
                                   moments.z > 1e-12f ? 1.0f / moments.z : 0.0f);
            if (!vector_is_finite(_inv_inertia)) {
                _inv_inertia = Vector3();
            }
            _inv_mass = mass > 0.0f ? 1.0f / mass : 0.0f;
        } break;
        case PhysicsServer::BODY_MODE_KINEMATIC:
        case PhysicsServer::BODY_MODE_STATIC: {
            // Zero inverses act as infinite mass and inertia: forces and impulses scaled by them
            // change nothing.
            _inv_inertia = Vector3();
            _inv_mass = 0.0f;
            center_of_mass_local = Vector3();
        } break;
        case PhysicsServer::BODY_MODE_CHARACTER: {
            // A character keeps its mass, so it can be pushed, but without inverse inertia it
            // cannot be turned.
            _inv_inertia = Vector3();
            _inv_mass = mass > 0.0f ? 1.0f / mass : 0.0f;
            center_of_mass_local = Vector3();
        } break;
    }
    principal_inertia_axes = get_transform().basis.orthonormalized() * principal_inertia_axes_local;
    // Only the basis is applied, so this is an offset from the body's origin in world orientation,
    // not a world position.
    center_of_mass = get_transform().basis.xform(center_of_mass_local);
    _update_inertia_tensor();
}

// Changes the flag and, if there is a space, its active list. Without a space the flag is just
// remembered, and set_space puts an active body on the new space's list.
void BodySW::set_active(bool p_active) {
    if (active == p_active) {
        return;
    }
    active = p_active;
    if (!p_active) {
        if (get_space()) {
            get_space()->body_remove_from_active_list(&active_list);
        }
    } else {
        if (mode == PhysicsServer::BODY_MODE_STATIC) {
            return; // static bodies stay off the active list
        }
        if (get_space()) {
            get_space()->body_add_to_active_list(&active_list);
        }
    }
}

void BodySW::set_param(PhysicsServer::BodyParameter p_param, float p_value) {
    switch (p_param) {
        case PhysicsServer::BODY_PARAM_BOUNCE:
            bounce = p_value;
            break;
        case PhysicsServer::BODY_PARAM_FRICTION:
            friction = p_value;
            break;
        case PhysicsServer::BODY_PARAM_MASS: {
            // A mass of zero or less is refused and the old one stays, so the inverse mass remains
            // finite.
            ERR_FAIL_COND(p_value <= 0);
            mass = p_value;
            // The inverse mass and the inertias derive from the mass and would go stale without
            // this. Outside a space the update waits for set_space.
            _shapes_changed();
        } break;
        case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
            gravity_scale = p_value;
            break;
        case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        default: {
        }
    }
}

float BodySW::get_param(PhysicsServer::BodyParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::BODY_PARAM_BOUNCE:
            return bounce;
        case PhysicsServer::BODY_PARAM_FRICTION:
            return friction;
        case PhysicsServer::BODY_PARAM_MASS:
            return mass;
        case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
            return gravity_scale;
        case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
            return linear_damp;
        case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
            return angular_damp;
        default: {
        }
    }
    return 0;
}

void BodySW::set_mode(PhysicsServer::BodyMode p_mode) {
    const PhysicsServer::BodyMode prev = mode;
    // Must be assigned before the calls below, since set_active and update_inertias both branch on
    // it.
    mode = p_mode;
    switch (p_mode) {
        case PhysicsServer::BODY_MODE_STATIC:
        case PhysicsServer::BODY_MODE_KINEMATIC: {
            // Static and kinematic transforms may carry scale, which needs the affine inverse; a
            // plain inverse is right only for a rotation and translation.
            _set_inv_transform(get_transform().affine_inverse());
            _inv_mass = 0;
            _set_static(p_mode == PhysicsServer::BODY_MODE_STATIC);
            // A kinematic body needs stepping here only if it reports contacts; otherwise it stays
            // idle until set_state gives it a target. A static one always goes inactive.
            set_active(p_mode == PhysicsServer::BODY_MODE_KINEMATIC && contacts.size());
            linear_velocity = Vector3();
            angular_velocity = Vector3();
            if (mode == PhysicsServer::BODY_MODE_KINEMATIC && prev != mode) {
                first_time_kinematic = true;
                new_transform = get_transform(); // stays put until told where to go
            }
        } break;
        case PhysicsServer::BODY_MODE_RIGID:
        case PhysicsServer::BODY_MODE_CHARACTER: {
            // Set here as well as in update_inertias, because that runs only when the body is in a
            // space.
            _inv_mass = mass > 0 ? 1.0f / mass : 0;
            _set_static(false);
            set_active(true);
        } break;
    }
    if (get_space()) {
        update_inertias();
    }
}

// A new shape or mass can upset bodies resting against this one, so they are woken even when there
// is no space to recompute inertia for.
void BodySW::_shapes_changed() {
    if (get_space()) {
        update_inertias();
    }
    wakeup_neighbours();
}

void BodySW::set_state(PhysicsServer::BodyState p_state, const Variant &p_variant) {
    switch (p_state) {
        case PhysicsServer::BODY_STATE_TRANSFORM: {
            const Transform t = p_variant;
            if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
                // The target is only stored; the next step derives a velocity from it, so the body
                // pushes what it meets instead of jumping.
                new_transform = t;
                set_active(true);
                // The first transform after turning kinematic is taken as a placement. Treated as
                // motion, the distance from the old place would become a very high velocity for
                // one step. A step that runs before the first transform clears the flag too.
                if (first_time_kinematic) {
                    _set_transform(t);
                    _set_inv_transform(get_transform().affine_inverse());
                    first_time_kinematic = false;
                }
            } else if (mode == PhysicsServer::BODY_MODE_STATIC) {
                _set_transform(t);
                _set_inv_transform(get_transform().affine_inverse());
                // Bodies asleep against a static one would not notice that it moved away.
                wakeup_neighbours();
            } else {
                Transform orthonormal = t;
                // Scale is dropped for rigid and character bodies, which is what makes the plain
                // inverse below valid.
                orthonormal.basis.orthonormalize();
                _set_transform(orthonormal);
                _set_inv_transform(get_transform().inverse());
                principal_inertia_axes = get_transform().basis * principal_inertia_axes_local;
                center_of_mass = get_transform().basis.xform(center_of_mass_local);
                _update_inertia_tensor();
            }
            wakeup();
        } break;
        case PhysicsServer::BODY_STATE_LINEAR_VELOCITY: {
            linear_velocity = p_variant;
            wakeup();
        } break;
        case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY: {
            angular_velocity = p_variant;
            wakeup();
        } break;
        case PhysicsServer::BODY_STATE_SLEEPING: {
            if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
                break;
            }
            const bool do_sleep = p_variant;
            if (do_sleep) {
                // Velocities are cleared so that the body does not resume its old motion when it
                // wakes.
                linear_velocity = Vector3();
                angular_velocity = Vector3();
                set_active(false);
            } else {
                set_active(true);
            }
        } break;
        case PhysicsServer::BODY_STATE_CAN_SLEEP: {
            can_sleep = p_variant;
            // A sleeping rigid body that may no longer sleep has to be woken at once.
            if (mode == PhysicsServer::BODY_MODE_RIGID && !active && !can_sleep) {
                set_active(true);
            }
        } break;
    }
}

Variant BodySW::get_state(PhysicsServer::BodyState p_state) const {
    switch (p_state) {
        case PhysicsServer::BODY_STATE_TRANSFORM:
            return get_transform();
        case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
            return linear_velocity;
        case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
            return angular_velocity;
        case PhysicsServer::BODY_STATE_SLEEPING:
            // Sleeping is simply the opposite of active, so a body made static and an idle
            // kinematic one also report true.
            return !is_active();
        case PhysicsServer::BODY_STATE_CAN_SLEEP:
            return can_sleep;
    }
    return Variant();
}

void BodySW::set_space(SpaceSW *p_space) {
    // The list nodes are members of the body, so it must leave the old space's lists before the
    // space changes; otherwise those lists would keep pointing at it. A null space leaves the body
    // outside any.
    if (get_space()) {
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
        update_inertias();
        if (active) {
            get_space()->body_add_to_active_list(&active_list);
        }
    }
    first_time_kinematic = false;
}

// Adding the same area again only raises its count, and it takes as many removals to drop it:
// after two adds and one remove the body is still inside.
void BodySW::add_area(AreaSW *p_area) {
    const int index = areas.find(AreaCMP{p_area, 1});
    if (index > -1) {
        areas[index].refCount += 1;
        return;
    }
    areas.push_back(AreaCMP{p_area, 1});
    // Ascending priority, which lets integrate_forces start with the highest by walking from the
    // end.
    areas.sort();
}

void BodySW::add_area_ref(AreaSW *p_area) {
    add_area(p_area);
}

void BodySW::remove_area(AreaSW *p_area) {
    const int64_t index = areas.find(AreaCMP{p_area, 1});
    if (index > -1) {
        areas[index].refCount -= 1;
        if (areas[index].refCount < 1) {
            areas.remove(index);
        }
    }
}

// One bit per axis: bits 0 to 2 lock movement along x, y and z, bits 3 to 5 rotation about them.
void BodySW::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
    if (p_lock) {
        locked_axis |= p_axis;
    } else {
        locked_axis &= ~p_axis;
    }
}

// Runs just before the transform moves, so it also cancels what constraints added along a locked
// axis. The biased velocities must go too, or position correction would still shift the body.
// Example: bit 4 (value 16) is met at i = 1 and stops rotation about y.
void BodySW::apply_axis_locks() {
    for (int i = 0; i < 3; i++) {
        if (locked_axis & (1 << i)) {
            linear_velocity[i] = 0;
            biased_linear_velocity[i] = 0;
        }
        if (locked_axis & (1 << (i + 3))) {
            angular_velocity[i] = 0;
            biased_angular_velocity[i] = 0;
        }
    }
}

void BodySW::set_max_contacts_reported(int p_size) {
    ERR_FAIL_COND(p_size < 0);
    // Larger requests are cut to the limit, and 0 turns reporting off, since add_contact returns
    // early on an empty array.
    const int size = MIN(p_size, MAX_CONTACTS_REPORTED);
    contacts.resize(size);
    max_contacts_reported = size;
    contact_count = 0;
    if (mode == PhysicsServer::BODY_MODE_KINEMATIC && size) {
        // Only an active kinematic body is stepped, and integrate_velocities keeps it active as
        // long as it has room for contacts.
        set_active(true);
    }
}

// Records a contact for the user, not for the solver. When the slots are full the shallowest may
// be replaced: with depths 0.1 and 0.3 stored, a new 0.2 overwrites the 0.1, while a new 0.1 is
// dropped because a tie keeps the old one.
void BodySW::add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, float p_depth, int p_local_shape,
                         const Vector3 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id,
                         const RID &p_collider, const Vector3 &p_collider_velocity_at_pos) {
    const int c_max = (int)contacts.size();
    if (c_max == 0) {
        return;
    }
    int idx = -1;
    if (contact_count < c_max) {
        idx = contact_count++;
    } else {
        // Full: the shallowest contact gives way to a deeper one.
        float least_depth = 1e20f;
        int least_deep = -1;
        for (int i = 0; i < c_max; i++) {
            if (i == 0 || contacts[i].depth < least_depth) {
                least_deep = i;
                least_depth = contacts[i].depth;
            }
        }
        if (least_deep >= 0 && least_depth < p_depth) {
            idx = least_deep;
        }
        if (idx == -1) {
            return;
        }
    }
    Contact &c = contacts[idx];
    c.local_pos = p_local_pos;
    c.local_normal = p_local_normal;
    c.depth = p_depth;
    c.local_shape = p_local_shape;
    c.collider_pos = p_collider_pos;
    c.collider_shape = p_collider_shape;
    c.collider_instance_id = p_collider_instance_id;
    c.collider = p_collider;
    c.collider_velocity_at_pos = p_collider_velocity_at_pos;
}

// Replaces the callback; an id of 0 just removes it.
void BodySW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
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

// First half of the body's step: sets the velocities the constraints will work on, then clears
// what was gathered for the previous step.
void BodySW::integrate_forces(float p_step) {
    if (mode == PhysicsServer::BODY_MODE_STATIC) {
        return;
    }
    // Gravity and damping: the areas the body is in, by priority, over the space's default area.
    AreaSW *def_area = get_space()->get_default_area();
    gravity = Vector3();
    area_linear_damp = 0;
    area_angular_damp = 0;
    bool stopped = false;
    // Starts with the highest priority. The combine modes add to the sum and the replace modes
    // overwrite it; plain combine and replace-combine then go on to lower priorities, while the
    // other two stop. An area of 5 downward in combine mode over a default of 9.8 gives 14.8; in
    // combine-replace mode it stays 5.
    for (int i = (int)areas.size() - 1; i >= 0 && !stopped; i--) {
        const AreaSW *a = areas[i].area;
        const PhysicsServer::AreaSpaceOverrideMode m = a->get_space_override_mode();
        switch (m) {
            case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE:
            case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
                gravity += a->compute_gravity(get_transform().origin);
                area_linear_damp += a->get_linear_damp();
                area_angular_damp += a->get_angular_damp();
                stopped = m == PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
                break;
            case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE:
            case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
                gravity = a->compute_gravity(get_transform().origin);
                area_linear_damp = a->get_linear_damp();
                area_angular_damp = a->get_angular_damp();
                stopped = m == PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE;
                break;
            default: {
            }
        }
    }
    if (!stopped && def_area) {
        gravity += def_area->compute_gravity(get_transform().origin);
        area_linear_damp += def_area->get_linear_damp();
        area_angular_damp += def_area->get_angular_damp();
    }
    gravity *= gravity_scale;

    // Character bodies never turn.
    if (mode == PhysicsServer::BODY_MODE_CHARACTER) {
        angular_velocity = Vector3();
    }

    Vector3 motion;
    bool do_motion = false;
    if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
        // The velocity that brings the body to its target this step; none for a zero step.
        if (p_step > 0.0f) {
            motion = new_transform.origin - get_transform().origin;
            do_motion = true;
            // A target 0.5 away with a step of 1/60 gives a speed of 30. Constraints see this
            // velocity, though integrate_velocities places the body at the target directly.
            linear_velocity = motion / p_step;
            // The rotation from the present orientation to the target. Its quaternion has w =
            // cos(angle / 2): a quarter turn has w ≈ 0.707, so the angle is about 1.571 and, over
            // 1/60, the spin about 94 radians per second.
            const Basis rot = new_transform.basis.orthonormalized() * get_transform().basis.orthonormalized().transposed();
            Vector3 axis;
            float angle = 0.0f;
            const Quat q = rot.get_quat();
            // Rounding can leave w slightly outside −1 to 1, where acos gives NaN.
            angle = 2.0f * Math::acos(CLAMP(q.w, -1.0f, 1.0f));
            const float s = Math::sqrt(MAX(0.0f, 1.0f - q.w * q.w));
            // With no turn s is 0 and cannot be divided by; the axis is then arbitrary, as the
            // angle is 0 too.
            axis = s > 1e-6f ? Vector3(q.x, q.y, q.z) / s : Vector3(0, 1, 0);
            angular_velocity = axis * (angle / p_step);
        } else {
            linear_velocity = Vector3();
            angular_velocity = Vector3();
        }
    } else if (!omit_force_integration && !first_time_kinematic) {
        // Stops at 0 so that strong damping halts the body instead of reversing it: a damp of 100
        // with a step of 1/60 would give −0.67.
        const float damp_l = MAX(0.0f, 1.0f - p_step * get_linear_damp_total());
        const float damp_a = MAX(0.0f, 1.0f - p_step * get_angular_damp_total());
        linear_velocity *= damp_l;
        angular_velocity *= damp_a;
        // Gravity is already an acceleration and is not scaled by the inverse mass; the applied
        // force is.
        linear_velocity += _inv_mass * applied_force * p_step + gravity * p_step;
        angular_velocity += _inv_inertia_tensor.xform(applied_torque) * p_step;
    }
    // The test goes by the order of the enum's values, so reordering the modes would change which
    // bodies are swept.
    if (continuous_cd && mode > PhysicsServer::BODY_MODE_KINEMATIC) {
        // The broad phase must pair the body with whatever it may reach in this step.
        motion = linear_velocity * p_step;
        do_motion = true;
    }
    // Applied forces last one step; whoever wants a steady push must apply it again.
    applied_force = Vector3();
    applied_torque = Vector3();
    first_time_kinematic = false;

    // Position correction starts from zero each step. Carried over, it would act as lasting
    // velocity.
    biased_angular_velocity = Vector3();
    biased_linear_velocity = Vector3();

    if (do_motion) {
        _update_shapes_with_motion(motion);
    }
    contact_count = 0;
}

// Second half of the step, after the constraints: moves the body by its velocities and refreshes
// the values that depend on orientation.
void BodySW::integrate_velocities(float p_step) {
    if (mode == PhysicsServer::BODY_MODE_STATIC) {
        return;
    }
    // Static bodies have already returned, so only the other modes get their callback queued.
    if (fi_callback) {
        get_space()->body_add_to_state_query_list(&direct_state_query_list);
    }
    apply_axis_locks();
    if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
        _set_transform(new_transform, false);
        _set_inv_transform(new_transform.affine_inverse());
        // Must be tested before the velocities are cleared below. A body that has reached its
        // target and reports no contacts goes idle until it is given a new one.
        if (contacts.size() == 0 && linear_velocity == Vector3() && angular_velocity == Vector3()) {
            set_active(false);
        }
        linear_velocity = Vector3();
        angular_velocity = Vector3();
        return;
    }

    // The biased part moves the body in this step only and is never added to the stored velocity.
    const Vector3 total_angular_velocity = angular_velocity + biased_angular_velocity;
    const float ang_vel = total_angular_velocity.length();
    Transform transform = get_transform();
    // Zero has no axis to divide out, and a non-finite spin would spoil the basis for good.
    if (ang_vel != 0.0f && Math::is_finite(ang_vel)) {
        const Vector3 ang_vel_axis = total_angular_velocity / ang_vel;
        const Basis rot(ang_vel_axis, ang_vel * p_step);
        Basis identity3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        // The body turns about its centre of mass, not its origin, so the origin shifts to keep
        // that centre in place. With the centre at (1, 0, 0) and a quarter turn about z, the
        // origin moves by (1, −1, 0); the rotated offset (0, 1, 0) brings the centre back to (1,
        // 0, 0).
        transform.origin += ((identity3 - rot) * transform.basis).xform(center_of_mass_local);
        transform.basis = rot * transform.basis;
        // Repeated products drift away from a pure rotation, which the plain inverse below relies
        // on.
        transform.orthonormalize();
    }
    const Vector3 total_linear_velocity = linear_velocity + biased_linear_velocity;
    transform.origin += total_linear_velocity * p_step;

    _set_transform(transform);
    _set_inv_transform(get_transform().inverse());
    // The axes come before _update_inertia_tensor, which reads them.
    principal_inertia_axes = get_transform().basis * principal_inertia_axes_local;
    center_of_mass = get_transform().basis.xform(center_of_mass_local);
    _update_inertia_tensor();
}

// Tells whether the body is ready to sleep but does not put it to sleep. Both speeds must stay
// below their thresholds without a break for longer than the given time; one faster step restarts
// the count. Static and kinematic bodies agree at once, so they raise no objection.
bool BodySW::sleep_test(float p_step, float p_linear_threshold, float p_angular_threshold, float p_time_to_sleep) {
    if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
        return true;
    }
    if (!can_sleep) {
        return false;
    }
    if (Math::abs(angular_velocity.length()) < p_angular_threshold &&
        Math::abs(linear_velocity.length()) < p_linear_threshold) {
        still_time += p_step;
        return still_time > p_time_to_sleep;
    }
    still_time = 0;
    return false;
}

void BodySW::add_constraint(ConstraintSW *p_constraint, int p_pos) {
    ERR_FAIL_INDEX(p_pos, 2);
    // The constraint remembers its position in this map, which spares remove_constraint a search.
    // The size before the push is the new entry's index.
    p_constraint->set_link_slot(p_pos, constraint_map.size());
    constraint_map.push_back({p_constraint, p_pos});
}

// Removes in constant time by moving the last entry into the gap, so the order of the map is not
// kept. Removing slot 1 of 4 moves entry 3 to slot 1 and tells its constraint so; without that its
// own removal would later fail the check below.
void BodySW::remove_constraint(ConstraintSW *p_constraint, int p_pos) {
    ERR_FAIL_INDEX(p_pos, 2);
    const uint32_t slot = p_constraint->get_link_slot(p_pos);
    ERR_FAIL_COND(slot >= constraint_map.size() || constraint_map[slot].constraint != p_constraint);
    const uint32_t last = constraint_map.size() - 1;
    if (slot != last) {
        constraint_map[slot] = constraint_map[last];
        // The entry's index says which of the constraint's two ends belongs to this body, and only
        // that end's slot changes.
        constraint_map[slot].constraint->set_link_slot(constraint_map[slot].index, slot);
    }
    constraint_map.resize(last);
}

// Wakes sleeping rigid bodies that share a constraint with this one. It reaches direct neighbours
// only, because set_active does not pass the wake-up on.
void BodySW::wakeup_neighbours() {
    for (uint32_t l = 0; l < constraint_map.size(); l++) {
        const ConstraintSW *c = constraint_map[l].constraint;
        BodySW **bodies = c->get_body_ptr();
        for (int i = 0; i < c->get_body_count(); i++) {
            if (i == constraint_map[l].index) {
                continue;
            }
            BodySW *other = bodies[i];
            if (other->mode == PhysicsServer::BODY_MODE_RIGID && !other->is_active()) {
                other->set_active(true);
            }
        }
    }
}

void BodySW::call_queries() {
    if (!fi_callback) {
        return;
    }
    direct_state->step = get_space()->get_step();
    // Looked up by id because the object may have been freed since the callback was set; the
    // callback is then dropped.
    Object *obj = ObjectDB::get_instance(fi_callback->id);
    if (!obj) {
        set_force_integration_callback(0, StringName());
        return;
    }
    // Copies: the callback may replace or clear this body's callback (freeing the body does).
    const StringName method = fi_callback->method;
    const Variant udata = fi_callback->udata;
    const Variant state = direct_state;
    const Variant *args[2] = {&state, &udata};
    Variant::CallError ce;
    // User data is passed as a second argument only when it is set, so the method must accept one
    // or two arguments accordingly.
    obj->call(method, args, udata.get_type() == Variant::NIL ? 1 : 2, ce);
}

// -- direct state ------------------------------------------------------------------------------------

Vector3 PhysicsDirectBodyStateSW::get_contact_local_position(int p_contact_idx) const {
    // The limit is the number of contacts recorded this step, not the array's size; slots beyond
    // it may hold data from earlier steps.
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector3());
    return body->get_contact(p_contact_idx).local_pos;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector3());
    return body->get_contact(p_contact_idx).local_normal;
}
float PhysicsDirectBodyStateSW::get_contact_impulse(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0.0f);
    return 0.0f; // impulses are not recorded per reported contact
}
int PhysicsDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
    // A bad index yields −1 here, but 0 for the collider's shape below, which is also a valid
    // shape index.
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), -1);
    return body->get_contact(p_contact_idx).local_shape;
}
RID PhysicsDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), RID());
    return body->get_contact(p_contact_idx).collider;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_position(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector3());
    return body->get_contact(p_contact_idx).collider_pos;
}
ObjectID PhysicsDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
    return body->get_contact(p_contact_idx).collider_instance_id;
}
int PhysicsDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
    return body->get_contact(p_contact_idx).collider_shape;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector3());
    return body->get_contact(p_contact_idx).collider_velocity_at_pos;
}

PhysicsDirectSpaceState *PhysicsDirectBodyStateSW::get_space_state() {
    // Null while the body is in no space, so callers have to check.
    return body->get_space() ? body->get_space()->get_direct_state() : nullptr;
}
