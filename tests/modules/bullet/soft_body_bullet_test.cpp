/*
 * Drives soft bodies through the physics server in a Bullet space and checks how they are built
 * from a mesh, pinned, stepped, placed, read back and kept out of the wrong space. A typical test
 * makes a body with the fixture's helper, steps the world with run() and reads node positions
 * through the server. Two index spaces meet here: mesh vertices at the same position share one
 * node of the body, so the six-vertex test cloth has four nodes. Bad input is checked by the
 * number and text of the reports it causes as well as by the state it leaves behind.
 */
#include "modules/bullet/soft_body_bullet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/soft_body.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/bullet/bullet_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PS = PhysicsServer;

// A mesh answering whatever arrays it is given: the array mesh refuses bad indices itself, a mesh
// of a script or a library need not.
class RawMesh : public Mesh {
public:
    // Must be resized to Mesh::ARRAY_MAX before use, because the length getters index into it. A
    // slot left unset converts to an empty pool array and so has length 0.
    Array arrays;
    // Claims an index array whatever the slots hold, so a raw mesh passes the format check and
    // reaches the checks on its counts and index values.
    uint32_t format = VisualServer::ARRAY_FORMAT_VERTEX | VisualServer::ARRAY_FORMAT_INDEX;

    int get_surface_count() const override { return 1; }
    int surface_get_array_len(int) const override { return PoolVector3Array(arrays[Mesh::ARRAY_VERTEX]).size(); }
    int surface_get_array_index_len(int) const override { return PoolIntArray(arrays[Mesh::ARRAY_INDEX]).size(); }
    Array surface_get_arrays(int) const override { return arrays; }
    Array surface_get_blend_shape_arrays(int) const override { return Array(); }
    uint32_t surface_get_format(int) const override { return format; }
    PrimitiveType surface_get_primitive_type(int) const override { return PRIMITIVE_TRIANGLES; }
    void surface_set_material(int, const Ref<Material> &) override {}
    Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
    int get_blend_shape_count() const override { return 0; }
    StringName get_blend_shape_name(int) const override { return StringName(); }
    void set_blend_shape_name(int, const StringName &) override {}
    AABB get_aabb() const override { return AABB(); }
};

// Meshes need a visual server; soft worlds are chosen by a project setting.
class BulletSoftBodyTest : public BulletPhysicsServerTest {
protected:
    // Stays null when settings already existed, so TearDown deletes only the object that SetUp
    // made.
    ProjectSettings *own_settings = nullptr;
    VisualServerRaster *vs = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings);
        }
        // The dummy rasterizer is made current before the visual server is constructed, so the
        // server works without a graphics device.
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        BulletPhysicsServerTest::SetUp();
    }
    // Undoes SetUp in reverse: the physics side goes first, while the visual server and the
    // project settings it was started with are still there.
    void TearDown() override {
        BulletPhysicsServerTest::TearDown();
        vs->finish();
        memdelete(vs);
        if (own_settings) {
            memdelete(own_settings);
        }
    }

    // Two triangles sharing an edge in the XZ plane, the shared corners given twice (a seam):
    // six vertices, four positions.
    static PoolVector3Array seamed_vertices() {
        // Vertex 3 repeats vertex 2 and vertex 4 repeats vertex 1, so vertices 0 to 5 belong to
        // nodes 0, 1, 2, 2, 1 and 3.
        PoolVector3Array v;
        for (const Vector3 &p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 1),
                                 Vector3(1, 0, 0), Vector3(1, 0, 1)}) {
            v.push_back(p);
        }
        return v;
    }
    // Makes a mesh with one triangle surface and one upward normal per vertex. With p_indexed
    // false the index slot stays unset and p_indices is ignored, which gives a surface without the
    // index format bit.
    static Ref<ArrayMesh> mesh_of(const PoolVector3Array &p_vertices, const PoolIntArray &p_indices,
                                  bool p_indexed = true) {
        Array arrays;
        EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
        arrays[Mesh::ARRAY_VERTEX] = p_vertices;
        PoolVector3Array normals;
        for (int i = 0; i < p_vertices.size(); i++) {
            normals.push_back(Vector3(0, 1, 0));
        }
        arrays[Mesh::ARRAY_NORMAL] = normals;
        if (p_indexed) {
            arrays[Mesh::ARRAY_INDEX] = p_indices;
        }
        Ref<ArrayMesh> mesh;
        mesh.instance();
        // Keeping the attributes interleaved puts a vertex's position and normal side by side, so
        // the position of vertex i can be found at i times the stride.
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), Mesh::ARRAY_FLAG_KEEP_INTERLEAVED);
        return mesh;
    }
    static PoolIntArray indices(std::initializer_list<int> p_values) {
        PoolIntArray a;
        for (int i : p_values) {
            a.push_back(i);
        }
        return a;
    }
    // Passes both arrays on unchecked, so indices such as -1 or 6 for six vertices reach the soft
    // body code itself.
    static Ref<Mesh> raw_mesh(const PoolVector3Array &p_vertices, const PoolIntArray &p_indices) {
        Ref<RawMesh> mesh;
        mesh.instance();
        EXPECT_EQ(mesh->arrays.resize(Mesh::ARRAY_MAX), OK);
        mesh->arrays[Mesh::ARRAY_VERTEX] = p_vertices;
        mesh->arrays[Mesh::ARRAY_INDEX] = p_indices;
        return mesh;
    }
    static Ref<ArrayMesh> cloth() { return mesh_of(seamed_vertices(), indices({0, 1, 2, 3, 4, 5})); }

    // The transform comes last because it places nodes that setting the mesh has built: rest node
    // (1, 0, 1) moved by (0, 5, 0) ends at (1, 5, 1).
    RID soft_body(const Ref<Mesh> &p_mesh, const Vector3 &p_at) {
        const RID b = ps->soft_body_create(false);
        ps->soft_body_set_space(b, space);
        ps->soft_body_set_mesh(b, p_mesh);
        ps->soft_body_set_transform(b, Transform(Basis(), p_at));
        return b;
    }
    // p_node counts the body's nodes and not the mesh's vertices: for the cloth the valid range is
    // 0 to 3.
    Vector3 node(RID p_body, int p_node) { return ps->soft_body_get_point_global_position(p_body, p_node); }
};

