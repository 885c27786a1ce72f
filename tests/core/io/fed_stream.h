#ifndef VEXEL_TESTS_FED_STREAM_H
#define VEXEL_TESTS_FED_STREAM_H

// An in-memory StreamPeer for tests of what runs over streams.

#include <deque>
#include <string>
#include <vector>

#include "core/io/stream_peer.h"

typedef std::vector<uint8_t> Bytes;

// A byte stream fed by the test: reads hand out at most `chunk` bytes of what was fed; writes are
// collected. `fail_reads` makes every read fail like a broken connection.
class FedStream : public StreamPeer {
public:
    std::deque<uint8_t> incoming;
    Bytes written;
    int chunk = 1 << 30;
    Error fail_reads = OK;
    bool closed = false; // once drained, reads report the end of the stream

    void feed(const Bytes &p_bytes) { incoming.insert(incoming.end(), p_bytes.begin(), p_bytes.end()); }
    void feed(const std::string &p_text) { incoming.insert(incoming.end(), p_text.begin(), p_text.end()); }
    std::string written_text() const { return std::string(written.begin(), written.end()); }

    Error put_data(const uint8_t *p_data, int p_bytes) override {
        written.insert(written.end(), p_data, p_data + p_bytes);
        return OK;
    }
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
        r_sent = p_bytes;
        return put_data(p_data, p_bytes);
    }
    Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        r_received = 0;
        if (fail_reads != OK) {
            return fail_reads;
        }
        while (r_received < p_bytes && r_received < chunk && !incoming.empty()) {
            p_buffer[r_received++] = incoming.front();
            incoming.pop_front();
        }
        return (closed && r_received == 0) ? ERR_FILE_EOF : OK;
    }
    int get_available_bytes() const override { return (int)incoming.size(); }
};

#endif // VEXEL_TESTS_FED_STREAM_H
