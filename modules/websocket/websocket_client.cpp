/*
 * Turns a URL into the host, port, path and TLS choice that the implementation's connect_to_host
 * takes, and publishes the client to scripts. No connection is made here: connect_to_url fills in
 * the defaults and hands over to the virtual method. The signals are only declared here.
 */
#include "modules/websocket/websocket_client.h"

#include "core/object/class_db.h"

WebSocketClient *(*WebSocketClient::factory)() = nullptr;

Error WebSocketClient::connect_to_url(String p_url, const Vector<String> p_protocols, bool p_multiplayer_api,
                                      const Vector<String> p_custom_headers) {
    // Set before the URL is parsed, so a call that fails on a bad URL still changes the mode the
    // packet operations check.
    _is_multiplayer = p_multiplayer_api;

    String scheme;
    String host;
    String path;
    int port = 0;
    const Error err = p_url.parse_url(scheme, host, port, path);
    ERR_FAIL_COND_V_MSG(err != OK, err, "Invalid URL: " + p_url);

    const bool ssl = scheme == "wss://";
    if (port == 0) {
        port = ssl ? 443 : 80;
    }
    if (path.empty()) {
        path = "/";
    }
    return connect_to_host(host, path, uint16_t(port), ssl, p_protocols, p_custom_headers);
}

void WebSocketClient::set_trusted_ssl_certificate(Ref<X509Certificate> p_cert) {
    // Refused with a report unless fully disconnected, so the certificate cannot change during a
    // connection attempt or an open connection.
    ERR_FAIL_COND(get_connection_status() != CONNECTION_DISCONNECTED);
    ssl_cert = p_cert;
}

void WebSocketClient::_bind_methods() {
    const StringName cls = get_class_static();
    // The trailing values are defaults for the last three parameters, which leaves the URL as the
    // only required argument.
    ClassDB::bind_method("connect_to_url", &WebSocketClient::connect_to_url, Vector<String>(), false,
                         Vector<String>());
    ClassDB::bind_method("disconnect_from_host", &WebSocketClient::disconnect_from_host, 1000, String());
    ClassDB::bind_method("get_connected_host", &WebSocketClient::get_connected_host);
    ClassDB::bind_method("get_connected_port", &WebSocketClient::get_connected_port);
    ClassDB::bind_method("set_verify_ssl_enabled", &WebSocketClient::set_verify_ssl_enabled);
    ClassDB::bind_method("is_verify_ssl_enabled", &WebSocketClient::is_verify_ssl_enabled);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "verify_ssl", PROPERTY_HINT_NONE, "", 0),
                          "set_verify_ssl_enabled", "is_verify_ssl_enabled");
    ClassDB::bind_method("get_trusted_ssl_certificate", &WebSocketClient::get_trusted_ssl_certificate);
    ClassDB::bind_method("set_trusted_ssl_certificate", &WebSocketClient::set_trusted_ssl_certificate);
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "trusted_ssl_certificate", PROPERTY_HINT_RESOURCE_TYPE,
                                       "X509Certificate", 0),
                          "set_trusted_ssl_certificate", "get_trusted_ssl_certificate");

    ClassDB::add_signal(cls, MethodInfo("data_received"));
    ClassDB::add_signal(cls, MethodInfo("connection_established", PropertyInfo(Variant::STRING, "protocol")));
    ClassDB::add_signal(cls, MethodInfo("server_close_request", PropertyInfo(Variant::INT, "code"),
                                        PropertyInfo(Variant::STRING, "reason")));
    ClassDB::add_signal(cls, MethodInfo("connection_closed", PropertyInfo(Variant::BOOL, "was_clean_close")));
    ClassDB::add_signal(cls, MethodInfo("connection_error"));
}
