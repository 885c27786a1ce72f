// Fuzz target: the network peer bridges' packet and stream paths, with a library whose every answer
// comes from the input: the errors, packet lengths (negative, absent bytes, up to the whole input),
// packet and byte counts, and received and sent counts of partial transfers. The engine reads
// packets and values through PacketPeerVXNative, MultiplayerPeerVXNative and StreamPeerVXNative as
// a script would. Nothing may crash, read outside the library's bytes or allocate on trust; what
// the reads answer is not checked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object/class_db.h"
#include "core/variant/array.h"
#include "modules/vxnative/include/vexel_net_api.h"
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// The library's answers, read from the input in order; zero counts once it runs out.
struct Answers {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            value |= uint32_t(byte()) << (8 * i);
        }
        return int32_t(value);
    }
    // A count near the interesting edges more often than a random word would be.
    int32_t count() {
        const uint8_t kind = byte();
        switch (kind % 4) {
            case 0:
                return int32_t(kind >> 2) - 8; // -8 .. 55
            case 1:
                return word();
            default:
                return int32_t(byte());
        }
    }
    // Once the input is used up the library fails every call, as a closed connection would: a
    // stream that delivered forever would only measure how long the reader keeps reading.
    vexel_error error() {
        if (at >= size) {
            return FAILED;
        }
        const uint8_t kind = byte();
        return kind % 8 == 0 ? vexel_error(kind >> 3) : OK; // mostly OK, sometimes any error code
    }
} answers;

vexel_error get_packet(void *, const uint8_t **r_buffer, int *r_size) {
    const vexel_error err = answers.error();
    const int32_t size = answers.count();
    const bool absent = answers.byte() % 16 == 0;
    // The bytes are the rest of the input: a library keeps its packet valid until its next call.
    const size_t left = answers.size - answers.at;
    *r_buffer = absent ? nullptr : answers.data + answers.at;
    *r_size = size >= 0 && size_t(size) > left ? int(left) : size; // never more bytes than it has
    return err;
}

vexel_error put_packet(void *, const uint8_t *, int) { return answers.error(); }
vexel_int available_packets(const void *) { return answers.count(); }
vexel_int max_packet_size(const void *) { return answers.count(); }
void set_transfer_mode(void *, vexel_int) {}
vexel_int get_transfer_mode(const void *) { return answers.count(); }
void set_target_peer(void *, vexel_int) {}
vexel_int get_packet_peer(const void *) { return answers.count(); }
vexel_bool is_server(const void *) { return answers.byte() & 1; }
void poll(void *) {}
vexel_int get_unique_id(const void *) { return answers.count(); }
void set_refuse(void *, vexel_bool) {}
vexel_bool is_refusing(const void *) { return answers.byte() & 1; }
vexel_int connection_status(const void *) { return answers.count(); }

vexel_error get_data(void *, uint8_t *p_buffer, int p_bytes) {
    for (int i = 0; i < p_bytes; i++) {
        p_buffer[i] = answers.byte();
    }
    return answers.error();
}

vexel_error get_partial_data(void *, uint8_t *p_buffer, int p_bytes, int *r_received) {
    const int32_t received = answers.count();
    for (int i = 0; i < p_bytes && i < received; i++) {
        p_buffer[i] = answers.byte();
    }
    *r_received = received;
    return answers.error();
}

vexel_error put_data(void *, const uint8_t *, int) { return answers.error(); }

vexel_error put_partial_data(void *, const uint8_t *, int, int *r_sent) {
    *r_sent = answers.count();
    return answers.error();
}

vexel_int available_bytes(const void *) { return answers.count(); }

const vexel_net_packet_peer packet_record = {{}, nullptr, get_packet, put_packet, available_packets, max_packet_size};
const vexel_net_multiplayer_peer multiplayer_record = {
        {},           nullptr,         get_packet,       put_packet,   available_packets, max_packet_size,
        set_transfer_mode, get_transfer_mode, set_target_peer, get_packet_peer, is_server, poll, get_unique_id,
        set_refuse,   is_refusing,     connection_status};
const vexel_net_stream_peer stream_record = {{}, nullptr, get_data, get_partial_data, put_data, put_partial_data,
                                             available_bytes};

bool set_up() {
    fuzz_set_up_core();
    ClassDB::register_class<PacketPeerVXNative>();
    ClassDB::register_class<MultiplayerPeerVXNative>();
    ClassDB::register_class<StreamPeerVXNative>();
    return true;
}

void read_packets(PacketPeer *p_peer) {
    for (int i = 0; i < 4; i++) {
        (void)p_peer->get_available_packet_count();
        (void)p_peer->get_max_packet_size();
        Variant value;
        (void)p_peer->get_var(value, false);
        fuzz_free_plain_objects(value);
        (void)p_peer->call("get_packet"); // as a script reads it
        PoolByteArray packet;
        (void)p_peer->get_packet_buffer(packet);
        (void)p_peer->put_var(Variant(int64_t(i)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    answers = Answers();
    answers.data = p_data;
    answers.size = p_size;

    Ref<PacketPeerVXNative> packet(memnew(PacketPeerVXNative));
    packet->set_native_packet_peer(&packet_record);
    read_packets(packet.ptr());

    Ref<MultiplayerPeerVXNative> multiplayer(memnew(MultiplayerPeerVXNative));
    multiplayer->set_native_multiplayer_peer(&multiplayer_record);
    read_packets(multiplayer.ptr());
    (void)multiplayer->get_packet_peer();
    (void)multiplayer->get_connection_status();
    (void)multiplayer->get_unique_id();
    (void)multiplayer->get_transfer_mode();

    Ref<StreamPeerVXNative> stream(memnew(StreamPeerVXNative));
    stream->set_native_stream_peer(&stream_record);
    for (int i = 0; i < 4 && answers.at < answers.size; i++) {
        const int bytes = int(answers.byte()) - 4; // -4 .. 251: the request itself may be bad
        (void)stream->call("get_data", bytes); // as a script reads it
        (void)stream->call("get_partial_data", bytes);
        (void)stream->get_available_bytes();
        (void)stream->get_u32();
        (void)stream->get_string(bytes);
        (void)stream->get_utf8_string(bytes);
        fuzz_free_plain_objects(stream->get_var(false));
        uint8_t out[8] = {};
        int sent = 0;
        (void)stream->put_partial_data(out, sizeof(out), sent);
    }
    return 0;
}
