/*
 * Drives a soft body through its properties, pin calls, mesh and collision setters, then checks
 * what it stores, draws and reports. The scene-based tests share a fixture that places the body
 * and an anchor node side by side, and they call the frame callback directly instead of rendering
 * a frame. Pinned points are followed from the point list to the per-entry attachment fields and
 * back, and the mesh from assignment to the node's own copy and its vertex buffer. The last two
 * tests need no scene tree. Expected errors are counted by a report counter that must be alive
 * before the failing call.
 */
#include "scene/3d/soft_body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/object/message_queue.h"
#include "scene/3d/physics_body.h"
#include "servers/visual_server.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A triangle at z = 0, with normals unless p_normals is false; p_surfaces copies of it.
Ref<ArrayMesh> triangle_mesh(bool p_normals = true, int p_surfaces = 1) {
    PoolVector3Array vertices;
    vertices.push_back(Vector3(0, 0, 0));
    vertices.push_back(Vector3(1, 0, 0));
    vertices.push_back(Vector3(0, 1, 0));
    PoolVector3Array normals;
    for (int i = 0; i < 3; i++) {
        normals.push_back(Vector3(0, 0, 1));
    }
    Array arrays;
    // The array needs its full size first, because the slots below are assigned by index rather
    // than appended.
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    if (p_normals) {
        arrays[Mesh::ARRAY_NORMAL] = normals;
    }
    Ref<ArrayMesh> mesh;
    mesh.instance();
    for (int i = 0; i < p_surfaces; i++) {
        // No format flags are requested, so the keep-interleaved flag checked later on the node's
        // copy was not asked for here.
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    }
    return mesh;
}

Array array_of(std::initializer_list<int> p_values) {
    Array array;
    for (int value : p_values) {
        EXPECT_EQ(array.push_back(value), OK);
    }
    return array;
}

// Turns the property value into a standard vector so that a mismatch in order, length or content
// fails one comparison. An empty array gives an empty vector.
std::vector<int> ints(const Variant &p_array) {
    const Array array = p_array;
    std::vector<int> out;
    for (int i = 0; i < array.size(); i++) {
        out.push_back(array[i]);
    }
    return out;
}

// The body draws through this signal connection, so its presence tells whether drawing is on
// without waiting for a frame.
bool draws_soft_mesh(SoftBody *p_body) {
    return VisualServer::get_singleton()->is_connected("frame_pre_draw", p_body, "_draw_soft_mesh");
}

// A soft body and an attachment node beside it, both under the root.
class SoftBodyTest : public SceneTreeTest {
protected:
    SoftBody *body = nullptr;
    Spatial *anchor = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        body = memnew(SoftBody);
        body->set_name("Cloth");
        anchor = memnew(Spatial);
        anchor->set_name("Anchor");
        // The three axes differ and there is no rotation, so a point at the origin has the offset
        // (0, 0, 0) - (1, 2, 3) = (-1, -2, -3) in this node's frame. A swapped axis or sign would
        // show.
        anchor->set_translation(Vector3(1, 2, 3));
        // The anchor is a sibling of the body, which is why the tests reach it as "../Anchor".
        root()->add_child(anchor);
        root()->add_child(body);
    }
};

TEST_F(SoftBodyTest, PinningStoresOneEntryPerPointWithItsAttachmentAndOffset) {
    EXPECT_FALSE(body->is_point_pinned(5));
    EXPECT_FALSE(body->is_point_pinned(-1));
    body->set_point_pinned(5, true);
    // Pinning the same point again fills in the attachment of the existing entry; a second entry
    // would make the list {5, 5}.
    body->set_point_pinned(5, true, NodePath("../Anchor"));
    EXPECT_TRUE(body->is_point_pinned(5));
    EXPECT_EQ(ints(body->get("pinned_points")), std::vector<int>{5});
    EXPECT_EQ(body->get("attachments/0/spatial_attachment_path").operator NodePath(), NodePath("../Anchor"));
    // The point's server position (the origin with the built-in server) in the anchor's frame.
    EXPECT_EQ(body->get("attachments/0/offset").operator Vector3(), Vector3(-1, -2, -3));

    // With {5, 7} stored, unpinning 5 removes the first entry, so the test would notice if the
    // last one were dropped instead.
    body->set_point_pinned(7, true);
    body->set_point_pinned(5, false);
    EXPECT_FALSE(body->is_point_pinned(5));
    EXPECT_EQ(ints(body->get("pinned_points")), std::vector<int>{7});
    body->set_point_pinned(5, false); // not pinned: nothing happens
    EXPECT_EQ(ints(body->get("pinned_points")), std::vector<int>{7});
}

