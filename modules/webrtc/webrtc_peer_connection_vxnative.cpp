/*
 * Connects the engine's connection class to a WebRTC library loaded from outside. The library
 * registers itself through the function table, _create asks it to equip a new object, and the
 * library attaches an interface record through the same table. From then on each method converts
 * its arguments to C types and calls the matching slot with the record's data pointer. Until a
 * record is attached, the methods report an error and return a fallback value.
 */
#include "modules/webrtc/webrtc_peer_connection_vxnative.h"

#include "core/object/class_db.h"
#include "modules/vxnative/vexel_api.h"
#include "modules/webrtc/webrtc_data_channel_vxnative.h"

const vexel_net_webrtc_library *WebRTCPeerConnectionVXNative::default_library = nullptr;

// -- Library registration and creation ---------------------------------------------------------

Error WebRTCPeerConnectionVXNative::set_default_library(const vexel_net_webrtc_library *p_library) {
    if (p_library == default_library) {
        return OK; // the same library again: it is not replaced, so it is not told
    }
    // The old pointer is kept in a local because the shared one is cleared before the callback: a
    // connection created from inside on_replaced finds no library instead of the outgoing one.
    // Passing null ends here with no default library.
    const vexel_net_webrtc_library *replaced = default_library;
    if (replaced) {
        default_library = nullptr; // the old library is never used once it is told
        replaced->on_replaced();
    }
    default_library = p_library;
    return OK;
}

// The object is returned even when there is no library or its constructor fails. The caller then
// holds a connection without a working implementation, not a null pointer.
WebRTCPeerConnection *WebRTCPeerConnectionVXNative::_create() {
    WebRTCPeerConnectionVXNative *obj = memnew(WebRTCPeerConnectionVXNative);
    ERR_FAIL_COND_V_MSG(!default_library, obj, "Default VXNative WebRTC implementation not defined.");
    const Error err = (Error)default_library->make_peer_connection(obj);
    ERR_FAIL_COND_V_MSG(err != OK, obj, "VXNative default library constructor returned an error.");
    return obj;
}

// -- Forwarding ----------------------------------------------------------------------------------

WebRTCPeerConnection::ConnectionState WebRTCPeerConnectionVXNative::get_connection_state() const {
    // Disconnected is also a state that add_peer of the multiplayer mesh refuses, so a connection
    // without a record cannot enter it.
    ERR_FAIL_COND_V(interface == nullptr, STATE_DISCONNECTED);
    return (ConnectionState)interface->get_connection_state(interface->data);
}

Error WebRTCPeerConnectionVXNative::initialize(Dictionary p_config) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    // The dictionary crosses the boundary as an opaque pointer to this call's own parameter, so
    // the pointer is good only until the slot returns.
    return (Error)interface->initialize(interface->data, reinterpret_cast<const vexel_dictionary *>(&p_config));
}

Ref<WebRTCDataChannel> WebRTCPeerConnectionVXNative::create_data_channel(String p_label, Dictionary p_options) {
    ERR_FAIL_COND_V(interface == nullptr, nullptr);
    // The local owns the UTF-8 bytes while the slot runs; the library has to copy the label if it
    // wants to keep it. The other methods that pass strings work the same way.
    const CharString label = p_label.utf8();
    Object *made = static_cast<Object *>(interface->create_data_channel(
        interface->data, label.get_data(), reinterpret_cast<const vexel_dictionary *>(&p_options)));
    // A null from the library means no channel was made and is passed on without a report.
    if (!made) {
        return nullptr;
    }
    // The slot hands over an engine object; only a data channel can stand for one.
    WebRTCDataChannel *channel = Object::cast_to<WebRTCDataChannel>(made);
    ERR_FAIL_NULL_V_MSG(channel, nullptr, "The WebRTC library made a '" + made->get_class() + "', not a data channel.");
    return Ref<WebRTCDataChannel>(channel); // null when the object can no longer be referenced
}

