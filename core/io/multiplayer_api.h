#ifndef VEXEL_MULTIPLAYER_API_H
#define VEXEL_MULTIPLAYER_API_H

// The high-level multiplayer endpoint: it holds the network peer, follows the connected peers,
// turns the peer's events into its own signals, sends raw packets and runs the remote call and remote
// set protocol. Every message is one packet of the peer (byte 0 the packet type):
//   0 call  | u32 target | name \0 | u8 count | values...   [| path \0]
//   1 set   | u32 target | name \0 | value                  [| path \0]
//   2 simplify path | u32 cache id | path \0
//   3 confirm path  | path \0
//   4 raw   | payload (at least one byte)
// The target is a cache id the sender announced for the node path, or, with bit 31 set, the offset of
// the node path at the end of the packet. Integers are little-endian, values in the binary encoding.
//
// Whatever a peer sends is checked before use: a malformed packet, an unknown cache id or a member
// whose RPC mode does not allow the sender is dropped with an error naming the sender; the peer stays.
//
// The core knows no scene nodes: the scene layer supplies what the protocol needs of them (paths,
// lookups, network masters, RPC modes) through a NodeInterface before any API runs.

#include "core/io/networked_multiplayer_peer.h"
#include "core/object/reference.h"
#include "core/string/node_path.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/set.h"

class MultiplayerAPI : public Reference {
    VXCLASS(MultiplayerAPI, Reference);

public:
    enum RPCMode : int {
        RPC_MODE_DISABLED,    // never called or set remotely
        RPC_MODE_REMOTE,      // any peer; never on the caller's side
        RPC_MODE_MASTER,      // only on the node's network master
        RPC_MODE_PUPPET,      // on the sides that are not the master, from the master only
        RPC_MODE_SLAVE = RPC_MODE_PUPPET,
        RPC_MODE_REMOTESYNC,  // like REMOTE, and on the caller's side
        RPC_MODE_SYNC = RPC_MODE_REMOTESYNC,
        RPC_MODE_MASTERSYNC,  // like MASTER, and on the caller's side
        RPC_MODE_PUPPETSYNC,  // like PUPPET, and on the caller's side
    };

    enum NetworkCommands {
        NETWORK_COMMAND_REMOTE_CALL,
        NETWORK_COMMAND_REMOTE_SET,
        NETWORK_COMMAND_SIMPLIFY_PATH,
        NETWORK_COMMAND_CONFIRM_PATH,
        NETWORK_COMMAND_RAW,
    };

    enum : uint32_t {
        FULL_PATH_FLAG = 0x80000000u, // in the target field: the path is in the packet
    };

    // What the protocol needs of nodes. Nodes are Objects here; the scene layer answers for them.
    class NodeInterface {
    public:
        virtual ~NodeInterface() {}
        // The node at p_path relative to p_root, or null (the lookup may report its own error).
        virtual Object *get_node(Object *p_root, const NodePath &p_path) const = 0;
        // The absolute path of a node.
        virtual NodePath get_path(Object *p_node) const = 0;
        // The path from p_root to p_node: ".." steps out of the root's subtree, "." for the root.
        virtual NodePath get_path_to(Object *p_root, Object *p_node) const = 0;
        virtual bool is_inside_tree(Object *p_node) const = 0;
        virtual int get_network_master(Object *p_node) const = 0;
        virtual bool is_network_master(Object *p_node) const = 0;
        // The mode recorded with rpc_config / rset_config; false when there is none.
        virtual bool get_rpc_config(Object *p_node, const StringName &p_method, RPCMode &r_mode) const = 0;
        virtual bool get_rset_config(Object *p_node, const StringName &p_property, RPCMode &r_mode) const = 0;
        // The mode the node's script declares; false without a script instance.
        virtual bool get_script_rpc_mode(Object *p_node, const StringName &p_method, RPCMode &r_mode) const = 0;
        virtual bool get_script_rset_mode(Object *p_node, const StringName &p_member, RPCMode &r_mode) const = 0;
    };

    static void set_node_interface(const NodeInterface *p_interface) { node_interface = p_interface; }
    static const NodeInterface *get_node_interface() { return node_interface; }

private:
    struct SentPathInfo {
        NodePath path;
        Map<int, bool> confirmations; // absent: not told; false: told; true: confirmed
        int id = 0;
    };

    struct ReceivedNodeInfo {
        NodePath path;
        ObjectID instance = 0;
    };

    struct ReceivedPathCache {
        Map<int, ReceivedNodeInfo> nodes;
    };

    static const NodeInterface *node_interface;

    enum {
        // Paths one peer may announce; a peer that goes beyond is refused rather than fed memory.
        MAX_RECEIVED_PATHS_PER_PEER = 1 << 16,
    };

    Ref<NetworkedMultiplayerPeer> network_peer;
    int rpc_sender_id = 0;
    Set<int> connected_peers;
    HashMap<String, SentPathInfo> path_send_cache; // keyed by the path's text
    Map<int, ReceivedPathCache> path_get_cache;
    int last_send_cache_id = 1;
    Vector<uint8_t> packet_cache;
    Object *root_node = nullptr; // not owned
    bool allow_object_decoding = false;

    bool _objects_allowed() const;
    void _process_packet(int p_from, const uint8_t *p_packet, int p_packet_len);
    void _process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len);
    void _process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len);
    Object *_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len);
    void _process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_packet_len,
                      int p_offset);
    void _process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet,
                       int p_packet_len, int p_offset);
    void _process_raw(int p_from, const uint8_t *p_packet, int p_packet_len);

    void _send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name,
                   const Variant **p_arg, int p_argcount);
    bool _send_confirm_path(const NodePath &p_path, SentPathInfo *psc, int p_target);
    bool _can_call(Object *p_node, RPCMode p_mode, int p_from) const;

protected:
    static void _bind_methods();

public:
    void poll();
    void clear();
    void set_root_node(Object *p_node) { root_node = p_node; }
    Object *get_root_node() const { return root_node; }
    void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer);
    Ref<NetworkedMultiplayerPeer> get_network_peer() const;
    Error send_bytes(PoolByteArray p_data, int p_to = NetworkedMultiplayerPeer::TARGET_PEER_BROADCAST,
                     NetworkedMultiplayerPeer::TransferMode p_mode = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

    // Called by a node's rpc and rset families.
    void rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg,
              int p_argcount);
    void rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);

    void _add_peer(int p_id);
    void _del_peer(int p_id);
    void _connected_to_server();
    void _connection_failed();
    void _server_disconnected();

    bool has_network_peer() const { return network_peer.is_valid(); }
    Vector<int> get_network_connected_peers() const;
    // The sender of the packet being processed; the own id during a local call; else 0.
    int get_rpc_sender_id() const { return rpc_sender_id; }
    int get_network_unique_id() const;
    bool is_network_server() const;
    void set_refuse_new_network_connections(bool p_refuse);
    bool is_refusing_new_network_connections() const;

    void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
    bool is_object_decoding_allowed() const { return allow_object_decoding; }

    MultiplayerAPI();
    ~MultiplayerAPI() override;
};

VARIANT_ENUM_CAST(MultiplayerAPI::RPCMode)

#endif // VEXEL_MULTIPLAYER_API_H
