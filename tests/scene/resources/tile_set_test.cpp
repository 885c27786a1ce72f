/*
 * Checks TileSet's tile records, its shape lists, and the rules by which it picks autotile and
 * atlas subtiles. Tests build a set through direct setters or through "id/key" properties, then
 * read it back through getters and counts of signals, listed properties or references. Random
 * picks are judged by how often each subtile comes up over many draws after a fixed seed, or only
 * by their bounds where the weights are extreme. Refused calls are counted with a ReportCounter
 * kept in a narrow scope where later calls should not be included.
 */
#include "scene/resources/tile_set.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>

#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Counts the "changed" emissions of one set during its own lifetime. Constructing it empties the
// common event log, so a second one would also wipe the first one's count.
struct ChangeCounter {
    SignalLogger *logger = memnew(SignalLogger);
    // Declare the counter after the set's Ref: locals are destroyed in reverse order, so the
    // logger goes while the set is still alive.
    explicit ChangeCounter(TileSet *p_set) {
        event_log().clear();
        logger->watch(p_set, "changed", "changed");
    }
    ~ChangeCounter() { memdelete(logger); }
    size_t count() const { return event_log().filtered("changed").size(); }
};

int tile_property_count(const Ref<TileSet> &p_set, int p_id) {
    List<PropertyInfo> list;
    p_set->get_property_list(&list);
    // The slash belongs to the prefix. Without it, tile 2 would also count the entries of tile 25.
    const String prefix = itos(p_id) + "/";
    int count = 0;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        count += String(e->get().name).begins_with(prefix) ? 1 : 0;
    }
    return count;
}

