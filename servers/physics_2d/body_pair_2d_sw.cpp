/*
 * Keeps the contacts between one shape of body A and one of body B, and works out the impulses
 * that hold the two apart. In each step setup prunes the cached contacts, collides the shapes,
 * reports the touches and prepares the contacts that need solving. The solve runs on packed copies
 * of bodies and contacts, either for this pair alone through solve, or for many pairs through
 * pack_contacts, solve_packed and unpack. Unpacking returns velocities to the bodies and
 * accumulated impulses to the cache, where the next setup finds them as a starting guess. Setup
 * therefore has to come before packing, and unpacking before the next setup.
 */
#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// The collision solver takes a plain function and an untyped pointer; setup passes this as that
// pointer, and here it turns back into the pair.
void BodyPair2DSW::_add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self) {
    static_cast<BodyPair2DSW *>(p_self)->_contact_added_callback(p_point_A, p_point_B);
}

// Both points arrive in global axes but measured from A's origin. They are stored in the local
// frame of each body, so that later steps can follow the contact as the bodies move and turn.
void BodyPair2DSW::_contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B) {
    const Vector2 local_A = A->get_inv_transform().basis_xform(p_point_A);
    const Vector2 local_B = B->get_inv_transform().basis_xform(p_point_B - offset_B);

    int new_index = contact_count;
    // Holds as long as contact_count stays within MAX_CONTACTS: a full cache makes new_index equal
    // to MAX_CONTACTS at most, and that case returns below without raising the count.
    ERR_FAIL_COND(new_index >= (MAX_CONTACTS + 1));

    Contact contact;
    contact.acc_normal_impulse = 0;
    contact.acc_bias_impulse = 0;
    contact.acc_tangent_impulse = 0;
    contact.local_A = local_A;
    contact.local_B = local_B;
    // Marks the contact as found in this step. _validate_contacts clears the mark at the next
    // setup; if the solver does not find the contact again, setup skips it in that step and the
    // following validation erases it.
    contact.reused = true;
    contact.normal = (p_point_A - p_point_B).normalized();
    contact.mass_normal = 0;

    // Near a cached contact: take over its accumulated impulses (warm start).
    const real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
    for (int i = 0; i < contact_count; i++) {
        const Contact &c = contacts[i];
        // Both points have to be near, since a contact that slid along one body is a different
        // one. Distances are compared squared, so no root is needed.
        if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 &&
            c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
            contact.acc_normal_impulse = c.acc_normal_impulse;
            contact.acc_tangent_impulse = c.acc_tangent_impulse;
            contact.acc_bias_impulse = c.acc_bias_impulse;
            new_index = i;
            break;
        }
    }

    if (new_index == MAX_CONTACTS) {
        // Full: the least deep of the cached two and the new one goes.
        int least_deep = -1;
        real_t min_depth = 1e10;
        const Transform2D transform_A = A->get_transform();
        const Transform2D transform_B = B->get_transform();
        // The extra round, i == contact_count, weighs the new contact against the cached ones.
        // With cached depths 3 and 1, a new depth of 2 replaces the second, while 0.5 is itself
        // the shallowest and is dropped. On a tie the earlier cached one goes.
        for (int i = 0; i <= contact_count; i++) {
            const Contact &c = (i == contact_count) ? contact : contacts[i];
            const Vector2 global_A = transform_A.basis_xform(c.local_A);
            const Vector2 global_B = transform_B.basis_xform(c.local_B) + offset_B;
            const real_t depth = c.normal.dot(global_A - global_B);
            if (depth < min_depth) {
                min_depth = depth;
                least_deep = i;
            }
        }
        ERR_FAIL_COND(least_deep == -1);
        if (least_deep < contact_count) {
            contacts[least_deep] = contact;
        }
        return;
    }

    contacts[new_index] = contact;
    if (new_index == contact_count) {
        contact_count++;
    }
}

