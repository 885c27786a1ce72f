/*
 * Feeds scripted frame times to the physics step timer and to the frame delta smoother, so the
 * results do not depend on a real clock. The timer tests add up the steps and idle time of many
 * frames and compare them with the time fed in, or with a fixed frame rate. The smoother tests
 * first build up a trusted refresh rate, then check that uneven deltas come out as whole
 * refreshes.
 */
#include "main/frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Drives a timer as the frame loop does: one advance per measured frame time.
struct TimerRun {
    PhysicsStepTimer timer;
    uint64_t now = 1000000;
    int physics_fps = 60;
    float jitter_fix = 0.5f;

    // The timer must start from the same clock value that frame() moves on, or the first delta
    // would be wrong.
    TimerRun() { timer.init(now); }

    PhysicsStepTimer::Result frame(uint64_t p_delta_usec, bool p_smoothing = false) {
        now += p_delta_usec;
        // advance() is given no time of its own, so the new time has to be set first.
        timer.set_current_time(now);
        return timer.advance((float)(1.0 / physics_fps), physics_fps, jitter_fix, p_smoothing);
    }
};

TEST(PhysicsStepTimerTest, FixedFrameRateIgnoresTheClock) {
    TimerRun run;
    run.timer.set_fixed_fps(30);
    std::vector<int> steps;
    float last_idle = 0;
    const uint64_t wildly_varying[] = {1000, 500000, 3, 90000, 16666, 250000, 7, 33333};
    for (uint64_t delta : wildly_varying) {
        const PhysicsStepTimer::Result r = run.frame(delta);
        steps.push_back(r.physics_steps);
        last_idle = r.idle_step;
    }
    // At 30 fixed frames and 60 physics steps a second, a frame is worth two steps; only the first
    // gives one.
    EXPECT_EQ(steps[0], 1);
    for (size_t i = 1; i < steps.size(); i++) {
        EXPECT_EQ(steps[i], 2) << "frame " << i;
    }
    EXPECT_NEAR(last_idle, 1.0f / 30.0f, 1e-6);
}

TEST(PhysicsStepTimerTest, AFixedRateOfZeroMeansRealTime) {
    // Stored as given by the command line; it must not divide by zero.
    TimerRun run;
    run.timer.set_fixed_fps(0);
    int total = 0;
    for (int i = 0; i < 60; i++) {
        const PhysicsStepTimer::Result r = run.frame(16667);
        EXPECT_TRUE(std::isfinite(r.idle_step));
        total += r.physics_steps;
    }
    // Sixty frames of 16667 usec are 1.00002 s, so about 60 steps are due.
    EXPECT_NEAR(total, 60, 1);
}

TEST(PhysicsStepTimerTest, StepsFollowRealTimeOverManyFrames) {
    // Each case lasts about two seconds, as 290 * 6900 usec = 2.001 s, so about 120 steps are due
    // at any frame rate.
    struct Case {
        uint64_t delta;
        int frames;
    } cases[] = {{16667, 120}, {33333, 60}, {8333, 240}, {6900, 290}};
    for (const Case &c : cases) {
        TimerRun run;
        int total = 0;
        double idle = 0;
        for (int i = 0; i < c.frames; i++) {
            const PhysicsStepTimer::Result r = run.frame(c.delta);
            total += r.physics_steps;
            idle += r.idle_step;
            EXPECT_GE(r.interpolation_fraction, 0.0f);
            EXPECT_LE(r.interpolation_fraction, 1.0f + 1e-4f);
        }
        const double seconds = (double)c.delta * c.frames / 1000000.0;
        EXPECT_NEAR(total, seconds * 60, 1.5) << c.delta;
        EXPECT_NEAR(idle, seconds, 0.02) << c.delta;
    }
}

TEST(PhysicsStepTimerTest, WithoutJitterFixTheStepsAreTheFlooredAccount) {
    TimerRun run;
    run.jitter_fix = 0;
    double account = 0;
    int total = 0;
    const uint64_t deltas[] = {10000, 20000, 17000, 16000, 16700, 40000, 1000, 16666};
    for (uint64_t delta : deltas) {
        account += delta / 1000000.0;
        const PhysicsStepTimer::Result r = run.frame(delta);
        total += r.physics_steps;
        // The running total is compared, not the single frame: after 10000 and 20000 usec the
        // account is 0.03 s * 60 = 1.8, so one step in all. The 1e-4 keeps a product just under a
        // whole number from being floored one too low.
        EXPECT_EQ(total, (int)std::floor(account * 60 + 1e-4)) << delta;
    }
}

TEST(FrameDeltaSmootherTest, PassesDeltasThroughWhenOffLongOrTiny) {
    FrameDeltaSmoother smoother;
    EXPECT_EQ(smoother.smooth_delta(17000, false), 17000);
    EXPECT_EQ(smoother.smooth_delta(2000000, true), 2000000); // a process resumed after a pause
    EXPECT_EQ(smoother.smooth_delta(500, true), 500);
    EXPECT_FALSE(smoother.is_estimate_trusted());
}

TEST(FrameDeltaSmootherTest, SnapsToWholeRefreshesOnceTheRateIsTrusted) {
    FrameDeltaSmoother smoother;
    // Three 60-frame readings at 60 Hz: the estimate is 60 and, from the third vote on, trusted;
    // until then every delta passes unchanged.
    for (int i = 0; i < 179; i++) {
        EXPECT_EQ(smoother.smooth_delta(16666 + (i % 3) - 1, true), 16666 + (i % 3) - 1) << i;
    }
    EXPECT_FALSE(smoother.is_estimate_trusted());
    EXPECT_EQ(smoother.smooth_delta(16667, true), 16666); // the third vote: whole refreshes from here
    for (int i = 0; i < 60; i++) {
        (void)smoother.smooth_delta(16666, true);
    }
    ASSERT_TRUE(smoother.is_estimate_trusted());
    EXPECT_EQ(smoother.get_estimated_rate(), 60);
    const int64_t period = smoother.get_refresh_period();
    EXPECT_EQ(period, 16666);
    // Jittery frames come out as whole refreshes, and no time is lost over a run.
    int64_t in = 0;
    int64_t out = 0;
    const int64_t jitter[] = {15000, 18300, 16000, 17300, 33000, 16666};
    // The deltas add up to 116266 usec, and seven refreshes are 116662. The two sums may differ by
    // one refresh at most, so rounding errors must not pile up from frame to frame.
    for (int64_t delta : jitter) {
        const int64_t smoothed = smoother.smooth_delta(delta, true);
        EXPECT_EQ(smoothed % period, 0) << delta;
        in += delta;
        out += smoothed;
    }
    EXPECT_LE(std::llabs(in - out), period);
}

} // namespace
