/*
 * Checks a navigation polygon resource, the mesh it derives from its vertices and index lists, and
 * the scene node that passes this mesh to a region. The helpers at the top copy pool arrays into
 * std::vector for exact comparison, and judge computed pieces by signed area, convexity and strict
 * containment where the exact cuts do not matter. The resource tests feed outlines to
 * make_polygons_from_outlines and read vertices and polygons back. The node tests read the calls
 * recorded by navigation through take(), which also empties the record, so it is called once
 * before the action under test.
 */
#include "scene/2d/navigation_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "scene/2d/navigation_2d.h"
#include "tests/scene/2d/navigation_2d_test_utils.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PoolVector<Vector2> ring(std::initializer_list<Vector2> p_points) {
    PoolVector<Vector2> out;
    for (const Vector2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

// The corners run (from, from), (to, from), (to, to), (from, to), which signed_area counts as
// positive: square(0, 10) gives 100. Tests that name a vertex by its index depend on this start
// corner and direction.
PoolVector<Vector2> square(real_t p_from, real_t p_to) {
    return ring({Vector2(p_from, p_from), Vector2(p_to, p_from), Vector2(p_to, p_to), Vector2(p_from, p_to)});
}

std::vector<Vector2> vertices_of(const Ref<NavigationPolygon> &p_polygon) {
    std::vector<Vector2> out;
    const PoolVector<Vector2> vertices = p_polygon->get_vertices();
    for (int i = 0; i < vertices.size(); i++) {
        out.push_back(vertices[i]);
    }
    return out;
}

std::vector<std::vector<int>> polygons_of(const Ref<NavigationPolygon> &p_polygon) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < p_polygon->get_polygon_count(); i++) {
        const PoolVector<int> indices = p_polygon->get_polygon(i);
        std::vector<int> list;
        for (int k = 0; k < indices.size(); k++) {
            list.push_back(indices[k]);
        }
        out.push_back(list);
    }
    return out;
}

// Resolves the index list of one polygon into points. The indices are used unchecked, so the
// polygon's entries must lie within the vertices, as they do after a successful partition.
std::vector<Vector2> points_of_polygon(const Ref<NavigationPolygon> &p_polygon, int p_index) {
    const PoolVector<Vector2> vertices = p_polygon->get_vertices();
    const PoolVector<int> indices = p_polygon->get_polygon(p_index);
    std::vector<Vector2> out;
    for (int k = 0; k < indices.size(); k++) {
        out.push_back(vertices[indices[k]]);
    }
    return out;
}

// Shoelace formula: the cross products of successive points add up to twice the area, and the
// modulo closes the ring from the last point to the first. A clockwise ring gives a negative
// value, so a piece with the wrong orientation lowers a total instead of raising it.
real_t signed_area(const std::vector<Vector2> &p_points) {
    real_t sum = 0;
    for (size_t j = 0; j < p_points.size(); j++) {
        sum += p_points[j].cross(p_points[(j + 1) % p_points.size()]);
    }
    return sum / 2;
}

// Counter-clockwise with no reflex corner.
bool is_convex(const std::vector<Vector2> &p_points) {
    for (size_t j = 0; j < p_points.size(); j++) {
        const Vector2 &a = p_points[j];
        const Vector2 &b = p_points[(j + 1) % p_points.size()];
        const Vector2 &c = p_points[(j + 2) % p_points.size()];
        // A negative cross product is a turn to the right, that is a reflex corner. Zero passes,
        // so collinear points and a point repeated in a row are accepted.
        if ((b - a).cross(c - b) < 0) {
            return false;
        }
    }
    return true;
}

// Works for convex, counter-clockwise polygons: the point must lie to the left of the line through
// each edge. A cross product of 0 counts as outside, so a point on the cut between two pieces is
// inside neither of them, and sample points have to stay off the cuts.
bool strictly_inside(const std::vector<Vector2> &p_points, const Vector2 &p_point) {
    for (size_t j = 0; j < p_points.size(); j++) {
        const Vector2 &a = p_points[j];
        const Vector2 &b = p_points[(j + 1) % p_points.size()];
        if ((b - a).cross(p_point - a) <= 0) {
            return false;
        }
    }
    return true;
}

