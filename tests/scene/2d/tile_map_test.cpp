#include "scene/2d/tile_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/object/message_queue.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "servers/navigation_2d_server.h"
#include "servers/navigation_server.h"
#include "servers/physics_2d_server.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Ref<TileSet> one_tile_set(bool p_with_shape = false, bool p_with_occluder = false) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    set->tile_set_texture(0, blank_texture(64, 64));
    if (p_with_shape) {
        Ref<RectangleShape2D> box;
        box.instance();
        box->set_extents(Vector2(32, 32));
        set->tile_add_shape(0, box, Transform2D(0, Vector2(32, 32)));
    }
    if (p_with_occluder) {
        Ref<OccluderPolygon2D> occluder;
        occluder.instance();
        set->tile_set_light_occluder(0, occluder);
    }
    return set;
}

TEST(TileMapCellsTest, SetGetAndErase) {
    TileMap *map = memnew(TileMap);
    map->set_cell(1, 2, 7, true, false, true, Vector2(3.9, -2.2));
    EXPECT_EQ(map->get_cell(1, 2), 7);
    EXPECT_TRUE(map->is_cell_x_flipped(1, 2));
    EXPECT_FALSE(map->is_cell_y_flipped(1, 2));
    EXPECT_TRUE(map->is_cell_transposed(1, 2));
    EXPECT_EQ(map->get_cell_autotile_coord(1, 2), Vector2(3, -2));
    EXPECT_EQ(map->get_cellv(Vector2(1.9, 2.5)), 7);
    EXPECT_EQ(map->get_cell(0, 0), TileMap::INVALID_CELL);

    map->set_cell(40000, 0, 1); // coordinates wrap to 16 bits
    EXPECT_EQ(map->get_cell(-25536, 0), 1);
    map->set_cell(0, 0, 16777215); // 24 bits, sign-extended
    EXPECT_EQ(map->get_cell(0, 0), -1);
    map->set_cell(0, 0, TileMap::INVALID_CELL);
    map->set_cell(-25536, 0, TileMap::INVALID_CELL);
    EXPECT_EQ(map->get_used_cells().size(), 1);

    map->set_cell(2, 3, 4);
    map->set_cell(-1, 5, 4);
    map->set_cell(1, 2, TileMap::INVALID_CELL);
    EXPECT_EQ(map->get_used_rect(), Rect2(-1, 3, 4, 3));
    const Array cells = map->get_used_cells(); // rows top to bottom
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(Vector2(cells[0]), Vector2(2, 3));
    EXPECT_EQ(map->get_used_cells_by_id(4).size(), 2);
    map->clear();
    EXPECT_EQ(map->get_used_rect(), Rect2());
    memdelete(map);
}

