/*
 * Drives a WebRTCMultiplayer mesh with scripted connections and channels whose states and incoming
 * packets the tests set by hand. A peer goes in through add_peer, the test opens or closes its
 * connection and channels, and the next poll notices the change and announces it. Signals land in
 * a SignalLog as text such as peer_connected(2), and the tests compare that log in order, peers
 * coming by rising id. Sent packets pile up in the scripted channel's sent list; received ones are
 * queued in a channel and read after a poll. Most refused calls are also held to their exact
 * report text.
 */
#include "modules/webrtc/webrtc_multiplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/webrtc/webrtc_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

class WebRTCMultiplayerTest : public WebRTCModuleTest {
protected:
    Ref<WebRTCMultiplayer> mesh;
    SignalLog *log = nullptr;

    // This hides the base class's function of the same name and gtest runs just this one, so the
    // base's has to be called by hand, before the scripted classes are registered.
    static void SetUpTestSuite() {
        WebRTCModuleTest::SetUpTestSuite();
        ClassDB::register_class<SignalLog>();
        ClassDB::register_class<ScriptedChannel>();
        ClassDB::register_class<ScriptedConnection>();
    }

    void SetUp() override {
        mesh.instance();
        log = memnew(SignalLog);
        for (const char *signal : {"peer_connected", "peer_disconnected", "connection_succeeded", "server_disconnected",
                                   "connection_failed"}) {
            log->listen(mesh.ptr(), signal);
        }
    }
    void TearDown() override {
        // The mesh goes first, while the log that listens to its signals is still alive.
        mesh.unref();
        memdelete(log);
    }

    // A new connection added under p_id; OK expected.
    Ref<ScriptedConnection> add(int p_id) {
        Ref<ScriptedConnection> connection;
        connection.instance();
        EXPECT_EQ(mesh->add_peer(connection, p_id), OK) << p_id;
        return connection;
    }
    // Added, then connected with every channel open, announced by one poll.
    Ref<ScriptedConnection> connect(int p_id) {
        Ref<ScriptedConnection> connection = add(p_id);
        connection->open_all();
        mesh->poll();
        return connection;
    }
    // Empties the log as it reads it, so that a check sees just the signals since the previous
    // check.
    std::vector<std::string> take_log() {
        std::vector<std::string> out = log->entries;
        log->entries.clear();
        return out;
    }
    // Turns the buffer into a string at once, so the result does not depend on what later
    // get_packet calls do with that memory.
    std::string read_packet() {
        const uint8_t *buffer = nullptr;
        int size = 0;
        EXPECT_EQ(mesh->get_packet(&buffer, size), OK);
        return text_of(buffer, size);
    }
};

using Log = std::vector<std::string>;

TEST_F(WebRTCMultiplayerTest, InitializeSetsTheStatusFromTheIdAndTheMode) {
    // Without server compatibility a mesh is connected as soon as it has an id. With it, id 1 is
    // the server and connected at once, while another id stays connecting until peer 1 has
    // connected. The largest id is ~(1 << 31) = 2147483647; one more is refused.
    const struct {
        int64_t id;
        bool server_compat;
        Error result;
        NetworkedMultiplayerPeer::ConnectionStatus status;
        bool server;
    } cases[] = {
        {5, false, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTED, false},
        {5, true, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTING, false},
        {1, true, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTED, true},
        {2147483647, false, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTED, false},
        {0, false, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTED, false},
        {0, true, OK, NetworkedMultiplayerPeer::CONNECTION_CONNECTING, false},
        // Refused, nothing changed: a wider value would be cut to another id.
        {-1, false, ERR_INVALID_PARAMETER, NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED, false},
        {2147483648LL, false, ERR_INVALID_PARAMETER, NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Ref<WebRTCMultiplayer> fresh;
        fresh.instance();
        ReportCounter reports;
        EXPECT_EQ(fresh->initialize(c.id, c.server_compat), c.result);
        EXPECT_EQ(reports.count(), c.result == OK ? 0 : 1);
        if (c.result != OK) {
            EXPECT_EQ(reports.error(0),
                      "Condition \"p_self_id < 0 || p_self_id > ~(1 << 31)\" is true. Returned: ERR_INVALID_PARAMETER");
        }
        EXPECT_EQ(fresh->get_connection_status(), c.status);
        EXPECT_EQ(fresh->is_server(), c.server);
        if (c.result == OK) {
            EXPECT_EQ(fresh->get_unique_id(), c.id);
        }
    }
}

TEST_F(WebRTCMultiplayerTest, BeforeInitializeTheIdIsOneAndNothingCanBeSent) {
    ReportCounter reports;
    // The 1 is a fallback that comes with a report, the first of the two counted below, so it does
    // not mean that this mesh is the server.
    EXPECT_EQ(mesh->get_unique_id(), 1);
    const uint8_t byte = 7;
    EXPECT_EQ(mesh->put_packet(&byte, 1), ERR_UNCONFIGURED);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"connection_status == CONNECTION_DISCONNECTED\" is true. Returned: 1");
    EXPECT_EQ(reports.error(1),
              "Condition \"connection_status == CONNECTION_DISCONNECTED\" is true. Returned: ERR_UNCONFIGURED");

    // Peers still connect, silently: announcements need a connected status.
    connect(2);
    EXPECT_TRUE(mesh->get_peer(2)["connected"]);
    EXPECT_EQ(take_log(), Log{});
    EXPECT_EQ(mesh->get_max_packet_size(), 1200);
}

