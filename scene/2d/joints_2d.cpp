/*
 * Ties two physics bodies together through a joint object held by the physics server. The base
 * class resolves the two node paths, frees and rebuilds the server joint and watches for either
 * body leaving the tree, while each derived class supplies _create_server_joint() to turn its own
 * transform and settings into a concrete joint. A rebuild starts when the node enters the tree,
 * when a path changes or when the collision setting changes. Before a rebuild or a path change, a
 * caller holding a live joint must run _disconnect_bodies(), because that method finds the bodies
 * through the paths stored at that moment.
 */
#include "scene/2d/joints_2d.h"

#include "core/object/class_db.h"
#include "scene/2d/physics_body_2d.h"
#include "servers/physics_2d_server.h"

// Sections: Joint2D · PinJoint2D · GrooveJoint2D · DampedSpringJoint2D.

// -- Joint2D -----------------------------------------------------------------------------------------

void Joint2D::_disconnect_bodies() {
    // Bodies are looked up again through the paths, so this has to run while a and b still name
    // the connected ones. A path that no longer leads to a physics body is skipped, and the
    // is_connected() check makes a repeated call harmless.
    for (const NodePath *path : {&a, &b}) {
        PhysicsBody2D *body = Object::cast_to<PhysicsBody2D>(get_node_or_null(*path));
        if (body && body->is_connected("tree_exiting", this, "_body_exit_tree")) {
            body->disconnect("tree_exiting", this, "_body_exit_tree");
        }
    }
}

// Frees the current joint, then builds a new one unless p_only_free is set or the node is outside
// the tree. It does not remove the bodies' signal connections; callers do that first.
void Joint2D::_update_joint(bool p_only_free) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    if (joint.is_valid()) {
        // ba and bb are the body RIDs recorded when the joint was built, so they say whether a
        // pair was really joined. The flag must still hold the value used at that time, which is
        // why its setter frees the joint before changing it.
        if (ba.is_valid() && bb.is_valid() && exclude_from_collision) {
            ps->joint_disable_collisions_between_bodies(joint, false); // the bodies collide again
        }
        // Freed only after the collision call, which needs the joint's RID. Clearing the three
        // RIDs then keeps a second call from freeing the same joint again.
        ps->free(joint);
        joint = RID();
        ba = RID();
        bb = RID();
    }
    // Outside the tree a setter only stores its value; the joint is built from the stored values
    // on entering.
    if (p_only_free || !is_inside_tree()) {
        return;
    }

    Node *node_a = get_node_or_null(a);
    Node *node_b = get_node_or_null(b);
    PhysicsBody2D *body_a = Object::cast_to<PhysicsBody2D>(node_a);
    PhysicsBody2D *body_b = Object::cast_to<PhysicsBody2D>(node_b);
    // An empty path, a node of another class or the same body named twice leaves the node without
    // a joint, and no error is raised.
    if (!body_a || !body_b || body_a == body_b) {
        return;
    }

    // The server must hold the bodies' current transforms when it takes the anchors.
    body_a->force_update_transform();
    body_b->force_update_transform();
    // Dispatches to the derived class, which reads this node's global transform to place the
    // anchors.
    joint = _create_server_joint(body_a, body_b);
    // On failure ba and bb stay cleared and no signal is connected, so the node is in the same
    // state as one without a joint.
    ERR_FAIL_COND_MSG(!joint.is_valid(), "Failed to configure the joint.");

    // A new server joint knows nothing of the stored bias, so it is passed again after each build.
    ps->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
    ba = body_a->get_rid();
    bb = body_b->get_rid();
    (void)body_a->connect("tree_exiting", this, "_body_exit_tree");
    (void)body_b->connect("tree_exiting", this, "_body_exit_tree");
    // Called with false as well, so the pair's collision state is set explicitly whichever way the
    // flag stands.
    ps->joint_disable_collisions_between_bodies(joint, exclude_from_collision);
}

// Runs when either body leaves the tree. Both connections are dropped, including that of the body
// that stays, and the joint is freed without a replacement until something calls _update_joint()
// again.
void Joint2D::_body_exit_tree() {
    _disconnect_bodies();
    _update_joint(true);
}

void Joint2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_POST_ENTER_TREE: {
            // A joint may already exist here if a setter ran once the node was inside the tree.
            // Its connections are removed first so that the rebuild does not connect the same
            // signals twice.
            if (joint.is_valid()) {
                _disconnect_bodies();
            }
            _update_joint();
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (joint.is_valid()) {
                _disconnect_bodies();
            }
            _update_joint(true);
        } break;
    }
}

