// Feeds arbitrary bytes to the WebSocket server as what a client sent on a new connection: the
// upgrade request, read byte by byte into the pending peer's fixed buffer and checked, and, when
// it is accepted, the frames that follow, read by the connection it became. The first byte picks
// the protocols the server offers and the slice size the bytes arrive in. The request must never
// be read past its buffer, nor the answer built from more than what arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream_peer.h"
#include "modules/websocket/wsl_server.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/modules/websocket_fuzz.h"

namespace {

using websocket_fuzz::FuzzStream;

Vector<String> offered_protocols(uint8_t p_choice) {
    Vector<String> protocols;
    if (p_choice & 1) {
        (void)protocols.push_back("chat");
    }
    if (p_choice & 2) {
        (void)protocols.push_back("game");
    }
    return protocols;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = websocket_fuzz::set_up();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    Ref<FuzzStream> stream;
    stream.instance();
    stream->data = p_data + 1;
    stream->size = int(p_size - 1);
    stream->slice = 1 + (p_data[0] >> 2);
    const Vector<String> protocols = offered_protocols(p_data[0]);
    Vector<String> extra_headers;
    (void)extra_headers.push_back("X-Fuzz: 1");

    Ref<WSLServer> server(memnew(WSLServer));
    Ref<WSLServer::PendingPeer> pending(memnew(WSLServer::PendingPeer));
    pending->stream = stream;
    pending->accepted_msec = uint64_t(uint32_t(OS::get_singleton()->get_ticks_msec()));
    Error err = ERR_BUSY;
    for (int i = 0; i < 1 << 16 && err == ERR_BUSY && stream->pos < stream->size; i++) {
        err = pending->do_handshake(protocols, 1u << 30, extra_headers);
    }
    if (err != OK) {
        return 0;
    }
    // The request was accepted: the rest are frames for the connection it became.
    WSLPeer::PeerData *data = memnew(WSLPeer::PeerData);
    data->owner = server.ptr();
    data->conn = stream;
    data->is_server = true;
    data->id = 2;
    Ref<WSLPeer> peer(memnew(WSLPeer));
    peer->make_context(data, 10, 4, 16, 4);
    for (int i = 0; i < 4096 && peer->is_connected_to_host() && stream->pos < stream->size; i++) {
        peer->poll();
        const uint8_t *message = nullptr;
        int length = 0;
        while (peer->get_available_packet_count() > 0 && peer->get_packet(&message, length) == OK) {
        }
    }
    return 0;
}