TEST_F(SoftBodyTest, ThePinnedPointPropertiesRestoreTheListAsASceneFileStoresIt) {
    bool valid = false;
    // The list goes first because it creates the entries that the "attachments/N" names index.
    body->set("pinned_points", array_of({3, 7}), &valid);
    EXPECT_TRUE(valid);
    // Each entry gets just one of its fields, so a write that reached the wrong entry would show
    // in the reads below.
    body->set("attachments/1/spatial_attachment_path", NodePath("../Anchor"), &valid);
    EXPECT_TRUE(valid);
    body->set("attachments/0/offset", Vector3(0, 1, 0), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(ints(body->get("pinned_points")), (std::vector<int>{3, 7}));
    EXPECT_EQ(body->get("attachments/0/spatial_attachment_path").operator NodePath(), NodePath());
    EXPECT_EQ(body->get("attachments/1/spatial_attachment_path").operator NodePath(), NodePath("../Anchor"));
    EXPECT_EQ(body->get("attachments/0/offset").operator Vector3(), Vector3(0, 1, 0));
    EXPECT_EQ(body->get("attachments/1/point_index").operator int(), 7);

    // Names outside the list are not the soft body's, and "point_index" is written through the list.
    const char *refused[] = {"attachments/2/offset", "attachments/-1/offset", "attachments/0/nothing",
                             "attachments/0"};
    // With two entries, index 2 is the first one past the end. The rejected value differs from the
    // stored offset (0, 1, 0), so a write that slipped through would be caught after the loop.
    for (const char *name : refused) {
        body->set(name, Vector3(9, 9, 9), &valid);
        EXPECT_FALSE(valid) << name;
        (void)body->get(name, &valid);
        EXPECT_FALSE(valid) << name;
    }
    EXPECT_EQ(body->get("attachments/0/offset").operator Vector3(), Vector3(0, 1, 0));
    body->set("attachments/0/point_index", 5);
    EXPECT_EQ(ints(body->get("pinned_points")), (std::vector<int>{3, 7}));

    // The property list names every entry's three fields after the list itself.
    List<PropertyInfo> properties;
    body->get_property_list(&properties);
    std::vector<std::string> tail;
    bool listed = false;
    // Seven names are one list plus two entries of three fields. Once the list is found, every
    // following name is collected, so a foreign property in between would fail the comparison.
    for (const List<PropertyInfo>::Element *e = properties.front(); e && tail.size() < 7; e = e->next()) {
        listed = listed || e->get().name == "pinned_points";
        if (listed) {
            tail.push_back(text(e->get().name));
        }
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"pinned_points", "attachments/0/point_index",
                                              "attachments/0/spatial_attachment_path", "attachments/0/offset",
                                              "attachments/1/point_index", "attachments/1/spatial_attachment_path",
                                              "attachments/1/offset"}));
}

TEST_F(SoftBodyTest, RewritingTheListKeepsUnchangedEntriesAndEveryListedPointPinned) {
    body->set("pinned_points", array_of({4, 9}));
    body->set("attachments/1/spatial_attachment_path", NodePath("../Anchor"));
    body->set("pinned_points", array_of({4, 9, 11}));
    // The unchanged entry keeps its attachment.
    EXPECT_EQ(body->get("attachments/1/spatial_attachment_path").operator NodePath(), NodePath("../Anchor"));

    // Going from {4, 9, 11} to {9, 4} reorders and shrinks at once. Point 4 leaves slot 0 but
    // returns in slot 1, so releasing a slot's old point must not unpin one that is still listed.
    body->set("pinned_points", array_of({9, 4}));
    EXPECT_EQ(ints(body->get("pinned_points")), (std::vector<int>{9, 4}));
    EXPECT_EQ(body->get("attachments/0/point_index").operator int(), 9);
    EXPECT_EQ(body->get("attachments/1/point_index").operator int(), 4);
    EXPECT_FALSE(body->is_point_pinned(11));

    body->set("pinned_points", array_of({9}));
    EXPECT_EQ(ints(body->get("pinned_points")), std::vector<int>{9});
    EXPECT_FALSE(body->is_point_pinned(4));
}

