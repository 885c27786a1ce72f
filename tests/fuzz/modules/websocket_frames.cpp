// Feeds arbitrary bytes to an open WebSocket connection as what the remote end sent: the first byte
// chooses the side (a server expects masked frames, a client unmasked ones) and the size of the
// message buffer, the rest arrives in slices of the second byte's size while the peer is polled a
// bounded number of times and every stored message is read. wslay parses the frames; the peer must
// bound what it stores and never read past what arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/stream_peer.h"
#include "modules/websocket/register_types.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// The remote end: its bytes come in slices; what the peer sends is dropped.
class FuzzStream : public StreamPeer {
public:
    const uint8_t *data = nullptr;
    int size = 0;
    int pos = 0;
    int slice = 1;

    Error put_data(const uint8_t *, int) override { return OK; }
    Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
        r_sent = p_bytes;
        return OK;
    }
    Error get_data(uint8_t *p_buffer, int p_bytes) override {
        int got = 0;
        return get_partial_data(p_buffer, p_bytes, got) == OK && got == p_bytes ? OK : ERR_FILE_EOF;
    }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        const int n = MIN(MIN(p_bytes, slice), size - pos);
        if (n <= 0) {
            r_received = 0;
            return pos >= size ? ERR_FILE_EOF : OK;
        }
        memcpy(p_buffer, data + pos, size_t(n));
        pos += n;
        r_received = n;
        return OK;
    }
    int get_available_bytes() const override { return size - pos; }
};

ProjectSettings *fuzz_settings = nullptr; // the limits are project settings

void tear_down() {
    unregister_websocket_types();
    memdelete(fuzz_settings);
}

bool set_up() {
    fuzz_set_up_core();
    fuzz_settings = memnew(ProjectSettings);
    register_websocket_types();
    atexit(tear_down); // runs before the core's own tear-down
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 2 || p_size > (1 << 20)) {
        return 0;
    }
    const bool as_server = p_data[0] & 1;
    const unsigned in_buf = 6 + ((p_data[0] >> 1) % 11); // 64 bytes to 64 KiB
    Ref<FuzzStream> stream;
    stream.instance();
    stream->data = p_data + 2;
    stream->size = int(p_size - 2);
    stream->slice = 1 + p_data[1];

    Ref<WebSocketMultiplayerPeer> owner;
    if (as_server) {
        owner = Ref<WebSocketMultiplayerPeer>(WSLServer::create());
    } else {
        owner = Ref<WebSocketMultiplayerPeer>(WSLClient::create());
    }
    Ref<WSLPeer> peer(memnew(WSLPeer));
    WSLPeer::PeerData *data = memnew(WSLPeer::PeerData);
    data->owner = owner.ptr();
    data->conn = stream;
    data->is_server = as_server;
    data->id = as_server ? 2 : 1;
    peer->make_context(data, in_buf, 4, 16, 4);
    for (int i = 0; i < 4096 && peer->is_connected_to_host(); i++) {
        peer->poll();
        const uint8_t *message = nullptr;
        int length = 0;
        while (peer->get_available_packet_count() > 0 && peer->get_packet(&message, length) == OK) {
            if (length > peer->get_max_packet_size()) {
                abort(); // a message larger than the buffer it was read into
            }
        }
        if (stream->pos >= stream->size) {
            break;
        }
    }
    return 0;
}
