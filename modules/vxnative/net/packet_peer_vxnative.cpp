/*
 * Passes packets between the engine and native code, and lets a library attach its records to the
 * three kinds of network peer. A bind function receives an engine object, has bridge_object
 * confirm its class and stores the record in the peer, where later calls find it. Incoming packets
 * of this class and of MultiplayerPeerVXNative share one check of their size and data.
 */
#include "modules/vxnative/net/packet_peer_vxnative.h"

#include "core/error/error_macros.h"
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"
#include "modules/vxnative/vexel_api.h"

// A size of 0 with a null buffer passes as an empty packet; a size of 5 with a null buffer, or of
// -1 with any buffer, is refused. The bytes are not copied: the caller gets the library's own
// pointer, so they must stay valid while the packet is read.
Error vexel_net_checked_packet(Error p_error, const uint8_t *p_buffer, int p_size, const uint8_t **r_buffer,
                               int &r_buffer_size) {
    *r_buffer = nullptr;
    // Both outputs are cleared before anything can fail, so each early return below leaves an
    // empty packet.
    r_buffer_size = 0;
    // The library's own error goes back unchanged, and whatever it put in the buffer and size is
    // ignored.
    if (p_error != OK) {
        return p_error;
    }
    // Whoever reads the packet trusts its length: a negative one, or bytes that are not there, must
    // not reach them.
    ERR_FAIL_COND_V_MSG(p_size < 0 || (p_size > 0 && !p_buffer), ERR_INVALID_DATA,
                        "The native packet peer handed out a packet of " + itos(p_size) +
                            (p_buffer ? " bytes." : " bytes without its data."));
    *r_buffer = p_buffer;
    r_buffer_size = p_size;
    return OK;
}

Error PacketPeerVXNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    const uint8_t *buffer = nullptr;
    int size = 0;
    const Error err = (Error)interface->get_packet(interface->data, &buffer, &size);
    return vexel_net_checked_packet(err, buffer, size, r_buffer, r_buffer_size);
}

Error PacketPeerVXNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->put_packet(interface->data, p_buffer, p_buffer_size);
}

int PacketPeerVXNative::get_max_packet_size() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_max_packet_size(interface->data);
}

int PacketPeerVXNative::get_available_packet_count() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_available_packet_count(interface->data);
}

// -- Function table ------------------------------------------------------------------------------

namespace {

// The object a library names, when it is one of the class; null (reported) otherwise.
template <class T> T *bridge_object(vexel_object *p_obj, const char *p_class) {
    ERR_FAIL_NULL_V(p_obj, nullptr);
    // The handle is taken to point to a live Object; only then can cast_to test the class, giving
    // null for an object that is not a T.
    T *bridge = Object::cast_to<T>(static_cast<Object *>(p_obj));
    ERR_FAIL_NULL_V_MSG(bridge, nullptr,
                        "The object is a '" + static_cast<Object *>(p_obj)->get_class() + "', not a " + p_class + ".");
    return bridge;
}

// When bridge_object refuses the object, nothing is stored and a record bound earlier stays in
// place. The peer keeps only the pointer, so the record must outlive its use by the peer.
void vexel_net_bind_stream_peer(vexel_object *p_obj, const vexel_net_stream_peer *p_interface) {
    StreamPeerVXNative *peer = bridge_object<StreamPeerVXNative>(p_obj, "StreamPeerVXNative");
    if (peer) {
        peer->set_native_stream_peer(p_interface);
    }
}

void vexel_net_bind_packet_peer(vexel_object *p_obj, const vexel_net_packet_peer *p_interface) {
    PacketPeerVXNative *peer = bridge_object<PacketPeerVXNative>(p_obj, "PacketPeerVXNative");
    if (peer) {
        peer->set_native_packet_peer(p_interface);
    }
}

void vexel_net_bind_multiplayer_peer(vexel_object *p_obj, const vexel_net_multiplayer_peer *p_interface) {
    MultiplayerPeerVXNative *peer = bridge_object<MultiplayerPeerVXNative>(p_obj, "MultiplayerPeerVXNative");
    if (peer) {
        peer->set_native_multiplayer_peer(p_interface);
    }
}

} // namespace

// The casts to vexel_api_function erase the signatures, so the compiler cannot notice an entry in
// the wrong place or of the wrong type. A new entry also needs the count of 3 changed.
Error register_net_api_functions() {
    const vexel_api_function functions[] = {
        (vexel_api_function)vexel_net_bind_stream_peer,
        (vexel_api_function)vexel_net_bind_packet_peer,
        (vexel_api_function)vexel_net_bind_multiplayer_peer,
    };
    return VexelApi::set_extension_functions(VEXEL_API_NET, {3, 1}, functions, 3);
}