TEST(TileSetTest, RecordsAndLookups) {
    Ref<TileSet> set;
    set.instance();
    ChangeCounter changes(set.ptr());
    // The answer is 0 for an empty set and otherwise the largest id plus one. Gaps are not filled:
    // ids 0, 5, 7 and 8 give 9 below, and a lone -3 gives -2.
    EXPECT_EQ(set->get_last_unused_tile_id(), 0);
    EXPECT_EQ(set->find_tile_by_name("x"), -1);

    set->create_tile(5);
    {
        ReportCounter reports;
        // Refused without touching the existing tile, so the change count after this block is
        // still 1.
        set->create_tile(5);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message, "The TileSet already has a tile with ID '5'.");
        set->tile_get_name(9);
        EXPECT_EQ(reports.reports()[1].message, "The TileSet doesn't have a tile with ID '9'.");
    }
    EXPECT_EQ(changes.count(), 1u);

    bool valid = false;
    set->set("7/name", "grass", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(changes.count(), 3u); // created, then named
    set->set("8/bogus", 1, &valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(set->has_tile(8)); // created all the same
    // Unknown keys below "autotile/" are reported as handled, unlike the unknown plain key above.
    set->set("8/autotile/bogus", 1, &valid);
    EXPECT_TRUE(valid);
    // Without a slash there is no tile id to split off, so no tile is created and the write is not
    // handled.
    set->set("noslash", 1, &valid);
    EXPECT_FALSE(valid);
    set->set("abc/name", "grass", &valid); // no digits: tile 0
    EXPECT_EQ(text(set->tile_get_name(0)), "grass");

    // The four are 0, 5, 7 and 8, given in ascending order whatever the order of creation.
    EXPECT_EQ(set->get_tiles_ids().size(), 4);
    EXPECT_EQ(int(set->get_tiles_ids()[0]), 0);
    EXPECT_EQ(set->get_last_unused_tile_id(), 9);
    EXPECT_EQ(set->find_tile_by_name("grass"), 0); // the smallest of two
    set->clear();
    set->create_tile(-3);
    EXPECT_EQ(set->get_last_unused_tile_id(), -2);

    set->tile_set_region(-3, Rect2(1.7, -2.5, 10.9, 3.2));
    // Parts are cut toward zero, so -2.5 becomes -2; rounding down would give -3.
    EXPECT_EQ(set->tile_get_region(-3), Rect2(1, -2, 10, 3));
    // Reals past the int range saturate; NaN reads as 0.
    set->tile_set_region(-3, Rect2(1e30, -1e30, NAN, 5));
    // The float nearest to 2147483647 is 2147483648, so the saturated integer compares equal after
    // being read back as a float.
    EXPECT_EQ(set->tile_get_region(-3), Rect2(2147483647.0f, -2147483648.0f, 0, 5));
}

// Names match exactly, lowest id first; a tile nobody named matches the empty name.
TEST(TileSetTest, FindingATileByName) {
    Ref<TileSet> set;
    set.instance();
    EXPECT_EQ(set->find_tile_by_name(""), -1);
    set->create_tile(9);
    set->tile_set_name(9, "Water");
    set->create_tile(4);
    set->tile_set_name(4, "Water");
    set->create_tile(6);
    struct Case {
        const char *name;
        int id;
    };
    // Tile 9 got the name first, yet 4 is found, so the id decides and not the order of creation.
    // Matching is sensitive to case and to trailing blanks, and tile 6 was never named.
    const Case cases[] = {{"Water", 4}, {"water", -1}, {"Wate", -1}, {"Water ", -1}, {"", 6}};
    for (const Case &c : cases) {
        // Goes through the bound method by name, so the binding that scripts use is covered too.
        EXPECT_EQ(set->call("find_tile_by_name", c.name), Variant(c.id)) << c.name;
    }
}

// A setter may write to an existing index or to the one just past the end, which appends a single
// entry. Anything further out, or negative, is refused.
TEST(TileSetTest, ShapeListsGrowOneAtATime) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(1);
    Ref<RectangleShape2D> box;
    box.instance();
    {
        ReportCounter reports;
        set->tile_set_shape_one_way(1, 3, true); // past the end: refused, not grown to 4
        set->tile_set_shape(1, INT_MAX, box);    // would overflow the size
        set->tile_set_shape(1, -1, box);
        EXPECT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(2), "Condition \"p_shape_id < 0\" is true. Returned: false");
    }
    EXPECT_EQ(set->tile_get_shape_count(1), 0);
    EXPECT_EQ(set->tile_get_shape_one_way_margin(1, 0), 0.0f); // past the end: 0, not 1
    // Index 0 equals the size of the empty list, so the list grows to 1 and the new entry gets the
    // default margin of 1 read below.
    set->tile_set_shape_one_way(1, 0, true);
    EXPECT_EQ(set->tile_get_shape_count(1), 1);
    EXPECT_EQ(set->tile_get_shape_one_way_margin(1, 0), 1.0f);
    set->tile_set_shape_offset(1, 1, Vector2(3, 4));
    EXPECT_EQ(set->tile_get_shape_count(1), 2);
    // Only the offset was given, so the rest of the transform is the identity.
    EXPECT_EQ(set->tile_get_shape_transform(1, 1), Transform2D(1, 0, 0, 1, 3, 4));
    // Growing through the offset setter leaves the new entry without a shape, so readers must
    // expect null here.
    EXPECT_TRUE(set->tile_get_shape(1, 1).is_null());

    // The legacy single-shape key writes every shape.
    set->set("1/shape", Variant(box.ptr()));
    EXPECT_EQ(set->tile_get_shape(1, 0), box);
    EXPECT_EQ(set->tile_get_shape(1, 1), box);
}

// A tile's shape list holds one reference to each shape; a new list or the tile's removal gives
// the old ones back.
TEST(TileSetTest, ReplacedShapeListsReleaseTheirShapes) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(3);
    Ref<RectangleShape2D> box, other;
    box.instance();
    other.instance();
    {
        // The arrays live in inner blocks because their Variants hold references too; those must
        // be gone before the counts are read.
        Array first;
        (void)first.push_back(Variant(box.ptr()));
        (void)first.push_back(Variant(box.ptr()));
        set->call("tile_set_shapes", 3, first);
    }
    // One reference from the local variable and one for each of the two entries, since the same
    // shape is listed twice.
    EXPECT_EQ(box->get_reference_count(), 3);
    {
        Array second;
        (void)second.push_back(Variant(other.ptr()));
        set->call("tile_set_shapes", 3, second);
    }
    // Back to the local reference alone, because the second list replaced both entries. The other
    // shape has the local one plus a single entry.
    EXPECT_EQ(box->get_reference_count(), 1);
    EXPECT_EQ(other->get_reference_count(), 2);
    set->remove_tile(3);
    EXPECT_EQ(other->get_reference_count(), 1);
}

