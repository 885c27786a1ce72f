#ifndef VEXEL_PACKET_PEER_VXNATIVE_H
#define VEXEL_PACKET_PEER_VXNATIVE_H

// Packet peers served by native code: every operation goes to the record a library bound through
// the network extension of the function table. Without a record each one reports and gives a
// neutral answer. Records stay the library's.

#include "core/io/packet_peer.h"
#include "modules/vxnative/include/vexel_net_api.h"

// A packet the library handed out, checked before anyone reads it: on OK its length is 0 or more
// and its bytes exist when it has any; otherwise the packet is refused (ERR_INVALID_DATA, reported)
// and the outputs are left empty.
[[nodiscard]] Error vexel_net_checked_packet(Error p_error, const uint8_t *p_buffer, int p_size,
                                             const uint8_t **r_buffer, int &r_buffer_size);

class PacketPeerVXNative : public PacketPeer {
    VXCLASS(PacketPeerVXNative, PacketPeer);

    const vexel_net_packet_peer *interface = nullptr; // null until a library binds one

protected:
    static void _bind_methods() {}

public:
    // Stored unchecked; null unbinds.
    void set_native_packet_peer(const vexel_net_packet_peer *p_interface) { interface = p_interface; }

    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override;
    int get_available_packet_count() const override;

    PacketPeerVXNative() {}
};

// Enters the three functions of the network extension 3.1 in the native function table.
[[nodiscard]] Error register_net_api_functions();

#endif // VEXEL_PACKET_PEER_VXNATIVE_H