// Pins both ends of the edge at z = 0, so the far edge can only swing below it, then releases the
// pins to show that nothing else was holding the body.
TEST_F(BulletSoftBodyTest, PinnedPointsHoldWhileTheRestFalls) {
    const RID b = soft_body(cloth(), Vector3(0, 5, 0));
    // Nodes in position order: (0, 0, 0), (1, 0, 0), (0, 0, 1), (1, 0, 1).
    EXPECT_EQ(node(b, 3), Vector3(1, 5, 1));
    ps->soft_body_pin_point(b, 0, true);
    ps->soft_body_pin_point(b, 1, true);
    EXPECT_TRUE(ps->soft_body_is_point_pinned(b, 0));
    EXPECT_FALSE(ps->soft_body_is_point_pinned(b, 3));
    // A second of free fall under earthlike gravity is about 4.9 units and would bring node 3 from
    // y = 5 close to 0. The bounds 3.5 and 4.5 therefore tell hanging from both falling and
    // standing still.
    run(1.0f);
    EXPECT_TRUE(node(b, 0).is_equal_approx(Vector3(0, 5, 0)));
    EXPECT_TRUE(node(b, 1).is_equal_approx(Vector3(1, 5, 0)));
    EXPECT_LT(node(b, 3).y, 4.5f); // hanging from the pinned edge
    EXPECT_GT(node(b, 3).y, 3.5f); // not falling freely: the edges are about a unit long

    // Unpinned, the pins go too: everything falls.
    ps->soft_body_remove_all_pinned_points(b);
    EXPECT_FALSE(ps->soft_body_is_point_pinned(b, 0));
    run(1.0f);
    EXPECT_LT(node(b, 0).y, 4.0f);
}

