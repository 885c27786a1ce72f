/*
 * Bends a chain of bones in a Skeleton so that its tip reaches for a goal, and lets a scene node
 * drive that every frame. The node owns one task, built from two bone names; the task holds a tree
 * of joints with raw pointers between them and to the skeleton. A solve reloads the joint poses,
 * moves the goal into skeleton space, shifts joint positions in passes and writes the poses back
 * as overrides. Changing a bone name, or entering or leaving the tree, replaces the task, while a
 * new target only replaces its goal.
 */
#include "scene/animation/skeleton_ik.h"

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"

// The end effector is added before build_chain because the walk there starts at its bone.
// push_back answers true on failure, so either failing step deletes the half-built task. On
// success the caller owns the task and gives it back through destroy_task.
FabrikInverseKinematic::Task *FabrikInverseKinematic::create_task(Skeleton *p_skeleton, int p_root_bone,
                                                                  int p_tip_bone, const Transform &p_goal) {
    ERR_FAIL_NULL_V(p_skeleton, nullptr);
    Task *task = memnew(Task);
    task->skeleton = p_skeleton;
    task->root_bone = p_root_bone;
    EndEffector ee;
    ee.tip_bone = p_tip_bone;
    task->goal = p_goal;
    if (task->end_effectors.push_back(ee) || !build_chain(task)) {
        memdelete(task);
        return nullptr;
    }
    return task;
}

void FabrikInverseKinematic::destroy_task(Task *p_task) {
    if (p_task) {
        memdelete(p_task);
    }
}

void FabrikInverseKinematic::set_task_goal(Task *p_task, const Transform &p_goal) {
    ERR_FAIL_NULL(p_task);
    p_task->goal = p_goal;
}

// Walks from the tip bone up to the root collecting bone indices, then builds joints downwards in
// reverse order, each with its pose, position and distance to its parent. On false, create_task
// drops the whole task, so a partly built tree is not handed on.
bool FabrikInverseKinematic::build_chain(Task *p_task) {
    ERR_FAIL_COND_V(-1 == p_task->root_bone, false);
    Chain &chain = p_task->chain;
    ERR_FAIL_COND_V(chain.tips.resize(p_task->end_effectors.size()) != OK, false);
    chain.root.bone = p_task->root_bone;
    chain.root.initial_pose = p_task->skeleton->get_bone_global_pose(p_task->root_bone);
    chain.root.position = chain.root.initial_pose.origin;
    chain.middle = nullptr;

    // Sized once: a walk up the parents visits each bone at most once, so it never needs more.
    const int bone_count = p_task->skeleton->get_bone_count();
    Vector<int> chain_ids;
    ERR_FAIL_COND_V(chain_ids.resize(bone_count) != OK, false);

    // With the single end effector that create_task adds, x is 0. ee points into the vector's
    // storage and is kept in the chain tip below, so end_effectors must not be resized once the
    // chain stands.
    const int x = p_task->end_effectors.size() - 1;
    EndEffector *ee = &p_task->end_effectors.write[x];
    // The walk compares bone indices, which works only if the root's index is smaller than the
    // tip's. Together with the range check this also guarantees at least one step, so
    // sub_chain_size ends at 1 or more.
    ERR_FAIL_COND_V(p_task->root_bone >= ee->tip_bone, false);
    ERR_FAIL_INDEX_V(ee->tip_bone, p_task->skeleton->get_bone_count(), false);

    // Stops at the first ancestor not above the root (or -1). More steps than bones means the
    // parents loop back, which a skeleton edited between its update and this walk can hold.
    int sub_chain_size = 0;
    for (int id = ee->tip_bone; id > p_task->root_bone; id = p_task->skeleton->get_bone_parent(id)) {
        ERR_FAIL_COND_V_MSG(sub_chain_size >= bone_count, false,
                            "The parents of bone " + itos(ee->tip_bone) + " loop back on themselves.");
        chain_ids.write[sub_chain_size++] = id;
    }

    // chain_ids runs from the tip at index 0 upwards, so this index counts from the tip. Five
    // collected bones give 2, the third from the tip; two give 1, the bone just below the root.
    const int middle_chain_item_id = int(sub_chain_size * 0.5);

    ChainJoint *sub_chain = &chain.root;
    for (int i = sub_chain_size - 1; i >= 0; i--) {
        const int bone = chain_ids[i];
        ChainJoint *child = nullptr;
        for (int c = sub_chain->children.size() - 1; c >= 0; c--) {
            if (sub_chain->children[c].bone == bone) {
                child = &sub_chain->children.write[c];
                break;
            }
        }
        if (!child) {
            ChainJoint joint;
            joint.bone = bone;
            joint.parent = sub_chain;
            joint.initial_pose = p_task->skeleton->get_bone_global_pose(bone);
            joint.position = joint.initial_pose.origin;
            joint.length = joint.position.distance_to(sub_chain->position);
            // push_back stores a copy, so the walk goes on with the stored element. A parent
            // pointer to the local joint would dangle at the end of this block.
            ERR_FAIL_COND_V(sub_chain->children.push_back(joint), false);
            child = &sub_chain->children.write[sub_chain->children.size() - 1];
        }
        sub_chain = child;
        if (i == middle_chain_item_id) {
            chain.middle = sub_chain;
        }
    }
    // Index 0 means that only the root and the tip exist, with no joint between them for the
    // magnet to pull. solve skips the magnet pass on null.
    if (middle_chain_item_id == 0) {
        chain.middle = nullptr;
    }

    chain.tips.write[x].joint = sub_chain;
    chain.tips.write[x].end_effector = ee;
    return true;
}

