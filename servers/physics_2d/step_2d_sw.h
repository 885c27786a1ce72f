#ifndef VEXEL_STEP_2D_SW_H
#define VEXEL_STEP_2D_SW_H

// One step of one 2D space: mass updates, force integration, islands of bodies and their
// constraints, constraint set-up and solving, velocity integration and sleeping. Islands are
// chained through the bodies and constraints themselves; the step counter marks what this step has
// already visited, so nothing is cleared between steps.

#include "core/templates/local_vector.h"
#include "core/templates/radix_sort.h"
#include "core/math/math_defs.h"
#include "core/typedefs.h"
#include "servers/physics_2d/body_pair_2d_sw.h"

class Space2DSW;
class Body2DSW;
class Constraint2DSW;

class Step2DSW {
    uint64_t _step = 1;
    LocalVector<Body2DSW *> body_stack; // the island fill's work list; kept to spare allocations
    // This step's constraints by island (island_ends[k]: one past island k's last), and those left
    // to solve after set-up, by island in the order they are solved.
    LocalVector<Constraint2DSW *> constraints;
    LocalVector<uint32_t> island_ends;
    LocalVector<Constraint2DSW *> active_constraints;
    LocalVector<uint32_t> active_island_ends;
    LocalVector<Constraint2DSW *> island_constraints; // the island being solved, in creation order
    // The island's constraints keyed by their creation number, for sorting without reading the
    // constraints themselves; the second list is the sort's scratch.
    LocalVector<RadixEntry<Constraint2DSW *>> keyed, keyed_scratch;
    // The packed solve of an island of contact pairs (its bodies' states, its active contacts) and
    // its number, which marks the bodies already given a slot.
    LocalVector<BodyPair2DSW::SolverBody> solver_bodies;
    LocalVector<BodyPair2DSW::SolverContact> solver_contacts;
    uint64_t solver_pass = 0;

    void _populate_island(Body2DSW *p_body, Body2DSW **p_island);
    void _solve_island(Constraint2DSW *const *p_island, uint32_t p_count, int p_iterations, real_t p_delta);
    void _check_suspend(Body2DSW *p_island, real_t p_delta);

public:
    // A step length of zero or less (a paused time scale) moves nothing: the step is skipped.
    void step(Space2DSW *p_space, real_t p_delta, int p_iterations);
    uint64_t get_step_count() const { return _step; }
};

#endif // VEXEL_STEP_2D_SW_H
