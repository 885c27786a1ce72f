/*
 * Pins down how SurfaceTool collects vertices, indices them, derives normals and tangents, and
 * exchanges surfaces with meshes, using GoogleTest cases that don't depend on each other. Most
 * cases open a tool, set the current attributes, add vertices that take a copy of them, run one
 * operation and then compare the vertex list, index list and format bits. Refused calls are
 * checked through ReportCounter, and the expected strings quote the failing condition word for
 * word, so renaming a variable or rewording a check in the tool breaks them. The small builders (a
 * cube, a folded pair of triangles, a vertex with bone influences) are shared, and their corner
 * order matters because the tests address vertices by position in the list.
 */
#include "scene/resources/surface_tool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scene/resources/raw_mesh_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Vertex = SurfaceTool::Vertex;

// Returns a tool that has already begun, since an unopened one refuses additions. Each call makes
// a new tool, so no current colour, UV or normal carries over from another one.
Ref<SurfaceTool> open_tool(Mesh::PrimitiveType p_primitive = Mesh::PRIMITIVE_TRIANGLES) {
    Ref<SurfaceTool> st;
    st.instance();
    st->begin(p_primitive);
    return st;
}

// A unit cube as 36 corners, each face with its own normal: 24 distinct vertices.
void add_cube(const Ref<SurfaceTool> &p_st) {
    // The first face points along +x, so vertex 0 has the normal (1,0,0); the test that appends a
    // stretched cube relies on this.
    const Vector3 normals[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    for (const Vector3 &n : normals) {
        // Two axes spanning the face.
        const Vector3 u = n.x != 0 ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
        // For n = (1,0,0) and u = (0,1,0) this gives v = (0,0,1), so the first corner n - u - v is
        // (1,-1,-1). Every coordinate ends up as -1 or 1, which makes the bounding box 2 wide on
        // each axis.
        const Vector3 v = n.cross(u);
        const Vector3 corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
        // Corners 0 and 2 are used by both triangles of a face with identical data. That leaves 4
        // distinct vertices per face, or 6 * 4 = 24 out of the 36 added.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            // The normal has to be set before the vertex that copies it. On the first pass it also
            // comes before the first vertex, without which the tool would refuse the attribute.
            p_st->add_normal(n);
            p_st->add_vertex(corners[k]);
        }
    }
}

TEST(SurfaceToolTest, AVertexSnapshotsTheCurrentValuesAndAttributesStartOnlyBeforeTheFirstVertex) {
    Ref<SurfaceTool> st = open_tool();
    st->add_vertex(Vector3(1, 2, 3));
    ASSERT_EQ(st->get_vertex_array().size(), 1u);
    const Vertex &plain = st->get_vertex_array()[0];
    EXPECT_EQ(plain.color, Color(0, 0, 0, 1));
    EXPECT_EQ(plain.normal, Vector3());
    EXPECT_EQ(plain.tangent, Vector3());
    EXPECT_EQ(plain.binormal, Vector3());
    EXPECT_EQ(plain.uv, Vector2());
    // Only attributes that were explicitly started count in the format; the default colour and
    // normal stored in the vertex set no bit.
    EXPECT_EQ(st->get_format(), uint32_t(Mesh::ARRAY_FORMAT_VERTEX));

    {
        // The inner scope limits the counter to the three late calls. Each of them must report
        // once and leave the tool usable, since a vertex is added right after.
        ReportCounter reports;
        st->add_color(Color(1, 0, 0));
        st->add_normal(Vector3(0, 1, 0));
        st->add_uv2(Vector2(1, 1));
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_COLOR)\" is true.");
        EXPECT_EQ(reports.error(1), "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_NORMAL)\" is true.");
        EXPECT_EQ(reports.error(2), "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV2)\" is true.");
    }
    st->add_vertex(Vector3());
    EXPECT_EQ(st->get_vertex_array()[1].color, Color(0, 0, 0, 1)); // the late colour was not taken
    EXPECT_EQ(st->get_format(), uint32_t(Mesh::ARRAY_FORMAT_VERTEX));

    // Started before the first vertex, an attribute may change between any vertices.
    st->begin(Mesh::PRIMITIVE_POINTS);
    // A new begin() drops the two earlier vertices and lets attributes start again: this colour is
    // accepted, and it is found at position 0 below.
    st->add_color(Color(1, 0, 0));
    // The tangent is given before its normal, so the binormal expected below cannot come from
    // add_tangent alone; it needs both values. The fourth number, -1, is the handedness.
    st->add_tangent(Plane(1, 0, 0, -1));
    st->add_normal(Vector3(0, 1, 0));
    st->add_vertex(Vector3());
    st->add_color(Color(0, 1, 0));
    st->add_vertex(Vector3());
    // The second colour must not reach back into the first vertex, because each vertex holds its
    // own copy of the current values.
    EXPECT_EQ(st->get_vertex_array()[0].color, Color(1, 0, 0));
    EXPECT_EQ(st->get_vertex_array()[1].color, Color(0, 1, 0));
    // (0,1,0) x (1,0,0) = (0,0,-1), times the handedness -1.
    EXPECT_EQ(st->get_vertex_array()[0].binormal, Vector3(0, 0, 1));
    EXPECT_EQ(st->get_format(), uint32_t(Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_COLOR |
                                         Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TANGENT));
}