// Drops the contacts that were not found again or that the bodies have moved away from. It uses
// offset_B, so setup must have refreshed that first, and it runs before the new collision test, so
// that what remains can still lend its impulses.
void BodyPair2DSW::_validate_contacts() {
    const real_t max_separation = space->get_contact_max_separation();
    const real_t max_separation2 = max_separation * max_separation;
    const Transform2D &transform_A = A->get_transform();
    const Transform2D &transform_B = B->get_transform();

    for (int i = 0; i < contact_count; i++) {
        Contact &c = contacts[i];
        bool erase = false;
        if (!c.reused) {
            erase = true;
        } else {
            c.reused = false;
            const Vector2 global_A = transform_A.basis_xform(c.local_A);
            const Vector2 global_B = transform_B.basis_xform(c.local_B) + offset_B;
            const real_t depth = c.normal.dot(global_A - global_B);
            // The first test catches bodies that parted along the normal, the second those that
            // slid sideways. With normal (0, 1), A's point (0.5, 3) and B's point (0, 1), the
            // depth is 2; B's point moved by it gives (0, 3), which is 0.5 off. With a limit of
            // 0.4, 0.25 exceeds 0.16 and the contact goes.
            if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2) {
                erase = true;
            }
        }
        if (erase) {
            // The last contact fills the gap, so the order can change; stepping i back makes the
            // loop check the moved one too.
            if (i < contact_count - 1) {
                contacts[i] = contacts[contact_count - 1];
            }
            i--;
            contact_count--;
        }
    }
}

// Casts the foremost point of p_A along its motion in this step against the shape of p_B, which is
// taken as standing still. A hit is filed as an ordinary contact. Setup calls it only when the
// overlap test found nothing.
bool BodyPair2DSW::_test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A,
                             Body2DSW *p_B, int p_shape_B, const Transform2D &p_xform_B, bool p_swap_result) {
    const Vector2 motion = p_A->get_linear_velocity() * p_step;
    const real_t mlen = motion.length();
    // Also protects the division by mlen that follows.
    if ((double)mlen < 0.00001) {
        return false;
    }
    const Vector2 mnormal = motion / mlen;

    real_t min = 0, max = 0;
    p_A->get_shape(p_shape_A)->project_range_virtual(mnormal, p_xform_A, min, max);
    // For an extent of 10 along the motion, a step of 2 is left to the overlap test and a step of
    // 4 is cast.
    if (!((double)mlen > (double)(max - min) * 0.3)) {
        return false; // it moves less than a third of its own extent
    }

    Vector2 supports[2];
    int support_count = 0;
    p_A->get_shape(p_shape_A)->get_supports(p_xform_A.basis_xform(mnormal).normalized(), supports, support_count);
    // A shape without supports has no point to cast from.
    if (support_count < 1) {
        return false;
    }
    const Vector2 from = p_xform_A.xform(supports[0]);
    const Vector2 to = from + motion;

    const Transform2D from_inv = p_xform_B.affine_inverse();
    // Starts a tenth of the motion behind the point, so a surface it already touches or has just
    // passed is still crossed.
    const Vector2 local_from = from_inv.xform(from - mnormal * mlen * 0.1);
    const Vector2 local_to = from_inv.xform(to);

    Vector2 rpos, rnorm;
    if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, rpos, rnorm)) {
        return false;
    }
    // The point on p_A is where the motion would end, not where it hits. With a start at x = 0, a
    // motion of 10 and a wall at 6, the points are 10 and 6, so the contact has depth 4 and is
    // pushed back like an overlap of that size.
    const Vector2 contact_A = to;
    const Vector2 contact_B = p_xform_B.xform(rpos);
    // The callback expects the pair's A first; swapping the points keeps the normal running into B
    // when B is the body that was cast.
    if (p_swap_result) {
        _contact_added_callback(contact_B, contact_A);
    } else {
        _contact_added_callback(contact_A, contact_B);
    }
    return true;
}

