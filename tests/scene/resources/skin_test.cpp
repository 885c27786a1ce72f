/*
 * Checks how a skin grows its list of binds, which signals it sends and how it refuses bad input.
 * The fixture gives each test a new skin with a logger on its "changed" signal and an empty event
 * log, so changes() counts just what the test itself caused.
 */
#include "scene/resources/skin.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct SkinTest : ::testing::Test {
    Ref<Skin> skin;
    SignalLogger *logger = nullptr;

    void SetUp() override {
        skin.instance();
        logger = memnew(SignalLogger);
        logger->watch(skin.ptr(), "changed", "changed");
        event_log().clear();
    }
    // The logger is a raw object and needs deleting by hand; it goes while the skin it watches is
    // still held by the fixture.
    void TearDown() override { memdelete(logger); }
    size_t changes() const { return event_log().events.size(); }
};

TEST_F(SkinTest, AddBindSetsTheCountThenTheBoneThenThePose) {
    const Transform pose(Basis(), Vector3(1, 2, 3));
    skin->add_bind(5, pose);
    // One signal each for the new count, the bone and the pose, since add_bind goes through three
    // separate changes.
    EXPECT_EQ(changes(), 3u);
    ASSERT_EQ(skin->get_bind_count(), 1);
    EXPECT_EQ(skin->get_bind_bone(0), 5);
    EXPECT_EQ(skin->get_bind_pose(0), pose);
    EXPECT_EQ(skin->get_bind_name(0), StringName());
}

TEST_F(SkinTest, BadCountsAreRefusedWithTheirOwnConditions) {
    ReportCounter reports;
    skin->set_bind_count(-1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size < 0\" is true.");
    EXPECT_EQ(reports.last().function, "set_bind_count");

    // Counts come from stored files, so a count no skeleton can use is refused too.
    skin->set_bind_count(Skin::MAX_BINDS + 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"p_size > MAX_BINDS\" is true.");
    EXPECT_EQ(reports.last().message, ""); // the condition alone, as for a negative count
    // Neither refused call touched the list or sent a signal; both checks cover the two calls
    // together.
    EXPECT_EQ(skin->get_bind_count(), 0);
    EXPECT_EQ(changes(), 0u);

    skin->set_bind_count(2);
    EXPECT_EQ(changes(), 1u);
    // Binds made by a larger count start with bone -1, meaning no bone chosen yet.
    EXPECT_EQ(skin->get_bind_bone(1), -1);
}

TEST_F(SkinTest, IndexErrorsNameTheBindCount) {
    skin->set_bind_count(1);
    ReportCounter reports;
    // Index 3 with one bind is out of range; the report has to carry the actual count so that the
    // reader can see the limit.
    skin->set_bind_pose(3, Transform());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "set_bind_pose");
    EXPECT_NE(reports.error(0).find("(bind_count = 1)"), std::string::npos) << reports.error(0);
}

} // namespace
