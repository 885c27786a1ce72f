// The native bridge as a real library drives it (tests/native/webrtc_loopback.c): registration
// through the function table, forwarding of every operation, strings both ways, and two meshes of
// loopback connections carrying packets.
#include "modules/webrtc/webrtc_peer_connection_vxnative.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/vxnative/vexel_api.h"
#include "modules/webrtc/webrtc_data_channel_vxnative.h"
#include "modules/webrtc/webrtc_multiplayer.h"
#include "tests/modules/webrtc/webrtc_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

class WebRTCNativeBridgeTest : public WebRTCLibraryTest {
protected:
    static void SetUpTestSuite() {
        WebRTCLibraryTest::SetUpTestSuite();
        ClassDB::register_class<SignalLog>();
    }

    static Ref<WebRTCPeerConnection> make_connection() {
        return Ref<WebRTCPeerConnection>(
            Object::cast_to<WebRTCPeerConnection>(ClassDB::instance("WebRTCPeerConnection")));
    }
    // Two connections joined through their descriptions, as two peers' signalling would.
    static void pair(const Ref<WebRTCPeerConnection> &p_a, const Ref<WebRTCPeerConnection> &p_b, const char *p_sdp) {
        EXPECT_EQ(p_a->set_local_description("offer", p_sdp), OK);
        EXPECT_EQ(p_b->set_remote_description("offer", p_sdp), OK);
    }
};

// Library records made here: their calls are counted, and what the engine pointed to at each.
int replaced_calls = 0;
const vexel_net_webrtc_library *default_when_replaced = nullptr;
void count_replaced() {
    replaced_calls++;
    default_when_replaced = WebRTCPeerConnectionVXNative::get_default_library();
}
vexel_error refuse_connection(vexel_object *) {
    return 1;
}
const vexel_net_webrtc_library counting_library = {{0}, count_replaced, refuse_connection};

TEST_F(WebRTCNativeBridgeTest, ALoopbackPairCarriesChannelPackets) {
    LoopbackLibrary library;
    ReportCounter reports;
    Ref<WebRTCPeerConnection> a = make_connection();
    Ref<WebRTCPeerConnection> b = make_connection();
    ASSERT_TRUE(a.is_valid() && b.is_valid());
    EXPECT_EQ(a->get_connection_state(), WebRTCPeerConnection::STATE_NEW);
    EXPECT_EQ(a->initialize(), OK);

    Ref<WebRTCDataChannel> a_chat = a->create_data_channel("chat");
    Ref<WebRTCDataChannel> b_chat = b->create_data_channel("chat");
    ASSERT_TRUE(a_chat.is_valid() && b_chat.is_valid());
    EXPECT_EQ(a_chat->get_class(), "WebRTCDataChannelVXNative");
    EXPECT_EQ(a_chat->get_ready_state(), WebRTCDataChannel::STATE_CONNECTING);
    EXPECT_EQ(int(a_chat->get("write_mode")), int(WebRTCDataChannel::WRITE_MODE_BINARY));

    pair(a, b, "a-to-b");
    EXPECT_EQ(a->get_connection_state(), WebRTCPeerConnection::STATE_CONNECTING);
    EXPECT_EQ(a->poll(), OK);
    EXPECT_EQ(b->poll(), OK);
    EXPECT_EQ(a->get_connection_state(), WebRTCPeerConnection::STATE_CONNECTED);
    EXPECT_EQ(b_chat->get_ready_state(), WebRTCDataChannel::STATE_OPEN);

    // put_packet_buffer and get_packet_buffer are the base's, over the forwarded packet calls.
    EXPECT_EQ(a_chat->put_packet_buffer(bytes_of("hello")), OK);
    EXPECT_EQ(a_chat->put_packet_buffer(bytes_of("again")), OK);
    EXPECT_EQ(a_chat->get_buffered_amount(), 10); // through the record's extension
    EXPECT_EQ(b_chat->get_available_packet_count(), 2);
    const uint8_t *buffer = nullptr;
    int size = 0;
    ASSERT_EQ(b_chat->get_packet(&buffer, size), OK);
    EXPECT_EQ(text_of(buffer, size), "hello");
    ASSERT_EQ(b_chat->get_packet(&buffer, size), OK);
    EXPECT_EQ(text_of(buffer, size), "again");
    EXPECT_EQ(b_chat->get_packet(&buffer, size), ERR_UNAVAILABLE); // the library's error, passed on

    EXPECT_EQ(b_chat->get_id(), 1);
    EXPECT_EQ(b_chat->get_max_packet_size(), 1200);
    EXPECT_EQ(b_chat->get_max_retransmits(), -1);
    EXPECT_TRUE(b_chat->is_negotiated());
    EXPECT_EQ(b_chat->get_protocol(), "loopback");
    b_chat->set_write_mode(WebRTCDataChannel::WRITE_MODE_TEXT);
    EXPECT_EQ(b_chat->get_write_mode(), WebRTCDataChannel::WRITE_MODE_TEXT);
    EXPECT_EQ(reports.count(), 0);

    a->close();
    EXPECT_EQ(a->get_connection_state(), WebRTCPeerConnection::STATE_CLOSED);
    EXPECT_EQ(b_chat->get_ready_state(), WebRTCDataChannel::STATE_CLOSED);
    EXPECT_EQ(b->poll(), OK);
    EXPECT_EQ(b->get_connection_state(), WebRTCPeerConnection::STATE_DISCONNECTED);
}

