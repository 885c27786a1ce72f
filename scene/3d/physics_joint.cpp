/*
 * Scene nodes that tie one or two physics bodies together through a constraint held by the physics
 * server. The Joint base resolves two node paths, asks the subclass's _configure_joint to create
 * the server joint, and keeps its RID with those of the bodies. Subclasses store their parameters
 * locally, so values survive while no server joint exists; setters also forward them to a live
 * joint, and _configure_joint sends the whole set after creation. Signal handlers must be
 * disconnected before a path changes or the joint is freed. Angular limits are stored in radians
 * but edited in degrees through separate accessors.
 */
#include "scene/3d/physics_joint.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/3d/physics_body.h"

// Sections: Joint · PinJoint · HingeJoint · SliderJoint · ConeTwistJoint · Generic6DOFJoint.

namespace {

PhysicsServer *physics() {
    return PhysicsServer::get_singleton();
}

// Angles are stored in radians and shown in degrees, converted in single precision both ways.
float to_degrees(float p_radians) {
    return Math::rad2deg(p_radians);
}

// Used on the way in by the degree setters, with to_degrees as its counterpart in the getters.
// Setting 45 stores about 0.785398, and reading it back gives about 45; because of float rounding
// the result need not be bit-identical to what was typed.
float to_radians(float p_degrees) {
    return Math::deg2rad(p_degrees);
}

// Editor hint of a path that should name a node of the class in the hint string.
constexpr PropertyHint HINT_NODE_PATH_TO_CLASS = PropertyHint(37);

// p_index selects the accessor shape. With an index of 0 or more, the setter and getter receive it
// as their first argument, so one set_param serves many properties. With -1 they are called
// without an index, as the degree accessors require. The range is an editor hint and does not
// limit values set from code.
void add_real(const StringName &p_class, const char *p_name, const char *p_range, const char *p_setter,
              const char *p_getter, int p_index) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_range), p_setter,
                          p_getter, p_index);
}

// Same contract as add_real, for values that carry no editor range.
void add_real_plain(const StringName &p_class, const char *p_name, const char *p_setter, const char *p_getter,
                    int p_index) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, p_name), p_setter, p_getter, p_index);
}

void add_flag(const StringName &p_class, const char *p_name, const char *p_setter, const char *p_getter,
              int p_index) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::BOOL, p_name), p_setter, p_getter, p_index);
}

} // namespace

// -- Joint ------------------------------------------------------------------------------------------

Joint::Joint() {
    set_notify_transform(true);
}

// Expresses the joint's world frame in the body's local space; a null body stands for the world,
// so the global frame is used as it is. For an unrotated, unscaled body at x = 3 and a joint at x
// = 5, the resulting origin is (2, 0, 0). The affine inverse is used because the body may be
// scaled, and orthonormalizing then strips scale and shear from the basis so that only a rotation
// remains, leaving the origin untouched.
Transform Joint::_body_frame(const PhysicsBody *p_body) const {
    const Transform global = get_global_transform();
    const Transform frame = p_body ? p_body->get_global_transform().affine_inverse() * global : global;
    return frame.orthonormalized();
}

// Finds the bodies through the paths as they stand now, so callers must run this before they
// change a path; afterwards the old body could no longer be found. Callers other than the signal
// handler first check joint_rid, because the signals are connected only once a joint has been
// created. A path that resolves to nothing, or to another kind of node, is skipped.
void Joint::_disconnect_body_signals() {
    for (const NodePath *path : {&node_a_path, &node_b_path}) {
        PhysicsBody *body = Object::cast_to<PhysicsBody>(get_node_or_null(*path));
        if (body) {
            body->_disconnect("tree_exiting", this, "_body_exit_tree");
        }
    }
}

// Frees the current server joint, if there is one, and then builds a new one unless p_only_free is
// set. It does not disconnect signals itself: callers that may hold a live joint must call
// _disconnect_body_signals first, or the connect calls below would repeat existing connections.
// Each rebuild takes the frames from the current global transforms.
void Joint::_update_joint(bool p_only_free) {
    PhysicsServer *ps = physics();
    if (joint_rid.is_valid()) {
        // Exceptions exist between a pair, so there is nothing to undo when a single body was
        // attached. They are removed in both directions, and this must happen while the stored
        // RIDs still name the two bodies, before they are cleared below.
        if (body_a_rid.is_valid() && body_b_rid.is_valid()) {
            ps->body_remove_collision_exception(body_a_rid, body_b_rid);
            ps->body_remove_collision_exception(body_b_rid, body_a_rid);
        }
        ps->free(joint_rid);
        // Clearing the RIDs makes a second free harmless and tells the parameter setters that
        // there is no joint to forward values to.
        joint_rid = RID();
        body_a_rid = RID();
        body_b_rid = RID();
    }
    warning = String();
    // Outside the tree the paths and global transforms cannot be resolved, so setters called that
    // early just store their values; the joint is built later, on entering the tree.
    if (p_only_free || !is_inside_tree()) {
        return;
    }

    Node *node_a = get_node_or_null(node_a_path);
    Node *node_b = get_node_or_null(node_b_path);
    PhysicsBody *body_a = Object::cast_to<PhysicsBody>(node_a);
    PhysicsBody *body_b = Object::cast_to<PhysicsBody>(node_b);
    // Gives up quietly in three cases: a path names a node that is not a PhysicsBody, neither path
    // finds a node, or both name the same body. One missing node is allowed. If A is empty or
    // finds nothing and B is a body, node_a and body_a are both null, the test passes, and B is
    // joined to the world.
    if ((node_a && !body_a) || (node_b && !body_b) || (!node_a && !node_b) || body_a == body_b) {
        return;
    }

    // The configure step dereferences its first argument without a check, so a lone body B moves
    // into first place. The second argument may be null, which subclasses turn into an empty RID
    // and a world-space frame.
    const RID joint = body_a ? _configure_joint(body_a, body_b) : _configure_joint(body_b, nullptr);
    // On failure this returns with joint_rid still invalid and before any signal is connected, so
    // the state matches that of a joint that was never built.
    ERR_FAIL_COND_MSG(!joint.is_valid(), "Failed to configure the joint.");
    joint_rid = joint;

    ps->joint_set_solver_priority(joint_rid, solver_priority);
    // The RIDs are recorded because the next call has to remove exceptions for these bodies, and
    // by then the node paths may already point elsewhere. The tree_exiting connection lets the
    // joint be freed before a body leaves the tree.
    if (body_a) {
        body_a_rid = body_a->get_rid();
        (void)body_a->connect("tree_exiting", this, "_body_exit_tree");
    }
    if (body_b) {
        // Without body A, body B was the configure step's first body; it is still recorded as B.
        body_b_rid = body_b->get_rid();
        (void)body_b->connect("tree_exiting", this, "_body_exit_tree");
    }
    // Sent for false as well as true, so the server joint follows the stored setting from the
    // moment it is built.
    ps->joint_disable_collisions_between_bodies(joint_rid, exclude_from_collision);
}

