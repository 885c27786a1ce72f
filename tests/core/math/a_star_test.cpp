/*
 * Builds small graphs of numbered points and checks what a path search over them returns, down to
 * the exact texts of refused calls. The fixture gives each test an empty graph; points are added
 * first and connected next, since a connection needs both its ends, and then queried. Later tests
 * override the two cost hooks to steer the search, run the 2D class over the same layout, and call
 * both classes by name as scripts do. ReportCounter is placed around calls that must report and
 * around calls that must stay silent.
 */
#include "core/math/a_star.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Pool arrays become std::vector so that gtest can compare whole contents and print them on a
// mismatch.
template <class T> std::vector<T> to_std(const PoolVector<T> &p_pool) {
    std::vector<T> out;
    for (int i = 0; i < p_pool.size(); i++) {
        out.push_back(p_pool[i]);
    }
    return out;
}

// Lets a list stand inside an EXPECT macro: the round brackets of the call protect its commas,
// which the preprocessor would otherwise take for separators of macro arguments.
std::vector<int> ids(std::initializer_list<int> p_list) {
    return std::vector<int>(p_list);
}

class AStarTest : public testing::Test {
protected:
    Ref<AStar> graph{memnew(AStar)};

    // A square 0-1-2-3 around the origin with a diagonal 0-2, all two-way.
    void square() {
        // Point 0 is the corner at the origin, and the four sides are the only connections. From 0
        // to 2 there are thus two routes, by 1 and by 3, each of two steps and cost 2.
        graph->add_point(0, Vector3(0, 0, 0));
        graph->add_point(1, Vector3(1, 0, 0));
        graph->add_point(2, Vector3(1, 1, 0));
        graph->add_point(3, Vector3(0, 1, 0));
        graph->connect_points(0, 1);
        graph->connect_points(1, 2);
        graph->connect_points(2, 3);
        graph->connect_points(3, 0);
    }
};

TEST_F(AStarTest, AvailableIdFollowsAddsRemovesAndClear) {
    EXPECT_EQ(graph->get_available_point_id(), 0);
    for (int i = 0; i < 3; i++) {
        graph->add_point(i, Vector3());
    }
    EXPECT_EQ(graph->get_available_point_id(), 3);
    // Asking reserves nothing: the same id comes back until a point is added under it.
    EXPECT_EQ(graph->get_available_point_id(), 3);
    const Array all = graph->get_points();
    ASSERT_EQ(all.size(), 3);
    // The order of get_points() is left open, so the ids are checked by their sum, 0 + 1 + 2.
    EXPECT_EQ((int64_t)all[0] + (int64_t)all[1] + (int64_t)all[2], 3);
    graph->remove_point(1);
    // The gap left by the removed point is offered before 3.
    EXPECT_EQ(graph->get_available_point_id(), 1);
    graph->clear();
    EXPECT_EQ(graph->get_available_point_id(), 0);
    EXPECT_EQ(graph->get_point_count(), 0);
    EXPECT_EQ(graph->get_point_capacity(), 64);
}

TEST_F(AStarTest, AddPointOverwriteKeepsConnectionsAndDisabledState) {
    square();
    graph->set_point_disabled(1);
    // Adding under an existing id replaces the position and the weight scale. Connections and the
    // disabled state stay with the id, and the count stays 4.
    graph->add_point(1, Vector3(5, 5, 5), 2.5f);
    EXPECT_EQ(graph->get_point_position(1), Vector3(5, 5, 5));
    EXPECT_FLOAT_EQ(graph->get_point_weight_scale(1), 2.5f);
    EXPECT_TRUE(graph->is_point_disabled(1));
    EXPECT_TRUE(graph->are_points_connected(0, 1));
    EXPECT_EQ(graph->get_point_count(), 4);

    graph->set_point_disabled(1, false);
    EXPECT_FALSE(graph->is_point_disabled(1));
    // Zero lies on the accepted side of the limit; the check refuses values below it.
    graph->add_point(7, Vector3(), 0.0f);
    EXPECT_FLOAT_EQ(graph->get_point_weight_scale(7), 0.0f);
}