TEST_F(WebRTCMultiplayerTest, AddPeerMakesThreeNegotiatedChannels) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> connection;
    connection.instance();
    ASSERT_EQ(mesh->add_peer(connection, 2), OK); // the default lifetime: 1
    ASSERT_EQ(connection->channels.size(), 3u);
    // Negotiated channels are not announced to the other side, so both ends must create them under
    // the same fixed ids, 1 to 3. The reliable one has no lifetime, because a limit would let it
    // give up on packets.
    const struct {
        const char *label;
        int id;
        bool ordered;
        bool has_lifetime;
    } expected[] = {{"reliable", 1, true, false}, {"ordered", 2, true, true}, {"unreliable", 3, false, true}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].label);
        const Dictionary &options = connection->channel(i).options;
        EXPECT_EQ(connection->channel(i).label, expected[i].label);
        EXPECT_EQ(options.get("id", 0).operator int(), expected[i].id);
        EXPECT_TRUE(options.get("negotiated", false));
        EXPECT_EQ(options.get("ordered", Variant()).operator bool(), expected[i].ordered);
        EXPECT_EQ(options.has("maxPacketLifetime"), expected[i].has_lifetime);
        if (expected[i].has_lifetime) {
            EXPECT_EQ(options.get("maxPacketLifetime", 0).operator int(), 1);
        }
    }
    EXPECT_TRUE(mesh->has_peer(2));
    EXPECT_FALSE(mesh->get_peer(2)["connected"]); // only a poll connects it
}

