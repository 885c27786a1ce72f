#include "core/io/multiplayer_api.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/networked_multiplayer_custom.h"
#include "tests/core/io/signal_recorder.h"
#include "tests/test_utils/report_counter.h"

// The multiplayer API over in-memory peers: the exact packets, and APIs exchanging calls and sets.

namespace {

typedef std::vector<uint8_t> Bytes;

MultiplayerAPI *current_api = nullptr; // the side whose node is being called

// A stand-in for a scene node: an absolute path, a network master, RPC configs, a property "value"
// and a method "hit" that records its arguments and the sender id.
class TestNode : public Object {
    VXCLASS(TestNode, Object);

    Variant _hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        std::string line = "hit(";
        for (int i = 0; i < p_argcount; i++) {
            line += (i ? "," : "") + std::string(String(*p_args[i]).utf8().get_data());
        }
        calls.push_back(line + ") from " + std::to_string(api ? api->get_rpc_sender_id() : -1));
        return Variant();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &TestNode::_hit, MethodInfo("hit"));
    }
    bool _set(const StringName &p_name, const Variant &p_value) {
        if (p_name != StringName("value")) {
            return false;
        }
        value = p_value;
        calls.push_back("value=" + std::string(String(p_value).utf8().get_data()) + " from " +
                        std::to_string(api ? api->get_rpc_sender_id() : -1));
        return true;
    }
    bool _get(const StringName &p_name, Variant &r_value) const {
        if (p_name != StringName("value")) {
            return false;
        }
        r_value = value;
        return true;
    }

public:
    String path; // absolute, "/root" for the root
    int master = 1;
    MultiplayerAPI *api = nullptr; // the side this node lives on
    std::map<std::string, MultiplayerAPI::RPCMode> rpc, rset, script_rpc;
    std::vector<std::string> calls;
    Variant value;
};

// Paths and modes of TestNodes: nodes are found through the root's registry.
class TestNodeInterface : public MultiplayerAPI::NodeInterface {
public:
    std::map<Object *, std::map<std::string, TestNode *>> trees; // root -> absolute path -> node

    static TestNode *cast(Object *p_node) { return Object::cast_to<TestNode>(p_node); }