TEST_F(WebRTCNativeBridgeTest, LabelsTravelAsUtf8BothWays) {
    LoopbackLibrary library;
    Ref<WebRTCPeerConnection> connection = make_connection();
    const String label = String::utf8("caf\xc3\xa9 \xe2\x82\xac"); // "café €": 6 characters
    Ref<WebRTCDataChannel> channel = connection->create_data_channel(label);
    ASSERT_TRUE(channel.is_valid());
    EXPECT_STREQ(library.symbol<const char *>("wt_last_label"), "caf\xc3\xa9 \xe2\x82\xac");
    // Read back as UTF-8: one character per code point, not one per byte.
    EXPECT_EQ(channel->get_label().length(), 6);
    EXPECT_EQ(channel->get_label(), label);

    // Bytes that are not UTF-8 are reported and kept as they are, one character each.
    char *override_label = library.symbol<char *>("wt_label_override");
    strcpy(override_label, "x\xff");
    ReportCounter reports;
    const String odd = channel->get_label();
    EXPECT_EQ(reports.count(), 1);
    ASSERT_EQ(odd.length(), 2);
    EXPECT_EQ(odd[1], 0xff);
    override_label[0] = 0;
}

TEST_F(WebRTCNativeBridgeTest, LibraryFailuresLeaveObjectsThatAnswer) {
    LoopbackLibrary library;
    int *fail_make = library.symbol<int *>("wt_fail_make");
    ReportCounter reports;

    // The record was attached before the failure: the object forwards normally.
    *fail_make = 1;
    Ref<WebRTCPeerConnection> attached = make_connection();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"err != OK\" is true. Returned: obj");
    EXPECT_EQ(reports.reports()[0].message, "VXNative default library constructor returned an error.");
    EXPECT_EQ(attached->get_connection_state(), WebRTCPeerConnection::STATE_NEW);
    EXPECT_EQ(reports.count(), 1);

    // No record: an object all the same, unserved.
    *fail_make = 2;
    Ref<WebRTCPeerConnection> unserved = make_connection();
    ASSERT_TRUE(unserved.is_valid());
    EXPECT_EQ(unserved->initialize(), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.count(), 3);
    *fail_make = 0;

    // A channel the library does not make is a null reference, with no report of the engine's.
    *library.symbol<int *>("wt_null_channel_after") = 0;
    reports.clear();
    EXPECT_TRUE(attached->create_data_channel("none").is_null());
    EXPECT_EQ(reports.count(), 0);
    *library.symbol<int *>("wt_null_channel_after") = -1;

    // A channel record without the extension cannot tell its buffered amount.
    *library.symbol<int *>("wt_without_extension") = 1;
    Ref<WebRTCDataChannel> plain = attached->create_data_channel("plain");
    ASSERT_TRUE(plain.is_valid());
    EXPECT_EQ(plain->get_buffered_amount(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"interface->next == nullptr\" is true. Returned: 0");
    *library.symbol<int *>("wt_without_extension") = 0;
}

