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

class Skeleton;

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

#endif // VEXEL_SKELETON_IK_H