// Pins and settings are kept by the server's object apart from the Bullet body, so they can be
// given before any mesh and are applied whenever a mesh builds the body.
TEST_F(BulletSoftBodyTest, PinsAndSettingsOutliveRebuilds) {
    const RID b = ps->soft_body_create(false);
    ps->soft_body_pin_point(b, 1, true); // before any mesh: stored
    ps->soft_body_pin_point(b, 7, true); // a node the mesh will not have
    EXPECT_TRUE(ps->soft_body_is_point_pinned(b, 7));
    EXPECT_EQ(ps->soft_body_get_simulation_precision(b), 5);
    EXPECT_EQ(ps->soft_body_get_total_mass(b), 1.0f);
    EXPECT_EQ(ps->soft_body_get_linear_stiffness(b), 0.5f);
    EXPECT_EQ(ps->soft_body_get_damping_coefficient(b), 0.01f);
    // A mass of zero or less is refused and the previous value, here the default 1, stays.
    for (float bad : {0.0f, -3.0f}) {
        ps->soft_body_set_total_mass(b, bad);
        EXPECT_EQ(ps->soft_body_get_total_mass(b), 1.0f);
    }
    ps->soft_body_set_total_mass(b, 4.0f);
    ps->soft_body_set_simulation_precision(b, 9);
    ps->soft_body_set_volume_stiffness(b, 0.25f);

    ps->soft_body_set_space(b, space);
    const Ref<ArrayMesh> mesh = cloth();
    // Started just before the mesh is set, so that the reports of the earlier refused masses are
    // not counted as reports of the build.
    ReportCounter reports;
    ps->soft_body_set_mesh(b, mesh);
    ASSERT_EQ(reports.count(), 1); // the pin on node 7 is skipped, and kept
    EXPECT_EQ(reports.error(0),
              "Condition \"0 > node_index || bt_soft_body->m_nodes.size() <= node_index\" is true. Continuing.");
    EXPECT_TRUE(ps->soft_body_is_point_pinned(b, 1));
    EXPECT_EQ(ps->soft_body_get_simulation_precision(b), 9);
    EXPECT_EQ(ps->soft_body_get_volume_stiffness(b), 0.25f);
    // The server's RIDs hold their objects.
    const btSoftBody *built = static_cast<SoftBodyBullet *>(b.get_data())->get_bt_soft_body();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->m_nodes.size(), 4);
    EXPECT_EQ(built->m_cfg.viterations, 9);
    EXPECT_EQ(built->m_materials[built->m_materials.size() - 1]->m_kVST, 0.25f); // the one appended
    // The nodes get 4 / 4 = 1 each, and pinned node 1 has no mass in Bullet's sum, which leaves 3.
    EXPECT_NEAR(built->getTotalMass(), 3.0f, 1e-5f); // 4 spread over four nodes, one of them pinned

    // The same mesh again rebuilds from the rest shape, pins and settings applied again.
    ps->soft_body_set_transform(b, Transform(Basis(), Vector3(0, 5, 0)));
    // Half a second of simulation moves the unpinned nodes away from the rest shape, so the
    // rebuild below has something to reset.
    run(0.5f);
    reports.clear();
    ps->soft_body_set_mesh(b, mesh);
    // The height is 0 and not 5, so a rebuild drops the placement together with the motion. A
    // caller who wants the body elsewhere must set the transform again.
    EXPECT_EQ(node(b, 3), Vector3(1, 0, 1));
    EXPECT_TRUE(ps->soft_body_is_point_pinned(b, 1));
}

// Each case fails a different check on the mesh. A refused mesh must leave no Bullet body at all,
// since one built from part of the data would carry indices that fit neither mesh nor nodes.
TEST_F(BulletSoftBodyTest, MeshesThatCannotMakeABodyAreRefusedWhole) {
    struct Case {
        const char *name;
        Ref<Mesh> mesh;
        std::string error;
    } cases[] = {
            {"no index array", mesh_of(seamed_vertices(), PoolIntArray(), false),
             "Condition \"!(soft_mesh->surface_get_format(0) & VisualServer::ARRAY_FORMAT_INDEX)\" is true."},
            {"an index past the vertices", raw_mesh(seamed_vertices(), indices({0, 1, 2, 3, 4, 6})),
             "Index index[i] = 6 is out of bounds (vertex_count = 6)."},
            {"a negative index", raw_mesh(seamed_vertices(), indices({0, 1, -1})),
             "Index index[i] = -1 is out of bounds (vertex_count = 6)."},
            {"two indices", raw_mesh(seamed_vertices(), indices({0, 1})),
             "Condition \"index_count < 3\" is true."},
            {"no vertices", raw_mesh(PoolVector3Array(), indices({0, 1, 2})),
             "Condition \"vertex_count < 1\" is true."},
            {"no surface", Ref<ArrayMesh>(memnew(ArrayMesh)),
             "Condition \"soft_mesh->get_surface_count() < 1\" is true."},
    };
    for (const Case &c : cases) {
        // A fresh body per case keeps a refusal from being confused with what an earlier case
        // left.
        const RID b = ps->soft_body_create(false);
        ps->soft_body_set_space(b, space);
        ReportCounter reports;
        ps->soft_body_set_mesh(b, c.mesh);
        ASSERT_GE(reports.count(), 1) << c.name;
        // Compares the last report because more than one may be given; the last is the one that
        // names the reason for the refusal.
        EXPECT_EQ(reports.error(reports.count() - 1), c.error) << c.name;
        EXPECT_EQ(static_cast<SoftBodyBullet *>(b.get_data())->get_bt_soft_body(), nullptr) << c.name;
        // Without a Bullet body a node's position is answered with the zero vector.
        EXPECT_EQ(node(b, 0), Vector3()) << c.name;
        ps->free(b);
    }
}