TEST_F(WebRTCMultiplayerTest, AddPeerRefusesBadRequestsAndChangesNothing) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> in_use = add(4);
    Ref<ScriptedConnection> fresh;
    fresh.instance();
    Ref<ScriptedConnection> started;
    started.instance();
    started->state = WebRTCPeerConnection::STATE_CONNECTING;
    Ref<ScriptedConnection> no_channel;
    no_channel.instance();
    // The refusal comes at index 1, after the reliable channel, so add_peer fails half way through
    // and must still leave no record behind.
    no_channel->refuse_channel = 1; // the "ordered" channel

    // 4294967298 is 2^32 + 2: cut to 32 bits it would be 2, a free id, and the peer would be added
    // under it. The range therefore has to be checked on the 64-bit value, before the cast that
    // the lookup in peer_map uses.
    const struct {
        Ref<ScriptedConnection> connection;
        int64_t id;
        int lifetime;
        Error result;
        const char *error;
    } cases[] = {
        {fresh, -2, 1, ERR_INVALID_PARAMETER,
         "Condition \"p_peer_id < 0 || p_peer_id > ~(1 << 31)\" is true. Returned: ERR_INVALID_PARAMETER"},
        {fresh, 4294967298LL, 1, ERR_INVALID_PARAMETER,
         "Condition \"p_peer_id < 0 || p_peer_id > ~(1 << 31)\" is true. Returned: ERR_INVALID_PARAMETER"},
        {fresh, 2, -1, ERR_INVALID_PARAMETER,
         "Condition \"p_unreliable_lifetime < 0\" is true. Returned: ERR_INVALID_PARAMETER"},
        {fresh, 4, 1, ERR_ALREADY_IN_USE,
         "Condition \"peer_map.has((int)p_peer_id)\" is true. Returned: ERR_ALREADY_IN_USE"},
        {Ref<ScriptedConnection>(), 2, 1, ERR_INVALID_PARAMETER,
         "Condition \"!p_peer.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER"},
        {started, 2, 1, ERR_INVALID_PARAMETER,
         "Condition \"p_peer->get_connection_state() != WebRTCPeerConnection::STATE_NEW\" is true. Returned: "
         "ERR_INVALID_PARAMETER"},
        {no_channel, 2, 1, FAILED, "Condition \"!peer->channels[CH_ORDERED].is_valid()\" is true. Returned: FAILED"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        ReportCounter reports;
        EXPECT_EQ(mesh->add_peer(c.connection, c.id, c.lifetime), c.result);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(mesh->get_peers().size(), 1);
    }
    // The record under 4 is still the first connection.
    EXPECT_EQ(Object::cast_to<Object>(mesh->get_peer(4)["connection"]), in_use.ptr());
    // This connection was used in four of the refused calls, and none got as far as creating a
    // channel on it. It can therefore be offered again below.
    EXPECT_EQ(fresh->channels.size(), 0u);

    mesh->set_refuse_new_connections(true);
    ReportCounter reports;
    EXPECT_EQ(mesh->add_peer(fresh, 2), ERR_UNAUTHORIZED);
    EXPECT_EQ(reports.error(0), "Condition \"refuse_connections\" is true. Returned: ERR_UNAUTHORIZED");
    EXPECT_TRUE(mesh->is_refusing_new_connections());
}

TEST_F(WebRTCMultiplayerTest, PollAnnouncesPeersAsTheyOpenAndAsTheyGo) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> two = add(2);
    Ref<ScriptedConnection> three = add(3);
    Ref<ScriptedConnection> four = add(4);

    two->open_all(WebRTCDataChannel::STATE_CONNECTING); // connected, channels still opening
    // Peers 2 and 3 each lack one half of being ready: 2 has its connection but no open channels,
    // 3 is not connected yet. Both halves are needed before a peer is announced.
    three->state = WebRTCPeerConnection::STATE_CONNECTING;
    four->state = WebRTCPeerConnection::STATE_FAILED; // failed before it ever connected
    mesh->poll();
    EXPECT_EQ(take_log(), Log{});
    // Peer 4 is dropped without a signal: it never got as far as connected, so there is no goodbye
    // to give.
    EXPECT_FALSE(mesh->has_peer(4));

    two->open_all();
    three->open_all();
    mesh->poll();
    EXPECT_EQ(take_log(), (Log{"peer_connected(2)", "peer_connected(3)"}));
    mesh->poll(); // announced once only
    EXPECT_EQ(take_log(), Log{});

    // A channel that closes drops the peer as surely as the connection going.
    two->channel(WebRTCMultiplayer::CH_UNRELIABLE).state = WebRTCDataChannel::STATE_CLOSING;
    three->state = WebRTCPeerConnection::STATE_DISCONNECTED;
    mesh->poll();
    EXPECT_EQ(take_log(), (Log{"peer_disconnected(2)", "peer_disconnected(3)"}));
    EXPECT_EQ(mesh->get_peers().size(), 0);

    // Removing peer 1 outside server-compatibility mode: only its own signal, the status stays.
    connect(1);
    mesh->remove_peer(1);
    EXPECT_EQ(take_log(), (Log{"peer_connected(1)", "peer_disconnected(1)"}));
    EXPECT_EQ(mesh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);

    ReportCounter reports;
    mesh->remove_peer(1);
    EXPECT_EQ(reports.error(0), "Condition \"!peer_map.has(p_peer_id)\" is true.");
}

