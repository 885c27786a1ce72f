#include "servers/physics/step_sw.h"

#include "core/os/os.h"
#include "servers/physics/space_sw.h"

namespace {

uint64_t now_usec() {
    return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

// Constraints are found through maps ordered by address; solving them in creation order instead
// makes a scene come out the same on every run.
struct SerialOrder {
    bool operator()(const ConstraintSW *p_a, const ConstraintSW *p_b) const { return p_a->get_serial() < p_b->get_serial(); }
};

bool is_dynamic(const BodySW *p_body) {
    return p_body->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC;
}

// Constraints live apart on the heap, and the setup and solve loops touch thousands of them in
// turn: asking for the one a few places ahead hides most of the wait for its first line.
constexpr uint32_t PREFETCH_AHEAD = 4;

_FORCE_INLINE_ void prefetch(const LocalVector<ConstraintSW *> &p_list, uint32_t p_index) {
#if defined(__GNUC__) || defined(__clang__)
    if (p_index + PREFETCH_AHEAD < p_list.size()) {
        __builtin_prefetch(p_list[p_index + PREFETCH_AHEAD]);
    }
#else
    (void)p_list;
    (void)p_index;
#endif
}

} // namespace

void StepSW::_build_islands(uint64_t p_step) {
    island_bodies.clear();
    island_constraints.clear();
    island_starts.clear();
    // Walked with an explicit stack: a long chain of touching bodies must not recurse.
    for (uint32_t a = 0; a < active_bodies.size(); a++) {
        BodySW *start = active_bodies[a];
        if (start->get_island_step() == p_step || !is_dynamic(start)) {
            continue;
        }
        island_starts.push_back((int)island_bodies.size());
        island_starts.push_back((int)island_constraints.size());
        body_stack.clear();
        start->set_island_step(p_step);
        body_stack.push_back(start);
        while (body_stack.size()) {
            BodySW *b = body_stack[body_stack.size() - 1];
            body_stack.resize(body_stack.size() - 1);
            island_bodies.push_back(b);
            for (const Map<ConstraintSW *, int>::Element *e = b->get_constraint_map().front(); e; e = e->next()) {
                ConstraintSW *c = e->key();
                if (c->get_island_step() == p_step) {
                    continue;
                }
                c->set_island_step(p_step);
                island_constraints.push_back(c);
                for (int i = 0; i < c->get_body_count(); i++) {
                    BodySW *other = c->get_body_ptr()[i];
                    // A joint keeps its bodies across space changes; one left in another space
                    // (or none) is not this space's to move or put to sleep.
                    if (i == e->get() || other->get_island_step() == p_step || !is_dynamic(other) ||
                        other->get_space() != start->get_space()) {
                        continue;
                    }
                    other->set_island_step(p_step);
                    body_stack.push_back(other);
                }
            }
        }
    }
    island_starts.push_back((int)island_bodies.size());
    island_starts.push_back((int)island_constraints.size());
    island_constraints.sort_custom<SerialOrder>();
}

void StepSW::step(SpaceSW *p_space, float p_delta, int p_iterations, uint64_t p_step) {
    p_space->lock();
    p_space->set_step(p_delta);
    p_space->reset_debug_contacts();
    // A zero (or negative) step moves nothing and must not divide by itself.
    const bool moving = p_delta > 0.0f && Math::is_finite(p_delta);
    const int iterations = CLAMP(p_iterations, 1, MAX_ITERATIONS);

    uint64_t profile_begin = now_usec();
    p_space->setup();

    // Forces.
    active_bodies.clear();
    for (const SelfList<BodySW> *b = p_space->get_active_body_list().first(); b; b = b->next()) {
        active_bodies.push_back(b->self());
    }
    if (moving) {
        for (uint32_t i = 0; i < active_bodies.size(); i++) {
            active_bodies[i]->integrate_forces(p_delta);
        }
    }
    p_space->set_active_objects((int)active_bodies.size());
    uint64_t profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_end - profile_begin);
    profile_begin = profile_end;

    // Pairs and islands.
    p_space->update();
    for (const Set<ConstraintSW *>::Element *e = p_space->get_area_pairs().front(); e; e = e->next()) {
        // Area pairs report through the areas; setup never asks to be solved.
        (void)e->get()->setup(p_delta);
    }
    // Bodies woken by the new pairs join this step.
    active_bodies.clear();
    for (const SelfList<BodySW> *b = p_space->get_active_body_list().first(); b; b = b->next()) {
        active_bodies.push_back(b->self());
    }
    _build_islands(p_step);
    const int island_count = (int)island_starts.size() / 2 - 1;
    p_space->set_island_count(island_count);
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_end - profile_begin);
    profile_begin = profile_end;

    // Setup: a constraint that refuses (nothing to solve, or no mass to solve against) is left out.
    solve_list.clear();
    if (moving) {
        for (uint32_t i = 0; i < island_constraints.size(); i++) {
            prefetch(island_constraints, i);
            if (island_constraints[i]->setup(p_delta)) {
                solve_list.push_back(island_constraints[i]);
            }
        }
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_end - profile_begin);
    profile_begin = profile_end;

    for (int it = 0; it < iterations; it++) {
        for (uint32_t i = 0; i < solve_list.size(); i++) {
            prefetch(solve_list, i);
            ConstraintSW *c = solve_list[i];
            for (int p = 0; p < c->get_solve_passes(); p++) {
                c->solve(p_delta);
            }
        }
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_end - profile_begin);
    profile_begin = profile_end;

    // Motion and sleep.
    active_bodies.clear();
    for (const SelfList<BodySW> *b = p_space->get_active_body_list().first(); b; b = b->next()) {
        active_bodies.push_back(b->self());
    }
    if (moving) {
        for (uint32_t i = 0; i < active_bodies.size(); i++) {
            active_bodies[i]->integrate_velocities(p_delta);
        }
        for (int island = 0; island < island_count; island++) {
            const int begin = island_starts[island * 2];
            const int end = island_starts[island * 2 + 2];
            bool can_sleep = true;
            for (int i = begin; i < end; i++) {
                BodySW *b = island_bodies[i];
                if (!b->sleep_test(p_delta, p_space->get_body_linear_velocity_sleep_threshold(),
                                   p_space->get_body_angular_velocity_sleep_threshold(),
                                   p_space->get_body_time_to_sleep())) {
                    can_sleep = false;
                }
            }
            if (!can_sleep) {
                continue;
            }
            for (int i = begin; i < end; i++) {
                BodySW *b = island_bodies[i];
                b->set_linear_velocity(Vector3());
                b->set_angular_velocity(Vector3());
                b->set_active(false);
            }
        }
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_end - profile_begin);

    p_space->update();
    p_space->unlock();
}
