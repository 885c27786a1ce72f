#ifndef VEXEL_TESTS_THREAD_STEPS_H
#define VEXEL_TESTS_THREAD_STEPS_H

// Steps of thread tests that read no clock, so that a loaded machine changes how long they take and
// never what they find.
//
// wait_until(p_condition) yields until the condition holds: for a state another thread reaches for
// certain (a thread that ends, an answer that comes); a fault that keeps it from coming hangs the
// test, which the test runner's time limit reports.
//
// yield_to_other_threads() gives the other threads a fixed number of turns: a test that checks a
// thread is kept out of a lock lets it first announce that it is about to take the lock, then gives
// it these turns to get in wrongly. Passing never depends on how fast anything ran.

#include <thread>

template <class F> void wait_until(F p_condition) {
    while (!p_condition()) {
        std::this_thread::yield();
    }
}

inline void yield_to_other_threads(int p_turns = 20000) {
    for (int i = 0; i < p_turns; i++) {
        std::this_thread::yield();
    }
}

#endif // VEXEL_TESTS_THREAD_STEPS_H