// Ids keep their 64 bits: an id that would cut to an existing 32-bit id names no point.
TEST_F(AStarTest, WideIdsAreNeverCutToExistingPoints) {
    graph->add_point(0, Vector3(1, 2, 3));
    const int64_t wide = (int64_t)1 << 32; // low 32 bits are 0
    ReportCounter reports;
    // has_point() and are_points_connected() answer false without a report, so the five calls with
    // the wide id leave three reports.
    EXPECT_FALSE(graph->has_point(wide));
    EXPECT_EQ(graph->get_point_position(wide), Vector3());
    // Cut to 32 bits, this id would be 0 and the call would move the existing point to (9, 9, 9).
    graph->add_point(wide, Vector3(9, 9, 9));
    EXPECT_EQ(graph->get_point_position(0), Vector3(1, 2, 3));
    EXPECT_EQ(graph->get_point_count(), 1);
    graph->connect_points(0, wide);
    EXPECT_FALSE(graph->are_points_connected(0, wide));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "Can't get point's position. Point with id: 4294967296 doesn't exist.");
    EXPECT_EQ(reports.reports()[1].message, "Can't add a point with id greater than 2147483647: 4294967296.");
    EXPECT_EQ(reports.reports()[2].message, "Can't connect points. Point with id: 4294967296 doesn't exist.");
    EXPECT_TRUE(to_std(graph->get_point_connections(0)).empty());

    // The largest stored id works.
    graph->add_point(INT32_MAX, Vector3(4, 4, 4));
    EXPECT_TRUE(graph->has_point(INT32_MAX));
}

TEST_F(AStarTest, NanWeightScaleIsRefused) {
    graph->add_point(0, Vector3());
    ReportCounter reports;
    // NaN compares false with every number, so a test for "less than 0" alone would let it in, and
    // path costs made from it could no longer be ordered.
    graph->add_point(1, Vector3(), NAN);
    graph->set_point_weight_scale(0, NAN);
    EXPECT_FALSE(graph->has_point(1));
    EXPECT_FLOAT_EQ(graph->get_point_weight_scale(0), 1.0f);
    EXPECT_EQ(reports.count(), 2);
}

// One expected report: the method that makes it, the failed condition with any value returned, and
// the message.
struct ReportCase {
    const char *function;
    const char *error;
    const char *message;
};

