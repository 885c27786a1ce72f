#ifndef VEXEL_NETWORKED_MULTIPLAYER_CUSTOM_H
#define VEXEL_NETWORKED_MULTIPLAYER_CUSTOM_H

// A multiplayer peer whose transport is script code: outgoing packets leave as the signal
// "packet_generated" (peer_id, buffer, transfer_mode), incoming ones come in with deliver_packet, and
// the script drives the connection with set_connection_status and initialize.

#include "core/io/networked_multiplayer_peer.h"
#include "core/templates/list.h"

class NetworkedMultiplayerCustom : public NetworkedMultiplayerPeer {
    VXCLASS(NetworkedMultiplayerCustom, NetworkedMultiplayerPeer);

    struct CustomPacket {
        PoolByteArray data;
        int from = 0;
    };

    int unique_id = 0; // 1: the server
    TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
    ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
    bool refuse_new_connections = false;
    int target_peer = TARGET_PEER_BROADCAST;
    int max_packet_size = 1 << 24;
    List<CustomPacket> incoming_packets;
    CustomPacket current_packet; // what get_packet handed out last

protected:
    static void _bind_methods();

public:
    // Takes this side's id while connecting; 1 (the server) connects at once.
    void initialize(int p_self_id);
    void set_max_packet_size(int p_max_packet_size);
    // Moves the status and emits the matching signal; transitions not in the table are ignored.
    void set_connection_status(ConnectionStatus p_connection_status);
    void deliver_packet(const PoolByteArray &p_data, int p_from_peer_id);

    int get_available_packet_count() const override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    // Emits "packet_generated"; always OK.
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override;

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

    NetworkedMultiplayerCustom() {}
};

#endif // VEXEL_NETWORKED_MULTIPLAYER_CUSTOM_H
