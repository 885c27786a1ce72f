/*
 * Exercises three collision shapes through their public calls: a convex hull without points, a
 * triangle mesh held in a bounding volume tree, and a height map. A typical test fills a shape
 * with set_data, then reads back its box, data or tree, or queries it with cull and
 * intersect_segment. Culls hand faces to a callback through a void pointer, and FaceLog is the
 * collector that mesh and height map tests share. Refused input is checked in two ways: a
 * ReportCounter made just before the bad call must see one error, and the shape must still hold
 * its former data.
 */
#include "servers/physics/shape_sw.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/image.h"
#include "core/variant/dictionary.h"

#include "tests/test_utils/report_counter.h"

namespace {

TEST(ConvexPolygonShapeSWTest, WithoutVerticesThereIsNoSupportFeature) {
    ConvexPolygonShapeSW hull;
    hull.set_data(PoolVector<Vector3>());
    Vector3 supports[ShapeSW::MAX_SUPPORTS];
    // Both outputs start at values the call should not leave behind, so an amount of 0 below must
    // have been written by get_supports.
    int amount = 5;
    ShapeSW::SupportKind kind = ShapeSW::SUPPORT_FACE;
    // Made after set_data, so the single report expected below belongs to get_supports.
    ReportCounter reports;
    hull.get_supports(Vector3(0, 1, 0), ShapeSW::MAX_SUPPORTS, supports, amount, kind);
    EXPECT_EQ(amount, 0);
    ASSERT_EQ(reports.count(), 1);
    const Report r = reports.last();
    EXPECT_EQ(r.function, "get_supports");
    EXPECT_EQ(r.file, "servers/physics/shape_sw.cpp");
    EXPECT_EQ(r.error, "Condition \"vc == 0\" is true.");
    EXPECT_EQ(r.message, "Convex polygon shape has no vertices.");
}

// Cull callback that counts faces in the int behind p_count. Returning false lets the cull go on
// to the next face; true would end it, as FaceLog's stop_after relies on.
bool count_face(void *p_count, ShapeSW *) {
    ++*static_cast<int *>(p_count);
    return false;
}

TEST(ConcavePolygonShapeSWTest, AnEmptyArrayAfterAMeshLeavesNoTriangles) {
    ConcavePolygonShapeSW mesh;
    PoolVector<Vector3> corners;
    for (const Vector3 &v : {Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(0, 0, 1)}) {
        corners.push_back(v);
    }
    mesh.set_data(corners);
    // Proves the mesh held a triangle first; without this the checks after the second set_data
    // could pass on a mesh that was never filled.
    ASSERT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 3);

    mesh.set_data(PoolVector<Vector3>());
    EXPECT_EQ(mesh.get_aabb(), AABB());
    EXPECT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 0);
    int culled = 0;
    // The box spans -2..2 on each axis and so encloses the former triangle: a leaf left over from
    // the old tree would be counted.
    mesh.cull(AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)), count_face, &culled);
    EXPECT_EQ(culled, 0);
    Vector3 point, normal;
    // This segment runs down the Y axis through (0, 0, 0), a point inside the former triangle, so
    // a hit here would mean stale faces.
    EXPECT_FALSE(mesh.intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), point, normal));
}

} // namespace

