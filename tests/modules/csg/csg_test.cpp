/*
 * Checks the CSG code from its smallest parts up to whole merges: building and copying brushes,
 * the point-in-triangle test, vertex welding, cutting one face by another, and the boolean
 * operations. Small helpers turn corner lists into brushes, which the tests pass to
 * build_from_faces, CSGBoolean::merge, update_faces or a CSGFaceSplitter made for one face. Merge
 * results are judged by face count, enclosed volume and bounds, since the exact triangulation of a
 * cut is not fixed. Failure paths are checked through a ReportCounter, which has to exist before
 * the call whose reports it counts.
 */
#include "modules/csg/csg.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/modules/csg/csg_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The derived fixtures add nothing; TEST_F takes the suite name from the class, so each area
// reports under its own name while sharing one base setup.
class CSGBooleanTest : public CSGServersTest {};
class CSGBrushTest : public CSGServersTest {};
class CSGFaceSplitterTest : public CSGServersTest {};
class CSGMergeMeshTest : public CSGServersTest {};
class CSGPointInTriangleTest : public CSGServersTest {};

// Face i gets the corners (i, 0, 0), (i, 1, 0), (i + 1, 0, 0), so the result holds 3 * p_faces
// points in the plane z = 0. The corner order and the position along x are relied on by the tests
// that check boxes and mirrored corners.
PoolVector<Vector3> triangle_vertices(int p_faces) {
    PoolVector<Vector3> out;
    for (int i = 0; i < p_faces; i++) {
        (void)out.push_back(Vector3(i, 0, 0));
        (void)out.push_back(Vector3(i, 1, 0));
        (void)out.push_back(Vector3(i + 1, 0, 0));
    }
    return out;
}

// Makes arrays of a chosen length, right or deliberately wrong, because the builder decides by
// length whether an array is used.
template <class T> PoolVector<T> filled(int p_count, const T &p_value) {
    PoolVector<T> out;
    for (int i = 0; i < p_count; i++) {
        (void)out.push_back(p_value);
    }
    return out;
}

TEST_F(CSGBrushTest, BuildHonoursOnlyArraysOfTheExactLength) {
    CSGBrush brush;
    // Zero vertices pass the multiple-of-three check, so an empty build is a valid way to get an
    // empty brush.
    brush.build_from_faces(PoolVector<Vector3>(), PoolVector<Vector2>(), PoolVector<bool>(),
                           Vector<Ref<Material>>(), PoolVector<bool>());
    EXPECT_EQ(brush.faces.size(), 0);
    EXPECT_EQ(brush.materials.size(), 0);

    // Two faces: a UV array one short, smooth and invert arrays one long, all ignored.
    brush.build_from_faces(triangle_vertices(2), filled(5, Vector2(1, 1)), filled(3, true), Vector<Ref<Material>>(),
                           filled(3, true));
    ASSERT_EQ(brush.faces.size(), 2);
    for (int i = 0; i < 2; i++) {
        // Two faces need 6 UVs and got 5. The whole array is dropped, not just the missing entry:
        // even corner 0 of face 0, which had a value, reads as zero.
        EXPECT_EQ(brush.faces[i].uvs[0], Vector2());
        EXPECT_EQ(brush.faces[i].uvs[2], Vector2());
        EXPECT_FALSE(brush.faces[i].smooth);
        EXPECT_FALSE(brush.faces[i].invert);
        // -1 is the index of a face without material, here because the material array is empty.
        EXPECT_EQ(brush.faces[i].material, -1);
    }
    // Face 1 spans x 1..2, y 0..1: its tight box.
    EXPECT_EQ(brush.faces[1].aabb, AABB(Vector3(1, 0, 0), Vector3(1, 1, 0)));

    // Exact lengths are used.
    brush.build_from_faces(triangle_vertices(2), filled(6, Vector2(1, 1)), filled(2, true), Vector<Ref<Material>>(),
                           filled(2, true));
    EXPECT_EQ(brush.faces[1].uvs[2], Vector2(1, 1));
    EXPECT_TRUE(brush.faces[1].smooth);
    EXPECT_TRUE(brush.faces[1].invert);
}

