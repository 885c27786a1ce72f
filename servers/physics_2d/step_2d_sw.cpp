#include "servers/physics_2d/step_2d_sw.h"

#include "core/os/os.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

namespace {

// Phase timings; zero where there is no OS (the engine's own tools and tests).
uint64_t ticks_usec() {
    const OS *os = OS::get_singleton();
    return os ? os->get_ticks_usec() : 0;
}

// Asks for the first five cache lines of a constraint: a contact pair's whole record (its bodies'
// pointers, its contacts), which set-up and solving read.
_FORCE_INLINE_ void _prefetch_record(const Constraint2DSW *p_constraint) {
    const char *record = reinterpret_cast<const char *>(p_constraint);
    for (int line = 0; line < 5; line++) {
        __builtin_prefetch(record + 64 * line);
    }
}

const uint32_t ahead_packing = 4;

} // namespace

void Step2DSW::_populate_island(Body2DSW *p_body, Body2DSW **p_island) {
    // An explicit work list: a pile or chain of bodies can be as deep as the world is large.
    body_stack.clear();
    p_body->set_island_step(_step);
    body_stack.push_back(p_body);
    while (body_stack.size()) {
        Body2DSW *b = body_stack[body_stack.size() - 1];
        body_stack.resize(body_stack.size() - 1);
        b->set_island_next(*p_island);
        *p_island = b;

        const Body2DSW::ConstraintMap &links = b->get_constraint_map();
        for (uint32_t l = 0; l < links.size(); l++) {
            const Body2DSW::ConstraintLink &link = links[l];
            Constraint2DSW *c = link.constraint;
            if (c->get_island_step() == _step) {
                continue;
            }
            c->set_island_step(_step);
            constraints.push_back(c);

            for (int i = 0; i < c->get_body_count(); i++) {
                if (i == link.index) {
                    continue;
                }
                Body2DSW *other = c->get_body_ptr()[i];
                // A joint may reach a body of another space, or of none: that body is not this
                // step's to integrate or put to sleep.
                if (other->get_island_step() == _step || other->get_mode() == Physics2DServer::BODY_MODE_STATIC ||
                    other->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC || other->get_space() != b->get_space()) {
                    continue;
                }
                other->set_island_step(_step);
                body_stack.push_back(other);
            }
        }
    }
}

void Step2DSW::_solve_island(Constraint2DSW *const *p_island, uint32_t p_count, int p_iterations, real_t p_delta) {
    // Solved in creation order: the fill's order hops around the pile, and sequential impulses
    // need a coherent sweep to carry a tall stack's weight in a few passes (a 20-row pyramid
    // collapses in fill order at 8 passes and stands in creation order).
    // Creation numbers are unique, so the order is the one any sort gives. A radix sort over the
    // bytes in which the island's numbers differ: a big pile's island holds thousands of
    // constraints, and comparison sorting them each step cost more than a tenth of the solve.
    keyed.clear();
    for (uint32_t j = 0; j < p_count; j++) {
        keyed.push_back({p_island[j]->get_serial(), p_island[j]});
    }
    const RadixEntry<Constraint2DSW *> *in_order = radix_sort(keyed, keyed_scratch);
    const uint32_t count = keyed.size();
    island_constraints.resize(count);
    Constraint2DSW **sorted = island_constraints.ptr();
    for (uint32_t j = 0; j < count; j++) {
        sorted[j] = in_order[j].value;
    }
    bool contacts_only = true;
    for (uint32_t j = 0; j < count && contacts_only; j++) {
        contacts_only = sorted[j]->is_contact_pair();
    }
    if (contacts_only) {
        // Contact pairs only: solved on packed copies (see BodyPair2DSW::SolverContact).
        solver_pass++;
        solver_bodies.clear();
        solver_contacts.clear();
        for (uint32_t j = 0; j < count; j++) {
            if (j + ahead_packing < count) {
                _prefetch_record(sorted[j + ahead_packing]);
            }
            static_cast<BodyPair2DSW *>(sorted[j])->pack_contacts(solver_pass, solver_bodies, solver_contacts);
        }
        for (int i = 0; i < p_iterations; i++) {
            BodyPair2DSW::solve_packed(solver_contacts.ptr(), solver_contacts.size(), solver_bodies.ptr());
        }
        BodyPair2DSW::unpack(solver_contacts.ptr(), solver_contacts.size(), solver_bodies.ptr(), solver_bodies.size());
        return;
    }
    // A big island's constraints and bodies do not fit the cache: each pass asks for the records
    // of the constraints a few places ahead (the bodies once their constraint has arrived).
    const uint32_t ahead = 4;
    for (int i = 0; i < p_iterations; i++) {
        for (uint32_t j = 0; j < count; j++) {
            if (j + ahead < count) {
                _prefetch_record(sorted[j + ahead]);
            }
            if (j + ahead / 2 < count) {
                const Constraint2DSW *next = sorted[j + ahead / 2];
                for (int b = 0; b < next->get_body_count(); b++) {
                    next->get_body_ptr()[b]->prefetch_solver_state();
                }
            }
            sorted[j]->solve(p_delta);
        }
    }
}