// Exact cell positions for each layout; the world_to_map column is the inverse of each row.
TEST(TileMapCellsTest, MapToWorldAndBackForEachLayout) {
    TileMap *map = memnew(TileMap);
    struct Case {
        const char *name;
        TileMap::Mode mode;
        Vector2 cell_size;
        Transform2D custom;
        TileMap::HalfOffset half_offset;
        Vector2 cell, world;
    } cases[] = {
        {"square", TileMap::MODE_SQUARE, Vector2(64, 64), Transform2D(), TileMap::HALF_OFFSET_DISABLED,
         Vector2(1, 0), Vector2(64, 0)},
        {"square half x", TileMap::MODE_SQUARE, Vector2(64, 64), Transform2D(), TileMap::HALF_OFFSET_X,
         Vector2(0, 1), Vector2(32, 64)},
        {"square half x, row -1", TileMap::MODE_SQUARE, Vector2(64, 64), Transform2D(), TileMap::HALF_OFFSET_X,
         Vector2(0, -1), Vector2(32, -64)},
        {"square negative half x", TileMap::MODE_SQUARE, Vector2(64, 64), Transform2D(),
         TileMap::HALF_OFFSET_NEGATIVE_X, Vector2(0, 1), Vector2(-32, 64)},
        {"square half y", TileMap::MODE_SQUARE, Vector2(32, 16), Transform2D(), TileMap::HALF_OFFSET_Y,
         Vector2(1, 2), Vector2(32, 40)},
        {"square negative half y", TileMap::MODE_SQUARE, Vector2(32, 16), Transform2D(),
         TileMap::HALF_OFFSET_NEGATIVE_Y, Vector2(1, 2), Vector2(32, 24)},
        {"isometric x", TileMap::MODE_ISOMETRIC, Vector2(64, 32), Transform2D(), TileMap::HALF_OFFSET_DISABLED,
         Vector2(1, 0), Vector2(32, 16)},
        {"isometric y", TileMap::MODE_ISOMETRIC, Vector2(64, 32), Transform2D(), TileMap::HALF_OFFSET_DISABLED,
         Vector2(0, 1), Vector2(-32, 16)},
        {"isometric", TileMap::MODE_ISOMETRIC, Vector2(64, 32), Transform2D(), TileMap::HALF_OFFSET_DISABLED,
         Vector2(2, 3), Vector2(-32, 80)},
        {"custom half y", TileMap::MODE_CUSTOM, Vector2(64, 64), Transform2D(10, 0, 5, 10, 0, 0),
         TileMap::HALF_OFFSET_Y, Vector2(1, 0), Vector2(12.5, 5)},
        {"custom", TileMap::MODE_CUSTOM, Vector2(64, 64), Transform2D(10, 0, 5, 10, 0, 0),
         TileMap::HALF_OFFSET_DISABLED, Vector2(-2, 3), Vector2(-5, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        map->set_mode(c.mode);
        map->set_cell_size(c.cell_size);
        map->set_custom_transform(c.custom);
        map->set_half_offset(c.half_offset);
        EXPECT_EQ(map->map_to_world(c.cell), c.world);
        EXPECT_EQ(map->world_to_map(c.world), c.cell);
    }

    map->set_mode(TileMap::MODE_SQUARE);
    map->set_cell_size(Vector2(64, 64));
    map->set_half_offset(TileMap::HALF_OFFSET_X);
    EXPECT_EQ(map->map_to_world(Vector2(0, 1), true), Vector2(0, 64));
    map->set_half_offset(TileMap::HALF_OFFSET_DISABLED);
    EXPECT_EQ(map->map_to_world(Vector2(1.7, -0.5)), Vector2(64, 0)); // cell (1, 0)
    EXPECT_EQ(map->world_to_map(Vector2(63.99999, 0)), Vector2(1, 0)); // the bias
    EXPECT_EQ(map->world_to_map(Vector2(-0.5, -0.5)), Vector2(-1, -1));
    // Positions past the cell range stay defined: cells cut to 16 bits, parities of saturated ints.
    map->set_half_offset(TileMap::HALF_OFFSET_Y);
    EXPECT_TRUE(std::isnan(map->world_to_map(Vector2(NAN, 0)).x)); // the parity test reads it as 0
    map->set_cellv(Vector2(1e20, -1e20), 3);
    EXPECT_EQ(map->get_cellv(Vector2(1e20, -1e20)), 3);
    EXPECT_EQ(map->get_cell(-1, 0), 3); // INT_MAX and INT_MIN in 16 bits
    map->set_half_offset(TileMap::HALF_OFFSET_DISABLED);

    // A custom transform with parallel axes cannot be inverted.
    map->set_mode(TileMap::MODE_CUSTOM);
    map->set_custom_transform(Transform2D(1, 1, 2, 2, 0, 0));
    ReportCounter reports;
    EXPECT_EQ(map->world_to_map(Vector2(5, 5)), Vector2(0, 0));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "The cell transform cannot be inverted: its x and y axes are parallel.");
    memdelete(map);
}

TEST(TileMapCellsTest, TileDataReadAndWritten) {
    TileMap *map = memnew(TileMap);
    PoolVector<int> format_1;
    (void)format_1.push_back(65537);
    (void)format_1.push_back(536870917);
    map->set("tile_data", format_1); // no "format" yet: two words a cell
    EXPECT_EQ(map->get_cell(1, 1), 5);
    EXPECT_TRUE(map->is_cell_x_flipped(1, 1));

    map->set("format", 1);
    {
        ReportCounter reports;
        map->set("tile_data", format_1);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message, "Corrupted tile data.");
        map->set("format", 7);
        map->set("tile_data", PoolVector<int>());
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(1), "Condition \"format > FORMAT_2\" is true.");
    }
    EXPECT_EQ(map->get_cell(1, 1), 5); // unchanged
    EXPECT_EQ(int(map->get("format")), 1); // always written in the three-word layout

    map->clear();
    map->set_cell(3, -2, 5, false, false, true, Vector2(1, 2));
    map->set_cell(-1, 0, -2);
    const PoolVector<int> written = map->get("tile_data");
    ASSERT_EQ(written.size(), 6);
    const int expected[] = {-131069, -2147483643, 131073, 65535, -2, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(written[i], expected[i]) << i;
    }
    map->set("format", 1);
    map->set("tile_data", written);
    EXPECT_EQ(map->get_cell(-1, 0), -2);
    EXPECT_TRUE(map->is_cell_x_flipped(-1, 0) && map->is_cell_y_flipped(-1, 0) && map->is_cell_transposed(-1, 0));
    EXPECT_EQ(map->get_cell_autotile_coord(3, -2), Vector2(1, 2));
    memdelete(map);
}

