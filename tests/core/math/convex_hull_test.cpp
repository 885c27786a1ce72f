// The exact convex hull: degenerate point sets (duplicates, lines, planes, lattices), whole
// coplanar faces, snapping to the grid, and the shape of the mesh it returns.

#include "core/math/convex_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Number of grid steps across the bounding box on each axis, so one step is extent / GRID. The
// tolerances of the cloud tests come from it: an extent of 20 gives a step of about 0.00196, and
// two steps are about 0.0039.
constexpr float GRID = 10216.0f;

// The tests keep their input as std::vector for brace lists and range loops; this copies it, order
// and duplicates included, into the engine's Vector that convex_hull takes.
Vector<Vector3> points_of(const std::vector<Vector3> &p_points) {
    Vector<Vector3> v;
    for (const Vector3 &p : p_points) {
        v.push_back(p);
    }
    return v;
}

// The seed fixes the engine's sequence, so a failing seed can be run again. The three draws are
// constructor arguments, whose evaluation order C++ leaves open, and distributions differ between
// standard libraries: no test may rely on exact coordinates.
std::vector<Vector3> random_cloud(uint32_t p_seed, int p_count, float p_extent) {
    std::mt19937 rng(p_seed);
    std::uniform_real_distribution<float> coord(-p_extent, p_extent);
    std::vector<Vector3> points;
    for (int i = 0; i < p_count; i++) {
        points.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
    }
    return points;
}

// Sizes come in the mesh's own face order. A caller that compares them with a mixed list has to
// sort them first, as the polyhedra test does.
std::vector<int> face_sizes(const Geometry::MeshData &p_mesh) {
    std::vector<int> sizes;
    for (int i = 0; i < p_mesh.faces.size(); i++) {
        sizes.push_back(p_mesh.faces[i].indices.size());
    }
    return sizes;
}

// A closed convex hull of p_points: Euler's formula, each undirected edge once with a < b, every
// face side an edge, consecutive corners wound clockwise seen from outside, every hull vertex and
// every input point on or behind every face plane (input points may lie up to p_tolerance out,
// since the output is snapped to the grid).
testing::AssertionResult is_closed_hull(const Geometry::MeshData &p_mesh, const std::vector<Vector3> &p_points,
                                        float p_tolerance) {
    const int v = p_mesh.vertices.size();
    const int e = p_mesh.edges.size();
    const int f = p_mesh.faces.size();
    // A cube gives 8 - 12 + 6 = 2. An empty mesh gives 0 and fails here, so the loops below cannot
    // pass for want of anything to check.
    if (v - e + f != 2) {
        return testing::AssertionFailure() << "V - E + F = " << v << " - " << e << " + " << f;
    }

    std::set<std::pair<int, int>> edges;
    for (int i = 0; i < e; i++) {
        const Geometry::MeshData::Edge &edge = p_mesh.edges[i];
        // With a < b established, testing a against 0 and b against v bounds both indices, which
        // makes the vertex lookups further down valid.
        if (!(edge.a < edge.b) || edge.a < 0 || edge.b >= v) {
            return testing::AssertionFailure() << "edge " << i << " is " << edge.a << ", " << edge.b;
        }
        // The set refuses a pair it already holds. The pairs are ordered, so a repeat cannot hide
        // behind swapped ends.
        if (!edges.insert(std::make_pair(edge.a, edge.b)).second) {
            return testing::AssertionFailure() << "edge " << edge.a << ", " << edge.b << " twice";
        }
    }

    // Sides summed over the faces, compared with the edge count once the loop is done.
    int sides = 0;
    for (int i = 0; i < f; i++) {
        const Geometry::MeshData::Face &face = p_mesh.faces[i];
        const int n = face.indices.size();
        // This turns away the two-index flat face that a collinear input produces; such a mesh has
        // no area and no usable winding.
        if (n < 3) {
            return testing::AssertionFailure() << "face " << i << " has " << n << " indices";
        }
        if (!face.plane.normal.is_normalized()) {
            return testing::AssertionFailure() << "face " << i << " has no unit normal";
        }
        for (int j = 0; j < n; j++) {
            const int a = face.indices[j];
            // The modulo closes the polygon: in a face of four corners, j = 3 gives the corners 3,
            // 0 and 1, so the last side and the last turn are checked too.
            const int b = face.indices[(j + 1) % n];
            const int c = face.indices[(j + 2) % n];
            // A face may walk a side in either direction while edges are stored smaller index
            // first, hence the MIN and MAX in the lookup.
            if (!edges.count(std::make_pair(MIN(a, b), MAX(a, b)))) {
                return testing::AssertionFailure() << "face " << i << " side " << a << ", " << b << " is no edge";
            }
            const Vector3 pa = p_mesh.vertices[a];
            // For a = (0, 0, 0), b = (0, 1, 0), c = (1, 1, 0), clockwise seen from +z, this is
            // (-1, -1, 0) x (0, -1, 0) = (0, 0, 1), along the outward normal. Counter-clockwise
            // corners give a negative dot product and collinear ones give zero, so a leftover
            // point in the middle of a side is refused as well.
            const Vector3 turn = (pa - p_mesh.vertices[c]).cross(pa - p_mesh.vertices[b]);
            if (turn.dot(face.plane.normal) <= 0) {
                return testing::AssertionFailure() << "face " << i << " is not wound clockwise at " << b;
            }
        }
        sides += n;
        // Distance is positive on the side the normal points to. Testing all hull vertices against
        // each face plane is what establishes convexity; the small allowance only absorbs float
        // rounding.
        for (int k = 0; k < v; k++) {
            if (face.plane.distance_to(p_mesh.vertices[k]) > 1e-4f) {
                return testing::AssertionFailure() << "vertex " << k << " is outside face " << i;
            }
        }
        // Input points get the caller's tolerance because the mesh is built from snapped corners
        // and may lie slightly inside the original ones.
        for (const Vector3 &p : p_points) {
            if (face.plane.distance_to(p) > p_tolerance) {
                return testing::AssertionFailure() << "input point (" << p.x << ", " << p.y << ", " << p.z
                                                   << ") is outside face " << i << " by " << face.plane.distance_to(p);
            }
        }
    }
    // In a closed surface an edge borders two faces. For a cube, six faces of four sides make 24,
    // twice its 12 edges; a missing face would leave the sum short.
    if (sides != 2 * e) {
        return testing::AssertionFailure() << "faces have " << sides << " sides for " << e << " edges";
    }
    return testing::AssertionSuccess();
}