// Reads poses without overrides, so each solve starts from the animated pose and not from the
// previous result. The recursion follows the children; length stays as build_chain measured it.
void FabrikInverseKinematic::refresh_chain_poses(Skeleton *p_skeleton, ChainJoint &p_joint) {
    p_joint.initial_pose = p_skeleton->get_bone_global_pose_no_override(p_joint.bone);
    p_joint.position = p_joint.initial_pose.origin;
    for (int i = 0; i < p_joint.children.size(); i++) {
        refresh_chain_poses(p_skeleton, p_joint.children.write[i]);
    }
}

// Repeats a backward and a forward pass until the tip is within min_distance, its distance changes
// by no more than 0.005, or the iterations run out. The result is left in the joints' positions
// and directions for _solved_pose. Magnet mode pulls the middle joint instead of the tip.
void FabrikInverseKinematic::iterate_chain(Task *p_task, bool p_magnet_mode, const Vector3 &p_origin) {
    if (p_task->min_distance >= 10000 || p_task->max_iterations == 0) {
        return;
    }
    Chain &chain = p_task->chain;
    const ChainTip &tip = chain.tips[0];
    int remaining = p_task->max_iterations;
    // Large enough that the first pass is not taken for a stall: a tip 2 units off compares as
    // 9998 against 0.005.
    real_t previous_distance = 10000;
    while (true) {
        ChainJoint *start = nullptr;
        Vector3 target;
        if (p_magnet_mode) {
            start = chain.middle;
            target = chain.magnet_position;
        } else {
            start = tip.joint;
            target = tip.end_effector->local_goal.origin;
        }

        // Take a straight chain at x = 0, 1, 2 with lengths of 1 and a goal at x = 3. Backward,
        // the tip goes to 3, the next joint to 2 and the root to 1; forward, the root returns to 0
        // and the others to 1 and 2. The distance stays 1, so the second pass sees no change and
        // the loop ends.
        if (start) {
            // Backward: from the start joint up to the root, each joint at its length from the
            // one below.
            for (ChainJoint *joint = start; joint; joint = joint->parent) {
                joint->position = target;
                if (joint->parent) {
                    const Vector3 direction = (joint->parent->position - joint->position).normalized();
                    target = joint->position + direction * joint->length;
                }
            }

            // Forward: from the root at the origin down, each child at its length from its parent.
            chain.root.position = p_origin;
            for (ChainJoint *joint = &chain.root; joint->children.size();) {
                ChainJoint &child = joint->children.write[0];
                // The direction is kept because _solved_pose turns the bone towards it. In magnet
                // mode the middle joint still gets its direction, but the child below is not
                // moved, so everything under the middle keeps its place.
                joint->direction = (child.position - joint->position).normalized();
                const Vector3 next = joint->position + joint->direction * child.length;
                if (p_magnet_mode && joint == chain.middle) {
                    break;
                }
                child.position = next;
                joint = &child;
            }
        }

        // The magnet passes never move the tip, so they stop on the tip's distance all the same.
        const real_t distance = tip.joint->position.distance_to(tip.end_effector->local_goal.origin);
        if (distance <= p_task->min_distance) {
            break;
        }
        remaining--;
        // In magnet mode the distance is the same on each pass, so this test ends that mode after
        // at most two passes.
        if (Math::abs(previous_distance - distance) <= 0.005) {
            break;
        }
        if (remaining == 0) {
            break;
        }
        previous_distance = distance;
    }
}

