/*
 * Exercises a NetworkedMultiplayerCustom peer on its own, without any transport behind it. The
 * tests move it through its connection states, feed it incoming packets with deliver_packet and
 * catch outgoing ones through the packet_generated signal. Each test gets a fresh peer and a
 * SignalRecorder, whose lines show which signals fired in what order and whose last_args hold the
 * arguments of the latest one. An id is taken only while connecting, so tests that need one set
 * that status first and then call initialize.
 */
#include "core/io/networked_multiplayer_custom.h"

#include <gtest/gtest.h>

#include "core/io/marshalls.h"
#include "tests/core/io/signal_recorder.h"
#include "tests/test_utils/report_counter.h"

namespace {

class CustomPeerTest : public testing::Test {
protected:
    Ref<NetworkedMultiplayerCustom> peer;
    SignalRecorder *log = nullptr;

    void SetUp() override {
        peer.instance();
        log = memnew(SignalRecorder);
        for (const char *name : {"connection_succeeded", "connection_failed", "server_disconnected",
                                 "packet_generated"}) {
            log->watch(peer.ptr(), name);
        }
    }
    void TearDown() override {
        // The fixture lets go of the peer before freeing the recorder its signals are connected
        // to, so no signal can reach a deleted recorder.
        peer.unref();
        memdelete(log);
    }

    static PoolByteArray bytes(std::initializer_list<uint8_t> p_bytes) {
        PoolByteArray out;
        for (uint8_t b : p_bytes) {
            out.push_back(b);
        }
        return out;
    }
};

TEST_F(CustomPeerTest, FreshPeer) {
    EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_EQ(peer->get_unique_id(), 0);
    EXPECT_FALSE(peer->is_server());
    EXPECT_EQ(peer->get_max_packet_size(), 16777216);
    EXPECT_EQ(peer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    EXPECT_EQ(ClassDB::get_integer_constant("NetworkedMultiplayerPeer", "TARGET_PEER_SERVER"), 1);
    EXPECT_TRUE(ClassDB::can_instance("NetworkedMultiplayerCustom"));
    EXPECT_FALSE(ClassDB::can_instance("NetworkedMultiplayerPeer"));
}

TEST_F(CustomPeerTest, ConnectionStates) {
    peer->initialize(5); // ignored while disconnected
    EXPECT_EQ(peer->get_unique_id(), 0);
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED); // not a transition
    EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    // An id other than 1 is stored but leaves the peer connecting; it takes a separate status
    // change to become connected.
    peer->initialize(5);
    EXPECT_EQ(peer->get_unique_id(), 5);
    EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING); // ignored
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    // Exactly two lines: the refused transitions above emitted nothing, and a client that drops
    // from connected reports it as server_disconnected.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"connection_succeeded()", "server_disconnected()"}));

    // A server connects at once and leaves without a signal.
    log->lines.clear();
    Ref<NetworkedMultiplayerCustom> server;
    server.instance();
    log->watch(server.ptr(), "connection_succeeded");
    log->watch(server.ptr(), "server_disconnected");
    server->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    // Id 1 makes the peer the server, and initialize itself moves it to connected, so no further
    // status call is needed.
    server->initialize(1);
    EXPECT_TRUE(server->is_server());
    EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    server->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"connection_succeeded()"}));
}

TEST_F(CustomPeerTest, PacketsInDeliveryOrderWithTheirSenders) {
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    peer->initialize(1);
    peer->deliver_packet(bytes({1}), 7);
    peer->deliver_packet(bytes({2, 3}), 9);
    EXPECT_EQ(peer->get_available_packet_count(), 2);
    // This looks at the sender of the packet at the front without removing it, so it has to be
    // asked before get_packet; after the first packet is taken it answers 9.
    EXPECT_EQ(peer->get_packet_peer(), 7);
    const uint8_t *data = nullptr;
    int size = 0;
    ASSERT_EQ(peer->get_packet(&data, size), OK);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(peer->get_packet_peer(), 9);
    ASSERT_EQ(peer->get_packet(&data, size), OK);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(data[1], 3);

    ReportCounter reports;
    EXPECT_EQ(peer->get_packet(&data, size), ERR_UNAVAILABLE);
    // With nothing queued the sender falls back to 1, which is also the server's id, so the value
    // alone does not tell an empty queue from a packet sent by the server.
    EXPECT_EQ(peer->get_packet_peer(), 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"incoming_packets.size() == 0\" is true. Returned: Error::ERR_UNAVAILABLE");
    EXPECT_EQ(reports.error(1), "Condition \"incoming_packets.size() == 0\" is true. Returned: 1");
}

TEST_F(CustomPeerTest, PutPacketEmitsWhateverTheStatus) {
    // The peer is still disconnected here. The target and mode set beforehand are not arguments of
    // put_packet but come out with the signal.
    peer->set_target_peer(-3);
    peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
    const uint8_t payload[] = {4, 5};
    EXPECT_EQ(peer->put_packet(payload, 2), OK);
    ASSERT_EQ(log->lines.size(), 1u);
    ASSERT_EQ(log->last_args.size(), 3u);
    EXPECT_EQ((int)log->last_args[0], -3);
    EXPECT_EQ(PoolByteArray(log->last_args[1]).size(), 2);
    EXPECT_EQ((int)log->last_args[2], 0);

    EXPECT_EQ(peer->put_packet(payload, 0), OK); // an empty packet is still a packet
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(PoolByteArray(log->last_args[1]).size(), 0);

    ReportCounter reports;
    // A negative size is refused before the signal, unlike size 0.
    EXPECT_EQ(peer->put_packet(payload, -1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(log->lines.size(), 2u); // nothing emitted
}

TEST_F(CustomPeerTest, ObjectsTravelAsTheirIds) {
    Object *thing = memnew(Object);
    Ref<NetworkedMultiplayerCustom> other;
    other.instance();
    // The recorded buffer is the encoded object; delivering it to a second peer stands for the
    // trip over the network.
    ASSERT_EQ(peer->put_var(Variant(thing)), OK);
    ASSERT_EQ(log->last_args.size(), 3u);
    other->deliver_packet(log->last_args[1], 2);
    Variant got;
    ASSERT_EQ(other->get_var(got), OK);
    // The receiver gets a wrapper holding the instance id, not the object. The object is freed
    // only after the ids are compared, and by hand since it is not reference counted.
    Ref<EncodedObjectAsID> id(got);
    ASSERT_TRUE(id.is_valid());
    EXPECT_EQ(id->get_object_id(), thing->get_instance_id());
    memdelete(thing);
}

} // namespace