TEST(SurfaceToolTest, AClosedToolRefusesEveryAdditionAndReportsIt) {
    Ref<SurfaceTool> st;
    st.instance();
    ReportCounter reports;
    st->add_vertex(Vector3());
    st->add_color(Color());
    st->add_index(0);
    st->add_smooth_group(true);
    // An empty fan would fail the size check as well. The expected message shows that the check
    // for an open tool comes first.
    st->add_triangle_fan(Vector<Vector3>());
    ASSERT_EQ(reports.count(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"!begun\" is true.");
    }
    EXPECT_TRUE(st->get_vertex_array().empty());
    EXPECT_EQ(st->get_format(), 0u);

    st->begin(Mesh::PRIMITIVE_TRIANGLES);
    reports.clear();
    // A negative index is refused on the spot and nothing is stored. An index that is too large is
    // accepted here and is dealt with later, as the deindex and tangent tests show.
    st->add_index(-1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_index < 0\" is true.");
    EXPECT_TRUE(st->get_index_array().empty());
}

TEST(SurfaceToolTest, CurrentValuesOutliveBeginButBonesAndTheFormatDoNot) {
    Ref<SurfaceTool> st = open_tool();
    st->add_color(Color(0.5, 0.5, 0.5));
    st->add_uv(Vector2(3, 4));
    Vector<int> bones;
    bones.push_back(1);
    Vector<real_t> weights;
    weights.push_back(1);
    // Bones and weights are set separately, but their counts must agree by the time add_vertex
    // runs.
    st->add_bones(bones);
    st->add_weights(weights);
    st->add_vertex(Vector3());

    // After clear() and begin() the next vertex still carries the old colour and UV, although no
    // format bit announces them. The bones and weights are emptied, so a vertex without influences
    // can be added without a count mismatch.
    st->clear();
    st->begin(Mesh::PRIMITIVE_TRIANGLES);
    st->add_vertex(Vector3());
    const Vertex &v = st->get_vertex_array()[0];
    EXPECT_EQ(v.color, Color(0.5, 0.5, 0.5));
    EXPECT_EQ(v.uv, Vector2(3, 4));
    EXPECT_TRUE(v.bones.empty());
    EXPECT_TRUE(v.weights.empty());
    EXPECT_EQ(st->get_format(), uint32_t(Mesh::ARRAY_FORMAT_VERTEX));
}

// Two parallel lists, where weights[i] belongs to bones[i]. They are standard vectors so that a
// test can write an influence as a braced list.
struct Influence {
    std::vector<int> bones;
    std::vector<real_t> weights;
};

// Sends the influences through a real tool, so the returned vertex shows what add_vertex made of
// them: padded, cut or normalised. It is returned by value because the tool goes away with this
// function.
Vertex vertex_with(const Influence &p_in) {
    Ref<SurfaceTool> st = open_tool();
    Vector<int> bones;
    for (int b : p_in.bones) {
        bones.push_back(b);
    }
    Vector<real_t> weights;
    for (real_t w : p_in.weights) {
        weights.push_back(w);
    }
    st->add_bones(bones);
    st->add_weights(weights);
    st->add_vertex(Vector3());
    // A non-fatal check is needed because GoogleTest's ASSERT macros work only in functions
    // returning void. The next line therefore has to cope with a refused vertex itself, and
    // returns a default one instead of reading an empty list.
    EXPECT_EQ(st->get_vertex_array().size(), 1u);
    return st->get_vertex_array().size() ? st->get_vertex_array()[0] : Vertex();
}

TEST(SurfaceToolTest, InfluencesArePaddedToFourOrCutToTheFourHeaviestAndNormalised) {
    const Vertex two = vertex_with({{3, 7}, {0.7f, 0.3f}});
    // Two influences become four by adding bone 0 with weight 0, which has no effect on the pose.
    // The given weights already sum to 1 and come back unchanged.
    ASSERT_EQ(two.bones.size(), 4);
    EXPECT_EQ(two.bones[0], 3);
    EXPECT_EQ(two.bones[1], 7);
    EXPECT_EQ(two.bones[2], 0);
    EXPECT_EQ(two.bones[3], 0);
    EXPECT_FLOAT_EQ(two.weights[0], 0.7f);
    EXPECT_FLOAT_EQ(two.weights[1], 0.3f);
    EXPECT_EQ(two.weights[2], 0.0f);
    EXPECT_EQ(two.weights[3], 0.0f);

    // Six influences: the two lightest (0.05 each) go; the rest are scaled by 1 / 0.9.
    const Vertex six = vertex_with({{0, 1, 2, 3, 4, 5}, {0.1f, 0.5f, 0.05f, 0.2f, 0.1f, 0.05f}});
    ASSERT_EQ(six.bones.size(), 4);
    // The survivors are ordered from heaviest to lightest: 0.5 from bone 1, 0.2 from bone 3, then
    // 0.1 each from bones 0 and 4. Their sum is 0.9, so the first weight becomes about 0.556.
    EXPECT_EQ(six.bones[0], 1);
    EXPECT_EQ(six.bones[1], 3);
    EXPECT_FLOAT_EQ(six.weights[0], 0.5f / 0.9f);
    EXPECT_FLOAT_EQ(six.weights[1], 0.2f / 0.9f);
    EXPECT_FLOAT_EQ(six.weights[2], 0.1f / 0.9f);
    EXPECT_FLOAT_EQ(six.weights[3], 0.1f / 0.9f);
    std::vector<int> light = {six.bones[2], six.bones[3]};
    std::sort(light.begin(), light.end());
    EXPECT_EQ(light, (std::vector<int>{0, 4})); // equal weights in either order

    // All weights zero: nothing to divide by, every kept weight is 0.
    const Vertex zero = vertex_with({{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}});
    // Five influences force the cut to four, and their sum is 0. Dividing by it would give NaN,
    // which compares unequal to 0 and would fail here.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(zero.weights[i], 0.0f);
    }

    Ref<SurfaceTool> st = open_tool();
    Vector<int> bones;
    bones.push_back(1);
    st->add_bones(bones);
    // The counter starts after add_bones, so the single report belongs to add_vertex. That is
    // where bones without weights are noticed, and the vertex is dropped instead of being stored
    // half filled.
    ReportCounter reports;
    st->add_vertex(Vector3());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"vtx.weights.size() != vtx.bones.size()\" is true.");
    EXPECT_TRUE(st->get_vertex_array().empty());
}

