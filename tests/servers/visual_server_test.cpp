/*
 * Exercises the parts of the server that its interface class implements for itself: project
 * settings, the singleton, calls by name, packing of mesh surfaces, and texture reports and
 * creation from images. The mesh tests pack arrays into a surface, check the stored bytes against
 * the offsets and strides the server computes, and read the arrays back. The texture usage tests
 * run on a storage whose answers the test dictates. Servers are built anew for each test, and a
 * test that destroys its server must leave another in vs for TearDown.
 */
#include "servers/visual_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>

#include "tests/servers/visual/raster_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Adds nothing to the base fixture; it gives the tests a name of their own.
class VisualServerTest : public RasterFixture {};

TEST_F(VisualServerTest, ConstructionDefinesTheRenderingSettings) {
    EXPECT_EQ(int(settings->get_setting("rendering/limits/time/time_rollover_secs")), 3600);
    // The type is checked separately because the int conversion above would also accept a value
    // stored as a float.
    EXPECT_EQ(settings->get_setting("rendering/limits/time/time_rollover_secs").get_type(), Variant::INT);
    EXPECT_EQ(String(settings->get_setting("rendering/quality/depth_prepass/disable_for_vendors")),
              "PowerVR,Mali,Adreno,Apple");
    EXPECT_EQ(bool(settings->get_setting("rendering/vram_compression/import_s3tc")), true);
    EXPECT_DOUBLE_EQ(double(settings->get_setting("rendering/batching/parameters/colored_vertex_format_threshold")),
                     0.25);
    EXPECT_EQ(int(settings->get_setting("rendering/quality/shadow_atlas/size.mobile")), 2048);
}

// The settings object outlives the server, so a second server is built on settings that already
// hold a value. Its constructor must define defaults without overwriting that value.
TEST_F(VisualServerTest, AProjectValueOutlivesTheDefault) {
    // Finish comes before deletion, as in the fixtures' own tear-down.
    vs->finish();
    memdelete(vs);
    settings->set_setting("rendering/misc/mesh_storage/split_stream", true);
    vs = memnew(VisualServerRaster);
    vs->init();
    EXPECT_EQ(bool(settings->get_setting("rendering/misc/mesh_storage/split_stream")), true);
}

// The pointer must be null between the two servers, not left pointing at the deleted one.
TEST_F(VisualServerTest, TheSingletonGoesWithTheServer) {
    vs->finish();
    memdelete(vs);
    EXPECT_EQ(VisualServer::get_singleton(), nullptr);
    vs = memnew(VisualServerRaster);
    vs->init();
    EXPECT_EQ(VisualServer::get_singleton(), vs);
}

// Follows the changed flag by way of calls by name: clear at first, set by an operation, and
// cleared again by a draw. Each call refills ce, so it is checked straight after the call it
// belongs to.
TEST_F(VisualServerTest, ScriptsReachTheFrameOperations) {
    Variant::CallError ce;
    EXPECT_EQ(bool(vs->call("has_changed", nullptr, 0, ce)), false);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // The empty handle makes the operation fail, yet the change is counted, so callers may see a
    // redraw requested after a refused call.
    vs->scenario_set_debug(RID(), VisualServer::SCENARIO_DEBUG_DISABLED); // reported, still counted
    EXPECT_EQ(bool(vs->call("has_changed", nullptr, 0, ce)), true);
    (void)vs->call("force_draw", nullptr, 0, ce); // true and 0.0 by default
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(bool(vs->call("has_changed", nullptr, 0, ce)), false);
}

TEST_F(VisualServerTest, TheInterfaceImplementsItsOwnHelpers) {
    // instance_create2 goes through the server's own operations: three changes counted.
    const RID instance = vs->instance_create2(RID(), RID());
    EXPECT_TRUE(vs->has_changed(VisualServer::CHANGED_PRIORITY_HIGH));
    const RID white = vs->get_white_texture();
    // The white texture is made once and the same handle is returned afterwards. The test does not
    // free it, since it is shared by whoever asks the server for it.
    EXPECT_EQ(vs->get_white_texture(), white);
    EXPECT_EQ(vs->texture_get_format(white), Image::FORMAT_RGB8);
    vs->free(instance);
}

} // namespace

namespace {

// Surface packing: layouts, exact bytes and reading back.
class VisualServerMeshTest : public RasterFixture {
protected:
    // An empty mesh made for each test. Surfaces added to it are numbered from 0 in the order they
    // are added.
    RID mesh;

