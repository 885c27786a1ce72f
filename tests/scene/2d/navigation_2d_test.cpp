#include "scene/2d/navigation_2d.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/2d/tile_map.h"
#include "tests/scene/2d/navigation_2d_test_utils.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class Navigation2DNodeTest : public Navigation2DTreeTest {
protected:
    // The U corridor as the region of a NavigationPolygonInstance under p_parent, synchronised.
    NavigationPolygonInstance *add_corridor(Node *p_parent) {
        NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
        instance->set_navigation_polygon(u_corridor());
        p_parent->add_child(instance);
        step();
        return instance;
    }
};

TEST_F(Navigation2DNodeTest, OwnsAnActiveMapFromConstructionUntilFreed) {
    Navigation2D *nav = memnew(Navigation2D);
    const RID map = nav->get_rid();
    navigation->process(0);
    EXPECT_TRUE(navigation->map_is_active(map));
    EXPECT_EQ(navigation->map_get_cell_size(map), 1.0f);
    EXPECT_EQ(navigation->map_get_edge_connection_margin(map), 1.0f);
    EXPECT_EQ(navigation->map_get_cell_height(map), 0.25f); // the server's own default, never sent
    EXPECT_EQ(navigation->map_get_up(map), Vector3(0, 1, 0));

    nav->set_cell_size(0.5f);
    nav->set_edge_connection_margin(2.0f);
    nav->set_navigation_layers(4); // kept by the node only
    navigation->process(0);
    EXPECT_EQ(navigation->map_get_cell_size(map), 0.5f);
    EXPECT_EQ(navigation->map_get_edge_connection_margin(map), 2.0f);
    EXPECT_EQ(nav->get_navigation_layers(), 4u);
    EXPECT_EQ(nav->get_configuration_warning(), "");

    root()->add_child(nav);
    root()->remove_child(nav);
    navigation->process(0);
    EXPECT_TRUE(navigation->map_is_active(map)); // leaving the tree keeps the map going

    const RID region = navigation->region_create();
    navigation->region_set_map(region, map);
    navigation->process(0);
    EXPECT_EQ(navigation->region_get_map(region), map);
    memdelete(nav);
    navigation->process(0);
    EXPECT_EQ(navigation->region_get_map(region), RID()); // the freed map let its region go
    navigation->free(region);
}

// The U corridor: from the top of the left arm to the top of the right arm. Straightened, the path
// turns at the two inner corners; otherwise it passes the middles of the two shared edges. Both
// ends inside one polygon give the two points alone.
TEST_F(Navigation2DNodeTest, SimplePathsRunThroughTheCorridor) {
    Navigation2D *nav = memnew(Navigation2D);
    root()->add_child(nav);
    NavigationPolygonInstance *instance = add_corridor(nav);

    ReportCounter reports;
    EXPECT_EQ(points_of(nav->get_simple_path(Vector2(5, 25), Vector2(25, 25))),
              std::vector<Vector2>({Vector2(5, 25), Vector2(10, 10), Vector2(20, 10), Vector2(25, 25)}));
    EXPECT_EQ(points_of(nav->get_simple_path(Vector2(5, 25), Vector2(25, 25), false)),
              std::vector<Vector2>({Vector2(5, 25), Vector2(5, 10), Vector2(25, 10), Vector2(25, 25)}));
    // Inside a triangle the nearest point is found by projection, exact to rounding only.
    const Vector<Vector2> within = nav->get_simple_path(Vector2(2, 15), Vector2(8, 28));
    ASSERT_EQ(within.size(), 2);
    EXPECT_LT(within[0].distance_to(Vector2(2, 15)), 1e-5);
    EXPECT_LT(within[1].distance_to(Vector2(8, 28)), 1e-5);
    EXPECT_EQ(points_of(nav->get_simple_path(Vector2(-5, 25), Vector2(35, 25))),
              std::vector<Vector2>({Vector2(0, 25), Vector2(10, 10), Vector2(20, 10), Vector2(30, 25)}));

    nav->set_navigation_layers(2); // no region on that layer
    EXPECT_TRUE(nav->get_simple_path(Vector2(5, 25), Vector2(25, 25)).empty());
    instance->set_navigation_layers(3);
    step();
    EXPECT_EQ(nav->get_simple_path(Vector2(5, 25), Vector2(25, 25)).size(), 4);

    // The deprecation warning comes once per process, whichever Navigation2D asks.
    Navigation2D *other = memnew(Navigation2D);
    (void)other->get_simple_path(Vector2(), Vector2(1, 1));
    ASSERT_LE(reports.count(), 1);
    for (const Report &report : reports.reports()) {
        EXPECT_EQ(report.type, ERR_HANDLER_WARNING);
        EXPECT_EQ(report.function, "get_simple_path");
        EXPECT_EQ(report.file, "scene/2d/navigation_2d.cpp");
        EXPECT_EQ(report.error, "This method has been deprecated and will be removed in the future.");
        EXPECT_EQ(report.message, "'Navigation2D' node and 'Navigation2D.get_simple_path()' are deprecated and will "
                                  "be removed in a future version. Use 'Navigation2DServer.map_get_path()' instead.");
    }
    memdelete(other);
}

