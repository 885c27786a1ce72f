#ifndef VEXEL_SKELETON_IK_H
#define VEXEL_SKELETON_IK_H

// FabrikInverseKinematic: solves one inverse-kinematics chain of a Skeleton by forward and
// backward reaching passes over the joint positions, then writes every joint of the chain back as
// a persistent global pose override of full weight. The solver keeps no state of its own: every
// operation is a static function of a task, which owns its joint tree.
//
// Positions and transforms inside a task are in the skeleton's space (the space of bone global
// poses), except the task's goal, which is in world space.

#include "core/math/transform.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "scene/main/node.h"

class Skeleton;
class Spatial;

class FabrikInverseKinematic {
public:
    struct EndEffector {
        int tip_bone = -1;
        Transform local_goal; // skeleton space; recomputed by every solve that blends
    };

    struct ChainJoint {
        // In a single chain at most one child. Never resized once the chain is built, so the
        // parent pointers into it stay valid.
        Vector<ChainJoint> children;
        ChainJoint *parent = nullptr; // null only for the root
        int bone = -1;
        real_t length = 0; // to the parent, measured when the joint is made
        Transform initial_pose;
        Vector3 position;
        Vector3 direction; // towards the first child; never written for the tip
    };

    struct ChainTip {
        ChainJoint *joint = nullptr;
        EndEffector *end_effector = nullptr;
    };

    struct Chain {
        ChainJoint root;
        ChainJoint *middle = nullptr; // the joint the magnet pulls; null when there is none
        Vector<ChainTip> tips;
        Vector3 magnet_position;
    };

    struct Task : public RID_Data {
        Skeleton *skeleton = nullptr; // not owned
        Chain chain;
        real_t min_distance = 0.01;
        int max_iterations = 10;
        int root_bone = -1;
        Vector<EndEffector> end_effectors; // exactly one in this system
        Transform goal;                    // world space
    };

private:
    static void update_end_effector_goal(Task *p_task, real_t p_blending);
    // The orientation a joint gets from having moved, written with the skeleton's scale.
    static Transform _solved_pose(Task *p_task, const ChainJoint &p_joint, bool p_override_tip_basis);

public:
    // Null, after a report, when the chain cannot be built.
    static Task *create_task(Skeleton *p_skeleton, int p_root_bone, int p_tip_bone,
                             const Transform &p_goal);
    static void destroy_task(Task *p_task);
    static void set_task_goal(Task *p_task, const Transform &p_goal);
    static bool build_chain(Task *p_task);
    static void refresh_chain_poses(Skeleton *p_skeleton, ChainJoint &p_joint);
    static void iterate_chain(Task *p_task, bool p_magnet_mode, const Vector3 &p_origin);
    static void solve(Task *p_task, real_t p_blending, bool p_override_tip_basis, bool p_use_magnet,
                      const Vector3 &p_magnet_position);

};

// SkeletonIK: a child of a Skeleton that bends the chain from root_bone to tip_bone towards a
// target each idle frame while running (start), or once (start(true)), leaving the result in the
// skeleton as global pose overrides; stop clears every override of the skeleton.
//
// The skeleton and the target node are held by instance id and resolved at every use: either may
// be freed while this node lives (the node can be taken out of its skeleton and kept). A target
// that is gone counts as no target (the goal falls back to `target`); a skeleton that is gone
// drops the task.
class SkeletonIK : public Node {
    VXCLASS(SkeletonIK, Node);

    StringName root_bone;
    StringName tip_bone;
    real_t interpolation = 1.0;
    Transform target; // world space; used while no target node is found
    NodePath target_node;
    bool override_tip_basis = true;
    bool use_magnet = false;
    Vector3 magnet; // skeleton space
    real_t min_distance = 0.01; // copied into the next task built
    int max_iterations = 10;    // copied into the next task built

    ObjectID skeleton_id = 0;    // the parent Skeleton met on entering the tree; 0 for none
    ObjectID target_node_id = 0; // the Spatial last found at target_node; 0 until found
    FabrikInverseKinematic::Task *task = nullptr; // owned; null while the chain cannot be built

    Skeleton *_get_skeleton();
    Transform _resolve_target_transform();
    void _rebuild_task();
    void _refresh_goal();
    void _run_solver();
    void _solve_frame();

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_root_bone(const StringName &p_root_bone);
    StringName get_root_bone() const { return root_bone; }
    void set_tip_bone(const StringName &p_tip_bone);
    StringName get_tip_bone() const { return tip_bone; }
    void set_interpolation(real_t p_interpolation) { interpolation = p_interpolation; }
    real_t get_interpolation() const { return interpolation; }
    void set_target_transform(const Transform &p_target);
    Transform get_target_transform() const { return target; }
    void set_target_node(const NodePath &p_node);
    NodePath get_target_node() const { return target_node; }
    void set_override_tip_basis(bool p_override) { override_tip_basis = p_override; }
    bool is_override_tip_basis() const { return override_tip_basis; }
    void set_use_magnet(bool p_use) { use_magnet = p_use; }
    bool is_using_magnet() const { return use_magnet; }
    void set_magnet_position(const Vector3 &p_position) { magnet = p_position; }
    Vector3 get_magnet_position() const { return magnet; }
    void set_min_distance(real_t p_distance) { min_distance = p_distance; }
    real_t get_min_distance() const { return min_distance; }
    void set_max_iterations(int p_iterations) { max_iterations = p_iterations; }
    int get_max_iterations() const { return max_iterations; }

    // Null when the parent met on entering the tree was no Skeleton, or has been freed since.
    Skeleton *get_parent_skeleton() const;
    bool is_running() const;
    // Without p_one_time: solve every idle frame from now on. With it: stop running, solve once.
    void start(bool p_one_time = false);
    void stop();

    // Read-only view for tests and tools: the current task, null when there is none.
    const FabrikInverseKinematic::Task *get_task() const { return task; }

    SkeletonIK() = default;
    ~SkeletonIK() override;
};

#endif // VEXEL_SKELETON_IK_H