TEST(TileMapCellsTest, SettingsAreChecked) {
    TileMap *map = memnew(TileMap);
    map->set_cell_size(Vector2(16.9, 16.9));
    EXPECT_EQ(map->get_cell_size(), Vector2(16, 16));
    ReportCounter reports;
    map->set_cell_size(Vector2(0.5, 10));
    map->set_quadrant_size(0);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(map->get_cell_size(), Vector2(16, 16));
    EXPECT_EQ(map->get_quadrant_size(), 16);

    map->set_tileset(one_tile_set());
    map->set_cell(0, 0, 0);
    map->set_cell(1, 0, 3);
    map->fix_invalid_tiles();
    EXPECT_EQ(map->get_used_cells().size(), 1);
    map->set_tileset(one_tile_set()); // another set keeps the cells
    EXPECT_EQ(map->get_used_cells().size(), 1);
    map->set_tileset(Ref<TileSet>()); // none drops them
    EXPECT_EQ(map->get_used_cells().size(), 0);

    // Layout settings announce themselves; collision settings do not.
    SignalLogger *logger = memnew(SignalLogger);
    event_log().clear();
    logger->watch(map, "settings_changed", "settings_changed");
    map->set_mode(TileMap::MODE_ISOMETRIC);
    map->set_centered_textures(true);
    map->set_collision_use_kinematic(true);
    map->set_collision_use_parent(true);
    map->set_show_collision(true);
    map->set_clip_uv(true);
    EXPECT_EQ(event_log().filtered("settings_changed").size(), 2u);
    memdelete(logger);

    map->set_collision_layer_bit(3, true);
    EXPECT_EQ(map->get_collision_layer(), 9u);
    EXPECT_TRUE(map->get_collision_layer_bit(3));
    map->set_collision_mask_bit(0, false);
    EXPECT_EQ(map->get_collision_mask(), 0u);
    map->set_collision_mask_bit(32, true);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[2].message, "Collision mask bit must be between 0 and 31 inclusive.");

    // Hidden from editors while the parent takes the shapes, and warned about without such a parent.
    List<PropertyInfo> list;
    map->get_property_list(&list);
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == "collision_layer") {
            EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
        }
        if (e->get().name == "collision_use_parent") {
            EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
        }
    }
    EXPECT_FALSE(map->get_configuration_warning().empty());

    // The dictionary form of a cell: missing keys read as nil; the caller's dictionary is not changed.
    Dictionary cell;
    cell["id"] = 4;
    cell["flip_h"] = true;
    map->call("_set_celld", Vector2(2.7, 1), cell);
    EXPECT_EQ(map->get_cell(2, 1), 4);
    EXPECT_TRUE(map->is_cell_x_flipped(2, 1));
    EXPECT_EQ(cell.size(), 2);
    memdelete(map);
}

// A packed map keeps its cells with their subtiles. "format" reads 1, while its recorded class
// default is the layout a new node reads (two words a cell).
TEST(TileMapCellsTest, PackedMapKeepsItsCells) {
    EXPECT_EQ(ClassDB::get_property_default("TileMap", "format"), Variant(0));
    TileMap *map = memnew(TileMap);
    map->set_cell(3, -2, 5, false, true, false, Vector2(2, 1));
    Ref<PackedScene> scene;
    scene.instance();
    ASSERT_EQ(scene->pack(map), OK);
    memdelete(map);
    ReportCounter reports;
    TileMap *copy = Object::cast_to<TileMap>(scene->instance());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(copy->get_cell(3, -2), 5);
    EXPECT_TRUE(copy->is_cell_y_flipped(3, -2));
    EXPECT_EQ(copy->get_cell_autotile_coord(3, -2), Vector2(2, 1));
    memdelete(copy);
}

