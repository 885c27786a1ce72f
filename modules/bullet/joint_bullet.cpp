#include "modules/bullet/joint_bullet.h"

#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"

ConstraintBullet::~ConstraintBullet() {
    if (!broken) {
        break_joint();
    }
    delete constraint;
}

void ConstraintBullet::attach_constraint(btTypedConstraint *p_constraint, RigidBodyBullet *p_a, RigidBodyBullet *p_b) {
    constraint = p_constraint;
    constraint->setUserConstraintPtr(this);
    body_a = p_a;
    body_b = p_b;
    body_a->add_joint(this);
    if (body_b) {
        body_b->add_joint(this);
    }
}

void ConstraintBullet::add_to_space(SpaceBullet *p_space) {
    space = p_space;
    space->add_joint(this);
    space->get_world()->addConstraint(constraint, collisions_disabled);
}

void ConstraintBullet::break_joint() {
    if (space) {
        // Bullet drops the bodies' references to the constraint here: the bodies must still exist.
        space->get_world()->removeConstraint(constraint);
        space->remove_joint(this);
        space = nullptr;
    }
    if (body_a) {
        body_a->remove_joint(this);
        body_a = nullptr;
    }
    if (body_b) {
        body_b->remove_joint(this);
        body_b = nullptr;
    }
    broken = true;
}

void ConstraintBullet::set_collisions_disabled(bool p_disabled) {
    collisions_disabled = p_disabled;
    if (space) {
        // The bodies' mutual ignore lists are made when the constraint enters the world.
        btDiscreteDynamicsWorld *world = space->get_world();
        world->removeConstraint(constraint);
        world->addConstraint(constraint, collisions_disabled);
        if (body_b) {
            // Pairs found under the old lists keep their contacts, and a resting body sleeps:
            // the bodies enter the broad phase again, awake.
            space->refilter(body_a);
            space->refilter(body_b);
        }
    }
}

bool joint_frame_to_bullet(const Transform &p_frame, const Vector3 &p_body_scale, btTransform &r_frame) {
    Basis basis = p_frame.basis.scaled(p_body_scale); // each row times the matching scale component
    const Vector3 origin = p_frame.origin * p_body_scale;
    Vector3 scale;
    for (int i = 0; i < 3; i++) {
        const Vector3 column = basis.get_axis(i);
        // The same bound as remove_basis_scale: below it a column has no direction.
        if (column.length_squared() < 1.4210855e-14f) {
            return false;
        }
        scale[i] = column.length();
    }
    if (basis.determinant() < 0) {
        scale = -scale;
    }
    for (int i = 0; i < 3; i++) {
        basis.set_axis(i, basis.get_axis(i) / scale[i]);
    }
    r_frame = btTransform(to_bt(basis), to_bt(origin));
    return true;
}
