#ifndef VEXEL_WEBRTC_PEER_CONNECTION_H
#define VEXEL_WEBRTC_PEER_CONNECTION_H

// A direct connection to one remote peer, negotiated through offers, answers and ICE candidates
// that the application carries over a signalling channel of its own. Abstract: the engine holds no
// WebRTC stack; objects made by name come from the creation hook the module installs (the native
// bridge), and the implementation emits the signals "session_description_created",
// "ice_candidate_created" and "data_channel_received" on the object. The configuration and options
// dictionaries are handed to the implementation unread.

#include "core/object/reference.h"
#include "core/variant/dictionary.h"
#include "modules/webrtc/webrtc_data_channel.h"

class WebRTCPeerConnection : public Reference {
    VXCLASS(WebRTCPeerConnection, Reference);

public:
    enum ConnectionState : int {
        STATE_NEW,
        STATE_CONNECTING,
        STATE_CONNECTED,
        STATE_DISCONNECTED,
        STATE_FAILED,
        STATE_CLOSED,
    };

    // Set by the module registration; null until then, and create gives null.
    static WebRTCPeerConnection *(*factory)();
    static WebRTCPeerConnection *create();

protected:
    static void _bind_methods();

public:
    virtual ConnectionState get_connection_state() const = 0;

    virtual Error initialize(Dictionary p_config = Dictionary()) = 0;
    // Null when the implementation made no channel.
    virtual Ref<WebRTCDataChannel> create_data_channel(String p_label, Dictionary p_options = Dictionary()) = 0;
    virtual Error create_offer() = 0;
    virtual Error set_remote_description(String p_type, String p_sdp) = 0;
    virtual Error set_local_description(String p_type, String p_sdp) = 0;
    virtual Error add_ice_candidate(String p_media, int p_index, String p_name) = 0;
    virtual Error poll() = 0;
    // Ends the connection; the object stays usable for queries.
    virtual void close() = 0;
};

VARIANT_ENUM_CAST(WebRTCPeerConnection::ConnectionState)

#endif // VEXEL_WEBRTC_PEER_CONNECTION_H