TEST_F(Navigation2DNodeTest, ClosestPointsAndTheirOwner) {
    Navigation2D *nav = memnew(Navigation2D);
    root()->add_child(nav);
    NavigationPolygonInstance *instance = add_corridor(nav);
    // Between the arms both are 5 away: the earlier polygon (the left arm) wins the tie.
    EXPECT_EQ(nav->get_closest_point(Vector2(15, 25)), Vector2(10, 25));
    EXPECT_EQ(nav->get_closest_point(Vector2(15, -4)), Vector2(15, 0));
    EXPECT_EQ(nav->get_closest_point_owner(Vector2(15, 25)), instance->get_region_rid());
    EXPECT_TRUE(navigation_2d->region_owns_point(instance->get_region_rid(), Vector2(25, 25)));

    // Unknown maps: the server's report, then its neutral values.
    ReportCounter reports;
    EXPECT_TRUE(navigation_2d->map_get_path(RID(), Vector2(5, 25), Vector2(25, 25), true).empty());
    EXPECT_EQ(navigation_2d->map_get_closest_point(RID(), Vector2(15, 25)), Vector2());
    EXPECT_EQ(reports.count(), 2);

    // A region moved by its node's transform: the whole corridor 100 to the right.
    instance->set_position(Vector2(100, 0));
    step();
    EXPECT_EQ(nav->get_closest_point(Vector2(15, 25)), Vector2(100, 25));
}

// A tile map under a Navigation2D hands each baked tile's polygon to its region: two square tiles
// side by side make one walkable strip, joined across their common edge.
TEST_F(Navigation2DNodeTest, TileMapRegionsCarryTheirTilesPolygons) {
    Navigation2D *nav = memnew(Navigation2D);
    root()->add_child(nav);
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    set->tile_set_texture(0, blank_texture(64, 64));
    set->tile_set_navigation_polygon(
        0, polygon_from({{Vector2(0, 0), Vector2(64, 0), Vector2(64, 64), Vector2(0, 64)}}));
    TileMap *map = memnew(TileMap);
    map->set_tileset(set);
    map->set_bake_navigation(true);
    map->set_cell(0, 0, 0);
    map->set_cell(1, 0, 0);
    nav->add_child(map);
    step();
    step();
    const Vector<Vector2> path = nav->get_simple_path(Vector2(10, 32), Vector2(118, 32));
    // Straight across; the funnel's last step closes on the start point and keeps where the line
    // crosses the pathway between the two tiles' regions (their common edge x = 64).
    ASSERT_EQ(path.size(), 3);
    EXPECT_LT(path[0].distance_to(Vector2(10, 32)), 1e-4);
    EXPECT_LT(path[1].distance_to(Vector2(64, 32)), 1e-4);
    EXPECT_LT(path[2].distance_to(Vector2(118, 32)), 1e-4);
    EXPECT_LT(nav->get_closest_point(Vector2(200, 32)).distance_to(Vector2(128, 32)), 1e-4);
}

} // namespace
