// Remote calls of nodes (scene/main/node.cpp) and the tree's multiplayer hookup
// (scene/main/scene_tree.cpp), over peers whose packets the test carries by hand.

#include <gtest/gtest.h>

#include "core/io/networked_multiplayer_custom.h"
#include "scene/main/node.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// Collects the packets a custom peer puts out.
class PacketSink : public Object {
    VXCLASS(PacketSink, Object);

protected:
    // Bound by name because the fixtures connect the peer's "packet_generated" signal to the
    // string "put".
    static void _bind_methods() { ClassDB::bind_method("put", &PacketSink::put); }

public:
    struct Packet {
        int to;
        PoolByteArray data;
    };
    // Grows with each "put" in the order of sending. The sink doesn't empty it, so a test that
    // delivers packets must clear it itself, or the next round would deliver them again.
    std::vector<Packet> packets;
    // The parameters follow the arguments of the signal. The transfer mode is dropped, since the
    // tests carry packets in order and look just at their bytes.
    void put(int p_to, const PoolByteArray &p_data, int p_mode) {
        (void)p_mode;
        packets.push_back({p_to, p_data});
    }
};

// The server side of a connection: a tree with a scripted node at /root/Game and a peer with id 1
// whose outgoing packets end in the sink. SetUp prepares the peer but doesn't hand it to the tree,
// so a test can first look at the state without one and must call set_network_peer itself to get
// further.
class NodeRpcTest : public SceneTreeTest {
protected:
    Ref<NetworkedMultiplayerCustom> peer;
    PacketSink *sink = nullptr;
    Node *game = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        ClassDB::register_class<PacketSink>();
        sink = memnew(PacketSink);
        peer.instance();
        // The peer is put in the connecting state before it gets its id. With id 1 that is enough
        // to be connected, while the clients below, with id 2, have to be set to CONNECTED by hand
        // afterwards.
        peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
        peer->initialize(1); // the server, connected at once
        (void)peer->connect("packet_generated", sink, "put");
        game = memnew(Node);
        game->set_name("Game");
        // The script logs its calls as "Game.base.hit" plus the arguments, which is how the tests
        // see whether a remote call ran on this node.
        game->set_script(Variant(make_script({"hit"}).ptr()));
        root()->add_child(game);
    }
    void TearDown() override {
        // The base teardown runs while the sink still exists, so a packet put out during it would
        // still have a receiver.
        SceneTreeTest::TearDown();
        memdelete(sink);
    }
    Variant::CallError call(const char *p_method, std::vector<Variant> p_args) {
        // Holds pointers into p_args, which stay valid because that vector isn't changed before
        // the call returns. The call's own result is dropped; callers get just the error record.
        std::vector<const Variant *> ptrs;
        for (const Variant &v : p_args) {
            ptrs.push_back(&v);
        }
        Variant::CallError err;
        game->call(p_method, ptrs.data(), (int)ptrs.size(), err);
        return err;
    }
};

TEST_F(NodeRpcTest, WithoutAPeer) {
    ReportCounter reports;
    EXPECT_FALSE(tree->has_network_peer());
    EXPECT_FALSE(tree->is_network_server());
    EXPECT_EQ(tree->get_network_unique_id(), 0);
    EXPECT_FALSE(game->is_network_master()); // master 1, local id 0
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "No network peer is assigned. Unable to get unique network ID.");
    EXPECT_EQ(game->get_multiplayer(), tree->get_multiplayer());

    Node *outside = memnew(Node);
    // A node outside a tree has no tree to take a multiplayer from, so it has none until a custom
    // one is assigned, and that one is then returned without any tree.
    EXPECT_TRUE(outside->get_multiplayer().is_null());
    outside->rpcp(0, false, "hit", nullptr, 0);
    EXPECT_EQ(reports.last().error, "Condition \"!is_inside_tree()\" is true.");
    Ref<MultiplayerAPI> custom;
    custom.instance();
    outside->set_custom_multiplayer(custom);
    EXPECT_EQ(outside->get_multiplayer(), custom);
    memdelete(outside);
}

TEST_F(NodeRpcTest, BindingsCheckTheirLeadingArguments) {
    tree->set_network_peer(peer);
    ReportCounter reports;
    Variant::CallError err = call("rpc", {});
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // For too few arguments the field holds the number needed: 1 for "rpc", which needs a method
    // name, and 2 for "rpc_id", which needs a peer id before it. For a wrong type it holds the
    // position instead, so the text "x" in place of the id gives 0.
    EXPECT_EQ(err.argument, 1);
    err = call("rpc_id", {1});
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(err.argument, 2);
    err = call("rpc_id", {String("x"), String("hit")});
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(err.argument, 0);
    EXPECT_EQ(err.expected, Variant::INT);
    err = call("rpc", {7});
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(err.expected, Variant::STRING);
    // Bad leading arguments come back through the call error alone: nothing is printed and no
    // packet leaves.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(sink->packets.empty());
}

