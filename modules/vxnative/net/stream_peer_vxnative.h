#ifndef VEXEL_STREAM_PEER_VXNATIVE_H
#define VEXEL_STREAM_PEER_VXNATIVE_H

// A stream peer served by native code: its reads and writes go to the record a library bound
// through the network extension of the function table. Without a record each operation reports
// and gives a neutral answer. Records stay the library's.

#include "core/io/stream_peer.h"
#include "modules/vxnative/include/vexel_net_api.h"

class StreamPeerVXNative : public StreamPeer {
    VXCLASS(StreamPeerVXNative, StreamPeer);

    const vexel_net_stream_peer *interface = nullptr; // null until a library binds one

protected:
    static void _bind_methods() {}

public:
    // Stored unchecked; null unbinds.
    void set_native_stream_peer(const vexel_net_stream_peer *p_interface) { interface = p_interface; }

    Error put_data(const uint8_t *p_data, int p_bytes) override;
    // A count outside 0 .. p_bytes from the library is refused (ERR_INVALID_DATA, count 0).
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
    Error get_data(uint8_t *p_buffer, int p_bytes) override;
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
    int get_available_bytes() const override;

    StreamPeerVXNative() {}
};

#endif // VEXEL_STREAM_PEER_VXNATIVE_H
