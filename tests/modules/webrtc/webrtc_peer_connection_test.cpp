// The abstract WebRTC classes as scripts meet them, and the native bridge without a library: every
// operation of an object that no library serves reports and answers a neutral value.
#include "modules/webrtc/webrtc_peer_connection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/webrtc/webrtc_data_channel_vxnative.h"
#include "modules/webrtc/webrtc_peer_connection_vxnative.h"
#include "tests/modules/webrtc/webrtc_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Makes WebRTC objects by class name through ClassDB, as a script would, then calls them and
// compares both the answer and the error text that a ReportCounter caught. The first two tests
// walk through a connection and a channel that have no library, matching the order of the calls
// against the order of the reports. The later ones look up registered constants and signals, call
// methods by name on a RecordingConnection to see which defaults arrive, and read a project
// setting. The lookups depend on the suite set-up inherited from WebRTCModuleTest, which registers
// the module's types first.
class WebRTCPeerConnectionTest : public WebRTCModuleTest {};

// Remembers what the script bindings passed.
class RecordingConnection : public ScriptedConnection {
    VXCLASS(RecordingConnection, ScriptedConnection);

protected:
    // Binds nothing of its own, so a call by name to initialize goes through the binding inherited
    // from the base class and reaches the override below by virtual dispatch.
    static void _bind_methods() {}

public:
    Dictionary config;
    int initialize_calls = 0;
    // Declares no default argument, so the empty dictionary the last call test sees must come from
    // the binding and not from this signature.
    Error initialize(Dictionary p_config) override {
        config = p_config;
        initialize_calls++;
        return OK;
    }
};

TEST_F(WebRTCPeerConnectionTest, WithoutALibraryScriptsStillGetAnUnservedObject) {
    // A precondition for the whole test: with a default library set, the reports and neutral
    // answers expected below would not occur.
    ASSERT_EQ(WebRTCPeerConnectionVXNative::get_default_library(), nullptr);
    ReportCounter reports;
    Object *object = ClassDB::instance("WebRTCPeerConnection"); // a script's WebRTCPeerConnection.new()
    ASSERT_NE(object, nullptr);
    Ref<WebRTCPeerConnection> connection(Object::cast_to<WebRTCPeerConnection>(object));
    // Asking for the abstract name gives an object of the native bridge class.
    EXPECT_EQ(object->get_class(), "WebRTCPeerConnectionVXNative");
    ASSERT_EQ(reports.count(), 1);
    // The failed check returns the object rather than null, which is why a script still gets
    // something to call methods on.
    EXPECT_EQ(reports.error(0), "Condition \"!default_library\" is true. Returned: obj");
    EXPECT_EQ(reports.reports()[0].message, "Default VXNative WebRTC implementation not defined.");

    // Cleared so that the zero count below covers only the second creation.
    reports.clear();
    Ref<WebRTCPeerConnectionVXNative> by_own_name(
        Object::cast_to<WebRTCPeerConnectionVXNative>(ClassDB::instance("WebRTCPeerConnectionVXNative")));
    ASSERT_TRUE(by_own_name.is_valid());
    EXPECT_EQ(reports.count(), 0); // made by its own name, the library is not asked

    // From here each call must add exactly one report, in the order of expected[]. For example,
    // create_data_channel is the third call and is matched with expected[2], the one ending in
    // "Returned: nullptr". A call added or moved here needs the same change in the array.
    EXPECT_EQ(connection->get_connection_state(), WebRTCPeerConnection::STATE_DISCONNECTED);
    EXPECT_EQ(connection->initialize(), ERR_UNCONFIGURED);
    EXPECT_TRUE(connection->create_data_channel("chat").is_null());
    EXPECT_EQ(connection->create_offer(), ERR_UNCONFIGURED);
    EXPECT_EQ(connection->set_local_description("offer", "x"), ERR_UNCONFIGURED);
    EXPECT_EQ(connection->set_remote_description("answer", "x"), ERR_UNCONFIGURED);
    EXPECT_EQ(connection->add_ice_candidate("0", 0, "c"), ERR_UNCONFIGURED);
    EXPECT_EQ(connection->poll(), ERR_UNCONFIGURED);
    // Returns nothing, so its report has no "Returned:" part.
    connection->close();
    const char *const expected[] = {
        "Condition \"interface == nullptr\" is true. Returned: STATE_DISCONNECTED",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true. Returned: nullptr",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"interface == nullptr\" is true.",
    };
    // Stops the test on a wrong count, since the loop would otherwise index past the reports or
    // pair them with the wrong calls.
    ASSERT_EQ(reports.count(), 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(reports.error(i), expected[i]);
        EXPECT_EQ(reports.reports()[i].file, "modules/webrtc/webrtc_peer_connection_vxnative.cpp");
    }
}

