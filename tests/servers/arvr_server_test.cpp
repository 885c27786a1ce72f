/*
 * Exercises the server that keeps the lists of interfaces and trackers, the primary interface, the
 * world scale and the reference frame. The fixture gives each test a new server and a log
 * listening to its four add and remove signals, so a test can compare both the resulting state and
 * the exact sequence of signals. A stub interface supplies a head pose for the centring tests.
 * Trackers draw their ids and scale from the server singleton, which is why the server has to
 * exist before they are set up; the last test covers what they do without one.
 */
#include "servers/arvr_server.h"

#include <gtest/gtest.h>

#include "core/math/math_defs.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/camera_server.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// Each server is one per process: a second construction is reported and leaves the first one
// the singleton, before and after the second is deleted.
template <class T> void expect_second_refused() {
    // The singleton has to be empty at this point, otherwise this instance would itself be the
    // refused one and the next check would fail.
    T *first = memnew(T);
    ASSERT_EQ(T::get_singleton(), first);
    {
        ReportCounter reports;
        T *second = memnew(T);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(T::get_singleton(), first);
        // Deleting the refused instance must not clear the pointer, which belongs to the first
        // one. Only deleting the first makes it null, and that leaves the process ready for the
        // next test's server.
        memdelete(second);
    }
    EXPECT_EQ(T::get_singleton(), first);
    memdelete(first);
    EXPECT_EQ(T::get_singleton(), nullptr);
}

TEST(ServerSingletons, ASecondARVRServerIsRefused) {
    expect_second_refused<ARVRServer>();
}

TEST(ServerSingletons, ASecondCameraServerIsRefused) {
    expect_second_refused<CameraServer>();
}

// A device whose head pose the test sets.
class TestInterface : public ARVRInterface {
    VXCLASS(TestInterface, ARVRInterface);

public:
    StringName name = "Test";
    bool initialized = false;
    // Counts calls, so that a repeated request to initialize can be told from one that was
    // skipped.
    int initialize_calls = 0;
    int process_calls = 0;
    Transform head;

    StringName get_name() const override { return name; }
    int get_capabilities() const override { return ARVR_MONO; }
    bool is_initialized() const override { return initialized; }
    bool initialize() override {
        initialize_calls++;
        initialized = true;
        return true;
    }
    void uninitialize() override { initialized = false; }
    Size2 get_render_targetsize() override { return Size2(64, 32); }
    bool is_stereo() override { return false; }
    Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override {
        (void)p_eye;
        // With an identity camera the result is the head pose itself.
        return p_cam_transform * head;
    }
    CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
    void commit_for_eye(Eyes, RID, const Rect2 &) override {}
    void process() override { process_calls++; }
    void notification(int) override {}
};

// Owns the server and the log as raw pointers, created and deleted around each test. The log
// attaches to the server, so the server is made first.
class ARVRServerTest : public ::testing::Test {
protected:
    ARVRServer *server = nullptr;
    SignalLog *log = nullptr;

    void SetUp() override {
        server = memnew(ARVRServer);
        log = memnew(SignalLog);
        for (const char *signal : {"interface_added", "interface_removed", "tracker_added", "tracker_removed"}) {
            log->listen(server, signal);
        }
    }
    void TearDown() override {
        memdelete(server);
        memdelete(log);
    }

    // The name is what find_interface searches for and what the log prints, so tests give each
    // interface a different one.
    static Ref<TestInterface> make_interface(const char *p_name) {
        Ref<TestInterface> iface;
        iface.instance();
        iface->name = p_name;
        return iface;
    }
    // Setting the type is what draws an id from the server, so a server must exist. The tracker is
    // not added to the list here; until a test does that, its id counts as free.
    static Ref<ARVRPositionalTracker> make_tracker(ARVRServer::TrackerType p_type, const char *p_name = "T") {
        Ref<ARVRPositionalTracker> tracker;
        tracker.instance();
        tracker->set_type(p_type);
        tracker->set_name(p_name);
        return tracker;
    }
};

// Compares the nine basis elements and the three origin components within 1e-5, because products
// of rotations rarely come out exact in floating point. A failure prints the row, and for the
// basis also the column.
void expect_transform_near(const Transform &p_actual, const Transform &p_expected) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(p_actual.basis.elements[r][c], p_expected.basis.elements[r][c], 1e-5) << r << "," << c;
        }
        EXPECT_NEAR(p_actual.origin[r], p_expected.origin[r], 1e-5) << r;
    }
}