TEST(TileSetTest, ShapesArrayReader) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(2);
    Ref<RectangleShape2D> box;
    box.instance();
    Ref<ImageTexture> texture;
    texture.instance();
    // Six entries go in and two shapes come out. The bare box and the dictionary with a shape are
    // kept, the texture and the dictionary without a shape are dropped quietly, and the 5 and the
    // empty Variant give the two reports.
    Array shapes;
    (void)shapes.push_back(Variant(box.ptr()));
    (void)shapes.push_back(Variant(texture.ptr())); // not a shape: skipped silently
    (void)shapes.push_back(5);
    (void)shapes.push_back(Variant());
    Dictionary d;
    d["shape"] = Variant(box.ptr());
    d["one_way_margin"] = 2;
    d["shape_offset"] = Vector2(10, 0);
    (void)shapes.push_back(d);
    Dictionary no_shape;
    no_shape["one_way"] = true;
    (void)shapes.push_back(no_shape); // skipped silently
    {
        ReportCounter reports;
        set->_tile_set_shapes(2, shapes);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].message, "Expected an array of objects or dictionaries for tile_set_shapes.");
    }
    ASSERT_EQ(set->tile_get_shape_count(2), 2);
    // A bare shape brings no settings, so it gets the default margin of 1, while the dictionary
    // entry keeps its 2.
    EXPECT_EQ(set->tile_get_shape_one_way_margin(2, 0), 1.0f);
    EXPECT_EQ(set->tile_get_shape_one_way_margin(2, 1), 2.0f);
    EXPECT_EQ(set->tile_get_shape_transform(2, 1), Transform2D(1, 0, 0, 1, 10, 0));

    // Stored form round trip through the property.
    const Variant stored = set->get("2/shapes");
    Ref<TileSet> copy;
    copy.instance();
    // Writing the name creates tile 2 in the copy, which the shapes then go into.
    copy->set("2/name", "");
    copy->set("2/shapes", stored);
    ASSERT_EQ(copy->tile_get_shape_count(2), 2);
    EXPECT_EQ(copy->tile_get_shape_transform(2, 1), Transform2D(1, 0, 0, 1, 10, 0));
    EXPECT_EQ(copy->tile_get_shape_one_way_margin(2, 1), 2.0f);
}

// Storing a concave polygon in a tile puts its convex pieces on the shape itself, under the
// metadata key "decomposed". Storing a convex one has to remove that key, or stale pieces would
// remain.
TEST(TileSetTest, ConcavePolygonsCarryTheirConvexParts) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    // Six corners with the inward one at (1, 1), which makes the polygon concave.
    Vector<Vector2> l_shape;
    for (const Vector2 &p : {Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2),
                             Vector2(0, 2)}) {
        l_shape.push_back(p);
    }
    // Taken from the same geometry function, so the test does not depend on how many pieces the
    // algorithm happens to choose.
    const int expected_parts = Geometry::decompose_polygon_in_convex(l_shape).size();
    ASSERT_GT(expected_parts, 1);
    Ref<ConvexPolygonShape2D> concave;
    concave.instance();
    concave->set_points(l_shape);
    set->tile_set_shape(0, 0, concave);
    const Array parts = concave->get_meta("decomposed");
    ASSERT_EQ(parts.size(), expected_parts);
    EXPECT_NE(Object::cast_to<ConvexPolygonShape2D>(parts[0].operator Object *()), nullptr);

    Vector<Vector2> square;
    for (const Vector2 &p : {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)}) {
        square.push_back(p);
    }
    // Changing the points is followed by a new assignment, since that is the step that looks at
    // the polygon again.
    concave->set_points(square);
    set->tile_set_shape(0, 0, concave); // convex now: the parts go
    EXPECT_FALSE(concave->has_meta("decomposed"));
}

