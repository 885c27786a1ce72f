/*
 * Keeps one avoidance agent on the 2D navigation server in step with the node's parent. The
 * constructor creates the agent; entering the tree finds its map and starts the internal physics
 * process, which then sends the parent's position. The radius is sent on entry and when a setting
 * or the parent changes, either as configured or as estimated from the parent's collision shapes.
 * Server calls are guarded, because a program may run without servers.
 */
#include "scene/2d/navigation_obstacle_2d.h"

#include "core/object/class_db.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/node_2d.h"
#include "servers/navigation_2d_server.h"

namespace {

Navigation2DServer *ns2d() {
    return Navigation2DServer::get_singleton();
}

real_t largest_scale(const Transform2D &p_transform) {
    const Vector2 scale = p_transform.get_scale();
    return MAX(scale.x, scale.y);
}

} // namespace

NavigationObstacle2D::NavigationObstacle2D() {
    if (!ns2d()) {
        return;
    }
    agent = ns2d()->agent_create();
    // With no neighbours, no look-ahead time and no speed the agent avoids nobody itself; it only
    // has a position and a radius for others to avoid.
    ns2d()->agent_set_neighbor_dist(agent, 0);
    ns2d()->agent_set_max_neighbors(agent, 0);
    ns2d()->agent_set_time_horizon(agent, 0);
    ns2d()->agent_set_max_speed(agent, 0);
}

NavigationObstacle2D::~NavigationObstacle2D() {
    // The server can be gone before the last node is destroyed, and a handle that was never
    // created must not be freed.
    if (ns2d() && agent.is_valid()) {
        ns2d()->free(agent);
    }
    agent = RID();
}

void NavigationObstacle2D::_notification(int p_what) {
    if (!ns2d()) {
        return; // a tool or test without servers: nothing to keep in step
    }
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            parent_node2d = Object::cast_to<Node2D>(get_parent());
            _update_agent_radius();
            Navigation2D *found = nullptr;
            // The search starts at the parent and stops at the nearest match. Without one, found
            // stays null and _set_navigation drops any node set by hand before.
            for (Node *n = get_parent(); n && !found; n = n->get_parent()) {
                found = Object::cast_to<Navigation2D>(n);
            }
            _set_navigation(found);
            set_physics_process_internal(true);
        } break;
        case NOTIFICATION_EXIT_TREE:
            if (navigation) {
                // parent_node2d is kept here, since leaving the tree does not end the parenthood;
                // NOTIFICATION_UNPARENTED clears it.
                navigation = nullptr;
                ns2d()->agent_set_map(agent, RID());
            }
            set_physics_process_internal(false);
            request_ready();
            break;
        case NOTIFICATION_PAUSED:
        case NOTIFICATION_UNPAUSED:
            if (!parent_node2d) {
                break;
            }
            // Both notifications share this branch because the parent's ability to process
            // decides, not the kind of event: a parent that keeps running during a pause keeps its
            // obstacle on the map.
            if (parent_node2d->can_process()) {
                if (paused_map.is_valid()) {
                    ns2d()->agent_set_map(agent, paused_map);
                    paused_map = RID();
                }
            } else {
                // The map is read before the agent leaves it, or there would be nothing to restore
                // on resuming.
                paused_map = ns2d()->agent_get_map(agent);
                ns2d()->agent_set_map(agent, RID());
            }
            break;
        case NOTIFICATION_PARENTED:
            parent_node2d = Object::cast_to<Node2D>(get_parent());
            // The parent may still be outside the tree here; an estimate is then skipped, the
            // agent keeps its radius, and NOTIFICATION_ENTER_TREE tries again.
            _update_agent_radius();
            break;
        case NOTIFICATION_UNPARENTED:
            parent_node2d = nullptr;
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (parent_node2d && parent_node2d->is_inside_tree()) {
                ns2d()->agent_set_position(agent, parent_node2d->get_global_transform().get_origin());
            }
            break;
        default: break;
    }
}