// One input with the shape expected of its hull. The counts are exact, so a coplanar face split
// into triangles shows up as extra edges and faces.
struct HullCase {
    const char *name;
    std::vector<Vector3> points;
    std::vector<int> face_sizes; // sorted
    int vertex_count;
    int edge_count;
};

// Gives p_n cubed points from the origin, with extents of (p_n - 1) * p_step. With p_n = 3 that is
// 27 points, of which only the 8 corners may survive; the rest lie on edges, on faces or inside.
std::vector<Vector3> lattice(int p_n, const Vector3 &p_step) {
    std::vector<Vector3> points;
    for (int x = 0; x < p_n; x++) {
        for (int y = 0; y < p_n; y++) {
            for (int z = 0; z < p_n; z++) {
                points.push_back(Vector3(x * p_step.x, y * p_step.y, z * p_step.z));
            }
        }
    }
    return points;
}

// Two rings on the unit circle, at z = 0 and z = 2, stored as bottom and top pairs. For 21 sides
// that is 42 points, and the caps are single faces of 21 corners.
std::vector<Vector3> prism(int p_sides) {
    std::vector<Vector3> points;
    for (int i = 0; i < p_sides; i++) {
        const float angle = 2.0f * (float)Math_PI * i / p_sides;
        points.push_back(Vector3(std::cos(angle), std::sin(angle), 0));
        points.push_back(Vector3(std::cos(angle), std::sin(angle), 2));
    }
    return points;
}

} // namespace

TEST(ConvexHull, NoPointsFailAndClearTheMesh) {
    Geometry::MeshData mesh;
    // The mesh starts with leftovers in all three arrays, so that the zero sizes at the end prove
    // clearing and not just an untouched result.
    mesh.vertices.push_back(Vector3(1, 2, 3));
    ASSERT_EQ(mesh.edges.resize(2), OK);
    ASSERT_EQ(mesh.faces.resize(1), OK);

    ReportCounter reports;
    EXPECT_EQ(ConvexHullComputer::convex_hull(Vector<Vector3>(), mesh), FAILED);
    // Empty input fails silently, unlike a negative count or a null pointer, which are reported.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(mesh.vertices.size(), 0);
    EXPECT_EQ(mesh.edges.size(), 0);
    EXPECT_EQ(mesh.faces.size(), 0);
}