// A fan of n points yields n - 2 triangles, so five points give 3 triangles and 9 separate
// vertices.
TEST(SurfaceToolTest, AFanOfFivePointsIsThreeTrianglesAroundTheFirst) {
    Ref<SurfaceTool> st = open_tool();
    Vector<Vector3> points;
    for (int i = 0; i < 5; i++) {
        // The x coordinate equals the point's number, so a stored vertex tells which corner it
        // came from. The points lie on one line, which does not matter because the fan only copies
        // them.
        points.push_back(Vector3(float(i), 0, 0));
    }
    Vector<Color> colors;
    colors.push_back(Color(1, 0, 0));
    colors.push_back(Color(0, 1, 0));
    // The lists for UVs and colours may be empty or shorter than the points. Here the UVs are left
    // out and two colours serve five corners.
    st->add_triangle_fan(points, Vector<Vector2>(), colors);
    ASSERT_EQ(st->get_vertex_array().size(), 9u);
    // Triangle i takes the corners 0, i + 1 and i + 2.
    const int corners[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(st->get_vertex_array()[i].vertex.x, float(corners[i])) << i;
    }
    // Corners 0 and 1 have colours; the later corners keep the last colour set.
    EXPECT_EQ(st->get_vertex_array()[0].color, Color(1, 0, 0));
    EXPECT_EQ(st->get_vertex_array()[1].color, Color(0, 1, 0));
    EXPECT_EQ(st->get_vertex_array()[2].color, Color(0, 1, 0));
    // Vertex 3 is corner 0 again, at the start of the second triangle. Its colour is set anew, so
    // the green left over from the previous corners does not leak into it.
    EXPECT_EQ(st->get_vertex_array()[3].color, Color(1, 0, 0));
    EXPECT_TRUE(st->get_index_array().empty());

    Ref<SurfaceTool> lines = open_tool(Mesh::PRIMITIVE_LINES);
    ReportCounter reports;
    // Each of the two calls breaks a single rule: here the points are valid but the primitive is
    // lines, and in the next call the primitive is right but there are no points.
    lines->add_triangle_fan(points);
    st->add_triangle_fan(Vector<Vector3>());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"primitive != Mesh::PRIMITIVE_TRIANGLES\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_vertices.size() < 3\" is true.");
}

