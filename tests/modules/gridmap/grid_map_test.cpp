/*
 * Checks how a grid map turns cell edits into physics bodies, multimeshes and navigation regions.
 * The usual path is an edit that marks an octant dirty and queues an update, flush() to run it,
 * and get_octants() for the handles that are then looked up in the servers. Contents read before
 * the flush are the old ones, or none. Whether something was rebuilt is judged by comparing ids
 * taken before and after. A report counter stands by where a call must be refused, or must stay
 * quiet.
 */
#include "modules/gridmap/grid_map.h"

#include <gtest/gtest.h>

#include "scene/3d/navigation.h"
#include "tests/modules/gridmap/grid_map_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// -- Cells ----------------------------------------------------------------------------------------

TEST_F(GridMapTest, CellsStoreItemAndOrientationAndEraseQuietly) {
    GridMap *map = memnew(GridMap);
    ReportCounter reports;
    // An unset cell answers -1 for both the item and the orientation, and asking for it is no
    // error.
    EXPECT_EQ(map->get_cell_item(0, 0, 0), GridMap::INVALID_CELL_ITEM);
    EXPECT_EQ(map->get_cell_item_orientation(0, 0, 0), -1);

    map->set_cell_item(1, 2, 3, 5, 10);
    // Item 65535 fills all 16 bits and 23 is the last real rotation. The negative x shows that the
    // coordinate's sign survives the 16-bit key.
    map->set_cell_item(-4, 0, 0, 65535, 23);
    EXPECT_EQ(map->get_cell_item(1, 2, 3), 5);
    EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 10);
    EXPECT_EQ(map->get_cell_item(-4, 0, 0), 65535);
    EXPECT_EQ(map->get_cell_item_orientation(-4, 0, 0), 23);

    map->set_cell_item(1, 2, 3, 7); // replaces the word; the orientation defaults to 0
    EXPECT_EQ(map->get_cell_item(1, 2, 3), 7);
    EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 0);

    // Clears the update queued by the edits above, so that the pending flag below speaks only for
    // the erasures.
    flush();
    map->set_cell_item(9, 9, 9, -1); // not set: nothing to do, no update asked for
    EXPECT_FALSE(map->is_update_pending());
    map->set_cell_item(1, 2, 3, -1);
    EXPECT_EQ(map->get_cell_item(1, 2, 3), GridMap::INVALID_CELL_ITEM);
    // Erasing a cell that was set does change the map, so unlike the erase before it this one asks
    // for an update.
    EXPECT_TRUE(map->is_update_pending());
    EXPECT_EQ(reports.count(), 0);
    memdelete(map);
    flush();
}

// The keys hold 16 bits a coordinate and the word 16 bits of item: anything wider is refused
// instead of landing on another cell or another item.
TEST_F(GridMapTest, OutOfRangeCellsAreRefusedAndAliasNothing) {
    // A null error means that only the number of reports is checked, not the text.
    struct Case {
        int x, y, z, item, orientation;
        const char *error;
    };
    // Two limits are at work. The first two rows reach 1 << 20 and fail the index check, which
    // takes the absolute value. The others pass it but do not fit 16 bits: 65536 & 0xFFFF is 0,
    // and 32768 read as a signed 16-bit number is -32768.
    const Case cases[] = {
        {1048576, 0, 0, 1, 0, "Index (((p_x) < 0) ? (-(p_x)) : (p_x)) = 1048576 is out of bounds (1 << 20 = 1048576)."},
        {0, -1048576, 0, 1, 0,
         "Index (((p_y) < 0) ? (-(p_y)) : (p_y)) = 1048576 is out of bounds (1 << 20 = 1048576)."},
        {65536, 0, 0, 1, 0, nullptr},  // would be cell (0, 0, 0)
        {0, 0, -65536, 1, 0, nullptr}, // likewise
        {32768, 0, 0, 1, 0, nullptr},  // would be cell (-32768, 0, 0)
        {0, -32769, 0, 1, 0, nullptr}, // would be cell (0, 32767, 0)
        {0, 0, 0, 65536, 0, nullptr},  // would be item 0
        {0, 0, 0, 65541, 0, nullptr},  // would be item 5
    };
    GridMap *map = memnew(GridMap);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + " item " +
                     std::to_string(c.item) + " orientation " + std::to_string(c.orientation));
        // A fresh counter for each row, so the count of 1 belongs to that row alone.
        ReportCounter reports;
        map->set_cell_item(c.x, c.y, c.z, c.item, c.orientation);
        ASSERT_EQ(reports.count(), 1);
        if (c.error) {
            EXPECT_EQ(reports.error(0), c.error);
        }
        EXPECT_EQ(map->get_used_cells().size(), 0);
        // A refused cell must not leave an empty octant behind either.
        EXPECT_EQ(map->get_octants().size(), 0);
    }
    EXPECT_FALSE(map->is_update_pending());

    // The edges themselves are cells of their own.
    map->set_cell_item(32767, -32768, 0, 2);
    // Together with the cell before, this covers both ends of the range, -32768 and 32767, on x
    // and y.
    map->set_cell_item(-32768, 32767, 0, 3);
    EXPECT_EQ(map->get_cell_item(32767, -32768, 0), 2);
    EXPECT_EQ(map->get_cell_item(-32768, 32767, 0), 3);
    {
        ReportCounter reports;
        // 65535 + 32768 is 98303, whose low 16 bits are 32767. Without the range check this read
        // would find item 2 in the cell set above.
        EXPECT_EQ(map->get_cell_item(65535 + 32768, -32768, 0), GridMap::INVALID_CELL_ITEM); // aliases (32767, ...)
        EXPECT_EQ(map->get_cell_item_orientation(-32769, 32767, 0), -1);
        EXPECT_EQ(map->get_cell_item(0, 1048576, 0), GridMap::INVALID_CELL_ITEM);
        // Reads are checked like writes: each of the three reports and answers -1.
        EXPECT_EQ(reports.count(), 3);
    }
    memdelete(map);
    flush();
}

