/*
 * Checks when a primitive mesh builds its surface and what the generators put into it. The first
 * group of tests drives a small counting generator through the public queries, to show that
 * building waits for the first query and that later sets rebuild at once. The second group calls
 * the real generators directly and compares vertex counts, positions, normals, UVs and winding
 * with values worked out by hand. Bounds and array lengths are still read through the mesh itself.
 * The build counter and the event log are shared between tests, so they are reset before anything
 * is counted.
 */
#include "scene/resources/primitive_meshes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A generator of one quad (two indexed triangles facing +z), counting its builds; its size is a
// generation parameter. With no_vertices it yields nothing.
class TestQuadMesh : public PrimitiveMesh {
    VXCLASS(TestQuadMesh, PrimitiveMesh);

public:
    // Static for two reasons: the generator is const and could not change an ordinary member, and
    // one count serves whichever instance is under test. It carries over from test to test, so
    // make_quad() sets it back to zero.
    static inline int builds = 0;
    float size = 1;
    bool no_vertices = false;

    // Asks for an update even when the size is unchanged, which the rebuild test relies on when it
    // sets 3 twice.
    void set_size(float p_size) {
        size = p_size;
        _request_update();
    }

protected:
    // Fills three slots of an array that the caller has already sized; the other slots are left as
    // they came. The count goes up before the early return, so a build that yields nothing is
    // counted too.
    void _create_mesh_array(Array &p_arr) const override {
        builds++;
        if (no_vertices) {
            return;
        }
        PoolVector<Vector3> vertices;
        PoolVector<Vector3> normals;
        PoolVector<int> indices;
        const Vector3 corners[4] = {Vector3(0, 0, 0), Vector3(size, 0, 0), Vector3(size, size, 0), Vector3(0, size, 0)};
        for (const Vector3 &c : corners) {
            vertices.push_back(c);
            normals.push_back(Vector3(0, 0, 1));
        }
        // Both triangles run clockwise seen from +z. For size 1, the first takes (0, 0), (1, 1),
        // (1, 0), and the cross product of its two edges from the first corner is (0, 0, -1),
        // opposite to the stored normals.
        for (int i : {0, 2, 1, 0, 3, 2}) {
            indices.push_back(i);
        }
        p_arr[Mesh::ARRAY_VERTEX] = vertices;
        p_arr[Mesh::ARRAY_NORMAL] = normals;
        p_arr[Mesh::ARRAY_INDEX] = indices;
    }
};

Ref<TestQuadMesh> make_quad() {
    Ref<TestQuadMesh> quad;
    quad.instance();
    TestQuadMesh::builds = 0;
    return quad;
}

TEST(PrimitiveMeshTest, NothingIsBuiltUntilTheFirstQueryAndThenEverySetRebuilds) {
    Ref<TestQuadMesh> quad = make_quad();
    // With no query made yet, both sets only leave the mesh out of date. The single build that
    // follows uses the last size, hence the box of 3 by 3.
    quad->set_size(2);
    quad->set_size(3);
    EXPECT_EQ(TestQuadMesh::builds, 0);
    EXPECT_EQ(quad->get_surface_count(), 1);
    EXPECT_EQ(TestQuadMesh::builds, 1);
    EXPECT_EQ(quad->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 3, 0)));
    EXPECT_EQ(quad->surface_get_array_len(0), 4);
    EXPECT_EQ(quad->surface_get_array_index_len(0), 6);
    EXPECT_EQ(TestQuadMesh::builds, 1);

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(quad.ptr(), "changed", "changed");
    event_log().clear();
    quad->set_size(3);
    quad->set_size(5);
    // One build from the first query plus one for each of the two sets, although the first of them
    // repeats the size already in use. Each rebuild also emits "changed" once.
    EXPECT_EQ(TestQuadMesh::builds, 3);
    EXPECT_EQ(event_log().events.size(), 2u);
    // The server holds the latest build as surface 0 alone.
    EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(quad->get_rid()), 1);
    const PoolVector<Vector3> vertices = quad->get_mesh_arrays()[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(vertices.size(), 4);
    EXPECT_EQ(vertices[2], Vector3(5, 5, 0));
    memdelete(logger);
}

