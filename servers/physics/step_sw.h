#ifndef VEXEL_STEP_SW_H
#define VEXEL_STEP_SW_H

// One simulation step of a space: forces, pairs, islands, constraint solving, motion, sleep.

#include "core/templates/local_vector.h"

class SpaceSW;
class BodySW;
class ConstraintSW;

class StepSW {
    // Scratch of the step, kept between steps so it does not allocate once warm.
    LocalVector<BodySW *> island_bodies;
    LocalVector<ConstraintSW *> island_constraints;
    LocalVector<int> island_starts; // per island: first body, first constraint
    LocalVector<BodySW *> body_stack;
    LocalVector<ConstraintSW *> solve_list;
    LocalVector<BodySW *> active_bodies;

    void _build_islands(uint64_t p_step);

public:
    // Solver passes are clamped to these so a stray setting cannot stall the frame.
    static constexpr int MAX_ITERATIONS = 256;

    void step(SpaceSW *p_space, float p_delta, int p_iterations, uint64_t p_step);
};

#endif // VEXEL_STEP_SW_H