TEST(SurfaceToolTest, CommitToArraysFillsTheEntriesOfTheFormatOnly) {
    Ref<SurfaceTool> st = open_tool();
    st->add_normal(Vector3(0, 0, 1));
    // With the normal (0,0,1), n x t is (0,1,0), and the handedness -1 turns the binormal into
    // (0,-1,0). On commit the sign is recovered from the dot product of the binormal with n x t,
    // here -1.
    st->add_tangent(Plane(1, 0, 0, -1));
    st->add_vertex(Vector3(1, 0, 0));
    st->add_tangent(Plane(0, 1, 0, 1));
    st->add_vertex(Vector3(0, 1, 0));
    st->add_tangent(Plane(1, 0, 0, 0)); // zero binormal: the sign is +1
    st->add_vertex(Vector3(0, 0, 1));
    const Array a = st->commit_to_arrays();
    ASSERT_EQ(a.size(), Mesh::ARRAY_MAX);
    // The result has one entry per array type whatever the format is. Entries without a format bit
    // stay nil, so readers must check the type before using one.
    EXPECT_EQ(a[Mesh::ARRAY_COLOR].get_type(), Variant::NIL);
    EXPECT_EQ(a[Mesh::ARRAY_TEX_UV].get_type(), Variant::NIL);
    EXPECT_EQ(a[Mesh::ARRAY_INDEX].get_type(), Variant::NIL);
    const PoolVector<Vector3> vertices = a[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(vertices.size(), 3);
    EXPECT_EQ(vertices[1], Vector3(0, 1, 0));
    const PoolVector<real_t> tangents = a[Mesh::ARRAY_TANGENT];
    ASSERT_EQ(tangents.size(), 12);
    // Four numbers per vertex: the tangent's x, y, z and then the sign. The third vertex was given
    // a handedness of 0, yet it comes back with +1.
    const real_t expected[12] = {1, 0, 0, -1, 0, 1, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(tangents[i], expected[i]) << i;
    }

    // The index bit without any index: the entry stays nil, with a report.
    Ref<SurfaceTool> empty;
    empty.instance();
    // index() may be called on a tool that was never begun. It sets the index bit even though
    // there is nothing to index, which sets up the mismatch that commit_to_arrays reports.
    empty->index();
    EXPECT_EQ(empty->get_format(), uint32_t(Mesh::ARRAY_FORMAT_INDEX));
    ReportCounter reports;
    const Array none = empty->commit_to_arrays();
    ASSERT_EQ(reports.count(), 1);
    // The ending "Continuing." means that the loop over the entries goes on after the report, so
    // one bad entry does not abort the whole commit.
    EXPECT_EQ(reports.error(0), "Condition \"index_array.size() == 0\" is true. Continuing.");
    EXPECT_EQ(none[Mesh::ARRAY_INDEX].get_type(), Variant::NIL);
}

TEST(SurfaceToolTest, CommitAddsASurfaceWithTheMaterialAndNothingWithoutVertices) {
    Ref<SurfaceTool> st;
    st.instance();
    // Committing an unopened tool still yields a valid, empty mesh, so a caller need not test for
    // null.
    Ref<ArrayMesh> fresh = st->commit();
    ASSERT_TRUE(fresh.is_valid());
    EXPECT_EQ(fresh->get_surface_count(), 0);
    // A mesh passed in is the one returned, not a copy, and without vertices no surface is added
    // to it.
    EXPECT_EQ(st->commit(fresh), fresh);
    EXPECT_EQ(fresh->get_surface_count(), 0);

    st->begin(Mesh::PRIMITIVE_TRIANGLES);
    add_cube(st);
    Ref<SpatialMaterial> material;
    material.instance();
    st->set_material(material);
    // The null reference asks for a new mesh. The second argument is the mesh flags; 0 leaves out
    // the default compression.
    Ref<ArrayMesh> mesh = st->commit(Ref<ArrayMesh>(), 0);
    ASSERT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->surface_get_array_len(0), 36);
    EXPECT_EQ(mesh->surface_get_material(0), Ref<Material>(material));
    EXPECT_EQ(mesh->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    // The tool keeps its data: a second commit adds the same surface again.
    st->commit(mesh, 0);
    EXPECT_EQ(mesh->get_surface_count(), 2);
    // Godot queues changed SpatialMaterials in a shared list until their shader is updated.
    // Flushing works that list off before the test ends.
    SpatialMaterial::flush_dirty_materials();
}

TEST(SurfaceToolTest, IndexMergesEqualVerticesAndDeindexExpandsThemAgain) {
    Ref<SurfaceTool> st = open_tool();
    add_cube(st);
    // Vertices are compared as a whole, so corners at the same position but with different normals
    // stay apart: the result is 24 vertices and not 8.
    st->index();
    EXPECT_EQ(st->get_vertex_array().size(), 24u);
    EXPECT_EQ(st->get_index_array().size(), 36u);
    EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
    // This must be a copy, because deindex() empties the tool's own list and the next index()
    // fills it again.
    const LocalVector<int> indices = st->get_index_array();
    st->index(); // already indexed: nothing happens
    EXPECT_EQ(st->get_vertex_array().size(), 24u);

    st->deindex();
    EXPECT_EQ(st->get_vertex_array().size(), 36u);
    EXPECT_TRUE(st->get_index_array().empty());
    EXPECT_FALSE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
    st->index();
    ASSERT_EQ(st->get_index_array().size(), 36u);
    for (uint32_t i = 0; i < 36; i++) {
        // Deindexing restores the vertices in index order, so indexing again meets them in the
        // same sequence and hands out the same numbers.
        EXPECT_EQ(st->get_index_array()[i], indices[i]);
    }

    // Equal records merge into the first one met.
    Ref<SurfaceTool> zeros = open_tool(Mesh::PRIMITIVE_POINTS);
    zeros->add_vertex(Vector3(0, 0, 0));
    zeros->add_vertex(Vector3(1, 0, 0));
    zeros->add_vertex(Vector3(1, 0, 0));
    zeros->index();
    EXPECT_EQ(zeros->get_vertex_array().size(), 2u);
    // The index list is 0, 1, 1: the third point finds the second one already stored at position
    // 1. The primitive is points, so merging does not depend on triangles.
    EXPECT_EQ(zeros->get_index_array()[2], 1);
}

// The byte-wise djb2 of the fields in their listed order, one byte at a time.
uint32_t reference_hash(const Vertex &p_v) {
    // The seed and the factor 33 are those of djb2. The 32-bit unsigned sum wraps around by
    // design; for example, a single byte 1 gives 5381 * 33 + 1 = 177574.
    uint32_t h = 5381;
    // The running hash is captured by reference, so every field continues from the one before it
    // and the order of the calls below affects the result.
    auto add = [&h](const void *p_data, size_t p_len) {
        const uint8_t *b = static_cast<const uint8_t *>(p_data);
        for (size_t i = 0; i < p_len; i++) {
            h = h * 33 + b[i];
        }
    };
    // The sizes are written out for 4-byte components: 12 for a Vector3, 8 for a Vector2 and 16
    // for a Color. A build with a wider real_t would not match them. Note that the binormal comes
    // before the tangent.
    add(&p_v.vertex, 12);
    add(&p_v.normal, 12);
    add(&p_v.binormal, 12);
    add(&p_v.tangent, 12);
    add(&p_v.uv, 8);
    add(&p_v.uv2, 8);
    add(&p_v.color, 16);
    // The elements are hashed, not the container, whose pointer would differ between equal
    // vertices. An empty list adds no bytes and leaves the hash as it is.
    add(p_v.bones.ptr(), p_v.bones.size() * 4);
    add(p_v.weights.ptr(), p_v.weights.size() * 4);
    return h;
}

TEST(SurfaceToolTest, TheVertexHashIsDjb2OverTheFieldBytes) {
    const Vertex influenced = vertex_with({{1, 2, 3}, {0.25f, 0.5f, 0.25f}});
    Vertex full = influenced;
    full.vertex = Vector3(1.5f, -2, 3);
    full.normal = Vector3(0, -0.0f, 1);
    full.tangent = Vector3(1, 0, 0);
    full.binormal = Vector3(0, 1, 0);
    full.uv = Vector2(0.25f, 0.75f);
    full.uv2 = Vector2(9, 8);
    full.color = Color(0.1f, 0.2f, 0.3f, 0.4f);
    // The three cases cover a default vertex with empty influence lists, one with only influences
    // changed, and one where every field holds something other than its default.
    for (const Vertex &v : {Vertex(), influenced, full}) {
        EXPECT_EQ(SurfaceTool::VertexHasher::hash(v), reference_hash(v));
    }
    Vertex positive_zero = full;
    // 0 and -0 are equal as numbers but differ in the sign bit. Equality therefore accepts the
    // pair, while the hash, which works on bytes, tells them apart.
    positive_zero.normal.y = 0;
    EXPECT_TRUE(positive_zero == full);
    EXPECT_NE(SurfaceTool::VertexHasher::hash(positive_zero), SurfaceTool::VertexHasher::hash(full));
}

TEST(SurfaceToolTest, DeindexRefusesAnIndexListNamingAMissingVertexAndLeavesTheToolWhole) {
    Ref<SurfaceTool> st = open_tool();
    st->add_vertex(Vector3(0, 0, 0));
    st->add_vertex(Vector3(1, 0, 0));
    st->add_vertex(Vector3(0, 1, 0));
    st->add_index(0);
    st->add_index(1);
    // The bad index comes last, after two good ones. A deindex that changed the tool as it went
    // would already have altered it by the time it reached the 5.
    st->add_index(5);
    const uint32_t format = st->get_format();
    {
        ReportCounter reports;
        st->deindex();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Index E->get() = 5 is out of bounds (varr.size() = 3).");
        // The report comes from the internal helper and not from the public deindex(), so both the
        // helper's name and its local variable names are part of what is checked.
        EXPECT_EQ(reports.last().function, "_deindex");
    }
    // A refused deindex must leave vertices, indices and format as they were, so the caller can
    // still inspect the data or correct it.
    EXPECT_EQ(st->get_vertex_array().size(), 3u);
    EXPECT_EQ(st->get_index_array().size(), 3u);
    EXPECT_EQ(st->get_format(), format);
    EXPECT_EQ(st->get_vertex_array()[2].vertex, Vector3(0, 1, 0));

    // generate_normals runs deindex first: it stops there and writes no normal.
    ReportCounter reports;
    // The count of one shows that no second report follows from a later stage. The format stays
    // without a normal bit, so a later commit would not emit zero normals as if they had been
    // computed.
    st->generate_normals();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(st->get_vertex_array().size(), 3u);
    EXPECT_EQ(st->get_format(), format);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(st->get_vertex_array()[i].normal, Vector3());
    }
}