// Writes a simulated body into a visual buffer and checks the way from nodes back to mesh
// vertices, then repeats the update with a buffer that is too small.
TEST_F(BulletSoftBodyTest, SeamVerticesShareTheirNodeInTheVisualUpdate) {
    const Ref<ArrayMesh> mesh = cloth();
    const RID b = soft_body(mesh, Vector3(0, 5, 0));
    // One pinned corner gives a vertex whose final position is known exactly, while the others
    // move freely.
    ps->soft_body_pin_point(b, 0, true);
    run(0.5f);
    SoftBodyVisualBuffer sink;
    sink.prepare(mesh->get_rid(), 0);
    ASSERT_TRUE(sink.is_ready());
    ASSERT_EQ(sink.get_vertex_count(), 6);
    // The update has to run between begin_write and end_write, and the bytes are fetched after the
    // write has ended.
    sink.begin_write();
    ps->soft_body_update_visual_server(b, &sink);
    sink.end_write();
    const PoolVector<uint8_t> bytes = sink.get_vertex_bytes();
    // Reads three floats from the start of the vertex's stride; the rest of the stride holds the
    // other attributes and is skipped. memcpy avoids reading floats through a byte pointer.
    auto position = [&](int p_vertex) {
        float f[3];
        memcpy(f, bytes.read().ptr() + p_vertex * sink.get_vertex_stride(), sizeof(f));
        return Vector3(f[0], f[1], f[2]);
    };
    // Exact equality holds even after simulation because both vertices take their position from
    // one node; a seam with two nodes would drift apart.
    EXPECT_EQ(position(1), position(4));
    EXPECT_EQ(position(2), position(3));
    EXPECT_EQ(position(1), node(b, 1));
    // Vertex 5 is the fourth distinct position, hence node 3.
    EXPECT_EQ(position(5), node(b, 3));
    EXPECT_EQ(position(0), Vector3(0, 5, 0));
    // The mesh-space offsets are each vertex's own.
    EXPECT_EQ(ps->soft_body_get_point_offset(b, 4), Vector3(1, 0, 0));
    // This index counts mesh vertices, so 4 is valid above although the body has only four nodes,
    // while 9 lies past the six vertices and gives zero.
    EXPECT_EQ(ps->soft_body_get_point_offset(b, 9), Vector3());

    // A sink over fewer vertices than the body was built from takes nothing.
    PoolVector3Array three;
    for (int i = 0; i < 3; i++) {
        // A position far from the body, so that anything written into the short buffer would show.
        three.push_back(Vector3(9, 9, 9));
    }
    const Ref<ArrayMesh> smaller = mesh_of(three, indices({0, 1, 2}));
    SoftBodyVisualBuffer short_sink;
    short_sink.prepare(smaller->get_rid(), 0);
    ASSERT_EQ(short_sink.get_vertex_count(), 3);
    ReportCounter reports;
    short_sink.begin_write();
    ps->soft_body_update_visual_server(b, &short_sink);
    short_sink.end_write();
    // The whole update is refused with one report, not one for every vertex that does not fit.
    EXPECT_EQ(reports.count(), 1);
    float first[3];
    memcpy(first, short_sink.get_vertex_bytes().read().ptr(), sizeof(first));
    EXPECT_EQ(first[0], 9.0f); // untouched
}