// The attachment is held by id: once it is freed, a re-resolution reports it missing (a stale
// pointer would pass as set) and the frame's point moves skip it instead of reading freed memory.
TEST_F(SoftBodyTest, AFreedAttachmentIsReportedMissingAndNeverTouched) {
    body->set_mesh(triangle_mesh());
    body->set_point_pinned(4, true, NodePath("../Anchor"));
    // The entry moves to point 6 with an empty path: it keeps the anchor as its attachment.
    body->set("pinned_points", array_of({6}));
    EXPECT_EQ(body->get("attachments/0/spatial_attachment_path").operator NodePath(), NodePath());
    memdelete(anchor);
    // Cleared so that the fixture does not keep a pointer to the freed node.
    anchor = nullptr;

    ReportCounter reports;
    body->_draw_soft_mesh();
    // An assertion rather than an expectation, since reading the last report makes sense only if
    // there is one.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error,
              "Spatial node not defined in the pinned point, this is undefined behavior for SoftBody!");
    body->_draw_soft_mesh(); // the cache is clean now: no report, nothing moved
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(SoftBodyTest, TheNodeOwnsACopyOfSurfaceZeroAndDrawsWhilePhysicsIsOn) {
    EXPECT_FALSE(draws_soft_mesh(body)); // no mesh

    // Two surfaces, so that a count of one on the owned mesh proves that just the first was
    // copied.
    Ref<ArrayMesh> mesh = triangle_mesh(true, 2);
    Ref<SpatialMaterial> material;
    material.instance();
    mesh->surface_set_material(0, material);
    // The mesh is assigned while the body is outside the tree; the copy and the signal connection
    // are checked once it has entered again.
    root()->remove_child(body);
    body->set_mesh(mesh);
    root()->add_child(body);
    Ref<ArrayMesh> owned = body->get_mesh();
    ASSERT_TRUE(owned.is_valid());
    EXPECT_NE(owned, mesh);
    EXPECT_EQ(owned->get_surface_count(), 1);
    EXPECT_EQ(owned->surface_get_material(0), material);
    EXPECT_TRUE(owned->surface_get_format(0) & VisualServer::ARRAY_FLAG_KEEP_INTERLEAVED);
    EXPECT_TRUE(draws_soft_mesh(body));

    // The first frame prepares the buffer and puts the node at the top level at the identity.
    body->set_translation(Vector3(0, 5, 0));
    body->_draw_soft_mesh();
    EXPECT_TRUE(body->get_visual_buffer().is_ready());
    EXPECT_EQ(body->get_visual_buffer().get_mesh_rid(), owned->get_rid());
    // The top-level switch and the identity transform are checked after the queue has run, so
    // deferred calls have taken effect. The translation set above makes the reset a visible
    // change.
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(body->is_set_as_toplevel());
    EXPECT_EQ(body->get_transform(), Transform());

    body->set_physics_enabled(false);
    EXPECT_FALSE(draws_soft_mesh(body));
    body->set_physics_enabled(true);
    EXPECT_TRUE(draws_soft_mesh(body));
    EXPECT_EQ(body->get_mesh(), owned); // already its own: not copied again
}

// A surface whose positions and normals have different strides cannot be written: the buffer
// must stay unprepared (not count as ready with stale offsets) and the frame write is skipped.
TEST_F(SoftBodyTest, AFailedPreparationLeavesTheBufferUnpreparedAndRetries) {
    // Leaving out the normals is what makes the two strides differ.
    body->set_mesh(triangle_mesh(false));
    ReportCounter reports;
    body->_draw_soft_mesh();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0),
              "Condition \"surface_strides[VisualServer::ARRAY_VERTEX] != surface_strides[VisualServer::ARRAY_NORMAL]\" "
              "is true.");
    EXPECT_FALSE(body->get_visual_buffer().is_ready());
    // Without the flush, a top-level change still waiting in the queue would go unnoticed by the
    // next check.
    MessageQueue::get_singleton()->flush();
    EXPECT_FALSE(body->is_set_as_toplevel()); // not simulating
    body->_draw_soft_mesh();
    EXPECT_EQ(reports.count(), 2); // tried again, not taken as ready
}

