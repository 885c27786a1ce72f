#include "scene/3d/spatial_velocity_tracker.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"

namespace {

// Drives the engine's idle-frame clock by hand, and puts it back.
class SpatialVelocityTrackerTest : public ::testing::Test {
protected:
    Engine *own_engine = nullptr; // made when the binary has none
    uint64_t saved_ticks = 0;
    Ref<SpatialVelocityTracker> tracker;
    void SetUp() override {
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        saved_ticks = Engine::get_singleton()->get_frame_ticks();
        tracker.instance();
    }
    void TearDown() override {
        Engine::get_singleton()->set_frame_ticks(saved_ticks);
        if (own_engine) {
            memdelete(own_engine);
        }
    }
    void at_ms(uint64_t p_ms) { Engine::get_singleton()->set_frame_ticks(p_ms * 1000); }
};

TEST_F(SpatialVelocityTrackerTest, VelocityOverTheLastFifthOfASecond) {
    EXPECT_EQ(tracker->get_tracked_linear_velocity(), Vector3());
    at_ms(1000);
    tracker->update_position(Vector3(0, 0, 0));
    EXPECT_EQ(tracker->get_tracked_linear_velocity(), Vector3()); // one sample
    at_ms(1100);
    tracker->update_position(Vector3(1, 2, 0));
    const Vector3 v = tracker->get_tracked_linear_velocity();
    EXPECT_NEAR(v.x, 10, 1e-3f);
    EXPECT_NEAR(v.y, 20, 1e-3f);
    at_ms(1250); // 0.15 s later the pair lies outside the window
    EXPECT_EQ(tracker->get_tracked_linear_velocity(), Vector3());

    // A sample of the same frame replaces the newest.
    at_ms(1300);
    tracker->update_position(Vector3(2, 0, 0));
    tracker->update_position(Vector3(3, 2, 0)); // 0.2 s after (1, 2, 0): +2 in x
    EXPECT_NEAR(tracker->get_tracked_linear_velocity().x, 10, 1e-3f);
    EXPECT_NEAR(tracker->get_tracked_linear_velocity().y, 0, 1e-3f);

    tracker->reset(Vector3(5, 5, 5));
    EXPECT_EQ(tracker->get_tracked_linear_velocity(), Vector3());
}

TEST_F(SpatialVelocityTrackerTest, AFifthSampleDropsTheOldest) {
    // One unit per 10 ms, except the first step, which is ten units: it weighs in only while kept.
    const float xs[] = {0, 10, 11, 12, 13};
    for (int i = 0; i < 4; i++) {
        at_ms(2000 + 10 * i);
        tracker->update_position(Vector3(xs[i], 0, 0));
    }
    EXPECT_NEAR(tracker->get_tracked_linear_velocity().x, 12 / 0.03f, 1e-2f);
    at_ms(2040);
    tracker->update_position(Vector3(xs[4], 0, 0));
    EXPECT_NEAR(tracker->get_tracked_linear_velocity().x, 100, 1e-2f);
}

} // namespace
