#ifndef VEXEL_WEBSOCKET_SERVER_H
#define VEXEL_WEBSOCKET_SERVER_H

// The server side of WebSocket: listens on a port and serves many client peers, over TLS when a
// private key and a certificate are set. Abstract; the module's implementation comes from the
// creation hook. Bind address, key and certificates change only while not listening.

#include "core/crypto/crypto.h"
#include "modules/websocket/websocket_multiplayer_peer.h"

class WebSocketServer : public WebSocketMultiplayerPeer {
    VXCLASS(WebSocketServer, WebSocketMultiplayerPeer);

protected:
    IP_Address bind_ip = IP_Address("*");
    Ref<CryptoKey> private_key;
    Ref<X509Certificate> ssl_cert;
    Ref<X509Certificate> ca_chain;
    uint32_t handshake_timeout = 3000; // milliseconds

    static void _bind_methods();

public:
    static WebSocketServer *(*factory)();
    static WebSocketServer *create() { return factory ? factory() : nullptr; }

    bool is_server() const override { return true; }
    ConnectionStatus get_connection_status() const override {
        return is_listening() ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED;
    }

    IP_Address get_bind_ip() const { return bind_ip; }
    void set_bind_ip(const IP_Address &p_bind_ip);
    Ref<CryptoKey> get_private_key() const { return private_key; }
    void set_private_key(Ref<CryptoKey> p_key);
    Ref<X509Certificate> get_ssl_certificate() const { return ssl_cert; }
    void set_ssl_certificate(Ref<X509Certificate> p_cert);
    Ref<X509Certificate> get_ca_chain() const { return ca_chain; }
    void set_ca_chain(Ref<X509Certificate> p_ca_chain);
    float get_handshake_timeout() const { return float(handshake_timeout / 1000.0); }
    void set_handshake_timeout(float p_timeout);

    virtual void set_extra_headers(const Vector<String> &p_headers) = 0;
    virtual Error listen(int p_port, const Vector<String> p_protocols = Vector<String>(),
                         bool p_multiplayer_api = false) = 0;
    virtual void stop() = 0;
    virtual bool is_listening() const = 0;
    virtual bool has_peer(int p_id) const = 0;
    virtual IP_Address get_peer_address(int p_peer_id) const = 0;
    virtual int get_peer_port(int p_peer_id) const = 0;
    virtual void disconnect_peer(int p_peer_id, int p_code = 1000, String p_reason = "") = 0;
};

#endif // VEXEL_WEBSOCKET_SERVER_H