TEST_F(CSGBrushTest, AVertexCountNotAMultipleOfThreeLeavesNoFaces) {
    // The brush starts with 12 faces so that the final count of 0 proves the failed build
    // discarded them instead of leaving the old shape in place.
    CSGBrush brush = make_box_brush(Vector3(1, 1, 1));
    ASSERT_EQ(brush.faces.size(), 12);
    // Two faces give 6 vertices; the extra one makes 7, and 7 % 3 = 1.
    PoolVector<Vector3> seven = triangle_vertices(2);
    (void)seven.push_back(Vector3());
    ReportCounter reports;
    brush.build_from_faces(seven, PoolVector<Vector2>(), PoolVector<bool>(), Vector<Ref<Material>>(),
                           PoolVector<bool>());
    ASSERT_EQ(reports.count(), 1);
    // The message quotes the checked condition as it is written in the source, so rewording that
    // condition, even renaming vc, means updating this string.
    EXPECT_EQ(reports.error(0), "Condition \"(vc % 3) != 0\" is true.");
    EXPECT_EQ(brush.faces.size(), 0);
}

TEST_F(CSGBrushTest, MaterialsAreListedByFirstUseAndIdentity) {
    Ref<Material> first(memnew(SpatialMaterial));
    // Equal settings must not merge the two: the list is keyed by object, so this one needs its
    // own slot.
    Ref<Material> second(memnew(SpatialMaterial)); // same settings, another object
    Vector<Ref<Material>> materials;
    const Ref<Material> per_face[6] = {first, Ref<Material>(), second, Ref<Material>(), second, first};
    for (const Ref<Material> &m : per_face) {
        (void)materials.push_back(m);
    }
    CSGBrush brush;
    brush.build_from_faces(triangle_vertices(6), PoolVector<Vector2>(), PoolVector<bool>(), materials,
                           PoolVector<bool>());
    ASSERT_EQ(brush.materials.size(), 2);
    EXPECT_EQ(brush.materials[0], first);
    EXPECT_EQ(brush.materials[1], second);
    // Traced: face 0 lists first as 0, face 2 lists second as 1, and faces 4 and 5 reuse those
    // slots. The null references at faces 1 and 3 give -1 and take up no slot.
    const int expected[6] = {0, -1, 1, -1, 1, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(brush.faces[i].material, expected[i]) << "face " << i;
    }

    // A material array of another length: no materials at all.
    materials.remove(5);
    brush.build_from_faces(triangle_vertices(6), PoolVector<Vector2>(), PoolVector<bool>(), materials,
                           PoolVector<bool>());
    EXPECT_EQ(brush.materials.size(), 0);
    EXPECT_EQ(brush.faces[0].material, -1);
}

TEST_F(CSGBrushTest, CopyTransformedMapsCornersKeepsWindingAndDetaches) {
    CSGBrush source;
    source.build_from_faces(triangle_vertices(1), PoolVector<Vector2>(), PoolVector<bool>(), Vector<Ref<Material>>(),
                            filled(1, true));
    CSGBrush mirrored;
    // The origin is assigned after the scale and stays outside it, so corner (1, 0, 0) goes to
    // (-1, 0, 0) and then to (-1, 0, 5).
    Transform xform;
    xform.basis.scale(Vector3(-1, 1, 1));
    xform.origin = Vector3(0, 0, 5);
    mirrored.copy_transformed(&source, xform);
    ASSERT_EQ(mirrored.faces.size(), 1);
    // A mirror turns the triangle to face the other way, yet the corners must stay in source order
    // and invert must keep its value; the copy does not compensate for the flip.
    EXPECT_EQ(mirrored.faces[0].vertices[0], Vector3(0, 0, 5));
    EXPECT_EQ(mirrored.faces[0].vertices[1], Vector3(0, 1, 5));
    EXPECT_EQ(mirrored.faces[0].vertices[2], Vector3(-1, 0, 5));
    EXPECT_TRUE(mirrored.faces[0].invert);
    // The box has to be rebuilt from the moved corners: x now runs from -1 to 0, which gives
    // position -1 and size 1.
    EXPECT_EQ(mirrored.faces[0].aabb, AABB(Vector3(-1, 0, 5), Vector3(1, 1, 0)));

    // Changing the source after the copy shows that the mirrored brush holds its own corners.
    source.faces.write[0].vertices[0] = Vector3(9, 9, 9);
    EXPECT_EQ(mirrored.faces[0].vertices[0], Vector3(0, 0, 5));
}