TEST_F(WebRTCMultiplayerTest, AClientInServerCompatibilityModeWaitsForTheServer) {
    ASSERT_EQ(mesh->initialize(5, true), OK);
    connect(2);
    connect(3);
    EXPECT_EQ(take_log(), Log{});
    EXPECT_EQ(mesh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);

    // Peer 1 is the server this client was waiting for. Its arrival turns the status to connected
    // and releases the announcements held back so far, so 2 and 3 follow after
    // connection_succeeded, in id order, within the same poll.
    Ref<ScriptedConnection> server = connect(1);
    EXPECT_EQ(take_log(),
              (Log{"peer_connected(1)", "connection_succeeded()", "peer_connected(2)", "peer_connected(3)"}));
    EXPECT_EQ(mesh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);

    mesh->remove_peer(2);
    server->state = WebRTCPeerConnection::STATE_CLOSED;
    mesh->poll();
    // remove_peer signals for 2 at once, and the poll finds the server gone. That ends the
    // session: the log closes with server_disconnected() and peer 3, though connected, gets no
    // goodbye of its own.
    EXPECT_EQ(take_log(), (Log{"peer_disconnected(2)", "peer_disconnected(1)", "server_disconnected()"}));
    EXPECT_EQ(mesh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

    // A peer marked connected while held back still says goodbye.
    ASSERT_EQ(mesh->initialize(5, true), OK);
    connect(6);
    mesh->remove_peer(6);
    EXPECT_EQ(take_log(), Log{"peer_disconnected(6)"});
}

TEST_F(WebRTCMultiplayerTest, PutPacketRoutesByModeAndTarget) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> two = connect(2);
    Ref<ScriptedConnection> three = add(3); // not connected: broadcasts reach it all the same
    Ref<ScriptedConnection> five = connect(5);
    auto put = [&](const std::string &p_text) {
        return mesh->put_packet((const uint8_t *)p_text.data(), (int)p_text.size());
    };
    // Takes the packets and clears the list, so a later check on the same channel sees just what
    // was sent since. Index 0 is the reliable channel, 1 the ordered and 2 the unreliable one.
    auto sent = [](const Ref<ScriptedConnection> &p_connection, int p_channel) {
        std::vector<std::string> out = p_connection->channel(p_channel).sent;
        p_connection->channel(p_channel).sent.clear();
        return out;
    };
    using Sent = std::vector<std::string>;

    EXPECT_EQ(put("all"), OK); // reliable, to everyone
    EXPECT_EQ(sent(two, 0), Sent{"all"});
    EXPECT_EQ(sent(three, 0), Sent{"all"});
    EXPECT_EQ(sent(five, 0), Sent{"all"});

    // A negative target means everyone but that id: -3 reaches 2 and 5 and leaves out 3. A
    // positive one, as the 5 below, names a single receiver.
    mesh->set_target_peer(-3);
    mesh->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED);
    EXPECT_EQ(put("not 3"), OK);
    EXPECT_EQ(sent(two, 1), Sent{"not 3"});
    EXPECT_EQ(sent(three, 1), Sent{});
    EXPECT_EQ(sent(five, 1), Sent{"not 3"});

    mesh->set_target_peer(5);
    mesh->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
    EXPECT_EQ(put("to 5"), OK);
    EXPECT_EQ(sent(five, 2), Sent{"to 5"});
    EXPECT_EQ(sent(two, 2), Sent{});
    mesh->set_transfer_mode((NetworkedMultiplayerPeer::TransferMode)9); // out of range: reliable
    EXPECT_EQ(put("odd mode"), OK);
    EXPECT_EQ(sent(five, 0), Sent{"odd mode"});

    ReportCounter reports;
    // A target without a record is found out on sending, not on setting: the counter already runs
    // during set_target_peer, yet the one report is that of put_packet.
    mesh->set_target_peer(7);
    EXPECT_EQ(put("nobody"), ERR_INVALID_PARAMETER);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!E\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.reports()[0].message, "Invalid target peer: 7.");
}