namespace {

// A flat triangle whose box spans x0..x0+1 and z0..z0+1 at height y, wound so its normal is +Y.
void push_flat_triangle(PoolVector<Vector3> &r_corners, float p_x0, float p_y, float p_z0) {
    // Corner order sets the normal. With a, b, c as pushed, (b - a) x (c - a) is (1, 0, 0) x (0,
    // 0, 1) = (0, -1, 0), so +Y is the opposite product, (a - c) x (a - b). Swapping two corners
    // would flip the normals the segment tests expect. The triangle fills just the half of its
    // square where the offsets from x0 and z0 add up to at most 1.
    r_corners.push_back(Vector3(p_x0, p_y, p_z0));
    r_corners.push_back(Vector3(p_x0 + 1, p_y, p_z0));
    r_corners.push_back(Vector3(p_x0, p_y, p_z0 + 1));
}

// Collects the faces a cull hands over, in the order they arrive. Pass add as the callback and the
// log's address as its user data; the log must outlive the cull call.
struct FaceLog {
    std::vector<std::array<Vector3, 3>> faces;
    int stop_after = -1; // the callback returns true on this call (0-based)
    static bool add(void *p_self, ShapeSW *p_face) {
        FaceLog *log = static_cast<FaceLog *>(p_self);
        // The cast is unchecked, so add may serve only culls whose shapes are FaceShapeSW.
        const FaceShapeSW *face = static_cast<const FaceShapeSW *>(p_face);
        // Corners are copied by value, so the log does not depend on the face object after the
        // callback returns.
        log->faces.push_back({face->vertex[0], face->vertex[1], face->vertex[2]});
        // After the push, size - 1 is the 0-based number of this call. With stop_after 0 the first
        // call gives 0 == 0 and stops the cull with one face logged; the default -1 matches no
        // call.
        return int(log->faces.size()) - 1 == log->stop_after;
    }
};

TEST(ConcavePolygonShapeSWTest, TheTreeHoldsOneFacePerLeafInPreOrder) {
    ConcavePolygonShapeSW mesh;
    PoolVector<Vector3> one;
    push_flat_triangle(one, 0, 0, 0);
    mesh.set_data(one);
    // One face makes a tree of a single leaf, which is also the root. It names its face and marks
    // both missing children with -1.
    ASSERT_EQ(mesh.get_bvh().size(), 1u);
    EXPECT_EQ(mesh.get_bvh()[0].face_index, 0);
    EXPECT_EQ(mesh.get_bvh()[0].left, -1);
    EXPECT_EQ(mesh.get_bvh()[0].right, -1);

    // Given right one first: the tree splits on X and puts the smaller centre first.
    PoolVector<Vector3> two;
    // Face 0 covers x 2..3 and face 1 covers x 0..1, so input order and order along X disagree.
    push_flat_triangle(two, 2, 0, 0);
    push_flat_triangle(two, 0, 0, 0);
    mesh.set_data(two);
    const LocalVector<ConcavePolygonShapeSW::BVH> &bvh = mesh.get_bvh();
    // A tree with one face per leaf has 2n - 1 nodes: 3 for two faces, 127 for the 64 faces of the
    // cull test. In pre-order the root is node 0 and its left child follows it directly.
    ASSERT_EQ(bvh.size(), 3u);
    EXPECT_EQ(bvh[0].face_index, -1);
    EXPECT_EQ(bvh[0].left, 1);
    EXPECT_EQ(bvh[0].right, 2);
    // AABB takes a position and a size, not two corners. Joining x 0..1 with x 2..3 gives position
    // 0 and size 3; y has size 0 because both faces are flat.
    EXPECT_EQ(bvh[0].aabb, AABB(Vector3(0, 0, 0), Vector3(3, 0, 1)));
    // face_index counts faces in the order they were given, so the left leaf, with the smaller X,
    // names face 1.
    EXPECT_EQ(bvh[1].face_index, 1);
    EXPECT_EQ(bvh[2].face_index, 0);
    EXPECT_EQ(mesh.get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 0, 1)));
    // get_data gives the faces in input order.
    const PoolVector<Vector3> back = mesh.get_data();
    ASSERT_EQ(back.size(), 6);
    // Corners 0 and 3 are the first corners of the two faces, enough to tell their order.
    EXPECT_EQ(back[0], Vector3(2, 0, 0));
    EXPECT_EQ(back[3], Vector3(0, 0, 0));
}