TEST_F(AStarTest, FailedChecksReportExactTexts) {
    graph->add_point(0, Vector3());
    graph->add_point(1, Vector3());
    // Rows stand in the order of the calls below and are matched by index, so a new row and its
    // call belong at the same place. Points 0 and 1 exist; 8 and 9 do not.
    const ReportCase cases[] = {
        {"add_point", "Condition \"p_id < 0\" is true.", "Can't add a point with negative id: -1."},
        {"add_point", "Condition \"p_weight_scale < 0\" is true.",
         "Can't add a point with weight scale less than 0.0: -0.500000."},
        {"get_point_position", "Condition \"!p_exists\" is true. Returned: Vector3()",
         "Can't get point's position. Point with id: 9 doesn't exist."},
        {"set_point_position", "Condition \"!p_exists\" is true.",
         "Can't set point's position. Point with id: 9 doesn't exist."},
        {"get_point_weight_scale", "Condition \"!p_exists\" is true. Returned: 0",
         "Can't get point's weight scale. Point with id: 9 doesn't exist."},
        {"set_point_weight_scale", "Condition \"!p_exists\" is true.",
         "Can't set point's weight scale. Point with id: 9 doesn't exist."},
        {"set_point_weight_scale", "Condition \"p_weight_scale < 0\" is true.",
         "Can't set point's weight scale less than 0.0: -2.000000."},
        {"remove_point", "Condition \"!p_exists\" is true.", "Can't remove point. Point with id: 9 doesn't exist."},
        {"connect_points", "Condition \"p_id == p_with_id\" is true.", "Can't connect point with id: 1 to itself."},
        {"connect_points", "Condition \"!from_exists\" is true.",
         "Can't connect points. Point with id: 9 doesn't exist."},
        {"connect_points", "Condition \"!to_exists\" is true.",
         "Can't connect points. Point with id: 8 doesn't exist."},
        {"disconnect_points", "Condition \"!a_exists\" is true.",
         "Can't disconnect points. Point with id: 9 doesn't exist."},
        {"disconnect_points", "Condition \"!b_exists\" is true.",
         "Can't disconnect points. Point with id: 8 doesn't exist."},
        {"get_point_connections", "Condition \"!p_exists\" is true. Returned: PoolVector<int>()",
         "Can't get point's connections. Point with id: 9 doesn't exist."},
        {"set_point_disabled", "Condition \"!p_exists\" is true.",
         "Can't set if point is disabled. Point with id: 9 doesn't exist."},
        {"is_point_disabled", "Condition \"!p_exists\" is true. Returned: false",
         "Can't get if point is disabled. Point with id: 9 doesn't exist."},
        {"reserve_space", "Condition \"p_num_nodes <= 0\" is true.",
         "New capacity must be greater than 0, new was: 0."},
        {"reserve_space", "Condition \"(uint32_t)p_num_nodes < points.get_capacity()\" is true.",
         "New capacity must be greater than current capacity: 64, new was: 10."},
        {"get_point_path", "Condition \"!from_exists\" is true. Returned: PoolVector<Vector3>()",
         "Can't get point path. Point with id: 9 doesn't exist."},
        {"get_point_path", "Condition \"!to_exists\" is true. Returned: PoolVector<Vector3>()",
         "Can't get point path. Point with id: 8 doesn't exist."},
        {"get_id_path", "Condition \"!from_exists\" is true. Returned: PoolVector<int>()",
         "Can't get id path. Point with id: 9 doesn't exist."},
    };
    ReportCounter reports;
    graph->add_point(-1, Vector3());
    graph->add_point(5, Vector3(), -0.5f);
    graph->get_point_position(9);
    graph->set_point_position(9, Vector3());
    graph->get_point_weight_scale(9);
    graph->set_point_weight_scale(9, 1);
    // This point exists, so the check of the weight is reached. With id 9 in the call before, the
    // missing point was reported instead.
    graph->set_point_weight_scale(0, -2);
    graph->remove_point(9);
    graph->connect_points(1, 1);
    // Both ids are missing but the report names 9: the first failed check ends the call. The next
    // call has a valid first id and so reaches the check of the second.
    graph->connect_points(9, 8);
    graph->connect_points(0, 8);
    graph->disconnect_points(9, 8);
    graph->disconnect_points(0, 8);
    graph->get_point_connections(9);
    graph->set_point_disabled(9);
    graph->is_point_disabled(9);
    graph->reserve_space(0);
    // Above 0 but below the present capacity of 64, so it passes the first check and fails the
    // second.
    graph->reserve_space(10);
    graph->get_point_path(9, 8); // only the first missing id is reported
    graph->get_point_path(0, 8);
    graph->get_id_path(9, 0);

    const int n = (int)(sizeof(cases) / sizeof(cases[0]));
    // Each call makes exactly one report. The loop indexes both lists by row, so the counts must
    // agree first.
    ASSERT_EQ(reports.count(), n);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports.reports()[i].function, cases[i].function);
        EXPECT_EQ(reports.reports()[i].error, cases[i].error);
        EXPECT_EQ(reports.reports()[i].message, cases[i].message);
        // Looks for the path inside the reported one, so a longer path in front of it is accepted.
        EXPECT_NE(reports.reports()[i].file.find("core/math/a_star.cpp"), std::string::npos);
    }
    // Refused calls leave nothing half done: neither point was made, and the weight scale of 0 did
    // not become -2.
    EXPECT_FALSE(graph->has_point(-1));
    EXPECT_FALSE(graph->has_point(5));
    EXPECT_FLOAT_EQ(graph->get_point_weight_scale(0), 1.0f);
}