TEST(PrimitiveMeshTest, OneSurfaceAnswersAndOtherIndicesAreRefused) {
    Ref<TestQuadMesh> quad = make_quad();
    ReportCounter reports;
    EXPECT_EQ(quad->surface_get_array_len(1), -1);
    EXPECT_EQ(quad->surface_get_array_len(-1), -1);
    EXPECT_EQ(quad->surface_get_format(1), 0u);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_idx = 1 is out of bounds (1 = 1).");
    // The index is checked before the lazy build starts, so a bad index costs no generation.
    EXPECT_EQ(TestQuadMesh::builds, 0); // refused queries build nothing
    EXPECT_EQ(quad->surface_get_primitive_type(7), Mesh::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(quad->get_blend_shape_count(), 0);
    EXPECT_TRUE(quad->surface_get_blend_shape_arrays(0).empty());
    quad->set_custom_aabb(AABB(Vector3(-9, -9, -9), Vector3(1, 1, 1)));
    // The custom box does not replace the one returned here: get_aabb() still reports the bounds
    // of the generated vertices, a flat 1 by 1 square.
    EXPECT_EQ(quad->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    // The faces come back as a plain list of corners with the indices expanded: two triangles of
    // three corners, not the four shared vertices.
    EXPECT_EQ(quad->get_faces().size(), 6);
}

TEST(PrimitiveMeshTest, FlippedFacesTurnNormalsAndWinding) {
    Ref<TestQuadMesh> quad = make_quad();
    quad->set_flip_faces(true);
    const Array arrays = quad->get_mesh_arrays();
    ASSERT_EQ(arrays.size(), int(Mesh::ARRAY_MAX));
    const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
    const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
    ASSERT_EQ(indices.size(), 6);
    EXPECT_EQ(normals[0], Vector3(0, 0, -1));
    // Flipping swaps the first two indices of a triangle, which reverses its winding: 0, 2, 1
    // becomes 2, 0, 1, and 0, 3, 2 becomes 3, 0, 2. The normals are negated along with it, so both
    // stay in agreement.
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(indices[3], 3);
}

TEST(PrimitiveMeshTest, MaterialsWaitForTheFirstBuildAndCustomBoundsDoNot) {
    Ref<TestQuadMesh> quad = make_quad();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(quad.ptr(), "changed", "changed");
    event_log().clear();
    Ref<SpatialMaterial> material;
    material.instance();
    EXPECT_TRUE(Ref<Material>(quad->call("get_material")).is_null()); // none yet
    quad->set_material(material);
    // Before the first build a material is only remembered and nothing is announced. The custom
    // box below differs: it announces its change at once, and still without building.
    EXPECT_EQ(event_log().events.size(), 0u);
    EXPECT_EQ(Ref<Material>(quad->call("get_material")), material);
    quad->set_custom_aabb(AABB(Vector3(), Vector3(1, 1, 1)));
    EXPECT_EQ(event_log().events.size(), 1u);
    EXPECT_EQ(TestQuadMesh::builds, 0);

    (void)quad->get_rid(); // builds: "changed" once
    // The build has just announced a change of its own, so the log is emptied to leave only the
    // one from set_material().
    event_log().clear();
    quad->set_material(Ref<Material>());
    EXPECT_EQ(event_log().events.size(), 1u);
    EXPECT_EQ(TestQuadMesh::builds, 1); // no rebuild
    memdelete(logger);
    SpatialMaterial::flush_dirty_materials();
}

TEST(PrimitiveMeshTest, AGeneratorWithoutVerticesIsReportedEachTime) {
    Ref<TestQuadMesh> quad = make_quad();
    quad->no_vertices = true;
    ReportCounter reports;
    // A build without vertices leaves the mesh still waiting for one, so the next query tries
    // again and reports again: two queries, two reports. The box falls back to an empty one.
    EXPECT_EQ(quad->get_aabb(), AABB());
    (void)quad->get_surface_count();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"pc == 0\" is true.");
}

// -- Generated shapes -------------------------------------------------------------------------------

struct Surface {
    // One surface's arrays, converted from the untyped slots. A slot the generator left unset
    // reads as an empty array, which is how a mesh without indices shows up here.
    PoolVector<Vector3> points;
    PoolVector<Vector3> normals;
    PoolVector<real_t> tangents;
    PoolVector<Vector2> uvs;
    PoolVector<int> indices;
};

// Names the protected generator through a subclass, so a test can call it on any mesh.
template <class T>
struct Generator : T {
    // A protected member may be named only through the derived class, but the resulting pointer
    // has the type of the base that declares it, so it applies to a plain T. No Generator object
    // is ever created, and the call is still virtual.
    static void run(const T &p_mesh, Array &p_arr) { (p_mesh.*(&Generator::_create_mesh_array))(p_arr); }
};

// The generator's own arrays: the server compresses what it stores (tangents and UVs lose bits),
// so exact values are read before the upload.
template <class T>
Surface surface_of(const Ref<T> &p_mesh) {
    Array arr;
    // The slots must exist before the generator runs, because it assigns to them by index.
    EXPECT_EQ(arr.resize(Mesh::ARRAY_MAX), OK);
    // Only the generator runs: the face flip, which comes later in a build, does not show in this
    // result, and the mesh's own pending state is not consulted.
    Generator<T>::run(*p_mesh.ptr(), arr);
    Surface s;
    s.points = arr[Mesh::ARRAY_VERTEX];
    s.normals = arr[Mesh::ARRAY_NORMAL];
    s.tangents = arr[Mesh::ARRAY_TANGENT];
    s.uvs = arr[Mesh::ARRAY_TEX_UV];
    s.indices = arr[Mesh::ARRAY_INDEX];
    return s;
}

template <class T>
Ref<T> make() {
    Ref<T> mesh;
    mesh.instance();
    return mesh;
}

// The tolerance absorbs rounding from the sines, cosines and square roots behind the positions and
// normals. The label names the failing check, since the failure is reported from inside this
// helper.
void expect_vec3(const Vector3 &p_got, const Vector3 &p_want, const char *p_what) {
    EXPECT_NEAR(p_got.x, p_want.x, 1e-5) << p_what;
    EXPECT_NEAR(p_got.y, p_want.y, 1e-5) << p_what;
    EXPECT_NEAR(p_got.z, p_want.z, 1e-5) << p_what;
}

void expect_uv(const Vector2 &p_got, const Vector2 &p_want, const char *p_what) {
    EXPECT_NEAR(p_got.x, p_want.x, 1e-6) << p_what;
    EXPECT_NEAR(p_got.y, p_want.y, 1e-6) << p_what;
}

void expect_aabb(const AABB &p_got, const Vector3 &p_position, const Vector3 &p_size) {
    expect_vec3(p_got.position, p_position, "aabb position");
    expect_vec3(p_got.size, p_size, "aabb size");
}

// Every triangle of non-zero area runs clockwise seen from its vertices' normals: its right-hand
// normal points against them. Returns the number of triangles that do not.
int wrongly_wound(const Surface &p_s) {
    int wrong = 0;
    // Reads indices in threes and passes over an incomplete last group. A surface without indices
    // has no triangles to check and would return 0, so such a caller has to supply indices first.
    for (int t = 0; t + 2 < p_s.indices.size(); t += 3) {
        const int a = p_s.indices[t], b = p_s.indices[t + 1], c = p_s.indices[t + 2];
        const Vector3 face = (p_s.points[b] - p_s.points[a]).cross(p_s.points[c] - p_s.points[a]);
        // The cross product's length is twice the triangle's area. Where a row of vertices shrinks
        // to one point, as at a sphere's pole or a cone's tip, two corners coincide and the
        // triangle has no direction to judge.
        if (face.length() < 1e-6) {
            continue;
        }
        // The three normals are summed so that a curved surface is judged by their overall
        // direction. A result of exactly zero, a face edge-on to its normals, counts as wrong too.
        if (face.dot(p_s.normals[a] + p_s.normals[b] + p_s.normals[c]) >= 0) {
            wrong++;
        }
    }
    return wrong;
}

TEST(GeneratedMeshTest, ClassesAreRegisteredUnderPrimitiveMesh) {
    for (const char *name :
         {"CapsuleMesh", "CubeMesh", "CylinderMesh", "PlaneMesh", "PrismMesh", "QuadMesh", "SphereMesh", "PointMesh"}) {
        EXPECT_EQ(ClassDB::get_parent_class(name), StringName("PrimitiveMesh")) << name;
        Object *object = ClassDB::instance(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->is_class("PrimitiveMesh")) << name;
        // The Ref takes over the raw pointer that ClassDB::instance() returned, so nothing here
        // deletes it.
        Ref<PrimitiveMesh> mesh(Object::cast_to<PrimitiveMesh>(object));
        EXPECT_EQ(mesh->get_surface_count(), 1) << name;
    }
    // Goes through the property names instead of the typed methods, then casts back to confirm
    // that the named property reached the real setter.
    Ref<Resource> cube(Object::cast_to<Resource>(ClassDB::instance("CubeMesh")));
    EXPECT_EQ(cube->get("size"), Variant(Vector3(2, 2, 2)));
    cube->set("subdivide_depth", 2);
    EXPECT_EQ(Object::cast_to<CubeMesh>(cube.ptr())->get_subdivide_depth(), 2);
}

TEST(GeneratedMeshTest, SettingsBeyondTheVertexLimitAreRefusedAndTheLastSurfaceStays) {
    // At most 4194304 vertices. Each refused setting is reported twice: by the generator, then by
    // the build that got no vertices.
    using Settings = std::vector<std::pair<const char *, int>>;
    // The plane row sits just past the limit: 2049 x 2048 is 4196352 vertices, while its allowed
    // step alone gives 2049 x 2 = 4098. For the sphere, 100000 rings with the default 64 segments
    // already need 100002 x 65 = 6500130. For the cube, each width subdivision adds 8 vertices to
    // the base of 24, so 1 << 20 gives over 8 million.
    const struct {
        const char *mesh;
        Settings allowed; // set first, built as usual
        Settings refused;
    } cases[] = {
        {"CapsuleMesh", {}, {{"rings", INT32_MAX}}}, // 3 sections of rings + 2 rows: no int holds that
        {"SphereMesh", {}, {{"rings", 100000}, {"radial_segments", 100000}}},
        {"CylinderMesh", {}, {{"radial_segments", INT32_MAX}}},
        {"CubeMesh", {}, {{"subdivide_width", 1 << 20}}},
        {"PlaneMesh", {{"subdivide_width", 2047}}, {{"subdivide_depth", 2046}}}, // 2049 x 2048 vertices
        {"PrismMesh", {}, {{"subdivide_height", INT32_MAX}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mesh);
        Ref<PrimitiveMesh> mesh(Object::cast_to<PrimitiveMesh>(ClassDB::instance(c.mesh)));
        ASSERT_TRUE(mesh.is_valid());
        for (const auto &setting : c.allowed) {
            mesh->set(setting.first, setting.second);
        }
        // This query makes the first build. Without it the refused settings below would only mark
        // the mesh as out of date and report nothing. It also records the length that must survive
        // them, and it comes before the counter so that only refusals are counted.
        const int vertices = mesh->surface_get_array_len(0);
        ReportCounter reports;
        for (const auto &setting : c.refused) {
            mesh->set(setting.first, setting.second);
        }
        // Two reports for each refused setting, so the sphere's two settings give 4. Asserted
        // because the checks below read the first two reports by position.
        ASSERT_EQ(reports.count(), 2 * int(c.refused.size()));
        EXPECT_EQ(reports.reports()[0].message,
                  "These settings would build more than 4194304 vertices, the most a primitive mesh builds.");
        EXPECT_EQ(reports.error(1), "Condition \"pc == 0\" is true.");
        // The server keeps the last surface; the box of a build without vertices is empty.
        EXPECT_EQ(mesh->surface_get_array_len(0), vertices);
        EXPECT_EQ(mesh->get_aabb(), AABB());
    }
}

// Counts from the closed forms, for default and changed parameters, with the box's bounds.
TEST(GeneratedMeshTest, CubeCountsAndBounds) {
    // Each pair of opposite faces has its own vertex grid, with two more lines than subdivisions
    // each way. For w, h, d = 1, 2, 3 the vertices are 2 x (3 x 4 + 4 x 5 + 3 x 5) = 94. The quads
    // are 2 x (2 x 3 + 3 x 4 + 2 x 4) = 52, at six indices each 312.
    struct Case {
        Vector3 size;
        int w, h, d;
        int vertices, indices;
    } cases[] = {
        {Vector3(2, 2, 2), 0, 0, 0, 24, 36},
        {Vector3(2, 2, 2), 1, 0, 0, 32, 60},
        {Vector3(2, 4, 6), 1, 2, 3, 94, 312},
    };
    for (const Case &c : cases) {
        Ref<CubeMesh> cube = make<CubeMesh>();
        cube->set_size(c.size);
        cube->set_subdivide_width(c.w);
        cube->set_subdivide_height(c.h);
        cube->set_subdivide_depth(c.d);
        EXPECT_EQ(cube->surface_get_array_len(0), c.vertices);
        EXPECT_EQ(cube->surface_get_array_index_len(0), c.indices);
        expect_aabb(cube->get_aabb(), c.size * -0.5, c.size);
        EXPECT_EQ(wrongly_wound(surface_of(cube)), 0);
    }
    Ref<CubeMesh> cube = make<CubeMesh>();
    cube->set_custom_aabb(AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)));
    expect_aabb(cube->get_aabb(), Vector3(-1, -1, -1), Vector3(2, 2, 2));

    // Negative subdivisions are clamped to zero, not refused, so nothing is reported.
    cube->set_subdivide_width(-3);
    cube->set_subdivide_height(-1);
    EXPECT_EQ(cube->get_subdivide_width(), 0);
    EXPECT_EQ(cube->get_subdivide_height(), 0);
}