    void SetUp() override {
        RasterFixture::SetUp();
        mesh = vs->mesh_create();
    }
    void TearDown() override {
        vs->free(mesh);
        RasterFixture::TearDown();
    }

    // An array set with each slot nil, which is how an absent attribute is marked. Tests fill in
    // the slots they need.
    static Array arrays() {
        Array a;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(a.resize(VisualServer::ARRAY_MAX), OK);
        return a;
    }
    // Three corners that span 0 to 1 in x, 0 to 2 in y and -1 to 0 in z, so each axis of the
    // bounding box can be told from the others.
    static PoolVector3Array triangle() {
        PoolVector3Array v;
        v.push_back(Vector3(0, 0, 0));
        v.push_back(Vector3(1, 0, 0));
        v.push_back(Vector3(0, 2, -1));
        return v;
    }
    static PoolIntArray ints(std::initializer_list<int> p_values) {
        PoolIntArray result;
        for (int v : p_values) {
            result.push_back(v);
        }
        return result;
    }
    // Bones, weights and tangents take four numbers per vertex, so the triangle needs a count of
    // 12.
    static PoolRealArray reals(int p_count, float p_value) {
        PoolRealArray result;
        for (int i = 0; i < p_count; i++) {
            result.push_back(p_value);
        }
        return result;
    }
    // The index count is fixed at 3 here, as it is in stride; the layouts under test vary with the
    // format and the vertex count.
    uint32_t offset(uint32_t p_format, int p_vertices, int p_slot) const {
        return vs->mesh_surface_get_format_offset(p_format, p_vertices, 3, p_slot);
    }
    uint32_t stride(uint32_t p_format, int p_vertices, int p_slot) const {
        return vs->mesh_surface_get_format_stride(p_format, p_vertices, 3, p_slot);
    }
};

// With default compression a vertex is 12 bytes of position, 2 of normal, 2 of tangent and 4 of
// texture coordinates, 20 in all. An absent attribute reports offset 0, the same as the position,
// so the format flags must be consulted to tell them apart.
TEST_F(VisualServerMeshTest, LayoutsFollowTheFormat) {
    const uint32_t format = VisualServer::ARRAY_FORMAT_VERTEX | VisualServer::ARRAY_FORMAT_NORMAL |
                            VisualServer::ARRAY_FORMAT_TANGENT | VisualServer::ARRAY_FORMAT_TEX_UV |
                            VisualServer::ARRAY_FORMAT_INDEX | VisualServer::ARRAY_COMPRESS_DEFAULT;
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_VERTEX), 0u);
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_NORMAL), 12u);
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_TANGENT), 14u);
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_TEX_UV), 16u);
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_COLOR), 0u); // absent
    EXPECT_EQ(stride(format, 10, VisualServer::ARRAY_VERTEX), 20u);
    EXPECT_EQ(stride(format, 10, VisualServer::ARRAY_TEX_UV), 20u);
    // The index entry holds the index size, by vertex count.
    EXPECT_EQ(offset(format, 65535, VisualServer::ARRAY_INDEX), 2u);
    EXPECT_EQ(offset(format, 65536, VisualServer::ARRAY_INDEX), 4u);

    // With split streams the positions come first as a block, 10 * 12 = 120 bytes, and the other
    // attributes follow with a stride of 2 + 2 + 4 = 8. The running server picks up the change, so
    // the setting is not fixed at construction.
    settings->set_setting("rendering/misc/mesh_storage/split_stream", true);
    EXPECT_EQ(offset(format, 10, VisualServer::ARRAY_NORMAL), 120u);
    EXPECT_EQ(stride(format, 10, VisualServer::ARRAY_VERTEX), 12u);
    EXPECT_EQ(stride(format, 10, VisualServer::ARRAY_NORMAL), 8u);
    // With bit 20 set in the format the layout stays interleaved, even though the setting is on.
    EXPECT_EQ(offset(format | (1u << 20), 10, VisualServer::ARRAY_NORMAL), 12u); // never split
    settings->set_setting("rendering/misc/mesh_storage/split_stream", false);

    ReportCounter reports;
    EXPECT_EQ(vs->mesh_surface_get_format_offset(format, 10, 3, 9), 0u);
    EXPECT_EQ(reports.count(), 1);
}