TEST_F(AStarTest, OneWayConnectionsAndTheirBookkeeping) {
    graph->add_point(1, Vector3());
    graph->add_point(2, Vector3(1, 0, 0));
    graph->connect_points(2, 1, false); // from the larger id
    // With false the query asks for this direction only; without it a connection either way is
    // enough.
    EXPECT_TRUE(graph->are_points_connected(2, 1, false));
    EXPECT_FALSE(graph->are_points_connected(1, 2, false));
    EXPECT_TRUE(graph->are_points_connected(1, 2));
    EXPECT_EQ(to_std(graph->get_point_connections(2)), ids({1}));
    EXPECT_TRUE(to_std(graph->get_point_connections(1)).empty());
    // 2 leads to 1 without a way back, so 1 keeps 2 as an unlinked neighbour.
    // get_point_connections() does not list it, as it gives only the points that can be reached.
    EXPECT_TRUE(graph->has_unlinked_neighbour(1, 2));

    // The way back completes the pair: one segment, both ways, no unlinked entries.
    graph->connect_points(1, 2, false);
    EXPECT_TRUE(graph->are_points_connected(1, 2, false));
    EXPECT_TRUE(graph->are_points_connected(2, 1, false));
    EXPECT_FALSE(graph->has_unlinked_neighbour(1, 2));
    EXPECT_FALSE(graph->has_unlinked_neighbour(2, 1));

    // One way off a two-way pair: 2 still reaches 1 and is now 1's one-way source.
    graph->disconnect_points(1, 2, false);
    EXPECT_FALSE(graph->are_points_connected(1, 2, false));
    EXPECT_TRUE(graph->are_points_connected(2, 1, false));
    EXPECT_TRUE(graph->has_unlinked_neighbour(1, 2));
    EXPECT_EQ(to_std(graph->get_point_connections(2)), ids({1}));
    EXPECT_TRUE(to_std(graph->get_point_connections(1)).empty());

    // Removing the remaining direction leaves nothing behind.
    graph->disconnect_points(2, 1, false);
    EXPECT_FALSE(graph->are_points_connected(1, 2));
    EXPECT_FALSE(graph->has_unlinked_neighbour(1, 2));
    // A segment left behind would give (1, 0, 0), its end nearest to the query. The zero vector is
    // the answer when there is no segment.
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(5, 5, 5)), Vector3());

    ReportCounter reports;
    graph->disconnect_points(1, 2); // not connected: nothing, silently
    // Unlike connect_points(), this call does not treat a point paired with itself as an error.
    graph->disconnect_points(1, 1);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(AStarTest, RemovePointDropsConnectionsFromOneWaySources) {
    graph->add_point(0, Vector3());
    graph->add_point(1, Vector3(1, 0, 0));
    graph->add_point(2, Vector3(2, 0, 0));
    // 0 is not among the connections of 1, so the removal has to find it as an unlinked neighbour.
    // If it were missed, 0 would still lead to a point that is gone.
    graph->connect_points(0, 1, false);
    graph->connect_points(2, 1);
    graph->remove_point(1);
    EXPECT_TRUE(to_std(graph->get_point_connections(0)).empty());
    EXPECT_TRUE(to_std(graph->get_point_connections(2)).empty());
    EXPECT_FALSE(graph->are_points_connected(0, 1));
    EXPECT_FALSE(graph->are_points_connected(2, 1));
    // A left-over segment between 0 and 1 would answer (1, 0, 0).
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(1, 1, 0)), Vector3());
    // Re-adding the id starts without connections.
    graph->add_point(1, Vector3(1, 0, 0));
    EXPECT_TRUE(to_std(graph->get_point_connections(1)).empty());
    EXPECT_TRUE(graph->get_id_path(0, 1).size() == 0);
}

TEST_F(AStarTest, ReserveSpaceSizesExactly) {
    ReportCounter reports;
    // Asking for the present capacity is accepted, since only a smaller one is refused.
    graph->reserve_space(64);
    EXPECT_EQ(reports.count(), 0);
    graph->reserve_space(100);
    // The request is taken as it is and not rounded up, for instance to 128.
    EXPECT_EQ(graph->get_point_capacity(), 100);
    graph->reserve_space(-5);
    graph->reserve_space((int64_t)1 << 40); // beyond any table: refused, not cut
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(graph->get_point_capacity(), 100);
}