TEST(ConvexHull, OnePointAndItsCopiesGiveOneVertex) {
    // Five equal points must merge into the same single vertex as one point does.
    for (int copies : {1, 5}) {
        const std::vector<Vector3> points(copies, Vector3(1.5f, -2, 7));
        Geometry::MeshData mesh;
        ReportCounter reports;
        ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);
        EXPECT_EQ(reports.count(), 0);
        ASSERT_EQ(mesh.vertices.size(), 1) << copies;
        EXPECT_EQ(mesh.vertices[0], Vector3(1.5f, -2, 7)); // the box has no size: nothing is snapped
        EXPECT_EQ(mesh.edges.size(), 0);
        EXPECT_EQ(mesh.faces.size(), 0);
    }
}

TEST(ConvexHull, CollinearPointsGiveOneEdgeAndAFlatFaceWithAWarning) {
    const std::vector<Vector3> points = {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, 0, 0)};
    Geometry::MeshData mesh;
    ReportCounter reports;
    // Points on a line still return OK; the lack of a real face is told by the warning, not by the
    // return value.
    ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);

    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Too few vertices per face.");
    EXPECT_EQ(reports.last().function, "convex_hull");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);

    ASSERT_EQ(mesh.vertices.size(), 2);
    // Which end becomes vertex 0 is left open, so the ends are compared as a set. The middle point
    // x = 1 must be gone.
    std::set<float> xs = {mesh.vertices[0].x, mesh.vertices[1].x};
    EXPECT_EQ(xs, std::set<float>({0.0f, 2.0f}));
    ASSERT_EQ(mesh.edges.size(), 1);
    EXPECT_EQ(mesh.edges[0].a, 0);
    EXPECT_EQ(mesh.edges[0].b, 1);
    ASSERT_EQ(mesh.faces.size(), 1);
    // The placeholder face lists just the two ends and keeps a default plane, so callers must not
    // take it for a real polygon.
    EXPECT_EQ(mesh.faces[0].indices.size(), 2);
    EXPECT_EQ(mesh.faces[0].plane, Plane());
}

TEST(ConvexHull, CoplanarPointsGiveTwoOppositePolygons) {
    // A square with its centre and a point on one side: both drop out of the outline.
    const std::vector<Vector3> points = {Vector3(0, 0, 1), Vector3(1, 0, 1),       Vector3(1, 1, 1),
                                         Vector3(0, 1, 1), Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0, 1)};
    Geometry::MeshData mesh;
    ReportCounter reports;
    ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(mesh.vertices.size(), 4);
    EXPECT_EQ(mesh.edges.size(), 4);
    // The outline is returned once for each side of the plane. This also stops the test before
    // faces[0] and faces[1] are read if either is missing.
    ASSERT_EQ(face_sizes(mesh), std::vector<int>({4, 4}));
    const Plane &p0 = mesh.faces[0].plane;
    const Plane &p1 = mesh.faces[1].plane;
    EXPECT_TRUE(near(p0.normal, -p1.normal, 1e-6f));
    EXPECT_NEAR(std::fabs(p0.normal.z), 1.0f, 1e-6f);
    // Either face may come first: the normal (0, 0, 1) goes with d = 1 and (0, 0, -1) with d = -1,
    // so d equals normal.z in both cases.
    EXPECT_NEAR(p0.d, p0.normal.z, 1e-6f); // the plane z = 1
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].z, 1.0f);
    }
}

