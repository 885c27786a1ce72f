// The AR/VR interface bridge over records made here, registered through the AR/VR extension of the
// function table: version checks, forwarding by record version, the primary interface, record
// replacement and the checks of the registration functions; and the controllers a library adds,
// which are trackers of the server and joypads of the input.
#include "modules/vxnative/arvr/arvr_interface_vxnative.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "modules/vxnative/vexel_api.h"
#include "modules/vxnative/vexel_api_records.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_text) {
    return p_text.utf8().get_data();
}

// One log shared by the callbacks below, in the order they run, so a test can compare the whole
// sequence of construct, uninitialize and destruct calls at once. It is a global, so entries stay
// until a test or the fixture's set-up clears them.
std::vector<std::string> seen;
// A single flag stands in for the library's running state. Interfaces made from different records
// share it, so starting or stopping one changes what is_initialized answers for the others.
bool started = false;
// Only the addresses matter: they are the instance data the constructors return, and destruct
// compares against them to tell which instance it was given.
int data_a = 1, data_b = 2;

void *construct_a(vexel_object *) {
    seen.push_back("construct a");
    return &data_a;
}
void *construct_b(vexel_object *) {
    seen.push_back("construct b");
    return &data_b;
}
void destruct(void *p_data) { seen.push_back(p_data == &data_a ? "destruct a" : "destruct b"); }
vexel_string name(const void *) { return vexel_api_record<vexel_string>(String("Fake AR/VR")); }
vexel_int capabilities(const void *) { return 2; }
vexel_bool is_initialized(const void *) { return started; }
vexel_bool initialize(void *) {
    started = true;
    return true;
}
// Looks at the server during the call, so the log entry records order: the primary interface must
// already be null when the library's callback runs for the longer text to appear.
void uninitialize(void *) {
    const ARVRServer *server = ARVRServer::get_singleton();
    seen.push_back(server && server->get_primary_interface().is_null() ? "uninitialize (primary cleared)"
                                                                        : "uninitialize");
    started = false;
}
// Writes nothing into the projection buffer, so whatever the bridge put there beforehand shows in
// the result.
void fill_nothing(void *, vexel_real *, vexel_int, vexel_real, vexel_real, vexel_real) {}
void notification(void *, vexel_int p_what) { seen.push_back("notification " + std::to_string(p_what)); }
// The three ids returned here and below are distinct and non-zero, so a result of 0 from the
// bridge means the callback was not reached.
vexel_int camera_feed(void *) { return 7; }
vexel_int external_texture(void *, vexel_int) { return 9; }
vexel_int external_depth(void *, vexel_int) { return 11; }

// Fills in the later callbacks whatever version is asked for. A 1.0 record therefore still holds
// working camera, texture, depth and notification functions, and a test that sees 0 proves the
// bridge went by the version and not by a null pointer.
vexel_arvr_interface record(uint32_t p_major, uint32_t p_minor, void *(*p_constructor)(vexel_object *) = construct_a) {
    vexel_arvr_interface r;
    // Callbacks not assigned below stay null instead of holding stack garbage.
    memset(&r, 0, sizeof(r));
    r.version = {p_major, p_minor};
    r.constructor = p_constructor;
    r.destructor = destruct;
    r.get_name = name;
    r.get_capabilities = capabilities;
    r.is_initialized = is_initialized;
    r.initialize = initialize;
    r.uninitialize = uninitialize;
    r.fill_projection_for_eye = fill_nothing;
    r.notification = notification;
    r.get_camera_feed_id = camera_feed;
    r.get_external_texture_for_eye = external_texture;
    r.get_external_depth_for_eye = external_depth;
    return r;
}

// Walks each extension of the core table and then its chain of newer versions through next. Only
// the type and the minor version are compared, and the cast is unchecked, so T must be the struct
// that belongs to p_minor. Gives null when nothing matches.
template <class T> const T *extension(uint32_t p_minor) {
    const vexel_core_api *core = VexelApi::get_core_api();
    for (uint32_t i = 0; i < core->num_extensions; i++) {
        for (const vexel_api_struct *e = core->extensions[i]; e; e = e->next) {
            if (e->type == VEXEL_API_ARVR && e->version.minor == p_minor) {
                return reinterpret_cast<const T *>(e);
            }
        }
    }
    return nullptr;
}