TEST_F(AStarTest, ClosestPointPrefersSmallerIdAndSkipsDisabled) {
    ReportCounter reports;
    // -1 means that no point qualifies, which is an ordinary answer and makes no report.
    EXPECT_EQ(graph->get_closest_point(Vector3()), -1);
    // Many ids so slot order differs from id order; 40 and 3 are equally near.
    for (int i = 10; i < 60; i++) {
        // Ids 10 to 59 stand at x = 110 to 159, far from the query at the origin.
        graph->add_point(i, Vector3(100 + i, 0, 0));
    }
    graph->add_point(40, Vector3(-1, 0, 0));
    graph->add_point(3, Vector3(1, 0, 0));
    // 3 was added last, so it is the smaller id that decides and not the order of adding.
    EXPECT_EQ(graph->get_closest_point(Vector3()), 3);
    graph->set_point_disabled(3);
    EXPECT_EQ(graph->get_closest_point(Vector3()), 40);
    // The second argument lets disabled points count as well.
    EXPECT_EQ(graph->get_closest_point(Vector3(), true), 3);

    Ref<AStar> lone(memnew(AStar));
    lone->add_point(0, Vector3());
    lone->set_point_disabled(0);
    EXPECT_EQ(lone->get_closest_point(Vector3()), -1);
    EXPECT_EQ(lone->get_closest_point(Vector3(), true), 0);
    lone->add_point(1, Vector3(1e10f, 0, 0)); // squared distance 1e20: never taken
    // The near point is disabled and the enabled one is too far, so nothing qualifies.
    EXPECT_EQ(lone->get_closest_point(Vector3()), -1);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(AStarTest, ClosestPositionInSegment) {
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(1, 1, 1)), Vector3());
    square();
    // The nearest side is 0-1, and x = 0.25 lies within it, so only y changes. The next query
    // lands on side 1-2 in the same way and keeps its y.
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(0.25f, -3, 0)), Vector3(0.25f, 0, 0));
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(5, 0.5f, 0)), Vector3(1, 0.5f, 0));
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(-2, -2, 0)), Vector3(0, 0, 0)); // clamped to an end
    // A disabled end removes its segments.
    graph->set_point_disabled(1);
    // Sides 0-1 and 1-2 are out. Of the remaining two, 2-3 lies at y = 1 and 3-0 at x = 0, and the
    // lower end of 3-0 is the nearest position.
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(0.25f, -3, 0)), Vector3(0, 0, 0));
    graph->set_point_disabled(0);
    graph->set_point_disabled(2);
    // Each of the four sides now has a disabled end, so this zero vector means that there is no
    // segment, although it equals the position found just before.
    EXPECT_EQ(graph->get_closest_position_in_segment(Vector3(0.25f, -3, 0)), Vector3());

    Ref<AStar> same(memnew(AStar));
    same->add_point(0, Vector3(2, 2, 2));
    same->add_point(1, Vector3(2, 2, 2));
    same->connect_points(0, 1);
    // A segment of length zero has no direction to project on. The answer is the place its ends
    // share, not a NaN from a division by zero.
    EXPECT_EQ(same->get_closest_position_in_segment(Vector3(0, 0, 0)), Vector3(2, 2, 2));
}

TEST_F(AStarTest, PathsFollowWeightsAndAvoidDisabledPoints) {
    square();
    // Both routes cost the same, so only the length is checked and the choice between them is left
    // open.
    EXPECT_EQ(to_std(graph->get_id_path(0, 2)).size(), 3u);
    // Entering 1 costs 10 times its step: the route goes round through 3.
    graph->set_point_weight_scale(1, 10);
    // By 1 the cost is 10 * 1 + 1 = 11, by 3 it is 1 + 1 = 2. The scale used is that of the point
    // entered.
    EXPECT_EQ(to_std(graph->get_id_path(0, 2)), ids({0, 3, 2}));
    const std::vector<Vector3> positions = to_std(graph->get_point_path(0, 2));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[1], Vector3(0, 1, 0));

    // A disabled point in between is never passed through.
    graph->set_point_disabled(3);
    // At a cost of 11 the route by 1 is still taken, now that it is the only one.
    EXPECT_EQ(to_std(graph->get_id_path(0, 2)), ids({0, 1, 2}));
    graph->set_point_disabled(1);
    ReportCounter reports;
    EXPECT_TRUE(to_std(graph->get_id_path(0, 2)).empty()); // unreachable: empty, silent
    graph->set_point_disabled(1, false);
    graph->set_point_disabled(3, false);

    // A disabled end gives nothing; a disabled begin still starts.
    graph->set_point_disabled(2);
    EXPECT_TRUE(to_std(graph->get_id_path(0, 2)).empty());
    graph->set_point_disabled(2, false);
    graph->set_point_disabled(0);
    // The scale of 10 on point 1 is still in force, so the route goes by 3.
    EXPECT_EQ(to_std(graph->get_id_path(0, 2)), ids({0, 3, 2}));
    // Same id: one element, no search, even when disabled.
    const uint64_t pass = graph->get_search_pass();
    EXPECT_EQ(to_std(graph->get_id_path(0, 0)), ids({0}));
    EXPECT_EQ(to_std(graph->get_point_path(0, 0)), std::vector<Vector3>{Vector3()});
    // The pass number rises with each search, so an unchanged value shows that none was run.
    EXPECT_EQ(graph->get_search_pass(), pass);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(AStarTest, BeginWeightNeverCountsAndZeroWeightIsFree) {
    // Two routes 0 -> 3: via 1 (short) and via 2 (long; entering 2 is free). The begin weight of 1000
    // never counts.
    graph->add_point(0, Vector3(0, 0, 0), 1000);
    graph->add_point(1, Vector3(1, 0, 0));
    graph->add_point(2, Vector3(0, 5, 0), 0);
    graph->add_point(3, Vector3(2, 0, 0));
    graph->connect_points(0, 1);
    graph->connect_points(1, 3);
    graph->connect_points(0, 2);
    graph->connect_points(2, 3);
    // Via 1 costs 2; via 2 costs 0 + sqrt(29) ~ 5.4.
    EXPECT_EQ(to_std(graph->get_id_path(0, 3)), ids({0, 1, 3}));
    graph->set_point_weight_scale(1, 100);
    // By 1 the cost is now 100 * 1 + 1 = 101. By 2 it is still about 5.4, as the five units to
    // reach 2 are multiplied by 0.
    EXPECT_EQ(to_std(graph->get_id_path(0, 3)), ids({0, 2, 3}));
}

