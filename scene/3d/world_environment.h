#ifndef VEXEL_WORLD_ENVIRONMENT_H
#define VEXEL_WORLD_ENVIRONMENT_H

// WorldEnvironment: installs its Environment on the World of its viewport while in the tree (and
// moves with it when the viewport changes worlds). A second one in the same World warns and
// replaces the first; leaving uninstalls only an environment that is still this node's, and never
// restores an earlier one.

#include "scene/main/node.h"
#include "scene/resources/environment.h"

class World;

class WorldEnvironment : public Node {
    VXCLASS(WorldEnvironment, Node);

    Ref<Environment> environment;

    Ref<World> _find_world() const;
    StringName _group_name(const Ref<World> &p_world) const;
    void _install();
    void _uninstall();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_environment(const Ref<Environment> &p_environment);
    Ref<Environment> get_environment() const { return environment; }

    String get_configuration_warning() const override;
};

#endif // VEXEL_WORLD_ENVIRONMENT_H