void FabrikInverseKinematic::update_end_effector_goal(Task *p_task, real_t p_blending) {
    const Transform inverse = p_task->skeleton->get_global_transform().affine_inverse();
    EndEffector &ee = p_task->end_effectors.write[0];
    if (p_blending >= 0.99) {
        ee.local_goal = inverse * p_task->goal;
    } else {
        ee.local_goal = p_task->skeleton->get_bone_global_pose_no_override(ee.tip_bone)
                                .interpolate_with(inverse * p_task->goal, p_blending);
    }
}

// Turns the loaded pose by the rotation that takes the original direction to the child onto the
// solved one. From (1, 0, 0) to (0, 1, 0) the axis is (0, 0, 1), the dot product 0 and the angle a
// quarter turn. The tip has no child, so it takes its orientation from the goal.
Transform FabrikInverseKinematic::_solved_pose(Task *p_task, const ChainJoint &p_joint,
                                               bool p_override_tip_basis) {
    Transform pose = p_joint.initial_pose;
    pose.origin = p_joint.position;
    if (p_joint.children.size()) {
        const ChainJoint &child = p_joint.children[0];
        const Vector3 initial_direction =
                (child.initial_pose.origin - p_joint.initial_pose.origin).normalized();
        // Any axis that is not (nearly) zero turns the joint, a coordinate axis included.
        const Vector3 axis = initial_direction.cross(p_joint.direction);
        if (axis.length() > CMP_EPSILON) {
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN; the clamp prevents that.
            const real_t angle = Math::acos(CLAMP(initial_direction.dot(p_joint.direction), -1, 1));
            pose.basis = pose.basis.rotated(axis.normalized(), angle);
        }
    } else {
        const Basis &goal_basis = p_task->end_effectors[0].local_goal.basis;
        pose.basis = p_override_tip_basis ? goal_basis : pose.basis * goal_basis;
    }
    // Scale is stripped first and then taken from the skeleton's pose, so a scaled goal basis does
    // not change the size of the bone.
    pose.basis.orthonormalize();
    pose.basis.scale(p_task->skeleton->get_bone_global_pose(p_joint.bone).basis.get_scale());
    return pose;
}

// The steps depend on their order: poses are reloaded, the goal is converted, the magnet pass
// bends the chain, and the tip pass starts from that bend and pulls the tip to the goal. Overrides
// are written last, from the root down.
void FabrikInverseKinematic::solve(Task *p_task, real_t p_blending, bool p_override_tip_basis,
                                   bool p_use_magnet, const Vector3 &p_magnet_position) {
    ERR_FAIL_NULL(p_task);
    Skeleton *skeleton = p_task->skeleton;
    Chain &chain = p_task->chain;
    // With this little blending each chain joint gets an override of weight 0 that is not
    // persistent, in place of the full-weight one from an earlier solve.
    if (p_blending <= 0.01) {
        for (ChainJoint *joint = &chain.root; joint;
             joint = joint->children.size() ? &joint->children.write[0] : nullptr) {
            skeleton->set_bone_global_pose_override(joint->bone, joint->initial_pose, 0.0, false);
        }
        return;
    }

    refresh_chain_poses(skeleton, chain.root);
    // The root's own override drops to weight 0 before its origin is read, so the chain is pinned
    // where the skeleton puts the root and not where the last solve wrote it.
    skeleton->set_bone_global_pose_override(p_task->root_bone, Transform(), 0.0, false);
    const Vector3 origin = skeleton->get_bone_global_pose(p_task->root_bone).origin;

    update_end_effector_goal(p_task, p_blending);

    // The pull is blended from the middle joint's loaded place: with that joint at height 1, a
    // magnet at 3 and a blend of 0.5 it goes to 2.
    if (p_use_magnet && chain.middle) {
        const Vector3 m = chain.middle->initial_pose.origin;
        chain.magnet_position = m + (p_magnet_position - m) * p_blending;
        iterate_chain(p_task, true, origin);
    }
    iterate_chain(p_task, false, origin);

    for (ChainJoint *joint = &chain.root; joint;
         joint = joint->children.size() ? &joint->children.write[0] : nullptr) {
        skeleton->set_bone_global_pose_override(joint->bone, _solved_pose(p_task, *joint, p_override_tip_basis),
                                                1.0, true);
    }
}