TEST_F(WebRTCMultiplayerTest, PacketsComeInTurnsFromThePeersThatHaveSome) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> two = connect(2);
    Ref<ScriptedConnection> three = connect(3);
    Ref<ScriptedConnection> five = connect(5);
    EXPECT_EQ(mesh->get_packet_peer(), 0);
    EXPECT_EQ(mesh->get_available_packet_count(), 0);
    {
        ReportCounter reports;
        const uint8_t *buffer = nullptr;
        int size = 0;
        EXPECT_EQ(mesh->get_packet(&buffer, size), ERR_UNAVAILABLE);
        EXPECT_EQ(reports.error(0), "Method failed. Returning: ERR_UNAVAILABLE");
    }

    // The unreliable packet arrives before the reliable one but is read after it, because within a
    // peer the lower channel index goes first. Between peers the reading alternates, 2, 5, 2, 5,
    // and skips 3, which has nothing.
    two->channel(2).receive("2 unreliable");
    two->channel(0).receive("2 reliable");
    five->channel(1).receive("5 ordered");
    five->channel(1).receive("5 ordered again");
    mesh->poll();
    EXPECT_EQ(mesh->get_packet_peer(), 2);
    EXPECT_EQ(mesh->get_available_packet_count(), 4);

    std::vector<std::string> order;
    while (mesh->get_available_packet_count() > 0) {
        // The sender has to be asked for before the read, because get_packet moves the packet peer
        // on to the next one that has something.
        const int from = mesh->get_packet_peer();
        order.push_back(std::to_string(from) + ": " + read_packet());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"2: 2 reliable", "5: 5 ordered", "2: 2 unreliable", "5: 5 ordered again"}));
    EXPECT_EQ(mesh->get_packet_peer(), 0);

    // The packet peer goes: the next read reports and moves on; a poll that removes it clears it.
    three->channel(0).receive("3");
    five->channel(0).receive("5");
    mesh->poll();
    ASSERT_EQ(mesh->get_packet_peer(), 3);
    // This takes away the very peer the next packet was to come from. The read that follows fails
    // with one report instead of silently giving 5's packet, but it does move on, so 5 is next in
    // turn.
    mesh->remove_peer(3);
    {
        ReportCounter reports;
        const uint8_t *buffer = nullptr;
        int size = 0;
        EXPECT_EQ(mesh->get_packet(&buffer, size), ERR_UNAVAILABLE);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(mesh->get_packet_peer(), 5);
    five->state = WebRTCPeerConnection::STATE_FAILED;
    mesh->poll();
    EXPECT_EQ(mesh->get_packet_peer(), 0);
}