TEST(TileSetTest, AutotileStoredForms) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(2);
    // Each entry is (x, y, priority). The first has priority 1, which equals the default and is
    // not kept, so three entries are stored as two. The last shows that 2.7 is cut to 2.
    Array priorities;
    (void)priorities.push_back(Vector3(1, 0, 1));
    (void)priorities.push_back(Vector3(2, 0, 3));
    (void)priorities.push_back(Vector3(3, 0, 2.7));
    set->set("2/autotile/priority_map", priorities);
    EXPECT_EQ(set->autotile_get_subtile_priority(2, Vector2(2, 0)), 3);
    EXPECT_EQ(set->autotile_get_subtile_priority(2, Vector2(3, 0)), 2);
    const Array stored = set->get("2/autotile/priority_map");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(Vector3(stored[0]), Vector3(2, 0, 3));

    // A Vector2 sets the current subtile and a number sets its flags, starting at (0, 0). So 5
    // goes to (0, 0), 16 and then 7 go to (1, 1) with the later one winning, and 0 goes to (2, 0).
    Array flags;
    (void)flags.push_back(5);
    (void)flags.push_back(Vector2(1, 1));
    (void)flags.push_back(16);
    (void)flags.push_back(7);
    (void)flags.push_back(Vector2(2, 0));
    (void)flags.push_back(0);
    set->set("2/autotile/bitmask_flags", flags);
    EXPECT_EQ(set->autotile_get_bitmask(2, Vector2(0, 0)), 5u);
    EXPECT_EQ(set->autotile_get_bitmask(2, Vector2(1, 1)), 7u);
    // Two subtiles with flags, each stored as a coordinate followed by a number, make four
    // elements.
    EXPECT_EQ(Array(set->get("2/autotile/bitmask_flags")).size(), 4); // (2, 0) holds nothing
    set->set("2/autotile/bitmask_flags", 12); // not an array: only empties
    EXPECT_EQ(Array(set->get("2/autotile/bitmask_flags")).size(), 0);

    // Defaults, and the refused values.
    EXPECT_EQ(set->autotile_get_size(2), Size2(64, 64));
    EXPECT_EQ(set->autotile_get_z_index(2, Vector2(9, 9)), 0);
    ReportCounter reports;
    set->autotile_set_subtile_priority(2, Vector2(2, 0), 0);
    set->autotile_set_size(2, Size2(0, 5));
    set->autotile_set_spacing(2, -1);
    EXPECT_EQ(set->autotile_get_z_index(7, Vector2()), 1); // a missing tile answers 1
    // Priority 0, a size with a zero side, a negative spacing and the read from missing tile 7
    // each give one report.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(set->autotile_get_subtile_priority(2, Vector2(2, 0)), 3);

    // Listed entries by mode.
    EXPECT_EQ(tile_property_count(set, 2), 19);
    set->tile_set_tile_mode(2, TileSet::AUTO_TILE);
    // The autotile mode adds 9 entries to the basic 19 and the atlas mode below adds 7. A value
    // outside the known modes lists just the basic 19.
    EXPECT_EQ(tile_property_count(set, 2), 28);
    set->tile_set_tile_mode(2, TileSet::ATLAS_TILE);
    EXPECT_EQ(tile_property_count(set, 2), 26);
    set->tile_set_tile_mode(2, TileSet::TileMode(7));
    EXPECT_EQ(tile_property_count(set, 2), 19);
}

TEST(TileSetTest, BitmaskMatching) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    set->tile_set_tile_mode(0, TileSet::AUTO_TILE);
    // The icon coordinate is the answer when no mask matches, so (9, 9) below means "nothing
    // found".
    set->autotile_set_icon_coordinate(0, Vector2(9, 9));
    set->autotile_set_bitmask(0, Vector2(1, 0), TileSet::BIND_TOPLEFT | TileSet::BIND_TOPRIGHT);
    // 2x2: the edges and the centre are not compared.
    for (uint16_t mask : {5, 7, 0x1F, 0xBF}) {
        EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, mask), Vector2(1, 0)) << mask;
    }
    // The bottom-left corner is one of the four that 2x2 compares. It is set here but not in the
    // stored mask, so the match fails.
    EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, 5 | TileSet::BIND_BOTTOMLEFT), Vector2(9, 9));

    set->autotile_set_bitmask_mode(0, TileSet::BITMASK_3X3);
    // Removes the mask left from the 2x2 part, so that only the entry added next can match.
    set->autotile_clear_bitmask_map(0);
    // The low 16 bits must match and the high 16 mark bits to ignore. Here 0x10 is required and
    // 0x02 may be either, so 0x10 and 0x12 match; 0x11 has an extra bit that is not ignored, and
    // 0x00 lacks the required one.
    set->autotile_set_bitmask(0, Vector2(2, 0), 0x10 | (0x02 << 16));
    EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, 0x10), Vector2(2, 0));
    EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, 0x12), Vector2(2, 0));
    EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, 0x11), Vector2(9, 9));
    EXPECT_EQ(set->autotile_get_subtile_for_bitmask(0, 0x00), Vector2(9, 9));
}