// Returns true when at least one contact is ready to be solved. It has side effects on the bodies:
// touches are reported and last step's impulses applied, so it should run once per step for a
// pair.
bool BodyPair2DSW::setup(real_t p_step) {
    if (!A->collides_with_layers(B)) {
        collided = false;
        return false;
    }
    if (A->has_exception(B->get_self()) || B->has_exception(A->get_self())) {
        collided = false;
        return false;
    }

    // Saved before the solver overwrites collided; both the held normal and the one-way test need
    // to know whether this is a new touch.
    const bool prev_collided = collided;
    report_contacts_only = false;
    // Neither body is one that contacts push, so the pair matters only to a body that wants
    // reports. The contact loop then records the touches and stops before any impulse is prepared.
    if ((A->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC) &&
        (B->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC)) {
        if (!A->can_report_contacts() && !B->can_report_contacts()) {
            collided = false;
            return false;
        }
        report_contacts_only = true;
    }

    // From here on, positions are measured from A's origin, which keeps them small and precise
    // however far the bodies are from the world's origin. The contact callback and
    // _validate_contacts both read offset_B, so it is set before either runs.
    offset_B = B->get_transform().get_origin() - A->get_transform().get_origin();

    // The side the pair was held on last step, taken before the pruning below drops contacts that
    // the correction of a deep overlap carried sideways. A contact's normal runs from the point on
    // B to the point on A, into B; the side's normal is the way out.
    const Vector2 held_normal = prev_collided && contact_count > 0 ? -contacts[0].normal : Vector2();
    _validate_contacts();

    const Vector2 offset_A = A->get_transform().get_origin();
    Transform2D xform_Au = A->get_transform().untranslated();
    Transform2D xform_A = A->shape_transform_after(xform_Au, shape_A);

    Transform2D xform_Bu = B->get_transform();
    xform_Bu.elements[2] -= offset_A;
    Transform2D xform_B = B->shape_transform_after(xform_Bu, shape_B);

    Shape2DSW *shape_A_ptr = A->get_shape(shape_A);
    Shape2DSW *shape_B_ptr = B->get_shape(shape_B);

    Vector2 motion_A, motion_B;
    if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE) {
        motion_A = A->get_motion();
    }
    if (B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE) {
        motion_B = B->get_motion();
    }

    // Against a static or kinematic body, how the pair came here, so that a body sunk deep in one
    // step is pushed back out through the face it came in by, and kept on it while it rises (a
    // fast body landing on a tile seam, which cannot give way).
    ContactHistory2D history;
    history.approach = (A->get_linear_velocity() - B->get_linear_velocity()) * p_step;
    history.held_normal = held_normal;
    const bool both_move =
            A->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC && B->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC;
    collided = CollisionSolver2DSW::solve(shape_A_ptr, xform_A, motion_A, shape_B_ptr, xform_B, motion_B,
                                          _add_contact, this, &sep_axis, 0, 0, both_move ? nullptr : &history);
    if (!collided) {
        // A ray cast is the fallback for a fast body that jumped past the other between two steps;
        // it is tried only for bodies above kinematic mode.
        if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY &&
            A->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC) {
            if (_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B)) {
                collided = true;
            }
        }
        if (B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY &&
            B->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC) {
            if (_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A, true)) {
                collided = true;
            }
        }
        if (!collided) {
            oneway_disabled = false;
            return false;
        }
    }

    // A pair let through by a one-way shape stays off until a later setup finds no contact at all,
    // the one place that clears the flag. Otherwise a body halfway through would be caught as soon
    // as its normals turned.
    if (oneway_disabled) {
        return false;
    }

    // Only a new touch is judged. A pair that already collided in the last step keeps doing so,
    // whichever way its normals point now.
    if (!prev_collided) {
        if (A->is_shape_set_as_one_way_collision(shape_A)) {
            const Vector2 direction = xform_A.get_axis(1).normalized();
            bool valid = false;
            for (int i = 0; i < contact_count; i++) {
                const Contact &c = contacts[i];
                if (!c.reused) {
                    continue;
                }
                // Normals run from A into B, so B has to lie on the negative side of the shape's
                // own y axis. With the axis at (0, 1), a normal of (0, -1) gives -1 and holds,
                // while (0, 1) gives 1 and lets B pass. One fresh contact that holds is enough.
                if ((double)c.normal.dot(direction) > -0.00001) {
                    continue;
                }
                valid = true;
                break;
            }
            if (!valid) {
                collided = false;
                oneway_disabled = true;
                return false;
            }
        }
        if (B->is_shape_set_as_one_way_collision(shape_B)) {
            const Vector2 direction = xform_B.get_axis(1).normalized();
            bool valid = false;
            for (int i = 0; i < contact_count; i++) {
                const Contact &c = contacts[i];
                if (!c.reused) {
                    continue;
                }
                // The sign is reversed against A's test because the normal runs into B here; A
                // again has to be on the negative side of the axis.
                if ((double)c.normal.dot(direction) < 0.00001) {
                    continue;
                }
                valid = true;
                break;
            }
            if (!valid) {
                collided = false;
                oneway_disabled = true;
                return false;
            }
        }
    }

    const real_t max_penetration = space->get_contact_max_allowed_penetration();
    // The share of the excess overlap to remove per step. A custom bias of 0 counts as not set: 0
    // and 0.5 give 0.5, while 0.2 and 0.4 give their mean, 0.3.
    real_t bias = 0.3;
    if (shape_A_ptr->get_custom_bias() || shape_B_ptr->get_custom_bias()) {
        if (shape_A_ptr->get_custom_bias() == 0) {
            bias = shape_B_ptr->get_custom_bias();
        } else if (shape_B_ptr->get_custom_bias() == 0) {
            bias = shape_A_ptr->get_custom_bias();
        } else {
            bias = (shape_B_ptr->get_custom_bias() + shape_A_ptr->get_custom_bias()) * 0.5;
        }
    }

    const real_t inv_dt = 1.0 / p_step;
    bool do_process = false;
    for (int i = 0; i < contact_count; i++) {
        Contact &c = contacts[i];
        // Cleared for each contact first, because solve and pack_contacts go by this flag alone
        // and would otherwise pick up one from an earlier step.
        c.active = false;

        const Vector2 global_A = xform_Au.xform(c.local_A);
        const Vector2 global_B = xform_Bu.basis_xform(c.local_B) + offset_B;
        const real_t depth = c.normal.dot(global_A - global_B);
        // A contact that only touches, has parted or was not found in this step is left out but
        // stays cached until validation drops it.
        if (depth <= 0 || !c.reused) {
            continue;
        }

        // The arms from each body's own origin to its point, in global axes, as the torque terms
        // need them.
        c.rA = global_A;
        c.rB = global_B - offset_B;

        if (A->can_report_contacts()) {
            const Vector2 crB(-B->get_angular_velocity() * c.rB.y, B->get_angular_velocity() * c.rB.x);
            // Adding offset_A turns the positions back into global ones. The normal is reversed
            // for A, so each body is told its own way out, along with the other's velocity at the
            // point.
            A->add_contact(global_A + offset_A, -c.normal, depth, shape_A, global_B + offset_A, shape_B,
                           B->get_instance_id(), B->get_self(), crB + B->get_linear_velocity());
        }
        if (B->can_report_contacts()) {
            const Vector2 crA(-A->get_angular_velocity() * c.rA.y, A->get_angular_velocity() * c.rA.x);
            B->add_contact(global_B + offset_A, c.normal, depth, shape_B, global_A + offset_A, shape_A,
                           A->get_instance_id(), A->get_self(), crA + A->get_linear_velocity());
        }

        if (report_contacts_only) {
            // The touch is reported but not solved: with collided false, solve and pack_contacts
            // pass over the pair, while the loop goes on to report the remaining contacts.
            collided = false;
            continue;
        }

        c.active = true;
        do_process = true;

        // Effective masses along the normal and the tangent.
        const real_t rnA = c.rA.dot(c.normal);
        const real_t rnB = c.rB.dot(c.normal);
        // The inverse of the mass felt at the point; r·r - rn² is the squared arm across the
        // normal. With inverse masses of 0.5 each, an inverse inertia of 0.1 for A and 0 for B, rA
        // = (3, 4) and normal (0, 1), it is 1 + 0.1 * (25 - 16) = 1.9, so mass_normal is about
        // 0.53.
        real_t kNormal = A->get_inv_mass() + B->get_inv_mass();
        kNormal += A->get_inv_inertia() * (c.rA.dot(c.rA) - rnA * rnA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rnB * rnB);
        c.mass_normal = 1.0f / kNormal;

        const Vector2 tangent = c.normal.tangent();
        const real_t rtA = c.rA.dot(tangent);
        const real_t rtB = c.rB.dot(tangent);
        real_t kTangent = A->get_inv_mass() + B->get_inv_mass();
        kTangent += A->get_inv_inertia() * (c.rA.dot(c.rA) - rtA * rtA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rtB * rtB);
        c.mass_tangent = 1.0f / kTangent;

        // A speed that removes part of the overlap beyond the allowed one. With bias 0.3, a step
        // of 1/60, depth 2 and 0.5 allowed, it is 0.3 * 60 * 1.5 = 27, which moves 0.45 in one
        // step. An overlap within the allowance gives 0, so resting bodies keep their contacts.
        c.bias = -bias * inv_dt * MIN((real_t)0.0f, -depth + max_penetration);
        c.depth = depth;

        // Warm start.
        const Vector2 P = c.acc_normal_impulse * c.normal + c.acc_tangent_impulse * tangent;
        // Written to the bodies themselves, so it must come before _solver_body copies their
        // velocities.
        A->apply_impulse(c.rA, -P);
        B->apply_impulse(c.rB, P);

        // The two values add up, but to no more than 1: 0.7 and 0.6 give 1.
        c.bounce = CLAMP(A->get_bounce() + B->get_bounce(), (real_t)0, (real_t)1);
        if (c.bounce) {
            const Vector2 crA(-A->get_angular_velocity() * c.rA.y, A->get_angular_velocity() * c.rA.x);
            const Vector2 crB(-B->get_angular_velocity() * c.rB.y, B->get_angular_velocity() * c.rB.x);
            const Vector2 dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
            // Turns the factor into a speed. Bodies that close in have a negative speed along the
            // normal: at -10 and a factor of 0.5 this is -5, and the solver then aims for +5, away
            // from each other.
            c.bounce = c.bounce * dv.dot(c.normal);
        }
    }
    return do_process;
}

