/*
 * Checks the Timer node by stepping the tree with chosen times and counting the "timeout" entries
 * in the event log. The fixture makes the timer but leaves it outside the tree, so a test can look
 * at it before and after add(). Countdowns advance in the idle or the physics step according to
 * the process mode, and a timeout needs a time left below zero.
 */
#include "scene/main/timer.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

class TimerTest : public SceneTreeTest {
protected:
    // Owned by the root after add(). A test that never calls add() has to delete the timer itself.
    Timer *timer = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        timer = memnew(Timer);
        logger->watch(timer, "timeout", "timeout");
    }
    void add() { root()->add_child(timer); }
    // Logs time_left and stopped when a timeout is received.
    int timeouts() const { return (int)event_log().filtered("timeout").size(); }
};

TEST_F(TimerTest, Defaults) {
    EXPECT_EQ(timer->get_time_left(), 0);
    EXPECT_TRUE(timer->is_stopped());
    EXPECT_FLOAT_EQ(timer->get_wait_time(), 1.0f);
    EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_IDLE);
    memdelete(timer);
}

TEST_F(TimerTest, StartOutsideTheTreeIsRefused) {
    ReportCounter reports;
    timer->start(3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Timer was not added to the SceneTree. Either add it or set autostart to true.");
    EXPECT_TRUE(timer->is_stopped());
    // The refused start changed nothing: the wait time is still the default 1 and not 3.
    EXPECT_FLOAT_EQ(timer->get_wait_time(), 1.0f);

    timer->set_wait_time(0);
    timer->set_wait_time(-1);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[2].message, "Time should be greater than zero.");
    EXPECT_FLOAT_EQ(timer->get_wait_time(), 1.0f);
    memdelete(timer);
}

TEST_F(TimerTest, StartSetsTheWaitTimeOnlyForPositiveTimes) {
    add();
    timer->start(2.5f);
    EXPECT_FLOAT_EQ(timer->get_wait_time(), 2.5f);
    // Neither call gives a positive time, so both restart the countdown with the stored 2.5.
    timer->start(0);
    timer->start();
    EXPECT_FLOAT_EQ(timer->get_wait_time(), 2.5f);
    EXPECT_FLOAT_EQ(timer->get_time_left(), 2.5f);
}

TEST_F(TimerTest, RepeatingTimerCarriesTheOvershootAndEmitsOncePerStep) {
    add();
    timer->set_wait_time(0.1f);
    timer->start();
    tree->idle(0.25f);
    EXPECT_EQ(timeouts(), 1);
    EXPECT_EQ(timer->get_time_left(), 0); // about -0.05: still due
    // The step starts from -0.05, not from a fresh 0.1, and ends near -0.3. That is several
    // periods late, yet only one timeout is sent per step.
    tree->idle(0.25f);
    EXPECT_EQ(timeouts(), 2);
    tree->iteration(5); // idle timers ignore the physics step
    EXPECT_EQ(timeouts(), 2);
}

TEST_F(TimerTest, OneShotStopsBeforeItsReceiversRunAndMayBeRestarted) {
    add();
    timer->set_one_shot(true);
    timer->set_autostart(true);
    timer->start(0.5f);
    tree->idle(0.5f); // exactly 0: not yet
    EXPECT_EQ(timeouts(), 0);
    tree->idle(0.01f);
    EXPECT_EQ(timeouts(), 1);
    EXPECT_TRUE(timer->is_stopped());
    // Starting by hand cleared the autostart flag set above.
    EXPECT_FALSE(timer->has_autostart());
    timer->start();
    EXPECT_FALSE(timer->is_stopped());
}

TEST_F(TimerTest, AutostartOnReadyOnce) {
    timer->set_autostart(true);
    add();
    EXPECT_FALSE(timer->is_stopped());
    EXPECT_FALSE(timer->has_autostart());

    Timer *stopped = memnew(Timer);
    stopped->set_autostart(true);
    // Stopping also cancels a pending autostart, so entering the tree does not start this timer.
    stopped->stop();
    root()->add_child(stopped);
    EXPECT_TRUE(stopped->is_stopped());
}

TEST_F(TimerTest, PauseFreezesAndPhysicsModeMovesTheCountdown) {
    add();
    timer->start(1.0f);
    tree->idle(0.25f);
    timer->set_paused(true);
    // This step passes while paused and is not counted: 1.0 minus the first 0.25 leaves 0.75.
    tree->idle(0.25f);
    EXPECT_FLOAT_EQ(timer->get_time_left(), 0.75f);
    timer->set_timer_process_mode(Timer::TIMER_PROCESS_PHYSICS); // paused: nothing switched
    EXPECT_FALSE(timer->is_physics_processing_internal());
    timer->set_paused(false);
    EXPECT_TRUE(timer->is_physics_processing_internal());
    // The countdown now belongs to the physics step, so an idle step takes nothing; the physics
    // step below brings 0.75 to 0.25.
    tree->idle(0.25f);
    EXPECT_FLOAT_EQ(timer->get_time_left(), 0.75f);
    tree->iteration(0.5f);
    EXPECT_FLOAT_EQ(timer->get_time_left(), 0.25f);

    // A running countdown moves back to the idle step without restarting.
    timer->set_timer_process_mode(Timer::TIMER_PROCESS_IDLE);
    EXPECT_TRUE(timer->is_processing_internal());
    EXPECT_FALSE(timer->is_physics_processing_internal());
    // The remaining 0.25 was kept across the switch, so a step of 0.5 is enough to fire.
    tree->idle(0.5f);
    EXPECT_EQ(timeouts(), 1);
}

TEST_F(TimerTest, ConfigurationWarningForShortWaits) {
    timer->set_wait_time(0.04f);
    EXPECT_EQ(timer->get_configuration_warning(), String());
    memdelete(timer);
}

} // namespace