TEST(SoftBodyVisualBufferTest, WritesStayInsideTheBuffer) {
    Ref<ArrayMesh> mesh = triangle_mesh();
    SoftBodyVisualBuffer buffer;
    {
        ReportCounter reports;
        // The same buffer is prepared again below, which shows that a failed attempt does not
        // prevent a later one.
        buffer.prepare(RID(), 0);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_FALSE(buffer.is_ready());
    }
    buffer.prepare(mesh->get_rid(), 0);
    ASSERT_TRUE(buffer.is_ready());
    const uint32_t stride = buffer.get_vertex_stride();
    // A position takes three 4-byte floats, the 12 bytes read back at the end.
    ASSERT_GE(stride, 12u);
    ASSERT_EQ(buffer.get_vertex_bytes().size(), int(3 * stride));

    ReportCounter reports;
    buffer.set_vertex(0, Vector3(7, 7, 7)); // not writing
    EXPECT_EQ(reports.count(), 1);
    buffer.begin_write();
    buffer.set_vertex(2, Vector3(4, 5, 6));
    buffer.set_normal(2, Vector3(0, 1, 0));
    EXPECT_EQ(reports.count(), 1);
    // Index 3 is the first past the end. For 1 << 30, a byte offset kept in 32 bits would wrap:
    // times a stride of 12 it is 3 * 2^32, which becomes 0 and would land on vertex 0. The range
    // check therefore has to be on the index, not on a wrapped offset.
    for (int vertex : {3, -1, 1 << 30}) {
        buffer.set_vertex(vertex, Vector3(9, 9, 9));
        buffer.set_normal(vertex, Vector3(0, 1, 0));
    }
    // One report from the write before begin_write, plus two for each of the three bad indices.
    EXPECT_EQ(reports.count(), 7);
    buffer.end_write();
    buffer.upload();

    // The local array keeps the bytes alive while the read access points into them.
    const PoolVector<uint8_t> bytes = buffer.get_vertex_bytes();
    PoolVector<uint8_t>::Read read = bytes.read();
    float position[3];
    memcpy(position, read.ptr() + 2 * stride, sizeof(position));
    EXPECT_EQ(position[0], 4.0f);
    EXPECT_EQ(position[1], 5.0f);
    EXPECT_EQ(position[2], 6.0f);
    memcpy(position, read.ptr(), sizeof(position));
    EXPECT_EQ(position[0], 0.0f); // vertex 0 untouched
}

TEST(SoftBodyCollisionTest, BitsOutsideTheMaskAndNonBodiesAreRefused) {
    SoftBody body;
    body.set_collision_mask_bit(31, true);
    // Bit 31 is 0x80000000, and bit 0 is already set by default, which gives 0x80000001.
    EXPECT_EQ(body.get_collision_mask(), 0x80000001u);
    EXPECT_TRUE(body.get_collision_mask_bit(31));
    body.set_collision_layer_bit(0, false);
    EXPECT_EQ(body.get_collision_layer(), 0u);

    ReportCounter reports;
    for (int bit : {32, -1}) {
        body.set_collision_mask_bit(bit, true);
        body.set_collision_layer_bit(bit, true);
        EXPECT_FALSE(body.get_collision_mask_bit(bit));
    }
    // Each of the two bad bits reports three times: mask setter, layer setter and mask getter. The
    // first two reports thus belong to bit 32.
    EXPECT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.reports()[0].message, "Collision mask bit must be between 0 and 31 inclusive.");
    EXPECT_EQ(reports.reports()[1].message, "Collision layer bit must be between 0 and 31 inclusive.");
    EXPECT_EQ(body.get_collision_mask(), 0x80000001u);
    EXPECT_EQ(body.get_collision_layer(), 0u);

    reports.clear();
    Spatial not_a_body;
    body.add_collision_exception_with(nullptr);
    body.add_collision_exception_with(&not_a_body);
    body.remove_collision_exception_with(&not_a_body);
    EXPECT_EQ(reports.count(), 3);
    // Index 1 is the report for the plain spatial node, as the null argument was reported first.
    EXPECT_EQ(reports.reports()[1].message, "Collision exception only works between two CollisionObject.");
}

} // namespace
