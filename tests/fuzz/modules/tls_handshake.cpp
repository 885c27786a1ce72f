// Fuzzes the TLS stream's handshake input: a client handshake whose server side is the input,
// handed over in chunks of at most 512 bytes, polled a bounded number of times; what the client
// writes is dropped.

#include <cstring>

#include "modules/mbedtls/register_types.h"
#include "modules/mbedtls/stream_peer_mbedtls.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

class InputStream : public StreamPeer {
public:
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;

    Error put_data(const uint8_t *, int) override { return OK; }
    Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
        r_sent = p_bytes;
        return OK;
    }
    Error get_data(uint8_t *p_buffer, int p_bytes) override {
        int got = 0;
        return get_partial_data(p_buffer, p_bytes, got);
    }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        size_t left = size - at;
        size_t take = size_t(p_bytes) < left ? size_t(p_bytes) : left;
        if (take > 512) {
            take = 512;
        }
        memcpy(p_buffer, data + at, take);
        at += take;
        r_received = int(take);
        return OK;
    }
    int get_available_bytes() const override { return int(size - at); }
};

bool set_up() {
    fuzz_set_up_core();
    register_mbedtls_types();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static bool ready = set_up();
    (void)ready;
    Ref<InputStream> input(memnew(InputStream));
    input->data = p_data;
    input->size = p_size;
    Ref<StreamPeerSSL> tls(StreamPeerSSL::create());
    tls->set_blocking_handshake_enabled(false);
    // An empty trusted set of its own: no system bundle is read.
    Ref<X509Certificate> trusted(X509Certificate::create());
    if (tls->connect_to_stream(input, true, "localhost", trusted) != OK) {
        return 0;
    }
    for (int i = 0; i < 64 && tls->get_status() == StreamPeerSSL::STATUS_HANDSHAKING; ++i) {
        tls->poll();
    }
    if (tls->get_status() == StreamPeerSSL::STATUS_CONNECTED) {
        uint8_t buffer[256];
        int got = 0;
        (void)tls->get_partial_data(buffer, sizeof(buffer), got);
    }
    tls->disconnect_from_stream();
    return 0;
}