// The word keeps the orientation's low 5 bits, 0 to 31, as stored maps hold it. Only 0 to 23 name a
// rotation: a cell with another is built unrotated, with the basis's report at each update.
TEST_F(GridMapTest, OrientationsKeepFiveBitsAndThoseNamingNoRotationPlaceTheItemUnrotated) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    map->set_cell_scale(2);
    root()->add_child(map);
    ReportCounter reports;
    map->set_cell_item(0, 0, 0, 1, 33); // 33 is 1 in five bits
    map->set_cell_item(1, 0, 0, 1, 25);
    map->set_cell_item(2, 0, 0, 1, -1); // 31
    // Storing an orientation without a rotation is quiet; the reports come only when the update
    // builds the cell.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(map->get_cell_item_orientation(0, 0, 0), 1);
    EXPECT_EQ(map->get_cell_item_orientation(1, 0, 0), 25);
    EXPECT_EQ(map->get_cell_item_orientation(2, 0, 0), 31);
    EXPECT_EQ(map->get_cell_item(1, 0, 0), 1);

    flush();
    // One report each for 25 and 31. The first cell gives none, since 33 & 31 is 1, a real
    // rotation.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_index = 25 is out of bounds (24 = 24).");
    EXPECT_EQ(reports.error(1), "Index p_index = 31 is out of bounds (24 = 24).");
    const RID multimesh = map->get_octants()[0].multimeshes[0];
    ASSERT_EQ(visual_server->multimesh_get_instance_count(multimesh), 3);
    // Orientation 1 is a quarter turn about z: x goes to y and y to -x, here doubled by the cell
    // scale.
    const Basis quarter_twice(0, -2, 0, 2, 0, 0, 0, 0, 2);
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(multimesh, 0), Transform(quarter_twice, Vector3(1, 1, 1)));
    // The fallback drops only the rotation. The cell scale of 2 still applies, and the cells keep
    // their places at x 3 and 5.
    const Basis unrotated_twice = Basis().scaled(Vector3(2, 2, 2));
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(multimesh, 1), Transform(unrotated_twice, Vector3(3, 1, 1)));
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(multimesh, 2), Transform(unrotated_twice, Vector3(5, 1, 1)));
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, CellsGroupIntoOctantsByTruncatingDivision) {
    GridMap *map = memnew(GridMap);
    map->set_cell_item(-1, 0, 0, 1);
    map->set_cell_item(7, 0, 0, 1);
    map->set_cell_item(-8, 0, 0, 1);
    map->set_cell_item(8, 0, -9, 1);
    Vector<GridMap::OctantInfo> octants = map->get_octants();
    // With size 8, -1 / 8 and 7 / 8 are both 0, -8 / 8 is -1, 8 / 8 is 1 and -9 / 8 is -1. Four
    // cells make three octants, and the one around zero reaches from -7 to 7.
    ASSERT_EQ(octants.size(), 3);
    // Key order: z, then y, then x as unsigned 16-bit numbers.
    EXPECT_EQ(octants[0].key, GridMap::OctantKey(0, 0, 0));
    EXPECT_EQ(octants[0].cell_count, 2);
    EXPECT_EQ(octants[1].key, GridMap::OctantKey(-1, 0, 0));
    // Last in spite of its small x, because its z of -1 sorts as 0xFFFF.
    EXPECT_EQ(octants[2].key, GridMap::OctantKey(1, 0, -1));

    map->set_octant_size(4); // (-1) and (7) now apart, (-8) is -2
    octants = map->get_octants();
    // 7 / 4 is 1 while -1 / 4 is still 0, so the shared octant splits and each cell now has its
    // own.
    ASSERT_EQ(octants.size(), 4);
    EXPECT_EQ(octants[0].key, GridMap::OctantKey(0, 0, 0));
    EXPECT_EQ(octants[1].key, GridMap::OctantKey(1, 0, 0));
    EXPECT_EQ(octants[2].key, GridMap::OctantKey(-2, 0, 0));
    EXPECT_EQ(octants[3].key, GridMap::OctantKey(2, 0, -2));
    EXPECT_EQ(map->get_cell_item(8, 0, -9), 1); // the rebuild keeps every cell

    ReportCounter reports;
    // Zero would be a divisor for each cell coordinate, so it is refused and the size of 4 stays
    // in force.
    map->set_octant_size(0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size == 0\" is true.");
    EXPECT_EQ(map->get_octant_size(), 4);
    map->set_octant_size(-4); // accepted: octant coordinates change sign
    EXPECT_EQ(map->get_octant_size(), -4);
    octants = map->get_octants();
    ASSERT_EQ(octants.size(), 4);
    // By hand for size -4: -1 gives 0, 7 gives -1, -8 gives 2, and (8, 0, -9) gives (-2, 0, 2).
    // The last one sorts to the end by its z of 2.
    EXPECT_EQ(octants[0].key, GridMap::OctantKey(0, 0, 0));
    EXPECT_EQ(octants[1].key, GridMap::OctantKey(2, 0, 0));
    EXPECT_EQ(octants[2].key, GridMap::OctantKey(-1, 0, 0));
    EXPECT_EQ(octants[3].key, GridMap::OctantKey(-2, 0, 2));
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, UsedCellsInKeyOrder) {
    GridMap *map = memnew(GridMap);
    EXPECT_EQ(map->get_used_cells().size(), 0);
    map->set_cell_item(0, 0, -1, 2);
    map->set_cell_item(3, 1, 0, 2);
    map->set_cell_item(-2, 0, 0, 4);
    // Set in a different order from the one expected, so the result shows sorting by key and not
    // by insertion.
    const Array used = map->get_used_cells();
    ASSERT_EQ(used.size(), 3);
    EXPECT_EQ(Vector3(used[0]), Vector3(-2, 0, 0)); // key 0xFFFE
    EXPECT_EQ(Vector3(used[1]), Vector3(3, 1, 0));  // key 0x10003
    EXPECT_EQ(Vector3(used[2]), Vector3(0, 0, -1)); // key 0xFFFF00000000
    const Array twos = map->get_used_cells_by_item(2);
    ASSERT_EQ(twos.size(), 2);
    EXPECT_EQ(Vector3(twos[0]), Vector3(3, 1, 0));
    // -1 means no item, and empty cells are not stored, so asking for it finds nothing instead of
    // the cells around the map.
    EXPECT_EQ(map->get_used_cells_by_item(-1).size(), 0);
    EXPECT_EQ(map->get_used_cells_by_item(9).size(), 0);
    memdelete(map);
    flush();
}

