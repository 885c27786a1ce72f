/*
 * Publishes the abstract connection class to scripts and creates instances through a replaceable
 * hook. create forwards to factory, and _bind_methods registers the calls, signals and state
 * constants that concrete connections share, so an implementation only has to override the virtual
 * methods and emit the signals.
 */
#include "modules/webrtc/webrtc_peer_connection.h"

#include "core/object/class_db.h"

WebRTCPeerConnection *(*WebRTCPeerConnection::factory)() = nullptr;

// Returns null rather than failing when no hook is installed, so callers must check the result.
WebRTCPeerConnection *WebRTCPeerConnection::create() {
    return factory ? factory() : nullptr;
}

void WebRTCPeerConnection::_bind_methods() {
    ClassDB::bind_method("initialize", &WebRTCPeerConnection::initialize, Dictionary());
    ClassDB::bind_method("create_data_channel", &WebRTCPeerConnection::create_data_channel, Dictionary());
    ClassDB::bind_method("create_offer", &WebRTCPeerConnection::create_offer);
    ClassDB::bind_method("set_local_description", &WebRTCPeerConnection::set_local_description);
    ClassDB::bind_method("set_remote_description", &WebRTCPeerConnection::set_remote_description);
    ClassDB::bind_method("add_ice_candidate", &WebRTCPeerConnection::add_ice_candidate);
    ClassDB::bind_method("poll", &WebRTCPeerConnection::poll);
    ClassDB::bind_method("close", &WebRTCPeerConnection::close);
    ClassDB::bind_method("get_connection_state", &WebRTCPeerConnection::get_connection_state);

    const StringName cls = get_class_static();
    // The arguments come in the order of the matching setters: type and sdp as
    // set_local_description takes them, and below media, index and name as add_ice_candidate does.
    // A handler can pass them on unchanged.
    ClassDB::add_signal(cls, MethodInfo("session_description_created", PropertyInfo(Variant::STRING, "type"),
                                        PropertyInfo(Variant::STRING, "sdp")));
    ClassDB::add_signal(cls, MethodInfo("ice_candidate_created", PropertyInfo(Variant::STRING, "media"),
                                        PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::STRING, "name")));
    ClassDB::add_signal(cls, MethodInfo("data_channel_received", PropertyInfo(Variant::OBJECT, "channel")));

    // Values come from the enumeration itself, so scripts can compare them with what
    // get_connection_state returns.
    ClassDB::bind_integer_constant(cls, "", "STATE_NEW", STATE_NEW);
    ClassDB::bind_integer_constant(cls, "", "STATE_CONNECTING", STATE_CONNECTING);
    ClassDB::bind_integer_constant(cls, "", "STATE_CONNECTED", STATE_CONNECTED);
    ClassDB::bind_integer_constant(cls, "", "STATE_DISCONNECTED", STATE_DISCONNECTED);
    ClassDB::bind_integer_constant(cls, "", "STATE_FAILED", STATE_FAILED);
    ClassDB::bind_integer_constant(cls, "", "STATE_CLOSED", STATE_CLOSED);
}