// A point on the plane is a weighted sum of the corners with weights that add up to 1, and it is
// inside when none is negative. A plane through the origin makes the determinant zero, so the
// function shifts everything and tries again, counting depth. The last check starts at depth 3,
// where the same point and triangle that succeed from the default depth return false because no
// retry is left.
TEST_F(CSGPointInTriangleTest, DecidesByCoefficientsAndMovesAwayFromTheOrigin) {
    struct Case {
        Vector3 point;
        Vector3 a, b, c;
        bool inside;
    };
    // With the first triangle, (0.2, 0.2, 1) has weights 0.6, 0.2, 0.2. Raising z to 1.01 makes
    // the sum 1.01, and (0.6, 0.6, 1) needs -0.2 on the first corner. Shifting the flat triangle
    // by (1, 1, 1) brings its determinant from 0 to 1. The points on one line keep a zero
    // determinant under that shift, so the answer is false although the point lies between the
    // corners.
    const Case cases[] = {
            {Vector3(0.2f, 0.2f, 1), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), true},
            {Vector3(0.2f, 0.2f, 1.01f), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), false}, // off the plane
            {Vector3(0.6f, 0.6f, 1), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), false},
            {Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), true}, // a corner
            {Vector3(0.5f, 0.5f, 1), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), true}, // an edge
            // Plane through the origin: decided after the move by (1, 1, 1).
            {Vector3(0.2f, 0.2f, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), true},
            // Corners on one line: never a usable determinant.
            {Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(csg_point_in_triangle(c.point, c.a, c.b, c.c), c.inside)
                << c.point.x << "," << c.point.y << "," << c.point.z;
    }
    // Depth 3 with a small determinant answers at once.
    EXPECT_FALSE(csg_point_in_triangle(Vector3(0.2f, 0.2f, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 3));
}

TEST_F(CSGMergeMeshTest, SnapCellsWeldAsTheLatticeSaysAndSaturate) {
    const float s = 0.001f;
    struct Case {
        float a, b; // x of two points, in snap distances
        bool weld;
    };
    // Sharing a cell decides, not distance: the second pair is 1.8 snaps apart and welds, while
    // the third is only 0.2 apart but has a cell border between its points.
    const Case cases[] = {
            {-0.1f, 0.1f, true}, // the cell holding zero is twice as wide
            {-1.2f, 0.6f, true},
            {0.58766f, 0.78766f, false},
    };
    for (const Case &c : cases) {
        const CSGMergeMesh::SnapKey ka = CSGMergeMesh::snap_key(Vector3(c.a * s, 0, 0), s);
        const CSGMergeMesh::SnapKey kb = CSGMergeMesh::snap_key(Vector3(c.b * s, 0, 0), s);
        EXPECT_EQ(ka == kb, c.weld) << c.a << " " << c.b;
    }
    // Far points and tiny snaps saturate instead of converting out of range.
    const CSGMergeMesh::SnapKey far = CSGMergeMesh::snap_key(Vector3(1e30f, -1e30f, 1), 1e-30f);
    // 1e30 / 1e-30 is too large even for a float, while z gives 1e30, which a float holds but an
    // int32 does not. Both have to end at the limit, since converting an out-of-range float to int
    // is undefined in C++.
    EXPECT_EQ(far.x, INT32_MAX);
    EXPECT_EQ(far.y, INT32_MIN);
    EXPECT_EQ(far.z, INT32_MAX);
    // NaN compares false with both limits, so a range clamp alone would let it through to the
    // conversion; it has to be given a fixed key, here 0.
    const CSGMergeMesh::SnapKey nan = CSGMergeMesh::snap_key(Vector3(NAN, 0, 0), s);
    EXPECT_EQ(nan.x, 0);
}

