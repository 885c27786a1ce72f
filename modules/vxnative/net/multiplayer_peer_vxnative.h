#ifndef VEXEL_MULTIPLAYER_PEER_VXNATIVE_H
#define VEXEL_MULTIPLAYER_PEER_VXNATIVE_H

// A multiplayer peer served by native code: packets, transfer modes, targets, connection state and
// polling go to the record a library bound through the network extension of the function table.
// Without a record each operation reports and gives a neutral answer. Records stay the library's.

#include "core/io/networked_multiplayer_peer.h"
#include "modules/vxnative/include/vexel_net_api.h"

class MultiplayerPeerVXNative : public NetworkedMultiplayerPeer {
    VXCLASS(MultiplayerPeerVXNative, NetworkedMultiplayerPeer);

    const vexel_net_multiplayer_peer *interface = nullptr; // null until a library binds one

protected:
    static void _bind_methods() {}

public:
    // Stored unchecked; null unbinds.
    void set_native_multiplayer_peer(const vexel_net_multiplayer_peer *p_interface) { interface = p_interface; }

    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override;
    int get_available_packet_count() const override;

    void set_transfer_mode(TransferMode p_mode) override;
    TransferMode get_transfer_mode() const override;
    void set_target_peer(int p_peer_id) override;
    int get_packet_peer() const override;
    bool is_server() const override;
    void poll() override;
    int get_unique_id() const override;
    void set_refuse_new_connections(bool p_enable) override;
    bool is_refusing_new_connections() const override;
    ConnectionStatus get_connection_status() const override;

    MultiplayerPeerVXNative() {}
};

#endif // VEXEL_MULTIPLAYER_PEER_VXNATIVE_H