// Tile 1 is an autotile whose only subtile (1, 0) wants exactly p_flags; any other mask falls back
// to the icon (9, 9). Tile 2 is another autotile, tile 3 a one-subtile atlas, tile 4 a single tile.
Ref<TileSet> bitmask_tile_set(TileSet::BitmaskMode p_mode, uint32_t p_flags) {
    Ref<TileSet> set;
    set.instance();
    for (int id = 1; id <= 4; id++) {
        set->create_tile(id);
        set->tile_set_texture(id, blank_texture(64, 64));
    }
    set->tile_set_tile_mode(1, TileSet::AUTO_TILE);
    set->autotile_set_bitmask_mode(1, p_mode);
    set->autotile_set_bitmask(1, Vector2(1, 0), p_flags);
    set->autotile_set_icon_coordinate(1, Vector2(9, 9));
    set->tile_set_tile_mode(2, TileSet::AUTO_TILE);
    set->tile_set_tile_mode(3, TileSet::ATLAS_TILE);
    set->tile_set_region(3, Rect2(0, 0, 32, 32));
    set->autotile_set_size(3, Size2(32, 32));
    return set;
}

TEST(TileMapBitmaskTest, NeighboursMakeTheMask) {
    struct Case {
        const char *name;
        TileSet::BitmaskMode mode;
        std::vector<Vector2> neighbours; // of cell (0, 0), holding tile 1
        int neighbour_tile;
        uint32_t mask;
    } cases[] = {
        {"lone, minimal", TileSet::BITMASK_3X3_MINIMAL, {}, 1, 16},
        {"lone, 3x3", TileSet::BITMASK_3X3, {}, 1, 16},
        // 2x2 compares the corners alone, so a stored centre bit stands for "no corner".
        {"lone, 2x2", TileSet::BITMASK_2X2, {}, 1, 16},
        {"right, bottom and corner, 2x2", TileSet::BITMASK_2X2, {Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)}, 1,
         256},
        {"right, bottom and corner, minimal", TileSet::BITMASK_3X3_MINIMAL,
         {Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)}, 1, 432},
        {"right, bottom and corner, 3x3", TileSet::BITMASK_3X3, {Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)}, 1,
         432},
        {"corner alone, minimal", TileSet::BITMASK_3X3_MINIMAL, {Vector2(1, 1)}, 1, 16},
        {"corner alone, 3x3", TileSet::BITMASK_3X3, {Vector2(1, 1)}, 1, 272},
        {"every side, 3x3", TileSet::BITMASK_3X3,
         {Vector2(-1, -1), Vector2(0, -1), Vector2(1, -1), Vector2(-1, 0), Vector2(1, 0), Vector2(-1, 1),
          Vector2(0, 1), Vector2(1, 1)},
         1, 511},
        {"top-left corner and edges, 2x2", TileSet::BITMASK_2X2, {Vector2(-1, -1), Vector2(0, -1), Vector2(-1, 0)},
         1, 1},
        {"another tile binds only through the set's script", TileSet::BITMASK_3X3_MINIMAL, {Vector2(1, 0)}, 2, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TileMap *map = memnew(TileMap);
        map->set_tileset(bitmask_tile_set(c.mode, c.mask));
        map->set_cell(0, 0, 1);
        for (const Vector2 &n : c.neighbours) {
            map->set_cellv(n, c.neighbour_tile);
        }
        map->update_bitmask_area(Vector2(0, 0));
        EXPECT_EQ(map->get_cell_autotile_coord(0, 0), Vector2(1, 0));
        memdelete(map);
    }

    // The neighbours of a cell at the edge of the coordinate range wrap to the other edge.
    TileMap *map = memnew(TileMap);
    map->set_tileset(bitmask_tile_set(TileSet::BITMASK_3X3_MINIMAL, 16 | 32));
    map->set_cell(32767, 0, 1);
    map->set_cell(-32768, 0, 1);
    map->update_bitmask_area(Vector2(32767, 0));
    EXPECT_EQ(map->get_cell_autotile_coord(32767, 0), Vector2(1, 0));
    memdelete(map);
}