// Two triangles of the z = 0 plane folded along the x axis edge by 90 degrees: the first faces +z,
// the second +y (with default winding).
Ref<SurfaceTool> folded_pair(bool p_smooth) {
    Ref<SurfaceTool> st = open_tool();
    // The mark is set before the first corner so that it covers both triangles.
    if (p_smooth) {
        st->add_smooth_group(true);
    }
    // Vertices 0 and 3 share the origin, and 2 and 4 share (1,0,0); these form the fold. Vertices
    // 1 and 5 each belong to one triangle. For the second triangle, (0,0,-1) x (-1,0,0) = (0,1,0).
    const Vector3 corners[6] = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0),
                                Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)};
    for (const Vector3 &c : corners) {
        st->add_vertex(c);
    }
    return st;
}

TEST(SurfaceToolTest, NormalsAreFlatByDefaultAndAveragedOverEqualCornersInASmoothGroup) {
    // (a - c) x (a - b) for a = 0, b = (0,1,0), c = (1,0,0): (-1,0,0) x (0,-1,0) = (0,0,1).
    Ref<SurfaceTool> flat = folded_pair(false);
    flat->generate_normals();
    EXPECT_TRUE(flat->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
    EXPECT_EQ(flat->get_vertex_array()[0].normal, Vector3(0, 0, 1));
    EXPECT_EQ(flat->get_vertex_array()[3].normal, Vector3(0, 1, 0));

    Ref<SurfaceTool> flipped = folded_pair(false);
    flipped->generate_normals(true);
    for (uint32_t i = 0; i < 6; i++) {
        // Flipping negates each normal, so the two add up to zero. The length of the sum is
        // compared with a small tolerance.
        EXPECT_TRUE((flipped->get_vertex_array()[i].normal + flat->get_vertex_array()[i].normal).length() < 1e-6f) << i;
    }

    // Smoothed, the two shared corners get the mean of (0,0,1) and (0,1,0); the others keep theirs.
    Ref<SurfaceTool> smooth = folded_pair(true);
    smooth->generate_normals();
    // The sum of both face normals brought back to length 1, about (0, 0.707, 0.707).
    const Vector3 mean = Vector3(0, 1, 1).normalized();
    EXPECT_TRUE((smooth->get_vertex_array()[0].normal - mean).length() < 1e-6f);
    EXPECT_TRUE((smooth->get_vertex_array()[4].normal - mean).length() < 1e-6f);
    EXPECT_EQ(smooth->get_vertex_array()[1].normal, Vector3(0, 0, 1));
    EXPECT_EQ(smooth->get_vertex_array()[5].normal, Vector3(0, 1, 0));

    // A shared corner with another UV is another vertex: the edge stays sharp.
    Ref<SurfaceTool> seam = open_tool();
    seam->add_smooth_group(true);
    seam->add_uv(Vector2());
    const Vector3 corners[6] = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0),
                                Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)};
    for (int i = 0; i < 6; i++) {
        // The integer division gives u = 0 for the first triangle and u = 1 for the second. The
        // shared corners thus match in position but not in UV, and smoothing, which matches whole
        // vertices, keeps them separate.
        seam->add_uv(Vector2(float(i / 3), 0));
        seam->add_vertex(corners[i]);
    }
    seam->generate_normals();
    EXPECT_EQ(seam->get_vertex_array()[0].normal, Vector3(0, 0, 1));
    EXPECT_EQ(seam->get_vertex_array()[3].normal, Vector3(0, 1, 0));

    // A triangle whose corners coincide gets the zero normal.
    Ref<SurfaceTool> point = open_tool();
    for (int i = 0; i < 3; i++) {
        point->add_vertex(Vector3(2, 2, 2));
    }
    // The edges are zero vectors, so the cross product is zero, and normalising it gives zero
    // instead of NaN.
    point->generate_normals();
    EXPECT_EQ(point->get_vertex_array()[0].normal, Vector3());
}