void Joint2D::set_node_a(const NodePath &p_node_a) {
    if (a == p_node_a) {
        return;
    }
    if (joint.is_valid()) {
        // Must come before the assignment below: afterwards the old body could no longer be found
        // through a, and would keep its connection to this node.
        _disconnect_bodies();
    }
    a = p_node_a;
    _update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
    if (b == p_node_b) {
        return;
    }
    if (joint.is_valid()) {
        _disconnect_bodies();
    }
    b = p_node_b;
    _update_joint();
}

// Changes the live joint in place; no rebuild is needed, so the anchors stay where they are.
void Joint2D::set_bias(real_t p_bias) {
    bias = p_bias;
    if (joint.is_valid()) {
        Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
    }
}

void Joint2D::set_exclude_nodes_from_collision(bool p_enable) {
    if (exclude_from_collision == p_enable) {
        return;
    }
    if (joint.is_valid()) {
        _disconnect_bodies();
    }
    // Three steps in a fixed order: free under the old flag, so that an excluded pair collides
    // again, then change the flag, then rebuild under the new one.
    _update_joint(true);
    exclude_from_collision = p_enable;
    _update_joint();
}

void Joint2D::_bind_methods() {
    // The tree_exiting connections name this method by string, so it must be registered although
    // it is not meant for scripts.
    ClassDB::bind_method("_body_exit_tree", &Joint2D::_body_exit_tree);
    ClassDB::bind_method("set_node_a", &Joint2D::set_node_a);
    ClassDB::bind_method("get_node_a", &Joint2D::get_node_a);
    ClassDB::bind_method("set_node_b", &Joint2D::set_node_b);
    ClassDB::bind_method("get_node_b", &Joint2D::get_node_b);
    ClassDB::bind_method("set_bias", &Joint2D::set_bias);
    ClassDB::bind_method("get_bias", &Joint2D::get_bias);
    ClassDB::bind_method("set_exclude_nodes_from_collision", &Joint2D::set_exclude_nodes_from_collision);
    ClassDB::bind_method("get_exclude_nodes_from_collision", &Joint2D::get_exclude_nodes_from_collision);
    const StringName joint_class = "Joint2D";
    // 37: the path may only name nodes of the classes in the hint string.
    ClassDB::add_property(joint_class, PropertyInfo(Variant::NODE_PATH, "node_a", PropertyHint(37), "PhysicsBody2D"),
                          "set_node_a", "get_node_a");
    ClassDB::add_property(joint_class, PropertyInfo(Variant::NODE_PATH, "node_b", PropertyHint(37), "PhysicsBody2D"),
                          "set_node_b", "get_node_b");
    ClassDB::add_property(joint_class, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,0.9,0.001"),
                          "set_bias", "get_bias");
    // Scenes and scripts reach this setting as disable_collision, a different name from that of
    // its accessors.
    ClassDB::add_property(joint_class, PropertyInfo(Variant::BOOL, "disable_collision"),
                          "set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

// -- PinJoint2D --------------------------------------------------------------------------------------

RID PinJoint2D::_create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    // The pin sits at this node's global origin, so the node's position at build time decides
    // where the bodies are held together.
    const RID pin = ps->pin_joint_create(get_global_transform().get_origin(), p_body_a->get_rid(), p_body_b->get_rid());
    ps->pin_joint_set_param(pin, Physics2DServer::PIN_JOINT_SOFTNESS, softness);
    return pin;
}

// Stores the value for the next build, requests a redraw and passes it to a joint that already
// exists.
void PinJoint2D::set_softness(real_t p_softness) {
    softness = p_softness;
    update();
    if (get_joint().is_valid()) {
        Physics2DServer::get_singleton()->pin_joint_set_param(get_joint(), Physics2DServer::PIN_JOINT_SOFTNESS,
                                                              p_softness);
    }
}

void PinJoint2D::_bind_methods() {
    ClassDB::bind_method("set_softness", &PinJoint2D::set_softness);
    ClassDB::bind_method("get_softness", &PinJoint2D::get_softness);
    ClassDB::add_property("PinJoint2D",
                          PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_EXP_RANGE, "0.00,16,0.01"),
                          "set_softness", "get_softness");
}

// -- GrooveJoint2D -----------------------------------------------------------------------------------

RID GrooveJoint2D::_create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
    // The groove runs from the node's origin along its local y axis, and the third point lies on
    // the same axis. With the node unrotated and unscaled at (100, 100), length 50 and
    // initial_offset 25, the points are (100, 100), (100, 150) and (100, 125).
    const Transform2D gt = get_global_transform();
    return Physics2DServer::get_singleton()->groove_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)),
                                                                 gt.xform(Vector2(0, initial_offset)),
                                                                 p_body_a->get_rid(), p_body_b->get_rid());
}