TEST_F(AStarTest, OneWayRoutesOnlyGoForward) {
    graph->add_point(0, Vector3());
    graph->add_point(1, Vector3(1, 0, 0));
    graph->add_point(2, Vector3(2, 0, 0));
    graph->connect_points(0, 1, false);
    graph->connect_points(1, 2, false);
    EXPECT_EQ(to_std(graph->get_id_path(0, 2)), ids({0, 1, 2}));
    // The connections can't be walked backwards, and an end that can't be reached gives an empty
    // path.
    EXPECT_TRUE(to_std(graph->get_id_path(2, 0)).empty());
}

TEST_F(AStarTest, SearchPassGrowsAndSurvivesClear) {
    square();
    // The number starts at 1 and two searches bring it to 3. As clear() does not reset it, points
    // added afterwards never meet a pass number that an earlier search used.
    EXPECT_EQ(graph->get_search_pass(), 1u);
    graph->get_id_path(0, 2);
    graph->get_id_path(0, 2);
    EXPECT_EQ(graph->get_search_pass(), 3u);
    graph->clear();
    EXPECT_EQ(graph->get_search_pass(), 3u);
    square();
    // The same ids were added again after clear(), and a search must treat them as new points.
    EXPECT_EQ(to_std(graph->get_id_path(1, 3)).size(), 3u);
}

// A long chain: route building walks iteratively, however many points a route has.
TEST_F(AStarTest, LongChainRoute) {
    const int n = 100000;
    // Asks for room for twice the points before the first is added, so the graph does not have to
    // grow from 64 on the way.
    graph->reserve_space(2 * n);
    for (int i = 0; i < n; i++) {
        graph->add_point(i, Vector3((real_t)i, 0, 0));
        if (i > 0) {
            graph->connect_points(i - 1, i);
        }
    }
    const std::vector<int> path = to_std(graph->get_id_path(0, n - 1));
    // Ends the test on a wrong length, since front() and back() need a vector that is not empty.
    ASSERT_EQ((int)path.size(), n);
    EXPECT_EQ(path.front(), 0);
    EXPECT_EQ(path.back(), n - 1);
}

// A derived class replaces the hooks; both the 3D and the 2D search go through them.
class UnitCostAStar : public AStar {
protected:
    // Every step costs the same whatever its distance, so the cheapest route is the one with the
    // fewest steps.
    real_t _compute_cost(int64_t, int64_t) override { return 1; }
    // An estimate of 0 never exceeds the true cost, so it can't lead the search to a dearer route.
    real_t _estimate_cost(int64_t, int64_t) override { return 0; }
};

// Overrides the hooks on the 2D class itself, so its search has to come back to these and not use
// the plain distance.
class UnitCostAStar2D : public AStar2D {
protected:
    real_t _compute_cost(int64_t, int64_t) override { return 1; }
    real_t _estimate_cost(int64_t, int64_t) override { return 0; }
};