// Counts "changed" emissions of a resource.
struct ChangedCounter {
    SignalLogger *logger = memnew(SignalLogger);
    explicit ChangedCounter(Object *p_source) {
        logger->watch(p_source, "changed", "changed");
        // The log is reached through event_log() and not owned by this struct, so earlier entries
        // are dropped for count() to start at 0. Creating a second counter would reset the first
        // one too.
        event_log().clear();
    }
    ~ChangedCounter() { memdelete(logger); }
    size_t count() const { return event_log().filtered("changed").size(); }
};

TEST(NavigationPolygonTest, TheMeshIsBuiltOnceAndRebuiltOnlyAfterVerticesOrPolygonsChange) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    // A polygon without any data still gives a valid mesh with no vertices, not a null reference.
    const Ref<NavigationMesh> empty = polygon->get_mesh();
    ASSERT_TRUE(empty.is_valid());
    EXPECT_EQ(empty->get_vertices().size(), 0);
    EXPECT_EQ(empty->get_polygon_count(), 0);
    // The references are compared, not the contents: getting the same object back shows that the
    // mesh was cached, and a different one shows that it was rebuilt.
    EXPECT_EQ(polygon->get_mesh(), empty);

    polygon->set_vertices(ring({Vector2(1, 2), Vector2(3, 4)}));
    const Ref<NavigationMesh> mesh = polygon->get_mesh();
    EXPECT_NE(mesh, empty);
    ASSERT_EQ(mesh->get_vertices().size(), 2);
    // The plane is laid flat in 3D: the 2D y becomes z and the height is 0, so (1, 2) turns into
    // (1, 0, 2).
    EXPECT_EQ(mesh->get_vertices()[0], Vector3(1, 0, 2));
    EXPECT_EQ(mesh->get_vertices()[1], Vector3(3, 0, 4));
    EXPECT_EQ(empty->get_vertices().size(), 0); // a mesh handed out never changes

    // Outlines are just the input of the partition and not part of the mesh, so neither adding nor
    // replacing one drops the cached mesh.
    polygon->add_outline(square(0, 1));
    polygon->set_outline(0, square(0, 2));
    EXPECT_EQ(polygon->get_mesh(), mesh);

    PoolVector<int> indices;
    indices.push_back(1);
    indices.push_back(0);
    indices.push_back(7); // outside the vertices: stored and copied as it is
    polygon->add_polygon(indices);
    const Ref<NavigationMesh> with_polygon = polygon->get_mesh();
    EXPECT_NE(with_polygon, mesh);
    ASSERT_EQ(with_polygon->get_polygon_count(), 1);
    EXPECT_EQ(with_polygon->get_polygon(0).size(), 3);
    EXPECT_EQ(with_polygon->get_polygon(0)[2], 7);

    // Clearing has to drop the cache as well, otherwise the mesh with one polygon would come back
    // here.
    polygon->clear_polygons();
    EXPECT_EQ(polygon->get_mesh()->get_polygon_count(), 0);
}

