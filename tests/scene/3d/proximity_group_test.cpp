#include "scene/3d/proximity_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/object/message_queue.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::vector<std::string> groups_of(const Node *p_node) {
    List<Node::GroupInfo> groups;
    p_node->get_groups(&groups);
    std::vector<std::string> out;
    for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
        out.push_back(text(String(E->get().name)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

int count_events(const std::string &p_event) {
    return int(std::count(event_log().events.begin(), event_log().events.end(), p_event));
}

class ProximityGroupTest : public SceneTreeTest {
protected:
    // A group named p_name at p_position, in the tree; its groups are joined at the next flush.
    ProximityGroup *place(const char *p_name, const Vector3 &p_position, Node *p_parent = nullptr) {
        ProximityGroup *group = memnew(ProximityGroup);
        group->set_name(p_name);
        group->set_translation(p_position);
        (p_parent ? p_parent : root())->add_child(group);
        return group;
    }
    void flush() { tree->flush_transform_notifications(); }
};

TEST_F(ProximityGroupTest, DefaultNeighbourhoodIsTwentySevenCells) {
    ProximityGroup *group = place("A", Vector3());
    EXPECT_TRUE(groups_of(group).empty()); // nothing before the transform notification
    flush();
    std::vector<std::string> expected;
    for (int x = -1; x <= 1; x++) {
        for (int y = -1; y <= 1; y++) {
            for (int z = -1; z <= 1; z++) {
                expected.push_back(text("|" + itos(x) + "|" + itos(y) + "|" + itos(z)));
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups_of(group), expected);
}

// A position past the int range of cells lands in the last cell, and its neighbourhood stops there.
TEST_F(ProximityGroupTest, AFarPositionLandsInTheLastCell) {
    ProximityGroup *group = place("A", Vector3(1e30f, 0, 0));
    flush();
    std::vector<std::string> expected;
    for (int y = -1; y <= 1; y++) {
        for (int z = -1; z <= 1; z++) {
            expected.push_back(text("|2147483647|" + itos(y) + "|" + itos(z)));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups_of(group), expected);
}

// An axis of radius 0 adds the names that leave its coordinate empty.
TEST_F(ProximityGroupTest, FlatAxesAddNamesWithAnEmptyCoordinate) {
    ProximityGroup *group = place("A", Vector3());
    group->set_group_name("G");
    group->set_grid_radius(Vector3(1, 0, 0));
    flush();
    std::vector<std::string> expected;
    for (const char *x : {"-1", "0", "1"}) {
        for (const char *tail : {"||", "||0", "|0|", "|0|0"}) {
            expected.push_back(std::string("G|") + x + tail);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups_of(group), expected);

    // A radius of 0 everywhere never regroups: the names stay as they were.
    group->set_grid_radius(Vector3());
    group->set_translation(Vector3(10, 0, 0));
    flush();
    EXPECT_EQ(groups_of(group), expected);
}

// Cells round halves to even; a radius spans the truncated cell ± radius.
TEST_F(ProximityGroupTest, CellsAndRadiusBounds) {
    struct Case {
        float x;
        float radius;
        int lo, hi;
    };
    const Case cases[] = {
        {0.5f, 0, 0, 0},  {1.5f, 0, 2, 2},  {-0.5f, 0, 0, 0}, {2.5f, 0, 2, 2},
        {3, 1.5f, 1, 4},  {-3, 1.5f, -4, -1},
    };
    ProximityGroup *group = place("A", Vector3());
    group->set_group_name("G");
    for (const Case &c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + " radius " + std::to_string(c.radius));
        group->set_grid_radius(Vector3(c.radius, 1e-3f, 1e-3f)); // y and z: just the own cell 0
        group->set_translation(Vector3(c.x, 0, 0));
        flush();
        std::vector<std::string> expected;
        if (c.radius == 0) {
            expected.push_back("G||0|0");
        }
        for (int i = c.lo; i <= c.hi; i++) {
            expected.push_back(text("G|" + itos(i) + "|0|0"));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(groups_of(group), expected);
    }
}

// Groups of cells left behind used to stay joined forever, so a moving node piled up memberships
// and kept receiving broadcasts from where it had been; now it leaves them, also on tree exit.
TEST_F(ProximityGroupTest, MovingAwayAndLeavingTheTreeLeaveTheGroups) {
    ProximityGroup *group = place("A", Vector3());
    group->set_grid_radius(Vector3(20, 0.5f, 0)); // 41 x cells, 1 y cell, 2 z names: 82 names
    // The radius is clamped to 8 cells: 17 x cells, so 34 names.
    flush();
    EXPECT_EQ(groups_of(group).size(), 34u);
    EXPECT_TRUE(group->is_in_group("|-8|0|"));

    group->set_translation(Vector3(100, 0, 0)); // all 34 stale: three batches of 16
    flush();
    const std::vector<std::string> moved = groups_of(group);
    EXPECT_EQ(moved.size(), 34u);
    EXPECT_FALSE(group->is_in_group("|0|0|0"));
    EXPECT_TRUE(group->is_in_group("|100|0|0"));
    EXPECT_FALSE(tree->has_group("|0|0|0"));

    root()->remove_child(group);
    EXPECT_TRUE(groups_of(group).empty());
    root()->add_child(group); // joins again at the next transform notification
    flush();
    EXPECT_EQ(groups_of(group), moved);
    memdelete(group);
}

TEST_F(ProximityGroupTest, GridRadiusRefusesNonFiniteAndClampsLargeValues) {
    ProximityGroup *group = place("A", Vector3());
    group->set_grid_radius(Vector3(2, 3, 4));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ReportCounter reports;
        group->set_grid_radius(Vector3(1, bad, 1));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error,
                  "Condition \"!isfinite(p_radius.x) || !isfinite(p_radius.y) || !isfinite(p_radius.z)\" is true.");
        EXPECT_EQ(group->get_grid_radius(), Vector3(2, 3, 4));
    }
    ReportCounter reports;
    group->set_grid_radius(Vector3(1e9f, -1e9f, 8));
    EXPECT_EQ(reports.count(), 1); // the warning
    EXPECT_EQ(group->get_grid_radius(), Vector3(8, -8, 8));
}

// A broadcast reaches every member of every group the sender is in, once per shared group.
TEST_F(ProximityGroupTest, BroadcastReachesOverlappingNeighbourhoods) {
    Ref<LoggingScript> script = make_script({"heard"});
    ProximityGroup *a = place("A", Vector3());
    ProximityGroup *b = place("B", Vector3(1.5f, 0, 0)); // cell 2: shares the x column 1, 9 groups
    ProximityGroup *far = place("Far", Vector3(3.5f, 0, 0)); // cell 4: shares none with A
    for (ProximityGroup *group : {a, b, far}) {
        group->set_dispatch_mode(ProximityGroup::MODE_SIGNAL);
        group->set_script(Variant(script.ptr()));
        (void)group->connect("broadcast", group, "heard");
    }
    flush();
    event_log().clear();
    Array parameters;
    (void)parameters.push_back(1);
    a->broadcast("ping", parameters);
    MessageQueue::get_singleton()->flush(); // group calls without the realtime flag are queued
    EXPECT_EQ(count_events("A.base.heard ping [1]"), 27);
    EXPECT_EQ(count_events("B.base.heard ping [1]"), 9);
    EXPECT_EQ(count_events("Far.base.heard ping [1]"), 0);
    EXPECT_EQ(event_log().events.size(), 36u);
}

// Proxy mode hands the call to the parent with the parameters as one argument.
TEST_F(ProximityGroupTest, ProxyModeCallsTheParent) {
    Spatial *parent = memnew(Spatial);
    parent->set_name("Parent");
    parent->set_script(Variant(make_script({"hello"}).ptr()));
    root()->add_child(parent);
    ProximityGroup *group = place("A", Vector3(), parent);
    group->set_grid_radius(Vector3(1, 0.5f, 0.5f)); // 3 x cells; y and z: the own cell only
    flush();
    event_log().clear();
    Array parameters;
    (void)parameters.push_back(1);
    (void)parameters.push_back(2);
    group->broadcast("hello", parameters);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().events, std::vector<std::string>(3, "Parent.base.hello [1, 2]"));

    // Out of the tree the receiving end refuses to proxy.
    root()->remove_child(parent);
    event_log().clear();
    ReportCounter reports;
    group->_proximity_group_broadcast("hello", parameters);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_inside_tree()\" is true.");
    EXPECT_TRUE(event_log().events.empty());
    memdelete(parent);
}

} // namespace