TEST_F(NodeRpcTest, LocalCallsFollowTheModes) {
    tree->set_network_peer(peer);
    EXPECT_TRUE(tree->is_network_server());
    EXPECT_TRUE(game->is_network_master());

    // REMOTE at oneself: refused, nothing sent or called.
    game->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    ReportCounter reports;
    // The refusal doesn't show in the call error, since the binding itself was called correctly;
    // it shows in the report and in the empty event log.
    EXPECT_EQ(call("rpc_id", {1, String("hit")}).error, Variant::CallError::CALL_OK);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "RPC 'hit' on yourself is not allowed by selected mode.");
    EXPECT_TRUE(event_log().events.empty());

    // REMOTESYNC at oneself: called here once, nothing sent.
    game->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTESYNC);
    call("rpc_id", {1, String("hit"), 5});
    EXPECT_EQ(event_log().events, (Events{"Game.base.hit 5"}));
    EXPECT_TRUE(sink->packets.empty());

    // MASTERSYNC on the master: local only.
    game->rpc_config("hit", MultiplayerAPI::RPC_MODE_MASTERSYNC);
    call("rpc", {String("hit"), 6});
    // The log wasn't cleared since the REMOTESYNC step, so the two entries are "hit 5" from there
    // and "hit 6" from this call.
    EXPECT_EQ(event_log().events.size(), 2u);
    EXPECT_TRUE(sink->packets.empty());

    // DISABLED erases the entry: back to no local call.
    game->rpc_config("hit", MultiplayerAPI::RPC_MODE_DISABLED);
    event_log().clear();
    call("rpc", {String("hit")});
    EXPECT_TRUE(event_log().events.empty());
}

TEST_F(NodeRpcTest, CallsTravelToTheOtherTreeByNodePath) {
    // A second tree as the client with id 2; packets carried by hand both ways.
    SceneTree *client_tree = memnew(SceneTree);
    // The tree is initialized before anything is added, since the client's nodes go under its
    // root. The node must be called "Game" as on the server, because calls are matched by node
    // path.
    client_tree->init();
    Node *client_game = memnew(Node);
    client_game->set_name("Game");
    client_game->set_script(Variant(make_script({"hit"}).ptr()));
    client_tree->get_root()->add_child(client_game);
    client_game->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTE);

    Ref<NetworkedMultiplayerCustom> client_peer;
    client_peer.instance();
    client_peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    client_peer->initialize(2);
    client_peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    PacketSink *client_sink = memnew(PacketSink);
    (void)client_peer->connect("packet_generated", client_sink, "put");
    client_tree->set_network_peer(client_peer);

    logger->watch_node(tree, "network_peer_connected", "connected");
    tree->set_multiplayer(tree->get_multiplayer()); // the same object twice: one connection
    tree->set_network_peer(peer);
    (void)peer->emit_signal("peer_connected", 2);
    (void)client_peer->emit_signal("peer_connected", 1);
    // One entry shows that setting the same multiplayer again left a single signal connection; a
    // doubled one would log "connected(2)" twice.
    EXPECT_EQ(event_log().filtered("connected"), (Events{"connected(2)"}));
    event_log().clear();

    call("rpc", {String("hit"), 42});
    EXPECT_TRUE(event_log().events.empty()); // REMOTE mode unset here: not called locally
    // Path announcement and confirmation first, then the call; carry everything until quiet.
    for (int round = 0; round < 4; round++) {
        // One round takes the server's packets to the client, polls the client, takes its answers
        // back and polls the server. What the server puts out while polled waits for the next
        // round, so an exchange with several steps needs several rounds.
        for (const PacketSink::Packet &p : sink->packets) {
            client_peer->deliver_packet(p.data, 1);
        }
        // Cleared before the server's tree is polled again, so packets put out by that poll are
        // kept for the next round and old ones aren't sent twice.
        sink->packets.clear();
        client_tree->idle(0.01f); // polls its multiplayer
        for (const PacketSink::Packet &p : client_sink->packets) {
            peer->deliver_packet(p.data, 2);
        }
        client_sink->packets.clear();
        tree->idle(0.01f);
    }
    EXPECT_EQ(event_log().events, (Events{"Game.base.hit 42"}));

    // With polling off the tree dispatches nothing.
    client_tree->set_multiplayer_poll_enabled(false);
    event_log().clear();
    call("rpc", {String("hit"), 43});
    for (const PacketSink::Packet &p : sink->packets) {
        client_peer->deliver_packet(p.data, 1);
    }
    // The packets were handed to the peer, but with polling off nothing takes them from it, so
    // "hit 43" is not logged.
    client_tree->idle(0.01f);
    EXPECT_TRUE(event_log().events.empty());

    // The fixture knows nothing of this second tree, so it is finished and deleted here. Its sink
    // goes last, because the tree holds the peer that is connected to it.
    client_tree->finish();
    memdelete(client_tree);
    memdelete(client_sink);
}

