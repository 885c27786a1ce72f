#ifndef VEXEL_CULL_INSTANCE_H
#define VEXEL_CULL_INSTANCE_H

// CullInstance: the settings the rooms-and-portals system needs from every object it culls. Only
// the portal mode reaches a server as it changes (each derived class applies it to its own server
// object); the other three are read by the room conversion when it runs.

#include "scene/3d/spatial.h"

class CullInstance : public Spatial {
    VXCLASS(CullInstance, Spatial);

public:
    enum PortalMode : int32_t {
        PORTAL_MODE_STATIC,  // placed in a room by the conversion
        PORTAL_MODE_DYNAMIC, // placed like a static; culled by its current bounds
        PORTAL_MODE_ROAMING, // follows its bounds from room to room at run time
        PORTAL_MODE_GLOBAL,  // in no room; culled by the camera frustum only
        PORTAL_MODE_IGNORE,  // not part of the rooms system
    };

private:
    PortalMode portal_mode = PORTAL_MODE_STATIC;
    bool include_in_bound = true;
    bool allow_merging = true;
    int32_t autoplace_priority = 0; // non-zero: the room-group priority to prefer when placed

protected:
    // Applies the stored mode to the derived class's server object.
    virtual void _portal_mode_changed() = 0;
    static void _bind_methods();

public:
    // Stored as given: the server ignores a mode it does not know.
    void set_portal_mode(PortalMode p_mode);
    PortalMode get_portal_mode() const { return portal_mode; }
    void set_include_in_bound(bool p_enable) { include_in_bound = p_enable; }
    bool get_include_in_bound() const { return include_in_bound; }
    void set_allow_merging(bool p_enable) { allow_merging = p_enable; }
    bool get_allow_merging() const { return allow_merging; }
    void set_portal_autoplace_priority(int p_priority) { autoplace_priority = p_priority; }
    int get_portal_autoplace_priority() const { return autoplace_priority; }
};

VARIANT_ENUM_CAST(CullInstance::PortalMode);

#endif // VEXEL_CULL_INSTANCE_H