class ARVRInterfaceVXNativeTest : public testing::Test {
protected:
    // The controller fixture inherits this, so it runs once for each of the two suites; the check
    // keeps the class from being registered a second time.
    static void SetUpTestSuite() {
        if (!ClassDB::get_creation_func("ARVRInterfaceVXNative")) {
            ClassDB::register_class<ARVRInterfaceVXNative>();
        }
    }
    ARVRServer *server = nullptr;
    const vexel_arvr_api_struct *arvr = nullptr;
    const vexel_arvr_1_2_api_struct *arvr_1_2 = nullptr;

    void SetUp() override {
        ASSERT_EQ(register_arvr_api_functions(), OK);
        arvr = extension<vexel_arvr_api_struct>(1);
        arvr_1_2 = extension<vexel_arvr_1_2_api_struct>(2);
        ASSERT_TRUE(arvr && arvr_1_2);
        // The server is a singleton, so one left behind by another test would make the following
        // tests depend on its state.
        ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
        server = memnew(ARVRServer);
        // Cleared after the server is made and before the test body, since objects released with
        // the previous test's server can still have logged their destruct calls.
        seen.clear();
        started = false;
    }
    void TearDown() override { memdelete(server); }
};

// The major version alone decides: 0.9 and 11.0 are refused with one report each, while 10.99 and
// 1.0 are registered without any.
TEST_F(ARVRInterfaceVXNativeTest, RecordVersionsOutsideOneToTenAreRefused) {
    struct Case {
        uint32_t major, minor;
        bool accepted;
    };
    static vexel_arvr_interface kept[4]; // registered records must outlive the server's objects
    int index = 0;
    for (const Case &c : {Case{0, 9, false}, Case{11, 0, false}, Case{10, 99, true}, Case{1, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Each case takes its own slot. Reusing one would overwrite a record that an interface
        // registered by an earlier case still points to.
        vexel_arvr_interface &r = kept[index++];
        r = record(c.major, c.minor);
        // Accepted interfaces stay registered from case to case, so the difference is checked: the
        // last case starts at 1 and ends at 2.
        const int before = server->get_interface_count();
        ReportCounter reports;
        arvr->vexel_arvr_register_interface(&r);
        EXPECT_EQ(server->get_interface_count() - before, c.accepted ? 1 : 0);
        ASSERT_EQ(reports.count(), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(reports.last().message, "VXNative ARVR interfaces build for Vexel 3.0 are not supported.");
        }
    }
}

// The camera feed, the external texture and notifications are forwarded from 1.1, the external
// depth from 1.2; below that the getters answer 0 and the notification is dropped.
TEST_F(ARVRInterfaceVXNativeTest, LaterFieldsAreCalledOnlyFromTheirVersion) {
    // Declared before the object so that they are destroyed after it: the object still calls the
    // record's destructor when its last reference goes.
    const vexel_arvr_interface v1_0 = record(1, 0), v1_1 = record(1, 1), v1_2 = record(1, 2);
    Ref<ARVRInterfaceVXNative> object(memnew(ARVRInterfaceVXNative));
    object->set_interface(&v1_0);
    EXPECT_EQ(object->get_name(), StringName("Fake AR/VR"));
    EXPECT_EQ(object->get_camera_feed_id(), 0);
    EXPECT_EQ(object->get_external_texture_for_eye(ARVRInterface::EYE_LEFT), 0u);
    object->notification(5);
    // Changing the record destructs the data of the old one before constructing with the new one,
    // which is the "destruct a", "construct a" pair in the log.
    object->set_interface(&v1_1);
    EXPECT_EQ(object->get_camera_feed_id(), 7);
    EXPECT_EQ(object->get_external_texture_for_eye(ARVRInterface::EYE_LEFT), 9u);
    EXPECT_EQ(object->get_external_depth_for_eye(ARVRInterface::EYE_LEFT), 0u);
    object->notification(6);
    object->set_interface(&v1_2);
    EXPECT_EQ(object->get_external_depth_for_eye(ARVRInterface::EYE_LEFT), 11u);
    // A projection the library leaves alone stays the identity.
    CameraMatrix identity;
    identity.set_identity();
    const CameraMatrix projection = object->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1, 0.1f, 100);
    EXPECT_EQ(memcmp(projection.matrix, identity.matrix, sizeof(identity.matrix)), 0);
    // Notification 5 is missing because it was sent under the 1.0 record, and the last construct
    // has no matching destruct because the object is still alive here.
    EXPECT_EQ(seen, (std::vector<std::string>{"construct a", "destruct a", "construct a", "notification 6",
                                              "destruct a", "construct a"}));
}

// Both interfaces start successfully, but the second does not displace the first as primary.
TEST_F(ARVRInterfaceVXNativeTest, TheFirstStartedInterfaceBecomesPrimary) {
    const vexel_arvr_interface a = record(1, 1, construct_a), b = record(1, 1, construct_b);
    Ref<ARVRInterfaceVXNative> first(memnew(ARVRInterfaceVXNative));
    Ref<ARVRInterfaceVXNative> second(memnew(ARVRInterfaceVXNative));
    first->set_interface(&a);
    second->set_interface(&b);
    EXPECT_TRUE(first->initialize());
    EXPECT_TRUE(second->initialize());
    EXPECT_EQ(server->get_primary_interface().ptr(), first.ptr());
    seen.clear();
    // The bridge clears the primary interface before it calls the library, and the callback then
    // sets the shared flag to false.
    first->uninitialize();
    EXPECT_EQ(seen, (std::vector<std::string>{"uninitialize (primary cleared)"}));
    // Destroyed while its library says it runs: uninitialised, then destructed, once.
    started = true;
    seen.clear();
    // This drops the last reference, so the destructor runs here, while record b is still alive.
    // The entry says "primary cleared" because stopping the first interface already left the
    // server without one.
    second.unref();
    EXPECT_EQ(seen, (std::vector<std::string>{"uninitialize (primary cleared)", "destruct b"}));
}

TEST_F(ARVRInterfaceVXNativeTest, UnboundInterfacesAndBadArgumentsReport) {
    Ref<ARVRInterfaceVXNative> object(memnew(ARVRInterfaceVXNative));
    {
        ReportCounter reports;
        EXPECT_EQ(object->get_capabilities(), 0);
        EXPECT_EQ(reports.error(0), "Condition \"interface == nullptr\" is true. Returned: 0");
        EXPECT_FALSE(object->initialize());
        // The third failing call in this scope, after get_capabilities and initialize, hence index
        // 2 below.
        object->process();
        EXPECT_EQ(reports.error(2), "Condition \"interface == nullptr\" is true.");
    }
    const vexel_arvr_interface r = record(1, 1);
    // A valid object of an unrelated class, so the refusal comes from the type check and not from
    // a null pointer.
    Ref<Reference> other(memnew(Reference));
    ReportCounter reports;
    arvr_1_2->vexel_arvr_set_interface(other.ptr(), &r); // not an ARVRInterfaceVXNative
    arvr_1_2->vexel_arvr_set_interface(object.ptr(), nullptr);
    arvr->vexel_arvr_register_interface(nullptr);
    EXPECT_EQ(arvr->vexel_arvr_add_controller(nullptr, 1, true, true), 0);
    // One report for each of the four calls above: wrong class, null record, null registration,
    // null controller name.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_TRUE(seen.empty()); // no constructor ran
    EXPECT_FLOAT_EQ(arvr->vexel_arvr_get_worldscale(), 1.0f);
}

// -- Controllers ----------------------------------------------------------------------------------

// Keeps the joypad events the input hands on, as "button <index> down|up" and "axis <index> <value>".
class JoypadLog : public MainLoop {
public:
    std::vector<std::string> events;
    void input_event(const Ref<InputEvent> &p_event) override {
        // Events of other kinds fail both casts and are left out of the log.
        if (const InputEventJoypadButton *button = Object::cast_to<InputEventJoypadButton>(p_event.ptr())) {
            events.push_back("button " + std::to_string(button->get_button_index()) +
                             (button->is_pressed() ? " down" : " up"));
        } else if (const InputEventJoypadMotion *axis = Object::cast_to<InputEventJoypadMotion>(p_event.ptr())) {
            // std::to_string writes six decimals, so an axis value of -0.5 is logged as
            // "-0.500000".
            events.push_back("axis " + std::to_string(axis->get_axis()) + " " +
                             std::to_string(axis->get_axis_value()));
        }
    }
};

class ARVRControllerTest : public ARVRInterfaceVXNativeTest {
protected:
    // Set only when this fixture had to create the singleton. It stays null when one already
    // existed, and then tear-down leaves that one alone; the same goes for the input map.
    Engine *own_engine = nullptr;
    InputMap *own_input_map = nullptr;
    InputDefault *input = nullptr;
    JoypadLog *loop = nullptr;

    void SetUp() override {
        ARVRInterfaceVXNativeTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        input = memnew(InputDefault); // accumulating: events wait for the flush
        loop = memnew(JoypadLog);
        input->set_main_loop(loop);
    }
    void TearDown() override {
        // The input goes before the main loop it was given, so it never holds a pointer to a
        // deleted loop. The singletons made for it go afterwards, and the server last.
        memdelete(input);
        memdelete(loop);
        if (own_input_map) {
            memdelete(own_input_map);
        }
        if (own_engine) {
            memdelete(own_engine);
        }
        ARVRInterfaceVXNativeTest::TearDown();
    }

    // The name is copied because the function takes a writable char pointer. The buffer is gone
    // once this returns, so a name read back later cannot rest on it.
    vexel_int add(const char *p_name, int p_hand, bool p_orientation = false, bool p_position = false) {
        std::string name = p_name;
        return arvr->vexel_arvr_add_controller(name.data(), p_hand, p_orientation, p_position);
    }
    Ref<ARVRPositionalTracker> tracker(vexel_int p_id) const {
        return server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, p_id);
    }
};