// The final 0 in the call turns off the default compression, so positions and colours are stored
// as full floats and can be compared exactly.
TEST_F(VisualServerMeshTest, APlainSurfaceIsPackedByteForByteAndReadBack) {
    Array a = arrays();
    a[VisualServer::ARRAY_VERTEX] = triangle();
    PoolColorArray colors;
    colors.push_back(Color(1, 0, 0, 1));
    colors.push_back(Color(0, 1, 0, 1));
    colors.push_back(Color(0, 0, 1, 0.5));
    a[VisualServer::ARRAY_COLOR] = colors;
    a[VisualServer::ARRAY_INDEX] = ints({0, 1, 2});
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a, Array(), 0);
    ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
    EXPECT_EQ(vs->mesh_surface_get_format(mesh, 0),
              uint32_t(VisualServer::ARRAY_FORMAT_VERTEX | VisualServer::ARRAY_FORMAT_COLOR |
                       VisualServer::ARRAY_FORMAT_INDEX));

    // Each vertex: 12 bytes of position, 16 of colour.
    const PoolVector<uint8_t> bytes = vs->mesh_surface_get_array(mesh, 0);
    ASSERT_EQ(bytes.size(), 3 * 28);
    // The float 1.0 is 0x3F800000, stored with its lowest byte first.
    const uint8_t second_vertex[12] = {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}; // (1, 0, 0)
    EXPECT_EQ(memcmp(&bytes.read()[28], second_vertex, 12), 0);
    const PoolVector<uint8_t> index_bytes = vs->mesh_surface_get_index_array(mesh, 0);
    // Three vertices need only 2-byte indices. Bytes 2 and 3 are the low and high byte of the
    // second index, 1.
    ASSERT_EQ(index_bytes.size(), 6);
    EXPECT_EQ(index_bytes[2], 1);
    EXPECT_EQ(index_bytes[3], 0);

    const AABB box = vs->mesh_surface_get_aabb(mesh, 0);
    EXPECT_EQ(box.position, Vector3(0, 0, -1));
    // The box starts at the first vertex with a size of 0.00001 on each axis. Growth towards 1 and
    // 2 swallows that margin in x and y, but z grows downwards to -1 and keeps it at the upper
    // end.
    EXPECT_EQ(box.size, Vector3(1, 2, 1.00001f));

    const Array back = vs->mesh_surface_get_arrays(mesh, 0);
    ASSERT_EQ(back.size(), VisualServer::ARRAY_MAX);
    EXPECT_EQ(PoolVector3Array(back[VisualServer::ARRAY_VERTEX])[2], Vector3(0, 2, -1));
    EXPECT_EQ(PoolColorArray(back[VisualServer::ARRAY_COLOR])[2], Color(0, 0, 1, 0.5));
    EXPECT_EQ(PoolIntArray(back[VisualServer::ARRAY_INDEX])[2], 2);
    EXPECT_EQ(back[VisualServer::ARRAY_NORMAL].get_type(), Variant::NIL);
}