void BodyPair2DSW::solve(real_t) {
    // The packed solve over this pair alone: one body of each side, its active contacts.
    if (!collided) {
        return;
    }
    // Slots 0 and 1 are the ones the contacts below refer to. These are copies, and unpack
    // overwrites the bodies' velocities with them at the end.
    SolverBody bodies[2] = {_solver_body(A), _solver_body(B)};
    SolverContact packed[MAX_CONTACTS];
    uint32_t count = 0;
    for (int i = 0; i < contact_count; ++i) {
        if (contacts[i].active) {
            packed[count++] = _solver_contact(contacts[i], 0, 1);
        }
    }
    solve_packed(packed, count, bodies);
    unpack(packed, count, bodies, 2);
}

BodyPair2DSW::SolverBody BodyPair2DSW::_solver_body(Body2DSW *p_body) {
    // The values are matched by position, so they have to follow the order in which SolverBody
    // declares its fields.
    return {p_body->get_linear_velocity(),        p_body->get_angular_velocity(),
            p_body->get_biased_linear_velocity(), p_body->get_biased_angular_velocity(),
            p_body->get_inv_mass(),               p_body->get_inv_inertia(),
            p_body};
}

BodyPair2DSW::SolverContact BodyPair2DSW::_solver_contact(Contact &p_contact, uint32_t p_slot_A, uint32_t p_slot_B) const {
    SolverContact p;
    p.body_A = p_slot_A;
    p.body_B = p_slot_B;
    p.normal = p_contact.normal;
    p.tangent = p_contact.normal.tangent();
    p.rA = p_contact.rA;
    p.rB = p_contact.rB;
    p.mass_normal = p_contact.mass_normal;
    p.mass_tangent = p_contact.mass_tangent;
    p.bias = p_contact.bias;
    p.bounce = p_contact.bounce;
    // The smoother body decides: 0.8 and 0.2 give 0.2. A negative value wins the MIN and then
    // counts by its size, so -1 and 0.5 give 1.
    p.friction = Math::abs(MIN(A->get_friction(), B->get_friction()));
    p.acc_normal_impulse = p_contact.acc_normal_impulse;
    p.acc_tangent_impulse = p_contact.acc_tangent_impulse;
    p.acc_bias_impulse = p_contact.acc_bias_impulse;
    // The way back for unpack. The pair must neither be destroyed nor have its contacts rearranged
    // until then.
    p.source = &p_contact;
    return p;
}

