#include "core/io/report_limiter.h"

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

// The pacing of peer-caused reports, driven by explicit timestamps: the first passes, then one per
// interval, and the report that passes says how many were held back before it.

namespace {

TEST(ReportLimiterTest, FirstThenOneAnIntervalWithTheCountHeldBack) {
    ReportLimiter limiter; // one second
    const struct {
        uint64_t now_msec;
        bool passes;
        const char *note; // of a report that passes
    } steps[] = {
        {0, true, ""}, // the first report passes even at time 0
        {1, false, nullptr},
        {999, false, nullptr},
        {1000, true, "2 similar reports held back since the previous one."},
        {1999, false, nullptr},
        {2000, true, "1 similar reports held back since the previous one."},
        {10, true, ""}, // a clock that went back starts a new interval
    };
    int step = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(step++);
        ASSERT_EQ(limiter.allow(s.now_msec), s.passes);
        if (s.passes) {
            EXPECT_EQ(limiter.held_back_note(), s.note);
        }
    }
    EXPECT_EQ(limiter.get_tripped_count(), 7u);
    EXPECT_EQ(limiter.get_held_back(), 0u);
    EXPECT_FALSE(limiter.allow(11));
    EXPECT_EQ(limiter.get_held_back(), 1u);
    EXPECT_EQ(limiter.with_held_back_note("Bad."), "Bad.");
    EXPECT_TRUE(limiter.allow(1010));
    EXPECT_EQ(limiter.with_held_back_note("Bad."), "Bad. 1 similar reports held back since the previous one.");
}

// The paced check returns every time and reports once per interval, at its own file and line.
void paced_check(ReportLimiter &p_limiter, int p_value, int &r_passed) {
    ERR_FAIL_COND_PACED(p_value < 0, p_limiter);
    r_passed++;
}

TEST(ReportLimiterTest, PacedCheckDropsEveryTimeAndReportsOnce) {
    uint64_t (*saved)() = ReportLimiter::clock_msec;
    static uint64_t now = 0;
    now = 50000;
    ReportLimiter::clock_msec = [] { return now; };
    ReportLimiter limiter;
    ReportCounter reports;
    int passed = 0;
    for (int i = 0; i < 100; i++) {
        paced_check(limiter, -1, passed);
    }
    paced_check(limiter, 1, passed);
    now += 1000;
    paced_check(limiter, -1, passed);
    ReportLimiter::clock_msec = saved;

    EXPECT_EQ(passed, 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_value < 0\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "");
    EXPECT_EQ(reports.reports()[0].file, "tests/core/io/report_limiter_test.cpp");
    EXPECT_EQ(reports.reports()[0].function, "paced_check");
    EXPECT_EQ(reports.reports()[1].message, "99 similar reports held back since the previous one.");
    EXPECT_EQ(limiter.get_tripped_count(), 101u);
}

} // namespace
