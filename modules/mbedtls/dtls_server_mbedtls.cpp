#include "modules/mbedtls/dtls_server_mbedtls.h"

#include "modules/mbedtls/packet_peer_mbed_dtls.h"

DTLSServer *DTLSServerMbedTLS::create() {
    return memnew(DTLSServerMbedTLS);
}

void DTLSServerMbedTLS::initialize_dtls_server() {
    DTLSServer::set_create_hook(create);
}

void DTLSServerMbedTLS::finalize_dtls_server() {
    DTLSServer::set_create_hook(nullptr);
}

DTLSServerMbedTLS::DTLSServerMbedTLS() {
    _cookies.instance();
}

DTLSServerMbedTLS::~DTLSServerMbedTLS() {
    // Connections taken from this server may still hold the cookie context: it goes with its last
    // holder.
    _cookies.unref();
}

Error DTLSServerMbedTLS::setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, Ref<X509Certificate> p_ca_chain) {
    ERR_FAIL_COND_V(_cookies->setup() != OK, ERR_ALREADY_IN_USE);
    _private_key = p_key;
    _certificate = p_cert;
    _chain = p_ca_chain;
    return OK;
}

void DTLSServerMbedTLS::stop() {
    // A fresh context for a later setup; connections already taken keep the old one until they end.
    _cookies.instance();
}

Ref<PacketPeerDTLS> DTLSServerMbedTLS::take_connection(Ref<PacketPeerUDP> p_udp_peer) {
    Ref<PacketPeerMbedDTLS> out;
    out.instance();
    ERR_FAIL_COND_V(!out.is_valid(), out);
    ERR_FAIL_COND_V(!p_udp_peer.is_valid(), out);
    // The connection's status tells the caller how its first step went.
    (void)out->accept_peer(p_udp_peer, _private_key, _certificate, _chain, _cookies);
    return out;
}