TEST(SurfaceToolTest, NormalsOfAnIndexedToolComeBackIndexedWithoutMarks) {
    Ref<SurfaceTool> st = folded_pair(true);
    st->index();
    EXPECT_EQ(st->get_vertex_array().size(), 4u);
    // The tool is expanded to six corners, given normals and then indexed again, because it was
    // indexed on entry. Had the fold been sharp, the shared corners would have differed and not
    // merged back to four.
    st->generate_normals();
    EXPECT_EQ(st->get_index_array().size(), 6u);
    EXPECT_EQ(st->get_vertex_array().size(), 4u); // the smoothed corners are equal again
    EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
    // The marks are gone: a second pass is flat, and the shared corners part again.
    st->generate_normals();
    // Both corners on the fold now carry two different normals, so each splits in two: 4 + 2 = 6.
    EXPECT_EQ(st->get_vertex_array().size(), 6u);

    Ref<SurfaceTool> lines = open_tool(Mesh::PRIMITIVE_LINES);
    lines->add_vertex(Vector3());
    Ref<SurfaceTool> partial = open_tool();
    partial->add_vertex(Vector3());
    partial->add_vertex(Vector3(1, 0, 0));
    ReportCounter reports;
    lines->generate_normals();
    // Two vertices leave the triangle without its third corner, which is what the condition on
    // v[2] reports. No normal bit is set after such a failure.
    partial->generate_normals();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"primitive != Mesh::PRIMITIVE_TRIANGLES\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!v[2]\" is true.");
    EXPECT_FALSE(partial->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
}

TEST(SurfaceToolTest, TangentsFollowTheTextureDirectionsAndNeedUVsAndNormals) {
    // A square in z = 0 facing +z, u along +x and v along -y: tangent +x, bitangent -y.
    Ref<SurfaceTool> st = open_tool();
    st->add_normal(Vector3(0, 0, 1));
    st->add_uv(Vector2());
    const Vector3 corners[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0),
                                Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
    for (const Vector3 &c : corners) {
        // This maps u to x and v to 1 - y, so moving up in y lowers v.
        st->add_uv(Vector2(c.x, 1 - c.y));
        st->add_vertex(c);
    }
    st->generate_tangents();
    ASSERT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_TRUE((st->get_vertex_array()[i].tangent - Vector3(1, 0, 0)).length() < 1e-6f) << i;
        // The stored binormal is the texture bitangent negated: the bitangent is -y here and the
        // binormal +y. The other tangent cases follow the same rule.
        EXPECT_TRUE((st->get_vertex_array()[i].binormal - Vector3(0, 1, 0)).length() < 1e-6f) << i;
    }
    const PoolVector<real_t> tangents = st->commit_to_arrays()[Mesh::ARRAY_TANGENT];
    EXPECT_EQ(tangents[3], 1.0f); // (0,1,0) . ((0,0,1) x (1,0,0)) = 1

    // A UV island mirrored about x = 0: the corners on the mirror line have equal positions,
    // normals and UVs on both sides, yet each side keeps its own frame (+x on one, -x on the other).
    Ref<SurfaceTool> mirror = open_tool();
    mirror->add_normal(Vector3(0, 0, 1));
    mirror->add_uv(Vector2());
    const Vector3 wing[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                             Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0)};
    for (const Vector3 &c : wing) {
        // Taking the absolute value makes u grow away from the mirror line on both sides, so it
        // points to +x on the right and to -x on the left.
        mirror->add_uv(Vector2(Math::abs(c.x), 1 - c.y));
        mirror->add_vertex(c);
    }
    mirror->generate_tangents();
    EXPECT_TRUE((mirror->get_vertex_array()[0].tangent - Vector3(1, 0, 0)).length() < 1e-6f);
    // Vertices 0 and 3 are identical before the call. Their frames can differ only if tangents are
    // written per face corner, without merging equal vertices first.
    EXPECT_TRUE((mirror->get_vertex_array()[3].tangent - Vector3(-1, 0, 0)).length() < 1e-6f);

    Ref<SurfaceTool> no_uv = open_tool();
    no_uv->add_normal(Vector3(0, 0, 1));
    no_uv->add_vertex(Vector3());
    Ref<SurfaceTool> no_faces = open_tool();
    no_faces->add_normal(Vector3(0, 0, 1));
    no_faces->add_uv(Vector2());
    // A single vertex has both UV and normal but makes no face, so the generation itself fails.
    // The tangent bit must stay unset in that case.
    no_faces->add_vertex(Vector3());
    ReportCounter reports;
    no_uv->generate_tangents();
    no_faces->generate_tangents();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!(format & Mesh::ARRAY_FORMAT_TEX_UV)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!res\" is true.");
    EXPECT_FALSE(no_faces->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
}

TEST(SurfaceToolTest, TangentFacesComeFromTheIndicesOrEveryThreeVertices) {
    // Seven vertices without indices are two faces: the seventh gets no tangent.
    Ref<SurfaceTool> loose = open_tool();
    loose->add_normal(Vector3(0, 0, 1));
    loose->add_uv(Vector2());
    const Vector2 square[7] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 0),
                               Vector2(1, 1), Vector2(0, 1), Vector2(5, 5)};
    for (const Vector2 &c : square) {
        loose->add_uv(c);
        loose->add_vertex(Vector3(c.x, c.y, 0));
    }
    // Seven vertices divided by three give two whole faces; the remainder is left out without
    // failing the call.
    loose->generate_tangents();
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(loose->get_vertex_array()[i].tangent, Vector3(1, 0, 0)) << i;
        EXPECT_EQ(loose->get_vertex_array()[i].binormal, Vector3(0, -1, 0)) << i; // bitangent (0, 1, 0)
    }
    // The leftover vertex keeps the zero tangent it was added with.
    EXPECT_EQ(loose->get_vertex_array()[6].tangent, Vector3());

    // Five vertices and twelve indices are four faces. The third alone reaches vertex 4, so it is
    // seen; the fourth names a vertex that does not exist, which reads as zeros and is not written.
    Ref<SurfaceTool> indexed = open_tool();
    indexed->add_normal(Vector3(0, 0, 1));
    indexed->add_uv(Vector2());
    const Vector2 corners[5] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1), Vector2(2, 0.5f)};
    for (const Vector2 &c : corners) {
        indexed->add_uv(Vector2(c.y, -c.x)); // u = y, v = -x: tangent +y, bitangent -x
        indexed->add_vertex(Vector3(c.x, c.y, 0));
    }
    // The faces are (0,1,2), (0,2,3), (1,4,2) and (0,2,9). Counting faces by vertices would give 5
    // / 3 = 1, so a right result for vertices 3 and 4 shows that the index list sets the count.
    for (int i : {0, 1, 2, 0, 2, 3, 1, 4, 2, 0, 2, 9}) {
        indexed->add_index(i);
    }
    indexed->generate_tangents();
    ASSERT_TRUE(indexed->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_TRUE((indexed->get_vertex_array()[i].tangent - Vector3(0, 1, 0)).length() < 1e-6f) << i;
        EXPECT_TRUE((indexed->get_vertex_array()[i].binormal - Vector3(1, 0, 0)).length() < 1e-6f) << i;
    }
}