// Gives a body one slot per pass, however many pairs it is part of, so that each contact sees what
// the others did to it. An index stays valid when r_bodies grows, where a pointer might not. Each
// new r_bodies needs a new p_pass, or slots from an old array would be taken as current.
uint32_t BodyPair2DSW::_solver_slot(Body2DSW *p_body, uint64_t p_pass, LocalVector<SolverBody> &r_bodies) {
    uint32_t slot;
    if (p_body->get_solver_slot(p_pass, slot)) {
        return slot;
    }
    slot = r_bodies.size();
    p_body->set_solver_slot(p_pass, slot);
    r_bodies.push_back(_solver_body(p_body));
    return slot;
}

void BodyPair2DSW::pack_contacts(uint64_t p_pass, LocalVector<SolverBody> &r_bodies,
                                 LocalVector<SolverContact> &r_contacts) {
    if (!collided) {
        return;
    }
    for (int i = 0; i < contact_count; ++i) {
        if (contacts[i].active) {
            // Slots are taken only for active contacts, so a body with none is not copied or
            // written back on account of this pair.
            const uint32_t slot_A = _solver_slot(A, p_pass, r_bodies);
            const uint32_t slot_B = _solver_slot(B, p_pass, r_bodies);
            r_contacts.push_back(_solver_contact(contacts[i], slot_A, slot_B));
        }
    }
}