// -- SkeletonIK ------------------------------------------------------------------------------------

SkeletonIK::~SkeletonIK() {
    FabrikInverseKinematic::destroy_task(task);
    task = nullptr;
}

// This lookup can delete the task, so task must be read after the call, not kept from before it.
Skeleton *SkeletonIK::_get_skeleton() {
    if (!skeleton_id) {
        return nullptr;
    }
    Skeleton *skeleton = Object::cast_to<Skeleton>(ObjectDB::get_instance(skeleton_id));
    if (!skeleton) {
        // Gone: the task points into it, so it goes too.
        skeleton_id = 0;
        FabrikInverseKinematic::destroy_task(task);
        task = nullptr;
    }
    return skeleton;
}

Skeleton *SkeletonIK::get_parent_skeleton() const {
    return skeleton_id ? Object::cast_to<Skeleton>(ObjectDB::get_instance(skeleton_id)) : nullptr;
}

// Finds the target once by path and then follows it by id. A freed node clears the id, and the
// path is tried again on the next call. A node outside the tree keeps its id, so it is followed
// again when it returns.
Transform SkeletonIK::_resolve_target_transform() {
    if (!target_node_id && !target_node.is_empty()) {
        if (Spatial *found = Object::cast_to<Spatial>(get_node(target_node))) {
            target_node_id = found->get_instance_id();
        }
    }
    if (target_node_id) {
        Spatial *cached = Object::cast_to<Spatial>(ObjectDB::get_instance(target_node_id));
        if (!cached) {
            target_node_id = 0; // freed: no longer followed until the next lookup
        } else if (cached->is_inside_tree()) {
            return cached->get_global_transform_interpolated();
        }
    }
    return target;
}

// Discards the old task before anything can fail, so task is null whenever the build does not
// succeed.
void SkeletonIK::_rebuild_task() {
    FabrikInverseKinematic::destroy_task(task);
    task = nullptr;
    Skeleton *skeleton = _get_skeleton();
    if (!skeleton) {
        return;
    }
    const Transform goal = _resolve_target_transform();
    const int tip = skeleton->find_bone(String(tip_bone));
    const int root = skeleton->find_bone(String(root_bone));
    task = FabrikInverseKinematic::create_task(skeleton, root, tip, goal);
    if (task) {
        task->max_iterations = max_iterations;
        task->min_distance = min_distance;
    }
}

void SkeletonIK::_refresh_goal() {
    if (task) {
        FabrikInverseKinematic::set_task_goal(task, _resolve_target_transform());
    }
}

// Testing the task alone is not enough: its raw skeleton pointer is valid only while the skeleton
// lives, which _get_skeleton checks by id.
void SkeletonIK::_run_solver() {
    if (task && _get_skeleton()) {
        FabrikInverseKinematic::solve(task, interpolation, override_tip_basis, use_magnet, magnet);
    }
}

// A followed node can move, so its transform is read before each solve. Without an id the goal
// stays as the last setter or rebuild stored it.
void SkeletonIK::_solve_frame() {
    if (target_node_id) {
        _refresh_goal();
    }
    _run_solver();
}

void SkeletonIK::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            Skeleton *parent = Object::cast_to<Skeleton>(get_parent());
            skeleton_id = parent ? parent->get_instance_id() : 0;
            set_process_priority(1);
            _rebuild_task();
        } break;
        case NOTIFICATION_EXIT_TREE:
            // The skeleton stays known: the task is built again for it.
            _rebuild_task();
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            _solve_frame();
            break;
        default:
            break;
    }
}

// Offers the skeleton's bones as choices for the two bone properties. Bones named hip and knee
// give the hint string "--,hip,knee".
void SkeletonIK::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "root_bone" && r_property.name != "tip_bone") {
        return;
    }
    Skeleton *skeleton = get_parent_skeleton();
    if (!skeleton) {
        r_property.hint = PROPERTY_HINT_NONE;
        r_property.hint_string = "";
        return;
    }
    String names = "--";
    for (int i = 0; i < skeleton->get_bone_count(); i++) {
        names += "," + skeleton->get_bone_name(i);
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    r_property.hint_string = names;
}