// set_vertices and get_mesh on two threads. Replacing a large vertex array takes a while (its
// memory is given back): a mesh built meanwhile from the array being replaced must never be the
// one kept, so right after each set the mesh has the new vertices.
TEST(NavigationPolygonTest, AMeshBuiltWhileTheVerticesChangeIsNotKeptStale) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    const PoolVector<Vector2> one = ring({Vector2(1, 1)});
    std::atomic<bool> armed{false};
    std::atomic<bool> stop{false};
    // Calls get_mesh in a tight loop while armed is set, to land inside set_vertices on the main
    // thread. The lambda holds references to polygon, armed and stop.
    std::thread reader([&]() {
        while (!stop.load()) {
            if (armed.load()) {
                (void)polygon->get_mesh();
            }
        }
    });
    int stale = 0;
    // Several rounds give the two threads more chances to overlap. The loop ends with the first
    // stale mesh, so stale is 0 or 1 afterwards.
    for (int i = 0; i < 8 && stale == 0; i++) {
        {
            PoolVector<Vector2> large;
            ASSERT_EQ(large.resize(1 << 20), OK);
            PoolVector<Vector2>::Write w = large.write();
            for (int k = 0; k < (1 << 20); k++) {
                w[k] = Vector2(k, -k);
            }
            // Ends the write access before the array is shared with the polygon.
            w.release();
            polygon->set_vertices(large); // the polygon's copy becomes the only one below
        }
        (void)polygon->get_mesh(); // built here, so the reader only ever builds the small one
        // Arming comes after the mesh of the large array has been cached. Until set_vertices drops
        // that cache, the reader gets the finished mesh back and does not spend its time copying a
        // million points.
        armed.store(true);
        polygon->set_vertices(one);
        // The old array has 1048576 points and the new one has 1, so the size alone tells which of
        // them the mesh was built from.
        if (polygon->get_mesh()->get_vertices().size() != 1) {
            stale++;
        }
        armed.store(false);
    }
    // The reader's loop ends on this flag alone, so it has to be set before the join or the join
    // would wait forever.
    stop.store(true);
    reader.join();
    EXPECT_EQ(stale, 0);
}

TEST(NavigationPolygonTest, IndexChecksReportAndChangeNothing) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    PoolVector<int> indices;
    indices.push_back(0);
    polygon->add_polygon(indices);
    // With one polygon and one outline, 0 is the valid index in both lists, and -1 and 1 are the
    // nearest values outside it.
    polygon->add_outline(square(0, 1));

    ReportCounter reports;
    // A getter with a bad index reports an error and returns an empty array, so the caller gets a
    // usable value.
    EXPECT_EQ(polygon->get_polygon(-1).size(), 0);
    EXPECT_EQ(polygon->get_polygon(1).size(), 0);
    EXPECT_EQ(polygon->get_outline(1).size(), 0);
    polygon->set_outline(1, square(0, 5));
    polygon->remove_outline(-1);
    // Asserted, because the lines below read the entries by position. They follow the order of the
    // calls: 0 to 2 come from the getters, 3 from set_outline and 4 from remove_outline.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_idx = -1 is out of bounds (polygons.size() = 1).");
    EXPECT_EQ(reports.reports()[0].function, "get_polygon");
    EXPECT_EQ(reports.reports()[0].file, "scene/2d/navigation_polygon.cpp");
    EXPECT_EQ(reports.error(1), "Index p_idx = 1 is out of bounds (polygons.size() = 1).");
    EXPECT_EQ(reports.error(2), "Index p_idx = 1 is out of bounds (outlines.size() = 1).");
    EXPECT_EQ(reports.reports()[3].function, "set_outline");
    EXPECT_EQ(reports.reports()[4].function, "remove_outline");
    EXPECT_EQ(polygon->get_outline_count(), 1);
    // The two arrays are built separately, so this equality goes by their elements. It shows that
    // the rejected set_outline and remove_outline left the outline as it was.
    EXPECT_TRUE(Variant(polygon->get_outline(0)) == Variant(square(0, 1)));

    reports.clear();
    // An insert position may equal the current size. Named by their far corner, the outlines go
    // from {1} to {1, 2} here and to {3, 1, 2} with the next line. Position 4 is then beyond the
    // size of 3, which the error text gives as size() + 1 = 4.
    polygon->add_outline_at_index(square(0, 2), polygon->get_outline_count()); // appends
    polygon->add_outline_at_index(square(0, 3), 0);
    polygon->add_outline_at_index(square(0, 4), 4); // one beyond
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_pos = 4 is out of bounds (size() + 1 = 4).");
    ASSERT_EQ(polygon->get_outline_count(), 3);
    EXPECT_TRUE(Variant(polygon->get_outline(0)) == Variant(square(0, 3)));
    EXPECT_TRUE(Variant(polygon->get_outline(1)) == Variant(square(0, 1)));
    EXPECT_TRUE(Variant(polygon->get_outline(2)) == Variant(square(0, 2)));
    // Removing the first outline moves the others down by one, from {3, 1, 2} to {1, 2}.
    polygon->remove_outline(0);
    EXPECT_TRUE(Variant(polygon->get_outline(0)) == Variant(square(0, 1)));
    polygon->clear_outlines();
    EXPECT_EQ(polygon->get_outline_count(), 0);
}

