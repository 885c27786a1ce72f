#ifndef VEXEL_NETWORKED_MULTIPLAYER_PEER_H
#define VEXEL_NETWORKED_MULTIPLAYER_PEER_H

// The transport of the high-level multiplayer: a packet peer with peer ids, a target and transfer
// mode that apply to every following put_packet, a connection status and the connection signals
// ("peer_connected", "peer_disconnected", "server_disconnected", "connection_succeeded",
// "connection_failed"). One put_packet arrives as one packet; get_packet_peer names the sender of the
// packet the next get_packet returns.

#include "core/io/packet_peer.h"

class NetworkedMultiplayerPeer : public PacketPeer {
    VXCLASS(NetworkedMultiplayerPeer, PacketPeer);

protected:
    static void _bind_methods();

public:
    enum {
        TARGET_PEER_BROADCAST = 0, // every connected peer; -n: every one except n
        TARGET_PEER_SERVER = 1,
    };

    enum TransferMode : int {
        TRANSFER_MODE_UNRELIABLE,         // may be lost or reordered
        TRANSFER_MODE_UNRELIABLE_ORDERED, // may be lost, never reordered
        TRANSFER_MODE_RELIABLE,           // delivered, in order
    };

    enum ConnectionStatus : int {
        CONNECTION_DISCONNECTED,
        CONNECTION_CONNECTING,
        CONNECTION_CONNECTED,
    };

    virtual void set_transfer_mode(TransferMode p_mode) = 0;
    virtual TransferMode get_transfer_mode() const = 0;
    virtual void set_target_peer(int p_peer_id) = 0;

    virtual int get_packet_peer() const = 0;

    virtual bool is_server() const = 0;

    virtual void poll() = 0;

    // This side's peer id; 1 for the server.
    virtual int get_unique_id() const = 0;

    virtual void set_refuse_new_connections(bool p_enable) = 0;
    virtual bool is_refusing_new_connections() const = 0;

    virtual ConnectionStatus get_connection_status() const = 0;

    NetworkedMultiplayerPeer() {}
};

VARIANT_ENUM_CAST(NetworkedMultiplayerPeer::TransferMode)
VARIANT_ENUM_CAST(NetworkedMultiplayerPeer::ConnectionStatus)

#endif // VEXEL_NETWORKED_MULTIPLAYER_PEER_H