TEST(ConcavePolygonShapeSWTest, SevenCornersAreRefusedAndTheMeshStays) {
    ConcavePolygonShapeSW mesh;
    PoolVector<Vector3> corners;
    push_flat_triangle(corners, 0, 0, 0);
    mesh.set_data(corners);
    PoolVector<Vector3> seven = corners;
    push_flat_triangle(seven, 5, 0, 0);
    // 3 + 3 + 1 = 7 corners, and 7 % 3 = 1 is the non-zero remainder that the refusal reports.
    seven.push_back(Vector3(9, 9, 9));
    ReportCounter reports;
    mesh.set_data(seven);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_setup");
    EXPECT_EQ(reports.last().error, "Condition \"src_face_count % 3\" is true.");
    // The refusal is all or nothing: the second triangle of the array was complete, yet the mesh
    // keeps its 3 old corners and a box that ends at x = 1.
    EXPECT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 3);
    EXPECT_EQ(mesh.get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 0, 1)));
}

TEST(ConcavePolygonShapeSWTest, CullVisitsOnlyOverlappingBoxesAndStopsWhenAsked) {
    // An 8 x 8 field of separate triangles, one per unit square, face i at height i.
    PoolVector<Vector3> corners;
    for (int i = 0; i < 64; i++) {
        // i % 8 is the column and i / 8, an integer division, the row. A step of 2 for triangles 1
        // wide leaves gaps between their boxes. Face 27 gets column 3 and row 3, so its corner is
        // at (6, 27, 6).
        push_flat_triangle(corners, 2.0f * (i % 8), float(i), 2.0f * (i / 8));
    }
    ConcavePolygonShapeSW mesh;
    mesh.set_data(corners);
    EXPECT_EQ(mesh.get_bvh().size(), 127u);

    FaceLog inside;
    // Around face 27 only: x 6..7, z 6..7, height 27.
    mesh.cull(AABB(Vector3(6.5f, 26.5f, 6.5f), Vector3(0.2f, 1, 0.2f)), FaceLog::add, &inside);
    ASSERT_EQ(inside.faces.size(), 1u);
    EXPECT_EQ(inside.faces[0][0], Vector3(6, 27, 6));

    // Touching face 27's box from above (and nothing else) overlaps nothing.
    FaceLog touching;
    // The query covers y 27..28 and the face's flat box lies at y = 27. They share that plane
    // while x and z coincide fully, so the test fixes that a shared boundary is not an overlap.
    mesh.cull(AABB(Vector3(6, 27, 6), Vector3(1, 1, 1)), FaceLog::add, &touching);
    EXPECT_TRUE(touching.faces.empty());

    FaceLog all;
    mesh.cull(AABB(Vector3(-1, -1, -1), Vector3(20, 70, 20)), FaceLog::add, &all);
    EXPECT_EQ(all.faces.size(), 64u);
    FaceLog first_only;
    // The same box reached 64 faces above, so a count of 1 can come only from the callback's true
    // ending the cull.
    first_only.stop_after = 0;
    mesh.cull(AABB(Vector3(-1, -1, -1), Vector3(20, 70, 20)), FaceLog::add, &first_only);
    EXPECT_EQ(first_only.faces.size(), 1u);
}