TEST_F(CSGMergeMeshTest, TrianglesWhoseCornersWeldAreDroppedWithTheirMaterial) {
    CSGMergeMesh mesh;
    // Set before the first triangle is added, because the cell of a corner depends on the snap.
    mesh.vertex_snap = 0.001f;
    Ref<Material> material(memnew(SpatialMaterial));
    const Vector2 uvs[3];
    // The first two corners are 0.2 of a snap apart and fall into the same cell, which leaves a
    // triangle with only two distinct points.
    const Vector3 collapsed[3] = {Vector3(0, 0, 0), Vector3(0.0002f, 0, 0), Vector3(0, 1, 0)};
    mesh.add_triangle(collapsed, uvs, false, false, material, false);
    EXPECT_EQ(mesh.faces.size(), 0);
    // A triangle dropped for welding must not register its material; the next triangle therefore
    // gets index 0 by listing it for the first time.
    EXPECT_EQ(mesh.materials.size(), 0);
    const Vector3 whole[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    mesh.add_triangle(whole, uvs, false, false, material, false);
    ASSERT_EQ(mesh.faces.size(), 1);
    EXPECT_EQ(mesh.faces[0].material, 0);
    EXPECT_EQ(mesh.points.size(), 3); // (0.0002, 0, 0) welded into the origin's cell
    // The stored position is the origin itself, not the corner 0.0002 away that shares its cell.
    EXPECT_EQ(mesh.points[0], Vector3());
}

// One row of the merge table. Brush A is the same box in each row, half extents 1 around the
// origin and volume 8; a row describes B and what the merge must give.
struct MergeCase {
    const char *name;
    Vector3 b_half;
    Vector3 b_center;
    // Passed as a plain number so that a value outside the enum can be tried: 0 is union, 1
    // intersection, 2 subtraction, and the row with 5 expects the same result as a union.
    int operation;
    double volume;
    // Given as position and size, not as two corners: a box from -1 to 1 is written AABB(-one, one
    // * 2).
    AABB bounds; // unused when the result is empty
    int faces; // -1: not fixed by the cut
};

TEST_F(CSGBooleanTest, UnionIntersectionAndSubtractionOfBoxes) {
    const Vector3 one(1, 1, 1);
    // Volumes follow from the overlap. At the corner, B spans 0 to 2 and shares the unit cube 0 to
    // 1 with A, so the union is 8 + 8 - 1 = 15 and the subtraction 8 - 1 = 7. The inner
    // subtraction keeps the 12 faces of A plus 12 for the cavity, 24 in all, and 8 - 1 = 7 comes
    // out only if the cavity faces point inwards.
    const MergeCase cases[] = {
            // Far apart: no cut and no ray; intersection is empty.
            {"apart union", one, Vector3(5, 0, 0), 0, 16, AABB(Vector3(-1, -1, -1), Vector3(7, 2, 2)), 24},
            {"apart intersection", one, Vector3(5, 0, 0), 1, 0, AABB(), 0},
            {"apart subtraction", one, Vector3(5, 0, 0), 2, 8, AABB(-one, one * 2), 12},
            {"apart unknown op", one, Vector3(5, 0, 0), 5, 16, AABB(Vector3(-1, -1, -1), Vector3(7, 2, 2)), 24},
            // A smaller box inside, touching nothing: its faces are turned inwards.
            {"inner subtraction", one * 0.5f, Vector3(), 2, 7, AABB(-one, one * 2), 24},
            {"inner union", one * 0.5f, Vector3(), 0, 8, AABB(-one, one * 2), 12},
            {"inner intersection", one * 0.5f, Vector3(), 1, 1, AABB(-one * 0.5f, one), 12},
            // Overlapping by a unit cube at one corner.
            {"corner union", one, one, 0, 15, AABB(-one, one * 3), -1},
            {"corner intersection", one, one, 1, 1, AABB(Vector3(), one), -1},
            {"corner subtraction", one, one, 2, 7, AABB(-one, one * 2), -1},
            // The same box: shared surfaces go to B in a union, to A in an intersection, to neither in a
            // subtraction.
            {"same union", one, Vector3(), 0, 8, AABB(-one, one * 2), 12},
            {"same intersection", one, Vector3(), 1, 8, AABB(-one, one * 2), 12},
            {"same subtraction", one, Vector3(), 2, 0, AABB(), 0},
    };
    const CSGBrush a = make_box_brush(one);
    for (const MergeCase &c : cases) {
        const CSGBrush b = make_box_brush(c.b_half, c.b_center);
        CSGBrush result;
        CSGBoolean::merge(c.operation, a, b, result, 0.001f);
        // Where surfaces cross, the number of triangles depends on the order of the cuts, so those
        // rows are held to volume and bounds only.
        if (c.faces >= 0) {
            EXPECT_EQ(result.faces.size(), c.faces) << c.name;
        }
        EXPECT_NEAR(brush_volume(result), c.volume, 1e-3) << c.name;
        // An empty result has no bounds to compare; its volume of 0 is the check.
        if (result.faces.size() > 0) {
            EXPECT_TRUE(aabb_near(brush_bounds(result), c.bounds)) << c.name;
        }
    }
}

TEST_F(CSGBooleanTest, SameSurfaceKeepsTheCopyOfTheBrushThePartsSay) {
    const CSGBrush a = make_box_brush(Vector3(1, 1, 1));
    CSGBrush b = make_box_brush(Vector3(1, 1, 1));
    for (int i = 0; i < b.faces.size(); i++) {
        // The boxes coincide, so geometry cannot tell which copy survived; the smooth flag can.
        b.faces.write[i].smooth = true; // marks B's copies
    }
    CSGBrush result;
    CSGBoolean::merge(CSGBoolean::OPERATION_UNION, a, b, result, 0.001f);
    ASSERT_EQ(result.faces.size(), 12);
    EXPECT_TRUE(result.faces[0].smooth);
    // The same result brush is passed again: 12 faces, not 24, show that a merge replaces the
    // earlier contents.
    CSGBoolean::merge(CSGBoolean::OPERATION_INTERSECTION, a, b, result, 0.001f);
    ASSERT_EQ(result.faces.size(), 12);
    EXPECT_FALSE(result.faces[0].smooth);
}

TEST_F(CSGBooleanTest, MaterialsOfDroppedFacesStayListedInOrderOfAddition) {
    Ref<Material> ma(memnew(SpatialMaterial));
    Ref<Material> mb(memnew(SpatialMaterial));
    CSGBrush a = make_box_brush(Vector3(1, 1, 1));
    // Five units along x keeps the boxes apart, so the intersection drops all 24 faces.
    CSGBrush b = make_box_brush(Vector3(1, 1, 1), Vector3(5, 0, 0));
    (void)a.materials.push_back(ma);
    (void)b.materials.push_back(mb);
    for (int i = 0; i < 12; i++) {
        // Index 0 refers to the material just pushed into the same brush; the index and the list
        // have to be set together.
        a.faces.write[i].material = 0;
        b.faces.write[i].material = 0;
    }
    CSGBrush result;
    CSGBoolean::merge(CSGBoolean::OPERATION_INTERSECTION, a, b, result, 0.001f);
    EXPECT_EQ(result.faces.size(), 0);
    // Both materials are listed although no face uses them, A's before B's. This differs from a
    // triangle dropped by welding, whose material is never listed.
    ASSERT_EQ(result.materials.size(), 2);
    EXPECT_EQ(result.materials[0], ma);
    EXPECT_EQ(result.materials[1], mb);
}

// Wraps one triangle as a brush, keeping the corner order, so that face index 0 is the one to pass
// to update_faces and the splitter.
CSGBrush single_face(const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2) {
    PoolVector<Vector3> v;
    (void)v.push_back(p_0);
    (void)v.push_back(p_1);
    (void)v.push_back(p_2);
    CSGBrush brush;
    brush.build_from_faces(v, PoolVector<Vector2>(), PoolVector<bool>(), Vector<Ref<Material>>(), PoolVector<bool>());
    return brush;
}

TEST_F(CSGBooleanTest, FacePairsThatCannotCrossGetNoSplitter) {
    struct Case {
        const char *name;
        CSGBrush b;
        int splitters; // in each map
    };
    // A right triangle in z = 0 with legs of length 2; its long side lies on x + y = 2, which the
    // cases below are placed against.
    const CSGBrush a = single_face(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 0, 0));
    // Touching counts as crossing: one shared corner or an overlap in the same plane still yields
    // a splitter. In the case outside the triangle, the corners of B have x + y of 3, 3 and 2.4,
    // all beyond A's long side at 2. A wrong 0 here would leave a face uncut, while a wrong 1
    // costs needless splitting.
    const Case cases[] = {
            {"crossing", single_face(Vector3(0.5f, 0.5f, -1), Vector3(0.5f, 0.5f, 1), Vector3(1, 0.1f, 0)), 1},
            {"wholly over", single_face(Vector3(0, 0, 1), Vector3(0, 2, 1), Vector3(2, 0, 2)), 0},
            // Each straddles the other's plane, but the trace misses the triangle: the axis along
            // the diagonal (edge x edge) separates them.
            {"planes cross outside", single_face(Vector3(1.5f, 1.5f, -1), Vector3(1.5f, 1.5f, 1), Vector3(1.2f, 1.2f, 0)), 0},
            {"one shared corner", single_face(Vector3(2, 0, 0), Vector3(3, 0, 1), Vector3(3, 0, -1)), 1},
            {"coplanar overlap", single_face(Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 3, 0), Vector3(3, 0.5f, 0)), 1},
    };
    for (const Case &c : cases) {
        // A new set for each case, as splitters from an earlier pair would add to the counts.
        CSGFaceSplitterSet set;
        CSGBoolean::update_faces(a, 0, c.b, 0, set, 0.001f);
        // A pair is entered for both brushes or for neither, hence one expected number for the two
        // maps.
        EXPECT_EQ(set.splitters_a.size(), c.splitters) << c.name;
        EXPECT_EQ(set.splitters_b.size(), c.splitters) << c.name;
    }
}