// Outlines whose pieces are fixed by the rules alone: convex rings pass the partition unchanged,
// oriented counter-clockwise, and equal points share one vertex.
TEST(NavigationPolygonTest, ConvexOutlinesBecomeOnePolygonEach) {
    struct Case {
        const char *name;
        std::vector<PoolVector<Vector2>> outlines;
        // Expected vertices and index lists are compared exactly, order included, so a row fixes
        // which point becomes vertex 0.
        std::vector<Vector2> vertices;
        std::vector<std::vector<int>> polygons;
    };
    // The clockwise square has a signed area of -100 and is reversed, so its last point (10, 0)
    // becomes vertex 0. In the corner row, the second square ends at (10, 10), which is already
    // vertex 2, hence {4, 5, 6, 2}. The collinear ring has area 0 and keeps its order. The
    // repeated point adds no vertex, but its index stays in the list twice. Outlines with fewer
    // than three points give no polygon.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"short outlines only", {ring({Vector2(0, 0), Vector2(1, 0)}), ring({})}, {}, {}},
        {"clockwise square reversed",
         {ring({Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0)})},
         {Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 0)},
         {{0, 1, 2, 3}}},
        {"two squares sharing a corner",
         {ring({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)}),
          ring({Vector2(20, 10), Vector2(20, 20), Vector2(10, 20), Vector2(10, 10)})},
         {Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(20, 10), Vector2(20, 20),
          Vector2(10, 20)},
         {{0, 1, 2, 3}, {4, 5, 6, 2}}},
        {"collinear points",
         {ring({Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)})},
         {Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)},
         {{0, 1, 2}}},
        {"a point repeated in a row",
         {ring({Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)})},
         {Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)},
         {{0, 1, 1, 2, 3}}},
    };
    for (const Case &c : cases) {
        Ref<NavigationPolygon> polygon;
        polygon.instance();
        // A leftover vertex that no outline contains. It must be gone afterwards, also in the rows
        // that produce no vertices.
        polygon->set_vertices(ring({Vector2(99, 99)}));
        for (const PoolVector<Vector2> &outline : c.outlines) {
            polygon->add_outline(outline);
        }
        // Fetched beforehand so that a mesh is cached; the comparison below then shows that the
        // call dropped it.
        const Ref<NavigationMesh> before = polygon->get_mesh();
        // Created after the set-up, so it counts just the emissions of the partition itself.
        ChangedCounter changed(polygon.ptr());
        ReportCounter reports;
        polygon->make_polygons_from_outlines();
        EXPECT_EQ(reports.count(), 0) << c.name;
        // The signal comes once per call, not once per outline, and also when the result is empty.
        EXPECT_EQ(changed.count(), 1u) << c.name;
        EXPECT_EQ(vertices_of(polygon), c.vertices) << c.name;
        EXPECT_EQ(polygons_of(polygon), c.polygons) << c.name;
        EXPECT_NE(polygon->get_mesh(), before) << c.name;
        EXPECT_EQ(polygon->get_outline_count(), int(c.outlines.size())) << c.name;
    }
}

