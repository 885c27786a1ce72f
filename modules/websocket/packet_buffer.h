#ifndef VEXEL_WEBSOCKET_PACKET_BUFFER_H
#define VEXEL_WEBSOCKET_PACKET_BUFFER_H

// Whole received messages in two rings: one record (size, info) per message and their bytes. Sizes
// are powers of two and a ring keeps one slot free, so 2^n slots hold 2^n - 1 messages or bytes. A
// message that does not fit is refused whole; older ones stay.

#include "core/templates/ring_buffer.h"

class PacketBuffer {
    struct Record {
        uint32_t size = 0;
        uint8_t info = 0;
    };
    RingBuffer<Record> _packets;
    RingBuffer<uint8_t> _payload;

public:
    Error write_packet(const uint8_t *p_payload, uint32_t p_size, const uint8_t *p_info) {
        ERR_FAIL_COND_V(p_payload && (uint32_t)_payload.space_left() < p_size, ERR_OUT_OF_MEMORY);
        ERR_FAIL_COND_V(p_info && _packets.space_left() < 1, ERR_OUT_OF_MEMORY);
        Record record;
        record.size = p_size;
        record.info = p_info ? *p_info : 0;
        _packets.write(&record, 1);
        if (p_payload) {
            _payload.write(p_payload, int(p_size));
        }
        return OK;
    }

    Error read_packet(uint8_t *r_payload, int p_bytes, uint8_t *r_info, int &r_read) {
        ERR_FAIL_COND_V(_packets.data_left() < 1, ERR_UNAVAILABLE);
        Record record;
        _packets.read(&record, 1);
        ERR_FAIL_COND_V(_payload.data_left() < (int)record.size, ERR_BUG);
        if (p_bytes < (int)record.size) {
            _payload.discard(int(record.size)); // keep the rings in step
            ERR_FAIL_V(ERR_OUT_OF_MEMORY);
        }
        *r_info = record.info;
        r_read = _payload.read(r_payload, int(record.size));
        return OK;
    }

    void resize(int p_pkt_shift, int p_buf_shift) {
        _packets.resize(p_pkt_shift);
        _payload.resize(p_buf_shift);
    }

    int packets_left() const { return _packets.data_left(); }

    void clear() {
        _packets.clear();
        _payload.clear();
        _packets.resize(0);
        _payload.resize(0);
    }
};

#endif // VEXEL_WEBSOCKET_PACKET_BUFFER_H
