#include "servers/camera_server.h"

#include "core/error/error_macros.h"

CameraServer *CameraServer::singleton = nullptr;

CameraServer::CameraServer() {
    // One server per process: a second one must not take over the singleton the engine uses.
    ERR_FAIL_COND_MSG(singleton, "A CameraServer exists already; this one is not the singleton.");
    singleton = this;
}

CameraServer::~CameraServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
