/*
 * Runs the origin, camera, controller and anchor nodes against an ARVRServer, with trackers and a
 * fake head-mounted device supplied by the tests. Data flows from a tracker or interface through
 * the server to the nodes, which pick it up while a frame is processed, so a test changes the
 * source, calls frame() and then reads the node. The server is a singleton that can outlive a
 * test, so trackers, interfaces and the world scale are taken back afterwards.
 */
#include "scene/3d/arvr_nodes.h"

#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A device whose head pose the test sets, with the identity projection.
class HeadInterface : public ARVRInterface {
    VXCLASS(HeadInterface, ARVRInterface);

public:
    Transform head;
    // Kept in order of arrival, so back() is the latest one.
    std::vector<int> notifications;

    StringName get_name() const override { return "Head"; }
    int get_capabilities() const override { return ARVR_MONO; }
    // Ready from the start, so a test can make it primary without calling initialize().
    bool is_initialized() const override { return true; }
    bool initialize() override { return true; }
    void uninitialize() override {}
    Size2 get_render_targetsize() override { return Size2(64, 32); }
    bool is_stereo() override { return false; }
    // The head pose is applied within p_cam_transform, so an identity there gives back head
    // itself.
    Transform get_transform_for_eye(Eyes, const Transform &p_cam_transform) override { return p_cam_transform * head; }
    CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
    void commit_for_eye(Eyes, RID, const Rect2 &) override {}
    void process() override {}
    void notification(int p_what) override { notifications.push_back(p_what); }
};

class ARVRNodesTest : public SceneTreeTest {
protected:
    ARVRServer *own_server = nullptr; // when the binary runs without one
    ARVROrigin *origin = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // The server is made before the origin, since the nodes reach it through the singleton.
        if (!ARVRServer::get_singleton()) {
            own_server = memnew(ARVRServer);
        }
        origin = memnew(ARVROrigin);
        origin->set_name("Origin");
        root()->add_child(origin);
    }
    void TearDown() override {
        // The tree goes first, so its nodes are gone before the server they use is deleted.
        SceneTreeTest::TearDown();
        if (own_server) {
            memdelete(own_server);
        } else {
            // A server that was there before the test lives on, so the scale set by a test must
            // not leak into the next one.
            ARVRServer::get_singleton()->set_world_scale(1);
        }
    }
    static ARVRServer *server() { return ARVRServer::get_singleton(); }
    // The type is set before add_tracker because the server numbers trackers per type; callers
    // read the id only after this returns.
    static Ref<ARVRPositionalTracker> add_tracker(ARVRServer::TrackerType p_type, const char *p_name) {
        Ref<ARVRPositionalTracker> tracker;
        tracker.instance();
        tracker->set_type(p_type);
        tracker->set_name(p_name);
        server()->add_tracker(tracker);
        return tracker;
    }
};

TEST_F(ARVRNodesTest, NewNodesAndTheSharedWorldScale) {
    ARVRController *controller = Object::cast_to<ARVRController>(ClassDB::instance("ARVRController"));
    ARVRAnchor *anchor = Object::cast_to<ARVRAnchor>(ClassDB::instance("ARVRAnchor"));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(controller->get_controller_id(), 1);
    EXPECT_TRUE(controller->get_is_active());
    EXPECT_EQ(anchor->get_anchor_id(), 1);
    EXPECT_TRUE(anchor->get_is_active());
    EXPECT_EQ(anchor->get_size(), Vector3());
    EXPECT_EQ(origin->get_tracked_camera(), nullptr);
    EXPECT_TRUE(origin->is_processing_internal());
    memdelete(controller);
    memdelete(anchor);

    // This origin never enters the tree and its scale is never set, so what it returns must come
    // from the shared value.
    ARVROrigin *other = memnew(ARVROrigin);
    // Each pair is the scale set and the scale read back: 0 is raised to 0.01, 5000 is held at
    // 1000, and 2.5 passes unchanged.
    for (const auto &c : {std::pair<float, float>{0, 0.01f}, {5000, 1000}, {2.5f, 2.5f}}) {
        origin->set_world_scale(c.first);
        EXPECT_FLOAT_EQ(other->get_world_scale(), c.second);
    }
    memdelete(other);
}

TEST_F(ARVRNodesTest, TheLastCameraToEnterIsTracked) {
    ARVRCamera *first = memnew(ARVRCamera);
    ARVRCamera *second = memnew(ARVRCamera);
    origin->add_child(first);
    origin->add_child(second);
    EXPECT_EQ(origin->get_tracked_camera(), second);
    origin->remove_child(first); // not the tracked one: nothing changes
    EXPECT_EQ(origin->get_tracked_camera(), second);
    origin->remove_child(second);
    // The first camera has already left, so there is none to fall back on.
    EXPECT_EQ(origin->get_tracked_camera(), nullptr);
    memdelete(first);
    memdelete(second);
}

