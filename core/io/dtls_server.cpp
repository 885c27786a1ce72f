/*
 * Keeps the hook that makes DTLS servers; create returns null until one is installed. Binds the
 * script-visible methods.
 */
#include "core/io/dtls_server.h"

#include "core/object/class_db.h"

DTLSServer *(*DTLSServer::create_hook)() = nullptr;

DTLSServer *DTLSServer::create() {
    return create_hook ? create_hook() : nullptr;
}

void DTLSServer::_bind_methods() {
    ClassDB::bind_method("setup", &DTLSServer::setup, Variant());
    ClassDB::bind_method("take_connection", &DTLSServer::take_connection);
}