TEST_F(WebRTCPeerConnectionTest, AnUnservedChannelAnswersNeutralValues) {
    // Unlike the abstract connection name, the abstract channel name cannot be instanced at all;
    // only the native class can.
    EXPECT_FALSE(ClassDB::can_instance("WebRTCDataChannel"));
    EXPECT_EQ(ClassDB::instance("WebRTCDataChannel"), nullptr);
    EXPECT_EQ(ClassDB::get_parent_class("WebRTCDataChannel"), StringName("PacketPeer"));
    EXPECT_EQ(ClassDB::get_parent_class("WebRTCDataChannelVXNative"), StringName("WebRTCDataChannel"));
    bool valid = false;
    EXPECT_EQ(int(ClassDB::get_property_default("WebRTCDataChannelVXNative", "write_mode", &valid)),
              int(WebRTCDataChannel::WRITE_MODE_BINARY));
    EXPECT_TRUE(valid);

    Ref<WebRTCDataChannelVXNative> channel(
        Object::cast_to<WebRTCDataChannelVXNative>(ClassDB::instance("WebRTCDataChannelVXNative")));
    ASSERT_TRUE(channel.is_valid());
    // Created after the property lookup and the instancing above, so only the calls in the table
    // are counted.
    ReportCounter reports;
    const uint8_t *buffer = nullptr;
    int size = 0;
    // Building this array makes the calls. A braced list is evaluated left to right, so row i
    // produces report i, and the loop below can pair them by index.
    const struct {
        // Variant lets integers, booleans and strings share one column; enum results are cast to
        // int to fit.
        Variant value;
        Variant expected;
        const char *error;
    } cases[] = {
        {int(channel->poll()), int(ERR_UNCONFIGURED),
         "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED"},
        {int(channel->get_packet(&buffer, size)), int(ERR_UNCONFIGURED),
         "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED"},
        {int(channel->put_packet(buffer, 0)), int(ERR_UNCONFIGURED),
         "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED"},
        {int(channel->get_write_mode()), int(WebRTCDataChannel::WRITE_MODE_BINARY),
         "Condition \"interface == nullptr\" is true. Returned: WRITE_MODE_BINARY"},
        {channel->was_string_packet(), false, "Condition \"interface == nullptr\" is true. Returned: false"},
        {channel->is_ordered(), false, "Condition \"interface == nullptr\" is true. Returned: false"},
        {channel->is_negotiated(), false, "Condition \"interface == nullptr\" is true. Returned: false"},
        {int(channel->get_ready_state()), int(WebRTCDataChannel::STATE_CLOSED),
         "Condition \"interface == nullptr\" is true. Returned: STATE_CLOSED"},
        {channel->get_label(), String(), "Condition \"interface == nullptr\" is true. Returned: \"\""},
        {channel->get_protocol(), String(), "Condition \"interface == nullptr\" is true. Returned: \"\""},
        {channel->get_id(), -1, "Condition \"interface == nullptr\" is true. Returned: -1"},
        {channel->get_max_packet_life_time(), -1, "Condition \"interface == nullptr\" is true. Returned: -1"},
        {channel->get_max_retransmits(), -1, "Condition \"interface == nullptr\" is true. Returned: -1"},
        {channel->get_buffered_amount(), 0, "Condition \"interface == nullptr\" is true. Returned: 0"},
        {channel->get_max_packet_size(), 0, "Condition \"interface == nullptr\" is true. Returned: 0"},
        {channel->get_available_packet_count(), 0, "Condition \"interface == nullptr\" is true. Returned: 0"},
    };
    // One report per row, 16 in all; the size is computed so that new rows are counted too.
    ASSERT_EQ(reports.count(), (int)(sizeof(cases) / sizeof(cases[0])));
    for (int i = 0; i < reports.count(); i++) {
        SCOPED_TRACE(cases[i].error);
        EXPECT_EQ(cases[i].value, cases[i].expected);
        EXPECT_EQ(reports.error(i), cases[i].error);
    }
    reports.clear();
    // These two return nothing, so they have no place in the table of values and are checked by
    // their reports alone.
    channel->close();
    channel->set_write_mode(WebRTCDataChannel::WRITE_MODE_TEXT);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"interface == nullptr\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"interface == nullptr\" is true.");
}

