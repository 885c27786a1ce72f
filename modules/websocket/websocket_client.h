#ifndef VEXEL_WEBSOCKET_CLIENT_H
#define VEXEL_WEBSOCKET_CLIENT_H

// The client side of WebSocket: one connection to a server, opened by URL. Abstract; the module's
// implementation comes from the creation hook. The TLS settings are read when a wss connection opens.

#include "core/crypto/crypto.h"
#include "modules/websocket/websocket_multiplayer_peer.h"

class WebSocketClient : public WebSocketMultiplayerPeer {
    VXCLASS(WebSocketClient, WebSocketMultiplayerPeer);

protected:
    Ref<X509Certificate> ssl_cert;
    bool verify_ssl = true;

    static void _bind_methods();

public:
    static WebSocketClient *(*factory)();
    static WebSocketClient *create() { return factory ? factory() : nullptr; }

    // "wss://" selects TLS; the port defaults to 443 with TLS and 80 without, the path to "/".
    Error connect_to_url(String p_url, const Vector<String> p_protocols = Vector<String>(), bool p_multiplayer_api = false,
                         const Vector<String> p_custom_headers = Vector<String>());

    void set_verify_ssl_enabled(bool p_verify_ssl) { verify_ssl = p_verify_ssl; }
    bool is_verify_ssl_enabled() const { return verify_ssl; }
    Ref<X509Certificate> get_trusted_ssl_certificate() const { return ssl_cert; }
    void set_trusted_ssl_certificate(Ref<X509Certificate> p_cert);

    bool is_server() const override { return false; }

    virtual Error connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl,
                                  const Vector<String> p_protocol = Vector<String>(),
                                  const Vector<String> p_custom_headers = Vector<String>()) = 0;
    virtual void disconnect_from_host(int p_code = 1000, String p_reason = "") = 0;
    virtual IP_Address get_connected_host() const = 0;
    virtual uint16_t get_connected_port() const = 0;
};

#endif // VEXEL_WEBSOCKET_CLIENT_H