TEST(GeneratedMeshTest, CubeFirstVertexOfEachSection) {
    const Surface s = surface_of(make<CubeMesh>());
    ASSERT_EQ(s.points.size(), 24);
    // Four floats per vertex: the tangent's x, y and z, then its sign, which is why the rows below
    // read index * 4 and index * 4 + 3.
    ASSERT_EQ(s.tangents.size(), 96);
    // Opposite faces share a section and alternate: in the first, even vertices belong to the
    // front and odd ones to the back. Each section has 8 vertices here, so the next two start at 8
    // and 16. The UVs split the texture into three columns and two rows, one cell per face. Vertex
    // 7 is the back's fourth, the far corner of its cell, hence (1, 0.5).
    struct Expected {
        int index;
        Vector3 position, normal;
        Vector2 uv;
        float tangent_x;
    } rows[] = {
        {0, Vector3(-1, 1, 1), Vector3(0, 0, 1), Vector2(0, 0), 1},              // front
        {1, Vector3(1, 1, -1), Vector3(0, 0, -1), Vector2(2.0 / 3, 0), -1},      // back
        {8, Vector3(1, 1, 1), Vector3(1, 0, 0), Vector2(1.0 / 3, 0), 0},         // right
        {9, Vector3(-1, 1, -1), Vector3(-1, 0, 0), Vector2(0, 0.5), 0},          // left
        {16, Vector3(1, 1, 1), Vector3(0, 1, 0), Vector2(1.0 / 3, 0.5), -1},     // top
        {17, Vector3(-1, -1, 1), Vector3(0, -1, 0), Vector2(2.0 / 3, 0.5), 1},   // bottom
        {7, Vector3(-1, -1, -1), Vector3(0, 0, -1), Vector2(1, 0.5), -1},        // back, last column and row
    };
    for (const Expected &e : rows) {
        expect_vec3(s.points[e.index], e.position, "position");
        expect_vec3(s.normals[e.index], e.normal, "normal");
        expect_uv(s.uvs[e.index], e.uv, "uv");
        EXPECT_EQ(s.tangents[e.index * 4], e.tangent_x) << e.index;
        EXPECT_EQ(s.tangents[e.index * 4 + 3], 1.0f) << e.index;
    }
    // The first quad of the front face, by the paired row rule.
    const int first[6] = {0, 2, 4, 2, 6, 4};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(s.indices[i], first[i]) << i;
    }
}