// -- Coordinates ----------------------------------------------------------------------------------

TEST_F(GridMapTest, WorldToMapFloorsAndMapToWorldCentresPerAxis) {
    // Holds two separate checks under one setup: position to cell, and the indices x, y, z to
    // origin. The two need not describe the same cell.
    struct Case {
        Vector3 cell_size;
        bool cx, cy, cz;
        Vector3 position;
        Vector3 cell;
        int x, y, z;
        Vector3 origin;
    };
    // Second row: -0.1 / 2 floors to -1, -2 / 2 is exactly -1 and -4.5 / 2 floors to -3, where
    // truncation would give 0, -1 and -2. Its origin is 1 * 2 + 1 = 3 on x, 0 on the uncentred y
    // and -2 * 2 + 1 = -3 on z. In the first row 2.0 lies on a border and belongs to the upper
    // cell.
    const Case cases[] = {
        {Vector3(2, 2, 2), true, true, true, Vector3(0.5, 1.9, 2.0), Vector3(0, 0, 1), 0, 0, 1, Vector3(1, 1, 3)},
        {Vector3(2, 2, 2), true, false, true, Vector3(-0.1, -2, -4.5), Vector3(-1, -1, -3), 1, 0, -2,
         Vector3(3, 0, -3)},
        {Vector3(1, 2, 4), false, false, false, Vector3(-0.5, 3.9, 4), Vector3(-1, 1, 1), -3, 2, 5, Vector3(-3, 4, 20)},
        {Vector3(0.5, 3, 1), false, true, false, Vector3(1.25, -3.5, 0.999), Vector3(2, -2, 0), 4, -1, 0,
         Vector3(2, -1.5, 0)},
    };
    // One map serves all rows. Each row sets the size and the three centring flags, so nothing
    // carries over from the row before.
    GridMap *map = memnew(GridMap);
    for (const Case &c : cases) {
        map->set_cell_size(c.cell_size);
        map->set_center_x(c.cx);
        map->set_center_y(c.cy);
        map->set_center_z(c.cz);
        EXPECT_EQ(map->world_to_map(c.position), c.cell) << text(String(c.position));
        EXPECT_EQ(map->map_to_world(c.x, c.y, c.z), c.origin) << c.x << "," << c.y << "," << c.z;
    }
    memdelete(map);
    flush();
}