TEST(ConcavePolygonShapeSWTest, SegmentsReportTheNearestHitWithTheFacesOwnNormal) {
    PoolVector<Vector3> corners;
    push_flat_triangle(corners, 0, 0, 0); // normal +Y
    // Lies straight above the first face, so a vertical segment can cross both and the mesh has to
    // choose the nearer one.
    push_flat_triangle(corners, 0, 1, 0);
    for (int i = 0; i < 30; i++) {
        // The last of these, i = 29, spans x 34..35 at height 29, which the "far face of the
        // field" case aims at.
        push_flat_triangle(corners, 5.0f + i, float(i), 0); // elsewhere, to give the tree depth
    }
    ConcavePolygonShapeSW mesh;
    mesh.set_data(corners);
    // Going down from y = 3 the face at y = 1 comes first, going up from -3 the one at y = 0.
    // "Beside every face" passes at offsets 0.75 and 0.75: inside the 1 x 1 box, but their sum 1.5
    // is past the slanted edge at 1. A hit there would mean that a box was taken for its triangle.
    const struct {
        const char *name;
        Vector3 from, to;
        bool hit;
        Vector3 point, normal;
    } cases[] = {
        {"down through both", Vector3(0.25f, 3, 0.25f), Vector3(0.25f, -3, 0.25f), true, Vector3(0.25f, 1, 0.25f),
         Vector3(0, 1, 0)},
        // From behind: the normal still points up, away from the start.
        {"up through both", Vector3(0.25f, -3, 0.25f), Vector3(0.25f, 3, 0.25f), true, Vector3(0.25f, 0, 0.25f),
         Vector3(0, 1, 0)},
        {"a hit at the start does not count", Vector3(0.25f, 1, 0.25f), Vector3(0.25f, -3, 0.25f), true,
         Vector3(0.25f, 0, 0.25f), Vector3(0, 1, 0)},
        {"far face of the field", Vector3(34.25f, 40, 0.25f), Vector3(34.25f, 0, 0.25f), true,
         Vector3(34.25f, 29, 0.25f), Vector3(0, 1, 0)},
        {"beside every face", Vector3(0.75f, 3, 0.75f), Vector3(0.75f, -3, 0.75f), false, Vector3(), Vector3()},
    };
    for (const auto &c : cases) {
        Vector3 point, normal;
        ASSERT_EQ(mesh.intersect_segment(c.from, c.to, point, normal), c.hit) << c.name;
        // On a miss the outputs are not compared; the empty vectors in that row merely fill the
        // fields.
        if (c.hit) {
            EXPECT_TRUE(point.is_equal_approx(c.point)) << c.name << " " << point.y;
            EXPECT_TRUE(normal.is_equal_approx(c.normal)) << c.name;
        }
    }
}

// -- height map --

Dictionary height_map_data(int p_width, int p_depth, const std::vector<float> &p_heights) {
    // No check that the number of heights equals width times depth, since some tests need data
    // that disagrees. The optional min_height and max_height keys are left to the caller.
    PoolVector<real_t> heights;
    for (float h : p_heights) {
        heights.push_back(h);
    }
    Dictionary d;
    d["width"] = p_width;
    d["depth"] = p_depth;
    d["heights"] = heights;
    return d;
}

// Lists the samples row by row with x running fastest, so sample (x, z) lands at index z * p_width
// + x: on a 5 x 5 map, sample (1, 2) is number 11. p_height is a plain function pointer, so a
// lambda passed here must not capture anything.
std::vector<float> heights_of(int p_width, int p_depth, float (*p_height)(int p_x, int p_z)) {
    std::vector<float> h;
    for (int z = 0; z < p_depth; z++) {
        for (int x = 0; x < p_width; x++) {
            h.push_back(p_height(x, z));
        }
    }
    return h;
}

TEST(HeightMapShapeSWTest, DataSetsTheBoxAndComesBack) {
    HeightMapShapeSW map;
    map.set_data(height_map_data(3, 2, {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(map.get_type(), PhysicsServer::SHAPE_HEIGHTMAP);
    // Samples are 1 apart and centred on the origin. Three along x span -1..1 and two along z span
    // -0.5..0.5, which gives sizes 2 and 1.
    EXPECT_EQ(map.get_aabb(), AABB(Vector3(-1, 0, -0.5f), Vector3(2, 5, 1)));
    // The expected points are opposite corners of the box and also the last and first samples,
    // with heights 5 and 0. In the second direction y is 0, and the low side is expected for it.
    EXPECT_EQ(map.get_support(Vector3(1, 1, 1)), Vector3(1, 5, 0.5f));
    EXPECT_EQ(map.get_support(Vector3(-1, 0, -1)), Vector3(-1, 0, -0.5f));
    Dictionary back = map.get_data();
    EXPECT_EQ(int(back["width"]), 3);
    EXPECT_EQ(int(back["depth"]), 2);
    // Neither height key was given to set_data, so these values are the range worked out from the
    // samples.
    EXPECT_EQ(float(back["min_height"]), 0.0f);
    EXPECT_EQ(float(back["max_height"]), 5.0f);
    EXPECT_EQ(PoolVector<real_t>(back["heights"]).size(), 6);
    // Key order is checked too: width comes first and heights fifth, after the two sizes and the
    // two range keys.
    EXPECT_EQ(back.keys()[0], Variant("width"));
    EXPECT_EQ(back.keys()[4], Variant("heights"));

    // The range always includes 0; only both keys together replace it.
    Dictionary high = height_map_data(2, 2, {5, 6, 9, 10});
    map.set_data(high);
    EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 0, -0.5f), Vector3(1, 10, 1)));
    // With min_height alone the box stays at 0..10: half a range is ignored, not merged.
    high["min_height"] = 4.0f;
    map.set_data(high);
    EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 0, -0.5f), Vector3(1, 10, 1)));
    high["max_height"] = 12.0f;
    map.set_data(high);
    // The range 4..12 appears as position 4 and size 8. It now comes from the two keys and not
    // from the samples, which run from 5 to 10.
    EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 4, -0.5f), Vector3(1, 8, 1)));
}

