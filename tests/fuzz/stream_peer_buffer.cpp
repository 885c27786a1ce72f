// Reads typed values from arbitrary bytes through StreamPeerBuffer, in either byte order, Variants
// with and without full objects. The first bytes choose the reads (and their lengths); the rest is
// the stream. Every read must stay inside the buffer, allocate nothing on trust and never move the
// position past the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/stream_peer.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

constexpr size_t READ_COUNT = 16;

void read_one(StreamPeerBuffer &p_buffer, uint8_t p_op) {
    const int length = p_op >> 5; // 0..7: a short explicit length for the string and byte reads
    switch (p_op & 0x1F) {
    case 0: (void)p_buffer.get_u8(); break;
    case 1: (void)p_buffer.get_8(); break;
    case 2: (void)p_buffer.get_u16(); break;
    case 3: (void)p_buffer.get_16(); break;
    case 4: (void)p_buffer.get_u32(); break;
    case 5: (void)p_buffer.get_32(); break;
    case 6: (void)p_buffer.get_u64(); break;
    case 7: (void)p_buffer.get_64(); break;
    case 8: (void)p_buffer.get_float(); break;
    case 9: (void)p_buffer.get_double(); break;
    case 10: (void)p_buffer.get_string(); break;
    case 11: (void)p_buffer.get_utf8_string(); break;
    case 12: (void)p_buffer.get_string(length); break;
    case 13: (void)p_buffer.get_utf8_string(length); break;
    case 14: (void)p_buffer.get_var(false); break;
    case 15: fuzz_free_plain_objects(p_buffer.get_var(true)); break;
    case 16: {
        uint8_t bytes[8];
        (void)p_buffer.get_data(bytes, length);
    } break;
    case 17: {
        uint8_t bytes[8];
        int received = 0;
        (void)p_buffer.get_partial_data(bytes, length, received);
        if (received < 0 || received > length) {
            __builtin_trap();
        }
    } break;
    case 18: p_buffer.seek(p_buffer.get_position() - length); break;
    case 19: p_buffer.set_big_endian(!p_buffer.is_big_endian_enabled()); break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size < READ_COUNT || p_size > (1 << 20)) {
        return 0;
    }
    PoolByteArray stream;
    (void)stream.resize((int)(p_size - READ_COUNT));
    {
        PoolByteArray::Write w = stream.write();
        for (size_t i = READ_COUNT; i < p_size; i++) {
            w[(int)(i - READ_COUNT)] = p_data[i];
        }
    }
    Ref<StreamPeerBuffer> buffer;
    buffer.instance();
    buffer->set_data_array(stream);
    // Each read in turn, round after round, until the stream is used up.
    for (int round = 0; round < 64 && buffer->get_available_bytes() > 0; round++) {
        for (size_t i = 0; i < READ_COUNT; i++) {
            read_one(*buffer.ptr(), p_data[i]);
            if (buffer->get_position() > buffer->get_size()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