// Runs when either attached body is about to leave the tree. Both bodies are disconnected, so the
// other one leaving later does not call this again. The joint then stays absent until something
// calls _update_joint again, such as a change of path or this node re-entering the tree.
void Joint::_body_exit_tree() {
    _disconnect_body_signals();
    _update_joint(true);
}

void Joint::_notification(int p_what) {
    switch (p_what) {
        // Building waits for the post-enter step, by which time nodes entering the tree together
        // are present and both paths can be resolved. An existing joint has its signals
        // disconnected first so that the rebuild does not connect them twice.
        case NOTIFICATION_POST_ENTER_TREE: {
            if (joint_rid.is_valid()) {
                _disconnect_body_signals();
            }
            _update_joint();
        } break;
        // The server joint is freed on exit, but the paths and parameters stay in the node, so
        // re-entering the tree builds an equal joint from the transforms found then.
        case NOTIFICATION_EXIT_TREE: {
            if (joint_rid.is_valid()) {
                _disconnect_body_signals();
            }
            _update_joint(true);
        } break;
    }
}

// The order matters: disconnecting looks bodies up by the old path, so it comes before the
// assignment, and the rebuild comes after it. Setting an equal path returns early and leaves the
// live joint alone. set_node_b follows the same steps.
void Joint::set_node_a(const NodePath &p_node_a) {
    if (node_a_path == p_node_a) {
        return;
    }
    if (joint_rid.is_valid()) {
        _disconnect_body_signals();
    }
    node_a_path = p_node_a;
    _update_joint();
}

void Joint::set_node_b(const NodePath &p_node_b) {
    if (node_b_path == p_node_b) {
        return;
    }
    if (joint_rid.is_valid()) {
        _disconnect_body_signals();
    }
    node_b_path = p_node_b;
    _update_joint();
}

// Priority can be changed on a live joint, so no rebuild is needed; without one, the stored value
// is sent by the next _update_joint.
void Joint::set_solver_priority(int p_priority) {
    solver_priority = p_priority;
    if (joint_rid.is_valid()) {
        physics()->joint_set_solver_priority(joint_rid, p_priority);
    }
}

// Unlike the priority, this setting goes through a full free and rebuild. Freeing removes the
// collision exceptions between the two bodies, and the rebuild then applies the new value. Since
// the rebuild also recomputes the frames, bodies that have moved since the last build are joined
// as they stand now. An unchanged value returns early to avoid that.
void Joint::set_exclude_nodes_from_collision(bool p_enable) {
    if (exclude_from_collision == p_enable) {
        return;
    }
    if (joint_rid.is_valid()) {
        _disconnect_body_signals();
    }
    _update_joint(true);
    exclude_from_collision = p_enable;
    _update_joint();
}

String Joint::get_configuration_warning() const {
    String text = Node::get_configuration_warning();
    if (!warning.empty()) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += warning;
    }
    return text;
}

void Joint::_bind_methods() {
    // Must stay bound under exactly this name: the tree_exiting connections refer to the method by
    // string.
    ClassDB::bind_method("_body_exit_tree", &Joint::_body_exit_tree);
    ClassDB::bind_method("set_node_a", &Joint::set_node_a);
    ClassDB::bind_method("get_node_a", &Joint::get_node_a);
    ClassDB::bind_method("set_node_b", &Joint::set_node_b);
    ClassDB::bind_method("get_node_b", &Joint::get_node_b);
    ClassDB::bind_method("set_solver_priority", &Joint::set_solver_priority);
    ClassDB::bind_method("get_solver_priority", &Joint::get_solver_priority);
    ClassDB::bind_method("set_exclude_nodes_from_collision", &Joint::set_exclude_nodes_from_collision);
    ClassDB::bind_method("get_exclude_nodes_from_collision", &Joint::get_exclude_nodes_from_collision);

    const StringName joint_class = "Joint";
    ClassDB::add_property(joint_class,
                          PropertyInfo(Variant::NODE_PATH, "nodes/node_a", HINT_NODE_PATH_TO_CLASS, "PhysicsBody"),
                          "set_node_a", "get_node_a");
    ClassDB::add_property(joint_class,
                          PropertyInfo(Variant::NODE_PATH, "nodes/node_b", HINT_NODE_PATH_TO_CLASS, "PhysicsBody"),
                          "set_node_b", "get_node_b");
    ClassDB::add_property(joint_class, PropertyInfo(Variant::INT, "solver/priority", PROPERTY_HINT_RANGE, "1,8,1"),
                          "set_solver_priority", "get_solver_priority");
    ClassDB::add_property(joint_class, PropertyInfo(Variant::BOOL, "collision/exclude_nodes"),
                          "set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

// -- PinJoint ---------------------------------------------------------------------------------------

PinJoint::PinJoint() {
    // These three defaults lie inside the editor ranges given in _bind_methods, for example 0.3
    // within 0.01 to 0.99. They reach the server only when a joint is configured.
    params[PARAM_BIAS] = 0.3f;
    params[PARAM_DAMPING] = 1.0f;
    params[PARAM_IMPULSE_CLAMP] = 0.0f;
}

RID PinJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
    // Only the origin counts: the node's rotation and scale do not turn a point.
    const Vector3 pin = get_global_transform().origin;
    // Both anchors describe the same world point, each in its own body's space. For an unrotated,
    // unscaled body A at (1, 0, 0) and a pin at (1, 2, 0), local_a is (0, 2, 0). Without body B
    // the point stays in world space, to go with the empty RID passed below.
    const Vector3 local_a = p_body_a->get_global_transform().affine_inverse().xform(pin);
    const Vector3 local_b = p_body_b ? p_body_b->get_global_transform().affine_inverse().xform(pin) : pin;
    PhysicsServer *ps = physics();
    const RID joint = ps->joint_create_pin(p_body_a->get_rid(), local_a, p_body_b ? p_body_b->get_rid() : RID(),
                                           local_b);
    // The index is cast straight to the server's enum, so the order of Param has to match
    // PinJointParam. The literal 3 here and in the two accessors must grow with the enum.
    for (int i = 0; i < 3; i++) {
        ps->pin_joint_set_param(joint, PhysicsServer::PinJointParam(i), params[i]);
    }
    return joint;
}

// An index outside 0 to 2 is reported and nothing is written. The value itself is not clamped.
// With no live joint it is just stored, and _configure_joint sends it later.
void PinJoint::set_param(Param p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, 3);
    params[p_param] = p_value;
    if (get_joint().is_valid()) {
        physics()->pin_joint_set_param(get_joint(), PhysicsServer::PinJointParam(p_param), p_value);
    }
}