TEST_F(CSGBooleanTest, FacesShorterThanTheSnapGetEmptySplittersOnBothSides) {
    // One edge of each face is shorter than the snap of 0.001: 0.0001 here and 0.0002 in B.
    const CSGBrush a = single_face(Vector3(0, 0, 0), Vector3(0.0001f, 0, 0), Vector3(0, 1, 0));
    const CSGBrush b = single_face(Vector3(0, 0, 0), Vector3(0, 0.0002f, 0), Vector3(1, 0, 0));
    CSGFaceSplitterSet set;
    CSGBoolean::update_faces(a, 0, b, 0, set, 0.001f);
    // The size has to be asserted, not just expected, because front() below is only usable when
    // the map has an entry. The entry exists but holds no triangles, which is different from
    // having no splitter at all.
    ASSERT_EQ(set.splitters_a.size(), 1);
    ASSERT_EQ(set.splitters_b.size(), 1);
    EXPECT_EQ(set.splitters_a.front()->get().triangles.size(), 0);
    EXPECT_EQ(set.splitters_b.front()->get().triangles.size(), 0);
}

TEST_F(CSGBooleanTest, AFaceWithoutPlaneIsReportedAndSkipped) {
    // The corners lie on one line, so the cross product of the edges is zero and there is no
    // normal to build a plane from.
    const CSGBrush a = single_face(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    const CSGBrush b = single_face(Vector3(0, 0, -1), Vector3(0, 2, 1), Vector3(2, 0, 0));
    CSGFaceSplitterSet set;
    ReportCounter reports;
    // With a snap of 0 no edge counts as too short, so it is the missing plane that stops this
    // pair.
    CSGBoolean::update_faces(a, 0, b, 0, set, 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Couldn't form plane from Brush A face.");
    EXPECT_EQ(set.splitters_a.size(), 0);
}

// A splitter over the face (0,0,0), (0,2,0), (2,0,0): w0 sits at the plane origin.
CSGFaceSplitter right_triangle_splitter() {
    // Built on the first call and then kept; every call still returns a new splitter, so cuts made
    // in one test do not show up in another.
    static const CSGBrush face = single_face(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 0, 0));
    return CSGFaceSplitter(face, 0, 0.001f);
}

// Lets the tests name points in world space without knowing how the splitter orients its plane
// axes. The dropped z is the distance from the plane, which is 0 for points on the face.
Vector2 plane_point(const CSGFaceSplitter &p_splitter, const Vector3 &p_world) {
    const Vector3 p = p_splitter.world_to_plane.xform(p_world);
    return Vector2(p.x, p.y);
}

TEST_F(CSGFaceSplitterTest, PointsSplitTheTriangleThatHoldsThem) {
    {
        CSGFaceSplitter s = right_triangle_splitter();
        // 0.0002 is under the snap of 0.001, so the existing corner is returned and nothing is
        // split.
        EXPECT_EQ(s._add_point(plane_point(s, Vector3(0.0002f, 0, 0))), 0); // within the snap of corner 0
        EXPECT_EQ(s.triangles.size(), 1);
        // -1 means that no triangle holds the point; the triangulation must stay as it was.
        EXPECT_EQ(s._add_point(plane_point(s, Vector3(5, 5, 0))), -1); // outside
        EXPECT_EQ(s.triangles.size(), 1);
    }
    {
        CSGFaceSplitter s = right_triangle_splitter();
        const int v = s._add_point(plane_point(s, Vector3(0.5f, 0.5f, 0)));
        // The corners take indices 0 to 2, so the first added vertex is 3. An interior point is
        // joined to all three corners, turning one triangle into three.
        EXPECT_EQ(v, 3);
        EXPECT_EQ(s.triangles.size(), 3);
    }
    {
        CSGFaceSplitter s = right_triangle_splitter();
        // Only one triangle borders an outer edge, so the count goes from 1 to 2, without a third
        // piece of zero area along the edge.
        EXPECT_EQ(s._add_point(plane_point(s, Vector3(1, 1, 0))), 3); // on the outer edge (0,2,0)-(2,0,0)
        EXPECT_EQ(s.triangles.size(), 2);
        // A point on the new inner edge from corner 0 to (1,1,0): four triangles for two.
        EXPECT_EQ(s._add_point(plane_point(s, Vector3(0.5f, 0.5f, 0))), 4);
        EXPECT_EQ(s.triangles.size(), 4);
    }
}

TEST_F(CSGFaceSplitterTest, SegmentVertexListsStayOrderedAlongTheSegment) {
    CSGFaceSplitter s = right_triangle_splitter();
    // These become vertices 3, 4 and 5, after the three corners, with y of 3, 1 and 2, so index
    // order and position order differ.
    for (const Vector2 &p : {Vector2(0, 3), Vector2(0, 1), Vector2(0, 2)}) {
        CSGFaceSplitter::Vertex v;
        v.position = p;
        (void)s.vertices.push_back(v);
    }
    Vector<int> list;
    // The list grows from [3] to [4, 3] to [4, 5, 3]. After that -1, the result of _add_point for
    // a point outside, and the repeated 4 must both leave it unchanged.
    s._add_vertex_idx_sorted(list, 3);
    s._add_vertex_idx_sorted(list, 4);
    s._add_vertex_idx_sorted(list, 5);
    s._add_vertex_idx_sorted(list, -1);
    s._add_vertex_idx_sorted(list, 4);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], 4); // y = 1
    EXPECT_EQ(list[1], 5); // y = 2
    EXPECT_EQ(list[2], 3); // y = 3

    ReportCounter reports;
    // Only six vertices exist, so 99 is out of range; unlike -1 it counts as an error and is
    // reported, and the list keeps its three entries.
    s._add_vertex_idx_sorted(list, 99);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Invalid vertex index.");
    EXPECT_EQ(list.size(), 3);
}