    Object *get_node(Object *p_root, const NodePath &p_path) const override {
        const TestNode *root = cast(p_root);
        const std::string rel = String(p_path).utf8().get_data();
        const std::string abs = rel == "." ? std::string(root->path.utf8().get_data())
                                           : std::string(root->path.utf8().get_data()) + "/" + rel;
        auto tree = trees.find(p_root);
        if (tree == trees.end()) {
            return nullptr;
        }
        auto found = tree->second.find(abs);
        return found == tree->second.end() ? nullptr : found->second;
    }
    NodePath get_path(Object *p_node) const override { return NodePath(cast(p_node)->path); }
    NodePath get_path_to(Object *p_root, Object *p_node) const override {
        const String root = cast(p_root)->path;
        const String node = cast(p_node)->path;
        if (node == root) {
            return NodePath(".");
        }
        return NodePath(node.substr(root.length() + 1, node.length()));
    }
    bool is_inside_tree(Object *) const override { return true; }
    int get_network_master(Object *p_node) const override { return cast(p_node)->master; }
    bool is_network_master(Object *p_node) const override {
        TestNode *n = cast(p_node);
        return n->api && n->api->get_network_unique_id() == n->master;
    }
    static bool find(const std::map<std::string, MultiplayerAPI::RPCMode> &p_map, const StringName &p_name,
                     MultiplayerAPI::RPCMode &r_mode) {
        auto it = p_map.find(String(p_name).utf8().get_data());
        if (it == p_map.end()) {
            return false;
        }
        r_mode = it->second;
        return true;
    }
    bool get_rpc_config(Object *p_node, const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const override {
        return find(cast(p_node)->rpc, p_method, r_mode);
    }
    bool get_rset_config(Object *p_node, const StringName &p_property, MultiplayerAPI::RPCMode &r_mode) const override {
        return find(cast(p_node)->rset, p_property, r_mode);
    }
    bool get_script_rpc_mode(Object *p_node, const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const override {
        return find(cast(p_node)->script_rpc, p_method, r_mode);
    }
    bool get_script_rset_mode(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
};

// Routes the packets of custom peers between sides: target 0 all others, n only n, -n all but n.
// Every packet a side emits is also kept, with its target and mode, for byte checks.
class Hub : public Object {
    VXCLASS(Hub, Object);

    // packet_generated(target, buffer, mode) with the sender's id bound last.
    Variant _route(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        (void)p_argcount; // always four: the signal's three and the bound id
        const int target = *p_args[0];
        const PoolByteArray buffer = *p_args[1];
        const int mode = *p_args[2];
        const int from = *p_args[3];
        Sent sent;
        sent.from = from;
        sent.target = target;
        sent.mode = mode;
        for (int i = 0; i < buffer.size(); i++) {
            sent.bytes.push_back(buffer[i]);
        }
        log.push_back(sent);
        for (auto &entry : peers) {
            const int id = entry.first;
            if (id == from || (target > 0 && id != target) || (target < 0 && id == -target)) {
                continue;
            }
            entry.second->deliver_packet(buffer, from);
        }
        return Variant();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "route", &Hub::_route, MethodInfo("route"));
    }

public:
    struct Sent {
        int from = 0;
        int target = 0;
        int mode = 0;
        Bytes bytes;
    };
    std::map<int, NetworkedMultiplayerCustom *> peers;
    std::vector<Sent> log;

    void join(int p_id, NetworkedMultiplayerCustom *p_peer) {
        peers[p_id] = p_peer;
        Vector<Variant> binds;
        binds.push_back(p_id);
        (void)p_peer->connect("packet_generated", this, "route", binds);
    }
};

struct Side {
    Ref<NetworkedMultiplayerCustom> peer;
    Ref<MultiplayerAPI> api;
    TestNode *root = nullptr;
    TestNode *node = nullptr; // "/root/A/B"
};

class MultiplayerTest : public testing::Test {
protected:
    TestNodeInterface nodes;
    Hub *hub = nullptr;
    std::map<int, Side> sides;

    void SetUp() override {
        MultiplayerAPI::set_node_interface(&nodes);
        hub = memnew(Hub);
    }
    void TearDown() override {
        for (auto &entry : sides) {
            entry.second.api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
            memdelete(entry.second.root);
            memdelete(entry.second.node);
        }
        sides.clear();
        memdelete(hub);
        MultiplayerAPI::set_node_interface(nullptr);
    }

    // Sides with the given ids (1 is the server), every one told of every other.
    void connect_sides(std::initializer_list<int> p_ids) {
        for (int id : p_ids) {
            Side &side = sides[id];
            side.peer.instance();
            side.peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
            side.peer->initialize(id);
            side.peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
            side.api.instance();
            side.api->set_network_peer(side.peer);
            side.root = memnew(TestNode);
            side.root->path = "/root";
            side.root->api = side.api.ptr();
            side.node = memnew(TestNode);
            side.node->path = "/root/A/B";
            side.node->api = side.api.ptr();
            side.api->set_root_node(side.root);
            nodes.trees[side.root] = {{"/root", side.root}, {"/root/A/B", side.node}};
            hub->join(id, side.peer.ptr());
        }
        for (int id : p_ids) {
            for (int other : p_ids) {
                if (other != id) {
                    (void)sides[id].peer->emit_signal("peer_connected", other);
                }
            }
        }
    }

    void poll_all() {
        for (int round = 0; round < 4; round++) {
            for (auto &entry : sides) {
                current_api = entry.second.api.ptr();
                entry.second.api->poll();
            }
        }
    }

    void set_mode(const char *p_method, MultiplayerAPI::RPCMode p_mode) {
        for (auto &entry : sides) {
            entry.second.node->rpc[p_method] = p_mode;
        }
    }

    static Bytes bytes(const char *p_text) { return Bytes(p_text, p_text + strlen(p_text)); }
};

Bytes cat(std::initializer_list<Bytes> p_parts) {
    Bytes out;
    for (const Bytes &part : p_parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(MultiplayerTest, CallPacketsByteForByteWithPathCaching) {
    connect_sides({1, 2});
    set_mode("f", MultiplayerAPI::RPC_MODE_REMOTE);
    sides[1].api->rpcp(sides[1].node, 0, false, "f", nullptr, 0);

    // The announcement, then the call with its path, both reliable.
    ASSERT_GE(hub->log.size(), 2u);
    EXPECT_EQ(hub->log[0].bytes, cat({{2, 1, 0, 0, 0}, bytes("A/B"), {0}}));
    EXPECT_EQ(hub->log[0].target, 2);
    EXPECT_EQ(hub->log[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    EXPECT_EQ(hub->log[1].bytes, (Bytes{0x00, 0x08, 0x00, 0x00, 0x80, 0x66, 0x00, 0x00, 0x41, 0x2F, 0x42, 0x00}));
    EXPECT_EQ(hub->log[1].target, 2);

    // Side 2 confirms; the next call is the short form to the whole target.
    {
        ReportCounter reports; // "f" is allowed but not a method of the node: reported after the checks
        poll_all();
        EXPECT_EQ(reports.count(), 1);
    }
    Hub::Sent confirm;
    for (const Hub::Sent &s : hub->log) {
        if (s.from == 2) {
            confirm = s;
        }
    }
    EXPECT_EQ(confirm.bytes, cat({{3}, bytes("A/B"), {0}}));
    EXPECT_EQ(confirm.target, 1);
    hub->log.clear();
    sides[1].api->rpcp(sides[1].node, 0, true, "f", nullptr, 0);
    ASSERT_EQ(hub->log.size(), 1u);
    EXPECT_EQ(hub->log[0].bytes, (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00}));
    EXPECT_EQ(hub->log[0].target, 0);
    EXPECT_EQ(hub->log[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
}

TEST_F(MultiplayerTest, SetAndRawPacketsByteForByte) {
    connect_sides({1, 2});
    sides[1].node->rset["value"] = MultiplayerAPI::RPC_MODE_REMOTE;
    sides[1].api->rsetp(sides[1].node, 2, false, "value", 7);
    ASSERT_EQ(hub->log.size(), 2u);
    Bytes value(8);
    int len = 0;
    ASSERT_EQ(encode_variant(7, value.data(), len), OK);
    value.resize(len);
    const Bytes head = cat({{1}, {0, 0, 0, 0}, bytes("value"), {0}});
    Bytes expected = cat({head, value, bytes("A/B"), {0}});
    const uint32_t ofs = (uint32_t)(head.size() + value.size()) | 0x80000000u;
    encode_uint32(ofs, &expected[1]);
    EXPECT_EQ(hub->log[1].bytes, expected);

    hub->log.clear();
    PoolByteArray raw;
    raw.push_back(9);
    raw.push_back(8);
    raw.push_back(7);
    ASSERT_EQ(sides[1].api->send_bytes(raw, 7, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE), OK);
    ASSERT_EQ(hub->log.size(), 1u);
    EXPECT_EQ(hub->log[0].bytes, (Bytes{4, 9, 8, 7}));
    EXPECT_EQ(hub->log[0].target, 7);
    EXPECT_EQ(sides[1].peer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);

    ReportCounter reports;
    EXPECT_EQ(sides[1].api->send_bytes(PoolByteArray()), ERR_INVALID_DATA);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(MultiplayerTest, CallsAndSetsReachOnlyWhatTheModesAllow) {
    connect_sides({1, 2, 3});
    SignalRecorder *raw_log = memnew(SignalRecorder);
    raw_log->watch(sides[2].api.ptr(), "network_peer_packet");

    set_mode("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    const Variant a = 5;
    const Variant b = "x";
    const Variant *args[] = {&a, &b};
    sides[2].api->rpcp(sides[2].node, 0, false, "hit", args, 2);
    poll_all();
    EXPECT_EQ(sides[1].node->calls, (std::vector<std::string>{"hit(5,x) from 2"}));
    EXPECT_EQ(sides[3].node->calls, (std::vector<std::string>{"hit(5,x) from 2"}));
    EXPECT_TRUE(sides[2].node->calls.empty()); // REMOTE never runs on the caller's side
    EXPECT_EQ(sides[1].api->get_rpc_sender_id(), 0);

    // REMOTESYNC also runs here, with the own id as sender; -3 excludes side 3.
    for (auto &s : sides) {
        s.second.node->calls.clear();
    }
    set_mode("hit", MultiplayerAPI::RPC_MODE_REMOTESYNC);
    current_api = sides[1].api.ptr();
    sides[1].api->rpcp(sides[1].node, -3, false, "hit", args, 1);
    poll_all();
    EXPECT_EQ(sides[1].node->calls, (std::vector<std::string>{"hit(5) from 1"}));
    EXPECT_EQ(sides[2].node->calls, (std::vector<std::string>{"hit(5) from 1"}));
    EXPECT_TRUE(sides[3].node->calls.empty());

    // PUPPET: the master (1) reaches the puppets; a puppet reaching the master is refused.
    for (auto &s : sides) {
        s.second.node->calls.clear();
    }
    set_mode("hit", MultiplayerAPI::RPC_MODE_PUPPET);
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", nullptr, 0);
    {
        ReportCounter reports;
        sides[2].api->rpcp(sides[2].node, 1, false, "hit", nullptr, 0);
        poll_all();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "RPC 'hit' is not allowed on node /root/A/B from: 2. Mode is 3, master is 1.");
    }
    EXPECT_TRUE(sides[1].node->calls.empty());
    EXPECT_EQ(sides[2].node->calls, (std::vector<std::string>{"hit() from 1"}));
    EXPECT_EQ(sides[3].node->calls, (std::vector<std::string>{"hit() from 1"}));

    // MASTER on the master runs only there; DISABLED (no config) is refused remotely.
    for (auto &s : sides) {
        s.second.node->calls.clear();
    }
    set_mode("hit", MultiplayerAPI::RPC_MODE_MASTER);
    hub->log.clear();
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", nullptr, 0);
    EXPECT_TRUE(hub->log.empty());
    EXPECT_EQ(sides[1].node->calls, (std::vector<std::string>{"hit() from 1"}));
    {
        ReportCounter reports;
        for (auto &s : sides) {
            s.second.node->rpc.clear();
        }
        sides[3].api->rpcp(sides[3].node, 0, false, "other", nullptr, 0); // not configured anywhere
        poll_all();
        EXPECT_EQ(reports.count(), 2); // refused on sides 1 and 2, mode 0
        EXPECT_EQ(reports.last().message.substr(0, 40), "RPC 'other' is not allowed on node /root");
    }

    // Remote sets: MASTERSYNC on a puppet sets here and sends; the master takes it.
    for (auto &s : sides) {
        s.second.node->calls.clear();
        s.second.node->rset["value"] = MultiplayerAPI::RPC_MODE_MASTERSYNC;
    }
    current_api = sides[2].api.ptr();
    sides[2].api->rsetp(sides[2].node, 0, false, "value", 42);
    poll_all();
    EXPECT_EQ(sides[2].node->calls, (std::vector<std::string>{"value=42 from 2"}));
    EXPECT_EQ(sides[1].node->calls, (std::vector<std::string>{"value=42 from 2"}));
    EXPECT_TRUE(sides[3].node->calls.empty()); // not its master

    // Raw bytes reach the signal with the sender.
    PoolByteArray raw;
    raw.push_back(1);
    ASSERT_EQ(sides[3].api->send_bytes(raw, 2), OK);
    poll_all();
    EXPECT_EQ(raw_log->lines, (std::vector<std::string>{"network_peer_packet(3,[1])"}));
    memdelete(raw_log);
}

// Where a broadcast call runs, for every mode, called on the master (1) and on a puppet (2), with
// peer 1 the network master of the node on every side.
TEST_F(MultiplayerTest, EveryModeRunsWhereItShould) {
    connect_sides({1, 2, 3});
    const struct {
        MultiplayerAPI::RPCMode mode;
        const char *from_master;  // sides that ran it, in id order, when side 1 calls
        const char *from_puppet;  // the same when side 2 calls
    } cases[] = {
        {MultiplayerAPI::RPC_MODE_DISABLED, "", ""},
        {MultiplayerAPI::RPC_MODE_REMOTE, "23", "13"},
        {MultiplayerAPI::RPC_MODE_MASTER, "1", "1"},
        {MultiplayerAPI::RPC_MODE_PUPPET, "23", "2"},
        {MultiplayerAPI::RPC_MODE_REMOTESYNC, "123", "123"},
        {MultiplayerAPI::RPC_MODE_MASTERSYNC, "1", "12"},
        {MultiplayerAPI::RPC_MODE_PUPPETSYNC, "123", "2"},
    };
    for (const auto &c : cases) {
        set_mode("hit", c.mode);
        for (int caller : {1, 2}) {
            for (auto &s : sides) {
                s.second.node->calls.clear();
            }
            {
                ReportCounter reports; // refusals on the receiving sides are expected here
                current_api = sides[caller].api.ptr();
                sides[caller].api->rpcp(sides[caller].node, 0, false, "hit", nullptr, 0);
                poll_all();
            }
            std::string ran;
            for (auto &s : sides) {
                if (!s.second.node->calls.empty()) {
                    ran += std::to_string(s.first);
                }
            }
            EXPECT_EQ(ran, caller == 1 ? c.from_master : c.from_puppet) << "mode " << c.mode << " caller " << caller;
        }
    }
}

TEST_F(MultiplayerTest, CallsOnYourselfAndUnknownTargets) {
    connect_sides({1, 2});
    set_mode("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    ReportCounter reports;
    sides[1].api->rpcp(sides[1].node, 1, false, "hit", nullptr, 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "RPC 'hit' on yourself is not allowed by selected mode.");
    sides[1].api->rpcp(sides[1].node, 7, false, "hit", nullptr, 0);
    EXPECT_EQ(reports.last().message, "Attempt to remote call unexisting ID: 7.");
    std::vector<Variant> many(256, Variant(1));
    std::vector<const Variant *> ptrs;
    for (const Variant &v : many) {
        ptrs.push_back(&v);
    }
    hub->log.clear();
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", ptrs.data(), 256);
    EXPECT_EQ(reports.last().message, "Too many arguments >255.");
    EXPECT_TRUE(hub->log.empty());
}

// Malformed packets from a peer: each is dropped with an error naming the sender, nothing is called,
// and the API goes on with the next packet.
TEST_F(MultiplayerTest, MalformedPacketsAreDroppedAndTheApiStaysUp) {
    connect_sides({1, 2});
    set_mode("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    const Bytes bad[] = {
        {},                                                       // empty
        {0, 1, 0, 0},                                             // call shorter than 6
        {0, 0x20, 0, 0, 0x80, 'h', 0},                            // path offset beyond the end
        {0, 9, 0, 0, 0, 'h', 'i', 't', 0, 0},                     // unknown cache id
        {0, 0x0A, 0, 0, 0x80, 'h', 'i', 't', 0, 0, 'Z', 0},       // no node at that path
        cat({{0, 0x0A, 0, 0, 0x80}, bytes("hitA/B")}),            // name never ends
        cat({{0, 0x0A, 0, 0, 0x80}, bytes("hit"), {0}, bytes("A/B"), {0}}), // nothing after the name... offset 10 is the path
        cat({{0, 0x0E, 0, 0, 0x80}, bytes("hit"), {0, 2}, {0, 0, 0, 0}, bytes("A/B"), {0}}), // two args announced, garbage
        cat({{0, 0x0C, 0, 0, 0x80}, bytes("hit"), {0, 1}, {0xFF, 0xFF}, bytes("A/B"), {0}}), // undecodable argument
        {1, 0x0A, 0, 0, 0x80, 'v', 0, 'A', '/', 'B', 0},          // set with a broken value
        {2, 1, 0},                                                // simplify shorter than 5
        {3},                                                      // confirm shorter than 2
        cat({{3}, bytes("Nope"), {0}}),                           // confirm of a path never sent
        {4},                                                      // raw without payload
    };
    int refused = 0;
    for (const Bytes &packet : bad) {
        PoolByteArray data;
        for (uint8_t byte : packet) {
            data.push_back(byte);
        }
        ReportCounter reports;
        sides[2].peer->deliver_packet(data, 1);
        current_api = sides[2].api.ptr();
        sides[2].api->poll();
        EXPECT_GE(reports.count(), 1) << refused;
        EXPECT_LE(reports.count(), 3) << refused;
        refused++;
    }
    EXPECT_TRUE(sides[2].node->calls.empty());

    // Unknown packet types are ignored silently.
    {
        ReportCounter reports;
        PoolByteArray data;
        data.push_back(9);
        sides[2].peer->deliver_packet(data, 1);
        sides[2].api->poll();
        EXPECT_EQ(reports.count(), 0);
    }

    // Still working.
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", nullptr, 0);
    poll_all();
    EXPECT_EQ(sides[2].node->calls, (std::vector<std::string>{"hit() from 1"}));
}

TEST_F(MultiplayerTest, PeersComeAndGo) {
    connect_sides({1, 2, 3});
    const Vector<int> peers = sides[1].api->get_network_connected_peers();
    ASSERT_EQ(peers.size(), 2);
    EXPECT_EQ(peers[0], 2);
    EXPECT_EQ(peers[1], 3);
    set_mode("hit", MultiplayerAPI::RPC_MODE_REMOTE);
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", nullptr, 0);
    poll_all();

    // Side 2 leaves and comes back: it is told the path again.
    (void)sides[1].peer->emit_signal("peer_disconnected", 2);
    (void)sides[1].peer->emit_signal("peer_connected", 2);
    hub->log.clear();
    sides[1].api->rpcp(sides[1].node, 0, false, "hit", nullptr, 0);
    ASSERT_GE(hub->log.size(), 1u);
    EXPECT_EQ(hub->log[0].bytes[0], MultiplayerAPI::NETWORK_COMMAND_SIMPLIFY_PATH);
    EXPECT_EQ(hub->log[0].target, 2);

    // A disconnected peer is refused; without a peer the queries report.
    Ref<NetworkedMultiplayerCustom> idle;
    idle.instance();
    ReportCounter reports;
    sides[1].api->set_network_peer(idle);
    EXPECT_EQ(reports.last().message, "Supplied NetworkedMultiplayerPeer must be connecting or connected.");
    EXPECT_TRUE(sides[1].api->has_network_peer());
    Ref<MultiplayerAPI> bare;
    bare.instance();
    EXPECT_EQ(bare->get_network_connected_peers().size(), 0);
    EXPECT_EQ(reports.last().message, "No network peer is assigned. Assume no peers are connected.");
    EXPECT_FALSE(bare->is_network_server());
    EXPECT_TRUE(sides[1].api->is_network_server());
}

TEST_F(MultiplayerTest, WithoutARootNodeEveryPacketIsDropped) {
    connect_sides({1, 2});
    sides[2].api->set_root_node(nullptr);
    PoolByteArray data;
    data.push_back(4);
    data.push_back(1);
    sides[2].peer->deliver_packet(data, 1);
    ReportCounter reports;
    sides[2].api->poll();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"root_node == nullptr\" is true.");
}

} // namespace
