#ifndef VEXEL_TESTS_MODULES_WEBRTC_TEST_UTILS_H
#define VEXEL_TESTS_MODULES_WEBRTC_TEST_UTILS_H

// The WebRTC module registered once per suite, scripted connections and channels whose states a
// test sets by hand, and the loopback library (tests/native/webrtc_loopback.c) opened for a test's
// scope.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/vxnative.h"
#include "modules/webrtc/register_types.h"
#include "modules/webrtc/webrtc_peer_connection.h"
#include "tests/native/sample_library_handle.h"

class WebRTCModuleTest : public testing::Test {
    static inline ProjectSettings *owned_settings = nullptr;

public:
    static void SetUpTestSuite() {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        register_webrtc_types();
    }
    static void TearDownTestSuite() {
        unregister_webrtc_types();
        if (owned_settings) {
            memdelete(owned_settings);
            owned_settings = nullptr;
        }
    }
};

// A channel whose state and packets the test sets; it logs what is put into it.
class ScriptedChannel : public WebRTCDataChannel {
    VXCLASS(ScriptedChannel, WebRTCDataChannel);

    std::vector<uint8_t> current;

protected:
    static void _bind_methods() {}

public:
    std::string label;
    Dictionary options; // as create_data_channel received them
    ChannelState state = STATE_CONNECTING;
    std::deque<std::vector<uint8_t>> incoming;
    std::vector<std::string> sent; // the bytes of each put_packet, as text

    // Queues a packet to be read, as text bytes.
    void receive(const std::string &p_text) { incoming.emplace_back(p_text.begin(), p_text.end()); }

    int get_available_packet_count() const override { return (int)incoming.size(); }
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
        if (incoming.empty()) {
            return ERR_UNAVAILABLE;
        }
        current = incoming.front();
        incoming.pop_front();
        *r_buffer = current.data();
        r_buffer_size = (int)current.size();
        return OK;
    }
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
        sent.emplace_back((const char *)p_buffer, (size_t)p_buffer_size);
        return OK;
    }
    int get_max_packet_size() const override { return 1200; }
    void set_write_mode(WriteMode) override {}
    WriteMode get_write_mode() const override { return WRITE_MODE_BINARY; }
    bool was_string_packet() const override { return false; }
    ChannelState get_ready_state() const override { return state; }
    String get_label() const override { return String::utf8(label.c_str()); }
    bool is_ordered() const override { return true; }
    int get_id() const override { return options.get("id", -1); }
    int get_max_packet_life_time() const override { return -1; }
    int get_max_retransmits() const override { return -1; }
    String get_protocol() const override { return String(); }
    bool is_negotiated() const override { return true; }
    int get_buffered_amount() const override { return 0; }
    Error poll() override { return OK; }
    void close() override { state = STATE_CLOSED; }
};

// A connection whose state the test sets; its channels are ScriptedChannels. on_poll runs inside
// poll, as a library's signal handlers would.
class ScriptedConnection : public WebRTCPeerConnection {
    VXCLASS(ScriptedConnection, WebRTCPeerConnection);

protected:
    static void _bind_methods() {}

public:
    ConnectionState state = STATE_NEW;
    int refuse_channel = -1; // index of the create_data_channel call that gives null
    std::vector<Ref<ScriptedChannel>> channels;
    std::function<void()> on_poll;

    // Every channel open (or in p_state) and the connection connected.
    void open_all(WebRTCDataChannel::ChannelState p_state = WebRTCDataChannel::STATE_OPEN) {
        state = STATE_CONNECTED;
        for (const Ref<ScriptedChannel> &c : channels) {
            c->state = p_state;
        }
    }
    ScriptedChannel &channel(int p_index) { return *channels.at(p_index).ptr(); }

    ConnectionState get_connection_state() const override { return state; }
    Error initialize(Dictionary) override { return OK; }
    Ref<WebRTCDataChannel> create_data_channel(String p_label, Dictionary p_options) override {
        if ((int)channels.size() == refuse_channel) {
            return nullptr;
        }
        Ref<ScriptedChannel> made;
        made.instance();
        made->label = p_label.utf8().get_data();
        made->options = p_options.duplicate(); // the mesh edits one dictionary for all three
        channels.push_back(made);
        return made;
    }
    Error create_offer() override { return OK; }
    Error set_remote_description(String, String) override { return OK; }
    Error set_local_description(String, String) override { return OK; }
    Error add_ice_candidate(String, int, String) override { return OK; }
    Error poll() override {
        if (on_poll) {
            on_poll();
        }
        return OK;
    }
    void close() override { state = STATE_CLOSED; }
};

// The loopback library opened through VXNative for a test's scope (it registers itself as the
// default WebRTC library); terminating it unregisters it. Needs the VXNative registries.
class LoopbackLibrary : public TestNativeLibrary {
public:
    LoopbackLibrary() : TestNativeLibrary(VEXEL_WEBRTC_LOOPBACK_NATIVE) {}
};

// A test using the loopback library: the OS (to open it) and the VXNative registries.
class WebRTCLibraryTest : public WebRTCModuleTest {
protected:
    OS_Unix os;

    void SetUp() override { VXNative::set_up_registries(); }
    void TearDown() override { VXNative::tear_down_registries(); }
};

inline PoolByteArray bytes_of(const std::string &p_text) {
    PoolByteArray out;
    for (char c : p_text) {
        out.push_back((uint8_t)c);
    }
    return out;
}

inline std::string text_of(const uint8_t *p_buffer, int p_size) {
    return std::string((const char *)p_buffer, (size_t)p_size);
}

#endif // VEXEL_TESTS_MODULES_WEBRTC_TEST_UTILS_H