// Commits an indexed cube of 24 vertices and 36 indices as a one-surface mesh, for the tests that
// read a mesh back. The flags are 0 so that normals return uncompressed and can be compared
// exactly.
Ref<ArrayMesh> cube_mesh(const Ref<Material> &p_material = Ref<Material>()) {
    Ref<SurfaceTool> st = open_tool();
    add_cube(st);
    st->index();
    st->set_material(p_material);
    return st->commit(Ref<ArrayMesh>(), 0);
}

TEST(SurfaceToolTest, CreateFromReadsASurfaceBackAndCommitsTheSameArrays) {
    Ref<SpatialMaterial> material;
    material.instance();
    Ref<ArrayMesh> mesh = cube_mesh(material);
    Ref<SurfaceTool> st;
    st.instance();
    st->create_from(mesh, 0);
    // Reading a surface fills the tool without opening it. It can be committed straight away, as
    // happens below.
    EXPECT_FALSE(st->is_begun());
    EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(st->get_vertex_array().size(), 24u);
    EXPECT_EQ(st->get_index_array().size(), 36u);
    EXPECT_EQ(st->get_format(),
              uint32_t(Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_INDEX));
    EXPECT_EQ(st->get_material(), Ref<Material>(material));
    const Array original = mesh->surface_get_arrays(0);
    const Array again = st->commit_to_arrays();
    for (int i : {int(Mesh::ARRAY_VERTEX), int(Mesh::ARRAY_NORMAL), int(Mesh::ARRAY_INDEX)}) {
        // Comparing the Variants compares the arrays element by element, so the order of vertices
        // and indices must survive the round trip too.
        EXPECT_TRUE(original[i] == again[i]) << i;
    }

    ReportCounter reports;
    st->create_from(mesh, 3);
    // The mesh reports the bad index itself too; the tool's own report is among them.
    bool reported = false;
    for (const Report &r : reports.reports()) {
        reported |= r.error == "Condition \"arr.size() != VisualServer::ARRAY_MAX\" is true.";
    }
    EXPECT_TRUE(reported);
    // The tool held the cube before this call. A failed read empties it, so stale data cannot be
    // mistaken for the requested surface.
    EXPECT_TRUE(st->get_vertex_array().empty());
    reports.clear();
    // A null mesh is caught by a check with its own message, so the message is compared here and
    // not the condition text.
    st->create_from(Ref<Mesh>(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "First argument in SurfaceTool::create_from() must be a valid object of type Mesh");
    SpatialMaterial::flush_dirty_materials();
}

TEST(SurfaceToolTest, ReadingKeepsTheTangentSignAndLeavesOutAShortArray) {
    // One line surface that answers whatever arrays it is given, unchecked, and no counts.
    Ref<RawMesh> mesh(memnew(RawMesh));
    RawMesh::Surface &surface = mesh->add(PoolVector<Vector3>(), PoolVector<int>(), false, Mesh::PRIMITIVE_LINES);
    surface.format = 0;
    surface.reported_len = 0;
    surface.reported_index_len = 0;
    // A reference into the mesh's surface: entries assigned later, such as the normals further
    // down, reach the mesh without adding the surface again.
    Array &arrays = surface.arrays;
    PoolVector<Vector3> vertices;
    vertices.push_back(Vector3());
    vertices.push_back(Vector3(1, 0, 0));
    PoolVector<real_t> tangents;
    for (real_t t : {1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f}) {
        tangents.push_back(t);
    }
    PoolVector<Color> short_colors; // one colour for two vertices
    short_colors.push_back(Color(1, 1, 1));
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_TANGENT] = tangents;
    arrays[Mesh::ARRAY_COLOR] = short_colors;

    Ref<SurfaceTool> st;
    st.instance();
    ReportCounter reports;
    st->create_from(mesh, 0);
    // The one report is about the colour array, which is shorter than the vertex array. That
    // attribute is dropped, its bit stays unset, and the remaining arrays are still read.
    EXPECT_EQ(reports.count(), 1);
    ASSERT_EQ(st->get_vertex_array().size(), 2u);
    EXPECT_EQ(st->get_format(), uint32_t(Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_TANGENT));
    EXPECT_EQ(st->get_vertex_array()[1].color, Color(0, 0, 0, 1));
    // Without normals the binormal is zero, so the sign comes back as +1.
    EXPECT_EQ(st->get_vertex_array()[0].binormal, Vector3());
    const PoolVector<real_t> back = st->commit_to_arrays()[Mesh::ARRAY_TANGENT];
    EXPECT_EQ(back[3], 1.0f);

    // With the normal (0,1,0): (0,1,0) x (1,0,0) = (0,0,-1), times -1 gives (0,0,1), and the sign
    // -1 comes back.
    PoolVector<Vector3> normals;
    normals.push_back(Vector3(0, 1, 0));
    normals.push_back(Vector3(0, 1, 0));
    arrays[Mesh::ARRAY_NORMAL] = normals;
    // Removing the short colours leaves vertices, tangents and normals, whose lengths all match.
    arrays[Mesh::ARRAY_COLOR] = Variant();
    // The same tool is used again: reading replaces its earlier contents, so vertex 0 is now the
    // one with a binormal.
    st->create_from(mesh, 0);
    EXPECT_EQ(st->get_vertex_array()[0].binormal, Vector3(0, 0, 1));
    const PoolVector<real_t> signed_back = st->commit_to_arrays()[Mesh::ARRAY_TANGENT];
    EXPECT_EQ(signed_back[3], -1.0f);
}