// Holes are found by their crossing counts: the ring between the squares is covered by convex
// pieces, the hole by none, and an island inside the hole is walkable again.
TEST(NavigationPolygonTest, HolesAreLeftOutAndIslandsInHolesKept) {
    struct Case {
        const char *name;
        std::vector<PoolVector<Vector2>> outlines;
        // Expected total of the pieces' signed areas: 10 × 10 - 2 × 2 = 96 for the hole, and 30 ×
        // 30 - 10 × 10 + 4 × 4 = 816 with the island.
        real_t area;
        // Each walkable point must lie in exactly one piece and each blocked point in none. The
        // points are chosen off the outlines, since strictly_inside rejects a point on an edge.
        std::vector<Vector2> walkable;
        std::vector<Vector2> blocked;
    };
    // The outlines all come from square() and run the same way round, so it is their nesting, not
    // their direction, that makes a hole.
    const Case cases[] = {
        {"hole", {square(0, 10), square(4, 6)}, 96, {Vector2(1, 2.3), Vector2(9, 5.1)}, {Vector2(5, 5)}},
        {"island in a hole",
         {square(0, 30), square(10, 20), square(13, 17)},
         816,
         {Vector2(5, 7.3), Vector2(15.5, 14.3)},
         {Vector2(11, 11), Vector2(19, 12)}},
    };
    for (const Case &c : cases) {
        Ref<NavigationPolygon> polygon;
        polygon.instance();
        for (const PoolVector<Vector2> &outline : c.outlines) {
            polygon->add_outline(outline);
        }
        ReportCounter reports;
        polygon->make_polygons_from_outlines();
        EXPECT_EQ(reports.count(), 0) << c.name;
        // With no pieces at all, the convexity loop and the checks of blocked points would pass
        // without testing anything.
        ASSERT_GT(polygon->get_polygon_count(), 0) << c.name;
        real_t area = 0;
        for (int i = 0; i < polygon->get_polygon_count(); i++) {
            const std::vector<Vector2> points = points_of_polygon(polygon, i);
            EXPECT_TRUE(is_convex(points)) << c.name << " piece " << i;
            // Pieces that overlap push this sum above the expected area and gaps pull it below,
            // whatever cuts the partition chose.
            area += signed_area(points);
        }
        EXPECT_NEAR(area, c.area, 1e-3) << c.name;
        for (const Vector2 &p : c.walkable) {
            int covering = 0;
            for (int i = 0; i < polygon->get_polygon_count(); i++) {
                covering += strictly_inside(points_of_polygon(polygon, i), p) ? 1 : 0;
            }
            // A count of 0 would be a gap in the walkable ground and 2 an overlap of pieces.
            EXPECT_EQ(covering, 1) << c.name << " at " << value_text(p);
        }
        for (const Vector2 &p : c.blocked) {
            for (int i = 0; i < polygon->get_polygon_count(); i++) {
                EXPECT_FALSE(strictly_inside(points_of_polygon(polygon, i), p)) << c.name << " at " << value_text(p);
            }
        }
        const std::vector<Vector2> vertices = vertices_of(polygon);
        // Compares each pair once. Neighbouring pieces share corners, so a corner stored once per
        // piece would show up here as a duplicate.
        for (size_t i = 0; i < vertices.size(); i++) {
            for (size_t k = i + 1; k < vertices.size(); k++) {
                EXPECT_NE(vertices[i], vertices[k]) << c.name; // merged by value
            }
        }
    }
}

// A hole that reaches further in x than its outer outline cannot be bridged: the old vertices and
// polygons stay, nothing is emitted, and the mesh cache is still dropped (and rebuilt the same).
TEST(NavigationPolygonTest, AFailedPartitionKeepsTheOldPolygons) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    // This triangle matches neither outline added below, so it is easy to tell whether the old
    // data survived.
    polygon->set_vertices(ring({Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)}));
    PoolVector<int> indices;
    indices.push_back(0);
    indices.push_back(1);
    indices.push_back(2);
    polygon->add_polygon(indices);
    const Ref<NavigationMesh> before = polygon->get_mesh();
    polygon->add_outline(square(0, 10));
    // Spans x from 5 to 15 while the outer square ends at 10.
    polygon->add_outline(ring({Vector2(5, 5), Vector2(15, 5), Vector2(15, 6), Vector2(5, 6)}));

    ChangedCounter changed(polygon.ptr());
    ReportCounter reports;
    polygon->make_polygons_from_outlines();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "NavigationPolygon: Convex partition failed!");
    EXPECT_EQ(reports.reports()[0].function, "make_polygons_from_outlines");
    EXPECT_EQ(changed.count(), 0u);
    EXPECT_EQ(vertices_of(polygon), std::vector<Vector2>({Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)}));
    EXPECT_EQ(polygons_of(polygon), std::vector<std::vector<int>>({{0, 1, 2}}));
    const Ref<NavigationMesh> after = polygon->get_mesh();
    // A new object with equal contents: the cache was dropped before the partition failed, then
    // refilled from the unchanged vertices and polygons.
    EXPECT_NE(after, before);
    EXPECT_TRUE(Variant(after->get_vertices()) == Variant(before->get_vertices()));
}