// Uses the default compression. A half float reaches only 65504, so 70000 turns into infinity, and
// values below the smallest normal half, about 0.00006, are flushed to positive zero.
TEST_F(VisualServerMeshTest, CompressedFieldsUseHalvesAndScaledIntegers) {
    Array a = arrays();
    a[VisualServer::ARRAY_VERTEX] = triangle();
    PoolVector2Array uvs;
    uvs.push_back(Vector2(70000, 0.00001f)); // infinity, +0
    uvs.push_back(Vector2(-0.00001f, 1.5f)); // +0, 1.5
    uvs.push_back(Vector2(0.5f, -2));
    a[VisualServer::ARRAY_TEX_UV] = uvs;
    a[VisualServer::ARRAY_WEIGHTS] = reals(12, 0.5f);
    // No bone above 3, so the indices are stored as bytes and the 16-bit flag stays off.
    a[VisualServer::ARRAY_BONES] = ints({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3});
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a);
    ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
    const uint32_t format = vs->mesh_surface_get_format(mesh, 0);
    EXPECT_FALSE(format & VisualServer::ARRAY_FLAG_USE_16_BIT_BONES);

    const uint32_t uv = vs->mesh_surface_get_format_offset(format, 3, 0, VisualServer::ARRAY_TEX_UV);
    const uint32_t vertex_stride = vs->mesh_surface_get_format_stride(format, 3, 0, VisualServer::ARRAY_VERTEX);
    EXPECT_EQ(vertex_stride, 12u + 4u + 4u + 8u); // position, half UVs, bone bytes, 16-bit weights
    const PoolVector<uint8_t> bytes = vs->mesh_surface_get_array(mesh, 0);
    PoolVector<uint8_t>::Read r = bytes.read();
    // Joins two bytes, low byte first, into the 16-bit value stored at a byte offset.
    auto u16 = [&](uint32_t p_at) { return uint16_t(r[p_at] | (r[p_at + 1] << 8)); };
    EXPECT_EQ(u16(uv), 0x7C00);                     // 70000: infinity
    EXPECT_EQ(u16(uv + 2), 0x0000);                 // 0.00001: +0
    EXPECT_EQ(u16(vertex_stride + uv), 0x0000);     // -0.00001: +0, sign dropped
    // 1.5 has the half exponent of 1.0, 0x3C00, plus the top mantissa bit, 0x200.
    EXPECT_EQ(u16(vertex_stride + uv + 2), 0x3E00); // 1.5
    const uint32_t weights = vs->mesh_surface_get_format_offset(format, 3, 0, VisualServer::ARRAY_WEIGHTS);
    EXPECT_EQ(u16(weights), 32767); // trunc(0.5 * 65535)

    const Array back = vs->mesh_surface_get_arrays(mesh, 0);
    // The third vertex is the one compared because 0.5 and -2 are exact as halves; the first two
    // were altered by the packing.
    EXPECT_EQ(PoolVector2Array(back[VisualServer::ARRAY_TEX_UV])[2], Vector2(0.5f, -2));
    // Entry 7 is the fourth bone of the second vertex.
    EXPECT_EQ(PoolIntArray(back[VisualServer::ARRAY_BONES])[7], 3);
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so the packer has to
// settle these cases before it converts. The first surface covers 8-bit fields and the second
// 16-bit ones.
TEST_F(VisualServerMeshTest, ScaledIntegerFieldsClampInfinitiesAndTurnNaNIntoZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Array a = arrays();
    a[VisualServer::ARRAY_VERTEX] = triangle();
    PoolVector3Array normals;
    normals.push_back(Vector3(nan, inf, -inf));
    normals.push_back(Vector3(1e30f, -1e30f, 0.5f));
    normals.push_back(Vector3(0, 1, 0));
    a[VisualServer::ARRAY_NORMAL] = normals;
    // Only the first vertex's tangent is given special values; the other two stay at zero.
    PoolRealArray tangents = reals(12, 0.0f);
    tangents.set(0, nan);
    tangents.set(1, 2.0f);
    tangents.set(2, -inf);
    tangents.set(3, -1.0f);
    a[VisualServer::ARRAY_TANGENT] = tangents;
    // 8-bit fields: normals and tangents compressed, without the octahedral form.
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a, Array(),
                                     VisualServer::ARRAY_COMPRESS_NORMAL | VisualServer::ARRAY_COMPRESS_TANGENT);
    ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
    uint32_t format = vs->mesh_surface_get_format(mesh, 0);
    const uint32_t normal = vs->mesh_surface_get_format_offset(format, 3, 0, VisualServer::ARRAY_NORMAL);
    const uint32_t tangent = vs->mesh_surface_get_format_offset(format, 3, 0, VisualServer::ARRAY_TANGENT);
    const uint32_t vertex_stride = vs->mesh_surface_get_format_stride(format, 3, 0, VisualServer::ARRAY_VERTEX);
    {
        // The block closes the read access before another surface is added to the mesh.
        const PoolVector<uint8_t> bytes = vs->mesh_surface_get_array(mesh, 0);
        PoolVector<uint8_t>::Read r = bytes.read();
        // Components are multiplied by 127, clamped to -128..127 and truncated. So -1 gives -127
        // (0x81), and only values beyond the range reach -128 (0x80); 2 becomes 254 and is clamped
        // to 127, and 0.5 becomes 63.5 and then 63.
        const struct {
            uint32_t at;
            uint8_t byte;
        } expected[] = {
                {normal, 0x00},                     // NaN
                {normal + 1, 0x7F},                 // +infinity: 127
                {normal + 2, 0x80},                 // -infinity: -128
                {vertex_stride + normal, 0x7F},     // 1e30
                {vertex_stride + normal + 1, 0x80}, // -1e30
                {vertex_stride + normal + 2, 63},   // trunc(0.5 * 127)
                {tangent, 0x00},                    // NaN
                {tangent + 1, 0x7F},                // 2: clamped
                {tangent + 2, 0x80},                // -infinity
                {tangent + 3, 0x81},                // -1: -127
        };
        for (const auto &e : expected) {
            SCOPED_TRACE(e.at);
            EXPECT_EQ(r[e.at], e.byte);
        }
    }

    // 16-bit fields: octahedral normals without the 8-bit compression. A NaN normal stays NaN
    // through the octahedral map and is stored as (0, 0).
    Array b = arrays();
    b[VisualServer::ARRAY_VERTEX] = triangle();
    // All three components are NaN here, unlike the first surface, where the same normal mixed NaN
    // with infinities.
    normals.set(0, Vector3(nan, nan, nan));
    b[VisualServer::ARRAY_NORMAL] = normals;
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, b, Array(),
                                     VisualServer::ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION);
    ASSERT_EQ(vs->mesh_get_surface_count(mesh), 2);
    format = vs->mesh_surface_get_format(mesh, 1);
    const uint32_t oct = vs->mesh_surface_get_format_offset(format, 3, 0, VisualServer::ARRAY_NORMAL);
    const PoolVector<uint8_t> bytes = vs->mesh_surface_get_array(mesh, 1);
    // Four bytes: the two 16-bit components of the first vertex's octahedral normal.
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(bytes[oct + k], 0) << k;
    }
}