TEST(ConvexHull, PolyhedraKeepCoplanarFacesWhole) {
    std::vector<Vector3> cube_with_extras = lattice(2, Vector3(1, 1, 1));
    cube_with_extras.push_back(Vector3(0.5f, 0.5f, 0.5f)); // inside
    cube_with_extras.push_back(Vector3(0.5f, 0.5f, 1));    // on a face
    cube_with_extras.push_back(Vector3(0, 0.5f, 0));       // on an edge
    cube_with_extras.push_back(Vector3(1, 1, 1));          // a repeated corner

    const std::vector<int> six_quads(6, 4);
    // Listed in ascending order to match the sorted sizes: 21 side quads, then the two caps. The
    // edges are 21 per ring plus 21 uprights, 63 in all, and 42 - 63 + 23 = 2.
    std::vector<int> prism_faces(21, 4);
    prism_faces.push_back(21);
    prism_faces.push_back(21);

    const HullCase cases[] = {
        {"cube and extra points", cube_with_extras, six_quads, 8, 12},
        {"3 x 3 x 3 lattice", lattice(3, Vector3(1, 1, 1)), six_quads, 8, 12},
        // Extents 1, 3, 2: the grid is mirrored (negative coordinates) and the hull is the same.
        {"mirrored grid", lattice(3, Vector3(0.5f, 1.5f, 1)), six_quads, 8, 12},
        {"5 x 5 x 5 lattice", lattice(5, Vector3(0.25f, 0.25f, 0.25f)), six_quads, 8, 12},
        {"21-gon prism", prism(21), prism_faces, 42, 63},
    };
    for (const HullCase &c : cases) {
        Geometry::MeshData mesh;
        ReportCounter reports;
        ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(c.points), mesh), OK) << c.name;
        EXPECT_EQ(reports.count(), 0) << c.name;
        EXPECT_EQ(mesh.vertices.size(), c.vertex_count) << c.name;
        EXPECT_EQ(mesh.edges.size(), c.edge_count) << c.name;
        std::vector<int> sizes = face_sizes(mesh);
        // The order of faces in the mesh is not part of what is tested.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.face_sizes) << c.name;
        // The largest extent among these cases is 3, a step of about 0.0003, so 1e-3 leaves room
        // for more than three steps.
        EXPECT_TRUE(is_closed_hull(mesh, c.points, 1e-3f)) << c.name;
    }
}

TEST(ConvexHull, OutputIsSnappedDownToTheGrid) {
    std::vector<Vector3> points = random_cloud(7, 40, 1.0f);
    points.push_back(Vector3(0, 0, 0)); // the box becomes [-1, 1] or nearly on each axis
    Geometry::MeshData mesh;
    ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);

    // The box is worked out again from the input, because grid positions are counted from its
    // minimum corner and its size sets the step on each axis.
    Vector3 min = points[0];
    Vector3 max = points[0];
    for (const Vector3 &p : points) {
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = MIN(min[axis], p[axis]);
            max[axis] = MAX(max[axis], p[axis]);
        }
    }
    for (int i = 0; i < mesh.vertices.size(); i++) {
        const Vector3 v = mesh.vertices[i];
        // The closest input point: the one it was snapped from.
        float best = std::numeric_limits<float>::max();
        Vector3 source;
        for (const Vector3 &p : points) {
            if (p.distance_to(v) < best) {
                best = p.distance_to(v);
                source = p;
            }
        }
        for (int axis = 0; axis < 3; axis++) {
            const float step = (max[axis] - min[axis]) / GRID;
            // Position counted in steps from the box minimum; on the grid it is a whole number,
            // give or take float rounding.
            const float steps = (v[axis] - min[axis]) / step;
            EXPECT_NEAR(steps, std::round(steps), 0.01f) << i << " axis " << axis;
            // Together the two bounds say that snapping rounds down by less than a step: a source
            // 3.7 steps above the minimum has to land on step 3. The extra hundredth of a step
            // covers rounding.
            EXPECT_LE(v[axis], source[axis] + step * 0.01f) << i << " axis " << axis;
            EXPECT_GE(v[axis], source[axis] - step * 1.01f) << i << " axis " << axis;
        }
    }
}

TEST(ConvexHull, RandomCloudsGiveTriangulatedClosedHulls) {
    for (uint32_t seed = 1; seed <= 20; seed++) {
        const std::vector<Vector3> points = random_cloud(seed, 60, 10.0f);
        Geometry::MeshData mesh;
        ReportCounter reports;
        ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK) << seed;
        EXPECT_EQ(reports.count(), 0) << seed;
        EXPECT_TRUE(is_closed_hull(mesh, points, 20.0f / GRID * 2)) << seed;
        // Scattered points hardly ever put four hull corners in one plane, so for these seeds the
        // faces are expected to be plain triangles.
        for (int size : face_sizes(mesh)) {
            EXPECT_EQ(size, 3) << seed;
        }
    }
}

