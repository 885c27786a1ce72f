#ifndef VEXEL_WEBRTC_PEER_CONNECTION_VXNATIVE_H
#define VEXEL_WEBRTC_PEER_CONNECTION_VXNATIVE_H

// The peer connection every script gets: each operation calls the matching slot of the interface
// record that a native WebRTC library attached. A library registers itself as the default one
// through the network extension of the function table (version 3.2), and _create asks it to attach
// a record to each new object. Without a library or a record the object still exists and answers
// every operation with a report and a neutral value. Records stay the library's.

#include "modules/vxnative/include/vexel_webrtc_api.h"
#include "modules/webrtc/webrtc_peer_connection.h"

class WebRTCPeerConnectionVXNative : public WebRTCPeerConnection {
    VXCLASS(WebRTCPeerConnectionVXNative, WebRTCPeerConnection);

    const vexel_net_webrtc_peer_connection *interface = nullptr; // null until the library attaches one

    // The registered library; null until one registers. Process-wide, main thread only.
    static const vexel_net_webrtc_library *default_library;

protected:
    static void _bind_methods() {}

public:
    // The creation hook behind WebRTCPeerConnection.new(): a new object, with the default library's
    // record when there is one. Always an object, reported when the library is missing or fails.
    static WebRTCPeerConnection *_create();
    // Makes p_library the default (null: none). The one it replaces is told after it stopped being
    // used. Always OK.
    static Error set_default_library(const vexel_net_webrtc_library *p_library);
    static const vexel_net_webrtc_library *get_default_library() { return default_library; }

    // Stored unchecked; null detaches.
    void set_native_webrtc_peer_connection(const vexel_net_webrtc_peer_connection *p_interface) {
        interface = p_interface;
    }

    ConnectionState get_connection_state() const override;
    Error initialize(Dictionary p_config = Dictionary()) override;
    // Null when the library made none, or made something that is not a data channel.
    Ref<WebRTCDataChannel> create_data_channel(String p_label, Dictionary p_options = Dictionary()) override;
    Error create_offer() override;
    Error set_remote_description(String p_type, String p_sdp) override;
    Error set_local_description(String p_type, String p_sdp) override;
    Error add_ice_candidate(String p_media, int p_index, String p_name) override;
    Error poll() override;
    void close() override;

    WebRTCPeerConnectionVXNative() {}
};

// Enters the three WebRTC functions in the network extension (3.2) of the native function table.
[[nodiscard]] Error register_webrtc_api_functions();

#endif // VEXEL_WEBRTC_PEER_CONNECTION_VXNATIVE_H
