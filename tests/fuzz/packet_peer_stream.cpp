// Frames arbitrary bytes as a packet stream: PacketPeerStream reads length-prefixed packets from a
// StreamPeerBuffer holding the input, fed in slices whose sizes the first byte chooses, with an
// input buffer whose size the second byte chooses, and decodes each packet as a Variant with and
// without full objects. A packet must never claim more bytes than the stream held, and a frame
// longer than the buffer must end the stream rather than wedge it or read past it.
#include <cstddef>
#include <cstdint>

#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size < 2 || p_size > (1 << 20)) {
        return 0;
    }
    const int slice = 1 + p_data[0] * 16;
    const int buffer_size = 16 << (p_data[1] % 12);
    const uint8_t *stream_bytes = p_data + 2;
    const int stream_size = (int)(p_size - 2);

    Ref<StreamPeerBuffer> source;
    source.instance();
    Ref<PacketPeerStream> packets;
    packets.instance();
    packets->set_input_buffer_max_size(buffer_size);
    packets->set_stream_peer(source);

    int fed = 0;
    int packet_bytes = 0;
    for (int round = 0; round < 100000; round++) {
        if (fed < stream_size) {
            // The stream grows by a slice: a frame may arrive in parts.
            const int step = MIN(slice, stream_size - fed);
            const int at = source->get_position();
            source->seek(source->get_size());
            (void)source->put_data(stream_bytes + fed, step);
            source->seek(at);
            fed += step;
        }
        bool got_any = false;
        while (packets->get_available_packet_count() > 0) {
            got_any = true;
            if (round % 2 == 0) {
                const uint8_t *buffer = nullptr;
                int size = 0;
                if (packets->get_packet(&buffer, size) != OK) {
                    break;
                }
                if (size < 0 || (size > 0 && !buffer)) {
                    __builtin_trap();
                }
                packet_bytes += size;
            } else {
                Variant value;
                if (packets->get_var(value, round % 4 == 3) != OK) {
                    break;
                }
                fuzz_free_plain_objects(value);
            }
            if (packet_bytes > stream_size) {
                __builtin_trap(); // more payload than the stream ever held
            }
        }
        if (!got_any && fed >= stream_size) {
            break;
        }
    }
    return 0;
}
