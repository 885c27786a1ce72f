#ifndef VEXEL_WORLD_H
#define VEXEL_WORLD_H

// World: the resource a tree of 3D viewports shares. It owns one space of the 3D physics server,
// one scenario of the visual server and one map of the 3D navigation server, created with it and
// freed with it (the RIDs never change in between), the two environments of the scenario, and the
// index that tells 3D visibility notifiers which cameras see them.
//
// Building a World defines the project's default 3D gravity, damping and navigation settings and
// applies their values of that moment to the new space and map: a later change of a setting does
// not reach worlds that exist.
//
// Main thread only; nothing here takes a lock.

#include "core/io/resource.h"
#include "core/templates/rid.h"

class PhysicsDirectSpaceState;
class WorldNotifierIndex;

class World : public Resource {
    VXCLASS(World, Resource);

    RID space;
    RID scenario;
    RID navigation_map;
    WorldNotifierIndex *notifier_index = nullptr; // owned; never null between construction and destruction
    Ref<Resource> environment;          // an Environment; null by default
    Ref<Resource> fallback_environment; // an Environment; null by default

protected:
    static void _bind_methods();

public:
    String get_base_extension() const override { return "world"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("world", "World"); }

    RID get_space() const { return space; }
    RID get_scenario() const { return scenario; }
    RID get_navigation_map() const { return navigation_map; }

    // Setting the environment already held does nothing; otherwise the scenario gets the new
    // environment's RID (an invalid one for null) and "changed" is emitted.
    void set_environment(const Ref<Resource> &p_environment);
    Ref<Resource> get_environment() const { return environment; }
    void set_fallback_environment(const Ref<Resource> &p_environment);
    Ref<Resource> get_fallback_environment() const { return fallback_environment; }

    // The physics server's query object for this world's space, owned by the server; null (with
    // the server's report) while the space steps.
    PhysicsDirectSpaceState *get_direct_space_state();

    // Engine side: cameras, visibility notifiers and viewports reach the index through it.
    WorldNotifierIndex *get_notifier_index() const { return notifier_index; }

    World();
    ~World() override;
};

#endif // VEXEL_WORLD_H
