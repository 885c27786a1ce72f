#ifndef VEXEL_WORLD_H
#define VEXEL_WORLD_H

// World: the 3D world a viewport shows and simulates. Only the part the scene tree needs exists
// so far: its scenario in the visual server (a null RID when there is no visual server) and the
// fallback environment.

#include "core/io/resource.h"
#include "core/templates/rid.h"

class World : public Resource {
    VXCLASS(World, Resource);

    RID scenario;
    Ref<Resource> fallback_environment; // an Environment

protected:
    static void _bind_methods();

public:
    RID get_scenario() const { return scenario; }
    void set_fallback_environment(const Ref<Resource> &p_environment) { fallback_environment = p_environment; }
    Ref<Resource> get_fallback_environment() const { return fallback_environment; }

    World();
    ~World() override;
};

#endif // VEXEL_WORLD_H