TEST(HeightMapShapeSWTest, BadDataIsRefusedAndChangesNothing) {
    Dictionary missing_depth = height_map_data(2, 2, {0, 0, 0, 0});
    missing_depth.erase("depth");
    Dictionary inverted = height_map_data(2, 2, {0, 0, 0, 0});
    // Both keys are needed here, because a single one would be ignored and the order of the two
    // never looked at.
    inverted["min_height"] = 2.0f;
    inverted["max_height"] = 1.0f;
    Dictionary not_heights = height_map_data(2, 2, {});
    not_heights["heights"] = "0 0 0 0";
    Dictionary null_image = height_map_data(2, 2, {});
    // A Variant of object type that holds no object, so it gets past the choice by type and has to
    // be caught by the null check on the image.
    null_image["heights"] = Variant((Object *)nullptr);
    Ref<Image> bytes;
    bytes.instance();
    // L8 stores one byte per pixel, while heights are read from FORMAT_RF, one float per pixel.
    // The size is right, so the format is what gets it refused.
    bytes->create(2, 2, false, Image::FORMAT_L8);
    Dictionary byte_image = height_map_data(2, 2, {});
    byte_image["heights"] = Variant(bytes.ptr());
    // 65536 x 65537 is 65536 more than 2^32: in 32 bits the product would match 65536 heights.
    Dictionary wrapping = height_map_data(65536, 65537, std::vector<float>(65536, 1.0f));
    // The error texts quote the conditions in set_data word for word, so rewording a condition
    // there means changing its row here. With width 0 the empty heights would even agree in
    // number, 0 * 2 = 0, so the expected error shows that the size itself is checked.
    const struct {
        const char *name;
        Variant data;
        const char *error;
        const char *message;
    } cases[] = {
        {"not a dictionary", Variant(3), "Condition \"p_data.get_type() != Variant::DICTIONARY\" is true.", ""},
        {"no depth", missing_depth, "Condition \"!d.has(\"depth\")\" is true.", ""},
        {"width 0", height_map_data(0, 2, {}), "Condition \"width <= 0.0\" is true.", ""},
        {"depth -1", height_map_data(2, -1, {}), "Condition \"depth <= 0.0\" is true.", ""},
        {"heights as text", not_heights, "Method failed.", "Expected PoolRealArray or float Image."},
        {"null image", null_image, "Condition \"image.is_null()\" is true.", ""},
        {"byte image", byte_image, "Condition \"image->get_format() != Image::FORMAT_RF\" is true.", ""},
        {"min above max", inverted, "Condition \"min_height > max_height\" is true.", ""},
        {"too few heights", height_map_data(3, 3, {0, 0, 0, 0}),
         "Condition \"heights_buffer.size() != (width * depth)\" is true.", ""},
        {"size that wraps in 32 bits", wrapping, "Condition \"sample_count > INT32_MAX\" is true.", ""},
    };
    for (const auto &c : cases) {
        // A fresh map with known data for each row, so that damage done by one case cannot carry
        // over to the next.
        HeightMapShapeSW map;
        map.set_data(height_map_data(2, 2, {1, 2, 3, 4}));
        ReportCounter reports;
        map.set_data(c.data);
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().function, "set_data") << c.name;
        EXPECT_EQ(reports.last().error, c.error) << c.name;
        EXPECT_EQ(reports.last().message, c.message) << c.name;
        // Width 2 and the box of heights 0..4 are those of the data set before the refused call.
        EXPECT_EQ(map.get_width(), 2) << c.name;
        EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 0, -0.5f), Vector3(1, 4, 1))) << c.name;
    }
}