TEST_F(ARVRServerTest, WorldScaleIsClamped) {
    // The stored scale stays within 0.01 and 1000. Zero and negative input end at 0.01, which
    // keeps the division by the scale in set_position defined; 5000 ends at 1000, and the upper
    // limit itself is accepted.
    const struct {
        real_t in, stored;
    } cases[] = {{0.0f, 0.01f}, {-3.0f, 0.01f}, {5000.0f, 1000.0f}, {0.5f, 0.5f}, {1000.0f, 1000.0f}};
    for (const auto &c : cases) {
        server->set_world_scale(c.in);
        EXPECT_FLOAT_EQ(server->get_world_scale(), c.stored) << c.in;
    }
}

TEST_F(ARVRServerTest, InterfacesAreListedOnceWithSignals) {
    Ref<TestInterface> a = make_interface("A");
    Ref<TestInterface> b = make_interface("B");
    server->add_interface(a);
    server->add_interface(b);
    {
        ReportCounter reports;
        // Neither refused call changes the list or emits a signal: the count below stays 2 and the
        // log at the end has one added entry for each interface.
        server->add_interface(a);
        server->add_interface(Ref<ARVRInterface>());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Interface was already added");
        EXPECT_EQ(reports.error(1), "Condition \"p_interface.is_null()\" is true.");
    }
    EXPECT_EQ(server->get_interface_count(), 2);
    const Array list = server->get_interfaces();
    ASSERT_EQ(list.size(), 2);
    // The id in the dictionary is the position in the list, so it holds only until an interface
    // before it is removed.
    EXPECT_EQ(int(Dictionary(list[1])["id"]), 1);
    EXPECT_EQ(String(Dictionary(list[1])["name"]), "B");
    EXPECT_EQ(server->find_interface("B"), b);
    {
        ReportCounter reports;
        EXPECT_TRUE(server->find_interface("C").is_null());
        // With two interfaces the valid indices are 0 and 1, so 2 is the first one past the end.
        EXPECT_TRUE(server->get_interface(2).is_null());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"idx == -1\" is true. Returned: nullptr");
    }

    // The primary interface stays primary when it leaves the list.
    a->set_is_primary(true); // refused: not initialised
    EXPECT_TRUE(server->get_primary_interface().is_null());
    a->set_is_initialized(true);
    // The second request finds the interface initialized and does not call initialize again, so
    // the count stays at 1.
    a->set_is_initialized(true);
    EXPECT_EQ(a->initialize_calls, 1);
    a->set_is_primary(true);
    EXPECT_TRUE(a->is_primary());
    server->remove_interface(a);
    EXPECT_EQ(server->get_primary_interface(), a);
    // Removal closes the gap: b moves from index 1 to 0.
    EXPECT_EQ(server->get_interface(0), b);
    // Clears only when the argument is the current primary. This keeps one interface from taking
    // the role away from another, whether directly or through set_is_primary(false) as below.
    server->clear_primary_interface_if(b);
    EXPECT_EQ(server->get_primary_interface(), a);
    b->set_is_primary(false);
    EXPECT_EQ(server->get_primary_interface(), a);
    a->set_is_primary(false);
    EXPECT_TRUE(server->get_primary_interface().is_null());

    EXPECT_EQ(log->entries, (std::vector<std::string>{"interface_added(A)", "interface_added(B)",
                                                      "interface_removed(A)"}));
}

TEST_F(ARVRServerTest, ProcessingReachesInitialisedInterfacesOnly) {
    Ref<TestInterface> a = make_interface("A");
    Ref<TestInterface> b = make_interface("B");
    server->add_interface(a);
    server->add_interface(b);
    // Sets the flag directly, without initialize, since processing depends only on what
    // is_initialized answers.
    b->initialized = true;
    EXPECT_EQ(server->get_last_frame_usec(), 0u);
    server->process_interfaces();
    // The frame time is the commit time minus the process time, so the commit has to be marked
    // after processing.
    server->mark_commit_time();
    EXPECT_EQ(a->process_calls, 0);
    EXPECT_EQ(b->process_calls, 1);
    EXPECT_EQ(server->get_last_frame_usec(), server->get_last_commit_usec() - server->get_last_process_usec());
}