// One pass over the contacts in order, each working on the velocities the earlier ones left.
// Impulses that suit one contact disturb its neighbours, so repeated calls on the same arrays
// bring them closer to agreement; the accumulated impulses carry over between calls.
void BodyPair2DSW::solve_packed(SolverContact *p_contacts, uint32_t p_count, SolverBody *p_bodies) {
    for (uint32_t i = 0; i < p_count; i++) {
        SolverContact &c = p_contacts[i];
        SolverBody &A = p_bodies[c.body_A];
        SolverBody &B = p_bodies[c.body_B];
        const Vector2 crA(-A.angular_velocity * c.rA.y, A.angular_velocity * c.rA.x);
        const Vector2 crB(-B.angular_velocity * c.rB.y, B.angular_velocity * c.rB.x);
        const Vector2 dv = B.linear_velocity + crB - A.linear_velocity - crA;

        const Vector2 crbA(-A.biased_angular_velocity * c.rA.y, A.biased_angular_velocity * c.rA.x);
        const Vector2 crbB(-B.biased_angular_velocity * c.rB.y, B.biased_angular_velocity * c.rB.x);
        const Vector2 dbv = B.biased_linear_velocity + crbB - A.biased_linear_velocity - crbA;

        const real_t vn = dv.dot(c.normal);
        const real_t vbn = dbv.dot(c.normal);
        const real_t vt = dv.dot(c.tangent);

        const real_t jbn = (c.bias - vbn) * c.mass_normal;
        const real_t jbnOld = c.acc_bias_impulse;
        // The limit is on the total, not on the single change, so a later pass can take back what
        // an earlier one overdid. From a total of 5, a change of -2 is applied in full; from 1, a
        // change of -3 stops at 0 and only -1 is applied. Contacts thus push and do not pull.
        c.acc_bias_impulse = MAX(jbnOld + jbn, 0.0f);
        const Vector2 jb = c.normal * (c.acc_bias_impulse - jbnOld);
        const Vector2 jb_A = -jb;
        A.biased_linear_velocity += jb_A * A.inv_mass;
        A.biased_angular_velocity += A.inv_inertia * c.rA.cross(jb_A);
        B.biased_linear_velocity += jb * B.inv_mass;
        B.biased_angular_velocity += B.inv_inertia * c.rB.cross(jb);

        // Zero when the speed along the normal equals -c.bounce; without bounce the bodies simply
        // stop closing in.
        const real_t jn = -(c.bounce + vn) * c.mass_normal;
        const real_t jnOld = c.acc_normal_impulse;
        c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);

        // Friction is bounded by the normal total just updated, so the normal part has to come
        // first. With friction 0.5 and a total of 10 the bound is 5: a tangent total of 4 and a
        // change of 3 would make 7, is cut to 5, and 1 is applied.
        const real_t jtMax = c.friction * c.acc_normal_impulse;
        const real_t jt = -vt * c.mass_tangent;
        const real_t jtOld = c.acc_tangent_impulse;
        c.acc_tangent_impulse = CLAMP(jtOld + jt, -jtMax, jtMax);

        const Vector2 j = c.normal * (c.acc_normal_impulse - jnOld) + c.tangent * (c.acc_tangent_impulse - jtOld);
        const Vector2 j_A = -j;
        // A gets the opposite impulse, and each body scales it by its own inverse mass, so one
        // with 0 takes part without being moved.
        A.linear_velocity += j_A * A.inv_mass;
        A.angular_velocity += A.inv_inertia * c.rA.cross(j_A);
        B.linear_velocity += j * B.inv_mass;
        B.angular_velocity += B.inv_inertia * c.rB.cross(j);
    }
}