TEST(HeightMapShapeSWTest, AFloatImageGivesTheHeights) {
    Ref<Image> image;
    image.instance();
    image->create(2, 2, false, Image::FORMAT_RF);
    // Pixels may be written only between lock and unlock.
    image->lock();
    // FORMAT_RF keeps the red channel alone, so red is the height: 7 at the last sample. It shows
    // up below as the top of the box.
    image->set_pixel(1, 1, Color(7, 0, 0));
    image->unlock();
    Dictionary d = height_map_data(2, 2, {});
    d["heights"] = Variant(image.ptr());
    HeightMapShapeSW map;
    map.set_data(d);
    EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 0, -0.5f), Vector3(1, 7, 1)));
}

TEST(HeightMapShapeSWTest, ChunkRangesCoverTheirSamplesAndSmallMapsHaveNone) {
    HeightMapShapeSW small;
    small.set_data(height_map_data(16, 16, std::vector<float>(256, 0.0f)));
    // A map of 16 x 16 samples gets no grid at all, so code that uses the grid has to cope with an
    // empty one.
    EXPECT_EQ(small.get_bounds_grid().size(), 0u);

    // 33 x 33: 3 x 3 chunks; only sample (32, 32) is raised, and chunk (2, 2) holds only it.
    HeightMapShapeSW map;
    // Chunks advance by 16 cells and share border samples: along one axis they hold samples 0..16,
    // 16..32 and 32 alone.
    map.set_data(height_map_data(33, 33, heights_of(33, 33, [](int x, int z) { return x == 32 && z == 32 ? 7.0f : 0.0f; })));
    const LocalVector<HeightMapShapeSW::HeightRange> &grid = map.get_bounds_grid();
    ASSERT_EQ(grid.size(), 9u);
    // Grid entries are stored row by row, so 8 = 2 * 3 + 2 is chunk (2, 2). Its minimum is 7:
    // unlike the range of the whole map, a chunk's range is not widened to include 0.
    EXPECT_EQ(grid[8].min, 7.0f);
    EXPECT_EQ(grid[8].max, 7.0f);
    EXPECT_EQ(grid[4].min, 0.0f); // chunk (1, 1) shares its border sample with (2, 2)
    EXPECT_EQ(grid[4].max, 7.0f);
    // Chunk (0, 0) ends at sample 16, well before the raised one.
    EXPECT_EQ(grid[0].max, 0.0f);
}

