#include "modules/mbedtls/register_types.h"

#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/stream_peer_mbedtls.h"

void register_mbedtls_types() {
    CryptoMbedTLS::initialize_crypto();
    StreamPeerMbedTLS::initialize_ssl();
}

void unregister_mbedtls_types() {
    StreamPeerMbedTLS::finalize_ssl();
    CryptoMbedTLS::finalize_crypto();
}