// A bad index reports an error and yields 0, which a caller cannot tell from a stored 0.
float PinJoint::get_param(Param p_param) const {
    ERR_FAIL_INDEX_V(p_param, 3, 0);
    return params[p_param];
}

void PinJoint::_bind_methods() {
    ClassDB::bind_method("set_param", &PinJoint::set_param);
    ClassDB::bind_method("get_param", &PinJoint::get_param);

    const StringName pin = "PinJoint";
    add_real(pin, "params/bias", "0.01,0.99,0.01", "set_param", "get_param", PARAM_BIAS);
    add_real(pin, "params/damping", "0.01,8.0,0.01", "set_param", "get_param", PARAM_DAMPING);
    add_real(pin, "params/impulse_clamp", "0.0,64.0,0.01", "set_param", "get_param", PARAM_IMPULSE_CLAMP);

    ClassDB::bind_integer_constant(pin, StringName(), "PARAM_BIAS", PARAM_BIAS);
    ClassDB::bind_integer_constant(pin, StringName(), "PARAM_DAMPING", PARAM_DAMPING);
    ClassDB::bind_integer_constant(pin, StringName(), "PARAM_IMPULSE_CLAMP", PARAM_IMPULSE_CLAMP);
}

// -- HingeJoint -------------------------------------------------------------------------------------

HingeJoint::HingeJoint() {
    params[PARAM_BIAS] = 0.3f;
    // Stored in radians: the limits start at 90 and -90 degrees as shown in the editor.
    params[PARAM_LIMIT_UPPER] = Math_PI / 2;
    params[PARAM_LIMIT_LOWER] = -Math_PI / 2;
    params[PARAM_LIMIT_BIAS] = 0.3f;
    params[PARAM_LIMIT_SOFTNESS] = 0.9f;
    params[PARAM_LIMIT_RELAXATION] = 1.0f;
    params[PARAM_MOTOR_TARGET_VELOCITY] = 1.0f;
    params[PARAM_MOTOR_MAX_IMPULSE] = 1.0f;
    flags[FLAG_USE_LIMIT] = false;
    flags[FLAG_ENABLE_MOTOR] = false;
}

// Both frames come from the same joint transform, one per body, so they coincide in world space
// when the joint is created. The parameters and flags follow at once, because the setters could
// not forward them while no joint existed.
RID HingeJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
    PhysicsServer *ps = physics();
    const RID joint = ps->joint_create_hinge(p_body_a->get_rid(), _body_frame(p_body_a),
                                             p_body_b ? p_body_b->get_rid() : RID(), _body_frame(p_body_b));
    // Param and Flag values are cast to the server's enums by number, so both sides must keep the
    // same order.
    for (int i = 0; i < PARAM_MAX; i++) {
        ps->hinge_joint_set_param(joint, PhysicsServer::HingeJointParam(i), params[i]);
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        ps->hinge_joint_set_flag(joint, PhysicsServer::HingeJointFlag(i), flags[i]);
    }
    return joint;
}

// Takes the raw stored unit, which for the two limits is radians. Passing 90 for PARAM_LIMIT_UPPER
// would store 90 radians, and the degree property would read about 5156.6. The degree properties
// go through _set_limit instead.
void HingeJoint::set_param(Param p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    params[p_param] = p_value;
    if (get_joint().is_valid()) {
        physics()->hinge_joint_set_param(get_joint(), PhysicsServer::HingeJointParam(p_param), p_value);
    }
}

float HingeJoint::get_param(Param p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return params[p_param];
}

void HingeJoint::set_flag(Flag p_flag, bool p_enabled) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    flags[p_flag] = p_enabled;
    if (get_joint().is_valid()) {
        physics()->hinge_joint_set_flag(get_joint(), PhysicsServer::HingeJointFlag(p_flag), p_enabled);
    }
}

