#ifndef VEXEL_WEBRTC_DATA_CHANNEL_H
#define VEXEL_WEBRTC_DATA_CHANNEL_H

// One message stream of a WebRTC peer connection, used as a packet peer. Abstract: channels come
// from WebRTCPeerConnection::create_data_channel or its "data_channel_received" signal, never by
// name. The meaning of the attributes is the WebRTC standard's; the implementation answers them.

#include "core/io/packet_peer.h"

class WebRTCDataChannel : public PacketPeer {
    VXCLASS(WebRTCDataChannel, PacketPeer);

public:
    enum WriteMode : int {
        WRITE_MODE_TEXT,
        WRITE_MODE_BINARY,
    };

    enum ChannelState : int {
        STATE_CONNECTING,
        STATE_OPEN,
        STATE_CLOSING,
        STATE_CLOSED,
    };

protected:
    // "network/limits/webrtc/max_channel_in_buffer_kb" as it was when the channel was made, for
    // implementations that buffer on the engine side.
    int in_buffer_kb = 64;

    static void _bind_methods();

public:
    virtual void set_write_mode(WriteMode p_mode) = 0;
    virtual WriteMode get_write_mode() const = 0;
    // Whether the last packet read arrived as text.
    virtual bool was_string_packet() const = 0;

    virtual ChannelState get_ready_state() const = 0;
    virtual String get_label() const = 0;
    virtual bool is_ordered() const = 0;
    virtual int get_id() const = 0;
    virtual int get_max_packet_life_time() const = 0;
    virtual int get_max_retransmits() const = 0;
    virtual String get_protocol() const = 0;
    virtual bool is_negotiated() const = 0;
    virtual int get_buffered_amount() const = 0;

    virtual Error poll() = 0;
    // Ends the channel; the object stays usable for queries.
    virtual void close() = 0;

    WebRTCDataChannel();
};

VARIANT_ENUM_CAST(WebRTCDataChannel::WriteMode)
VARIANT_ENUM_CAST(WebRTCDataChannel::ChannelState)

#endif // VEXEL_WEBRTC_DATA_CHANNEL_H