TEST_F(ARVRControllerTest, ControllersTakeHandIdsAndTheFirstFreeJoypad) {
    // Occupies joypads 0 and 1, so the first controller has to get joypad 2.
    input->joy_connection_changed(0, true, "pad 0", "");
    input->joy_connection_changed(1, true, "pad 1", "");
    const vexel_int first = add("left one", ARVRPositionalTracker::TRACKER_LEFT_HAND, true, false);
    const vexel_int second = add("left two", ARVRPositionalTracker::TRACKER_LEFT_HAND);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3); // 1 is taken: the lowest controller id from 3
    ASSERT_TRUE(tracker(first).is_valid());
    EXPECT_EQ(tracker(first)->get_joy_id(), 2);
    EXPECT_EQ(text(input->get_joy_name(2)), "left one");
    EXPECT_EQ(tracker(second)->get_joy_id(), 3);
    EXPECT_TRUE(tracker(first)->get_tracks_orientation());
    EXPECT_FALSE(tracker(first)->get_tracks_position());

    // Removing a controller frees both its id and its joypad: the tracker leaves the server and
    // joypad 2 is disconnected.
    arvr->vexel_arvr_remove_controller(first);
    EXPECT_TRUE(tracker(first).is_null());
    EXPECT_FALSE(input->get_connected_joypads().has(2));
    // The two 2s have separate causes: the id comes from the right hand, the joypad from being the
    // lowest free one while 0, 1 and 3 are taken.
    const vexel_int right = add("right", ARVRPositionalTracker::TRACKER_RIGHT_HAND);
    EXPECT_EQ(right, 2);
    EXPECT_EQ(tracker(right)->get_joy_id(), 2); // the freed joypad
    arvr->vexel_arvr_remove_controller(99);     // no such controller: nothing

    // All sixteen joypads connected: the controller gets none, and its buttons go nowhere.
    for (int i = 0; i < 16; i++) {
        input->joy_connection_changed(i, true, "pad", "");
    }
    const vexel_int padless = add("padless", ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    // The controller is still created and has a tracker; -1 marks that no joypad belongs to it.
    EXPECT_EQ(tracker(padless)->get_joy_id(), -1);
    arvr->vexel_arvr_set_controller_button(padless, 0, true);
    // Events wait in the input until flushed, so without this the empty log would prove nothing.
    input->flush_buffered_events();
    EXPECT_TRUE(loop->events.empty());
}