TEST_F(CSGFaceSplitterTest, ACrossingFaceCutsTheTriangulationAlongItsTrace) {
    CSGFaceSplitter s = right_triangle_splitter();
    // This triangle stands in the plane x = 0.5 and reaches from y = -1 to y = 3 at z = 0, so its
    // trace runs past the face on both ends and has to be clipped to it.
    const CSGBrush crossing = single_face(Vector3(0.5f, -1, -1), Vector3(0.5f, -1, 1), Vector3(0.5f, 3, 0));
    s.insert_face(crossing, 0);
    // The plane x = 0.5 cuts the face from (0.5, 0) to (0.5, 1.5): the pieces cover the face and
    // none crosses the line.
    EXPECT_GE(s.triangles.size(), 3);
    // The face has area 2 * 2 / 2 = 2. Cutting must preserve that sum; a lost or overlapping piece
    // would change it.
    float area = 0;
    for (int t = 0; t < s.triangles.size(); t++) {
        const CSGFaceSplitter::Triangle &tri = s.triangles[t];
        Vector3 w[3];
        for (int k = 0; k < 3; k++) {
            const Vector2 p = s.vertices[tri.corners[k]].position;
            // Vertices are stored in plane coordinates, so they are taken back to world space,
            // with z = 0 for the plane itself, before comparing with x = 0.5.
            w[k] = s.plane_to_world.xform(Vector3(p.x, p.y, 0));
        }
        area += 0.5f * (w[1] - w[0]).cross(w[2] - w[0]).length();
        // The margin of 1e-4 lets corners that lie on the trace count for neither side; without
        // it, rounding could make a correctly cut piece seem to cross.
        const bool left = w[0].x < 0.5f - 1e-4f || w[1].x < 0.5f - 1e-4f || w[2].x < 0.5f - 1e-4f;
        const bool right = w[0].x > 0.5f + 1e-4f || w[1].x > 0.5f + 1e-4f || w[2].x > 0.5f + 1e-4f;
        EXPECT_FALSE(left && right) << "triangle " << t << " crosses the trace";
    }
    EXPECT_NEAR(area, 2.0f, 1e-4f);
}

TEST_F(CSGFaceSplitterTest, ASegmentThatKeepsSplittingStopsAtTheBound) {
    CSGFaceSplitter s = right_triangle_splitter();
    // Has to be set before insert_face, which does the splitting.
    s.max_splits_per_triangle = 0; // the first split is over the bound
    const CSGBrush crossing = single_face(Vector3(0.5f, -1, -1), Vector3(0.5f, -1, 1), Vector3(0.5f, 3, 0));
    ReportCounter reports;
    s.insert_face(crossing, 0);
    // Exactly one report shows that the cut ends at the first split over the bound, rather than
    // going on and reporting again.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Too many splits while cutting a face; the rest of the cut is skipped.");
}

} // namespace