TEST(TileMapBitmaskTest, AreasAndRegionsVisitTheirCells) {
    struct Case {
        const char *name;
        bool region;
        Vector2 a, b;
        Rect2 visited; // whole cells, end exclusive
    } cases[] = {
        {"area (2, 3)", false, Vector2(2, 3), Vector2(), Rect2(1, 2, 3, 3)},
        {"area (0.5, 0.5)", false, Vector2(0.5, 0.5), Vector2(), Rect2(0, 0, 2, 2)},
        {"region (0, 0)-(2, 1)", true, Vector2(0, 0), Vector2(2, 1), Rect2(-1, -1, 5, 4)},
        {"region, no arguments", true, Vector2(), Vector2(), Rect2(-3, -3, 10, 10)},
        {"region, start equals end", true, Vector2(1, 1), Vector2(1, 1), Rect2(-3, -3, 10, 10)},
        {"region, end before start", true, Vector2(2, 2), Vector2(1, 5), Rect2(-3, -3, 10, 10)},
        // Saturates to one column, INT_MAX, whose low 16 bits name column -1.
        {"area past the int range", false, Vector2(1e30, 0), Vector2(), Rect2(-1, -1, 1, 3)},
        {"area of NaN", false, Vector2(NAN, NAN), Vector2(), Rect2()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TileMap *map = memnew(TileMap);
        map->set_tileset(bitmask_tile_set(TileSet::BITMASK_3X3, 16));
        // Single tiles with a stored subtile: a visit resets it to (0, 0).
        for (int x = -3; x < 7; x++) {
            for (int y = -3; y < 7; y++) {
                map->set_cell(x, y, 4, false, false, false, Vector2(3, 1));
            }
        }
        if (c.region) {
            map->call("update_bitmask_region", c.a, c.b); // fewer arguments take the defaults
            if (c.a == Vector2() && c.b == Vector2()) {
                map->call("update_bitmask_region");
            }
        } else {
            map->update_bitmask_area(c.a);
        }
        for (int x = -3; x < 7; x++) {
            for (int y = -3; y < 7; y++) {
                const bool visited = c.visited.has_point(Vector2(x, y));
                EXPECT_EQ(map->get_cell_autotile_coord(x, y), visited ? Vector2() : Vector2(3, 1))
                    << "cell " << x << ", " << y;
            }
        }
        memdelete(map);
    }

    TileMap *map = memnew(TileMap);
    ReportCounter reports;
    map->update_bitmask_area(Vector2(4, 4)); // once per cell of the block
    EXPECT_EQ(reports.count(), 9);
    EXPECT_EQ(reports.reports()[0].message, "Cannot update cell bitmask if Tileset is not open.");
    memdelete(map);
}


class TileMapTreeTest : public SpriteTreeTest {
protected:
    TileMap *map = nullptr;
    void SetUp() override {
        SpriteTreeTest::SetUp();
        map = memnew(TileMap);
        root()->add_child(map);
    }
    void TearDown() override {
        memdelete(map);
        SpriteTreeTest::TearDown();
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

TEST_F(TileMapTreeTest, QuadrantsGroupCellsAndRebuildOncePerFlush) {
    map->set_tileset(one_tile_set(true, true));
    map->set_cell(0, 0, 0);
    map->set_cell(15, 15, 0);
    map->set_cell(-1, 0, 0);
    map->set_cell(-16, -17, 0);
    EXPECT_TRUE(map->is_update_pending());
    EXPECT_EQ(map->get_quadrant_count(), 3); // (0, 0), (-1, 0), (-1, -2)
    EXPECT_TRUE(map->get_quadrant_canvas_items(Vector2(0, 0)).empty()); // not built before the flush
    flush();
    EXPECT_FALSE(map->is_update_pending());

    // One canvas item for a quadrant of like tiles, one draw command a cell.
    const Vector<RID> items = map->get_quadrant_canvas_items(Vector2(0, 0));
    ASSERT_EQ(items.size(), 1);
    const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(items[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->commands.size(), 2);
    EXPECT_EQ(item->xform.get_origin(), Vector2(0, 0));
    EXPECT_EQ(map->get_quadrant_canvas_items(Vector2(-1, -2)).size(), 1);
    const RasterizerCanvas::Item *far_item =
        VisualComponents::canvas->canvas_item_owner.get(map->get_quadrant_canvas_items(Vector2(-1, -2))[0]);
    EXPECT_EQ(far_item->xform.get_origin(), Vector2(-16 * 64, -32 * 64)); // the quadrant's origin
    const std::vector<const RasterizerCanvas::Item::CommandRect *> rects = rect_commands(map);
    EXPECT_TRUE(rects.empty()); // the cells draw into the quadrants' items, not the node's

    // Shapes go to the quadrant's body, each named by its cell.
    Physics2DServer *ps = Physics2DServer::get_singleton();
    const RID body = map->get_quadrant_body(Vector2(0, 0));
    ASSERT_TRUE(body.is_valid());
    ASSERT_EQ(ps->body_get_shape_count(body), 2);
    EXPECT_EQ(Vector2(ps->body_get_shape_metadata(body, 1)), Vector2(15, 15));
    EXPECT_EQ(ps->body_get_shape_transform(body, 1).get_origin(), Vector2(15 * 64 + 32, 15 * 64 + 32));
    EXPECT_EQ(map->get_quadrant_occluder_count(Vector2(0, 0)), 2);

    // Erasing the last cell of a quadrant frees it.
    map->set_cell(-16, -17, TileMap::INVALID_CELL);
    EXPECT_EQ(map->get_quadrant_count(), 2);
    map->set_cell(15, 15, TileMap::INVALID_CELL);
    flush();
    EXPECT_EQ(ps->body_get_shape_count(body), 1);
    EXPECT_EQ(VisualComponents::canvas->canvas_item_owner.get(map->get_quadrant_canvas_items(Vector2(0, 0))[0])
                  ->commands.size(),
              1);
}

// An autotile's new subtile is drawn at once; an atlas cell is re-picked only when the flags stored
// at its map position are exactly the centre, and shows at the next rebuild.
TEST_F(TileMapTreeTest, BitmaskUpdatesMarkOnlyAutotiles) {
    Ref<TileSet> set = bitmask_tile_set(TileSet::BITMASK_3X3_MINIMAL, 16);
    map->set_tileset(set);
    map->set_cell(0, 0, 1);
    map->set_cell(7, 9, 3, false, false, false, Vector2(5, 5));
    flush();
    map->update_bitmask_area(Vector2(7, 9));
    EXPECT_FALSE(map->is_update_pending());
    EXPECT_EQ(map->get_cell_autotile_coord(7, 9), Vector2(5, 5));
    set->autotile_set_bitmask(3, Vector2(7, 9), TileSet::BIND_CENTER);
    map->update_bitmask_area(Vector2(7, 9));
    EXPECT_FALSE(map->is_update_pending());
    EXPECT_EQ(map->get_cell_autotile_coord(7, 9), Vector2(0, 0)); // the grid's only subtile
    map->update_bitmask_area(Vector2(0, 0));
    EXPECT_TRUE(map->is_update_pending());
    EXPECT_EQ(map->get_cell_autotile_coord(0, 0), Vector2(1, 0));
    flush();
    EXPECT_FALSE(map->is_update_pending());
}

// Regions are built only while baking, placed like the tile (the polygon offset mirrored with a
// flipped cell), and freed by the next rebuild once baking stops.
TEST_F(TileMapTreeTest, NavigationRegionsFollowBaking) {
    NavigationServer *navigation = memnew(NavigationServer);
    Navigation2DServer *navigation_2d = memnew(Navigation2DServer);
    Ref<TileSet> set = one_tile_set();
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    set->tile_set_navigation_polygon(0, polygon);
    set->tile_set_navigation_polygon_offset(0, Vector2(5, 6));
    map->set_tileset(set);
    map->set_cell(1, 0, 0);
    map->set_cell(2, 0, 0, true);
    flush();
    EXPECT_TRUE(map->get_quadrant_navigation_transforms(Vector2()).empty());

    map->set_bake_navigation(true);
    EXPECT_TRUE(map->is_update_pending());
    flush();
    const Vector<Transform2D> xforms = map->get_quadrant_navigation_transforms(Vector2());
    ASSERT_EQ(xforms.size(), 2);
    EXPECT_EQ(xforms[0], Transform2D(1, 0, 0, 1, 64 + 5, 6));
    EXPECT_EQ(xforms[1], Transform2D(-1, 0, 0, 1, 128 + 64 - 5, 6)); // across the 64 px tile

    map->set_bake_navigation(false);
    flush();
    EXPECT_TRUE(map->get_quadrant_navigation_transforms(Vector2()).empty());
    memdelete(navigation_2d);
    memdelete(navigation);
}

TEST_F(TileMapTreeTest, ShapesGoToTheParentCollisionObject) {
    StaticBody2D *body = memnew(StaticBody2D);
    root()->add_child(body);
    TileMap *child = memnew(TileMap);
    child->set_collision_use_parent(true);
    child->set_position(Vector2(100, 0));
    child->set_tileset(one_tile_set(true));
    child->set_cell(1, 0, 0);
    body->add_child(child);
    flush();
    Physics2DServer *ps = Physics2DServer::get_singleton();
    ASSERT_EQ(ps->body_get_shape_count(body->get_rid()), 1);
    EXPECT_EQ(Vector2(ps->body_get_shape_metadata(body->get_rid(), 0)), Vector2(1, 0));
    // In the parent's space: the node's own transform, the quadrant origin, the cell and the shape offset.
    EXPECT_EQ(ps->body_get_shape_transform(body->get_rid(), 0).get_origin(), Vector2(100 + 64 + 32, 32));
    EXPECT_FALSE(child->get_quadrant_body(Vector2(0, 0)).is_valid());
    EXPECT_TRUE(child->get_configuration_warning().empty());
    body->remove_child(child); // leaving takes the shapes back
    EXPECT_EQ(ps->body_get_shape_count(body->get_rid()), 0);
    memdelete(child);
    memdelete(body);
}

TEST_F(TileMapTreeTest, LayoutSettingsRebuildEveryQuadrant) {
    map->set_tileset(one_tile_set());
    for (int i = 0; i < 4; i++) {
        map->set_cell(i, 0, 0);
    }
    flush();
    EXPECT_EQ(map->get_quadrant_count(), 1);
    map->set_y_sort_mode(true); // one quadrant a cell
    EXPECT_EQ(map->get_quadrant_count(), 4);
    EXPECT_TRUE(VisualComponents::canvas->canvas_item_owner.get(map->get_canvas_item())->sort_y);
    EXPECT_FALSE(map->is_update_pending()); // rebuilt at once
    EXPECT_EQ(map->get_quadrant_canvas_items(Vector2(3, 0)).size(), 1);
    map->set_y_sort_mode(false);
    map->set_quadrant_size(2);
    EXPECT_EQ(map->get_quadrant_count(), 2);

    // A tile without a texture draws nothing.
    map->get_tileset()->tile_set_texture(0, Ref<Texture>());
    EXPECT_TRUE(map->get_quadrant_canvas_items(Vector2(0, 0)).empty());
}

TEST_F(TileMapTreeTest, TileShapesNeedNoTextureAndRebuildWithoutReports) {
    // A server's tile set has shapes but no images: its cells still collide, placed as if the tile
    // were one cell in size (which only flips read).
    Ref<TileSet> set = one_tile_set(true);
    set->tile_set_texture(0, Ref<Texture>());
    map->set_tileset(set);
    ReportCounter reports; // a shape that was never split has no "decomposed" entry to report
    map->set_cell(1, 0, 0);
    map->set_cell(2, 0, 0, true); // flipped across the 64 px cell: the centred box stays put
    flush();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(map->get_quadrant_canvas_items(Vector2(0, 0)).empty());
    Physics2DServer *ps = Physics2DServer::get_singleton();
    const RID body = map->get_quadrant_body(Vector2(0, 0));
    ASSERT_TRUE(body.is_valid());
    ASSERT_EQ(ps->body_get_shape_count(body), 2);
    EXPECT_EQ(ps->body_get_shape_transform(body, 0).get_origin(), Vector2(64 + 32, 32));
    EXPECT_EQ(ps->body_get_shape_transform(body, 1).get_origin(), Vector2(2 * 64 + 32, 32));
    EXPECT_EQ(Vector2(ps->body_get_shape_metadata(body, 1)), Vector2(2, 0));

    // With its texture back the same cells draw and collide alike, and still report nothing.
    set->tile_set_texture(0, blank_texture(64, 64));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(map->get_quadrant_canvas_items(Vector2(0, 0)).size(), 1);
    EXPECT_EQ(ps->body_get_shape_count(map->get_quadrant_body(Vector2(0, 0))), 2);
}

} // namespace