TEST(SurfaceToolTest, AppendFromOffsetsIndicesAndTransformsWithoutRenormalising) {
    Ref<ArrayMesh> mesh = cube_mesh();
    Ref<SurfaceTool> st;
    st.instance();
    // Appending needs no begin(). The first call on an unused tool also takes over the primitive
    // of the mesh.
    st->append_from(mesh, 0, Transform());
    Transform stretch;
    stretch.basis.scale(Vector3(2, 1, 1));
    st->append_from(mesh, 0, stretch);
    ASSERT_EQ(st->get_vertex_array().size(), 48u);
    ASSERT_EQ(st->get_index_array().size(), 72u);
    // The second cube's indices are shifted by the 24 vertices already present, so they refer to
    // its own copies.
    EXPECT_EQ(st->get_index_array()[36], st->get_index_array()[0] + 24);
    const Vertex &a = st->get_vertex_array()[0];
    const Vertex &b = st->get_vertex_array()[24];
    // Vertex 24 is the stretched twin of vertex 0: (1,-1,-1) becomes (2,-1,-1).
    EXPECT_EQ(b.vertex, Vector3(a.vertex.x * 2, a.vertex.y, a.vertex.z));
    // The normal goes through the same basis as the position, with no inverse transpose and no
    // rescaling, so its length can change.
    EXPECT_EQ(b.normal, Vector3(a.normal.x * 2, a.normal.y, a.normal.z)); // (1,0,0) becomes (2,0,0)
    EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
}

TEST(SurfaceToolTest, BlendShapesAreFoundByTheirExactName) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    // The shape's name must be registered before the mesh has a surface, since Godot refuses new
    // blend shapes afterwards.
    mesh->add_blend_shape("Smile");
    Ref<SurfaceTool> st = open_tool();
    add_cube(st);
    Array shape = st->commit_to_arrays();
    // Blend shapes share the topology of the surface they belong to, so the shape is handed over
    // without an index entry.
    shape[Mesh::ARRAY_INDEX] = Variant();
    Array shapes;
    ASSERT_EQ(shapes.push_back(shape), OK);
    // One name is registered, so the list of shapes has to hold one entry. It repeats the base
    // cube, which is why 36 unindexed vertices come back.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, st->commit_to_arrays(), shapes, 0);
    ASSERT_EQ(mesh->get_surface_count(), 1);

    Ref<SurfaceTool> reader;
    reader.instance();
    reader->create_from_blend_shape(mesh, 0, "Smile");
    EXPECT_EQ(reader->get_vertex_array().size(), 36u);
    EXPECT_TRUE(reader->get_material().is_null());
    ReportCounter reports;
    // The names differ only in the case of one letter. The lookup fails, and the vertices read by
    // the previous call are gone.
    reader->create_from_blend_shape(mesh, 0, "smile");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"shape_idx == -1\" is true.");
    EXPECT_TRUE(reader->get_vertex_array().empty());
}

TEST(SurfaceToolTest, IsRegisteredAsAReferenceWithItsBindings) {
    EXPECT_EQ(ClassDB::get_parent_class("SurfaceTool"), StringName("Reference"));
    Object *made = ClassDB::instance("SurfaceTool");
    ASSERT_NE(made, nullptr);
    // ClassDB returns a plain Object pointer; wrapping it in a Ref makes the count responsible for
    // freeing it.
    Ref<SurfaceTool> st(Object::cast_to<SurfaceTool>(made));
    for (const char *name : {"begin", "add_triangle_fan", "generate_normals", "create_from_blend_shape", "append_from",
                             "commit", "commit_to_arrays"}) {
        EXPECT_TRUE(ClassDB::has_method("SurfaceTool", name)) << name;
    }
    // Bound defaults: commit() makes a mesh, generate_normals() does not flip.
    st->call("begin", Mesh::PRIMITIVE_TRIANGLES);
    Vector<Vector3> fan;
    fan.push_back(Vector3());
    fan.push_back(Vector3(1, 0, 0));
    fan.push_back(Vector3(0, 1, 0));
    st->call("add_triangle_fan", fan);
    // Calling by name goes through the bound method, so the missing argument is filled from the
    // registered defaults and not from the C++ declaration. With flipping on, the normal below
    // would be +z.
    st->call("generate_normals");
    // (a - c) x (a - b) with a = 0, b = (1,0,0), c = (0,1,0).
    EXPECT_EQ(st->get_vertex_array()[0].normal, Vector3(0, 0, -1));
    // The mesh comes back inside a temporary Variant, which holds a reference until the statement
    // ends. The Ref is built within that same statement, so the mesh outlives the temporary.
    Ref<ArrayMesh> mesh(Object::cast_to<ArrayMesh>(st->call("commit").operator Object *()));
    ASSERT_TRUE(mesh.is_valid());
    EXPECT_EQ(mesh->get_surface_count(), 1);
}

} // namespace