// Both bone setters rebuild at once. While only one name is valid the build fails and leaves the
// task null; setting the other then builds it.
void SkeletonIK::set_root_bone(const StringName &p_root_bone) {
    root_bone = p_root_bone;
    _rebuild_task();
}

void SkeletonIK::set_tip_bone(const StringName &p_tip_bone) {
    tip_bone = p_tip_bone;
    _rebuild_task();
}

void SkeletonIK::set_target_transform(const Transform &p_target) {
    target = p_target;
    _refresh_goal();
}

// The cached id belongs to the old path; unless it is cleared, the node would go on following the
// former target.
void SkeletonIK::set_target_node(const NodePath &p_node) {
    target_node = p_node;
    target_node_id = 0;
    _refresh_goal();
}

bool SkeletonIK::is_running() const {
    return is_processing_internal();
}

// Continuous mode only switches processing on, so the first solve comes with the next internal
// process notification. One-time mode solves inside this call.
void SkeletonIK::start(bool p_one_time) {
    if (!p_one_time) {
        set_process_internal(true);
        return;
    }
    set_process_internal(false);
    _solve_frame();
}

// The overrides are persistent, so halting the process alone would leave the skeleton bent.
void SkeletonIK::stop() {
    set_process_internal(false);
    if (Skeleton *skeleton = _get_skeleton()) {
        skeleton->clear_bones_global_pose_override();
    }
}

// Properties name their accessors by string, so a renamed method must be changed in both places.
// The interpolation range is only a hint: set_interpolation stores any value.
void SkeletonIK::_bind_methods() {
    ClassDB::bind_method("set_root_bone", &SkeletonIK::set_root_bone);
    ClassDB::bind_method("get_root_bone", &SkeletonIK::get_root_bone);
    ClassDB::bind_method("set_tip_bone", &SkeletonIK::set_tip_bone);
    ClassDB::bind_method("get_tip_bone", &SkeletonIK::get_tip_bone);
    ClassDB::bind_method("set_interpolation", &SkeletonIK::set_interpolation);
    ClassDB::bind_method("get_interpolation", &SkeletonIK::get_interpolation);
    ClassDB::bind_method("set_target_transform", &SkeletonIK::set_target_transform);
    ClassDB::bind_method("get_target_transform", &SkeletonIK::get_target_transform);
    ClassDB::bind_method("set_target_node", &SkeletonIK::set_target_node);
    ClassDB::bind_method("get_target_node", &SkeletonIK::get_target_node);
    ClassDB::bind_method("set_override_tip_basis", &SkeletonIK::set_override_tip_basis);
    ClassDB::bind_method("is_override_tip_basis", &SkeletonIK::is_override_tip_basis);
    ClassDB::bind_method("set_use_magnet", &SkeletonIK::set_use_magnet);
    ClassDB::bind_method("is_using_magnet", &SkeletonIK::is_using_magnet);
    ClassDB::bind_method("set_magnet_position", &SkeletonIK::set_magnet_position);
    ClassDB::bind_method("get_magnet_position", &SkeletonIK::get_magnet_position);
    ClassDB::bind_method("get_parent_skeleton", &SkeletonIK::get_parent_skeleton);
    ClassDB::bind_method("is_running", &SkeletonIK::is_running);
    ClassDB::bind_method("set_min_distance", &SkeletonIK::set_min_distance);
    ClassDB::bind_method("get_min_distance", &SkeletonIK::get_min_distance);
    ClassDB::bind_method("set_max_iterations", &SkeletonIK::set_max_iterations);
    ClassDB::bind_method("get_max_iterations", &SkeletonIK::get_max_iterations);
    ClassDB::bind_method("start", &SkeletonIK::start, false);
    ClassDB::bind_method("stop", &SkeletonIK::stop);

    const StringName cls = "SkeletonIK";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "root_bone"), "set_root_bone", "get_root_bone");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "tip_bone"), "set_tip_bone", "get_tip_bone");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "interpolation", PROPERTY_HINT_RANGE, "0,1,0.001"),
                          "set_interpolation", "get_interpolation");
    ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "target"), "set_target_transform",
                          "get_target_transform");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "override_tip_basis"), "set_override_tip_basis",
                          "is_override_tip_basis");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_magnet"), "set_use_magnet", "is_using_magnet");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "magnet"), "set_magnet_position",
                          "get_magnet_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "target_node"), "set_target_node",
                          "get_target_node");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min_distance"), "set_min_distance", "get_min_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_iterations"), "set_max_iterations",
                          "get_max_iterations");
}
