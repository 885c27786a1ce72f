#ifndef VEXEL_DTLS_SERVER_H
#define VEXEL_DTLS_SERVER_H

// The server side of DTLS: turns a UDP peer that holds a client's datagrams (from a UDPServer)
// into a PacketPeerDTLS, with the cookie exchange that makes a client prove its address before
// the server does any work for it. Abstract, made by the TLS module's hook like PacketPeerDTLS.

#include "core/io/packet_peer_dtls.h"

class DTLSServer : public Reference {
    VXCLASS(DTLSServer, Reference);

protected:
    static DTLSServer *(*create_hook)();
    static void _bind_methods();

public:
    static DTLSServer *create();
    static void set_create_hook(DTLSServer *(*p_hook)()) { create_hook = p_hook; }
    static bool is_available() { return create_hook != nullptr; }

    virtual Error setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                        Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) = 0;
    virtual void stop() = 0;
    // A new connection for the client behind p_peer; its status tells how the first step went.
    virtual Ref<PacketPeerDTLS> take_connection(Ref<PacketPeerUDP> p_peer) = 0;
};

#endif // VEXEL_DTLS_SERVER_H