// -- Deferred update ------------------------------------------------------------------------------

TEST_F(GridMapTest, ManyEditsQueueOneUpdateThatRebuildsOnlyDirtyOctants) {
    CountingGridMap *map = memnew(CountingGridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    // Sixteen cells in a row fill octants 0 and 1, eight each, so one of the two can stay
    // untouched later.
    for (int x = 0; x < 16; x++) {
        map->set_cell_item(x, 0, 0, 1);
    }
    // Sixteen edits and no update yet; the one that runs at the flush covers them all.
    EXPECT_EQ(map->updates, 0);
    flush();
    EXPECT_EQ(map->updates, 1);
    Vector<GridMap::OctantInfo> before = map->get_octants();
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(before[0].multimeshes.size(), 1);
    ASSERT_EQ(before[1].multimeshes.size(), 1);
    EXPECT_FALSE(before[0].dirty);
    EXPECT_FALSE(before[1].dirty);
    // Ids, read while the objects live: a freed record's address may serve the next one.
    const uint32_t clean_multimesh = before[0].multimeshes[0].get_id();
    const uint32_t clean_instance = before[0].instances[0].get_id();
    const uint32_t dirty_multimesh = before[1].multimeshes[0].get_id();
    const uint32_t dirty_body = before[1].static_body.get_id();

    // Both edits fall in the second octant. Cell 9 changes its item and cell 10 is erased, so that
    // octant needs a second multimesh and the first one shrinks.
    map->set_cell_item(9, 0, 0, 3);
    map->set_cell_item(10, 0, 0, -1);
    EXPECT_TRUE(map->get_octants()[1].dirty);
    EXPECT_FALSE(map->get_octants()[0].dirty);
    flush();
    EXPECT_EQ(map->updates, 2);
    const Vector<GridMap::OctantInfo> after = map->get_octants();
    ASSERT_EQ(after.size(), 2);
    // The clean octant kept its objects; the dirty one has new multimeshes in the same body.
    EXPECT_EQ(after[0].multimeshes[0].get_id(), clean_multimesh);
    EXPECT_EQ(after[0].instances[0].get_id(), clean_instance);
    // The update refills the octant in place. A new body comes only with a full rebuild, which is
    // what other tests use its id to detect.
    EXPECT_EQ(after[1].static_body.get_id(), dirty_body);
    ASSERT_EQ(after[1].multimeshes.size(), 2);
    EXPECT_NE(after[1].multimeshes[0].get_id(), dirty_multimesh);
    EXPECT_EQ(visual_server->multimesh_get_instance_count(after[1].multimeshes[0]), 6); // 8, 11..15 of item 1
    EXPECT_EQ(visual_server->multimesh_get_instance_count(after[1].multimeshes[1]), 1); // 9 of item 3
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, AnOctantWhoseLastCellGoesIsFreedAtTheUpdate) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 1);
    // 20 / 8 is 2, so this cell has an octant to itself.
    map->set_cell_item(20, 0, 0, 1);
    flush();
    // A copy, taken while the octant lives, so its instance can still be looked up on the server
    // after the octant has gone.
    const GridMap::OctantInfo gone = map->get_octants()[1];
    map->set_cell_item(20, 0, 0, -1);
    ASSERT_EQ(map->get_octants().size(), 2); // lives until the update
    EXPECT_EQ(map->get_octants()[1].cell_count, 0);
    flush();
    ASSERT_EQ(map->get_octants().size(), 1);
    EXPECT_EQ(map->get_octants()[0].key, GridMap::OctantKey(0, 0, 0));
    EXPECT_EQ(server_instance(gone.instances[0]), nullptr);
    EXPECT_EQ(physics_server->body_get_space(map->get_octants()[0].static_body), root()->get_world()->get_space());
    memdelete(map);
    flush();
}

// -- Octant contents ------------------------------------------------------------------------------