TEST(NavigationPolygonTest, StorageListsConvertAndLeaveTheOutlinesAlone) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    Array polygons;
    (void)polygons.push_back(Vector<int>()); // empty polygons are stored too
    Array as_array;
    (void)as_array.push_back(2);
    (void)as_array.push_back(1);
    (void)polygons.push_back(as_array); // converted to integers
    polygon->set("polygons", polygons);
    // The empty polygon keeps its place at index 0, so the count and the indices of the later
    // polygons survive storing.
    EXPECT_EQ(polygons_of(polygon), std::vector<std::vector<int>>({{}, {2, 1}}));
    const Array stored = polygon->get("polygons");
    ASSERT_EQ(stored.size(), 2);
    // The second polygon went in as a plain Array of numbers and comes out as an integer pool
    // array, whatever type the caller passed.
    EXPECT_EQ(stored[1].get_type(), Variant::POOL_INT_ARRAY);

    Array outlines;
    (void)outlines.push_back(square(0, 1));
    Array points;
    (void)points.push_back(Vector2(1, 2));
    (void)outlines.push_back(points);
    // Fetched between the two property writes: setting the polygons has already dropped the older
    // mesh, and setting the outlines must not drop this one.
    const Ref<NavigationMesh> mesh = polygon->get_mesh();
    polygon->set("outlines", outlines);
    EXPECT_EQ(polygon->get_mesh(), mesh);
    ASSERT_EQ(polygon->get_outline_count(), 2);
    // A plain Array of points is accepted as an outline too and converted, even with a single
    // point.
    EXPECT_TRUE(Variant(polygon->get_outline(1)) == Variant(ring({Vector2(1, 2)})));
    const Array stored_outlines = polygon->get("outlines");
    EXPECT_EQ(stored_outlines[0].get_type(), Variant::POOL_VECTOR2_ARRAY);
    EXPECT_EQ(usage_of(polygon.ptr(), "vertices"), 1048581u);
    EXPECT_EQ(usage_of(polygon.ptr(), "polygons"), 1048581u);
    EXPECT_EQ(usage_of(polygon.ptr(), "outlines"), 1048581u);
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class NavigationPolygonFilesTest : public ResourceFilesTest {};

// A stored resource carries the computed polygons: loading it sets them as they were, without
// recomputing them from the outlines.
TEST_F(NavigationPolygonFilesTest, ComputedPolygonsAreStoredAndLoadedAsTheyAre) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    polygon->add_outline(square(0, 10));
    polygon->add_outline(square(4, 6));
    polygon->make_polygons_from_outlines();
    polygon->add_outline(square(20, 30)); // not partitioned: a recomputation would add its square
    // The same resource goes through the text format (.tres) and the binary format (.res), and
    // both must give back equal data.
    for (const char *name : {"poly.tres", "poly.res"}) {
        const Ref<NavigationPolygon> loaded = round_trip(polygon, name);
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(vertices_of(loaded), vertices_of(polygon)) << name;
        EXPECT_EQ(polygons_of(loaded), polygons_of(polygon)) << name;
        // Three outlines are stored, although the polygons come from the first two. Loading must
        // keep this mismatch.
        ASSERT_EQ(loaded->get_outline_count(), 3) << name;
        EXPECT_TRUE(Variant(loaded->get_outline(2)) == Variant(square(20, 30))) << name;
    }
}

