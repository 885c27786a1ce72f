#ifndef VEXEL_STEP_SW_H
#define VEXEL_STEP_SW_H

// One simulation step of a space: forces, pairs, islands, constraint solving, motion, sleep.

#include "core/templates/local_vector.h"
#include "core/templates/radix_sort.h"
#include "servers/physics/body_pair_sw.h"

class SpaceSW;
class BodySW;
class ConstraintSW;

class StepSW {
    // Scratch of the step, kept between steps so it does not allocate once warm.
    LocalVector<BodySW *> island_bodies;            // this step's members; a body's island_index is its place
    LocalVector<uint32_t> island_parent;            // per member: union-find link toward its island's root
    LocalVector<uint8_t> island_can_sleep;          // per root member: whether its island may sleep
    LocalVector<ConstraintSW *> island_constraints; // every constraint set up this step
    LocalVector<ConstraintSW *> pending;            // constraints gathered for the next round of setup
    LocalVector<BodySW *> body_stack;
    LocalVector<ConstraintSW *> solve_list;         // those whose setup found something to solve
    LocalVector<BodySW *> active_bodies;
    // The packed contact solve (see BodyPairSW::SolverBody).
    uint64_t solver_pass = 0;
    LocalVector<BodyPairSW::SolverBody> solver_bodies;
    LocalVector<BodyPairSW::SolverContact> solver_contacts;
    LocalVector<BodyPairSW::SolverPair> solver_pairs;
    // The sort by creation: constraints keyed by their creation order, and the sort's scratch.
    LocalVector<RadixEntry<ConstraintSW *>> keyed, keyed_scratch;

    void _gather(BodySW *p_body, uint64_t p_step);
    void _sort_by_creation(LocalVector<ConstraintSW *> &p_list);
    void _setup_constraints(const SpaceSW *p_space, float p_delta, uint64_t p_step);
    uint32_t _island_root(uint32_t p_member);
    void _join(const ConstraintSW *p_constraint, uint64_t p_step);
    int _build_islands(uint64_t p_step);
    void _solve_constraints(float p_delta, int p_iterations);

public:
    // Solver passes are clamped to these so a stray setting cannot stall the frame.
    static constexpr int MAX_ITERATIONS = 256;

    void step(SpaceSW *p_space, float p_delta, int p_iterations, uint64_t p_step);
};

#endif // VEXEL_STEP_SW_H