TEST_F(WebRTCNativeBridgeTest, ARegistrationReplacesTheLibraryAndTellsTheOldOne) {
    LoopbackLibrary library;
    typedef const vexel_net_webrtc_library *(*LibraryRecord)();
    const vexel_net_webrtc_library *loopback = library.symbol<LibraryRecord>("wt_library")();
    EXPECT_EQ(WebRTCPeerConnectionVXNative::get_default_library(), loopback);

    // Through the table, as a second library would register.
    const vexel_net_3_2_api_struct *net = nullptr;
    const vexel_core_api *core = VexelApi::get_core_api();
    for (uint32_t i = 0; i < core->num_extensions; i++) {
        if (core->extensions[i]->type == VEXEL_API_NET) {
            net = reinterpret_cast<const vexel_net_3_2_api_struct *>(core->extensions[i]->next);
        }
    }
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->version.minor, 2u);
    replaced_calls = 0;
    EXPECT_EQ(net->vexel_net_register_webrtc_library(&counting_library), 0);
    EXPECT_EQ(*library.symbol<int *>("wt_replaced_calls"), 1);
    EXPECT_EQ(WebRTCPeerConnectionVXNative::get_default_library(), &counting_library);
    // The same record again replaces nothing, so it is not told.
    EXPECT_EQ(net->vexel_net_register_webrtc_library(&counting_library), 0);
    EXPECT_EQ(replaced_calls, 0);
    EXPECT_EQ(WebRTCPeerConnectionVXNative::get_default_library(), &counting_library);

    // An object of another class is refused, not written into.
    {
        Ref<Reference> other(memnew(Reference));
        ReportCounter reports;
        net->vexel_net_attach_webrtc_peer_connection_interface(other.ptr(), nullptr);
        net->vexel_net_attach_webrtc_data_channel_interface(other.ptr(), nullptr);
        EXPECT_EQ(reports.count(), 2);
    }

    // Null notifies the one registered, after the engine stopped pointing to it, and leaves none.
    EXPECT_EQ(net->vexel_net_register_webrtc_library(nullptr), 0);
    EXPECT_EQ(replaced_calls, 1);
    EXPECT_EQ(default_when_replaced, nullptr);
    EXPECT_EQ(WebRTCPeerConnectionVXNative::get_default_library(), nullptr);
    typedef vexel_error (*Register)();
    EXPECT_EQ(library.symbol<Register>("wt_register")(), 0); // back for its own termination
}

TEST_F(WebRTCNativeBridgeTest, MeshesOfLoopbackConnectionsRoutePacketsByTarget) {
    LoopbackLibrary library;
    // Peer 1 is joined to peers 2 and 3; 2 and 3 are not joined to each other.
    Ref<WebRTCMultiplayer> mesh[4];
    SignalLog *logs[4] = {};
    for (int id = 1; id <= 3; id++) {
        mesh[id].instance();
        ASSERT_EQ(mesh[id]->initialize(id), OK);
        logs[id] = memnew(SignalLog);
        logs[id]->listen(mesh[id].ptr(), "peer_connected");
        logs[id]->listen(mesh[id].ptr(), "peer_disconnected");
    }
    Ref<WebRTCPeerConnection> one_two = make_connection(), two_one = make_connection();
    Ref<WebRTCPeerConnection> one_three = make_connection(), three_one = make_connection();
    ASSERT_EQ(mesh[1]->add_peer(one_two, 2), OK);
    ASSERT_EQ(mesh[2]->add_peer(two_one, 1), OK);
    ASSERT_EQ(mesh[1]->add_peer(one_three, 3), OK);
    ASSERT_EQ(mesh[3]->add_peer(three_one, 1), OK);
    pair(one_two, two_one, "1-2");
    pair(one_three, three_one, "1-3");

    // The first poll of each side connects its connections, the second sees every channel open.
    for (int round = 0; round < 2; round++) {
        for (int id = 1; id <= 3; id++) {
            mesh[id]->poll();
        }
    }
    EXPECT_EQ(logs[1]->entries, (std::vector<std::string>{"peer_connected(2)", "peer_connected(3)"}));
    EXPECT_EQ(logs[2]->entries, std::vector<std::string>{"peer_connected(1)"});
    EXPECT_EQ(logs[3]->entries, std::vector<std::string>{"peer_connected(1)"});

    mesh[1]->set_target_peer(3);
    ASSERT_EQ(mesh[1]->put_packet_buffer(bytes_of("for three")), OK);
    mesh[1]->set_target_peer(0);
    mesh[1]->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
    ASSERT_EQ(mesh[1]->put_packet_buffer(bytes_of("for all")), OK);
    for (int id = 2; id <= 3; id++) {
        mesh[id]->poll();
    }

    auto drain = [](const Ref<WebRTCMultiplayer> &p_mesh) {
        std::vector<std::string> out;
        while (p_mesh->get_available_packet_count() > 0) {
            const int from = p_mesh->get_packet_peer();
            PoolByteArray packet;
            EXPECT_EQ(p_mesh->get_packet_buffer(packet), OK);
            PoolByteArray::Read r = packet.read();
            out.push_back(std::to_string(from) + ": " + text_of(r.ptr(), packet.size()));
        }
        return out;
    };
    EXPECT_EQ(drain(mesh[2]), std::vector<std::string>{"1: for all"});
    EXPECT_EQ(drain(mesh[3]), (std::vector<std::string>{"1: for three", "1: for all"}));

    // Peer 2 leaves: peer 1 notices at its next polls.
    mesh[2]->close();
    two_one->close();
    mesh[1]->poll();
    EXPECT_EQ(logs[1]->entries.back(), "peer_disconnected(2)");
    EXPECT_FALSE(mesh[1]->has_peer(2));
    EXPECT_TRUE(mesh[1]->get_peer(3)["connected"]);

    for (int id = 1; id <= 3; id++) {
        mesh[id].unref();
        memdelete(logs[id]);
    }
}

} // namespace