void NavigationObstacle2D::_validate_property(PropertyInfo &r_property) const {
    // The estimate is never written to the radius field, so the editor hides that field while the
    // estimate is on.
    if (r_property.name == "radius" && estimate_radius) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

void NavigationObstacle2D::set_navigation_node(Node *p_navigation) {
    Navigation2D *nav = Object::cast_to<Navigation2D>(p_navigation);
    ERR_FAIL_COND(nav == nullptr);
    _set_navigation(nav);
}

Node *NavigationObstacle2D::get_navigation_node() const {
    return navigation;
}

void NavigationObstacle2D::_set_navigation(Navigation2D *p_navigation) {
    if (p_navigation == navigation) {
        return;
    }
    navigation = p_navigation;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_map(agent, navigation ? navigation->get_rid() : RID());
}

void NavigationObstacle2D::set_estimate_radius(bool p_estimate) {
    estimate_radius = p_estimate;
    _update_agent_radius();
}

void NavigationObstacle2D::set_radius(float p_radius) {
    ERR_FAIL_COND_MSG(p_radius <= 0.0, "Radius must be greater than 0.");
    radius = p_radius;
    // While the estimate is on, the new value is only remembered; it reaches the server once the
    // estimate is turned off.
    _update_agent_radius();
}

void NavigationObstacle2D::_update_agent_radius() {
    if (!ns2d()) {
        return;
    }
    if (!estimate_radius) {
        ns2d()->agent_set_radius(agent, radius);
        return;
    }
    if (parent_node2d && parent_node2d->is_inside_tree()) {
        ns2d()->agent_set_radius(agent, _estimate_agent_radius());
    }
}

float NavigationObstacle2D::_estimate_agent_radius() const {
    if (!parent_node2d || !parent_node2d->is_inside_tree()) {
        return 1.0f;
    }
    real_t estimate = 0.0;
    for (int i = 0; i < parent_node2d->get_child_count(); i++) {
        const CollisionShape2D *shape_node = Object::cast_to<CollisionShape2D>(parent_node2d->get_child(i));
        if (!shape_node) {
            continue;
        }
        if (!shape_node->is_inside_tree()) {
            WARN_PRINT("A CollisionShape2D of the NavigationObstacle2D parent node was not inside the SceneTree "
                       "when estimating the obstacle radius.\nMove the NavigationObstacle2D to a child position "
                       "below any CollisionShape2D node of the parent node so the CollisionShape2D is already "
                       "inside the SceneTree.");
            continue;
        }
        // The circle is centred on the parent's origin and must reach past the whole shape, so the
        // offset and the enclosing radius add up: a shape at (3, 4) with an enclosing radius of 2
        // gives 5 + 2 = 7 before scaling.
        real_t r = shape_node->get_transform().get_origin().length();
        const Ref<Shape2D> shape = shape_node->get_shape();
        if (shape.is_valid()) {
            r += shape->get_enclosing_radius();
        }
        r *= largest_scale(shape_node->get_global_transform());
        estimate = (estimate < r || estimate != estimate || r != r) ? r : estimate;
    }
    estimate *= largest_scale(parent_node2d->get_global_transform());
    // No usable shape leaves the estimate at 0, and a NaN fails this comparison too; both give
    // 1.0.
    return estimate > 0.0 ? estimate : 1.0f;
}

void NavigationObstacle2D::_bind_methods() {
    ClassDB::bind_method("get_rid", &NavigationObstacle2D::get_rid);
    ClassDB::bind_method("set_navigation", &NavigationObstacle2D::set_navigation_node);
    ClassDB::bind_method("get_navigation", &NavigationObstacle2D::get_navigation_node);
    ClassDB::bind_method("set_estimate_radius", &NavigationObstacle2D::set_estimate_radius);
    ClassDB::bind_method("is_radius_estimated", &NavigationObstacle2D::is_radius_estimated);
    ClassDB::bind_method("set_radius", &NavigationObstacle2D::set_radius);
    ClassDB::bind_method("get_radius", &NavigationObstacle2D::get_radius);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "estimate_radius"), "set_estimate_radius",
                          "is_radius_estimated");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,500,0.01"),
                          "set_radius", "get_radius");
}