TEST_F(GridMapTest, OctantBodiesHoldTheItemsShapesAtTheCellTransforms) {
    GridMap *map = memnew(GridMap);
    // Layer, mask, material and position are all set before the map has any octant, so the body
    // has to pick them up when it is made.
    map->set_collision_layer(5);
    map->set_collision_mask(6);
    Ref<PhysicsMaterial> material;
    material.instance();
    material->set_friction(0.25f);
    material->set_bounce(0.75f);
    map->set_physics_material(material);
    map->set_mesh_library(library);
    map->set_translation(Vector3(10, 0, 0));
    root()->add_child(map);

    // Set first but built last, since its z of 1 puts it behind the cells with z 0.
    map->set_cell_item(2, 0, 1, 1, 1); // rotated a quarter turn about z
    map->set_cell_item(0, 0, 0, 1);
    map->set_cell_item(1, 0, 0, 5);  // shapes only
    map->set_cell_item(3, 0, 0, 3);  // no shape
    map->set_cell_item(4, 0, 0, 42); // unknown item: nothing at all
    flush();
    const Vector<GridMap::OctantInfo> octants = map->get_octants();
    ASSERT_EQ(octants.size(), 1);
    const RID body = octants[0].static_body;
    EXPECT_EQ(physics_server->body_get_mode(body), PhysicsServer::BODY_MODE_STATIC);
    // The body carries the map's instance id, which leads from a physics hit back to the node.
    EXPECT_EQ(physics_server->body_get_object_instance_id(body), map->get_instance_id());
    EXPECT_EQ(physics_server->body_get_collision_layer(body), 5u);
    EXPECT_EQ(physics_server->body_get_collision_mask(body), 6u);
    EXPECT_FLOAT_EQ(physics_server->body_get_param(body, PhysicsServer::BODY_PARAM_FRICTION), 0.25f);
    EXPECT_FLOAT_EQ(physics_server->body_get_param(body, PhysicsServer::BODY_PARAM_BOUNCE), 0.75f);
    EXPECT_EQ(physics_server->body_get_space(body), root()->get_world()->get_space());
    // The map's own transform sits on the body, so the shape transforms below stay in map
    // coordinates and do not contain the 10.
    EXPECT_EQ(Transform(physics_server->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(10, 0, 0));

    // Cell order: (0,0,0), (1,0,0), (2,0,1); each shape at the cell's origin (centre of its cell)
    // times the shape's own offset (0, 0.5, 0).
    ASSERT_EQ(physics_server->body_get_shape_count(body), 3);
    const RID box = library->get_item_shapes(1)[0].shape->get_rid();
    EXPECT_EQ(physics_server->body_get_shape(body, 0), box);
    // The cell's centre (1, 1, 1) plus the shape's offset of 0.5 on y.
    EXPECT_EQ(physics_server->body_get_shape_transform(body, 0), Transform(Basis(), Vector3(1, 1.5, 1)));
    EXPECT_EQ(physics_server->body_get_shape_transform(body, 1), Transform(Basis(), Vector3(3, 1.5, 1)));
    const Basis quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
    // The cell's centre is (5, 1, 3). The quarter turn takes the offset (0, 0.5, 0) to (-0.5, 0,
    // 0), which gives (4.5, 1, 3).
    EXPECT_EQ(physics_server->body_get_shape_transform(body, 2), Transform(quarter, Vector3(4.5, 1, 3)));

    // Layer and mask reach the existing body without a rebuild.
    map->set_collision_layer_bit(3, true);
    map->set_collision_mask(1);
    EXPECT_EQ(map->get_octants()[0].static_body, body);
    // Layer 5 with bit 3 added is 5 + 8 = 13, and the body is the same one as before.
    EXPECT_EQ(physics_server->body_get_collision_layer(body), 13u);
    EXPECT_EQ(physics_server->body_get_collision_mask(body), 1u);

    // Leaving the world takes the body out of the space; it stays with its shapes.
    root()->remove_child(map);
    EXPECT_EQ(physics_server->body_get_space(body), RID());
    EXPECT_EQ(physics_server->body_get_shape_count(body), 3);
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, OneMultimeshPerItemInAscendingItemOrder) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    map->set_cell_scale(2);
    root()->add_child(map);
    // Item 3 is set ahead of item 1 and cell 2 ahead of cell 0, so neither order below can come
    // from the order of the edits.
    map->set_cell_item(1, 0, 0, 3);
    map->set_cell_item(2, 0, 0, 1);
    map->set_cell_item(0, 0, 0, 1, 1);
    flush();
    const GridMap::OctantInfo octant = map->get_octants()[0];
    ASSERT_EQ(octant.multimeshes.size(), 2);
    const RID ones = octant.multimeshes[0];
    ASSERT_EQ(visual_server->multimesh_get_instance_count(ones), 2);
    // Index 0 belongs to the lower item number, so this multimesh has to draw item 1.
    EXPECT_EQ(visual_server->multimesh_get_mesh(ones), library->get_item_mesh(1)->get_rid());
    const Basis quarter_twice(0, -2, 0, 2, 0, 0, 0, 0, 2);
    // Within a multimesh the instances follow the cells' key order: cell 0 first, although it was
    // set last.
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(ones, 0), Transform(quarter_twice, Vector3(1, 1, 1)));
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(ones, 1),
              Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(5, 1, 1)));
    ASSERT_EQ(visual_server->multimesh_get_instance_count(octant.multimeshes[1]), 1);
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(octant.multimeshes[1], 0),
              Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(3, 1, 1)));

    const VisualServerScene::Instance *instance = server_instance(octant.instances[0]);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->base, ones);
    EXPECT_EQ(instance->portal_mode, 3);
    EXPECT_EQ(instance->scenario, VisualComponents::scene->scenario_owner.get(root()->get_world()->get_scenario()));
    EXPECT_TRUE(instance->visible);

    map->hide();
    // Hiding reaches the existing instances at once; the handles read before are still good and no
    // flush is needed.
    EXPECT_FALSE(server_instance(octant.instances[0])->visible);
    EXPECT_FALSE(server_instance(octant.instances[1])->visible);
    map->show();
    EXPECT_TRUE(server_instance(octant.instances[1])->visible);

    root()->remove_child(map);
    // Out of the world the instance lives on without a scenario, so it is not drawn but can be
    // attached again.
    EXPECT_EQ(server_instance(octant.instances[0])->scenario, nullptr);
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, MovingTheMapMovesBodiesInstancesAndRegions) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    map->set_bake_navigation(true);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 3);
    map->set_cell_item(1, 0, 0, 1);
    flush();
    const GridMap::OctantInfo octant = map->get_octants()[0];
    map->set_translation(Vector3(0, 5, 0));
    // The tree holds transform changes back until this call; before it the servers may still have
    // the old position.
    tree->flush_transform_notifications();
    EXPECT_EQ(Transform(physics_server->body_get_state(octant.static_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(0, 5, 0));
    EXPECT_EQ(server_instance(octant.instances[0])->transform.origin, Vector3(0, 5, 0));
    // Only item 3 brings a navigation mesh, so two cells give one region. Unlike bodies and
    // instances, a region's transform also includes its cell's place.
    ASSERT_EQ(octant.regions.size(), 1);
    // Global transform times cell origin (1, 1, 1) times the navigation mesh's offset (0, 1, 0).
    EXPECT_EQ(navigation_server->regions.get(octant.regions[0])->transform.origin, Vector3(1, 7, 1));
    // The move rewrites transforms only; a new id here would mean that the octant had been built
    // again.
    EXPECT_EQ(map->get_octants()[0].multimeshes[0].get_id(), octant.multimeshes[0].get_id()); // nothing rebuilt
    memdelete(map);
    flush();
}

// -- Navigation -----------------------------------------------------------------------------------

TEST_F(GridMapTest, RegionsGoOnTheNearestNavigationThroughSpatialParentsOnly) {
    // Two trees differ in one link. The first map hangs below its Navigation by way of a Spatial,
    // the second by way of a plain Node, which ends the search upwards.
    Navigation *navigation = memnew(Navigation);
    Spatial *middle = memnew(Spatial);
    GridMap *under_navigation = memnew(GridMap);
    navigation->add_child(middle);
    middle->add_child(under_navigation);
    Node *plain = memnew(Node);
    Navigation *outer = memnew(Navigation);
    GridMap *under_plain = memnew(GridMap);
    outer->add_child(plain);
    plain->add_child(under_plain);
    root()->add_child(navigation);
    root()->add_child(outer);

    // Both maps get the same settings and cells, so a difference in their regions can only come
    // from the parents.
    for (GridMap *map : {under_navigation, under_plain}) {
        map->set_mesh_library(library);
        map->set_navigation_layers(6);
        map->set_bake_navigation(true);
        map->set_cell_item(0, 0, 0, 3);
        map->set_cell_item(1, 0, 0, 1); // no navigation mesh: no entry
    }
    flush();
    const GridMap::OctantInfo a = under_navigation->get_octants()[0];
    const GridMap::OctantInfo b = under_plain->get_octants()[0];
    ASSERT_EQ(a.regions.size(), 1);
    ASSERT_EQ(b.regions.size(), 1);
    EXPECT_EQ(a.navigation_entries, 1);
    const RecordingNavigationServer::Region *region = navigation_server->regions.get(a.regions[0]);
    EXPECT_EQ(region->map, navigation->get_rid());
    EXPECT_EQ(region->layers, 6u);
    EXPECT_EQ(region->navmesh, library->get_item_navmesh(3));
    // The cell's centre (1, 1, 1) plus the navigation mesh's offset (0, 1, 0). The map itself has
    // not moved.
    EXPECT_EQ(region->transform, Transform(Basis(), Vector3(1, 2, 1)));
    // With no Navigation within reach, the region goes on the world's own navigation map.
    EXPECT_EQ(navigation_server->regions.get(b.regions[0])->map, root()->get_world()->get_navigation_map());

    const int live = navigation_server->live();
    root()->remove_child(navigation);
    root()->remove_child(outer);
    // Each map had one region, and leaving the tree frees it at once, without a flush and before
    // the map is deleted.
    EXPECT_EQ(navigation_server->live(), live - 2);
    memdelete(navigation);
    memdelete(outer);
    flush();
}

// A map filled before it is in a world has no navigation map and no global transform yet: its
// update keeps the entries and makes no region; entering the world makes them.
TEST_F(GridMapTest, NoRegionIsMadeOutsideAWorldUntilTheMapEntersOne) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    map->set_bake_navigation(true);
    map->set_cell_item(0, 0, 0, 3);
    map->set_cell_item(2, 0, 0, 3);
    // A running total, so comparing it before and after shows that no region was made, not even
    // one freed again.
    const int created = navigation_server->created;
    ReportCounter reports;
    flush();
    EXPECT_EQ(navigation_server->created, created);
    // The entries are what the later steps rely on: they keep the cell and its navigation mesh
    // until there is a world to put a region in.
    EXPECT_EQ(map->get_octants()[0].navigation_entries, 2);
    EXPECT_EQ(map->get_octants()[0].regions.size(), 0);
    EXPECT_EQ(reports.count(), 0);

    // Moved while still outside, so the regions must take the position that holds when the map
    // enters.
    map->set_translation(Vector3(0, 0, 4));
    root()->add_child(map);
    // Read with no flush in between: entering the world makes the regions from the stored entries
    // directly.
    const Vector<RID> regions = map->get_octants()[0].regions;
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(navigation_server->regions.get(regions[0])->map, root()->get_world()->get_navigation_map());
    // Second cell: centre (5, 1, 1), plus the mesh offset (0, 1, 0), plus the map's (0, 0, 4),
    // gives (5, 2, 5).
    EXPECT_EQ(navigation_server->regions.get(regions[1])->transform.origin, Vector3(5, 2, 5));

    root()->remove_child(map); // regions go, entries stay
    EXPECT_EQ(navigation_server->regions.get(regions[0]), nullptr);
    EXPECT_EQ(map->get_octants()[0].navigation_entries, 2);
    EXPECT_EQ(map->get_octants()[0].regions.size(), 0);
    memdelete(map);
    flush();
    // The counter has been running since before the first update, so neither entering, leaving nor
    // deleting the map may report.
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(GridMapTest, WithoutBakedNavigationEntriesHaveNoRegionsUntilItIsTurnedOn) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 3);
    const int created = navigation_server->created;
    flush();
    EXPECT_EQ(navigation_server->created, created);
    // The entry is recorded whether or not baking is on; the setting decides only about the
    // region.
    EXPECT_EQ(map->get_octants()[0].navigation_entries, 1);
    EXPECT_EQ(map->get_octants()[0].regions.size(), 0);
    map->set_bake_navigation(true); // a full rebuild
    // The rebuild by itself does not bring the region; the test reads it after the queued update
    // has run.
    flush();
    EXPECT_EQ(map->get_octants()[0].regions.size(), 1);
    memdelete(map);
    flush();
}