TEST(ConvexHull, CrowdedLatticePointsGiveClosedHulls) {
    // Random points on a coarse lattice: duplicates, collinear runs and coplanar faces everywhere.
    for (uint32_t seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        // The upper bound runs from 1 to 4 with the seed, so an axis has two to five possible
        // values. At seed % 4 == 0 there are only 8 places, and any set of more than 8 points must
        // hold duplicates.
        std::uniform_int_distribution<int> coord(0, 1 + seed % 4);
        std::uniform_int_distribution<int> count(4, 80);
        std::vector<Vector3> points;
        const int n = count(rng);
        for (int i = 0; i < n; i++) {
            points.push_back(Vector3((float)coord(rng), (float)coord(rng), (float)coord(rng)));
        }
        Geometry::MeshData mesh;
        ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK) << seed;
        // Sets that happen to lie in a plane or a line are covered above; here only full hulls.
        if (mesh.faces.size() > 2) {
            // A line gives one face and a flat polygon two, so more than two means a solid.
            // Extents reach 4 at most, a step of about 0.0004, which 1e-3 covers twice over.
            EXPECT_TRUE(is_closed_hull(mesh, points, 1e-3f)) << seed;
        }
    }
}

TEST(ConvexHull, RefusesPointsTheGridCannotHold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the last case each coordinate is finite, but the extent 3e38 - (-3e38) = 6e38 is beyond
    // the float maximum of about 3.4e38, so checking coordinates alone would let it through.
    const struct {
        const char *name;
        std::vector<Vector3> points;
        const char *message;
    } cases[] = {
        {"NaN", {Vector3(0, 0, 0), Vector3(nan, 1, 1)}, "Convex hull points must have finite coordinates."},
        {"infinity", {Vector3(0, 0, 0), Vector3(1, -inf, 1)}, "Convex hull points must have finite coordinates."},
        {"overflowing extent",
         {Vector3(-3e38f, 0, 0), Vector3(3e38f, 1, 1)},
         "Convex hull points must span a finite extent."},
    };
    for (const auto &c : cases) {
        Geometry::MeshData mesh;
        // A stale vertex shows that a refused input clears the mesh too.
        mesh.vertices.push_back(Vector3());
        ReportCounter reports;
        EXPECT_EQ(ConvexHullComputer::convex_hull(points_of(c.points), mesh), FAILED) << c.name;
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().message, c.message) << c.name;
        EXPECT_EQ(mesh.vertices.size(), 0) << c.name;
    }

    Geometry::MeshData mesh;
    ReportCounter reports;
    // A valid pointer for the first call, so that the count of -1 is the only thing wrong with it.
    // The second call has a plausible count and no data.
    const Vector3 point(1, 2, 3);
    EXPECT_EQ(ConvexHullComputer::convex_hull(&point, -1, mesh), FAILED);
    EXPECT_EQ(ConvexHullComputer::convex_hull(nullptr, 3, mesh), FAILED);
    EXPECT_EQ(reports.count(), 2);
}

TEST(ConvexHull, ExtentsBelowTheFloatGridCollapseSafely) {
    // A step of 1e-40 / 10216 has no finite reciprocal: that axis is treated as flat.
    const std::vector<Vector3> points = {Vector3(0, 0, 0), Vector3(1, 0, 1e-40f), Vector3(0, 1, 0), Vector3(1, 1, 0),
                                         Vector3(0.5f, 0.5f, 2e-40f)};
    Geometry::MeshData mesh;
    ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);
    // With z taken as flat, the input is a unit square and its centre, and the centre drops out as
    // it does for coplanar points.
    EXPECT_EQ(mesh.vertices.size(), 4);
    for (int i = 0; i < mesh.vertices.size(); i++) {
        EXPECT_EQ(mesh.vertices[i].z, 0.0f);
    }
}

TEST(ConvexHull, LargeCloudStaysConsistent) {
    const std::vector<Vector3> points = random_cloud(99, 10000, 100.0f);
    Geometry::MeshData mesh;
    ReportCounter reports;
    ASSERT_EQ(ConvexHullComputer::convex_hull(points_of(points), mesh), OK);
    EXPECT_EQ(reports.count(), 0);
    // A floor that keeps the check below from passing on a degenerate result; the exact number of
    // faces is left open. The tolerance below is two steps of an extent of 200, about 0.04.
    EXPECT_GT(mesh.faces.size(), 100);
    EXPECT_TRUE(is_closed_hull(mesh, points, 200.0f / GRID * 2));
}