TEST(GeneratedMeshTest, CurvedMeshSettersClamp) {
    Ref<SphereMesh> sphere = make<SphereMesh>();
    Ref<CapsuleMesh> capsule = make<CapsuleMesh>();
    Ref<CylinderMesh> cylinder = make<CylinderMesh>();
    sphere->set_radial_segments(2);
    capsule->set_radial_segments(2);
    cylinder->set_radial_segments(2);
    EXPECT_EQ(sphere->get_radial_segments(), 4);
    EXPECT_EQ(capsule->get_radial_segments(), 4);
    EXPECT_EQ(cylinder->get_radial_segments(), 4);
    // The sphere and capsule keep at least one ring, while the cylinder may have none: its side is
    // then just the top and bottom rows.
    for (int rings : {0, -5}) {
        sphere->set_rings(rings);
        capsule->set_rings(rings);
        cylinder->set_rings(rings);
        EXPECT_EQ(sphere->get_rings(), 1);
        EXPECT_EQ(capsule->get_rings(), 1);
        EXPECT_EQ(cylinder->get_rings(), 0);
    }
}

TEST(GeneratedMeshTest, SphereDefaultsAndHemisphere) {
    Ref<SphereMesh> sphere = make<SphereMesh>();
    Surface s = surface_of(sphere);
    // 34 rows of 65 columns. The column count is one above the 64 segments because the seam is
    // stored twice, with u at 0 and at 1. The 33 x 64 quads between them take six indices each,
    // 12672 in all.
    ASSERT_EQ(s.points.size(), 2210);
    EXPECT_EQ(s.indices.size(), 12672);
    expect_vec3(s.points[0], Vector3(0, 1, 0), "pole");
    expect_vec3(s.normals[0], Vector3(0, 1, 0), "pole normal");
    expect_uv(s.uvs[0], Vector2(0, 0), "pole uv");
    expect_vec3(s.points[16], Vector3(0, 1, 0), "pole, column 16");
    expect_uv(s.uvs[16], Vector2(0.25, 0), "pole, column 16");
    // Row 16 of 33 is the widest; its column 16 (a quarter turn) lies on +x.
    const float widest = std::sin(Math_PI * 16 / 33);
    expect_vec3(s.points[16 * 65 + 16], Vector3(widest, std::cos(Math_PI * 16 / 33), 0), "row 16, column 16");
    expect_aabb(sphere->get_aabb(), Vector3(-widest, -1, -widest), Vector3(2 * widest, 2, 2 * widest));
    EXPECT_EQ(wrongly_wound(s), 0);

    sphere->set_is_hemisphere(true);
    s = surface_of(sphere);
    ASSERT_EQ(s.points.size(), 2210);
    expect_vec3(s.points[0], Vector3(0, 2, 0), "hemisphere pole");
    int below = 0;
    int flat = 0;
    for (int i = 0; i < s.points.size(); i++) {
        below += s.points[i].y < 0;
        // Dividing by the 65 columns gives the row. Rows 17 to 33 lie past the equator; the
        // hemisphere keeps these 17 rows but presses them flat to y = 0 with normals pointing
        // down, so they form its base and the vertex count does not change.
        if (i / 65 >= 17) { // rows past the equator
            flat += s.normals[i] == Vector3(0, -1, 0) && s.points[i].y == 0;
        }
    }
    EXPECT_EQ(below, 0);
    EXPECT_EQ(flat, 17 * 65);
    EXPECT_NEAR(sphere->get_aabb().get_end().y, 2, 1e-6);
    EXPECT_EQ(sphere->get_aabb().position.y, 0);
    EXPECT_EQ(wrongly_wound(s), 0);
}

