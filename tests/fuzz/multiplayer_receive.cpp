// Feeds arbitrary packets from one peer to the multiplayer API's receive path, over a root node
// with one child that takes remote calls of "hit" and remote sets of "value". Every packet must be
// executed or refused without crashing, reading past its end or stalling; the input is split into at
// most 16 packets, each given by a length byte and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_custom.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

class FuzzNode : public Object {
    VXCLASS(FuzzNode, Object);

    Variant _hit(const Variant **, int, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        return Variant();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &FuzzNode::_hit, MethodInfo("hit"));
    }
    bool _set(const StringName &p_name, const Variant &p_value) {
        if (p_name != StringName("value")) {
            return false;
        }
        value = p_value;
        return true;
    }

public:
    Variant value;
    bool is_root = false;
};

FuzzNode *root = nullptr;
FuzzNode *child = nullptr;

class FuzzNodes : public MultiplayerAPI::NodeInterface {
public:
    Object *get_node(Object *, const NodePath &p_path) const override {
        const String path = p_path;
        if (path == ".") {
            return root;
        }
        return path == "A/B" ? child : nullptr;
    }
    NodePath get_path(Object *p_node) const override { return NodePath(p_node == root ? "/root" : "/root/A/B"); }
    NodePath get_path_to(Object *, Object *p_node) const override { return NodePath(p_node == root ? "." : "A/B"); }
    bool is_inside_tree(Object *) const override { return true; }
    int get_network_master(Object *) const override { return 1; }
    bool is_network_master(Object *) const override { return false; }
    bool get_rpc_config(Object *, const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const override {
        r_mode = MultiplayerAPI::RPC_MODE_REMOTE;
        return p_method == StringName("hit");
    }
    bool get_rset_config(Object *, const StringName &p_property, MultiplayerAPI::RPCMode &r_mode) const override {
        r_mode = MultiplayerAPI::RPC_MODE_PUPPET;
        return p_property == StringName("value");
    }
    bool get_script_rpc_mode(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
    bool get_script_rset_mode(Object *, const StringName &, MultiplayerAPI::RPCMode &) const override { return false; }
};

FuzzNodes nodes;

bool set_up() {
    fuzz_set_up_core();
    MultiplayerAPI::set_node_interface(&nodes);
    root = memnew(FuzzNode);
    child = memnew(FuzzNode);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;

    Ref<NetworkedMultiplayerCustom> peer;
    peer.instance();
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    peer->initialize(2);
    peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    Ref<MultiplayerAPI> api;
    api.instance();
    api->set_network_peer(peer);
    api->set_root_node(root);
    (void)peer->emit_signal("peer_connected", 1); // failed targets are reported by the emission

    size_t at = 0;
    for (int packets = 0; packets < 16 && at < p_size; packets++) {
        const size_t len = p_data[at++];
        const size_t take = len < p_size - at ? len : p_size - at;
        PoolByteArray packet;
        if (packet.resize((int)take) != OK) {
            break;
        }
        {
            PoolByteArray::Write w = packet.write();
            for (size_t i = 0; i < take; i++) {
                w[i] = p_data[at + i];
            }
        }
        at += take;
        peer->deliver_packet(packet, 1);
    }
    api->poll();
    if (peer->get_available_packet_count() != 0) {
        abort(); // one poll must take every packet
    }
    api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
    return 0;
}