// p_make turns x and y into the vector type of the graph, so the 3D and 2D graphs get the same
// layout.
template <class G, class V> void build_detour(G &p_graph, V p_make) {
    // 0 -> 3 directly is long; 0 -> 1 -> 2 -> 3 is short but has more steps.
    p_graph.add_point(0, p_make(0, 0));
    p_graph.add_point(1, p_make(1, 1));
    p_graph.add_point(2, p_make(2, 1));
    p_graph.add_point(3, p_make(3, 0));
    p_graph.connect_points(0, 1);
    p_graph.connect_points(1, 2);
    p_graph.connect_points(2, 3);
    // The other route runs through 4, far off the line: two legs of about 40.03, against 1.41 + 1
    // + 1.41 = 3.83 by way of 1 and 2.
    p_graph.add_point(4, p_make(1.5f, -40));
    p_graph.connect_points(0, 4);
    p_graph.connect_points(4, 3);
}

TEST_F(AStarTest, CostHooksAreVirtual) {
    auto v3 = [](real_t x, real_t y) { return Vector3(x, y, 0); };
    auto v2 = [](real_t x, real_t y) { return Vector2(x, y); };
    build_detour(*graph.ptr(), v3);
    EXPECT_EQ(to_std(graph->get_id_path(0, 3)), ids({0, 1, 2, 3}));
    Ref<UnitCostAStar> unit(memnew(UnitCostAStar));
    build_detour(*unit.ptr(), v3);
    // With unit costs the two steps through 4 cost 2 and the three steps by 1 and 2 cost 3, so the
    // choice is reversed.
    EXPECT_EQ(to_std(unit->get_id_path(0, 3)), ids({0, 4, 3}));

    Ref<AStar2D> plain2d(memnew(AStar2D));
    build_detour(*plain2d.ptr(), v2);
    EXPECT_EQ(to_std(plain2d->get_id_path(0, 3)), ids({0, 1, 2, 3}));
    Ref<UnitCostAStar2D> unit2d(memnew(UnitCostAStar2D));
    build_detour(*unit2d.ptr(), v2);
    EXPECT_EQ(to_std(unit2d->get_id_path(0, 3)), ids({0, 4, 3}));
    const std::vector<Vector2> positions = to_std(unit2d->get_point_path(0, 3));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[1], Vector2(1.5f, -40));
}

// The cost hooks are protected. This class makes them callable, so that they can be checked
// without running a search.
class AStar2DProbe : public AStar2D {
public:
    real_t compute(int64_t a, int64_t b) { return _compute_cost(a, b); }
    real_t estimate(int64_t a, int64_t b) { return _estimate_cost(a, b); }
};

TEST_F(AStarTest, AStar2DForwardsAndReportsWithGraphTexts) {
    Ref<AStar2DProbe> g(memnew(AStar2DProbe));
    g->add_point(0, Vector2());
    g->add_point(1, Vector2(3, 4));
    EXPECT_EQ(g->get_point_position(1), Vector2(3, 4));
    // Sides of 3 and 4 give a distance of 5. By default the cost and the estimate are both the
    // straight distance.
    EXPECT_FLOAT_EQ(g->compute(0, 1), 5.0f);
    EXPECT_FLOAT_EQ(g->estimate(1, 0), 5.0f);
    EXPECT_EQ(g->get_closest_position_in_segment(Vector2(1, 1)), Vector2());
    g->connect_points(0, 1);
    // The squared distances are 13 to point 0 and 2 to point 1.
    EXPECT_EQ(g->get_closest_point(Vector2(2, 3)), 1);
    EXPECT_EQ(g->get_closest_position_in_segment(Vector2(3, 4)), Vector2(3, 4));
    EXPECT_EQ(to_std(g->get_id_path(1, 0)), ids({1, 0}));

    ReportCounter reports;
    EXPECT_EQ(g->get_point_position(7), Vector2());
    EXPECT_TRUE(g->get_point_path(7, 0).size() == 0);
    EXPECT_FLOAT_EQ(g->compute(0, 7), 0.0f);
    EXPECT_FLOAT_EQ(g->estimate(7, 0), 0.0f);
    ASSERT_EQ(reports.count(), 4);
    // The text names Vector3() although the caller gets a Vector2, because the check is that of
    // the 3D graph. The path report below names Vector2, the type this class returns.
    EXPECT_EQ(reports.error(0), "Condition \"!p_exists\" is true. Returned: Vector3()");
    EXPECT_EQ(reports.reports()[0].message, "Can't get point's position. Point with id: 7 doesn't exist.");
    EXPECT_EQ(reports.error(1), "Condition \"!from_exists\" is true. Returned: PoolVector<Vector2>()");
    EXPECT_EQ(reports.reports()[1].message, "Can't get point path. Point with id: 7 doesn't exist.");
    EXPECT_EQ(reports.reports()[2].function, "_compute_cost");
    // In compute(0, 7) the first id exists, so it is the check of the second that fails, and the
    // cost returned is 0.
    EXPECT_EQ(reports.error(2), "Condition \"!to_exists\" is true. Returned: 0");
    EXPECT_EQ(reports.reports()[2].message, "Can't compute cost. Point with id: 7 doesn't exist.");
    EXPECT_EQ(reports.reports()[3].function, "_estimate_cost");
    EXPECT_EQ(reports.reports()[3].message, "Can't estimate cost. Point with id: 7 doesn't exist.");
}

