// The multiplayer API's cost per remote call with three arguments (an int, a real and a short text),
// on an in-memory peer: encoding (rpcp to a peer that has confirmed the path, the packet handed to a
// peer that drops it) and decoding (a received packet checked, decoded and called on the node).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/io/multiplayer_api.h"
#include "core/register_core_types.h"

namespace {

// A connected peer that keeps the last packet it was given and hands out one queued packet.
class NullPeer : public NetworkedMultiplayerPeer {
public:
    std::vector<uint8_t> last;
    std::vector<uint8_t> incoming;
    bool pending = false;

    int get_available_packet_count() const override { return pending ? 1 : 0; }
    Error get_packet(const uint8_t **r_buffer, int &r_size) override {
        pending = false;
        *r_buffer = incoming.data();
        r_size = (int)incoming.size();
        return OK;
    }
    Error put_packet(const uint8_t *p_buffer, int p_size) override {
        last.assign(p_buffer, p_buffer + p_size);
        return OK;
    }
    int get_max_packet_size() const override { return 1 << 24; }
    void set_transfer_mode(TransferMode) override {}
    TransferMode get_transfer_mode() const override { return TRANSFER_MODE_RELIABLE; }
    void set_target_peer(int) override {}
    int get_packet_peer() const override { return 2; }
    bool is_server() const override { return true; }
    void poll() override {}
    int get_unique_id() const override { return 1; }
    void set_refuse_new_connections(bool) override {}
    bool is_refusing_new_connections() const override { return false; }
    ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
};

class BenchNode : public Object {
    VXCLASS(BenchNode, Object);

    Variant _hit(const Variant **p_args, int, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        benchmark::DoNotOptimize(p_args);
        return Variant();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &BenchNode::_hit, MethodInfo("hit"));
    }
};

class BenchNodes : public MultiplayerAPI::NodeInterface {
public:
    Object *root = nullptr;
    Object *node = nullptr;
    Object *get_node(Object *, const NodePath &) const override { return node; }
    NodePath get_path(Object *) const override { return NodePath("/root/Player"); }
    NodePath get_path_to(Object *, Object *) const override { return NodePath("Player"); }
    bool is_inside_tree(Object *) const override { return true; }
    int get_network_master(Object *) const override { return 1; }
    bool is_network_master(Object *) const override { return true; }
    bool get_rpc_config(Object *, const StringName &, MultiplayerAPI::RPCMode &r_mode) const override {
        r_mode = MultiplayerAPI::RPC_MODE_REMOTE;
        return true;
    }
    bool get_rset_config(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
    bool get_script_rpc_mode(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
    bool get_script_rset_mode(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
};

struct Fixture {
    BenchNodes nodes;
    Ref<NullPeer> peer;
    Ref<MultiplayerAPI> api;
    Variant args[3] = {Variant(42), Variant(3.5), Variant("jump")};
    const Variant *argp[3] = {&args[0], &args[1], &args[2]};
    std::unique_ptr<StringName> method_name; // made once the name table exists, gone before it closes

    Fixture() {
        register_core_types();
        method_name.reset(new StringName("hit"));
        nodes.root = memnew(BenchNode);
        nodes.node = memnew(BenchNode);
        MultiplayerAPI::set_node_interface(&nodes);
        peer.instance();
        api.instance();
        api->set_network_peer(peer);
        api->set_root_node(nodes.root);
        api->_add_peer(2);
        // Announce the path and take the confirmation, so calls go out in the short form.
        api->rpcp(nodes.node, 0, false, *method_name, argp, 3);
        const char confirm[] = "\x03Player";
        peer->incoming.assign(confirm, confirm + sizeof(confirm));
        peer->pending = true;
        api->poll();
        api->rpcp(nodes.node, 0, false, *method_name, argp, 3);
    }
    ~Fixture() {
        api.unref();
        peer.unref();
        MultiplayerAPI::set_node_interface(nullptr);
        memdelete(nodes.root);
        memdelete(nodes.node);
        method_name.reset();
        unregister_core_types();
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void rpc_encode(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        f.api->rpcp(f.nodes.node, 0, false, *f.method_name, f.argp, 3);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packet_bytes"] = (double)f.peer->last.size();
}
BENCHMARK(rpc_encode)->Name("vexel/rpc_encode_three_args");

// The short-form packet of that call, received from peer 2 with its path announced.
void rpc_decode(benchmark::State &state) {
    Fixture &f = fixture();
    const std::vector<uint8_t> packet = f.peer->last;
    // Peer 2 announces the same path under id 1.
    const char simplify[] = "\x02\x01\x00\x00\x00Player";
    f.peer->incoming.assign(simplify, simplify + sizeof(simplify));
    f.peer->pending = true;
    f.api->poll();
    f.peer->incoming = packet;
    for (auto _ : state) {
        f.peer->pending = true;
        f.api->poll();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(rpc_decode)->Name("vexel/rpc_decode_three_args");

} // namespace
