#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/object/object.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

// Runs `p_act` while a handler of `p_signal` on `p_emitter` frees `r_control` (as a script's free() does),
// and checks that the call which reached the handler ended there: one free, the control gone, and only the
// one report of the emitter, freed while it was emitting. `p_on_freed` clears what else pointed into it.
template <class T>
void expect_free_in_handler_ends_call(T *&r_control, Object *p_emitter, const char *p_signal,
                                      const std::function<void()> &p_act, const std::string &p_name,
                                      const std::function<void()> &p_on_freed = nullptr) {
    const ObjectID id = r_control->get_instance_id();
    int frees = 0;
    SignalLog freer;
    freer.listen(p_emitter, p_signal);
    freer.on_delivery = [&] {
        if (r_control) {
            memdelete(r_control);
            r_control = nullptr;
            if (p_on_freed) {
                p_on_freed();
            }
            frees++;
        }
    };
    ReportCounter reports;
    p_act();
    freer.on_delivery = nullptr;
    EXPECT_EQ(frees, 1) << p_name;
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << p_name;
    ASSERT_EQ(reports.count(), 1) << p_name;
    EXPECT_EQ(reports.last().function, "~Object") << p_name;
}