// -- Settings -------------------------------------------------------------------------------------

TEST_F(GridMapTest, CellSizeIsCheckedAndAnnouncedAfterTheRebuild) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 1);
    flush();
    const uint32_t old_body = map->get_octants()[0].static_body.get_id();
    SignalLog *log = memnew(SignalLog);
    log->listen(map, "cell_size_changed");
    uint32_t body_at_signal = 0;
    // Notes which body exists at the moment the signal arrives. If the signal came ahead of the
    // rebuild, this would still be the old body.
    log->on_delivery = [&]() { body_at_signal = map->get_octants()[0].static_body.get_id(); };

    ReportCounter reports;
    // One axis below 0.001 is enough to refuse the whole size: nothing is stored, no signal goes
    // out and the octants stay.
    map->set_cell_size(Vector3(1, 0.0005, 1));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size.x < 0.001 || p_size.y < 0.001 || p_size.z < 0.001\" is true.");
    EXPECT_EQ(map->get_cell_size(), Vector3(2, 2, 2));
    EXPECT_TRUE(log->entries.empty());
    EXPECT_EQ(map->get_octants()[0].static_body.get_id(), old_body);

    map->set_cell_size(Vector3(1, 1, 1));
    ASSERT_EQ(log->entries.size(), 1u);
    EXPECT_EQ(log->entries[0], "cell_size_changed((1, 1, 1))");
    EXPECT_NE(body_at_signal, old_body);
    // The body seen by the listener is the final one, so there is no second rebuild after the
    // signal.
    EXPECT_EQ(body_at_signal, map->get_octants()[0].static_body.get_id());
    flush();
    // With cells of size 1 the centre is (0.5, 0.5, 0.5), and the shape's offset adds 0.5 on y.
    EXPECT_EQ(physics_server->body_get_shape_transform(map->get_octants()[0].static_body, 0).origin,
              Vector3(0.5, 1, 0.5));
    // Removed ahead of the map, since its callback reads the map.
    memdelete(log);
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, CollisionBitsOutsideTheWordAreRefused) {
    GridMap *map = memnew(GridMap);
    map->set_collision_layer_bit(3, true);
    // The layer starts at 1, so adding bit 3 gives 1 + 8 = 9, and clearing bit 0 afterwards leaves
    // 8.
    EXPECT_EQ(map->get_collision_layer(), 9u);
    map->set_collision_layer_bit(0, false);
    EXPECT_EQ(map->get_collision_layer(), 8u);
    EXPECT_TRUE(map->get_collision_layer_bit(3));
    map->set_collision_mask_bit(31, true);
    // Bit 31 is the highest one allowed. The word is unsigned, so it joins the default 1 without a
    // sign getting in the way.
    EXPECT_EQ(map->get_collision_mask(), 0x80000001u);

    ReportCounter reports;
    map->set_collision_mask_bit(32, true);
    map->set_collision_layer_bit(-1, true);
    // Reading a bit out of range reports as well and answers false.
    EXPECT_FALSE(map->get_collision_mask_bit(40));
    EXPECT_FALSE(map->get_collision_layer_bit(-2));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].message, "Collision mask bit must be between 0 and 31 inclusive.");
    EXPECT_EQ(reports.reports()[1].message, "Collision layer bit must be between 0 and 31 inclusive.");
    // The refused writes left both words as they were; a shift by 32 or by -1 is not defined in
    // C++, so the check has to come before it.
    EXPECT_EQ(map->get_collision_mask(), 0x80000001u);
    EXPECT_EQ(map->get_collision_layer(), 8u);
    memdelete(map);
}