TEST_F(ARVRServerTest, CenterOnHmd) {
    // No primary interface: the frame keeps even a non-identity value.
    server->center_on_hmd(ARVRServer::RESET_FULL_ROTATION, false);
    expect_transform_near(server->get_reference_frame(), Transform());

    Ref<TestInterface> hmd = make_interface("HMD");
    hmd->initialized = true;
    // The primary interface need not be in the server's list; this one was never added.
    server->set_primary_interface(hmd);
    // A quarter turn about y, then a pitch of -0.5 rad about the turned x axis. Because heading
    // and tilt are separate factors, the modes below can be told apart by which of them they
    // cancel.
    const Transform head(Basis(Vector3(0, 1, 0), Math_PI / 2) * Basis(Vector3(1, 0, 0), -0.5f), Vector3(1, 1.7f, 2));
    hmd->head = head;

    server->center_on_hmd(ARVRServer::RESET_FULL_ROTATION, false);
    // A full reset makes the frame the inverse of the head pose, so their product is the identity,
    // height included.
    expect_transform_near(server->get_reference_frame() * head, Transform());
    server->center_on_hmd(ARVRServer::RotationMode(3), false); // unknown modes reset fully
    expect_transform_near(server->get_reference_frame() * head, Transform());

    server->center_on_hmd(ARVRServer::DONT_RESET_ROTATION, true);
    // The rotation stays out of the frame, and keeping the height drops y from the offset: the
    // head at (1, 1.7, 2) gives (-1, 0, -2), which leaves it at (0, 1.7, 0).
    expect_transform_near(server->get_reference_frame(), Transform(Basis(), Vector3(-1, 0, -2)));

    // Keeping the tilt cancels the 90 degree heading and leaves the pitch.
    server->center_on_hmd(ARVRServer::RESET_BUT_KEEP_TILT, true);
    const Basis corrected = server->get_reference_frame().basis * head.basis;
    expect_transform_near(Transform(corrected), Transform(Basis(Vector3(1, 0, 0), -0.5f)));

    // The head pose is reported without the reference frame: its origin is still (1, 1.7, 2) after
    // the centring.
    EXPECT_EQ(server->get_hmd_transform().origin, head.origin);
}

TEST_F(ARVRServerTest, TrackersAndTheirIds) {
    Ref<ARVRPositionalTracker> fresh;
    fresh.instance();
    EXPECT_EQ(fresh->get_type(), ARVRServer::TRACKER_UNKNOWN);
    EXPECT_EQ(fresh->get_tracker_id(), 0);
    EXPECT_EQ(fresh->get_joy_id(), -1);
    EXPECT_EQ(String(fresh->get_name()), "Unknown");
    EXPECT_EQ(fresh->get_hand(), ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    EXPECT_FALSE(fresh->get_tracks_orientation());
    EXPECT_FALSE(fresh->get_tracks_position());

    Ref<ARVRPositionalTracker> c3 = make_tracker(ARVRServer::TRACKER_CONTROLLER, "C3");
    // Free controller ids start at 3. The lower ones are left to the hands, as the left hand
    // taking 1 shows below.
    EXPECT_EQ(c3->get_tracker_id(), 3);
    // Given before either is added: the same id.
    EXPECT_EQ(make_tracker(ARVRServer::TRACKER_CONTROLLER)->get_tracker_id(), 3);
    server->add_tracker(c3);
    Ref<ARVRPositionalTracker> c4 = make_tracker(ARVRServer::TRACKER_CONTROLLER, "C4");
    server->add_tracker(c4);
    EXPECT_EQ(c4->get_tracker_id(), 4);
    EXPECT_EQ(server->next_free_tracker_id(ARVRServer::TRACKER_CONTROLLER), 5);
    // Ids are counted separately for each type, so the two controllers do not affect the first
    // anchor id.
    EXPECT_EQ(server->next_free_tracker_id(ARVRServer::TRACKER_ANCHOR), 1);

    // The left hand takes the free id 1; a second left hand keeps its id.
    c3->set_hand(ARVRPositionalTracker::TRACKER_LEFT_HAND);
    EXPECT_EQ(c3->get_tracker_id(), 1);
    c4->set_hand(ARVRPositionalTracker::TRACKER_LEFT_HAND);
    EXPECT_EQ(c4->get_tracker_id(), 4);
    // Moving c3 from 3 to 1 freed its old id, and the search returns the lowest free one even
    // though 4 is in use.
    EXPECT_EQ(server->next_free_tracker_id(ARVRServer::TRACKER_CONTROLLER), 3);

    // A new type resets the hand; the same type keeps id and hand.
    c3->set_type(ARVRServer::TRACKER_CONTROLLER);
    EXPECT_EQ(c3->get_hand(), ARVRPositionalTracker::TRACKER_LEFT_HAND);
    c3->set_type(ARVRServer::TRACKER_ANCHOR);
    EXPECT_EQ(c3->get_hand(), ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    // Still listed, it meets itself in the search: anchor 1 is taken by its own new type and old id.
    EXPECT_EQ(c3->get_tracker_id(), 2);
    {
        ReportCounter reports;
        // Only controllers can have a hand, so the anchor refuses this one and stays without. The
        // id 0 and the null tracker are refused next, which makes three reports.
        c3->set_hand(ARVRPositionalTracker::TRACKER_RIGHT_HAND);
        EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, 0).is_null());
        server->add_tracker(Ref<ARVRPositionalTracker>());
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Condition \"(type != ARVRServer::TRACKER_CONTROLLER) && (p_hand != "
                                       "ARVRPositionalTracker::TRACKER_HAND_UNKNOWN)\" is true.");
        EXPECT_EQ(reports.error(1),
                  "Condition \"p_tracker_id == 0\" is true. Returned: Ref<ARVRPositionalTracker>()");
    }
    EXPECT_EQ(c3->get_hand(), ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    EXPECT_EQ(server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, 2), c3);
    EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_ANY, 1).is_null());

    // Removal is announced while the tracker is still counted; duplicates go one at a time.
    server->add_tracker(c4);
    // A count cannot be -1, so this value would show that the signal never arrived.
    int count_during_signal = -1;
    log->on_delivery = [&]() { count_during_signal = server->get_tracker_count(); };
    server->remove_tracker(c4);
    EXPECT_EQ(count_during_signal, 3);
    EXPECT_EQ(server->get_tracker_count(), 2);
    EXPECT_EQ(server->get_tracker(1), c4);
    // The callback refers to locals of this test and must not outlive them.
    log->on_delivery = nullptr;

    // Each entry shows the name, type and id at the time of the signal, so C3 appears with id 3
    // although it later became 1 and then 2. Changing id, hand or type adds no entry.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"tracker_added(C3,1,3)", "tracker_added(C4,1,4)",
                                                      "tracker_added(C4,1,4)", "tracker_removed(C4,1,4)"}));
}

