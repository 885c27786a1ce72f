#include "servers/arvr_server.h"

#include "core/error/error_macros.h"

ARVRServer *ARVRServer::singleton = nullptr;

ARVRServer::ARVRServer() {
    // One server per process: a second one must not take over the singleton the engine uses.
    ERR_FAIL_COND_MSG(singleton, "A ARVRServer exists already; this one is not the singleton.");
    singleton = this;
}

ARVRServer::~ARVRServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