// 255 is the largest index that fits a byte, so the pair 255 and 256 straddles the point where the
// width changes.
TEST_F(VisualServerMeshTest, TheHighestBoneDecidesTheBoneWidth) {
    for (int highest : {255, 256}) {
        SCOPED_TRACE(highest);
        const RID m = vs->mesh_create();
        Array a = arrays();
        a[VisualServer::ARRAY_VERTEX] = triangle();
        a[VisualServer::ARRAY_BONES] = ints({highest, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        a[VisualServer::ARRAY_WEIGHTS] = reals(12, 0.25f);
        // The caller's 16-bit flag is overruled either way.
        vs->mesh_add_surface_from_arrays(m, VisualServer::PRIMITIVE_TRIANGLES, a, Array(),
                                         highest == 255 ? uint32_t(VisualServer::ARRAY_FLAG_USE_16_BIT_BONES) : 0u);
        const uint32_t format = vs->mesh_surface_get_format(m, 0);
        EXPECT_EQ(bool(format & VisualServer::ARRAY_FLAG_USE_16_BIT_BONES), highest == 256);
        // There is one box per bone up to the highest index used, so 256 or 257 of them, though
        // just one or two bones are named.
        EXPECT_EQ(vs->mesh_surface_get_skeleton_aabb(m, 0).size(), highest + 1);
        // Shows that the chosen width really holds the index: 256 squeezed into a byte would read
        // back as 0.
        EXPECT_EQ(PoolIntArray(vs->mesh_surface_get_arrays(m, 0)[VisualServer::ARRAY_BONES])[0], highest);
        vs->free(m);
    }
}

// The type of the position array decides the kind of surface: two-component vectors set the 2D
// flag and three-component ones leave it off.
TEST_F(VisualServerMeshTest, TwoDimensionalAndSingleVertexSurfacesGetTheirBoxes) {
    Array a = arrays();
    PoolVector2Array flat;
    flat.push_back(Vector2(1, 2));
    flat.push_back(Vector2(3, 5));
    a[VisualServer::ARRAY_VERTEX] = flat;
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_LINES, a, Array(), 0);
    EXPECT_TRUE(vs->mesh_surface_get_format(mesh, 0) & VisualServer::ARRAY_FLAG_USE_2D_VERTICES);
    // A 2D surface gets a box with no thickness in z, from (1, 2) to (3, 5).
    EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, 0), AABB(Vector3(1, 2, 0), Vector3(2, 3, 0)));

    PoolVector3Array single;
    single.push_back(Vector3(4, 4, 4));
    // The same array set is reused with its positions replaced, so the changed vertex type is what
    // makes the second surface 3D.
    a[VisualServer::ARRAY_VERTEX] = single;
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_POINTS, a, Array(), 0);
    EXPECT_FALSE(vs->mesh_surface_get_format(mesh, 1) & VisualServer::ARRAY_FLAG_USE_2D_VERTICES);
    // A lone vertex gets the starting margin of 0.00001 on each axis, so its box is not empty.
    EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, 1), AABB(Vector3(4, 4, 4), Vector3(0.00001, 0.00001, 0.00001)));
}