TEST_F(GridMapTest, ClipRebuildsEveryOctantAtOnceUnlessUnchanged) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 1);
    map->set_cell_item(9, 0, 0, 1);
    flush();
    const uint32_t first = map->get_octants()[0].multimeshes[0].get_id();
    map->set_clip(false);
    // Clipping is off from the start, so this sets what already holds and the multimesh stays.
    EXPECT_EQ(map->get_octants()[0].multimeshes[0].get_id(), first);
    map->set_clip(true, true, 2, Vector3::AXIS_Y); // no flush needed
    const uint32_t second = map->get_octants()[0].multimeshes[0].get_id();
    EXPECT_NE(second, first);
    EXPECT_NE(map->get_octants()[1].multimeshes[0], RID());
    // The rebuild happens inside the call and leaves nothing queued, unlike cell edits, which wait
    // for an update.
    EXPECT_FALSE(map->is_update_pending());
    map->set_clip(true, true, 2, Vector3::AXIS_Y);
    // All four values equal those of the call before, so the octants are left alone.
    EXPECT_EQ(map->get_octants()[0].multimeshes[0].get_id(), second);
    map->set_clip(false);
    EXPECT_NE(map->get_octants()[0].multimeshes[0].get_id(), second);
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, LibraryChangesAndLayoutSettersRebuildEveryOctant) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 1);
    flush();
    uint32_t body = map->get_octants()[0].static_body.get_id();

    library->set_item_mesh_transform(1, Transform(Basis(), Vector3(0, 3, 0))); // notifies its owners
    // The new body is there as soon as the library is edited. The transform below is read only
    // after a flush, when the octant has been filled again.
    EXPECT_NE(map->get_octants()[0].static_body.get_id(), body);
    flush();
    // The cell's centre (1, 1, 1) plus the item's new offset (0, 3, 0).
    EXPECT_EQ(visual_server->multimesh_instance_get_transform(map->get_octants()[0].multimeshes[0], 0).origin,
              Vector3(1, 4, 1));
    body = map->get_octants()[0].static_body.get_id();
    // A null reference serves here, so the rebuild does not depend on which resource is passed in.
    map->resource_changed(Ref<Resource>());
    EXPECT_NE(map->get_octants()[0].static_body.get_id(), body);
    body = map->get_octants()[0].static_body.get_id();
    map->set_use_in_baked_light(true); // stores only
    EXPECT_EQ(map->get_octants()[0].static_body.get_id(), body);

    // A replaced library no longer rebuilds the map, nor a freed map's library calls it.
    const Ref<MeshLibrary> other = make_library();
    map->set_mesh_library(other);
    flush();
    // Taken after the switch and its flush, so a later change of id could only come from the edit
    // to the old library.
    body = map->get_octants()[0].static_body.get_id();
    library->set_item_name(1, "changed");
    EXPECT_EQ(map->get_octants()[0].static_body.get_id(), body);
    memdelete(map);
    flush();
    ReportCounter reports;
    // The library outlives the map. Had it kept the freed map among its owners, this edit would
    // call into it.
    other->set_item_name(1, "after free");
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(GridMapTest, ClearErasesCellsOctantsAndBakedMeshes) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    root()->add_child(map);
    map->set_cell_item(0, 0, 0, 1);
    // 30 / 8 is 3, so the map has two octants to clear, and baking makes two meshes.
    map->set_cell_item(30, 0, 0, 3);
    flush();
    map->make_baked_meshes();
    // Fetched before clear(), because index 0 is out of range afterwards, as the last checks show.
    const RID baked = map->get_bake_mesh_instance(0);
    map->clear();
    // Cells, octants and baked instances are gone as soon as clear() returns; no flush stands in
    // between.
    EXPECT_EQ(map->get_used_cells().size(), 0);
    EXPECT_EQ(map->get_octants().size(), 0);
    EXPECT_EQ(server_instance(baked), nullptr);
    ReportCounter reports;
    EXPECT_EQ(map->get_bake_mesh_instance(0), RID());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_idx = 0 is out of bounds (baked_meshes.size() = 0).");
    memdelete(map);
    flush();
}

} // namespace