bool HingeJoint::get_flag(Flag p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

// Shared by the upper and lower limit setters. It has no index check, so callers must pass a valid
// Param. The converted value from params is what goes to the server: 45 degrees is sent as about
// 0.7854.
void HingeJoint::_set_limit(Param p_param, float p_degrees) {
    params[p_param] = to_radians(p_degrees);
    if (get_joint().is_valid()) {
        physics()->hinge_joint_set_param(get_joint(), PhysicsServer::HingeJointParam(p_param), params[p_param]);
    }
}

float HingeJoint::_get_upper_limit() const {
    return to_degrees(params[PARAM_LIMIT_UPPER]);
}

float HingeJoint::_get_lower_limit() const {
    return to_degrees(params[PARAM_LIMIT_LOWER]);
}

void HingeJoint::_bind_methods() {
    ClassDB::bind_method("set_param", &HingeJoint::set_param);
    ClassDB::bind_method("get_param", &HingeJoint::get_param);
    ClassDB::bind_method("set_flag", &HingeJoint::set_flag);
    ClassDB::bind_method("get_flag", &HingeJoint::get_flag);
    ClassDB::bind_method("_set_upper_limit", &HingeJoint::_set_upper_limit);
    ClassDB::bind_method("_get_upper_limit", &HingeJoint::_get_upper_limit);
    ClassDB::bind_method("_set_lower_limit", &HingeJoint::_set_lower_limit);
    ClassDB::bind_method("_get_lower_limit", &HingeJoint::_get_lower_limit);

    const StringName hinge = "HingeJoint";
    add_real(hinge, "params/bias", "0.00,0.99,0.01", "set_param", "get_param", PARAM_BIAS);
    add_flag(hinge, "angular_limit/enable", "set_flag", "get_flag", FLAG_USE_LIMIT);
    // The two limits use their own degree accessors, which take no index, hence the -1. Pointing
    // them at set_param would store the degrees shown in the editor as radians.
    add_real(hinge, "angular_limit/upper", "-180,180,0.1", "_set_upper_limit", "_get_upper_limit", -1);
    add_real(hinge, "angular_limit/lower", "-180,180,0.1", "_set_lower_limit", "_get_lower_limit", -1);
    add_real(hinge, "angular_limit/bias", "0.01,0.99,0.01", "set_param", "get_param", PARAM_LIMIT_BIAS);
    add_real(hinge, "angular_limit/softness", "0.01,16,0.01", "set_param", "get_param", PARAM_LIMIT_SOFTNESS);
    add_real(hinge, "angular_limit/relaxation", "0.01,16,0.01", "set_param", "get_param", PARAM_LIMIT_RELAXATION);
    add_flag(hinge, "motor/enable", "set_flag", "get_flag", FLAG_ENABLE_MOTOR);
    add_real(hinge, "motor/target_velocity", "-200,200,0.01,or_greater,or_lesser", "set_param", "get_param",
             PARAM_MOTOR_TARGET_VELOCITY);
    add_real(hinge, "motor/max_impulse", "0.01,1024,0.01", "set_param", "get_param", PARAM_MOTOR_MAX_IMPULSE);

    // Position in this array is the constant's value, so the names must follow the order of Param.
    // The loop runs up to and including PARAM_MAX to bind that name too. A new Param therefore
    // needs its name inserted here at the same place, or the loop reads past the end of the array.
    const char *param_names[] = {"PARAM_BIAS",
                                 "PARAM_LIMIT_UPPER",
                                 "PARAM_LIMIT_LOWER",
                                 "PARAM_LIMIT_BIAS",
                                 "PARAM_LIMIT_SOFTNESS",
                                 "PARAM_LIMIT_RELAXATION",
                                 "PARAM_MOTOR_TARGET_VELOCITY",
                                 "PARAM_MOTOR_MAX_IMPULSE",
                                 "PARAM_MAX"};
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(hinge, StringName(), param_names[i], i);
    }
    ClassDB::bind_integer_constant(hinge, StringName(), "FLAG_USE_LIMIT", FLAG_USE_LIMIT);
    ClassDB::bind_integer_constant(hinge, StringName(), "FLAG_ENABLE_MOTOR", FLAG_ENABLE_MOTOR);
    ClassDB::bind_integer_constant(hinge, StringName(), "FLAG_MAX", FLAG_MAX);
}

// -- SliderJoint ------------------------------------------------------------------------------------

namespace {

// Property name, editor range and default of each slider parameter, in index order.
struct SliderParamInfo {
    const char *constant;
    const char *property;
    const char *range;
    // Copied to params unconverted, so for the two angular limits it is in radians although their
    // range column is in degrees. Both start at 0, where the units agree.
    float initial;
};

// A row's position ties together the stored parameter, the property's index and the bound
// constant. Moving a row without changing the enum would attach names and defaults to the wrong
// parameter.
const SliderParamInfo SLIDER_PARAMS[SliderJoint::PARAM_MAX] = {
    {"PARAM_LINEAR_LIMIT_UPPER", "linear_limit/upper_distance", "-1024,1024,0.01", 1.0f},
    {"PARAM_LINEAR_LIMIT_LOWER", "linear_limit/lower_distance", "-1024,1024,0.01", -1.0f},
    {"PARAM_LINEAR_LIMIT_SOFTNESS", "linear_limit/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_LINEAR_LIMIT_RESTITUTION", "linear_limit/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_LINEAR_LIMIT_DAMPING", "linear_limit/damping", "0,16.0,0.01", 1.0f},
    {"PARAM_LINEAR_MOTION_SOFTNESS", "linear_motion/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_LINEAR_MOTION_RESTITUTION", "linear_motion/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_LINEAR_MOTION_DAMPING", "linear_motion/damping", "0,16.0,0.01", 0.0f},
    {"PARAM_LINEAR_ORTHOGONAL_SOFTNESS", "linear_ortho/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_LINEAR_ORTHOGONAL_RESTITUTION", "linear_ortho/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_LINEAR_ORTHOGONAL_DAMPING", "linear_ortho/damping", "0,16.0,0.01", 1.0f},
    {"PARAM_ANGULAR_LIMIT_UPPER", "angular_limit/upper_angle", "-180,180,0.1", 0.0f},
    {"PARAM_ANGULAR_LIMIT_LOWER", "angular_limit/lower_angle", "-180,180,0.1", 0.0f},
    {"PARAM_ANGULAR_LIMIT_SOFTNESS", "angular_limit/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_ANGULAR_LIMIT_RESTITUTION", "angular_limit/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_ANGULAR_LIMIT_DAMPING", "angular_limit/damping", "0,16.0,0.01", 0.0f},
    {"PARAM_ANGULAR_MOTION_SOFTNESS", "angular_motion/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_ANGULAR_MOTION_RESTITUTION", "angular_motion/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_ANGULAR_MOTION_DAMPING", "angular_motion/damping", "0,16.0,0.01", 1.0f},
    {"PARAM_ANGULAR_ORTHOGONAL_SOFTNESS", "angular_ortho/softness", "0.01,16.0,0.01", 1.0f},
    {"PARAM_ANGULAR_ORTHOGONAL_RESTITUTION", "angular_ortho/restitution", "0.01,16.0,0.01", 0.7f},
    {"PARAM_ANGULAR_ORTHOGONAL_DAMPING", "angular_ortho/damping", "0,16.0,0.01", 1.0f},
};

} // namespace

SliderJoint::SliderJoint() {
    for (int i = 0; i < PARAM_MAX; i++) {
        params[i] = SLIDER_PARAMS[i].initial;
    }
}

