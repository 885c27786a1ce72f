#ifndef VEXEL_WEBRTC_DATA_CHANNEL_VXNATIVE_H
#define VEXEL_WEBRTC_DATA_CHANNEL_VXNATIVE_H

// A data channel served by a native library: every operation calls the matching slot of the
// interface record the library attached (through the network extension of the function table).
// Without a record each operation reports and answers a neutral value. The record and the strings
// it returns stay the library's; destroying the object neither calls nor frees them.

#include "modules/vxnative/include/vexel_webrtc_api.h"
#include "modules/webrtc/webrtc_data_channel.h"

class WebRTCDataChannelVXNative : public WebRTCDataChannel {
    VXCLASS(WebRTCDataChannelVXNative, WebRTCDataChannel);

    const vexel_net_webrtc_data_channel *interface = nullptr; // null until the library attaches one

protected:
    static void _bind_methods();

public:
    // Stored unchecked; null detaches.
    void set_native_webrtc_data_channel(const vexel_net_webrtc_data_channel *p_interface) { interface = p_interface; }

    int get_available_packet_count() const override;
    // The buffer handed out is the library's.
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override;

    void set_write_mode(WriteMode p_mode) override;
    WriteMode get_write_mode() const override;
    bool was_string_packet() const override;
    ChannelState get_ready_state() const override;
    // Read as UTF-8; bytes that are not UTF-8 are reported and kept one character each.
    String get_label() const override;
    bool is_ordered() const override;
    int get_id() const override;
    int get_max_packet_life_time() const override;
    int get_max_retransmits() const override;
    String get_protocol() const override;
    bool is_negotiated() const override;
    // Needs the record's extension; 0 with a report without one.
    int get_buffered_amount() const override;
    Error poll() override;
    void close() override;

    WebRTCDataChannelVXNative() {}
};

#endif // VEXEL_WEBRTC_DATA_CHANNEL_VXNATIVE_H