// Ids start at 0: peer 0 is a peer like any other, read in its turn, though "no packet peer" also
// reads as 0.
TEST_F(WebRTCMultiplayerTest, PeerZeroIsAddedConnectedAndReadInItsTurn) {
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> zero = connect(0);
    Ref<ScriptedConnection> two = connect(2);
    EXPECT_EQ(take_log(), (Log{"peer_connected(0)", "peer_connected(2)"}));
    zero->channel(0).receive("0 first");
    zero->channel(0).receive("0 second");
    two->channel(0).receive("2 first");
    mesh->poll();
    EXPECT_EQ(mesh->get_available_packet_count(), 3);
    std::vector<std::string> order;
    // The loop goes by the packet count. Stopping at a packet peer of 0 would end it at once,
    // since peer 0 is the first sender here.
    while (mesh->get_available_packet_count() > 0) {
        const int from = mesh->get_packet_peer();
        order.push_back(std::to_string(from) + ": " + read_packet());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0: 0 first", "2: 2 first", "0: 0 second"}));
    zero->state = WebRTCPeerConnection::STATE_CLOSED;
    mesh->poll();
    EXPECT_EQ(take_log(), (Log{"peer_disconnected(0)"}));
    EXPECT_FALSE(mesh->has_peer(0));
}

TEST_F(WebRTCMultiplayerTest, PeersAreDescribedAsDictionaries) {
    ASSERT_EQ(mesh->initialize(1), OK);
    EXPECT_EQ(mesh->get_peers().size(), 0);
    Ref<ScriptedConnection> two = connect(2);
    Ref<ScriptedConnection> three = add(3);

    Dictionary peer = mesh->get_peer(2);
    const Array keys = peer.keys();
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(String(keys[0]), "connection");
    EXPECT_EQ(String(keys[1]), "connected");
    EXPECT_EQ(String(keys[2]), "channels");
    EXPECT_EQ(Object::cast_to<Object>(peer["connection"]), two.ptr());
    EXPECT_TRUE(peer["connected"]);
    const Array channels = peer["channels"];
    ASSERT_EQ(channels.size(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Object::cast_to<Object>(channels[i]), two->channels[i].ptr());
    }

    Dictionary all = mesh->get_peers();
    ASSERT_EQ(all.size(), 2);
    // The keys are the peer ids in rising order, and peers that have not connected, like 3, are
    // listed too.
    EXPECT_EQ(int(all.keys()[0]), 2);
    EXPECT_EQ(int(all.keys()[1]), 3);
    EXPECT_FALSE(Dictionary(all[3])["connected"]);

    // A record with no connection and an empty channel: Object values without object. Entries the
    // dictionary had under other keys stay.
    Ref<WebRTCMultiplayer::ConnectedPeer> bare;
    bare.instance();
    // A new record comes with three channel slots, so two are left. The array of 2 expected below
    // shows that describe_peer follows the record's own list and does not count up to three.
    bare->channels.pop_back();
    Dictionary described;
    described["kept"] = 1;
    WebRTCMultiplayer::describe_peer(bare, described);
    // The entry that was there before plus connection, connected and channels: 1 + 3 = 4.
    EXPECT_EQ(described.size(), 4);
    EXPECT_EQ(described["connection"].get_type(), Variant::OBJECT);
    EXPECT_EQ(Object::cast_to<Object>(described["connection"]), nullptr);
    const Array bare_channels = described["channels"];
    ASSERT_EQ(bare_channels.size(), 2);
    EXPECT_EQ(bare_channels[0].get_type(), Variant::OBJECT);

    ReportCounter reports;
    EXPECT_EQ(mesh->get_peer(9).size(), 0);
    EXPECT_EQ(reports.error(0), "Condition \"!peer_map.has(p_peer_id)\" is true. Returned: Dictionary()");
}

TEST_F(WebRTCMultiplayerTest, CloseDropsEveryPeerSilently) {
    ASSERT_EQ(mesh->initialize(3), OK);
    connect(1);
    connect(2);
    take_log();
    mesh->set_target_peer(2);
    mesh->set_refuse_new_connections(true);
    // Both peers were announced, yet close takes them out without peer_disconnected, unlike
    // remove_peer, which signals at once. Code that tidies up in that signal's handler must not
    // count on it here.
    mesh->close();
    EXPECT_EQ(take_log(), Log{});
    EXPECT_FALSE(mesh->has_peer(1));
    EXPECT_FALSE(mesh->has_peer(2));
    EXPECT_EQ(mesh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_TRUE(mesh->is_refusing_new_connections()); // kept
}

// Handlers run inside poll and remove_peer; what they change must not be walked as it was.
TEST_F(WebRTCMultiplayerTest, HandlersMayChangeThePeerTableUnderAPoll) {
    ASSERT_EQ(mesh->initialize(1), OK);

    // An announcement's handler removes the next peer to be announced.
    Ref<ScriptedConnection> two = add(2);
    Ref<ScriptedConnection> three = add(3);
    two->open_all();
    three->open_all();
    // The hook runs while the mesh is still emitting, after the entry has been logged, so
    // entries.back() is the signal being delivered and remove_peer lands in the middle of the
    // poll.
    log->on_delivery = [&]() {
        if (log->entries.back() == "peer_connected(2)") {
            mesh->remove_peer(3);
        }
    };
    ReportCounter reports;
    mesh->poll();
    // Peer 3 had already been marked connected when 2 was announced, so its removal says goodbye.
    // The poll must then look it up again before announcing it, or peer_connected(3) would follow
    // for a peer that is gone.
    EXPECT_EQ(take_log(), (Log{"peer_connected(2)", "peer_disconnected(3)"})); // 3 never announced
    EXPECT_EQ(reports.count(), 0);

    // A goodbye's handler removes the other peer going in the same poll: removed once.
    Ref<ScriptedConnection> four = connect(4);
    take_log();
    two->state = WebRTCPeerConnection::STATE_CLOSED;
    four->state = WebRTCPeerConnection::STATE_CLOSED;
    log->on_delivery = [&]() {
        if (log->entries.back() == "peer_disconnected(2)") {
            mesh->remove_peer(4);
        }
    };
    mesh->poll();
    EXPECT_EQ(take_log(), (Log{"peer_disconnected(2)", "peer_disconnected(4)"}));
    // A second removal of 4 by the poll would report that the id is not in peer_map, so a count of
    // 0 shows that the poll checked again after the handler ran.
    EXPECT_EQ(reports.count(), 0);

    // A handler closes the whole mesh while two peers wait to be announced.
    add(6)->open_all();
    add(7)->open_all();
    log->on_delivery = [&]() { mesh->close(); };
    mesh->poll();
    // Peer 7 was ready as well, but close emptied the table during the signal for 6, so the poll
    // has to stop there.
    EXPECT_EQ(take_log(), Log{"peer_connected(6)"});
    EXPECT_EQ(mesh->get_peers().size(), 0);

    // The library's poll of one connection (its signals) removes the peer polled next, and puts a
    // new connection under the id of the one polled first: neither is looked at as it was.
    log->on_delivery = nullptr;
    // The close in the handler above left the mesh disconnected, and in that state no peer would
    // be announced. Without this call the empty log expected below would prove nothing.
    ASSERT_EQ(mesh->initialize(1), OK);
    Ref<ScriptedConnection> eight = add(8);
    Ref<ScriptedConnection> nine = add(9);
    nine->open_all();
    Ref<ScriptedConnection> replacement;
    replacement.instance();
    // Runs inside the mesh's poll of this connection. The local reference keeps the old connection
    // alive while its own callback takes it out of the table.
    eight->on_poll = [&]() {
        mesh->remove_peer(8);
        ASSERT_EQ(mesh->add_peer(replacement, 8), OK);
        mesh->remove_peer(9);
    };
    // Both old connections are fully open, so a poll that went on with the records it started from
    // would announce 8 or 9.
    eight->open_all();
    mesh->poll();
    // There is no goodbye either: 8 and 9 are removed before this poll has marked them connected.
    EXPECT_EQ(take_log(), Log{});
    EXPECT_FALSE(mesh->has_peer(9));
    EXPECT_FALSE(mesh->get_peer(8)["connected"]); // the replacement, not yet connected
    EXPECT_EQ(Object::cast_to<Object>(mesh->get_peer(8)["connection"]), replacement.ptr());
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(WebRTCMultiplayerTest, ItIsAScriptClassWithItsBindings) {
    EXPECT_TRUE(ClassDB::can_instance("WebRTCMultiplayer"));
    EXPECT_EQ(ClassDB::get_parent_class("WebRTCMultiplayer"), StringName("NetworkedMultiplayerPeer"));
    Object *object = ClassDB::instance("WebRTCMultiplayer");
    ASSERT_NE(object, nullptr);
    // ClassDB hands out a bare object; the Ref takes it over, so the test has nothing to delete at
    // the end.
    Ref<WebRTCMultiplayer> made(Object::cast_to<WebRTCMultiplayer>(object));
    // The properties its base registers, as a new mesh holds them.
    EXPECT_EQ(int(made->get("transfer_mode")), int(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE));
    EXPECT_FALSE(made->get("refuse_new_connections"));
    EXPECT_EQ(made->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

    // Defaults of the trailing arguments: not in server-compatibility mode, a lifetime of 1.
    Variant::CallError error;
    const Variant id = 7;
    // A call by name takes pointers to Variants, so the arguments need named variables that
    // outlive it. Passing a count of 1 leaves the second argument to its bound default.
    const Variant *initialize_args[] = {&id};
    EXPECT_EQ(int(made->call("initialize", initialize_args, 1, error)), int(OK));
    // This shows the default for server compatibility: had it been on, id 7 would be connecting,
    // as id 5 is in the table of the first test.
    EXPECT_EQ(made->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);

    Ref<ScriptedConnection> connection;
    connection.instance();
    const Variant connection_arg = connection.ptr();
    const Variant peer_id = 2;
    const Variant *add_args[] = {&connection_arg, &peer_id};
    EXPECT_EQ(int(made->call("add_peer", add_args, 2, error)), int(OK));
    // Channel 1 is the ordered one, which carries a lifetime; the 1 can come just from the bound
    // default, since the call passed two arguments.
    EXPECT_EQ(connection->channel(1).options.get("maxPacketLifetime", 0).operator int(), 1);
    const Variant *has_args[] = {&peer_id};
    EXPECT_TRUE(made->call("has_peer", has_args, 1, error));
    EXPECT_EQ(Dictionary(made->call("get_peers", nullptr, 0, error)).size(), 1);
    made->call("close", nullptr, 0, error);
    EXPECT_FALSE(made->has_peer(2));
}

} // namespace
