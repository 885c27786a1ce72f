#ifndef VEXEL_PACKET_PEER_DTLS_H
#define VEXEL_PACKET_PEER_DTLS_H

// Packets over DTLS on a UDP peer: as a client over a PacketPeerUDP connected to one host
// (connect_to_peer), or as a server connection that DTLSServer::take_connection makes. Abstract:
// objects come from the hook the TLS module installs, so `PacketPeerDTLS.new()` gives its
// implementation, or null without one. Driven by poll(); no thread, no lock.

#include "core/crypto/crypto.h"
#include "core/io/packet_peer_udp.h"

class PacketPeerDTLS : public PacketPeer {
    VXCLASS(PacketPeerDTLS, PacketPeer);

public:
    enum Status : int {
        STATUS_DISCONNECTED,
        STATUS_HANDSHAKING,
        STATUS_CONNECTED,
        STATUS_ERROR,
        STATUS_ERROR_HOSTNAME_MISMATCH, // the first handshake step of connect_to_peer failed
    };

protected:
    static PacketPeerDTLS *(*create_hook)();
    static void _bind_methods();

public:
    static PacketPeerDTLS *create();
    static void set_create_hook(PacketPeerDTLS *(*p_hook)()) { create_hook = p_hook; }
    static bool is_available() { return create_hook != nullptr; }

    virtual void poll() = 0;
    // Validates the server's certificate by default: against p_valid_cert when given, else the
    // trusted set. Returns once the first flight is out; poll() runs the rest of the handshake.
    virtual Error connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs = true,
                                  const String &p_for_hostname = String(),
                                  Ref<X509Certificate> p_ca_certs = Ref<X509Certificate>()) = 0;
    virtual void disconnect_from_peer() = 0;
    virtual Status get_status() const = 0;
};

VARIANT_ENUM_CAST(PacketPeerDTLS::Status)

#endif // VEXEL_PACKET_PEER_DTLS_H