// Works as the hinge does: coinciding frames for the two bodies, then the whole parameter set. The
// slider has no flags, and its Param order must match SliderJointParam.
RID SliderJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
    PhysicsServer *ps = physics();
    const RID joint = ps->joint_create_slider(p_body_a->get_rid(), _body_frame(p_body_a),
                                              p_body_b ? p_body_b->get_rid() : RID(), _body_frame(p_body_b));
    for (int i = 0; i < PARAM_MAX; i++) {
        ps->slider_joint_set_param(joint, PhysicsServer::SliderJointParam(i), params[i]);
    }
    return joint;
}

void SliderJoint::set_param(Param p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    params[p_param] = p_value;
    if (get_joint().is_valid()) {
        physics()->slider_joint_set_param(get_joint(), PhysicsServer::SliderJointParam(p_param), p_value);
    }
}

float SliderJoint::get_param(Param p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return params[p_param];
}

// Degree entry point for the two angular limits. The linear limits are distances and go through
// set_param unconverted. The index is not checked here, so callers must pass a valid Param.
void SliderJoint::_set_limit(Param p_param, float p_degrees) {
    params[p_param] = to_radians(p_degrees);
    if (get_joint().is_valid()) {
        physics()->slider_joint_set_param(get_joint(), PhysicsServer::SliderJointParam(p_param), params[p_param]);
    }
}

float SliderJoint::_get_upper_limit_angular() const {
    return to_degrees(params[PARAM_ANGULAR_LIMIT_UPPER]);
}

float SliderJoint::_get_lower_limit_angular() const {
    return to_degrees(params[PARAM_ANGULAR_LIMIT_LOWER]);
}

void SliderJoint::_bind_methods() {
    ClassDB::bind_method("set_param", &SliderJoint::set_param);
    ClassDB::bind_method("get_param", &SliderJoint::get_param);
    ClassDB::bind_method("_set_upper_limit_angular", &SliderJoint::_set_upper_limit_angular);
    ClassDB::bind_method("_get_upper_limit_angular", &SliderJoint::_get_upper_limit_angular);
    ClassDB::bind_method("_set_lower_limit_angular", &SliderJoint::_set_lower_limit_angular);
    ClassDB::bind_method("_get_lower_limit_angular", &SliderJoint::_get_lower_limit_angular);

    const StringName slider = "SliderJoint";
    // Properties are registered from the table, with two exceptions: the angular limits need the
    // degree accessors and so pass -1. The other rows hand their row number to set_param and
    // get_param as the Param.
    for (int i = 0; i < PARAM_MAX; i++) {
        const SliderParamInfo &info = SLIDER_PARAMS[i];
        if (i == PARAM_ANGULAR_LIMIT_UPPER) {
            add_real(slider, info.property, info.range, "_set_upper_limit_angular", "_get_upper_limit_angular", -1);
        } else if (i == PARAM_ANGULAR_LIMIT_LOWER) {
            add_real(slider, info.property, info.range, "_set_lower_limit_angular", "_get_lower_limit_angular", -1);
        } else {
            add_real(slider, info.property, info.range, "set_param", "get_param", i);
        }
    }
    for (int i = 0; i < PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(slider, StringName(), SLIDER_PARAMS[i].constant, i);
    }
    ClassDB::bind_integer_constant(slider, StringName(), "PARAM_MAX", PARAM_MAX);
}

// -- ConeTwistJoint ---------------------------------------------------------------------------------

ConeTwistJoint::ConeTwistJoint() {
    // In radians, so the editor shows 45 degrees of swing and 180 degrees of twist.
    params[PARAM_SWING_SPAN] = Math_PI / 4;
    params[PARAM_TWIST_SPAN] = Math_PI;
    params[PARAM_BIAS] = 0.3f;
    params[PARAM_SOFTNESS] = 0.8f;
    params[PARAM_RELAXATION] = 1.0f;
}

// Sends the spans to the server in radians, as stored. The loop relies on Param and
// ConeTwistJointParam sharing the same numbering.
RID ConeTwistJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
    PhysicsServer *ps = physics();
    const RID joint = ps->joint_create_cone_twist(p_body_a->get_rid(), _body_frame(p_body_a),
                                                  p_body_b ? p_body_b->get_rid() : RID(), _body_frame(p_body_b));
    for (int i = 0; i < PARAM_MAX; i++) {
        ps->cone_twist_joint_set_param(joint, PhysicsServer::ConeTwistJointParam(i), params[i]);
    }
    return joint;
}

void ConeTwistJoint::set_param(Param p_param, float p_value) {
    ERR_FAIL_INDEX(p_param, PARAM_MAX);
    params[p_param] = p_value;
    if (get_joint().is_valid()) {
        physics()->cone_twist_joint_set_param(get_joint(), PhysicsServer::ConeTwistJointParam(p_param), p_value);
    }
}

float ConeTwistJoint::get_param(Param p_param) const {
    ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
    return params[p_param];
}

// Converts before storing, so params holds radians whichever setter was used with its proper unit.
// The caller has to supply a valid Param, as no index check is made.
void ConeTwistJoint::_set_span(Param p_param, float p_degrees) {
    params[p_param] = to_radians(p_degrees);
    if (get_joint().is_valid()) {
        physics()->cone_twist_joint_set_param(get_joint(), PhysicsServer::ConeTwistJointParam(p_param),
                                              params[p_param]);
    }
}

float ConeTwistJoint::_get_swing_span() const {
    return to_degrees(params[PARAM_SWING_SPAN]);
}

float ConeTwistJoint::_get_twist_span() const {
    return to_degrees(params[PARAM_TWIST_SPAN]);
}

