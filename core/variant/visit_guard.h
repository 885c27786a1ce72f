#ifndef VEXEL_VISIT_GUARD_H
#define VEXEL_VISIT_GUARD_H

// The engine's one nesting limit, and the guard every recursive walk over values uses to keep it.
//
// Recursive readers of outside bytes (text values, JSON, binary values, packed data, expressions,
// scripts) stop at MAX_RECURSION_DEPTH levels with an error instead of overflowing the stack.
// Recursive walks over values (printing, hashing, comparing, duplicating) stop there too, and cut a
// value that contains itself where it is met again.
//
// A walk keeps the containers it has open as a chain of VisitGuard links, one on the stack of each
// level, each pointing at the enclosing one: finding a cycle allocates nothing, and the chain is as
// long as the nesting, never longer than the limit.
//
//     String walk(const Variant &p_value, const VisitGuard *p_open) {
//         const VisitGuard visit(p_value.as_array().id(), p_open);
//         if (visit.is_cycle()) { return "[...]"; }
//         ERR_FAIL_COND_V(visit.is_too_deep(), "[...]");
//         ... walk(element, &visit) for each element ...
//     }

constexpr int MAX_RECURSION_DEPTH = 1024;

struct VisitGuard {
    const void *a = nullptr;            // body walked on the left (or only) side
    const void *b = nullptr;            // body walked on the right side of a two-sided walk; else null
    const VisitGuard *parent = nullptr; // the enclosing visit; null at the top
    int depth = 1;                      // containers open, this one included

    VisitGuard(const void *p_a, const VisitGuard *p_parent) : VisitGuard(p_a, nullptr, p_parent) {}
    VisitGuard(const void *p_a, const void *p_b, const VisitGuard *p_parent)
        : a(p_a), b(p_b), parent(p_parent), depth(p_parent ? p_parent->depth + 1 : 1) {}
    VisitGuard(const VisitGuard &) = delete;
    VisitGuard &operator=(const VisitGuard &) = delete;

    // More than MAX_RECURSION_DEPTH containers are open.
    bool is_too_deep() const { return depth > MAX_RECURSION_DEPTH; }
    // A body of this visit is already open further out.
    bool is_cycle() const {
        for (const VisitGuard *open = parent; open; open = open->parent) {
            if (open->a == a || (b && open->b == b)) {
                return true;
            }
        }
        return false;
    }
    bool is_cycle_or_too_deep() const { return is_too_deep() || is_cycle(); }
};

#endif // VEXEL_VISIT_GUARD_H
