#ifndef VEXEL_STREAM_PEER_SSL_H
#define VEXEL_STREAM_PEER_SSL_H

// A TLS byte stream over another stream peer (in practice TCP), as a client (connect_to_stream)
// or a server (accept_stream). Abstract: its objects come from the hook that the TLS module
// installs, so `StreamPeerSSL.new()` gives the module's implementation, or null without one.

#include "core/crypto/crypto.h"
#include "core/io/stream_peer.h"

class StreamPeerSSL : public StreamPeer {
    VXCLASS(StreamPeerSSL, StreamPeer);

public:
    enum Status : int {
        STATUS_DISCONNECTED,
        STATUS_HANDSHAKING,
        STATUS_CONNECTED,
        STATUS_ERROR,
        STATUS_ERROR_HOSTNAME_MISMATCH, // the handshake run by connect_to_stream failed
    };

protected:
    static void _bind_methods();
    static StreamPeerSSL *(*create_hook)();
    bool blocking_handshake = true; // a handshake step repeats until it finishes (or times out)

public:
    static StreamPeerSSL *create();
    static void set_create_hook(StreamPeerSSL *(*p_hook)()) { create_hook = p_hook; }
    static bool is_available() { return create_hook != nullptr; }

    virtual void poll() = 0;
    virtual Error accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                                Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) = 0;
    // Validates the server's certificate chain and name by default: against p_valid_cert when it
    // is given, else against the trusted set ("network/ssl/certificates" or the system's).
    virtual Error connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs = true,
                                    const String &p_for_hostname = String(),
                                    Ref<X509Certificate> p_valid_cert = Ref<X509Certificate>()) = 0;
    virtual Status get_status() const = 0;
    virtual void disconnect_from_stream() = 0;

    void set_blocking_handshake_enabled(bool p_enabled);
    bool is_blocking_handshake_enabled() const;
};

VARIANT_ENUM_CAST(StreamPeerSSL::Status)

#endif // VEXEL_STREAM_PEER_SSL_H
