/*
 * Sets an Environment on the World of the node's viewport when the node enters the tree or a
 * world, and clears it again on the way out. The notifications and set_environment all go through
 * the pair _install and _uninstall, which look the World up afresh on each call, so no World is
 * cached. _install also puts the node into a group named after that World, and
 * get_configuration_warning counts the group to find rivals.
 */
#include "scene/3d/world_environment.h"

#include "core/object/class_db.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

Ref<World> WorldEnvironment::_find_world() const {
    Viewport *viewport = get_viewport();
    // Without a viewport the result is a null reference, which each caller checks before using it.
    return viewport ? viewport->find_world() : Ref<World>();
}

// The scenario id makes the name differ per World, so nodes in other Worlds are not counted as
// rivals. p_world must not be null.
StringName WorldEnvironment::_group_name(const Ref<World> &p_world) const {
    return "_world_environment_" + itos(p_world->get_scenario().get_id());
}

void WorldEnvironment::_install() {
    if (environment.is_null()) {
        return;
    }
    const Ref<World> world = _find_world();
    ERR_FAIL_COND(world.is_null());
    if (world->get_environment().is_valid()) {
        WARN_PRINT("World already has an environment (Another WorldEnvironment?), overriding.");
    }
    world->set_environment(environment);
    add_to_group(_group_name(world));
}

void WorldEnvironment::_uninstall() {
    if (environment.is_null()) {
        return;
    }
    const Ref<World> world = _find_world();
    if (world.is_null() || world->get_environment() != environment) {
        return; // another one took the world over since
    }
    world->set_environment(Ref<Resource>());
    remove_from_group(_group_name(world));
}

void WorldEnvironment::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_TREE:
    case Spatial::NOTIFICATION_ENTER_WORLD:
        _install();
        break;
    case NOTIFICATION_EXIT_TREE:
    case Spatial::NOTIFICATION_EXIT_WORLD:
        _uninstall();
        break;
    default:
        break;
    }
}

void WorldEnvironment::set_environment(const Ref<Environment> &p_environment) {
    // The old environment has to come off before the member changes: _uninstall compares the
    // World's environment with the member, and after the change it would leave the old one
    // installed.
    if (is_inside_tree()) {
        _uninstall();
    }
    if (environment != p_environment) {
        environment = p_environment;
    }
    if (is_inside_tree()) {
        _install();
    }
}

String WorldEnvironment::get_configuration_warning() const {
    // The two messages are editor texts a server build does not carry: only their separators show.
    String warning = Node::get_configuration_warning();
    if (environment.is_null()) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        return warning;
    }
    if (!is_inside_tree()) {
        return String();
    }
    const Ref<World> world = _find_world();
    if (world.is_valid()) {
        List<Node *> nodes;
        get_tree()->get_nodes_in_group(_group_name(world), &nodes);
        // An installed node is itself in the group, so only a size above 1 means a rival.
        if (nodes.size() > 1 && !warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void WorldEnvironment::_bind_methods() {
    ClassDB::bind_method("set_environment", &WorldEnvironment::set_environment);
    ClassDB::bind_method("get_environment", &WorldEnvironment::get_environment);
    ClassDB::add_property("WorldEnvironment",
                          PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
                          "set_environment", "get_environment");
}
