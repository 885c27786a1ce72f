#ifndef VEXEL_JOINT_BULLET_H
#define VEXEL_JOINT_BULLET_H

// The joints of the Bullet server: one Bullet constraint each, between a body and another body
// or the world. A joint lives in the space of its first body. When one of its bodies leaves that
// space or is freed, or the space itself is freed, the joint breaks: its constraint leaves the
// world, it forgets its bodies and space, and every later operation but freeing refuses it.

#include "core/error/error_macros.h"
#include "modules/bullet/rid_bullet.h"
#include "servers/physics_server.h"

class RigidBodyBullet;
class SpaceBullet;

// The warning for a parameter or flag this server does not map: once per call site and run.
#define BULLET_WARN_DEPRECATED(m_msg)                                                                     \
    if (true) {                                                                                          \
        static bool first_print = true;                                                                  \
        if (first_print) {                                                                               \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                           \
                             "This method has been deprecated and will be removed in the future.", m_msg, \
                             ERR_HANDLER_WARNING);                                                       \
            first_print = false;                                                                         \
        }                                                                                                \
    } else                                                                                               \
        ((void)0)

class ConstraintBullet : public RIDBullet {
protected:
    SpaceBullet *space = nullptr;          // whose world holds the constraint; null once broken
    btTypedConstraint *constraint = nullptr; // owned
    RigidBodyBullet *body_a = nullptr;       // null once broken
    RigidBodyBullet *body_b = nullptr;       // null for a joint to the world, and once broken
    bool collisions_disabled = true;         // the two bodies do not collide with each other
    bool broken = false;

public:
    ~ConstraintBullet() override;

    // Takes ownership of the constraint between p_a and p_b (or the world) and registers with
    // the bodies, which break the joint when they leave their space.
    void attach_constraint(btTypedConstraint *p_constraint, RigidBodyBullet *p_a, RigidBodyBullet *p_b);
    // Adds the constraint to the space's world; the joint is in that space from then on.
    void add_to_space(SpaceBullet *p_space);
    // Takes the constraint out of the world and forgets bodies and space. Nothing afterwards
    // touches the bodies, which may already be going.
    void break_joint();
    bool is_broken() const { return broken; }
    SpaceBullet *get_space() const { return space; }

    void set_collisions_disabled(bool p_disabled);
    bool are_collisions_disabled() const { return collisions_disabled; }
};

class JointBullet : public ConstraintBullet {
public:
    virtual PhysicsServer::JointType get_type() const = 0;
};

// A joint frame given in a body's local space, scaled by the body's scale and reduced to its
// rotation. False (r_frame untouched) when a column of the scaled basis has no length, as with a
// body or a frame scaled to zero: such a frame has no rotation to give Bullet.
bool joint_frame_to_bullet(const Transform &p_frame, const Vector3 &p_body_scale, btTransform &r_frame);

#endif // VEXEL_JOINT_BULLET_H
