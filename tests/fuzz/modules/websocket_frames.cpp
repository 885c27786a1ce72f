// Feeds arbitrary bytes to an open WebSocket connection as what the remote end sent: the first byte
// chooses the side (a server expects masked frames, a client unmasked ones) and the size of the
// message buffer, the rest arrives in slices of the second byte's size while the peer is polled a
// bounded number of times and every stored message is read. wslay parses the frames; the peer must
// bound what it stores and never read past what arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream_peer.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/modules/websocket_fuzz.h"

using websocket_fuzz::FuzzStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = websocket_fuzz::set_up();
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
