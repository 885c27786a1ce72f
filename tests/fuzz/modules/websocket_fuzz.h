#ifndef VEXEL_FUZZ_WEBSOCKET_FUZZ_H
#define VEXEL_FUZZ_WEBSOCKET_FUZZ_H

// What the WebSocket fuzz targets share: the remote end as a stream whose bytes arrive in slices
// (what the peer sends to it is dropped), and the one-time set-up of the core, the project
// settings that hold the limits, and the module's types.
#include <cstdlib>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/stream_peer.h"
#include "modules/websocket/register_types.h"
#include "tests/fuzz/fuzz_common.h"

namespace websocket_fuzz {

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

inline ProjectSettings *fuzz_settings = nullptr; // the limits are project settings

inline void tear_down() {
    unregister_websocket_types();
    memdelete(fuzz_settings);
}

// Once per process, before the first input.
inline bool set_up() {
    fuzz_set_up_core();
    fuzz_settings = memnew(ProjectSettings);
    register_websocket_types();
    atexit(tear_down); // runs before the core's own tear-down
    return true;
}

} // namespace websocket_fuzz

#endif // VEXEL_FUZZ_WEBSOCKET_FUZZ_H