// Each case takes a valid triangle and spoils one thing. The mesh is shared by the cases, so a
// surface let through by one of them would also fail the count in those that follow.
TEST_F(VisualServerMeshTest, MalformedSurfacesAddNothing) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; they reach the
        // fixture's helpers through those being static.
        void (*edit)(Array &r_arrays);
    };
    const Case cases[] = {
        {"an index past the last vertex",
         [](Array &r) {
             // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
             r[VisualServer::ARRAY_INDEX] = ints({0, 1, 3});
         }},
        {"a negative index",
         [](Array &r) {
             r[VisualServer::ARRAY_INDEX] = ints({0, -1, 2});
         }},
        {"normals short",
         [](Array &r) {
             PoolVector3Array normals;
             normals.push_back(Vector3(0, 1, 0));
             r[VisualServer::ARRAY_NORMAL] = normals;
         }},
        {"tangents of the wrong type", [](Array &r) { r[VisualServer::ARRAY_TANGENT] = triangle(); }},
        {"no positions", [](Array &r) { r[VisualServer::ARRAY_VERTEX] = Variant(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built again for each case, because arrays are shared by reference and an edit would
        // otherwise carry over to the next case.
        Array a = arrays();
        a[VisualServer::ARRAY_VERTEX] = triangle();
        a[VisualServer::ARRAY_INDEX] = ints({0, 1, 2});
        c.edit(a);
        ReportCounter reports;
        vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a);
        // At least one, since a single fault may be reported at more than one level.
        EXPECT_GE(reports.count(), 1);
        EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
    }

    ReportCounter reports;
    Array a = arrays();
    a[VisualServer::ARRAY_VERTEX] = triangle();
    // The arrays are valid here, so the primitive type, which is outside the enumeration, is the
    // one thing to refuse.
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PrimitiveType(7), a);
    Array blend_shape = arrays(); // no positions: not the surface's format
    Array blend_shapes;
    ASSERT_EQ(blend_shapes.push_back(blend_shape), OK);
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a, blend_shapes);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
}

// Surfaces given as raw bytes are accepted as they come, and the lengths are checked against the
// counts on reading. A mismatch gives an empty array and one report.
TEST_F(VisualServerMeshTest, StoredBytesShorterThanTheirCountsAreNotReadPast) {
    // As a saved resource may hand them over: 3 plain positions need 36 bytes, and 3 16-bit indices 6.
    PoolVector<uint8_t> vertices;
    // One byte short of the 36 that three positions of 12 bytes need.
    for (int i = 0; i < 35; i++) {
        vertices.push_back(0);
    }
    PoolVector<uint8_t> indices;
    for (int i = 0; i < 6; i++) {
        indices.push_back(0);
    }
    const uint32_t format = VisualServer::ARRAY_FORMAT_VERTEX | VisualServer::ARRAY_FORMAT_INDEX;
    vs->mesh_add_surface(mesh, format, VisualServer::PRIMITIVE_TRIANGLES, vertices, 3, indices, 3, AABB());
    ReportCounter reports;
    EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 0).size(), 0);
    EXPECT_EQ(reports.count(), 1);

    vertices.push_back(0); // 36 bytes: enough for the vertices, but now too few indices
    // Four 2-byte indices need 8 bytes and only 6 are given. This becomes surface 1, since the
    // first surface was stored despite its short data, and adding it brings no report of its own.
    vs->mesh_add_surface(mesh, format, VisualServer::PRIMITIVE_TRIANGLES, vertices, 3, indices, 4, AABB());
    EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 1).size(), 0);
    EXPECT_EQ(reports.count(), 2);
}

// The map divides a normal by the sum of its absolute components and unfolds the lower half
// outwards, so +Z lands in the centre, -Z in the corner (1, 1) and +X on an edge.
TEST_F(VisualServerMeshTest, OctahedralNormalsRoundTripAndZeroVectorsWarnOnce) {
    EXPECT_EQ(VisualServer::norm_to_oct(Vector3(0, 0, 1)), Vector2(0, 0));
    EXPECT_EQ(VisualServer::norm_to_oct(Vector3(0, 0, -1)), Vector2(1, 1));
    EXPECT_EQ(VisualServer::norm_to_oct(Vector3(1, 0, 0)), Vector2(1, 0));
    {
        // The zero vector cannot be encoded: (0, 0), and a warning the first time only.
        EXPECT_EQ(VisualServer::norm_to_oct(Vector3()), Vector2());
        // The counter starts after the first zero vector because the warning is given once per
        // process, and an earlier test may already have used it up.
        ReportCounter reports;
        EXPECT_EQ(VisualServer::norm_to_oct(Vector3()), Vector2());
        EXPECT_EQ(reports.count(), 0);
    }

    Array a = arrays();
    a[VisualServer::ARRAY_VERTEX] = triangle();
    PoolVector3Array normals;
    // These axes map to components of 0, 1 or -1, which the default 8-bit form holds exactly. A
    // slanted normal is rounded to steps of 1/127 and could miss the tolerance of 0.001.
    normals.push_back(Vector3(0, 1, 0));
    normals.push_back(Vector3(0, 0, -1));
    normals.push_back(Vector3(-1, 0, 0));
    a[VisualServer::ARRAY_NORMAL] = normals;
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, a);
    const PoolVector3Array back = vs->mesh_surface_get_arrays(mesh, 0)[VisualServer::ARRAY_NORMAL];
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(back[i].distance_to(normals[i]), 0, 0.001);
    }
}