void ConeTwistJoint::_bind_methods() {
    ClassDB::bind_method("set_param", &ConeTwistJoint::set_param);
    ClassDB::bind_method("get_param", &ConeTwistJoint::get_param);
    ClassDB::bind_method("_set_swing_span", &ConeTwistJoint::_set_swing_span);
    ClassDB::bind_method("_get_swing_span", &ConeTwistJoint::_get_swing_span);
    ClassDB::bind_method("_set_twist_span", &ConeTwistJoint::_set_twist_span);
    ClassDB::bind_method("_get_twist_span", &ConeTwistJoint::_get_twist_span);

    const StringName cone = "ConeTwistJoint";
    add_real(cone, "swing_span", "-180,180,0.1", "_set_swing_span", "_get_swing_span", -1);
    // The twist range goes far beyond one turn: 40000 degrees is about 111 revolutions. The swing
    // range stops at half a turn either way.
    add_real(cone, "twist_span", "-40000,40000,0.1", "_set_twist_span", "_get_twist_span", -1);
    add_real(cone, "bias", "0.01,16.0,0.01", "set_param", "get_param", PARAM_BIAS);
    add_real(cone, "softness", "0.01,16.0,0.01", "set_param", "get_param", PARAM_SOFTNESS);
    add_real(cone, "relaxation", "0.01,16.0,0.01", "set_param", "get_param", PARAM_RELAXATION);

    // Listed in the order of Param and ended by PARAM_MAX, since the loop below uses the position
    // as the constant's value and includes the last entry.
    const char *param_names[] = {"PARAM_SWING_SPAN", "PARAM_TWIST_SPAN", "PARAM_BIAS",
                                 "PARAM_SOFTNESS", "PARAM_RELAXATION", "PARAM_MAX"};
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(cone, StringName(), param_names[i], i);
    }
}

// -- Generic6DOFJoint -------------------------------------------------------------------------------

namespace {

// Shared starting values for the three axes, indexed by Param in the same order as
// G6DOF_PARAM_NAMES. The 300 at index 18, for instance, belongs to
// PARAM_ANGULAR_MOTOR_FORCE_LIMIT. Lower and upper limits are both 0 for the linear and the
// angular pair, so each range starts with zero width. Angular limits here would be in radians.
const float G6DOF_DEFAULT_PARAMS[Generic6DOFJoint::PARAM_MAX] = {
    0,    0,    0.7f, 0.5f, 1.0f, 0, 0, 0.01f, 0.01f, 0, // linear
    0,    0,    0.5f, 1.0f, 0,    0, 0.5f, 0,  300,   0,  0, 0, // angular
};
// Indexed by the numeric value of Flag, not by the order in which the flag constants are bound at
// the end of _bind_methods.
const bool G6DOF_DEFAULT_FLAGS[Generic6DOFJoint::FLAG_MAX] = {true, true, false, false, false, false};

// The extra slot holds the name of PARAM_MAX itself. The fixed size makes a surplus name a compile
// error, but a missing one would leave a null pointer at the end, so the list must be extended
// together with the enum.
const char *const G6DOF_PARAM_NAMES[Generic6DOFJoint::PARAM_MAX + 1] = {
    "PARAM_LINEAR_LOWER_LIMIT",
    "PARAM_LINEAR_UPPER_LIMIT",
    "PARAM_LINEAR_LIMIT_SOFTNESS",
    "PARAM_LINEAR_RESTITUTION",
    "PARAM_LINEAR_DAMPING",
    "PARAM_LINEAR_MOTOR_TARGET_VELOCITY",
    "PARAM_LINEAR_MOTOR_FORCE_LIMIT",
    "PARAM_LINEAR_SPRING_STIFFNESS",
    "PARAM_LINEAR_SPRING_DAMPING",
    "PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT",
    "PARAM_ANGULAR_LOWER_LIMIT",
    "PARAM_ANGULAR_UPPER_LIMIT",
    "PARAM_ANGULAR_LIMIT_SOFTNESS",
    "PARAM_ANGULAR_DAMPING",
    "PARAM_ANGULAR_RESTITUTION",
    "PARAM_ANGULAR_FORCE_LIMIT",
    "PARAM_ANGULAR_ERP",
    "PARAM_ANGULAR_MOTOR_TARGET_VELOCITY",
    "PARAM_ANGULAR_MOTOR_FORCE_LIMIT",
    "PARAM_ANGULAR_SPRING_STIFFNESS",
    "PARAM_ANGULAR_SPRING_DAMPING",
    "PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT",
    "PARAM_MAX",
};

} // namespace

Generic6DOFJoint::Generic6DOFJoint() {
    // The loop variable is a reference so that the defaults land in axes and not in a copy.
    for (AxisSettings &axis : axes) {
        for (int i = 0; i < PARAM_MAX; i++) {
            axis.params[i] = G6DOF_DEFAULT_PARAMS[i];
        }
        for (int i = 0; i < FLAG_MAX; i++) {
            axis.flags[i] = G6DOF_DEFAULT_FLAGS[i];
        }
    }
}

// Creates the joint from both body frames, then sends 22 parameters and the flags for each of the
// three axes. The axis number doubles as the index into axes and as Vector3::Axis, and the Param
// and Flag numbers are cast to the server's enums, so these orders must agree.
RID Generic6DOFJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
    PhysicsServer *ps = physics();
    const RID joint = ps->joint_create_generic_6dof(p_body_a->get_rid(), _body_frame(p_body_a),
                                                    p_body_b ? p_body_b->get_rid() : RID(), _body_frame(p_body_b));
    for (int i = 0; i < PARAM_MAX; i++) {
        for (int axis = 0; axis < 3; axis++) {
            ps->generic_6dof_joint_set_param(joint, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisParam(i),
                                             axes[axis].params[i]);
        }
    }
    for (int i = 0; i < FLAG_MAX; i++) {
        for (int axis = 0; axis < 3; axis++) {
            ps->generic_6dof_joint_set_flag(joint, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisFlag(i),
                                            axes[axis].flags[i]);
        }
    }
    return joint;
}

// Common path of the per-axis setters: store first, then forward to a live joint. Neither index is
// checked here. The generated set_param methods check theirs before calling, and the angle setters
// pass a fixed Param with the value already in radians.
void Generic6DOFJoint::_store_param(Vector3::Axis p_axis, Param p_param, float p_value) {
    axes[p_axis].params[p_param] = p_value;
    if (get_joint().is_valid()) {
        physics()->generic_6dof_joint_set_param(get_joint(), p_axis, PhysicsServer::G6DOFJointAxisParam(p_param),
                                                p_value);
    }
}

// Flag counterpart of _store_param, with the same reliance on the caller having checked the index.
void Generic6DOFJoint::_store_flag(Vector3::Axis p_axis, Flag p_flag, bool p_value) {
    axes[p_axis].flags[p_flag] = p_value;
    if (get_joint().is_valid()) {
        physics()->generic_6dof_joint_set_flag(get_joint(), p_axis, PhysicsServer::G6DOFJointAxisFlag(p_flag),
                                               p_value);
    }
}