TEST(HeightMapShapeSWTest, CullGivesBothTrianglesOfTheCellsAroundTheBox) {
    HeightMapShapeSW map;
    // The height x + 10z spells out the sample it belongs to: 21 is sample (1, 2). Local
    // coordinates are the sample's minus 2, so that one sits at (-1, 21, 0).
    map.set_data(height_map_data(5, 5, heights_of(5, 5, [](int x, int z) { return float(x + 10 * z); })));
    // Inside cell (2, 2), which spans local x and z 0..1: cells 1..3 on each axis are visited.
    FaceLog log;
    map.cull(AABB(Vector3(0.25f, -100, 0.25f), Vector3(0.5f, 200, 0.5f)), FaceLog::add, &log);
    // 3 x 3 cells with two triangles each.
    ASSERT_EQ(log.faces.size(), 18u);
    // Cell (1, 1): samples (1, 1), (2, 1), (1, 2), then (2, 1), (2, 2), (1, 2).
    EXPECT_EQ(log.faces[0][0], Vector3(-1, 11, -1));
    EXPECT_EQ(log.faces[0][1], Vector3(0, 12, -1));
    EXPECT_EQ(log.faces[0][2], Vector3(-1, 21, 0));
    EXPECT_EQ(log.faces[1][0], Vector3(0, 12, -1));
    EXPECT_EQ(log.faces[1][1], Vector3(0, 22, 0));
    EXPECT_EQ(log.faces[1][2], Vector3(-1, 21, 0));
    // Rows are outer: the third cell of the first row is (3, 1).
    EXPECT_EQ(log.faces[4][0], Vector3(1, 13, -1));
    // Three cells of two faces fill the first row, so face 6 opens the next one at cell (1, 2).
    EXPECT_EQ(log.faces[6][0], Vector3(-1, 21, 0));
    // A box in the corner cell: the margin cells before it are off the map, and its far side rounds
    // to the cell's own start, so only cell (0, 0) is left.
    FaceLog corner;
    map.cull(AABB(Vector3(-1.9f, -100, -1.9f), Vector3(0.1f, 200, 0.1f)), FaceLog::add, &corner);
    EXPECT_EQ(corner.faces.size(), 2u);
    FaceLog first_only;
    // Stops between the two triangles of one cell, so the request has to be honoured within a cell
    // as well as between cells.
    first_only.stop_after = 0;
    map.cull(AABB(Vector3(0.25f, -100, 0.25f), Vector3(0.5f, 200, 0.5f)), FaceLog::add, &first_only);
    EXPECT_EQ(first_only.faces.size(), 1u);
    // A height range far past what a cell index holds changes nothing about the cells visited.
    Dictionary tall = height_map_data(5, 5, std::vector<float>(25, 0.0f));
    // Both keys are set because one alone is ignored. 7e9 is beyond the roughly 2.1e9 that a
    // 32-bit int can hold.
    tall["min_height"] = -7e9f;
    tall["max_height"] = 7e9f;
    HeightMapShapeSW tall_map;
    tall_map.set_data(tall);
    FaceLog tall_log;
    tall_map.cull(AABB(Vector3(0.25f, -100, 0.25f), Vector3(0.5f, 200, 0.5f)), FaceLog::add, &tall_log);
    EXPECT_EQ(tall_log.faces.size(), 18u);
    FaceLog not_finite;
    map.cull(AABB(Vector3(NAN, 0, 0), Vector3(1, 1, INFINITY)), FaceLog::add, &not_finite);
    // 5 x 5 samples make 4 x 4 cells, so 32 triangles is the whole map.
    EXPECT_LE(not_finite.faces.size(), 32u); // clamped to the map, whatever it visits
}

