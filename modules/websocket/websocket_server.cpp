/*
 * Keeps the settings a WebSocket server is started with and publishes the server to scripts. The
 * address and TLS setters refuse changes while the server is listening, so they have to be called
 * before listen or after stop. Listening, peers and disconnecting are left to the implementation
 * that the creation hook supplies.
 */
#include "modules/websocket/websocket_server.h"

#include "core/object/class_db.h"

// Set and cleared by the module's registration functions; while it is null, no server can be
// created through it.
WebSocketServer *(*WebSocketServer::factory)() = nullptr;

void WebSocketServer::set_bind_ip(const IP_Address &p_bind_ip) {
    // A refused call is reported and leaves the old address in place.
    ERR_FAIL_COND(is_listening());
    // The wildcard is tested separately because it is acceptable even where is_valid says no; only
    // an address that is neither is refused.
    ERR_FAIL_COND(!p_bind_ip.is_valid() && !p_bind_ip.is_wildcard());
    bind_ip = p_bind_ip;
}

// The key is not checked here, and null is accepted, which removes the one set before.
void WebSocketServer::set_private_key(Ref<CryptoKey> p_key) {
    ERR_FAIL_COND(is_listening());
    private_key = p_key;
}

void WebSocketServer::set_ssl_certificate(Ref<X509Certificate> p_cert) {
    ERR_FAIL_COND(is_listening());
    ssl_cert = p_cert;
}

void WebSocketServer::set_ca_chain(Ref<X509Certificate> p_ca_chain) {
    ERR_FAIL_COND(is_listening());
    ca_chain = p_ca_chain;
}

// Takes seconds and has no listening check, so unlike the setters above it also works on a running
// server. Zero and negative values are refused and keep the previous timeout.
void WebSocketServer::set_handshake_timeout(float p_timeout) {
    ERR_FAIL_COND(p_timeout <= 0.0);
    // Stored as whole milliseconds with the rest cut off: 2.5 becomes 2500 and 0.0015 becomes 1.
    handshake_timeout = uint32_t(p_timeout * 1000.0f);
}

void WebSocketServer::_bind_methods() {
    const StringName cls = get_class_static();
    ClassDB::bind_method("is_listening", &WebSocketServer::is_listening);
    ClassDB::bind_method("set_extra_headers", &WebSocketServer::set_extra_headers, Vector<String>());
    // The defaults fill the last parameters, so a script that leaves them out gets no subprotocols
    // and plain messages instead of the multiplayer protocol.
    ClassDB::bind_method("listen", &WebSocketServer::listen, Vector<String>(), false);
    ClassDB::bind_method("stop", &WebSocketServer::stop);
    ClassDB::bind_method("has_peer", &WebSocketServer::has_peer);
    ClassDB::bind_method("get_peer_address", &WebSocketServer::get_peer_address);
    ClassDB::bind_method("get_peer_port", &WebSocketServer::get_peer_port);
    ClassDB::bind_method("disconnect_peer", &WebSocketServer::disconnect_peer, 1000, String());

    ClassDB::bind_method("get_bind_ip", &WebSocketServer::get_bind_ip);
    ClassDB::bind_method("set_bind_ip", &WebSocketServer::set_bind_ip);
    // The property is declared as a string although its setter takes an IP_Address, so scripts see
    // the address in text form.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bind_ip"), "set_bind_ip", "get_bind_ip");
    ClassDB::bind_method("get_private_key", &WebSocketServer::get_private_key);
    ClassDB::bind_method("set_private_key", &WebSocketServer::set_private_key);
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "private_key", PROPERTY_HINT_RESOURCE_TYPE, "CryptoKey", 0),
                          "set_private_key", "get_private_key");
    ClassDB::bind_method("get_ssl_certificate", &WebSocketServer::get_ssl_certificate);
    ClassDB::bind_method("set_ssl_certificate", &WebSocketServer::set_ssl_certificate);
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "ssl_certificate", PROPERTY_HINT_RESOURCE_TYPE,
                                       "X509Certificate", 0),
                          "set_ssl_certificate", "get_ssl_certificate");
    ClassDB::bind_method("get_ca_chain", &WebSocketServer::get_ca_chain);
    ClassDB::bind_method("set_ca_chain", &WebSocketServer::set_ca_chain);
    ClassDB::add_property(
        cls, PropertyInfo(Variant::OBJECT, "ca_chain", PROPERTY_HINT_RESOURCE_TYPE, "X509Certificate", 0),
        "set_ca_chain", "get_ca_chain");
    ClassDB::bind_method("get_handshake_timeout", &WebSocketServer::get_handshake_timeout);
    ClassDB::bind_method("set_handshake_timeout", &WebSocketServer::set_handshake_timeout);
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "handshake_timeout"), "set_handshake_timeout",
                          "get_handshake_timeout");

    // Every server signal starts with the id of the connection it concerns, since one server holds
    // many; the client's signals of the same kind have no id.
    ClassDB::add_signal(cls, MethodInfo("client_close_request", PropertyInfo(Variant::INT, "id"),
                                        PropertyInfo(Variant::INT, "code"), PropertyInfo(Variant::STRING, "reason")));
    ClassDB::add_signal(cls, MethodInfo("client_disconnected", PropertyInfo(Variant::INT, "id"),
                                        PropertyInfo(Variant::BOOL, "was_clean_close")));
    ClassDB::add_signal(cls, MethodInfo("client_connected", PropertyInfo(Variant::INT, "id"),
                                        PropertyInfo(Variant::STRING, "protocol")));
    // Carries only the id, not the message; the handler has to read the data from that peer.
    ClassDB::add_signal(cls, MethodInfo("data_received", PropertyInfo(Variant::INT, "id")));
}