// Each axis's methods check their index under their own name, so the reports name the method called.
#define G6DOF_AXIS_METHODS(m_suffix, m_axis)                                                                          \
    void Generic6DOFJoint::set_param_##m_suffix(Param p_param, float p_value) {                                      \
        ERR_FAIL_INDEX(p_param, PARAM_MAX);                                                                          \
        _store_param(m_axis, p_param, p_value);                                                                      \
    }                                                                                                                \
    float Generic6DOFJoint::get_param_##m_suffix(Param p_param) const {                                              \
        ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);                                                                     \
        return axes[m_axis].params[p_param];                                                                         \
    }                                                                                                                \
    void Generic6DOFJoint::set_flag_##m_suffix(Flag p_flag, bool p_value) {                                          \
        ERR_FAIL_INDEX(p_flag, FLAG_MAX);                                                                            \
        _store_flag(m_axis, p_flag, p_value);                                                                        \
    }                                                                                                                \
    bool Generic6DOFJoint::get_flag_##m_suffix(Flag p_flag) const {                                                  \
        ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);                                                                   \
        return axes[m_axis].flags[p_flag];                                                                           \
    }                                                                                                                \
    void Generic6DOFJoint::_set_angular_hi_limit_##m_suffix(float p_degrees) {                                       \
        _store_param(m_axis, PARAM_ANGULAR_UPPER_LIMIT, to_radians(p_degrees));                                      \
    }                                                                                                                \
    float Generic6DOFJoint::_get_angular_hi_limit_##m_suffix() const {                                               \
        return to_degrees(axes[m_axis].params[PARAM_ANGULAR_UPPER_LIMIT]);                                           \
    }                                                                                                                \
    void Generic6DOFJoint::_set_angular_lo_limit_##m_suffix(float p_degrees) {                                       \
        _store_param(m_axis, PARAM_ANGULAR_LOWER_LIMIT, to_radians(p_degrees));                                      \
    }                                                                                                                \
    float Generic6DOFJoint::_get_angular_lo_limit_##m_suffix() const {                                               \
        return to_degrees(axes[m_axis].params[PARAM_ANGULAR_LOWER_LIMIT]);                                           \
    }

// Each line defines eight methods for one axis: parameter, flag, and upper and lower angle
// accessors, a setter and a getter apiece. The x line, for example, yields
// _set_angular_hi_limit_x, where 30 degrees is stored as about 0.5236 in axes[0]. The parameter
// accessors work in raw units, so angular limits passed to set_param_x are in radians.
G6DOF_AXIS_METHODS(x, Vector3::AXIS_X)
G6DOF_AXIS_METHODS(y, Vector3::AXIS_Y)
G6DOF_AXIS_METHODS(z, Vector3::AXIS_Z)

#undef G6DOF_AXIS_METHODS