// -- NavigationPolygonInstance -------------------------------------------------------------------

class NavigationPolygonInstanceTest : public Navigation2DTreeTest {
protected:
    // Runs a navigation pass with a time step of 0 before asking for the map, so the answer
    // reflects the node's latest calls. An empty RID means that the region is on no map.
    RID region_map(NavigationPolygonInstance *p_instance) {
        navigation->process(0);
        return navigation->region_get_map(p_instance->get_region_rid());
    }
};

TEST_F(NavigationPolygonInstanceTest, ANewRegionHasTheDefaultCostsAndLayers) {
    (void)navigation->take();
    NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
    // The constructor sends the two costs itself. No call for the layers is recorded, yet the
    // region reports 1 for them below.
    EXPECT_EQ(navigation->take(),
              std::vector<std::string>({"region_set_enter_cost 0", "region_set_travel_cost 1"}));
    navigation->process(0);
    const RID region = instance->get_region_rid();
    EXPECT_EQ(navigation->region_get_enter_cost(region), 0.0f);
    EXPECT_EQ(navigation->region_get_travel_cost(region), 1.0f);
    EXPECT_EQ(navigation->region_get_navigation_layers(region), 1u);
    // The node never entered the tree, so its region has joined no map.
    EXPECT_EQ(navigation->region_get_map(region), RID());
    memdelete(instance);
}

// The search for a Navigation2D stops at the first ancestor that is not a 2D node; whichever map
// the region joined, it leaves it with the tree.
TEST_F(NavigationPolygonInstanceTest, TheRegionJoinsTheNearestMapWhileInTheTree) {
    Navigation2D *nav = memnew(Navigation2D);
    root()->add_child(nav);
    NavigationPolygonInstance *direct = memnew(NavigationPolygonInstance);
    nav->add_child(direct);
    // A plain Node between the Navigation2D and the region node. The search ends at it without
    // reaching nav, so the region behind it falls back to the world map.
    Node *plain = memnew(Node);
    nav->add_child(plain);
    NavigationPolygonInstance *behind_plain = memnew(NavigationPolygonInstance);
    plain->add_child(behind_plain);
    EXPECT_EQ(region_map(direct), nav->get_rid());
    EXPECT_EQ(region_map(behind_plain), world_map());
    // The signal is connected even for the region that sits on nav's own map, not just for regions
    // on the world map.
    EXPECT_TRUE(navigation_2d->is_connected("map_changed", direct, "_map_changed"));

    nav->remove_child(direct);
    EXPECT_EQ(region_map(direct), RID());
    EXPECT_FALSE(navigation_2d->is_connected("map_changed", direct, "_map_changed"));
    plain->remove_child(behind_plain);
    EXPECT_EQ(region_map(behind_plain), RID());

    root()->add_child(behind_plain); // entering again sets the map anew
    EXPECT_EQ(region_map(behind_plain), world_map());
    // A node taken out of the tree has no parent to free it, so direct is freed by hand. Freeing
    // nav takes plain along, while behind_plain now belongs to root().
    memdelete(direct);
    memdelete(nav);
}

TEST_F(NavigationPolygonInstanceTest, DisablingTakesTheRegionOffItsMap) {
    NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
    // Disabled before entering the tree, so entering must neither join a map nor connect the
    // signal. Later switches inside the tree have to do both or undo both.
    instance->set_enabled(false);
    root()->add_child(instance);
    EXPECT_EQ(region_map(instance), RID());
    EXPECT_FALSE(navigation_2d->is_connected("map_changed", instance, "_map_changed"));
    instance->set_enabled(true);
    EXPECT_EQ(region_map(instance), world_map());
    EXPECT_TRUE(navigation_2d->is_connected("map_changed", instance, "_map_changed"));
    instance->set_enabled(false);
    EXPECT_EQ(region_map(instance), RID());
    EXPECT_FALSE(navigation_2d->is_connected("map_changed", instance, "_map_changed"));
}