// length goes to the server only as part of the groove's end point, when the joint is created.
void GrooveJoint2D::set_length(real_t p_length) {
    length = p_length;
    update();
}

void GrooveJoint2D::set_initial_offset(real_t p_initial_offset) {
    initial_offset = p_initial_offset;
    update();
}

void GrooveJoint2D::_bind_methods() {
    ClassDB::bind_method("set_length", &GrooveJoint2D::set_length);
    ClassDB::bind_method("get_length", &GrooveJoint2D::get_length);
    ClassDB::bind_method("set_initial_offset", &GrooveJoint2D::set_initial_offset);
    ClassDB::bind_method("get_initial_offset", &GrooveJoint2D::get_initial_offset);
    const StringName groove_class = "GrooveJoint2D";
    ClassDB::add_property(groove_class, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
                          "set_length", "get_length");
    ClassDB::add_property(groove_class,
                          PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
                          "set_initial_offset", "get_initial_offset");
}

// -- DampedSpringJoint2D -----------------------------------------------------------------------------

RID DampedSpringJoint2D::_create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    const Transform2D gt = get_global_transform();
    // The two ends are the node's origin and the point length units along its local y axis, in
    // global space. At (10, 20), turned by 90 degrees, a length of 50 puts the second end at (-40,
    // 20).
    const RID spring = ps->damped_spring_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)),
                                                      p_body_a->get_rid(), p_body_b->get_rid());
    // A rest_length of 0 means that none was chosen, so the server keeps the one it gave the new
    // spring.
    if (rest_length != 0) {
        ps->damped_string_joint_set_param(spring, Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length);
    }
    ps->damped_string_joint_set_param(spring, Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
    ps->damped_string_joint_set_param(spring, Physics2DServer::DAMPED_STRING_DAMPING, damping);
    return spring;
}

void DampedSpringJoint2D::set_length(real_t p_length) {
    length = p_length;
    update();
}

void DampedSpringJoint2D::set_rest_length(real_t p_rest_length) {
    rest_length = p_rest_length;
    update();
    // On a live joint, 0 has to be replaced by length explicitly, since the server would otherwise
    // keep the earlier value. With length 50, setting 30 sends 30, and setting 0 afterwards sends
    // 50.
    if (get_joint().is_valid()) {
        Physics2DServer::get_singleton()->damped_string_joint_set_param(
            get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, p_rest_length ? p_rest_length : length);
    }
}

void DampedSpringJoint2D::set_damping(real_t p_damping) {
    damping = p_damping;
    update();
    if (get_joint().is_valid()) {
        Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(),
                                                                        Physics2DServer::DAMPED_STRING_DAMPING, p_damping);
    }
}

void DampedSpringJoint2D::set_stiffness(real_t p_stiffness) {
    stiffness = p_stiffness;
    update();
    if (get_joint().is_valid()) {
        Physics2DServer::get_singleton()->damped_string_joint_set_param(
            get_joint(), Physics2DServer::DAMPED_STRING_STIFFNESS, p_stiffness);
    }
}

void DampedSpringJoint2D::_bind_methods() {
    ClassDB::bind_method("set_length", &DampedSpringJoint2D::set_length);
    ClassDB::bind_method("get_length", &DampedSpringJoint2D::get_length);
    ClassDB::bind_method("set_rest_length", &DampedSpringJoint2D::set_rest_length);
    ClassDB::bind_method("get_rest_length", &DampedSpringJoint2D::get_rest_length);
    ClassDB::bind_method("set_stiffness", &DampedSpringJoint2D::set_stiffness);
    ClassDB::bind_method("get_stiffness", &DampedSpringJoint2D::get_stiffness);
    ClassDB::bind_method("set_damping", &DampedSpringJoint2D::set_damping);
    ClassDB::bind_method("get_damping", &DampedSpringJoint2D::get_damping);
    const StringName spring_class = "DampedSpringJoint2D";
    ClassDB::add_property(spring_class, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
                          "set_length", "get_length");
    // This range starts at 0, unlike that of length, because 0 is the value for no rest length of
    // its own.
    ClassDB::add_property(spring_class, PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"),
                          "set_rest_length", "get_rest_length");
    ClassDB::add_property(spring_class, PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"),
                          "set_stiffness", "get_stiffness");
    ClassDB::add_property(spring_class, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"),
                          "set_damping", "get_damping");
}
