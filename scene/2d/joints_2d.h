#ifndef VEXEL_JOINTS_2D_H
#define VEXEL_JOINTS_2D_H

// The 2D joint nodes: each ties the two PhysicsBody2D nodes its paths name through a joint of the
// 2D physics server. The server joint is built when the node enters the tree (and again after a
// change of path or of the collision flag), its anchors taken from the node's global transform at
// that moment, and freed when the node or one of its bodies leaves the tree. Unresolved, wrong or
// identical bodies build nothing, silently.

#include "scene/2d/node_2d.h"

class PhysicsBody2D;

class Joint2D : public Node2D {
    VXCLASS(Joint2D, Node2D);

    RID joint;  // empty while no server joint exists
    RID ba, bb; // the bodies of the current server joint; empty otherwise

    NodePath a;
    NodePath b;
    real_t bias = 0;
    bool exclude_from_collision = true;

    void _update_joint(bool p_only_free = false);
    void _disconnect_bodies();

protected:
    void _body_exit_tree();
    void _notification(int p_what);
    // The new server joint between the two bodies (empty on failure).
    virtual RID _create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) = 0;
    static void _bind_methods();

    _FORCE_INLINE_ RID get_joint() const { return joint; }

public:
    void set_node_a(const NodePath &p_node_a);
    NodePath get_node_a() const { return a; }
    void set_node_b(const NodePath &p_node_b);
    NodePath get_node_b() const { return b; }
    void set_bias(real_t p_bias);
    real_t get_bias() const { return bias; }
    void set_exclude_nodes_from_collision(bool p_enable);
    bool get_exclude_nodes_from_collision() const { return exclude_from_collision; }

    RID get_joint_rid() const { return joint; }
};

class PinJoint2D : public Joint2D {
    VXCLASS(PinJoint2D, Joint2D);

    real_t softness = 0;

protected:
    RID _create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
    static void _bind_methods();

public:
    void set_softness(real_t p_softness);
    real_t get_softness() const { return softness; }
};

// The groove runs on body A from the node's origin along its local +y axis for `length`; body B's
// anchor lies `initial_offset` along the same axis.
class GrooveJoint2D : public Joint2D {
    VXCLASS(GrooveJoint2D, Joint2D);

    real_t length = 50;
    real_t initial_offset = 25;

protected:
    RID _create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
    static void _bind_methods();

public:
    void set_length(real_t p_length);
    real_t get_length() const { return length; }
    void set_initial_offset(real_t p_initial_offset);
    real_t get_initial_offset() const { return initial_offset; }
};

// Anchor A at the node's origin, anchor B `length` along its local +y axis. A rest length of 0
// keeps the anchors' distance as the rest length.
class DampedSpringJoint2D : public Joint2D {
    VXCLASS(DampedSpringJoint2D, Joint2D);

    real_t stiffness = 20;
    real_t damping = 1;
    real_t rest_length = 0;
    real_t length = 50;

protected:
    RID _create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
    static void _bind_methods();

public:
    void set_length(real_t p_length);
    real_t get_length() const { return length; }
    void set_rest_length(real_t p_rest_length);
    real_t get_rest_length() const { return rest_length; }
    void set_damping(real_t p_damping);
    real_t get_damping() const { return damping; }
    void set_stiffness(real_t p_stiffness);
    real_t get_stiffness() const { return stiffness; }
};

#endif // VEXEL_JOINTS_2D_H