// Ends a packed solve. The totals go back to the cached contacts for the next warm start, and the
// velocities replace those of the bodies, so a change made to a body since it was packed is lost.
void BodyPair2DSW::unpack(const SolverContact *p_contacts, uint32_t p_count, const SolverBody *p_bodies,
                          uint32_t p_body_count) {
    for (uint32_t i = 0; i < p_count; i++) {
        const SolverContact &p = p_contacts[i];
        Contact &c = *static_cast<Contact *>(p.source);
        c.acc_normal_impulse = p.acc_normal_impulse;
        c.acc_tangent_impulse = p.acc_tangent_impulse;
        c.acc_bias_impulse = p.acc_bias_impulse;
    }
    for (uint32_t i = 0; i < p_body_count; i++) {
        const SolverBody &b = p_bodies[i];
        b.body->set_linear_velocity(b.linear_velocity);
        b.body->set_angular_velocity(b.angular_velocity);
        b.body->set_biased_linear_velocity(b.biased_linear_velocity);
        b.body->set_biased_angular_velocity(b.biased_angular_velocity);
    }
}

// The space is taken from A and kept, so A must already be in one. Both bodies get a link back to
// the pair, which lets their neighbours be found through the constraint map.
BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B)
    : Constraint2DSW(_arr, 2) {
    A = p_A;
    B = p_B;
    shape_A = p_shape_A;
    shape_B = p_shape_B;
    space = A->get_space();
    A->add_constraint(this, 0);
    B->add_constraint(this, 1);
}

// Takes the pair out of both maps so that neither keeps a dangling pointer; both bodies must
// therefore outlive the pair.
BodyPair2DSW::~BodyPair2DSW() {
    A->remove_constraint(this);
    B->remove_constraint(this);
}