// Calls a method by name as scripts do. The pointers refer to elements of p_args, which lives
// until the call is over. A call that could not be made fails the test under the method's name.
Variant call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    const Variant result = p_object->call(p_method, pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return result;
}

TEST_F(AStarTest, ScriptInterfaceAndDefaults) {
    // The same steps run on both classes, which must offer scripts the same names and defaults.
    // The trace adds the class name to any failure.
    for (const char *cls : {"AStar", "AStar2D"}) {
        SCOPED_TRACE(cls);
        Object *made = ClassDB::instance(cls);
        ASSERT_NE(made, nullptr);
        // Keeps the object alive while it is called through the raw pointer and releases it at the
        // end of each round.
        Ref<Reference> hold(Object::cast_to<Reference>(made));
        const bool is2d = std::string(cls) == "AStar2D";
        const Variant p0 = is2d ? Variant(Vector2(0, 0)) : Variant(Vector3(0, 0, 0));
        const Variant p1 = is2d ? Variant(Vector2(3, 4)) : Variant(Vector3(3, 4, 0));
        // The weight scale is left out, and the default of 1 is read back below.
        call(made, "add_point", {0, p0});
        call(made, "add_point", {1, p1});
        EXPECT_FLOAT_EQ((float)call(made, "get_point_weight_scale", {1}), 1.0f);
        call(made, "connect_points", {0, 1});
        // Connected from 0 to 1 without a third argument, then asked for the direction 1 to 0
        // alone: the default is two-way.
        EXPECT_TRUE((bool)call(made, "are_points_connected", {1, 0, false}));
        EXPECT_EQ((int64_t)call(made, "get_point_count", {}), 2);
        EXPECT_EQ(call(made, "get_point_position", {1}), p1);
        const PoolIntArray path = call(made, "get_id_path", {1, 0});
        EXPECT_EQ(to_std(path), ids({1, 0}));
        // Without a second argument the call disables the point.
        call(made, "set_point_disabled", {1});
        EXPECT_TRUE((bool)call(made, "is_point_disabled", {1}));
        // Point 1 lies exactly at the queried place but is disabled, so the answer is 0, five
        // units away.
        EXPECT_EQ((int64_t)call(made, "get_closest_point", {p1}), 0);

        // All 23 script methods are registered; the cost hooks are not.
        for (const char *m : {"get_available_point_id",
                              "add_point",
                              "get_point_position",
                              "set_point_position",
                              "get_point_weight_scale",
                              "set_point_weight_scale",
                              "remove_point",
                              "has_point",
                              "get_point_connections",
                              "get_points",
                              "set_point_disabled",
                              "is_point_disabled",
                              "connect_points",
                              "disconnect_points",
                              "are_points_connected",
                              "get_point_count",
                              "get_point_capacity",
                              "reserve_space",
                              "clear",
                              "get_closest_point",
                              "get_closest_position_in_segment",
                              "get_point_path",
                              "get_id_path"}) {
            EXPECT_NE(ClassDB::get_method(cls, m), nullptr) << m;
        }
        // The one optional argument of add_point is the weight scale, and that of
        // get_closest_point is the switch that includes disabled points.
        EXPECT_EQ(ClassDB::get_method(cls, "add_point")->get_default_argument_count(), 1);
        EXPECT_EQ(ClassDB::get_method(cls, "get_closest_point")->get_default_argument_count(), 1);
        EXPECT_EQ(ClassDB::get_method(cls, "get_id_path")->get_default_argument_count(), 0);
        // The hooks are there for derived C++ classes and can't be called by name.
        EXPECT_FALSE(ClassDB::has_method(cls, "_compute_cost"));
        EXPECT_TRUE(made->is_class("Reference"));
    }
}

} // namespace