// Each change goes to the joypad input as it is made: a press and release within one frame are
// both seen, and a repeated state or value is dropped by the input, not by what it showed last.
TEST_F(ARVRControllerTest, ButtonsAndAxesGoStraightToTheJoypadInput) {
    const vexel_int id = add("pad", ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    // No joypad is connected beforehand, so the controller gets 0, which is the device queried
    // directly further down.
    ASSERT_EQ(tracker(id)->get_joy_id(), 0);
    arvr->vexel_arvr_set_controller_button(id, 3, true);
    arvr->vexel_arvr_set_controller_button(id, 3, true);
    arvr->vexel_arvr_set_controller_button(id, 3, false);
    arvr->vexel_arvr_set_controller_axis(id, 1, 0.25f, false); // 0..1 taken to -1..1: -0.5
    arvr->vexel_arvr_set_controller_axis(id, 1, 0.25f, false);
    // With the last argument true the value is already in the range -1 to 1 and passes unchanged,
    // unlike the 0.25 above, which becomes 0.25 * 2 - 1 = -0.5.
    arvr->vexel_arvr_set_controller_axis(id, 2, -0.75f, true);
    input->flush_buffered_events();
    // Six calls give four events: the second press and the second identical axis value are
    // dropped.
    EXPECT_EQ(loop->events, (std::vector<std::string>{"button 3 down", "button 3 up", "axis 1 -0.500000",
                                                      "axis 2 -0.750000"}));
    EXPECT_FALSE(input->is_joy_button_pressed(0, 3));
    EXPECT_FLOAT_EQ(input->get_joy_axis(0, 1), -0.5f);

    ReportCounter reports;
    arvr->vexel_arvr_set_controller_button(id, 128, true);
    arvr->vexel_arvr_set_controller_axis(id, 10, 1.0f, true);
    EXPECT_EQ(reports.count(), 2); // refused by the input
    // An unknown controller id is ignored silently, so the count stays at the two reports from the
    // refused button and axis.
    arvr->vexel_arvr_set_controller_button(42, 0, true); // no such controller
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(ARVRControllerTest, TransformsAreStoredRawAndRumbleIsTheTrackers) {
    // A scale other than 1 is needed to tell the stored position from the scaled one.
    server->set_world_scale(2);
    const vexel_int id = add("wand", ARVRPositionalTracker::TRACKER_RIGHT_HAND, true, true);
    EXPECT_TRUE(tracker(id)->get_tracks_position());
    EXPECT_EQ(tracker(id)->get_position(), Vector3());

    const Transform placed(Basis(Vector3(0, 1, 0), Math_PI / 2), Vector3(2, 4, 6));
    vexel_transform record_of_placed = vexel_api_record<vexel_transform>(placed);
    arvr->vexel_arvr_set_controller_transform(id, &record_of_placed, true, true);
    EXPECT_EQ(tracker(id)->get_rw_position(), Vector3(2, 4, 6)); // not divided by the world scale
    // get_position applies the world scale on reading: (2, 4, 6) times 2.
    EXPECT_EQ(tracker(id)->get_position(), Vector3(4, 8, 12));
    EXPECT_TRUE(tracker(id)->get_orientation().is_equal_approx(placed.basis));

    // Rumble flows the other way from buttons and axes: it is set on the tracker and the library
    // reads it through the function table. An unknown id reads as 0.
    tracker(id)->set_rumble(0.5f);
    EXPECT_FLOAT_EQ(arvr->vexel_arvr_get_controller_rumble(id), 0.5f);
    EXPECT_FLOAT_EQ(arvr->vexel_arvr_get_controller_rumble(77), 0.0f);
}

} // namespace