// Every idle frame the origin hands its global transform to the server and, with a primary
// interface, places its camera by the interface's mono-eye transform.
TEST_F(ARVRNodesTest, OriginPlacesTheWorldAndItsCamera) {
    ARVRCamera *camera = memnew(ARVRCamera);
    origin->add_child(camera);
    // Differs from the head position used later, so a camera left alone can be told from one that
    // was placed.
    camera->set_translation(Vector3(0, 0, 3));
    origin->set_translation(Vector3(1, 2, 3));
    frame();
    EXPECT_EQ(server()->get_world_origin().origin, Vector3(1, 2, 3));
    EXPECT_EQ(camera->get_translation(), Vector3(0, 0, 3)); // no interface: left where it is

    // No interface: the camera answers as a plain camera.
    const Vector2 centre = root()->get_visible_rect().size / 2;
    // The qualified call runs the base class version, which gives the value to compare with.
    EXPECT_EQ(camera->project_local_ray_normal(centre), camera->Camera::project_local_ray_normal(centre));

    Ref<HeadInterface> head;
    head.instance();
    head->head.origin = Vector3(0, 1.5f, 0);
    server()->add_interface(head);
    server()->set_primary_interface(head);
    // Drops anything received while the interface was being registered, so the search below finds
    // only what this frame sent.
    head->notifications.clear();
    frame();
    // The origin stands at (1, 2, 3), yet the camera's local position is the bare head position,
    // so the origin's own offset is not added twice.
    EXPECT_EQ(camera->get_translation(), Vector3(0, 1.5f, 0));
    // Every notification reaches the interface, handled by the origin or not.
    EXPECT_NE(std::find(head->notifications.begin(), head->notifications.end(), int(Node::NOTIFICATION_INTERNAL_PROCESS)),
              head->notifications.end());
    // Sent by hand with no frame after it, so it must be the last entry.
    origin->notification(Node::NOTIFICATION_READY);
    EXPECT_EQ(head->notifications.back(), int(Node::NOTIFICATION_READY));

    // With the interface's projection, the centre of the view looks straight ahead.
    const Vector3 ray = camera->project_local_ray_normal(root()->get_size() / 2);
    EXPECT_NEAR(ray.x, 0, 1e-5f);
    EXPECT_NEAR(ray.y, 0, 1e-5f);
    EXPECT_NEAR(ray.z, -1, 1e-5f);
    // Also ends its role on a server that later tests may share.
    server()->remove_interface(head);
}

TEST_F(ARVRNodesTest, ControllerFollowsItsTracker) {
    ARVRController *controller = memnew(ARVRController);
    origin->add_child(controller);
    controller->set_controller_id(31); // no such tracker
    frame();
    // An id without a tracker leaves the node usable: it turns inactive and its getters give
    // fallback values.
    EXPECT_FALSE(controller->get_is_active());
    EXPECT_EQ(text(controller->get_controller_name()), "Not connected");
    EXPECT_EQ(controller->get_joystick_id(), -1);
    EXPECT_EQ(controller->is_button_pressed(3), 0);

    Ref<ARVRPositionalTracker> tracker = add_tracker(ARVRServer::TRACKER_CONTROLLER, "Left");
    controller->set_controller_id(tracker->get_tracker_id()); // numbered by the server per type
    tracker->set_position(Vector3(0, 1, 0));
    tracker->set_joy_id(-2); // no joystick: no buttons
    frame();
    EXPECT_TRUE(controller->get_is_active());
    EXPECT_EQ(text(controller->get_controller_name()), "Left");
    EXPECT_EQ(controller->get_translation(), tracker->get_transform(true).origin);

    controller->set_rumble(-0.5f);
    // Negative rumble is held at 0, while the 2 set next is kept, so there is no upper limit at 1.
    // Reading the tracker here shows that the controller passes the value on.
    EXPECT_FLOAT_EQ(tracker->get_rumble(), 0);
    controller->set_rumble(2);
    EXPECT_FLOAT_EQ(controller->get_rumble(), 2);

    // A new mesh on the tracker is reported once; so is its removal.
    logger->watch_node(controller, "mesh_updated", "mesh");
    Ref<ArrayMesh> mesh;
    mesh.instance();
    tracker->set_mesh(mesh);
    frame();
    // The mesh is unchanged in this second frame, so it must add no event; the total of two is one
    // for setting the mesh and one for clearing it.
    frame();
    tracker->set_mesh(Ref<Resource>());
    frame();
    ASSERT_EQ(event_log().events.size(), 2u);
    EXPECT_TRUE(controller->get_mesh().is_null());
    server()->remove_tracker(tracker);
}

TEST_F(ARVRNodesTest, AnchorSizeAndPlane) {
    ARVRAnchor *anchor = memnew(ARVRAnchor);
    origin->add_child(anchor);
    Ref<ARVRPositionalTracker> tracker = add_tracker(ARVRServer::TRACKER_ANCHOR, "Table");
    anchor->set_anchor_id(tracker->get_tracker_id());
    // The size travels as the scale of the tracker's basis: (2, 1, 0.5) becomes the anchor's size,
    // and the anchor's own basis comes out unscaled.
    tracker->set_orientation(Basis().scaled(Vector3(2, 1, 0.5f)));
    tracker->set_rw_position(Vector3(0, 5, 0));
    frame();
    EXPECT_EQ(anchor->get_size(), Vector3(2, 1, 0.5f));
    EXPECT_TRUE(anchor->get_transform().basis.is_equal_approx(Basis()));
    const Plane plane = anchor->get_plane();
    EXPECT_EQ(plane.normal, Vector3(0, 1, 0));
    // The plane passes through the anchor with its Y axis as normal, so d is (0, 1, 0) dot (0, 5,
    // 0), which is 5.
    EXPECT_FLOAT_EQ(plane.d, 5);

    origin->set_world_scale(2);
    frame();
    // Doubling the world scale doubles both size and position: (2, 1, 0.5) becomes (4, 2, 1), and
    // height 5 becomes 10.
    EXPECT_EQ(anchor->get_size(), Vector3(4, 2, 1));
    EXPECT_EQ(anchor->get_translation(), Vector3(0, 10, 0));
    server()->remove_tracker(tracker);
    // The anchor notices the missing tracker only when it next processes, so a frame has to pass
    // first.
    frame();
    EXPECT_FALSE(anchor->get_is_active());
    EXPECT_EQ(anchor->get_size(), Vector3(4, 2, 1)); // kept
}

} // namespace