TEST(TileSetTest, WeightedChoices) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    set->autotile_set_bitmask_mode(0, TileSet::BITMASK_3X3);
    set->autotile_set_bitmask(0, Vector2(0, 0), 0x10);
    set->autotile_set_bitmask(0, Vector2(1, 0), 0x10);
    // The other subtile keeps the default priority 1, so this one should come up in 3 of 4 draws.
    set->autotile_set_subtile_priority(0, Vector2(1, 0), 3);
    Math::seed(12345);
    std::map<float, int> picks;
    for (int i = 0; i < 4000; i++) {
        picks[set->autotile_get_subtile_for_bitmask(0, 0x10).x]++;
    }
    // Checked before picks is indexed, because operator[] would add a missing key and hide that a
    // subtile was never drawn.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_NEAR(picks[1] / 4000.0, 0.75, 0.05);

    // Priorities whose 32-bit sum wraps to 0: the pick stays defined.
    set->autotile_set_bitmask(0, Vector2(2, 0), 0x10);
    // Together the three make 2147483647 + 2147483647 + 2 = 4294967296, exactly 2 to the power of
    // 32.
    set->autotile_set_subtile_priority(0, Vector2(0, 0), INT_MAX);
    set->autotile_set_subtile_priority(0, Vector2(1, 0), INT_MAX);
    set->autotile_set_subtile_priority(0, Vector2(2, 0), 2);
    for (int i = 0; i < 100; i++) {
        const Vector2 pick = set->autotile_get_subtile_for_bitmask(0, 0x10);
        // Only the range is checked, since the shares mean nothing once the sum has wrapped.
        EXPECT_TRUE(pick.y == 0 && pick.x >= 0 && pick.x <= 2);
    }
}

TEST(TileSetTest, AtlasGridIsBoundedByTheRegion) {
    Ref<TileSet> set;
    set.instance();
    set->create_tile(0);
    set->tile_set_tile_mode(0, TileSet::ATLAS_TILE);
    set->tile_set_region(0, Rect2(0, 0, 100, 64));
    // With the spacing of 2 set next, subtiles start every 34 pixels. Columns start at 0, 34 and
    // 68, with 102 lying outside; rows start at 0 and 34. The second row counts although it would
    // end at 66, past the region's 64.
    set->autotile_set_size(0, Size2(32, 32));
    set->autotile_set_spacing(0, 2);
    // Five subtiles of priority 1 and this one of 4 add up to 9, hence the expected share of 4/9.
    set->autotile_set_subtile_priority(0, Vector2(1, 0), 4);
    Math::seed(99);
    std::map<std::pair<float, float>, int> picks;
    for (int i = 0; i < 9000; i++) {
        const Vector2 pick = set->atlastile_get_subtile_by_priority(0);
        picks[{pick.x, pick.y}]++;
    }
    EXPECT_EQ(picks.size(), 6u); // columns 0-2, rows 0-1
    const int weighted = picks[std::make_pair(1.0f, 0.0f)];
    EXPECT_NEAR(weighted / 9000.0, 4.0 / 9.0, 0.03);

    // A vanishing subtile size: at most one subtile per whole pixel of the region.
    set->autotile_set_size(0, Size2(1e-30f, 1e-30f));
    // Needed for the step to become tiny; with the old spacing it would still be about 2 pixels.
    set->autotile_set_spacing(0, 0);
    for (int i = 0; i < 100; i++) {
        const Vector2 pick = set->atlastile_get_subtile_by_priority(0);
        EXPECT_TRUE(pick.x >= 0 && pick.x < 100 && pick.y >= 0 && pick.y < 64);
    }

    // An empty region has no subtile to offer, so the pick falls back to the icon coordinate.
    set->tile_set_region(0, Rect2());
    set->autotile_set_icon_coordinate(0, Vector2(3, 3));
    EXPECT_EQ(set->atlastile_get_subtile_by_priority(0), Vector2(3, 3));
    // A tile binds to its own id and not to another. Neither 4 nor 5 was created here, so the
    // answer does not depend on stored tiles.
    EXPECT_TRUE(set->is_tile_bound(4, 4));
    EXPECT_FALSE(set->is_tile_bound(4, 5));
}

} // namespace