TEST_F(VisualServerMeshTest, HelpersBuildSurfacesThroughThePacker) {
    const RID sphere = vs->make_sphere_mesh(4, 8, 2.0f);
    ASSERT_EQ(vs->mesh_get_surface_count(sphere), 1);
    // Each of the 4 * 8 patches is two triangles with their own six vertices, 192 in all.
    EXPECT_EQ(vs->mesh_surface_get_array_len(sphere, 0), 4 * 8 * 6);
    vs->free(sphere);

    // A unit cube from its six planes: six faces of two triangles.
    Vector<Plane> planes;
    for (int axis = 0; axis < 3; axis++) {
        Vector3 n;
        n[axis] = 1;
        // The planes lie at distance 1 on both sides of the origin, so the solid runs from -1 to 1
        // and is 2 wide.
        planes.push_back(Plane(n, 1));
        planes.push_back(Plane(-n, 1));
    }
    vs->mesh_add_convex_surface_from_planes(mesh, planes);
    ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
    // Six faces of two triangles, counted without shared vertices.
    EXPECT_EQ(vs->mesh_surface_get_array_len(mesh, 0), 36);
    EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, 0).size.x, 2.0f);
}

} // namespace

namespace {

// A headless storage that reports the texture records a test gives it, and can fail to make a
// texture.
class ListingStorage : public RasterizerStorageDummy {
public:
    List<VisualServer::TextureInfo> reported;
    // Makes texture_create return the empty handle, to test how callers deal with a storage that
    // fails.
    bool refuse_textures = false;

    // Appends to the caller's list in the order of reported, which lets a test check that the
    // order survives into the server's reports.
    void texture_debug_usage(List<VisualServer::TextureInfo> *r_info) override {
        for (const List<VisualServer::TextureInfo>::Element *E = reported.front(); E; E = E->next()) {
            r_info->push_back(E->get());
        }
    }
    RID texture_create() override { return refuse_textures ? RID() : RasterizerStorageDummy::texture_create(); }
};

// Holds the storage by value, so the reference that the fixture hands out stays good until the
// server is torn down.
class ListingRasterizer : public RasterizerDummy {
public:
    ListingStorage listing_storage;
    RasterizerStorage *get_storage() override { return &listing_storage; }
    static Rasterizer *create() { return memnew(ListingRasterizer); }
};

// Stands on the plain test class and builds its own server, because the storage has to be in place
// when the server is constructed.
class VisualServerUsageTest : public ::testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    VisualServerRaster *vs = nullptr;

    // Runs once for the suite. The classes must be registered before a method can be called by
    // name on the server.
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<VisualServer>();
        ClassDB::register_virtual_class<VisualServerRaster>();
    }
    void SetUp() override {
        settings = memnew(ProjectSettings);
        Rasterizer::set_create_func(&ListingRasterizer::create);
        vs = memnew(VisualServerRaster);
        vs->init();
    }
    void TearDown() override {
        vs->finish();
        memdelete(vs);
        // Restores the plain dummy, so that servers built by later tests do not get the listing
        // storage.
        RasterizerDummy::make_current();
        memdelete(settings);
    }
    // The downcast is valid because SetUp had the server built with a ListingRasterizer, whose
    // storage has this type.
    ListingStorage &storage() const { return static_cast<ListingStorage &>(*VisualComponents::storage); }

    // Adds an invented record. Its figures need not match the texture, whose handle merely
    // identifies the row.
    void report(RID p_texture, uint32_t p_width, uint32_t p_height, uint32_t p_depth, Image::Format p_format,
                int p_bytes, const String &p_path) {
        VisualServer::TextureInfo info;
        info.texture = p_texture;
        info.width = p_width;
        info.height = p_height;
        info.depth = p_depth;
        info.format = p_format;
        info.bytes = p_bytes;
        info.path = p_path;
        storage().reported.push_back(info);
    }
};