TEST(GeneratedMeshTest, CapsuleDefaults) {
    Ref<CapsuleMesh> capsule = make<CapsuleMesh>();
    const Surface s = surface_of(capsule);
    // Three sections of 10 rows by 65 columns: the top cap, the middle and the bottom cap. Each
    // has 9 x 64 quads, which gives 3 x 576 x 6 = 10368 indices.
    ASSERT_EQ(s.points.size(), 1950);
    EXPECT_EQ(s.indices.size(), 10368);
    // The capsule stands along z: a middle of height 1 and a cap of radius 1 at each end make 3,
    // centred on the origin.
    expect_aabb(capsule->get_aabb(), Vector3(-1, -1, -1.5), Vector3(2, 2, 3));
    expect_vec3(s.points[0], Vector3(0, 0, 1.5), "top pole");
    expect_vec3(s.normals[0], Vector3(0, 0, 1), "top pole normal");
    // The middle section starts at 10 rows of 65: its first ring is at z = mid_height / 2.
    expect_vec3(s.points[650], Vector3(0, -1, 0.5), "middle, row 0");
    expect_vec3(s.normals[650], Vector3(0, -1, 0), "middle normal");
    // Each section takes a third of the texture's height, so the middle begins at v = 1/3.
    expect_uv(s.uvs[650], Vector2(0, 1.0 / 3), "middle uv");
    EXPECT_EQ(s.tangents[650 * 4], 1.0f);
    // The bottom pole is the section's last row; its v is 1.
    expect_vec3(s.points[1949], Vector3(0, 0, -1.5), "bottom pole");
    expect_uv(s.uvs[1949], Vector2(1, 1), "bottom pole uv");
    EXPECT_EQ(wrongly_wound(s), 0);
}