// Replaces the surface inside a mesh that a body is already built from. The body has to notice
// that six vertices became three before it places anything by its old layout.
TEST_F(BulletSoftBodyTest, ATransformAfterTheSurfaceShrankBuildsAgain) {
    Ref<ArrayMesh> mesh = cloth();
    const RID b = soft_body(mesh, Vector3(0, 5, 0));
    PoolVector3Array three;
    three.push_back(Vector3(0, 0, 0));
    three.push_back(Vector3(2, 0, 0));
    three.push_back(Vector3(0, 0, 2));
    Array arrays;
    ASSERT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    arrays[Mesh::ARRAY_VERTEX] = three;
    arrays[Mesh::ARRAY_INDEX] = indices({0, 1, 2});
    mesh->surface_remove(0);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
    // Counting begins after the surface was replaced, so the one report belongs to setting the
    // transform.
    ReportCounter reports;
    ps->soft_body_set_transform(b, Transform(Basis(), Vector3(0, 7, 0)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "The soft body's mesh changed since it was built; it is built again.");
    EXPECT_EQ(node(b, 1), Vector3(2, 7, 0)); // the new surface, placed
    EXPECT_EQ(static_cast<SoftBodyBullet *>(b.get_data())->get_bt_soft_body()->m_nodes.size(), 3);
}

// Puts a body into a space without soft body support, then checks that freeing a space before its
// bodies leaves the bodies usable and free to go.
TEST_F(BulletSoftBodyTest, AWorldThatIsNotSoftKeepsTheBodyOut) {
    // The setting decides the kind of a space when it is created, so it is switched off for this
    // one call and on again right after.
    ProjectSettings::get_singleton()->set_setting("physics/3d/active_soft_world", false);
    const RID plain = ps->space_create();
    ProjectSettings::get_singleton()->set_setting("physics/3d/active_soft_world", true);
    ps->space_set_active(plain, true);
    // The mesh and transform are set before any space, which shows that a body can be built and
    // placed without one.
    const RID b = ps->soft_body_create(false);
    ps->soft_body_set_mesh(b, cloth());
    ps->soft_body_set_transform(b, Transform(Basis(), Vector3(0, 5, 0)));
    {
        ReportCounter reports;
        ps->soft_body_set_space(b, plain);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "This soft body can't be added to non soft world");
        EXPECT_EQ(reports.last().function, "add_soft_body");
    }
    // The server still records the space although its world refused the body, so this getter does
    // not tell whether the body is simulated.
    EXPECT_EQ(ps->soft_body_get_space(b), plain);
    run(0.5f);
    EXPECT_EQ(node(b, 3), Vector3(1, 5, 1)); // not simulated

    // Freeing a space leaves its soft bodies without one.
    const RID soft = soft_body(cloth(), Vector3(0, 5, 0));
    ps->free(space);
    EXPECT_EQ(ps->soft_body_get_space(soft), RID());
    ps->free(plain);
    EXPECT_EQ(ps->soft_body_get_space(b), RID());
    // Both spaces are gone by now; a body that still pointed to one would have to remove itself
    // from it when freed.
    ReportCounter reports;
    ps->free(soft);
    ps->free(b);
    EXPECT_EQ(reports.count(), 0);
    // The test freed the fixture's own space, so a new one is stored for the teardown to find a
    // live RID.
    space = ps->space_create();
}

// Keeps a running count: two reports for the pin, one for the query, one for the move and one for
// the position make five.
TEST_F(BulletSoftBodyTest, OutOfRangePointsAreReportedAndChangeNothing) {
    const RID b = soft_body(cloth(), Vector3(0, 5, 0));
    ReportCounter reports;
    ps->soft_body_pin_point(b, 4, true); // two reports: the pin, then the mass
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(ps->soft_body_is_point_pinned(b, 4)); // a third
    ps->soft_body_move_point(b, -1, Vector3());
    EXPECT_EQ(ps->soft_body_get_vertex_position(b, 4), Vector3());
    EXPECT_EQ(reports.count(), 5);
    // Index 2 is valid, so the node moves without a report, and the new position can be read at
    // once without a step.
    ps->soft_body_move_point(b, 2, Vector3(0, 9, 0));
    EXPECT_EQ(node(b, 2), Vector3(0, 9, 0));
    reports.clear();
    ps->soft_body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector3());
    ASSERT_EQ(reports.count(), 1);
    // The unsupported state gives a warning and not an error, so the kind of report is checked
    // along with its text.
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.error(0), "soft_body_state is not implemented yet in Bullet backend.");
}

} // namespace