// A depth of 0 is left out of the size text and any other depth is added as a third factor: 64x32
// against 64x32x4. The records also go through the script call, which must keep the same order.
TEST_F(VisualServerUsageTest, TheDebuggerReportDescribesEachTextureInTheStoragesOrder) {
    const RID flat = vs->texture_create(), layered = vs->texture_create(), odd = vs->texture_create();
    report(flat, 64, 32, 0, Image::FORMAT_RGBA8, 8192, "res://flat.png");
    report(layered, 64, 32, 4, Image::FORMAT_RGBA8, 32768, "res://layers.texarr");
    report(odd, 8, 8, 0, Image::Format(99), 0, "");

    List<VisualServer::ResourceUsageEntry> usage;
    ReportCounter reports;
    // Called without an object, so it has to find the server for itself.
    VisualServer::_debugger_get_resource_usage(&usage);
    // The format outside the image formats gives an empty name, with the image's index report.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_format = 99 is out of bounds (FORMAT_MAX = 37).");

    const struct {
        RID id;
        const char *format;
        int vram;
        const char *path;
    } expected[] = {
        {flat, "64x32 RGBA8", 8192, "res://flat.png"},
        {layered, "64x32x4 RGBA8", 32768, "res://layers.texarr"},
        {odd, "8x8 ", 0, ""},
    };
    // Asserted before the loop, which uses the position in the list as an index into the three
    // expected rows.
    ASSERT_EQ(usage.size(), 3);
    int i = 0;
    for (const List<VisualServer::ResourceUsageEntry>::Element *E = usage.front(); E; E = E->next(), i++) {
        EXPECT_EQ(E->get().id, expected[i].id) << i;
        EXPECT_EQ(E->get().format, expected[i].format) << i;
        EXPECT_EQ(E->get().type, "Texture") << i;
        EXPECT_EQ(E->get().vram, expected[i].vram) << i;
        EXPECT_EQ(E->get().path, expected[i].path) << i;
    }

    // The script form: one dictionary per record, the seven keys in order.
    const Array listed = vs->call("texture_debug_usage");
    ASSERT_EQ(listed.size(), 3);
    Dictionary second = listed[1];
    const char *keys[] = {"texture", "width", "height", "depth", "format", "bytes", "path"};
    // A Dictionary keeps its keys in insertion order, so this also fixes the order in which the
    // server writes them.
    const Array second_keys = second.keys();
    ASSERT_EQ(second_keys.size(), 7);
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(String(second_keys[k]), keys[k]) << k;
    }
    EXPECT_EQ(RID(second["texture"]), layered);
    EXPECT_EQ(int64_t(second["depth"]), 4);
    EXPECT_EQ(int64_t(second["format"]), int64_t(Image::FORMAT_RGBA8));
    EXPECT_EQ(int64_t(second["bytes"]), 32768);
    EXPECT_EQ(String(second["path"]), "res://layers.texarr");
    for (const RID &t : {flat, layered, odd}) {
        vs->free(t);
    }
}

TEST_F(VisualServerUsageTest, AServerWithoutTexturesReportsNoRows) {
    List<VisualServer::ResourceUsageEntry> usage;
    vs->fill_texture_usage(&usage);
    EXPECT_EQ(usage.size(), 0);
}

// Covers the two ways the helper can fail, with a successful upload in between to show that the
// image itself is good.
TEST_F(VisualServerUsageTest, TexturesFromImagesNeedAnImageAndATexture) {
    ReportCounter reports;
    EXPECT_EQ(vs->texture_create_from_image(Ref<Image>()), RID());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!p_image.is_valid()\" is true. Returned: RID()");

    Ref<Image> image;
    image.instance();
    // 4 by 2 so that a swap of width and height would show when the image is read back.
    image->create(4, 2, false, Image::FORMAT_RGBA8);
    const RID texture = vs->texture_create_from_image(image);
    EXPECT_TRUE(texture.is_valid());
    EXPECT_EQ(vs->texture_get_format(texture), Image::FORMAT_RGBA8);
    const Ref<Image> uploaded = vs->texture_get_data(texture);
    ASSERT_TRUE(uploaded.is_valid());
    EXPECT_EQ(uploaded->get_width(), 4);
    EXPECT_EQ(uploaded->get_height(), 2);
    vs->free(texture);

    // A storage that makes no texture: the empty handle comes back before any upload is tried.
    storage().refuse_textures = true;
    // Drops the report left by the null image, so that the counts below start at zero.
    reports.clear();
    EXPECT_EQ(vs->texture_create_from_image(image), RID());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "texture_allocate"); // the storage's own refusal
    EXPECT_EQ(reports.error(1), "Condition \"!texture.is_valid()\" is true. Returned: texture");
    EXPECT_EQ(reports.reports()[1].function, "texture_create_from_image");
}

} // namespace
