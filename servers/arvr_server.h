#ifndef VEXEL_ARVR_SERVER_H
#define VEXEL_ARVR_SERVER_H

// ARVRServer: the registry of AR/VR interfaces. The headless build has none; the server exists so that scripts and
// scenes find the singleton they expect.

#include "core/object/object.h"

class ARVRServer : public Object {
    VXCLASS(ARVRServer, Object);

    static ARVRServer *singleton; // the live server; null while there is none

public:
    static ARVRServer *get_singleton() { return singleton; }

    // Becomes the singleton unless one exists already (reported).
    ARVRServer();
    ~ARVRServer() override;
};

#endif // VEXEL_ARVR_SERVER_H