TEST(HeightMapShapeSWTest, SegmentsFindTheSurfaceAlongTheirWalk) {
    // Heights rise with x: the surface is y = x + 2 on a 5 x 5 map (local x -2..2).
    HeightMapShapeSW slope;
    slope.set_data(height_map_data(5, 5, heights_of(5, 5, [](int x, int) { return float(x); })));
    // On a 40 x 40 map at height 2 (3 x 3 chunks, the last holding cells 32..38): cell (35, 35)
    // spans local x and z 15.5..16.5.
    HeightMapShapeSW flat;
    flat.set_data(height_map_data(40, 40, std::vector<float>(1600, 2.0f)));
    // 1 / sqrt(2). A surface rising 1 per unit of x has the upward direction (-1, 1, 0), which is
    // (-n, n, 0) at length 1.
    const float n = 0.70710678f;
    // The first long segment follows y = 18 - x and the one along -X follows y = x - 14, so both
    // meet height 2 at x = 16, in the last chunk. One starts over the map and leaves it, the other
    // starts beyond its edge, which ends at 19.5.
    const struct {
        const char *name;
        const HeightMapShapeSW *map;
        Vector3 from, to;
        // The expected normal faces the segment's start, unlike the triangle mesh above, which
        // keeps the face's own normal whichever side it is hit from.
        Vector3 point, normal;
    } cases[] = {
        {"vertical", &slope, Vector3(0.3f, 10, 0.4f), Vector3(0.3f, -10, 0.4f), Vector3(0.3f, 2.3f, 0.4f),
         Vector3(-n, n, 0)},
        // Crosses four cells: 5 - 5t = 0.4 + 3t at t = 0.575.
        {"across cells", &slope, Vector3(-1.6f, 5, 0.2f), Vector3(1.4f, 0, 0.2f), Vector3(0.125f, 2.125f, 0.2f),
         Vector3(-n, n, 0)},
        // Seen from below the normal turns toward the start.
        {"from below", &slope, Vector3(0.3f, -10, 0.4f), Vector3(0.3f, 10, 0.4f), Vector3(0.3f, 2.3f, 0.4f),
         Vector3(n, -n, 0)},
        {"short, in cell (35, 35)", &flat, Vector3(15.7f, 2.3f, 16), Vector3(16.3f, 1.7f, 16), Vector3(16, 2, 16),
         Vector3(0, 1, 0)},
        {"long, through the chunks into the last", &flat, Vector3(-4, 22, 16), Vector3(36, -18, 16),
         Vector3(16, 2, 16), Vector3(0, 1, 0)},
        {"long, along -X", &flat, Vector3(36, 22, 16), Vector3(-4, -18, 16), Vector3(16, 2, 16), Vector3(0, 1, 0)},
    };
    for (const auto &c : cases) {
        Vector3 point, normal;
        ASSERT_TRUE(c.map->intersect_segment(c.from, c.to, point, normal)) << c.name;
        EXPECT_TRUE(point.is_equal_approx(c.point)) << c.name << " (" << point.x << ", " << point.y << ", " << point.z << ")";
        EXPECT_TRUE(normal.is_equal_approx(c.normal)) << c.name << " (" << normal.x << ", " << normal.y << ", " << normal.z << ")";
    }
}

TEST(HeightMapShapeSWTest, SegmentsThatCannotHitEndAtOnce) {
    HeightMapShapeSW map;
    map.set_data(height_map_data(40, 40, std::vector<float>(1600, 2.0f)));
    HeightMapShapeSW line; // one sample deep: no cells
    line.set_data(height_map_data(3, 1, {1, 1, 1}));
    // Never given any data, so a query has to cope with the state the constructor leaves.
    HeightMapShapeSW empty;
    // "Far off the map" does pass height 2, at t = 0.3, but x is then about 4e29. "Above the map"
    // stays at y = 5, and the zero length segment is a point 1 above the surface.
    const struct {
        const char *name;
        const HeightMapShapeSW *map;
        Vector3 from, to;
    } cases[] = {
        // A NaN direction would step neither axis, and a NaN distance never passes the end.
        {"NaN start", &map, Vector3(NAN, 5, 0), Vector3(3, -5, 2)},
        {"NaN end, long", &map, Vector3(-10, 5, -10), Vector3(10, NAN, 30)},
        {"infinite end", &map, Vector3(0, 5, 0), Vector3(INFINITY, -5, 0)},
        {"above the map", &map, Vector3(-30, 5, -30), Vector3(30, 5, 30)},
        {"far off the map", &map, Vector3(1e30f, 5, 0), Vector3(-1e30f, -5, 1)},
        {"zero length", &map, Vector3(3, 3, 3), Vector3(3, 3, 3)},
        {"a map without cells", &line, Vector3(0, 5, 0), Vector3(0, -5, 0)},
        {"a map without cells, across", &line, Vector3(-2, 5, 0), Vector3(2, -5, 0)},
        {"no data", &empty, Vector3(0, 5, 0), Vector3(0, -5, 0)},
    };
    for (const auto &c : cases) {
        Vector3 point, normal;
        // A mistake in these cases may show as a walk that does not end, rather than as a wrong
        // result.
        EXPECT_FALSE(c.map->intersect_segment(c.from, c.to, point, normal)) << c.name;
    }
}

} // namespace
