#ifndef VEXEL_CAMERA_SERVER_H
#define VEXEL_CAMERA_SERVER_H

// CameraServer: the registry of camera feeds. The headless build has none; the server exists so that scripts and
// scenes find the singleton they expect.

#include "core/object/object.h"

class CameraServer : public Object {
    VXCLASS(CameraServer, Object);

    static CameraServer *singleton; // the live server; null while there is none

public:
    static CameraServer *get_singleton() { return singleton; }

    // Becomes the singleton unless one exists already (reported).
    CameraServer();
    ~CameraServer() override;
};

#endif // VEXEL_CAMERA_SERVER_H