TEST_F(NavigationPolygonInstanceTest, ThePolygonReachesTheRegionWhenItChanges) {
    NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    polygon->add_outline(square(0, 10));
    (void)navigation->take();
    instance->set_navigation_polygon(polygon);
    // Assigning a polygon sends its mesh twice. The list is compared whole, so one call more or
    // less fails the test.
    EXPECT_EQ(navigation->take(), std::vector<std::string>({"region_set_navmesh mesh", "region_set_navmesh mesh"}));
    EXPECT_TRUE(polygon->is_connected("changed", instance, "_navpoly_changed"));

    // Assigning the polygon that is already set does nothing, so the region is not handed the same
    // mesh again.
    instance->set_navigation_polygon(polygon);
    EXPECT_TRUE(navigation->take().empty());

    PoolVector<int> indices;
    indices.push_back(0);
    polygon->add_polygon(indices); // emits nothing: the region keeps its mesh
    EXPECT_TRUE(navigation->take().empty());
    polygon->make_polygons_from_outlines();
    // The partition emits "changed" once, and the connected node answers with a single new mesh.
    EXPECT_EQ(navigation->take(), std::vector<std::string>({"region_set_navmesh mesh"}));
    // The last entry of meshes is the one handed over by the call just checked.
    const Ref<NavigationMesh> handed = navigation->meshes[navigation->meshes.size() - 1];
    ASSERT_TRUE(handed.is_valid());
    EXPECT_EQ(handed->get_vertices().size(), 4);
    EXPECT_EQ(handed->get_vertices()[0], Vector3(0, 0, 0));
    EXPECT_EQ(handed->get_vertices()[2], Vector3(10, 0, 10));

    // A null polygon clears the region's mesh and disconnects the signal, so later changes to the
    // old polygon no longer reach this node.
    instance->set_navigation_polygon(Ref<NavigationPolygon>());
    EXPECT_EQ(navigation->take(), std::vector<std::string>({"region_set_navmesh null"}));
    EXPECT_FALSE(polygon->is_connected("changed", instance, "_navpoly_changed"));
    memdelete(instance);
}

TEST_F(NavigationPolygonInstanceTest, CostsAreCheckedLayersAndTransformSent) {
    NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
    instance->set_position(Vector2(3, 4));
    (void)navigation->take();
    instance->set_travel_cost(2.5f);
    instance->set_navigation_layers(6);
    {
        ReportCounter reports;
        // Values below 0 are refused before they are stored or sent: the record below holds just
        // the two accepted calls, and the getters return the earlier values.
        instance->set_enter_cost(-1);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_enter_cost < 0.0\" is true.");
        EXPECT_EQ(reports.last().message, "The enter_cost must be positive.");
        instance->set_travel_cost(-0.5f);
        EXPECT_EQ(reports.last().message, "The travel_cost must be positive.");
    }
    EXPECT_EQ(navigation->take(),
              std::vector<std::string>({"region_set_travel_cost 2.5", "region_set_navigation_layers 6"}));
    EXPECT_EQ(instance->get_enter_cost(), 0.0f);
    EXPECT_EQ(instance->get_travel_cost(), 2.5f);

    root()->add_child(instance);
    step();
    const std::vector<std::string> calls = navigation->take();
    // The node's position (3, 4) arrives as (3, 0, 4). The call is searched for, because its place
    // among the calls made on entering the tree does not matter here.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "region_set_transform (3, 0, 4)"), calls.end());
    // Values set while the node was outside the tree must still hold after it has entered.
    EXPECT_EQ(navigation->region_get_travel_cost(instance->get_region_rid()), 2.5f);
    EXPECT_EQ(navigation->region_get_enter_cost(instance->get_region_rid()), 0.0f);
    EXPECT_EQ(navigation->region_get_navigation_layers(instance->get_region_rid()), 6u);
}

} // namespace
