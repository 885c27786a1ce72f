/*
 * Holds the hook through which an installed implementation supplies DTLS peers, and binds the
 * shared interface and its status constants for scripts. Until a hook is set, create() returns
 * null.
 */
#include "core/io/packet_peer_dtls.h"

#include "core/object/class_db.h"

PacketPeerDTLS *(*PacketPeerDTLS::create_hook)() = nullptr;

PacketPeerDTLS *PacketPeerDTLS::create() {
    return create_hook ? create_hook() : nullptr;
}

void PacketPeerDTLS::_bind_methods() {
    ClassDB::bind_method("poll", &PacketPeerDTLS::poll);
    ClassDB::bind_method("connect_to_peer", &PacketPeerDTLS::connect_to_peer, true, String(), Variant());
    ClassDB::bind_method("get_status", &PacketPeerDTLS::get_status);
    ClassDB::bind_method("disconnect_from_peer", &PacketPeerDTLS::disconnect_from_peer);

    const StringName cls = get_class_static();
    static const char *names[] = {"STATUS_DISCONNECTED", "STATUS_HANDSHAKING", "STATUS_CONNECTED", "STATUS_ERROR",
                                  "STATUS_ERROR_HOSTNAME_MISMATCH"};
    // names must keep the order of Status, because the index is also the bound value.
    for (int i = 0; i <= STATUS_ERROR_HOSTNAME_MISMATCH; ++i) {
        ClassDB::bind_integer_constant(cls, "", names[i], i);
    }
}
