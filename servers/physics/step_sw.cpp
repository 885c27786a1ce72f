#include "servers/physics/step_sw.h"

#include "core/os/os.h"
#include "servers/physics/space_sw.h"

namespace {

uint64_t now_usec() {
    return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

// Constraints are found through the bodies' lists, in no fixed order; solving them in creation
// order instead makes a scene come out the same on every run. Pairs and joints are numbered apart:
// at an equal number the pair goes first, so the order is total.
_FORCE_INLINE_ uint64_t creation_key(const ConstraintSW *p_constraint) {
    return (p_constraint->get_serial() << 1) | (p_constraint->is_contact_pair() ? 0 : 1);
}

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

namespace {

bool takes_part(const BodySW *p_body, const SpaceSW *p_space, uint64_t p_step) {
    // A joint keeps its bodies across space changes; one left in another space (or none) is not
    // this space's to move or put to sleep.
    return p_body->get_island_step() != p_step && is_dynamic(p_body) && p_body->get_space() == p_space;
}

} // namespace

void StepSW::_gather(BodySW *p_body, uint64_t p_step) {
    // Walked with an explicit stack: a long chain of jointed bodies must not recurse.
    body_stack.clear();
    p_body->set_island_step(p_step);
    body_stack.push_back(p_body);
    while (body_stack.size()) {
        BodySW *b = body_stack[body_stack.size() - 1];
        body_stack.resize(body_stack.size() - 1);
        b->set_island_index(island_bodies.size());
        island_parent.push_back(island_bodies.size());
        island_bodies.push_back(b);
        const BodySW::ConstraintMap &links = b->get_constraint_map();
        for (uint32_t l = 0; l < links.size(); l++) {
            ConstraintSW *c = links[l].constraint;
            if (c->get_island_step() == p_step) {
                continue;
            }
            c->set_island_step(p_step);
            pending.push_back(c);
            // A sleeping body near an awake one joins only when a contact's setup finds the two
            // touching (which wakes it); a joint carries its sleeping bodies along at once.
            if (c->is_contact_pair()) {
                continue;
            }
            for (int i = 0; i < c->get_body_count(); i++) {
                BodySW *other = c->get_body_ptr()[i];
                if (i == links[l].index || !takes_part(other, b->get_space(), p_step)) {
                    continue;
                }
                other->set_island_step(p_step);
                body_stack.push_back(other);
            }
        }
    }
}

void StepSW::_sort_by_creation(LocalVector<ConstraintSW *> &p_list) {
    // A radix sort: a big pile holds thousands of constraints, and sorting them by comparison
    // each step cost as much as a tenth of the solve.
    keyed.clear();
    for (uint32_t i = 0; i < p_list.size(); i++) {
        keyed.push_back({creation_key(p_list[i]), p_list[i]});
    }
    const RadixEntry<ConstraintSW *> *in_order = radix_sort(keyed, keyed_scratch);
    for (uint32_t i = 0; i < p_list.size(); i++) {
        p_list[i] = in_order[i].value;
    }
}

void StepSW::_setup_constraints(const SpaceSW *p_space, float p_delta, uint64_t p_step) {
    // Rounds: first the constraints of the awake bodies, then those of the bodies the previous
    // round woke, until no setup wakes another body. Each round goes in creation order.
    int rounds = 0;
    while (pending.size()) {
        rounds++;
        _sort_by_creation(pending);
        const uint32_t first = island_constraints.size();
        for (uint32_t i = 0; i < pending.size(); i++) {
            island_constraints.push_back(pending[i]);
        }
        pending.clear();
        for (uint32_t i = first; i < island_constraints.size(); i++) {
            prefetch(island_constraints, i);
            if (island_constraints[i]->setup(p_delta)) {
                solve_list.push_back(island_constraints[i]);
            }
        }
        const uint32_t last = island_constraints.size();
        for (uint32_t i = first; i < last; i++) {
            const ConstraintSW *c = island_constraints[i];
            for (int k = 0; k < c->get_body_count(); k++) {
                BodySW *b = c->get_body_ptr()[k];
                if (b->is_active() && takes_part(b, p_space, p_step)) {
                    _gather(b, p_step);
                }
            }
        }
    }
    if (rounds > 1) {
        _sort_by_creation(solve_list);
    }
}

uint32_t StepSW::_island_root(uint32_t p_member) {
    while (island_parent[p_member] != p_member) {
        island_parent[p_member] = island_parent[island_parent[p_member]];
        p_member = island_parent[p_member];
    }
    return p_member;
}

void StepSW::_join(const ConstraintSW *p_constraint, uint64_t p_step) {
    int32_t root = -1;
    for (int i = 0; i < p_constraint->get_body_count(); i++) {
        const BodySW *b = p_constraint->get_body_ptr()[i];
        // Members carry this step's mark; static and kinematic bodies never do, and separate islands.
        if (b->get_island_step() != p_step || !is_dynamic(b)) {
            continue;
        }
        const uint32_t r = _island_root(b->get_island_index());
        if (root < 0) {
            root = (int32_t)r;
        } else if (r != (uint32_t)root) {
            island_parent[r] = (uint32_t)root;
        }
    }
}

int StepSW::_build_islands(uint64_t p_step) {
    // Islands join bodies through the contacts that touch this step and through every joint: bodies
    // that merely come near each other sleep apart.
    for (uint32_t i = 0; i < solve_list.size(); i++) {
        _join(solve_list[i], p_step);
    }
    for (uint32_t i = 0; i < island_constraints.size(); i++) {
        if (!island_constraints[i]->is_contact_pair()) {
            _join(island_constraints[i], p_step);
        }
    }
    int count = 0;
    for (uint32_t i = 0; i < island_bodies.size(); i++) {
        if (_island_root(i) == i) {
            count++;
        }
    }
    return count;
}

void StepSW::_solve_constraints(float p_delta, int p_iterations) {
    bool contacts_only = true;
    for (uint32_t i = 0; i < solve_list.size() && contacts_only; i++) {
        contacts_only = solve_list[i]->is_contact_pair() && solve_list[i]->get_solve_passes() == 1;
    }
    if (!contacts_only) {
        for (int it = 0; it < p_iterations; it++) {
            for (uint32_t i = 0; i < solve_list.size(); i++) {
                prefetch(solve_list, i);
                ConstraintSW *c = solve_list[i];
                for (int p = 0; p < c->get_solve_passes(); p++) {
                    c->solve(p_delta);
                }
            }
        }
        return;
    }
    // Contact pairs only: solved on packed copies (see BodyPairSW::SolverBody).
    solver_pass++;
    solver_bodies.clear();
    solver_contacts.clear();
    solver_pairs.clear();
    for (uint32_t i = 0; i < solve_list.size(); i++) {
        prefetch(solve_list, i);
        static_cast<BodyPairSW *>(solve_list[i])->pack(solver_pass, solver_bodies, solver_contacts, solver_pairs);
    }
    for (int it = 0; it < p_iterations; it++) {
        BodyPairSW::solve_packed(solver_pairs.ptr(), solver_pairs.size(), solver_contacts.ptr(), solver_bodies.ptr());
    }
    BodyPairSW::unpack(solver_pairs.ptr(), solver_pairs.size(), solver_contacts.ptr(), solver_bodies.ptr(),
                       solver_bodies.size());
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
    island_bodies.clear();
    island_parent.clear();
    island_constraints.clear();
    pending.clear();
    solve_list.clear();
    for (const SelfList<BodySW> *b = p_space->get_active_body_list().first(); b; b = b->next()) {
        BodySW *body = b->self();
        if (body->get_island_step() != p_step && is_dynamic(body)) {
            _gather(body, p_step);
        }
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_end - profile_begin);
    profile_begin = profile_end;

    // Setup: a constraint that refuses (nothing to solve, or no mass to solve against) is left out.
    if (moving) {
        _setup_constraints(p_space, p_delta, p_step);
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_end - profile_begin);
    profile_begin = profile_end;

    _solve_constraints(p_delta, iterations);
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_end - profile_begin);
    profile_begin = profile_end;

    // Islands are known once setup has found what touches.
    p_space->set_island_count(_build_islands(p_step));

    // Motion and sleep.
    active_bodies.clear();
    for (const SelfList<BodySW> *b = p_space->get_active_body_list().first(); b; b = b->next()) {
        active_bodies.push_back(b->self());
    }
    if (moving) {
        for (uint32_t i = 0; i < active_bodies.size(); i++) {
            active_bodies[i]->integrate_velocities(p_delta);
        }
        // Every member is tested, so each timer moves on even once its island must stay awake.
        island_can_sleep.resize(island_bodies.size());
        for (uint32_t i = 0; i < island_bodies.size(); i++) {
            island_can_sleep[i] = 1;
        }
        for (uint32_t i = 0; i < island_bodies.size(); i++) {
            if (!island_bodies[i]->sleep_test(p_delta, p_space->get_body_linear_velocity_sleep_threshold(),
                                              p_space->get_body_angular_velocity_sleep_threshold(),
                                              p_space->get_body_time_to_sleep())) {
                island_can_sleep[_island_root(i)] = 0;
            }
        }
        for (uint32_t i = 0; i < island_bodies.size(); i++) {
            if (!island_can_sleep[_island_root(i)]) {
                continue;
            }
            BodySW *b = island_bodies[i];
            b->set_linear_velocity(Vector3());
            b->set_angular_velocity(Vector3());
            b->set_active(false);
        }
    }
    profile_end = now_usec();
    p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_end - profile_begin);

    p_space->update();
    p_space->unlock();
}
