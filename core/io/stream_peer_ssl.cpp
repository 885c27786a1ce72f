/*
 * Holds the parts of the TLS stream that need no TLS library: creation through a replaceable hook,
 * the blocking-handshake flag and the script bindings. The pure virtual methods are bound through
 * this base class, so a script call reaches the subclass object that the hook built.
 */
#include "core/io/stream_peer_ssl.h"

#include "core/object/class_db.h"

StreamPeerSSL *(*StreamPeerSSL::create_hook)() = nullptr;

// Callers must be ready for null, which is the answer while no hook is set.
StreamPeerSSL *StreamPeerSSL::create() {
    return create_hook ? create_hook() : nullptr;
}

void StreamPeerSSL::set_blocking_handshake_enabled(bool p_enabled) {
    blocking_handshake = p_enabled;
}

bool StreamPeerSSL::is_blocking_handshake_enabled() const {
    return blocking_handshake;
}

void StreamPeerSSL::_bind_methods() {
    ClassDB::bind_method("poll", &StreamPeerSSL::poll);
    ClassDB::bind_method("accept_stream", &StreamPeerSSL::accept_stream, Variant());
    ClassDB::bind_method("connect_to_stream", &StreamPeerSSL::connect_to_stream, true, String(),
                         Variant());
    ClassDB::bind_method("get_status", &StreamPeerSSL::get_status);
    ClassDB::bind_method("disconnect_from_stream", &StreamPeerSSL::disconnect_from_stream);
    ClassDB::bind_method("set_blocking_handshake_enabled", &StreamPeerSSL::set_blocking_handshake_enabled);
    ClassDB::bind_method("is_blocking_handshake_enabled", &StreamPeerSSL::is_blocking_handshake_enabled);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "blocking_handshake"), "set_blocking_handshake_enabled",
                          "is_blocking_handshake_enabled");
    // Indexed by enum value, so the order must match Status. A value added at the end of the enum
    // needs a name here and a new loop bound.
    static const char *names[] = {"STATUS_DISCONNECTED", "STATUS_HANDSHAKING", "STATUS_CONNECTED", "STATUS_ERROR",
                                  "STATUS_ERROR_HOSTNAME_MISMATCH"};
    for (int i = 0; i <= STATUS_ERROR_HOSTNAME_MISMATCH; ++i) {
        ClassDB::bind_integer_constant(cls, "", names[i], i);
    }
}