TEST_F(NodeRpcTest, NetworkMasterAndMultiplayerReplacement) {
    Node *child = memnew(Node);
    Node *grandchild = memnew(Node);
    game->add_child(child);
    child->add_child(grandchild);
    game->set_network_master(3);
    // Setting the master reaches the whole subtree by default, so the grandchild gets 3. With
    // false it stops at the node itself: game becomes 4 and the child keeps 3.
    EXPECT_EQ(grandchild->get_network_master(), 3);
    game->set_network_master(4, false);
    EXPECT_EQ(child->get_network_master(), 3);

    ReportCounter reports;
    tree->set_multiplayer(Ref<MultiplayerAPI>());
    EXPECT_EQ(reports.error(0), "Condition \"!p_multiplayer.is_valid()\" is true.");
    Ref<MultiplayerAPI> replacement;
    replacement.instance();
    // This reference keeps the old object alive after the tree lets go of it, so its connections
    // can still be checked.
    const Ref<MultiplayerAPI> old = tree->get_multiplayer();
    tree->set_multiplayer(replacement);
    EXPECT_EQ(replacement->get_root_node(), tree->get_root());
    EXPECT_FALSE(old->is_connected("connected_to_server", tree, "_connected_to_server"));
    EXPECT_TRUE(replacement->is_connected("connected_to_server", tree, "_connected_to_server"));
}

TEST_F(NodeRpcTest, ScriptDeclaredModesDecideWhereTheNodeHasNone) {
    Ref<LoggingScript> script = make_script({"hit", "miss"});
    script->rpc_modes["hit"] = MultiplayerAPI::RPC_MODE_REMOTESYNC;
    script->rset_modes["pause_mode"] = MultiplayerAPI::RPC_MODE_REMOTESYNC;
    game->set_script(Variant(script.ptr()));

    // The client: a second tree with id 2 whose script declares "hit" remote and "miss" nothing.
    SceneTree *client_tree = memnew(SceneTree);
    client_tree->init();
    Node *client_game = memnew(Node);
    client_game->set_name("Game");
    // Both trees write to the same event log. The label "client" tells the two sides apart:
    // "Game.base.hit 5" is the server's call and "Game.client.hit 5" the client's.
    Ref<LoggingScript> client_script = make_script({"hit", "miss"}, "client");
    client_script->rpc_modes["hit"] = MultiplayerAPI::RPC_MODE_REMOTE;
    client_script->rset_modes["pause_mode"] = MultiplayerAPI::RPC_MODE_PUPPET;
    client_game->set_script(Variant(client_script.ptr()));
    client_tree->get_root()->add_child(client_game);
    Ref<NetworkedMultiplayerCustom> client_peer;
    client_peer.instance();
    client_peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    client_peer->initialize(2);
    client_peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    PacketSink *client_sink = memnew(PacketSink);
    (void)client_peer->connect("packet_generated", client_sink, "put");
    client_tree->set_network_peer(client_peer);
    tree->set_network_peer(peer);
    (void)peer->emit_signal("peer_connected", 2);
    (void)client_peer->emit_signal("peer_connected", 1);
    // Captures by reference, so it works on the current contents of both sinks each time it is
    // called. It is the same four-round exchange as in the test of node paths, and must run after
    // each remote call or set before the client's side is checked.
    const auto carry = [&]() {
        for (int round = 0; round < 4; round++) {
            for (const PacketSink::Packet &p : sink->packets) {
                client_peer->deliver_packet(p.data, 1);
            }
            sink->packets.clear();
            client_tree->idle(0.01f);
            for (const PacketSink::Packet &p : client_sink->packets) {
                peer->deliver_packet(p.data, 2);
            }
            client_sink->packets.clear();
            tree->idle(0.01f);
        }
    };

    // REMOTESYNC from the script: called here and there.
    call("rpc", {String("hit"), 5});
    carry();
    EXPECT_EQ(event_log().events, (Events{"Game.base.hit 5", "Game.client.hit 5"}));

    // A node entry that gives no local call (REMOTE) leaves the choice to the script.
    game->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    event_log().clear();
    call("rpc", {String("hit"), 6});
    carry();
    EXPECT_EQ(event_log().events, (Events{"Game.base.hit 6", "Game.client.hit 6"}));

    // A method the script declares nothing for is refused on arrival.
    event_log().clear();
    ReportCounter reports;
    // Neither side declares a mode for "miss", so the server doesn't call it locally, yet the
    // packet still travels. The client refuses it, and the report names mode 0.
    call("rpc", {String("miss")});
    carry();
    EXPECT_TRUE(event_log().events.empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "RPC 'miss' is not allowed on node /root/Game from: 1. Mode is 0, master is 1.");

    // Remote sets: set here by the script's REMOTESYNC, and there by its PUPPET (the client is a puppet).
    game->rset("pause_mode", Node::PAUSE_MODE_STOP);
    carry();
    EXPECT_EQ(game->get_pause_mode(), Node::PAUSE_MODE_STOP);
    EXPECT_EQ(client_game->get_pause_mode(), Node::PAUSE_MODE_STOP);
    // Still the one report from "miss": the remote set was accepted on both sides without a
    // message.
    EXPECT_EQ(reports.count(), 1);

    client_tree->finish();
    memdelete(client_tree);
    memdelete(client_sink);
}

} // namespace