void Step2DSW::_check_suspend(Body2DSW *p_island, real_t p_delta) {
    bool can_sleep = true;
    for (Body2DSW *b = p_island; b; b = b->get_island_next()) {
        if (b->get_mode() == Physics2DServer::BODY_MODE_STATIC || b->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
            continue;
        }
        if (!b->sleep_test(p_delta)) {
            can_sleep = false;
        }
    }
    for (Body2DSW *b = p_island; b; b = b->get_island_next()) {
        if (b->get_mode() == Physics2DServer::BODY_MODE_STATIC || b->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
            continue;
        }
        if (b->is_active() == can_sleep) {
            b->set_active(!can_sleep);
        }
    }
}

void Step2DSW::step(Space2DSW *p_space, real_t p_delta, int p_iterations) {
    // 0 / 0 would turn every velocity into NaN; a negative step would run time backwards.
    if (!(p_delta > 0)) {
        return;
    }
    p_space->lock();
    p_space->reset_debug_contact_count();
    p_space->set_last_step(p_delta);

    SelfList<Body2DSW>::List &inertia_list = p_space->inertia_update_bodies();
    while (inertia_list.first()) {
        inertia_list.first()->self()->update_inertias();
        inertia_list.remove(inertia_list.first());
    }

    uint64_t profile_begtime = ticks_usec();
    uint64_t profile_endtime = 0;

    // Integrate forces.
    SelfList<Body2DSW>::List &body_list = p_space->active_bodies();
    int active_count = 0;
    for (SelfList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
        b->self()->integrate_forces(p_delta);
        active_count++;
    }
    p_space->set_active_objects(active_count);
    p_space->get_broadphase()->update();

    profile_endtime = ticks_usec();
    p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_endtime - profile_begtime);
    profile_begtime = profile_endtime;

    // Generate islands. Each island's constraints take a range of one array, in the order they were
    // found; the ranges go in the order the islands were found, after them each moved area's
    // constraints as islands of one. An array, unlike a chain through the constraints, lets the
    // set-up below ask for the records it will need next.
    Body2DSW *island_list = nullptr;
    constraints.clear();
    island_ends.clear();
    int island_count = 0;
    for (SelfList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
        Body2DSW *body = b->self();
        if (body->get_island_step() == _step) {
            continue;
        }
        Body2DSW *island = nullptr;
        const uint32_t first = constraints.size();
        _populate_island(body, &island);
        island->set_island_list_next(island_list);
        island_list = island;
        if (constraints.size() > first) {
            island_ends.push_back(constraints.size());
            island_count++;
        }
    }
    p_space->set_island_count(island_count);

    SelfList<Area2DSW>::List &aml = p_space->moved_areas();
    while (aml.first()) {
        for (const Set<Constraint2DSW *, Constraint2DSWOrder>::Element *E = aml.first()->self()->get_constraints().front(); E;
             E = E->next()) {
            Constraint2DSW *c = E->get();
            if (c->get_island_step() == _step) {
                continue;
            }
            c->set_island_step(_step);
            constraints.push_back(c);
            island_ends.push_back(constraints.size());
        }
        aml.remove(aml.first());
    }

    profile_endtime = ticks_usec();
    p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_endtime - profile_begtime);
    profile_begtime = profile_endtime;

    // Set up the constraints; those that have nothing to solve leave their island, and an island
    // left empty is dropped. Islands go last found first, and the constraints of each last found
    // first too: the order in which the step has always set them up (set-up applies the cached
    // impulses and records contacts, so the order shows in the results).
    active_constraints.clear();
    active_island_ends.clear();
    const uint32_t island_total = island_ends.size();
    const uint32_t ahead = 4;
    for (uint32_t k = island_total; k-- > 0;) {
        const uint32_t begin = k ? island_ends[k - 1] : 0;
        const uint32_t kept = active_constraints.size();
        for (uint32_t j = island_ends[k]; j-- > begin;) {
            if (j >= begin + ahead) {
                _prefetch_record(constraints[j - ahead]);
            }
            Constraint2DSW *c = constraints[j];
            if (c->setup(p_delta)) {
                active_constraints.push_back(c);
            }
        }
        if (active_constraints.size() > kept) {
            active_island_ends.push_back(active_constraints.size());
        }
    }

    profile_endtime = ticks_usec();
    p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_endtime - profile_begtime);
    profile_begtime = profile_endtime;

    // Solve, island by island.
    if (p_iterations > 0) {
        uint32_t begin = 0;
        for (uint32_t k = 0; k < active_island_ends.size(); k++) {
            _solve_island(active_constraints.ptr() + begin, active_island_ends[k] - begin, p_iterations, p_delta);
            begin = active_island_ends[k];
        }
    }

    profile_endtime = ticks_usec();
    p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_endtime - profile_begtime);
    profile_begtime = profile_endtime;

    // Integrate velocities; a body may leave the list.
    SelfList<Body2DSW> *b = body_list.first();
    while (b) {
        SelfList<Body2DSW> *n = b->next();
        b->self()->integrate_velocities(p_delta);
        b = n;
    }

    for (Body2DSW *island = island_list; island; island = island->get_island_list_next()) {
        _check_suspend(island, p_delta);
    }

    profile_endtime = ticks_usec();
    p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_endtime - profile_begtime);

    p_space->unlock();
    _step++;
}