TEST_F(WebRTCPeerConnectionTest, BindingsConstantsAndSignalsAreRegistered) {
    // The class is part of each lookup: STATE_CLOSED is 5 for a connection but 3 for a channel.
    const struct {
        const char *klass, *name;
        int value;
    } constants[] = {
        {"WebRTCPeerConnection", "STATE_NEW", 0},      {"WebRTCPeerConnection", "STATE_CONNECTED", 2},
        {"WebRTCPeerConnection", "STATE_CLOSED", 5},   {"WebRTCDataChannel", "WRITE_MODE_TEXT", 0},
        {"WebRTCDataChannel", "WRITE_MODE_BINARY", 1}, {"WebRTCDataChannel", "STATE_CONNECTING", 0},
        {"WebRTCDataChannel", "STATE_CLOSING", 2},     {"WebRTCDataChannel", "STATE_CLOSED", 3},
    };
    for (const auto &c : constants) {
        // Reset for each constant, and checked as well as the value, because several expected
        // values are 0 and a number alone would not prove that the name exists.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant(c.klass, c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }
    // The constants are registered as plain integers, without an enum name to group them.
    EXPECT_FALSE(ClassDB::has_enum("WebRTCPeerConnection", "ConnectionState"));
    EXPECT_FALSE(ClassDB::has_enum("WebRTCDataChannel", "WriteMode"));

    List<MethodInfo> signals;
    ClassDB::get_signal_list("WebRTCPeerConnection", &signals, true);
    std::set<std::string> names; // the class database keeps no order of signals
    for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
        // Joins name and argument count, so a signal with three arguments becomes
        // "ice_candidate_created/3" and one comparison covers both.
        names.insert(std::string(String(E->get().name).utf8().get_data()) + "/" +
                     std::to_string(E->get().arguments.size()));
    }
    EXPECT_EQ(names, (std::set<std::string>{"data_channel_received/1", "ice_candidate_created/3",
                                            "session_description_created/2"}));

    // Called by name without their optional argument, initialize and create_data_channel pass an
    // empty dictionary.
    ClassDB::register_class<ScriptedChannel>();
    ClassDB::register_class<ScriptedConnection>();
    ClassDB::register_class<RecordingConnection>();
    Ref<RecordingConnection> connection;
    connection.instance();
    // The dictionary starts empty, so without this entry the check for emptiness would pass even
    // if initialize had never stored anything.
    connection->config["stale"] = true;
    Variant::CallError error;
    EXPECT_EQ(int(connection->call("initialize", nullptr, 0, error)), int(OK));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(connection->initialize_calls, 1);
    EXPECT_TRUE(connection->config.empty());
    const Variant label = "chat";
    const Variant *args[] = {&label};
    const Variant channel = connection->call("create_data_channel", args, 1, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    ASSERT_EQ(connection->channels.size(), 1u);
    // Compares addresses: the caller receives the very channel that the connection made and kept,
    // not another object.
    EXPECT_EQ(Object::cast_to<Object>(channel), connection->channels[0].ptr());
    EXPECT_TRUE(connection->channel(0).options.empty());
    EXPECT_EQ(connection->channel(0).label, "chat");
}

TEST_F(WebRTCPeerConnectionTest, TheChannelBufferSettingIsDefined) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Must hold before the value is read, so a missing setting fails here and not as a wrong
    // number.
    ASSERT_TRUE(settings->has_setting("network/limits/webrtc/max_channel_in_buffer_kb"));
    EXPECT_EQ(int(settings->get_setting_named("network/limits/webrtc/max_channel_in_buffer_kb")), 64);
}

} // namespace
