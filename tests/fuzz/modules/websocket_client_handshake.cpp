// Feeds arbitrary bytes to the WebSocket client as what the server sent after the upgrade request:
// the response, read byte by byte into the client's fixed buffer and checked against the key the
// client sent and the protocols it asked for, and, once it is accepted, the frames that follow,
// read by the client's connection and its multiplayer protocol when the first byte asks for it.
// The first byte also picks the protocols asked for and the slice size the bytes arrive in.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream_peer.h"
#include "modules/websocket/wsl_client.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/modules/websocket_fuzz.h"

namespace {

using websocket_fuzz::FuzzStream;

// A client whose request went out already: the key is the one of RFC 6455's example, so a
// corpus can carry the matching accept value.
class FuzzClient : public WSLClient {
public:
    void start(const Ref<StreamPeer> &p_stream, const Vector<String> &p_protocols, bool p_multiplayer) {
        _connection = p_stream;
        _key = "dGhlIHNhbXBsZSBub25jZQ==";
        _protocols = p_protocols;
        _is_multiplayer = p_multiplayer;
    }
    void read_response() { _do_handshake(); }
    bool is_handshaking() const { return _connection.is_valid() && !_peer->is_connected_to_host(); }
};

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
    stream->slice = 1 + (p_data[0] >> 3);
    Vector<String> protocols;
    if (p_data[0] & 1) {
        (void)protocols.push_back("chat");
    }
    if (p_data[0] & 2) {
        (void)protocols.push_back("game");
    }

    Ref<FuzzClient> client(memnew(FuzzClient));
    client->start(stream, protocols, (p_data[0] & 4) != 0);
    for (int i = 0; i < 1 << 16 && client->is_handshaking() && stream->pos < stream->size; i++) {
        client->read_response();
    }
    // Accepted: the rest are frames (and multiplayer messages) for the open connection.
    for (int i = 0; i < 4096 && client->get_peer(1)->is_connected_to_host() && stream->pos < stream->size; i++) {
        client->poll();
        if (client->is_multiplayer()) {
            const uint8_t *packet = nullptr;
            int length = 0;
            while (client->get_available_packet_count() > 0 && client->get_packet(&packet, length) == OK) {
            }
            continue;
        }
        Ref<WebSocketPeer> peer = client->get_peer(1);
        const uint8_t *message = nullptr;
        int length = 0;
        while (peer->get_available_packet_count() > 0 && peer->get_packet(&message, length) == OK) {
        }
    }
    return 0;
}