TEST(GeneratedMeshTest, CylinderCapsAndRings) {
    Ref<CylinderMesh> cylinder = make<CylinderMesh>();
    Surface s = surface_of(cylinder);
    // The side has 6 rows of 65, which is 390 vertices, and each cap adds a centre and a 65-vertex
    // rim. The indices are 5 x 64 x 6 = 1920 for the side and 64 x 3 = 192 for each cap.
    ASSERT_EQ(s.points.size(), 522);
    EXPECT_EQ(s.indices.size(), 2304);
    expect_aabb(cylinder->get_aabb(), Vector3(-1, -1, -1), Vector3(2, 2, 2));
    expect_vec3(s.points[0], Vector3(0, 1, 1), "side, row 0");
    expect_vec3(s.normals[0], Vector3(0, 0, 1), "side normal");
    EXPECT_EQ(s.tangents[0], 1.0f);
    EXPECT_EQ(s.tangents[2], 0.0f);
    // The caps follow the side, so the top centre is vertex 390 and the bottom centre, 66 later,
    // is 456. Their UV discs sit side by side in the lower half of the texture, each with a radius
    // of 0.25.
    expect_vec3(s.points[390], Vector3(0, 1, 0), "top centre");
    expect_uv(s.uvs[390], Vector2(0.25, 0.75), "top centre");
    expect_vec3(s.points[456], Vector3(0, -1, 0), "bottom centre");
    expect_vec3(s.normals[456], Vector3(0, -1, 0), "bottom centre");
    expect_uv(s.uvs[456], Vector2(0.75, 0.75), "bottom centre");
    expect_uv(s.uvs[457], Vector2(0.75, 0.5), "bottom rim, column 0");
    EXPECT_EQ(wrongly_wound(s), 0);

    cylinder->set_top_radius(0); // a cone: no top cap
    s = surface_of(cylinder);
    EXPECT_EQ(s.points.size(), 390 + 66);
    EXPECT_EQ(s.indices.size(), 1920 + 192);
    // With the top cap gone the bottom one moves up to take its place at 390. Its side triangles
    // that touch the tip have no area, and the winding check skips them.
    expect_vec3(s.points[390], Vector3(0, -1, 0), "the only cap is the bottom");
    EXPECT_EQ(wrongly_wound(s), 0);

    // The top radius is restored first so that both caps return and only the ring count differs
    // from the default.
    cylinder->set_top_radius(1);
    cylinder->set_rings(0); // the side is its top and bottom rows
    s = surface_of(cylinder);
    EXPECT_EQ(s.points.size(), 2 * 65 + 132);
    expect_vec3(s.points[65], Vector3(0, -1, 1), "side, row 1");
}