Error WebRTCPeerConnectionVXNative::create_offer() {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->create_offer(interface->data);
}

Error WebRTCPeerConnectionVXNative::set_remote_description(String p_type, String p_sdp) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    // Each string needs a buffer of its own, since both pointers are in use during the same call.
    const CharString type = p_type.utf8();
    const CharString sdp = p_sdp.utf8();
    return (Error)interface->set_remote_description(interface->data, type.get_data(), sdp.get_data());
}

Error WebRTCPeerConnectionVXNative::set_local_description(String p_type, String p_sdp) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    const CharString type = p_type.utf8();
    const CharString sdp = p_sdp.utf8();
    return (Error)interface->set_local_description(interface->data, type.get_data(), sdp.get_data());
}

Error WebRTCPeerConnectionVXNative::add_ice_candidate(String p_media, int p_index, String p_name) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    const CharString media = p_media.utf8();
    const CharString name = p_name.utf8();
    return (Error)interface->add_ice_candidate(interface->data, media.get_data(), p_index, name.get_data());
}

// The library may call back into the engine and run script handlers from here, so callers should
// expect their own state to have changed afterwards.
Error WebRTCPeerConnectionVXNative::poll() {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->poll(interface->data);
}

void WebRTCPeerConnectionVXNative::close() {
    ERR_FAIL_COND(interface == nullptr);
    interface->close(interface->data);
}

// -- Function table ------------------------------------------------------------------------------

namespace {

vexel_error vexel_net_register_webrtc_library(const vexel_net_webrtc_library *p_library) {
    return WebRTCPeerConnectionVXNative::set_default_library(p_library);
}

// The object a library names, when it is one of the class; null (reported) otherwise.
template <class T> T *bridge_object(vexel_object *p_obj, const char *p_class) {
    ERR_FAIL_NULL_V(p_obj, nullptr);
    T *bridge = Object::cast_to<T>(static_cast<Object *>(p_obj));
    ERR_FAIL_NULL_V_MSG(bridge, nullptr,
                        "The object is a '" + static_cast<Object *>(p_obj)->get_class() + "', not a " + p_class + ".");
    return bridge;
}

void vexel_net_attach_webrtc_peer_connection_interface(vexel_object *p_connection,
                                                       const vexel_net_webrtc_peer_connection *p_interface) {
    WebRTCPeerConnectionVXNative *connection =
        bridge_object<WebRTCPeerConnectionVXNative>(p_connection, "WebRTCPeerConnectionVXNative");
    // With a wrong or null object the helper has already reported, and the record is ignored.
    if (connection) {
        connection->set_native_webrtc_peer_connection(p_interface);
    }
}

void vexel_net_attach_webrtc_data_channel_interface(vexel_object *p_channel,
                                                    const vexel_net_webrtc_data_channel *p_interface) {
    WebRTCDataChannelVXNative *channel = bridge_object<WebRTCDataChannelVXNative>(p_channel, "WebRTCDataChannelVXNative");
    if (channel) {
        channel->set_native_webrtc_data_channel(p_interface);
    }
}

} // namespace

Error register_webrtc_api_functions() {
    // Position is the contract: a library finds each function by its slot, so the order must not
    // change. The casts erase the signatures, and a caller has to convert each pointer back to its
    // exact type.
    const vexel_api_function functions[] = {
        (vexel_api_function)vexel_net_register_webrtc_library,
        (vexel_api_function)vexel_net_attach_webrtc_peer_connection_interface,
        (vexel_api_function)vexel_net_attach_webrtc_data_channel_interface,
    };
    // Stops the build if an entry is added or removed without adjusting the count and version
    // passed below.
    static_assert(sizeof(functions) / sizeof(functions[0]) == 3, "net 3.2 has 3 slots");
    return VexelApi::set_extension_functions(VEXEL_API_NET, {3, 2}, functions, 3);
}