TEST_F(ARVRServerTest, TrackerPosesUseTheWorldScaleAndReferenceFrame) {
    Ref<ARVRPositionalTracker> t = make_tracker(ARVRServer::TRACKER_CONTROLLER);
    const Basis turned(Vector3(0, 1, 0), 0.25f);
    t->set_orientation(turned);
    server->set_world_scale(2.0f);
    t->set_position(Vector3(2, 4, 6));
    // Setting a position divides it by the world scale: (2, 4, 6) at scale 2 is (1, 2, 3) in
    // real-world units. Reading it multiplies again.
    EXPECT_EQ(t->get_rw_position(), Vector3(1, 2, 3));
    EXPECT_EQ(t->get_position(), Vector3(2, 4, 6));
    // Both flags are false on a new tracker and turn true once an orientation and a position are
    // set.
    EXPECT_TRUE(t->get_tracks_orientation());
    EXPECT_TRUE(t->get_tracks_position());
    expect_transform_near(t->get_transform(false), Transform(turned, Vector3(2, 4, 6)));

    server->set_world_scale(0.5f);
    t->set_rw_position(Vector3(1, 2, 3));
    // The real-world setter takes the value undivided, so at scale 0.5 the position reads as half
    // of (1, 2, 3).
    EXPECT_EQ(t->get_position(), Vector3(0.5f, 1, 1.5f));

    Ref<TestInterface> hmd = make_interface("HMD");
    hmd->head = Transform(Basis(Vector3(0, 1, 0), 1.0f), Vector3(3, 1, 0));
    server->set_primary_interface(hmd);
    server->center_on_hmd(ARVRServer::RESET_FULL_ROTATION, false);
    // The frame multiplies from the left, acting on the already scaled pose. Swapping the factors
    // would turn the frame's offset by the tracker's orientation.
    expect_transform_near(t->get_transform(true), server->get_reference_frame() * t->get_transform(false));

    t->set_rumble(-1);
    // Negative rumble is stored as 0.
    EXPECT_EQ(t->get_rumble(), 0.0f);
    t->set_rumble(0.25f);
    EXPECT_EQ(t->get_rumble(), 0.25f);
}

TEST(ARVRWithoutServer, TrackersAndInterfacesReportTheMissingServer) {
    // A server left over from an earlier test would make the checks below meaningless.
    ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
    Ref<ARVRPositionalTracker> t;
    t.instance();
    Ref<TestInterface> iface;
    iface.instance();
    // Counting starts after both objects exist, so the five reports come only from the calls up to
    // is_primary.
    ReportCounter reports;
    t->set_type(ARVRServer::TRACKER_ANCHOR);
    EXPECT_EQ(t->get_type(), ARVRServer::TRACKER_ANCHOR); // stored before the check
    EXPECT_EQ(t->get_tracker_id(), 0);
    t->set_rw_position(Vector3(1, 2, 3));
    // Without a server there is no scale to apply, and the real-world position comes back
    // unchanged.
    EXPECT_EQ(t->get_position(), Vector3(1, 2, 3));
    (void)t->get_transform(true);
    EXPECT_FALSE(iface->is_primary());
    ASSERT_EQ(reports.count(), 5);
    for (int i = 0; i < reports.count(); i++) {
        EXPECT_EQ(reports.error(i), "Parameter \"arvr_server\" is null.");
    }
    EXPECT_EQ(String(ARVRInterface::get_class_static()), "ARVRInterface");
    EXPECT_EQ(iface->get_camera_feed_id(), 0);
    EXPECT_FALSE(iface->get_anchor_detection_is_enabled());
}

} // namespace