void Generic6DOFJoint::_bind_methods() {
    // The property loop further down builds these method names from a stem and an axis suffix, so
    // a method renamed here must be renamed there as well.
    ClassDB::bind_method("_set_angular_hi_limit_x", &Generic6DOFJoint::_set_angular_hi_limit_x);
    ClassDB::bind_method("_get_angular_hi_limit_x", &Generic6DOFJoint::_get_angular_hi_limit_x);
    ClassDB::bind_method("_set_angular_lo_limit_x", &Generic6DOFJoint::_set_angular_lo_limit_x);
    ClassDB::bind_method("_get_angular_lo_limit_x", &Generic6DOFJoint::_get_angular_lo_limit_x);
    ClassDB::bind_method("_set_angular_hi_limit_y", &Generic6DOFJoint::_set_angular_hi_limit_y);
    ClassDB::bind_method("_get_angular_hi_limit_y", &Generic6DOFJoint::_get_angular_hi_limit_y);
    ClassDB::bind_method("_set_angular_lo_limit_y", &Generic6DOFJoint::_set_angular_lo_limit_y);
    ClassDB::bind_method("_get_angular_lo_limit_y", &Generic6DOFJoint::_get_angular_lo_limit_y);
    ClassDB::bind_method("_set_angular_hi_limit_z", &Generic6DOFJoint::_set_angular_hi_limit_z);
    ClassDB::bind_method("_get_angular_hi_limit_z", &Generic6DOFJoint::_get_angular_hi_limit_z);
    ClassDB::bind_method("_set_angular_lo_limit_z", &Generic6DOFJoint::_set_angular_lo_limit_z);
    ClassDB::bind_method("_get_angular_lo_limit_z", &Generic6DOFJoint::_get_angular_lo_limit_z);
    ClassDB::bind_method("set_param_x", &Generic6DOFJoint::set_param_x);
    ClassDB::bind_method("get_param_x", &Generic6DOFJoint::get_param_x);
    ClassDB::bind_method("set_param_y", &Generic6DOFJoint::set_param_y);
    ClassDB::bind_method("get_param_y", &Generic6DOFJoint::get_param_y);
    ClassDB::bind_method("set_param_z", &Generic6DOFJoint::set_param_z);
    ClassDB::bind_method("get_param_z", &Generic6DOFJoint::get_param_z);
    ClassDB::bind_method("set_flag_x", &Generic6DOFJoint::set_flag_x);
    ClassDB::bind_method("get_flag_x", &Generic6DOFJoint::get_flag_x);
    ClassDB::bind_method("set_flag_y", &Generic6DOFJoint::set_flag_y);
    ClassDB::bind_method("get_flag_y", &Generic6DOFJoint::get_flag_y);
    ClassDB::bind_method("set_flag_z", &Generic6DOFJoint::set_flag_z);
    ClassDB::bind_method("get_flag_z", &Generic6DOFJoint::get_flag_z);

    // The 28 properties of one axis; "#" stands for the axis letter.
    enum Kind { FLAG, REAL, RANGE, HI_ANGLE, LO_ANGLE };
    // The kind decides both the editor hint and the accessors: FLAG is a bool through the flag
    // methods, REAL has no range, RANGE gets 0.01 to 16, and the two angle kinds use the degree
    // accessors.
    struct AxisProperty {
        Kind kind;
        const char *name;
        int index; // a Param or Flag; unused by the angles
    };
    // The rows give the order in which properties are registered for an axis. That order is free
    // to differ from the enum, because each row names its Param or Flag explicitly; restitution,
    // for one, comes before damping in the angular group, the reverse of their values.
    static const AxisProperty properties[] = {
        {FLAG, "linear_limit_#/enabled", FLAG_ENABLE_LINEAR_LIMIT},
        {REAL, "linear_limit_#/upper_distance", PARAM_LINEAR_UPPER_LIMIT},
        {REAL, "linear_limit_#/lower_distance", PARAM_LINEAR_LOWER_LIMIT},
        {RANGE, "linear_limit_#/softness", PARAM_LINEAR_LIMIT_SOFTNESS},
        {RANGE, "linear_limit_#/restitution", PARAM_LINEAR_RESTITUTION},
        {RANGE, "linear_limit_#/damping", PARAM_LINEAR_DAMPING},
        {FLAG, "linear_motor_#/enabled", FLAG_ENABLE_LINEAR_MOTOR},
        {REAL, "linear_motor_#/target_velocity", PARAM_LINEAR_MOTOR_TARGET_VELOCITY},
        {REAL, "linear_motor_#/force_limit", PARAM_LINEAR_MOTOR_FORCE_LIMIT},
        {FLAG, "linear_spring_#/enabled", FLAG_ENABLE_LINEAR_SPRING},
        {REAL, "linear_spring_#/stiffness", PARAM_LINEAR_SPRING_STIFFNESS},
        {REAL, "linear_spring_#/damping", PARAM_LINEAR_SPRING_DAMPING},
        {REAL, "linear_spring_#/equilibrium_point", PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT},
        {FLAG, "angular_limit_#/enabled", FLAG_ENABLE_ANGULAR_LIMIT},
        {HI_ANGLE, "angular_limit_#/upper_angle", -1},
        {LO_ANGLE, "angular_limit_#/lower_angle", -1},
        {RANGE, "angular_limit_#/softness", PARAM_ANGULAR_LIMIT_SOFTNESS},
        {RANGE, "angular_limit_#/restitution", PARAM_ANGULAR_RESTITUTION},
        {RANGE, "angular_limit_#/damping", PARAM_ANGULAR_DAMPING},
        {REAL, "angular_limit_#/force_limit", PARAM_ANGULAR_FORCE_LIMIT},
        {REAL, "angular_limit_#/erp", PARAM_ANGULAR_ERP},
        {FLAG, "angular_motor_#/enabled", FLAG_ENABLE_MOTOR},
        {REAL, "angular_motor_#/target_velocity", PARAM_ANGULAR_MOTOR_TARGET_VELOCITY},
        {REAL, "angular_motor_#/force_limit", PARAM_ANGULAR_MOTOR_FORCE_LIMIT},
        {FLAG, "angular_spring_#/enabled", FLAG_ENABLE_ANGULAR_SPRING},
        {REAL, "angular_spring_#/stiffness", PARAM_ANGULAR_SPRING_STIFFNESS},
        {REAL, "angular_spring_#/damping", PARAM_ANGULAR_SPRING_DAMPING},
        {REAL, "angular_spring_#/equilibrium_point", PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT},
    };
    const StringName g6dof = "Generic6DOFJoint";
    // Registers 28 properties for x, then y, then z, 84 in total. For axis y,
    // "linear_limit_#/softness" becomes "linear_limit_y/softness", served by set_param_y and
    // get_param_y with PARAM_LINEAR_LIMIT_SOFTNESS as the index.
    for (const char *axis : {"x", "y", "z"}) {
        const String suffix = String("_") + axis;
        const String set_param = "set_param" + suffix, get_param = "get_param" + suffix;
        const String set_flag = "set_flag" + suffix, get_flag = "get_flag" + suffix;
        for (const AxisProperty &p : properties) {
            const String name = String(p.name).replace("#", axis);
            // Kept in a variable because get_data points into this buffer, which has to outlive
            // the call that uses it. The unnamed utf8() results below last until the end of their
            // own call expression, which is long enough for their pointers.
            const CharString utf8 = name.utf8();
            switch (p.kind) {
                case FLAG:
                    add_flag(g6dof, utf8.get_data(), set_flag.utf8().get_data(), get_flag.utf8().get_data(), p.index);
                    break;
                case REAL:
                    add_real_plain(g6dof, utf8.get_data(), set_param.utf8().get_data(), get_param.utf8().get_data(),
                                   p.index);
                    break;
                case RANGE:
                    add_real(g6dof, utf8.get_data(), "0.01,16,0.01", set_param.utf8().get_data(),
                             get_param.utf8().get_data(), p.index);
                    break;
                // The upper and lower angles have no Param in the table, since their accessors
                // already fix it; the -1 makes them be called without an index.
                case HI_ANGLE:
                    add_real(g6dof, utf8.get_data(), "-180,180,0.01", ("_set_angular_hi_limit" + suffix).utf8().get_data(),
                             ("_get_angular_hi_limit" + suffix).utf8().get_data(), -1);
                    break;
                case LO_ANGLE:
                    add_real(g6dof, utf8.get_data(), "-180,180,0.01", ("_set_angular_lo_limit" + suffix).utf8().get_data(),
                             ("_get_angular_lo_limit" + suffix).utf8().get_data(), -1);
                    break;
            }
        }
    }

    // Includes PARAM_MAX, whose name fills the last slot of the array.
    for (int i = 0; i <= PARAM_MAX; i++) {
        ClassDB::bind_integer_constant(g6dof, StringName(), G6DOF_PARAM_NAMES[i], i);
    }
    // In this order, which is not the order of the values.
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_LINEAR_LIMIT", FLAG_ENABLE_LINEAR_LIMIT);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_ANGULAR_LIMIT", FLAG_ENABLE_ANGULAR_LIMIT);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_LINEAR_SPRING", FLAG_ENABLE_LINEAR_SPRING);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_ANGULAR_SPRING", FLAG_ENABLE_ANGULAR_SPRING);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_MOTOR", FLAG_ENABLE_MOTOR);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_ENABLE_LINEAR_MOTOR", FLAG_ENABLE_LINEAR_MOTOR);
    ClassDB::bind_integer_constant(g6dof, StringName(), "FLAG_MAX", FLAG_MAX);
}