TEST(GeneratedMeshTest, PlaneDefaultsSubdivisionsAndOffset) {
    Ref<PlaneMesh> plane = make<PlaneMesh>();
    Surface s = surface_of(plane);
    ASSERT_EQ(s.points.size(), 4);
    EXPECT_EQ(s.indices.size(), 6);
    expect_vec3(s.points[0], Vector3(1, 0, 1), "first");
    expect_uv(s.uvs[0], Vector2(1, 1), "first");
    expect_vec3(s.points[3], Vector3(-1, 0, -1), "last");
    expect_uv(s.uvs[3], Vector2(0, 0), "last");
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s.normals[i], Vector3(0, 1, 0));
    }
    expect_aabb(plane->get_aabb(), Vector3(-1, 0, -1), Vector3(2, 0, 2));
    EXPECT_EQ(wrongly_wound(s), 0);

    // One subdivision across gives 3 columns and two along the depth give 4 rows: 12 vertices and
    // 2 x 3 quads. Vertices start at the +x, +z corner with UV (1, 1) and both coordinates fall
    // from there, so vertex 4, row 1 and column 1, has (1 - 1/2, 1 - 1/3).
    plane->set_size(Size2(4, 6));
    plane->set_subdivide_width(1);
    plane->set_subdivide_depth(2);
    plane->set_center_offset(Vector3(0, 1, 0));
    s = surface_of(plane);
    EXPECT_EQ(s.points.size(), 12);
    EXPECT_EQ(s.indices.size(), 36);
    expect_vec3(s.points[0], Vector3(2, 1, 3), "first, offset");
    expect_uv(s.uvs[4], Vector2(0.5, 2.0 / 3), "row 1, column 1");
    expect_aabb(plane->get_aabb(), Vector3(-2, 1, -3), Vector3(4, 0, 6));
    EXPECT_EQ(wrongly_wound(s), 0);
    plane->set_subdivide_depth(-2);
    EXPECT_EQ(plane->get_subdivide_depth(), 0);
}

TEST(GeneratedMeshTest, QuadIsSixUnindexedVertices) {
    Ref<QuadMesh> quad = make<QuadMesh>();
    Surface s = surface_of(quad);
    ASSERT_EQ(s.points.size(), 6);
    EXPECT_EQ(s.indices.size(), 0);
    const Vector3 corners[6] = {Vector3(-0.5, -0.5, 0), Vector3(-0.5, 0.5, 0), Vector3(0.5, 0.5, 0),
                                Vector3(-0.5, -0.5, 0), Vector3(0.5, 0.5, 0),  Vector3(0.5, -0.5, 0)};
    const Vector2 uvs[6] = {Vector2(0, 1), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 0), Vector2(1, 1)};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(s.points[i], corners[i]) << i;
        EXPECT_EQ(s.uvs[i], uvs[i]) << i;
        EXPECT_EQ(s.normals[i], Vector3(0, 0, 1)) << i;
        // The surface has no indices, and the winding check would find nothing to test. Numbering
        // the vertices in order lets it see the two triangles.
        s.indices.push_back(i); // for the winding check
    }
    EXPECT_EQ(wrongly_wound(s), 0);
    EXPECT_EQ(quad->surface_get_array_index_len(0), 0);
    expect_aabb(quad->get_aabb(), Vector3(-0.5, -0.5, 0), Vector3(1, 1, 0));

    // Nothing to flip without indices; the offset moves every corner.
    const Array before = quad->get_mesh_arrays();
    quad->set_flip_faces(true);
    const Array after = quad->get_mesh_arrays();
    // The normals must stay as they were: with no indices to reorder, negating them alone would
    // leave them at odds with the winding.
    EXPECT_EQ(PoolVector<Vector3>(after[Mesh::ARRAY_NORMAL])[0], PoolVector<Vector3>(before[Mesh::ARRAY_NORMAL])[0]);
    quad->set_size(Size2(2, 4));
    quad->set_center_offset(Vector3(0, 0, 3));
    expect_aabb(quad->get_aabb(), Vector3(-1, -2, 3), Vector3(2, 4, 0));
}

