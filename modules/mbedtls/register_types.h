#ifndef VEXEL_MBEDTLS_REGISTER_TYPES_H
#define VEXEL_MBEDTLS_REGISTER_TYPES_H

// The crypto back end and the TLS stream: installs the factories of Crypto, CryptoKey,
// X509Certificate and StreamPeerSSL.
void register_mbedtls_types();
void unregister_mbedtls_types();

#endif // VEXEL_MBEDTLS_REGISTER_TYPES_H