TEST(GeneratedMeshTest, PrismRidgeSlopesAndSubdivisions) {
    Ref<PrismMesh> prism = make<PrismMesh>();
    Surface s = surface_of(prism);
    // Front and back share 8 vertices, the two slopes another 8 and the bottom has 4. The front
    // and back are one triangle each, the slopes and the bottom one quad each: 2 x 3 + 3 x 6 = 24
    // indices.
    ASSERT_EQ(s.points.size(), 20);
    EXPECT_EQ(s.indices.size(), 24);
    // Row 0 of the front (even indices 0 and 2) is the ridge's front end; of the back, its back end.
    expect_vec3(s.points[0], Vector3(0, 1, 1), "front, row 0");
    expect_vec3(s.points[2], Vector3(0, 1, 1), "front, row 0, column 1");
    expect_vec3(s.points[1], Vector3(0, 1, -1), "back, row 0");
    // In cross-section the right slope runs from (0, 1) to (1, -1), a direction of (1, -2). The
    // perpendicular (2, 1) has length root 5.
    const float root5 = std::sqrt(5.0f);
    expect_vec3(s.normals[8], Vector3(2 / root5, 1 / root5, 0), "right slope");
    expect_vec3(s.normals[9], Vector3(-2 / root5, 1 / root5, 0), "left slope");
    expect_vec3(s.normals[16], Vector3(0, -1, 0), "bottom");
    expect_aabb(prism->get_aabb(), Vector3(-1, -1, -1), Vector3(2, 2, 2));
    EXPECT_EQ(wrongly_wound(s), 0);

    // The ridge lies at x = -1 + 2 * left_to_right on the default prism. At 0 or 1 it stands above
    // an edge of the base and that side's slope is vertical. The value is not clamped: 2 puts the
    // ridge at x = 3, beyond the base, where only the winding is checked.
    struct Case {
        float left_to_right;
        float ridge_x;
        int slope_index; // the slope that stands upright
        Vector3 slope_normal;
    } cases[] = {
        {0, -1, 9, Vector3(-1, 0, 0)},
        {1, 1, 8, Vector3(1, 0, 0)},
        {2, 3, -1, Vector3()},
    };
    for (const Case &c : cases) {
        prism->set_left_to_right(c.left_to_right);
        s = surface_of(prism);
        expect_vec3(s.points[0], Vector3(c.ridge_x, 1, 1), "ridge");
        if (c.slope_index >= 0) {
            expect_vec3(s.normals[c.slope_index], c.slope_normal, "upright slope");
        }
        EXPECT_EQ(wrongly_wound(s), 0) << c.left_to_right;
    }

    // The loop above ends with the ridge at x = 3, so it is centred again before the height is
    // subdivided.
    prism->set_left_to_right(0.5);
    prism->set_subdivide_height(-1);
    EXPECT_EQ(prism->get_subdivide_height(), 0);
    prism->set_subdivide_height(1);
    s = surface_of(prism);
    EXPECT_EQ(s.points.size(), 28);
    // Front and back: one triangle each in the first band, two each in the second.
    EXPECT_EQ(s.indices.size(), 18 + 24 + 6);
    // Row 0 has both of its vertices on the ridge, so a full quad would include a triangle without
    // area. Only one is kept: 2, 6, 4 for the front, and the odd vertices 3, 7, 5 for the back.
    const int first_band[6] = {2, 6, 4, 3, 7, 5};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(s.indices[i], first_band[i]) << i;
    }
    EXPECT_EQ(wrongly_wound(s), 0);
}

TEST(GeneratedMeshTest, PointIsOnePointAtTheOrigin) {
    Ref<PointMesh> point = make<PointMesh>();
    EXPECT_EQ(point->surface_get_primitive_type(0), Mesh::PRIMITIVE_POINTS);
    EXPECT_EQ(point->surface_get_array_len(0), 1);
    EXPECT_EQ(point->surface_get_array_index_len(0), 0);
    // A single point at the origin has a box without size, which equals the default one.
    EXPECT_EQ(point->get_aabb(), AABB());
    // Turning the flip on must leave the lone vertex in place, since there are no indices to
    // reorder.
    point->set_flip_faces(true);
    const PoolVector<Vector3> points = point->get_mesh_arrays()[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0], Vector3());
    EXPECT_TRUE(point->is_class("PrimitiveMesh"));
}

} // namespace
